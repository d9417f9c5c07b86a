// The library's ini files on disk.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::client {
namespace {

// Writes small ini files to temporary folders and checks what TIniFile reads from them, changes
// and writes back, both directly and from a script. After changes the tests call UpdateFile and
// judge the result through a second TIniFile or the raw bytes of the file. The first two tests
// share one folder per process, made on request and removed at their end; the later two each have
// a TTempFolder of their own.
std::filesystem::path TempFolder() {
  auto dir =
      std::filesystem::temp_directory_path() / ("qev-scripter-io-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(IniFile, KeepsWhatItReadsAndWritesItBack) {
  const auto file = TempFolder() / "settings.ini";
  // The text starts with a UTF-8 byte order mark and has blanks around the name and value, none of
  // which may show in what is read: "Name = first " gives "first". The unnamed stream closes at
  // the end of the statement, so the file is complete before it is opened below.
  std::ofstream(file) << "\xEF\xBB\xBF; comment\n[Main]\nName = first \nCount=3\n\n[other]\nx=1\n";
  const std::u16string name = common::Utf8ToUtf16(file.string());
  {
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString(u"main", u"NAME", u"?"), u"first");
    EXPECT_EQ(ini.ReadString(u"main", u"missing", u"?"), u"?");
    EXPECT_TRUE(ini.SectionExists(u"Other"));
    ini.WriteString(u"Main", u"Count", u"4");
    ini.WriteString(u"New", u"k", u"v");
    ini.EraseSection(u"other");
    ASSERT_TRUE(ini.UpdateFile());
  }
  TIniFile again(name);
  EXPECT_EQ(again.ReadString(u"Main", u"Count", u""), u"4");
  EXPECT_EQ(again.ReadString(u"New", u"k", u""), u"v");
  EXPECT_FALSE(again.SectionExists(u"other"));
  // Sections keep the spelling and order of the file, and a new one goes to the end.
  EXPECT_EQ(again.Sections(), (std::vector<std::u16string>{u"Main", u"New"}));
  std::filesystem::remove_all(TempFolder());
}

TEST(IniFile, ScriptsReadSectionsIntoAListTheyGive) {
  const auto file = TempFolder() / "lists.ini";
  std::ofstream(file) << "[Main]\nName=first\nCount=3\n[Other]\nx=1\n";
  // The list already holds 'stale', so a count of 2 afterwards proves that ReadSections empties it
  // first. The path goes into a quoted script string and so must contain no apostrophe.
  THtScriptParser p(u"ini := TIniFile.Create('" + common::Utf8ToUtf16(file.string()) +
                    u"');\nsections := TStringList.Create();\nsections.Add('stale');\n"
                    u"ini.ReadSections(sections);\nkeys := TStringList.Create();\n"
                    u"ini.ReadSection('main', keys);\nvalues := TStringList.Create();\n"
                    u"ini.ReadSectionValues('Main', values);");
  p.Run();
  auto text = [&](const char16_t* expression) {
    return common::Utf16ToUtf8(p.Evaluate(expression).ToText());
  };
  EXPECT_EQ(text(u"sections.Count"), "2");
  EXPECT_EQ(text(u"sections[0] + ',' + sections[1]"), "Main,Other");
  EXPECT_EQ(text(u"keys[0] + ',' + keys[1]"), "Name,Count");
  EXPECT_EQ(text(u"values[0] + ',' + values[1]"), "Name=first,Count=3");
  std::filesystem::remove_all(TempFolder());
}

std::u16string NameOf(const std::filesystem::path& file) {
  return common::Utf8ToUtf16(common::PathToUtf8(file));
}

TEST(IniFile, LinesThatHoldNoKeyAreWrittenBackAsTheyWereRead) {
  const common::testing::TTempFolder folder("qev-inifile-");
  const auto file = folder.Path() / "notes.ini";
  std::ofstream(file, std::ios::binary)
      << "; written by hand\n[Main]\n; the size\nsize=3\na line without a key\n=no key\n";
  TIniFile ini(NameOf(file));
  EXPECT_EQ(ini.Keys(u"main"), std::vector<std::u16string>{u"size"});
  // The line "=no key" must not turn into a key with an empty name.
  EXPECT_FALSE(ini.ValueExists(u"main", u""));
  ini.WriteString(u"main", u"size", u"4");
  ASSERT_TRUE(ini.UpdateFile());
  // Only the value of size differs in content. Line ends become CRLF, and an empty line is added
  // after the section.
  EXPECT_EQ(common::testing::ReadWholeFile(file),
            "; written by hand\r\n[Main]\r\n; the size\r\nsize=4\r\na line without a key\r\n"
            "=no key\r\n\r\n");
}

TEST(IniFile, AFileThatCouldNotBeWrittenBackWholeIsRefusedAndLeftAsItWas) {
  const common::testing::TTempFolder folder("qev-inifile-");
  const auto latin = folder.Path() / "latin.ini";
  // The byte E9 opens a three-byte sequence in UTF-8, but a carriage return follows it, so the
  // text is invalid. Reading it loosely and saving could lose that byte, hence the refusal.
  const std::string latinText = "[Main]\r\nname=caf\xE9\r\n";
  std::ofstream(latin, std::ios::binary) << latinText;
  const auto aFolder = folder.Path() / "folder.ini";
  std::filesystem::create_directory(aFolder);
  const struct {
    std::filesystem::path file;
    std::string error;
  } cases[] = {
      {latin, ": not UTF-8 text"},
      {aFolder, ": not a regular file"},
  };
  for (const auto& c : cases) {
    try {
      TIniFile ini(NameOf(c.file));
      ADD_FAILURE() << c.file << " was read";
    } catch (const EVariantError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("Cannot open ini file " + common::PathToUtf8(c.file), 0), 0u)
          << message;
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
  }
  // Compares the bytes to show that the refused attempt changed nothing on disk.
  EXPECT_EQ(common::testing::ReadWholeFile(latin), latinText);
  EXPECT_TRUE(std::filesystem::is_directory(aFolder));
  TIniFile missing(NameOf(folder.Path() / "missing.ini"));
  EXPECT_TRUE(missing.Sections().empty()) << "a missing file reads as empty";
}

} // namespace
} // namespace qev::client
