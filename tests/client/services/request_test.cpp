// Request texts, session lines, the sign-in password and the saved login keys.
#include "client/services/request.h"
#include "common/digest.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace qev::client {
namespace {

TEST(SessionLines, AreRemovedAppliedAndNeverThrowOnBadNumbers) {
  TSessionValues values;
  std::string saved;
  std::string rest = ParseSessionFields(
      "$SC$=123\r\n$ve$=2.0\n$ve$=second\r$uu$=http://x\r$us$=abc\r$cn$=7x\r$ts$=65535\r"
      "$ou$=70000\r$au$=a,b\r$fg$=99999999999\r$aa$=1\r$sx$=\r$np$=zz\rpayload line",
      values, [&](const std::string& key) { saved = key; });
  EXPECT_EQ(saved, "123");
  EXPECT_EQ(rest, "$ve$=second\r\npayload line");
  EXPECT_EQ(values.UpdateVersion, "2.0");
  EXPECT_EQ(values.UpdateSize, 0);
  EXPECT_FALSE(values.UpdateAvailable);
  EXPECT_EQ(values.UnreadNotifications, 0);
  EXPECT_EQ(values.FriendStatus, 65535);
  EXPECT_EQ(values.ValueOu, 70000 & 0xFFFF);
  EXPECT_EQ(values.SharedFriends, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(values.GameFee, 99999999999);
  EXPECT_TRUE(values.FlagAa);
  EXPECT_EQ(values.Gender, 0);
}

TEST(SessionLines, KeyIsNotSavedWhenSavingIsNotAllowedOrEmpty) {
  TSessionValues values;
  EXPECT_EQ(ParseSessionFields("$sc$=5\rerr", values, nullptr), "err");
  int calls = 0;
  ParseSessionFields("$sc$=", values, [&](const std::string&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(RequestText, BodyAndPayload) {
  EXPECT_EQ(BuildRequestBody("mwnd/main", "get", "", "", {"a", "", "b"}),
            "mwnd/main\r1.1.0.2.win32R\rget\r*\ra\r\rb");
  EXPECT_EQ(BuildRequestBody("dlgs/x", "get", " H1 ", "extra", {}),
            "dlgs/x\r1.1.0.2.win32R\rget\rH1#extra");
  EXPECT_EQ(BuildRequestBody("dlgs/x", "get", "", "*", {}), "dlgs/x\r1.1.0.2.win32R\rget\r*");
  EXPECT_EQ(BuildRequestBody("dlgs/x", "set", "ignored", "", {"v"}),
            "dlgs/x\r1.1.0.2.win32R\rset\rv");
  // An empty parameter vanishes; multi-line ones become lines; three CRs become two.
  EXPECT_EQ(BuildPayload("en", "p\r1.1.0.2.win32R\rget\r*\ra\r\rb\r\nc\n\nd\r\r\re"),
            "en\rinterf\rp\r1.1.0.2.win32R\rget\r*\ra\rb\rc\rd\r\re");
}

TEST(RequestText, ValidatorComesFromThePackagesHshFileInTheCache) {
  namespace fs = std::filesystem;
  common::testing::TTempFolder data("qev_hsh_");
  auto write = [&](const std::string& folder, const std::string& text) {
    fs::create_directories(data.Path() / "content" / folder);
    std::ofstream(data.Path() / "content" / folder / ".hsh", std::ios::binary) << text;
  };
  write("mwnd_main", " \tA1B2C3\r\n");
  write("dlgs_bom", "\xEF\xBB\xBF"
                    "d41d8cd9\r\n");
  write("dlgs_empty", "");
  write("dlgs_big", std::string(5000, 'x'));
  write("..", "outside");
  std::ofstream(data.Path() / ".hsh") << "outside";
  struct Case {
    const char* path;
    const char* validator;
  };
  const Case cases[] = {
      {"mwnd/main", "A1B2C3"}, {"dlgs/bom", "d41d8cd9"},
      {"dlgs/missing", ""},    {"dlgs/empty", ""},
      {"dlgs/big", ""},        {"..", ""},
      {"a\\..\\..", ""},       {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPackageValidator(data.Path(), c.path), c.validator) << c.path;
  }
  EXPECT_EQ(ReadPackageValidator({}, "mwnd/main"), "");
}

TEST(SignIn, PasswordForms) {
  EXPECT_EQ(LoginDigits(" +7 (900) 123-45-67"), "79001234567");
  std::string keyed = "wind/12/345";
  EXPECT_EQ(BuildPassword("79001234567", "lib", 12, 345),
            keyed + "/" + common::Sha1Hex(keyed + "/79001234567" + std::string(PasswordSalt)));
  std::string keyless = "wind/12/79001234567";
  EXPECT_EQ(
      BuildPassword(GuestAccount, "79001234567", 12, 0),
      keyless + "/" +
          common::Sha1Hex(keyless + "/" + std::string(GuestAccount) + std::string(PasswordSalt)));
  // The guest account with "lib" and a login whose key became 0 both use the keyed form.
  EXPECT_EQ(BuildPassword(GuestAccount, "lib", 1, 0).substr(0, 9), "wind/1/0/");
  EXPECT_EQ(BuildPassword("79001234567", "lib", 1, 0).substr(0, 9), "wind/1/0/");
}

TEST(SignIn, KeyFilesAreWrittenAtomicallyForTheOwnerOnly) {
  namespace fs = std::filesystem;
  fs::path folder =
      fs::temp_directory_path() /
      ("qev_keys_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       "_" + qev::common::testing::ProcessTag());
  fs::remove_all(folder);
  EXPECT_EQ(ReadAuthKey(folder, "79001234567", 5), 0u);
  ASSERT_TRUE(SaveAuthKey(folder, "79001234567", 5, "4242"));
  EXPECT_EQ(ReadAuthKey(folder, "79001234567", 5), 4242u);
  EXPECT_EQ(ReadAuthKey(folder, "79001234567", 6), 0u); // another device, another file
  fs::path file = folder / KeyFileName("79001234567", 5);
#ifndef _WIN32 // Windows keeps the per-user folder private by its own rights
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(file.filename().string(), common::Sha1Hex("79001234567/5") + ".key");
  std::ofstream(file) << " not a number ";
  EXPECT_EQ(ReadAuthKey(folder, "79001234567", 5), 0u);
  fs::remove_all(folder);
}

// What the system itself names this machine by, read without the client's code: the machine GUID
// of the registry's 64-bit view on Windows (which a 32-bit client has to ask for), the machine id
// files elsewhere.
std::string MachineNameOfTheSystem() {
#ifdef _WIN32
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return {};
  wchar_t guid[128] = {};
  DWORD size = sizeof(guid) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG read =
      RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(guid), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ)
    return {};
  std::string text;
  for (const wchar_t* at = guid; *at != 0; ++at)
    text += static_cast<char>(*at); // a GUID is ASCII
  return text;
#else
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id;
    std::ifstream(file) >> id;
    if (!id.empty())
      return id;
  }
  return {};
#endif
}

// The device numbers come from the machine's own name: the same one at every read, and one that
// no other machine's name gives. (A container may have no machine id: the client then keeps an
// identity of its own, which the shell's tests show.)
TEST(SignIn, TheDeviceNumbersAreADigestOfTheSystemsNameForTheMachine) {
  const std::string system = MachineNameOfTheSystem();
#ifdef _WIN32
  ASSERT_FALSE(system.empty()) << "Windows names this machine by nothing";
#endif
  EXPECT_EQ(SystemMachineIdentity(), system);
  const TDeviceNumbers mine = DeviceNumbersOf(SystemMachineIdentity());
  EXPECT_EQ(DeviceNumbersOf(SystemMachineIdentity()), mine);
  const TDeviceNumbers other = DeviceNumbersOf(system + "0");
  EXPECT_NE(mine.Number, other.Number);
  EXPECT_NE(mine.FileNumber, other.FileNumber);
}

} // namespace
} // namespace qev::client
