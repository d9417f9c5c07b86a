// The current user's registry: the layer's own file store (keys without regard to case, values
// read back after a restart, no text that would forge another line) and, on Windows, the
// system's registry under the user's hive.
#include "platform/registry.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qev::platform {
namespace {

// Hands the path over as UTF-8 bytes, whatever narrow encoding the system uses for paths.
std::string PathIn(const common::testing::TTempFolder& folder, const char* name) {
  const std::u8string text = (folder.Path() / name).u8string();
  return std::string(text.begin(), text.end());
}

TEST(FileRegistryTest, KeysAndValuesSurviveARestartAndKeysIgnoreCase) {
  common::testing::TTempFolder folder{"qev_registry_"};
  // The folder "sub" does not exist yet: the store has to create it.
  const std::string path = PathIn(folder, "sub/registry.ini");
  {
    FileRegistry registry(path);
    EXPECT_FALSE(registry.WriteString("\\Software\\A", "x", "1")); // no such key yet
    ASSERT_TRUE(registry.OpenOrCreateKey("\\Software\\A"));
    // Written through another spelling of the key; the empty name is a value like the others and
    // is read back below.
    EXPECT_TRUE(registry.WriteString("\\software\\a", "", "default"));
    EXPECT_TRUE(registry.WriteString("\\Software\\A", "Name With Blanks", "v\u00e9"));
  }
  // The first registry is gone by now, so what this one knows comes from the file.
  FileRegistry reread(path);
  EXPECT_EQ(reread.ReadString("\\SOFTWARE\\A", ""), "default");
  // The leading backslash of a key may be left out.
  EXPECT_EQ(reread.ReadString("Software\\A", "Name With Blanks"), "v\u00e9");
  // Only keys ignore case: a value's name must match exactly.
  EXPECT_EQ(reread.ReadString("\\Software\\A", "name with blanks"), std::nullopt);
  EXPECT_EQ(reread.ReadString("\\Software\\B", ""), std::nullopt);
}

TEST(FileRegistryTest, TextThatWouldForgeALineIsRefused) {
  common::testing::TTempFolder folder{"qev_registry_"};
  const std::string path = PathIn(folder, "registry.ini");
  {
    FileRegistry registry(path);
    ASSERT_TRUE(registry.OpenOrCreateKey("k"));
    // Written as it stands, this key would close its own bracket and start a section [evil] on the
    // next line.
    EXPECT_FALSE(registry.OpenOrCreateKey("x]\r\n[evil"));
    EXPECT_FALSE(registry.OpenOrCreateKey("x\nevil=1"));
    EXPECT_FALSE(registry.WriteString("k", "a\nb", "v"));
    EXPECT_FALSE(registry.WriteString("k", "a", "v\r[evil]"));
    // The first "=" ends a name, so this line would read back as "a" with the value "b=v".
    EXPECT_FALSE(registry.WriteString("k", "a=b", "v"));
    EXPECT_FALSE(registry.WriteString("k", "@", "v"));
    EXPECT_TRUE(registry.WriteString("k", "a", "v"));
  }
  // The whole file is compared, so a refused write that left even a part behind would show.
  EXPECT_EQ(common::testing::ReadWholeFile(folder.Path() / "registry.ini"), "[k]\r\na=v\r\n");
}

// A number is its own kind of value: it survives a restart as a number and is no string, and a
// string that would read back as a number is refused.
TEST(FileRegistryTest, NumberValuesAreKeptApartFromStrings) {
  common::testing::TTempFolder folder{"qev_registry_"};
  const std::string path = PathIn(folder, "registry.ini");
  {
    FileRegistry registry(path);
    ASSERT_TRUE(registry.OpenOrCreateKey("k"));
    EXPECT_FALSE(registry.WriteInteger("missing", "n", 1));
    EXPECT_TRUE(registry.WriteInteger("k", "host.exe", 11001));
    EXPECT_TRUE(registry.WriteString("k", "s", "11001"));
    // This is how a number looks in the file: hexadecimal 2af9 is 11001. Stored as a string, it
    // would come back as a number.
    EXPECT_FALSE(registry.WriteString("k", "forged", "dword:00002af9"));
  }
  FileRegistry reread(path);
  EXPECT_EQ(reread.ReadInteger("K", "host.exe"), 11001u);
  EXPECT_EQ(reread.ReadString("k", "host.exe"), std::nullopt);
  EXPECT_EQ(reread.ReadInteger("k", "s"), std::nullopt);
  // Digits without the "dword:" mark stay a string.
  EXPECT_EQ(reread.ReadString("k", "s"), "11001");
  EXPECT_EQ(reread.ReadInteger("k", "forged"), std::nullopt);
}

TEST(FileRegistryTest, AStoreThatCannotBeWrittenRefusesNewKeys) {
  FileRegistry nowhere("");
  // The refusal comes when the key is made, and the write after it fails too, so a caller is not
  // told that something was kept when it was not.
  EXPECT_FALSE(nowhere.OpenOrCreateKey("k"));
  EXPECT_FALSE(nowhere.WriteString("k", "a", "v"));
}

#ifdef _WIN32
TEST(SystemRegistryTest, TheUsersHiveTakesKeysAndValues) {
  UserRegistry& registry = DefaultUserRegistry();
  // A key of the test's own, so that the deletion at the end touches nothing else.
  const std::string key = "\\Software\\QevRegistryTest\\Deep";
  ASSERT_TRUE(registry.OpenOrCreateKey(key));
  EXPECT_TRUE(registry.WriteString(key, "", "URL:social"));
  EXPECT_TRUE(registry.WriteString(key, "URL Protocol", ""));
  EXPECT_EQ(registry.ReadString(key, ""), "URL:social");
  // A value holding empty text is there, unlike a missing one, which gives nullopt.
  EXPECT_EQ(registry.ReadString(key, "URL Protocol"), "");
  EXPECT_EQ(registry.ReadString(key, "missing"), std::nullopt);
  EXPECT_TRUE(registry.WriteInteger(key, "host.exe", 11001));
  EXPECT_EQ(registry.ReadInteger(key, "host.exe"), 11001u);
  EXPECT_EQ(registry.ReadString(key, "host.exe"), std::nullopt);
  EXPECT_EQ(registry.ReadInteger(key, "URL Protocol"), std::nullopt);
  // Takes "Deep" along with its parent. The path has no leading backslash here, as the system's
  // call wants it relative to the hive.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QevRegistryTest");
}
#endif

} // namespace
} // namespace qev::platform
