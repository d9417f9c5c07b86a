/*
 * Checks the paths UserFolder returns, with one set of tests for Windows and another for other
 * platforms. Off Windows, the fixture points HOME at a temporary folder and clears two XDG
 * variables before each test; a test then sets variables or writes a user-dirs.dirs file, and only
 * afterwards calls UserFolder. On Windows the real folders are queried, so only the form of each
 * path is checked.
 */
#include "platform/userfolders.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace qev::platform {
namespace {

#ifndef _WIN32

// Sets environment variables for one test and puts the previous values back.
class TEnvironment {
public:
  ~TEnvironment() {
    for (auto& [name, value] : fSaved)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  // A null value removes the variable, which is different from setting it to an empty string.
  void Set(const std::string& name, const char* value) {
    const char* now = std::getenv(name.c_str());
    // The old value is copied into a string before the change below, since setenv or unsetenv may
    // invalidate the pointer from getenv. nullopt records that the variable was not set.
    fSaved.emplace_back(name, now ? std::optional<std::string>(now) : std::nullopt);
    value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

class UserFolders : public testing::Test {
protected:
  void SetUp() override {
    fHome = fFolder.Path();
    // An ofstream creates no directories, so WriteUserDirs needs this one to exist.
    std::filesystem::create_directories(fHome / ".config");
    fEnvironment.Set("HOME", fHome.c_str());
    fEnvironment.Set("XDG_CONFIG_HOME", nullptr);
    fEnvironment.Set("XDG_CACHE_HOME", nullptr);
  }
  void WriteUserDirs(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // UserFolder is called.
    std::ofstream(fHome / ".config" / "user-dirs.dirs") << text;
  }
  std::string Home(const std::string& below) const { return (fHome / below).string(); }
  common::testing::TTempFolder fFolder{"qev-userfolders-"};
  std::filesystem::path fHome;
  TEnvironment fEnvironment;
};

TEST_F(UserFolders, WithoutSettingsTheConventionsDefaultsUnderHomeAreNamed) {
  EXPECT_EQ(UserFolder(TUserFolder::ApplicationData), Home(".config"));
  EXPECT_EQ(UserFolder(TUserFolder::LocalApplicationData), Home(".cache"));
  EXPECT_EQ(UserFolder(TUserFolder::Documents), Home("Documents"));
  EXPECT_EQ(UserFolder(TUserFolder::Music), Home("Music"));
  EXPECT_EQ(UserFolder(TUserFolder::Pictures), Home("Pictures"));
  EXPECT_EQ(UserFolder(TUserFolder::Videos), Home("Videos"));
  EXPECT_EQ(UserFolder(TUserFolder::Downloads), Home("Downloads"));
}

TEST_F(UserFolders, TheDesktopsSettingsNameTheFoldersAsTheyAreNow) {
  fEnvironment.Set("XDG_CACHE_HOME", "/var/tmp/cache-here/");
  // This also moves the place where user-dirs.dirs is looked up, hence the file in conf rather
  // than .config.
  fEnvironment.Set("XDG_CONFIG_HOME", (fHome / "conf").c_str());
  std::filesystem::create_directories(fHome / "conf");
  std::ofstream(fHome / "conf" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
         "XDG_MUSIC_DIR=\"/srv/Musik mit \\\"Anführung\\\"/\"\n"
         "XDG_PICTURES_DIR=\"relative/Bilder\"\n" // not a path the conventions allow
         "XDG_DOWNLOAD_DIR=\"$HOME/first\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads neu\"\n" // the last line wins, as in the shell
         "XDG_VIDEOS_DIR=\"$HOME/unclosed\n";
  // The trailing slash of the setting is dropped.
  EXPECT_EQ(UserFolder(TUserFolder::LocalApplicationData), "/var/tmp/cache-here");
  EXPECT_EQ(UserFolder(TUserFolder::ApplicationData), Home("conf"));
  EXPECT_EQ(UserFolder(TUserFolder::Documents), Home("Dokumente"));
  EXPECT_EQ(UserFolder(TUserFolder::Music), "/srv/Musik mit \"Anführung\"");
  // A rejected relative path falls back to the default name, as does the unclosed quote for Videos
  // below.
  EXPECT_EQ(UserFolder(TUserFolder::Pictures), Home("Pictures"));
  EXPECT_EQ(UserFolder(TUserFolder::Downloads), Home("Downloads neu"));
  EXPECT_EQ(UserFolder(TUserFolder::Videos), Home("Videos"));
}

TEST_F(UserFolders, RelativeSettingsAreIgnoredAndAHomeSettingCountsAsTheHomeFolder) {
  fEnvironment.Set("XDG_CONFIG_HOME", "conf");
  // Written under .config, so the Documents check also shows that the relative "conf" did not
  // redirect the lookup.
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME\"\n");
  EXPECT_EQ(UserFolder(TUserFolder::ApplicationData), Home(".config"));
  EXPECT_EQ(UserFolder(TUserFolder::Documents), fHome.string());
}

TEST_F(UserFolders, WithoutHomeInTheEnvironmentTheAccountsHomeIsUsed) {
  fEnvironment.Set("HOME", nullptr);
  const std::string documents = UserFolder(TUserFolder::Documents);
  // Must stop the test here, because front() on an empty string is undefined.
  ASSERT_FALSE(documents.empty()); // the test account has a home folder
  EXPECT_EQ(documents.front(), '/');
  EXPECT_TRUE(documents.ends_with("/Documents")) << documents;
}

#else

TEST(UserFolders, TheShellNamesEachFolderAsAnAbsolutePath) {
  for (auto folder :
       {TUserFolder::ApplicationData, TUserFolder::LocalApplicationData, TUserFolder::Documents,
        TUserFolder::Music, TUserFolder::Pictures, TUserFolder::Videos, TUserFolder::Downloads}) {
    const std::string path = UserFolder(folder);
    // Guards substr and back() below against short strings.
    ASSERT_GE(path.size(), 3u);
    // For example, "C:\Music" has ":\" at positions 1 and 2.
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_NE(path.back(), '\\') << path;
  }
}

#endif

} // namespace
} // namespace qev::platform
