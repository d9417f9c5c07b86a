/*
 * Tests the helpers that touch the machine: the log file, the registry, program starts, PE headers
 * and archives. Each fixture test works in a temporary folder of its own and checks what came back
 * or landed on disk. The log folder, log clock, program runner and user registry are process-wide
 * settings, so a test sets them before the call it checks. The fixture resets the first two
 * afterwards; the runner and the registry are left to the tests that change them.
 */
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/common/pe_image.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <zip.h>

namespace qev::client {
namespace {

namespace fs = std::filesystem;

// TearDown runs after the test body has returned, when a ManualClock declared there is already
// gone. Clearing the pointer keeps later log calls from reaching the dead clock.
class SystemTest : public ::testing::Test {
protected:
  void TearDown() override {
    SetLogsFolder(u"");
    SetLogClock(nullptr);
  }
  static std::string Read(const fs::path& path) { return common::testing::ReadWholeFile(path); }
  // Must stay above fRoot, whose initialiser asks it for the path: members are built in
  // declaration order.
  common::testing::TTempFolder fTemp{"qev_sys_"};
  const fs::path fRoot = fTemp.Path();
};

TEST_F(SystemTest, WriteLogCreatesTheFolderAndAppendsThreeLineRecords) {
  platform::ManualClock clock;
  SetLogClock(&clock);
  const fs::path logs = fRoot / "new" / "logs";
  SetLogsFolder(FromFsPath(logs));
  WriteLog(u"x");
  WriteLog(u"\u00E9\rz");
  const std::string text = Read(logs / "qev.log");
  const size_t firstEnd = text.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  // The stamp's format is not checked. It is taken from the first record and expected again in the
  // second, which holds because the manual clock stands still.
  const std::string stamp = text.substr(0, firstEnd);
  // Stamp, message and an empty line each end in CR LF. The lone carriage return inside the
  // message is kept, and U+00E9 comes out as the UTF-8 bytes C3 A9.
  EXPECT_EQ(text, stamp + "\r\nx\r\n\r\n" + stamp + "\r\n\xC3\xA9\rz\r\n\r\n");
}

TEST_F(SystemTest, ConcurrentLogRecordsStayWhole) {
  platform::ManualClock clock;
  SetLogClock(&clock);
  SetLogsFolder(FromFsPath(fRoot));
  const std::string line(300, 'q');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        WriteLog(std::u16string(line.begin(), line.end()));
    });
  for (auto& thread : threads)
    thread.join();
  std::istringstream lines(Read(fRoot / "qev.log"));
  int records = 0;
  for (std::string stamp, message, blank; std::getline(lines, stamp);) {
    // getline cuts at the line feed and leaves the carriage return, hence the "\r" in the expected
    // texts. Records written into each other would upset the groups of three lines.
    ASSERT_TRUE(std::getline(lines, message) && std::getline(lines, blank));
    EXPECT_EQ(message, line + "\r");
    EXPECT_EQ(blank, "\r");
    ++records;
  }
  // 4 threads times 50 records; a lost record shows up here even when the others are whole.
  EXPECT_EQ(records, 200);
}

TEST_F(SystemTest, TheUrlSchemeGoesIntoTheProcesssRegistry) {
  const fs::path file = fRoot / "registry.ini";
  platform::FileRegistry store(std::string(reinterpret_cast<const char*>(file.u8string().c_str())));
  platform::UserRegistry* previous = platform::InstallUserRegistry(&store);
  // This overload takes no registry and writes to the installed one; the last check passes the
  // store directly.
  const bool registered = RegisterUrlScheme(u"qev", u"social", u"", u"\"/opt/host\" \"%1\"");
  // Put back before the checks, as the installed pointer refers to a local object that dies with
  // this test.
  platform::InstallUserRegistry(previous);
  EXPECT_TRUE(registered);
  const std::string key = "\\Software\\Classes\\qev";
  EXPECT_EQ(store.ReadString(key, ""), "URL:social");
  EXPECT_EQ(store.ReadString(key, "URL Protocol"), "");
  EXPECT_EQ(store.ReadString("\\software\\classes\\QEV\\DefaultIcon", ""), "");
  EXPECT_EQ(store.ReadString(key + "\\shell\\open\\command", ""), "\"/opt/host\" \"%1\"");
  // A scheme whose key cannot be made fails before anything is written.
  EXPECT_FALSE(RegisterUrlScheme(store, u"q\nx", u"social", u"", u"x"));
}

TEST_F(SystemTest, OpenFileStartsOnlyExistingPrograms) {
  std::vector<std::u16string> started;
  SetProgramRunner([&](std::u16string_view commandLine) {
    started.emplace_back(commandLine);
    return true;
  });
  const std::u16string program = FromFsPath(fRoot / "uninstall.exe");
  // Nothing exists at the path yet, so the call must fail without reaching the runner.
  EXPECT_FALSE(openFile(program, u"/S"));
  EXPECT_TRUE(started.empty());
  std::ofstream(fRoot / "uninstall.exe") << "MZ";
  EXPECT_TRUE(openFile(program, u"/S"));
  EXPECT_TRUE(openFile(program));
  // The runner gets the program, one blank and the parameters as a single text; without parameters
  // no blank trails.
  EXPECT_EQ(started, (std::vector<std::u16string>{program + u" /S", program}));
  // An exception from the runner has to come out as a false result.
  SetProgramRunner([](std::u16string_view) -> bool { throw std::runtime_error("no start"); });
  EXPECT_FALSE(openFile(program));
  // TearDown does not reset the runner, so the test drops its own. openFile then tries to start
  // the file itself, which fails for these two bytes of text.
  SetProgramRunner(nullptr);
  EXPECT_FALSE(openFile(program));
}

TEST(CommandLines, ParamsSplitAsTheCRuntimeSplitsThem) {
  const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
      {u"", {}},
      {u"/S", {u"/S"}},
      {u"  a \t b  ", {u"a", u"b"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"\"\" x", {u"", u"x"}},
      {u"say\" it \"loud", {u"say it loud"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"C:\\dir\\ x\\\\", {u"C:\\dir\\", u"x\\\\"}},
  };
  for (const auto& [params, args] : cases) {
    EXPECT_EQ(SplitCommandLineArguments(params), args) << common::Utf16ToUtf8(params);
  }
}

TEST_F(SystemTest, OpenFileRunsTheProgramItselfWhenNoRunnerIsSetAndWaitsForItsEnd) {
  SetProgramRunner(nullptr);
  const fs::path script = fRoot / "a program with blanks";
  std::ofstream(script) << "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$0.out\"\nexit 3\n";
  // Without the execute permission the system would refuse to start the script.
  fs::permissions(script, fs::perms::owner_all);
  EXPECT_TRUE(openFile(FromFsPath(script), u"\"a b\" /S")); // ran; its exit code is its own
  // The shell's printf repeats its format for each argument, so the brackets show two arguments
  // with the quotes gone. Reading the output right after the call works only if openFile waited.
  EXPECT_EQ(Read(fs::path(script.string() + ".out")), "[a b][/S]");

  std::ofstream(fRoot / "not-a-program") << "MZ";
  EXPECT_FALSE(openFile(FromFsPath(fRoot / "not-a-program")));
}

// The image is in Pe32 format whatever the machine, so the 64 expected for 0x8664 has to come from
// the machine field, not from the format.
std::string MakePe(uint16_t machine, bool withVersion) {
  using namespace common::testing;
  return MakePeImage(machine, TPeFormat::Pe32,
                     withVersion ? std::optional<TPeVersionWords>({3, 1, 2, 7}) : std::nullopt);
}

TEST_F(SystemTest, PeReadersTellBitnessAndVersion) {
  EXPECT_EQ(PeBitDepth(MakePe(0x8664, false)), 64);
  EXPECT_EQ(PeBitDepth(MakePe(0x014C, false)), 32);
  EXPECT_EQ(PeBitDepth(MakePe(0xAA64, false)), 16); // ARM64
  EXPECT_EQ(PeBitDepth("plain text, not a program at all, long enough to hold an offset......"), 0);
  EXPECT_EQ(PeBitDepth(""), 0);
  EXPECT_EQ(PeFileVersion(MakePe(0x014C, true)), u"3.1.2.7");
  EXPECT_EQ(PeFileVersion(MakePe(0x014C, false)), u"0.0.0.0");
  // Cut to 0x260 (608) bytes, the image no longer yields its version, and the result is the same
  // as for an image without one.
  EXPECT_EQ(PeFileVersion(MakePe(0x014C, true).substr(0, 0x260)), u"0.0.0.0");

  const fs::path program = fRoot / "host.exe";
  std::ofstream(program, std::ios::binary) << MakePe(0x8664, true);
  EXPECT_EQ(getBitDepth(FromFsPath(program)), 64);
  EXPECT_EQ(getVersion(FromFsPath(program)), u"3.1.2.7");
  EXPECT_EQ(getBitDepth(FromFsPath(fRoot / "missing.exe")), 0);
}

void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  int error = 0;
  zip_t* zip = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : files) {
    // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so the
    // contents in files must live until then.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

TEST_F(SystemTest, UnzipExtractsIntoTheFolderAndRefusesEscapes) {
  SetLogsFolder(FromFsPath(fRoot / "logs"));
  const fs::path good = fRoot / "good.zip";
  MakeZip(good, {{"main.pas", "begin end."}, {"img/a.png", "png"}});
  EXPECT_TRUE(UnzipFile(FromFsPath(good), FromFsPath(fRoot / "out")));
  EXPECT_EQ(Read(fRoot / "out" / "img" / "a.png"), "png");

  // The second name climbs out only once its parts are resolved: a/../../escaped.txt enters one
  // folder and leaves two.
  for (const std::string evil : {"../escaped.txt", "a/../../escaped.txt", "/abs.txt"}) {
    const fs::path bad = fRoot / "bad.zip";
    MakeZip(bad, {{"first.txt", "1"}, {evil, "x"}});
    EXPECT_FALSE(UnzipFile(FromFsPath(bad), FromFsPath(fRoot / "out2"))) << evil;
    EXPECT_FALSE(fs::exists(fRoot / "escaped.txt"));
    // The harmless entry comes first in the archive, so its absence shows that all names are
    // checked before extraction starts.
    EXPECT_FALSE(fs::exists(fRoot / "out2" / "first.txt")) << "nothing is written";
  }
  EXPECT_FALSE(UnzipFile(FromFsPath(fRoot / "missing.zip"), FromFsPath(fRoot / "out3")));
  EXPECT_NE(Read(fRoot / "logs" / "qev.log").find("outside the folder"), std::string::npos);
}

} // namespace
} // namespace qev::client
