// The library's ini files on disk.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "common/utf.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::client {
namespace {

std::filesystem::path TempFolder() {
  auto dir =
      std::filesystem::temp_directory_path() / ("qev-scripter-io-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(IniFile, KeepsWhatItReadsAndWritesItBack) {
  const auto file = TempFolder() / "settings.ini";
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
  EXPECT_EQ(again.Sections(), (std::vector<std::u16string>{u"Main", u"New"}));
  std::filesystem::remove_all(TempFolder());
}

TEST(IniFile, ScriptsReadSectionsIntoAListTheyGive) {
  const auto file = TempFolder() / "lists.ini";
  std::ofstream(file) << "[Main]\nName=first\nCount=3\n[Other]\nx=1\n";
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

} // namespace
} // namespace qev::client
