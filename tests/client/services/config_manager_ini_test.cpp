/*
 * Checks how local settings are stored in an INI file and read back. The fixture builds managers
 * with one and the same schema on one temporary folder, so a second manager can load what the
 * first saved, and tests can also write the file's bytes by hand. Loading takes values from the
 * file or keeps defaults; saving merges changed values into the existing text. Much of the
 * checking concerns what a save must not destroy: unclaimed keys, foreign bytes and files that
 * cannot be read. The last test uses the INI text class on its own.
 */
#include "client/cross_controls/funcs.iou.h"
#include "client/services/config_manager.h"
#include "client/services/memini.h"
#include "tests/common/temp_folder.h"
#include "tests/common/utf16_bytes.h"
#include "tests/common/write_fault.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

namespace fs = std::filesystem;
using common::testing::TByteOrder;
using common::testing::TByteOrderMark;
using common::testing::Utf16Bytes;

class IniTest : public ::testing::Test {
protected:
  // Every call returns a fresh manager at its defaults, pointing at the same folder. It does not
  // load, so a test can write the file or attach events first.
  std::unique_ptr<TConfigManager> Make() {
    auto m = std::make_unique<TConfigManager>(u"app");
    m->setFolder(FromFsPath(fFolder));
    TConfigSection& s = m->get(u"init");
    s.addLocalParam(u"flag", cpBool, false);
    s.addLocalParam(u"count", cpInt, int32_t{3});
    s.addLocalParam(u"big", cpUint, uint32_t{0});
    s.addLocalParam(u"huge", cpUInt64, uint64_t{0});
    s.addLocalParam(u"ratio", cpFloat, 0.5);
    s.addLocalParam(u"name", cpStr, u"");
    s.addLocalParam(u"bio", cpUStr, u"");
    s.addLocalParam(u"list", cpDynArr, std::vector<Variant>{});
    // An enumeration holds the index of a name; the set below holds one bit for each name, with
    // the first name as bit 0.
    s.addLocalParam(u"mode", cpEnum, int32_t{0})
        .addEnums({Variant(u"a"), Variant(u"b"), Variant(u"c")});
    s.addLocalParam(u"opts", cpSet, int32_t{0})
        .addEnums({Variant(u"a"), Variant(u"b"), Variant(u"c")});
    s.addGlobalParam(u"shared", cpInt, int32_t{0});
    return m;
  }
  std::string FileText() { return common::testing::ReadWholeFile(fFolder / "app.ini"); }
  void WriteFile(const std::string& text) {
    // Binary mode keeps the line ends and foreign bytes exactly as given, which the byte
    // comparisons rely on.
    std::ofstream(fFolder / "app.ini", std::ios::binary) << text;
  }
  common::testing::TTempFolder fTemp{"qev_ini_"};
  // Initialised from fTemp, so it has to be declared after it.
  const fs::path fFolder = fTemp.Path();
};

TEST_F(IniTest, EveryTypeRoundTripsAndOnlyChangesAreStored) {
  auto m = Make();
  TConfigSection& s = m->get(u"init");
  s.Get(u"flag").SetValue(Variant(true));
  // 3000000000 lies above the largest signed 32-bit value, 2147483647, so it shows whether the
  // unsigned kind survives the file.
  s.Get(u"big").SetValue(Variant::OfInt(varLongWord, 3000000000));
  // The cast passes the bits of UINT64_MAX as -1; the file must still show the unsigned number.
  s.Get(u"huge").SetValue(Variant::OfInt(varUInt64, static_cast<int64_t>(UINT64_MAX)));
  s.Get(u"ratio").SetValue(Variant(1.25));
  // The quotes and the equals sign must not be taken for INI syntax when the line is read back.
  s.Get(u"name").SetValue(Variant(u"Ann \"A\" = x"));
  // A line break cannot stand inside an INI value, so this text has to be stored in an encoded
  // form. The same holds for any list element that contains the separator.
  s.Get(u"bio").SetValue(Variant(u"line 1\r\nline 2 \u263A " + std::u16string(60, u'x')));
  s.Get(u"list").SetValue(ArrayValue({Variant(u"a|b"), Variant(u"")}));
  s.Get(u"mode").SetValue(Variant(int32_t{2}));
  // 5 is binary 101, bits 0 and 2, hence {a,c} in the file.
  s.Get(u"opts").SetValue(Variant(int32_t{5}));
  s.Get(u"shared").SetValue(Variant(int32_t{9}));
  m->Save();
  const std::string text = FileText();
  EXPECT_EQ(text.rfind("[init]\r\n", 0), 0u);
  EXPECT_NE(text.find("flag=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("big=3000000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("huge=18446744073709551615\r\n"), std::string::npos);
  EXPECT_NE(text.find("ratio=1.25\r\n"), std::string::npos);
  EXPECT_NE(text.find("mode=c\r\n"), std::string::npos);
  EXPECT_NE(text.find("opts={a,c}\r\n"), std::string::npos);
  EXPECT_EQ(text.find("count="), std::string::npos);  // equal to its default
  EXPECT_EQ(text.find("shared="), std::string::npos); // global: never in the file

  auto back = Make();
  back->Load();
  TConfigSection& r = back->get(u"init");
  // The loop includes count, which was not stored: it must come back as its default 3.
  for (auto name :
       {u"flag", u"count", u"big", u"huge", u"ratio", u"name", u"bio", u"list", u"mode", u"opts"}) {
    TConfigParam& p = r.Get(name);
    EXPECT_TRUE(p.SameValue(p.GetValue(), s.Get(name).GetValue())) << p.Name().size();
  }
  EXPECT_EQ(r.Get(u"big").GetValue().AsInt64(), 3000000000);
  EXPECT_EQ(r.Get(u"shared").GetValue().AsInteger(), 0);
}

TEST_F(IniTest, DefaultsRemoveKeysSectionsAndAtLastTheFile) {
  WriteFile("[init]\r\ncount=7\r\n\r\n[other]\r\nkeep=me\r\n");
  auto m = Make();
  m->Load();
  EXPECT_EQ(m->get(u"init").Get(u"count").GetValue().AsInteger(), 7);
  // 3 is the default, so the key is removed. That leaves [init] without keys, and the section goes
  // too.
  m->get(u"init").Get(u"count").SetValue(Variant(int32_t{3}));
  m->Save();
  EXPECT_EQ(FileText(), "[other]\r\nkeep=me\r\n\r\n"); // unclaimed keys survive
  WriteFile("[init]\r\ncount=7\r\n");
  auto only = Make();
  only->Load();
  only->get(u"init").Get(u"count").SetValue(Variant(int32_t{3}));
  only->Save();
  // With the last key gone there is nothing to store, and the save deletes the file instead of
  // leaving an empty one.
  EXPECT_FALSE(fs::exists(fFolder / "app.ini"));
}

TEST_F(IniTest, AFailedSaveRaisesAndNamesTheFile) {
  // A folder where the file should be: nothing can be renamed over it.
  fs::create_directories(fFolder / "app.ini" / "inside");
  auto m = Make();
  m->get(u"init").Get(u"count").SetValue(Variant(int32_t{4}));
  try {
    m->Save();
    // A non-fatal failure, so the checks on the folder below still run.
    ADD_FAILURE() << "the save succeeded";
  } catch (const EConfigError& error) {
    EXPECT_NE(std::string(error.what()).find("app.ini"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(fs::exists(fFolder / "app.ini" / "inside"));
  for (const auto& entry : fs::directory_iterator(fFolder))
    EXPECT_EQ(entry.path().filename(), "app.ini"); // no temporary file left behind
}

// A save that would write the file as it is does not write it (scripts save at every start).
TEST_F(IniTest, ASaveThatChangesNothingLeavesTheFileUnwritten) {
  // The text already has the form a save produces, with a blank line after each section, so saving
  // unchanged settings yields the same bytes.
  WriteFile("[init]\r\ncount=7\r\n\r\n[other]\r\nkeep=me\r\n\r\n");
  auto m = Make();
  m->Load();
  // With this fault in place any write fails before the rename, so a save that does not raise has
  // not tried to write.
  const common::testing::TScopedWriteFault everyWriteFails(common::TWriteStep::BeforeRename);
  EXPECT_NO_THROW(m->Save());
  m->get(u"init").Get(u"count").SetValue(Variant(int32_t{8}));
  // A real change does try to write, which shows that the fault was active, and the failed attempt
  // leaves the old file whole.
  EXPECT_THROW(m->Save(), EConfigError);
  EXPECT_EQ(FileText(), "[init]\r\ncount=7\r\n\r\n[other]\r\nkeep=me\r\n\r\n");
}

TEST_F(IniTest, UnreadableValuesTakeTheDefault) {
  // A mark and a comment may come before the first section, and names match in any case. 0x10 is
  // read as hexadecimal 16, and a comma serves as the decimal separator. Z is no name of the
  // enumeration, so the default index 0 stays. In the set, B gives bit 1, value 2, and the unknown
  // x is skipped.
  WriteFile("\xEF\xBB\xBF; comment\r\n[INIT]\r\nflag=yes\r\nCount = 0x10\r\nratio=2,5\r\n"
            "mode=Z\r\nopts={B, x}\r\nbig=-1\r\nname= padded \r\n");
  auto m = Make();
  m->Load();
  TConfigSection& s = m->get(u"init");
  EXPECT_FALSE(s.Get(u"flag").GetValue().AsBoolean()); // a word is no number
  EXPECT_EQ(s.Get(u"count").GetValue().AsInteger(), 16);
  EXPECT_DOUBLE_EQ(s.Get(u"ratio").GetValue().AsDouble(), 2.5);
  EXPECT_EQ(s.Get(u"mode").GetValue().AsInteger(), 0);
  EXPECT_EQ(s.Get(u"opts").GetValue().AsInteger(), 2);
  EXPECT_EQ(s.Get(u"big").GetValue().AsInt64(), 4294967295); // the signed form older files hold
  // Blanks around a value are not part of it.
  EXPECT_EQ(s.Get(u"name").GetValue().ToText(), u"padded");
}

TEST_F(IniTest, EnumerationsAreStoredByName) {
  auto m = Make();
  m->get(u"init").Get(u"mode").SetValue(Variant(int32_t{1}));
  m->Save();
  auto reordered = std::make_unique<TConfigManager>(u"app");
  reordered->setFolder(FromFsPath(fFolder));
  // Built by hand instead of with Make, because the names must be registered in another order.
  // Enumeration names have to be there before Load, which looks up the stored name among them.
  TConfigParam& mode = reordered->get(u"init").addLocalParam(u"mode", cpEnum, int32_t{0});
  mode.addEnums({Variant(u"c"), Variant(u"b"), Variant(u"a")});
  reordered->Load();
  EXPECT_EQ(mode.GetValue().AsInteger(), 1);
  // An index outside the names cannot be written: the stored choice stays, the rest is saved.
  mode.SetValue(Variant(int32_t{9}));
  // This key is registered after the load. Its value differs from the default 3, so it must reach
  // the file despite the unwritable mode.
  reordered->get(u"init").addLocalParam(u"count", cpInt, int32_t{3}).SetValue(Variant(int32_t{4}));
  EXPECT_NO_THROW(reordered->Save());
  EXPECT_NE(FileText().find("mode=b"), std::string::npos);
  EXPECT_NE(FileText().find("count=4"), std::string::npos);
}

TEST_F(IniTest, LoadReadsOnceUnlessChangedParametersAreReloaded) {
  WriteFile("[init]\r\ncount=7\r\nratio=1.5\r\n");
  auto m = Make();
  int events = 0;
  m->get(u"init").Get(u"count").OnChanged = {[&](TConfigParam&) { ++events; }, nullptr};
  m->Load();
  EXPECT_EQ(events, 1);
  TConfigParam& count = m->get(u"init").Get(u"count");
  TConfigParam& ratio = m->get(u"init").Get(u"ratio");
  count.SetValue(Variant(int32_t{8}));
  ratio.SetValue(Variant(9.0));
  // Clearing the mark by hand makes ratio look unchanged although it holds 9.0, while count keeps
  // the mark its SetValue gave it.
  ratio.setChanged(false);
  // A second plain load reads nothing, so the 8 set in memory is not overwritten by the 7 in the
  // file.
  m->Load();
  EXPECT_EQ(count.GetValue().AsInteger(), 8);
  // With true, the parameters marked as changed are read again, so count goes back to 7.
  m->Load(true);
  EXPECT_EQ(count.GetValue().AsInteger(), 7);
  EXPECT_DOUBLE_EQ(ratio.GetValue().AsDouble(), 9.0); // not changed since: not read again
}

TEST_F(IniTest, LoadingInsideABatchDefersTheEvent) {
  WriteFile("[init]\r\ncount=7\r\n");
  auto m = Make();
  int events = 0;
  TConfigParam& count = m->get(u"init").Get(u"count");
  count.OnChanged = {[&](TConfigParam&) { ++events; }, nullptr};
  m->SetUpdating(true);
  // Although count is local, the loaded value stays pending: GetValue shows 7 while realValue
  // keeps 3. Closing the batch commits it and fires the one event.
  m->Load();
  EXPECT_EQ(count.realValue().AsInteger(), 3);
  EXPECT_EQ(count.GetValue().AsInteger(), 7);
  EXPECT_EQ(events, 0);
  m->SetUpdating(false);
  EXPECT_EQ(count.realValue().AsInteger(), 7);
  EXPECT_EQ(events, 1);
}

TEST_F(IniTest, SaveToStreamMergesIntoExistingText) {
  auto m = Make();
  m->get(u"init").Get(u"count").SetValue(Variant(int32_t{5}));
  ByteStream stream{"[Init]\r\nCOUNT=1\r\nstray\r\n[empty]\r\n", 0};
  EXPECT_TRUE(m->SaveToStream(stream));
  // The spelling of the section and the key already in the text is kept, and so is the stray line
  // without an equals sign. The section without content is dropped.
  EXPECT_EQ(stream.fData, "[Init]\r\nCOUNT=5\r\nstray\r\n\r\n");
  TMemIniFile ini;
  ini.SetText(stream.fData);
  EXPECT_EQ(ini.ReadString(u"init", u"count"), u"5");
  // A missing key gives nullopt, which keeps it apart from a key with an empty value.
  EXPECT_EQ(ini.ReadString(u"init", u"missing"), std::nullopt);
}

// Keys that no setting claims are written back as they were read, also when their bytes are no
// UTF-8 (a path in the Windows code page); a setting that reads such a value and is saved
// unchanged keeps its bytes too.
TEST_F(IniTest, BytesThatAreNotUtf8SurviveASave) {
  const std::string path = "C:\\\xCC\xF3\xE7\xFB\xEA\xE0"; // C:\Музыка in code page 1251
  WriteFile("[init]\r\ncount=7\r\nname=" + path + "\r\n[paths]\r\nreaper=" + path +
            "\r\n\xFFstray line\r\n[\xCF\xE0\xEF\xEA\xE0]\r\nk=v\r\n");
  auto m = Make();
  m->Load();
  // Changing count forces a real write, so the untouched bytes have to pass through it.
  m->get(u"init").Get(u"count").SetValue(Variant(int32_t{8}));
  m->Save();
  EXPECT_EQ(FileText(), "[init]\r\ncount=8\r\nname=" + path + "\r\n\r\n[paths]\r\nreaper=" + path +
                            "\r\n\xFFstray line\r\n\r\n[\xCF\xE0\xEF\xEA\xE0]\r\nk=v\r\n\r\n");
  // A value set anew is written as UTF-8.
  m->get(u"init").Get(u"name").SetValue(Variant(u"D:\\Музыка"));
  m->Save();
  // Compares just the start of the file, up to the reaper path: name is now UTF-8 while that path
  // keeps its old bytes.
  EXPECT_EQ(
      FileText().rfind(
          "[init]\r\ncount=8\r\nname=D:\\Музыка\r\n\r\n[paths]\r\nreaper=" + path + "\r\n", 0),
      0u)
      << FileText();
}

// Whatever encoding an editor saved the file in, the settings read what it says and the save
// writes the same text back, as UTF-8.
TEST_F(IniTest, FilesInOtherEncodingsAreReadAsWhatTheyAre) {
  const std::string text = "[init]\r\ncount=7\r\n[other]\r\npath=C:\\Музыка\\一\r\n";
  const std::pair<const char*, std::string> files[] = {
      {"UTF-16 LE with a mark", Utf16Bytes(text, TByteOrder::Little, TByteOrderMark::With)},
      {"UTF-16 BE", Utf16Bytes(text, TByteOrder::Big)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text},
  };
  for (const auto& [encoding, bytes] : files) {
    WriteFile(bytes);
    auto m = Make();
    m->Load();
    EXPECT_EQ(m->get(u"init").Get(u"count").GetValue().AsInteger(), 7) << encoding;
    m->get(u"init").Get(u"count").SetValue(Variant(int32_t{8}));
    m->Save();
    // One expected text for every case: the result is UTF-8 without a mark, even where the file
    // had one.
    EXPECT_EQ(FileText(), "[init]\r\ncount=8\r\n\r\n[other]\r\npath=C:\\Музыка\\一\r\n\r\n")
        << encoding;
  }
}

// A file that cannot be read as settings is left as it is: its settings keep their values and a
// save raises instead of writing over it.
TEST_F(IniTest, FilesThatCannotBeReadAsSettingsAreKeptAsTheyWere) {
  std::string sections = "[init]\r\ncount=7\r\n";
  // Adds a million lines, far past the limit of 100000 named in the message.
  for (int i = 0; i < 1000000; ++i)
    sections += "[]\r\n";
  const std::pair<std::string, std::string> files[] = {
      {std::string("\xFF\xFE\0\0[\0\0\0", 8), "UTF-32 text, which settings files are not read in"},
      {Utf16Bytes("[init]\r\ncount=7\r\n", TByteOrder::Big, TByteOrderMark::With) +
           std::string("\xDC\x00", 2),
       "UTF-16 text with a broken character"},
      {sections, "more than 100000 lines"},
  };
  for (const auto& [bytes, why] : files) {
    WriteFile(bytes);
    auto m = Make();
    m->Load();
    // The default 3, not the 7 in the text: nothing is taken from such a file, not even its
    // readable part. The load itself does not raise; the save does.
    EXPECT_EQ(m->get(u"init").Get(u"count").GetValue().AsInteger(), 3) << why;
    m->get(u"init").Get(u"count").SetValue(Variant(int32_t{8}));
    try {
      m->Save();
      ADD_FAILURE() << why << ": the save wrote the file";
    } catch (const EConfigError& error) {
      EXPECT_NE(std::string(error.what()).find("app.ini: " + why), std::string::npos)
          << error.what();
    }
    EXPECT_TRUE(FileText() == bytes) << why; // too long for a difference to be shown
  }
}

// A kill between the write of a save's temporary file and its rename leaves the file beside the
// settings; the next load takes it away, and nothing else.
TEST_F(IniTest, TheNextLoadRemovesWhatASaveCutShortLeft) {
  WriteFile("[init]\r\ncount=7\r\n");
  // Names of the form app.ini.tmp, digits, a dot, digits are those a save leaves behind.
  for (const char* name : {"app.ini.tmp12.140017", "app.ini.tmp0.1"})
    std::ofstream(fFolder / name) << "[init]\r\nco";
  // Near misses that must stay: no digits, a letter in place of the second number, another ending,
  // and the leftover of another settings file.
  for (const char* name : {"app.ini.tmp", "app.ini.tmp1.x", "app.ini.bak", "main.ini.tmp1.2"})
    std::ofstream(fFolder / name) << "kept";
  auto m = Make();
  m->Load();
  EXPECT_EQ(m->get(u"init").Get(u"count").GetValue().AsInteger(), 7);
  EXPECT_EQ(common::testing::FolderNames(fFolder),
            (std::vector<std::string>{"app.ini", "app.ini.bak", "app.ini.tmp", "app.ini.tmp1.x",
                                      "main.ini.tmp1.2"}));
}

TEST(MemIni, SectionsAreFoundByNameAfterEmptyOnesAreErased) {
  TMemIniFile ini;
  // [b] and [B] are one section under the spelling that comes first, so j ends up beside k.
  // Erasing the empty [A] moves the sections up, and lookups by name must still find the right
  // one.
  ini.SetText("[A]\r\n[b]\r\nk=1\r\n[B]\r\nj=2\r\n");
  EXPECT_TRUE(ini.EraseSectionsWithoutKeys());
  EXPECT_EQ(ini.SectionNames(), std::vector<std::u16string>{u"b"});
  EXPECT_EQ(ini.ReadString(u"B", u"j"), u"2");
  // The erased section is created anew at the end, under the spelling used here, while the write
  // to B replaces k in its old place.
  ini.WriteString(u"a", u"x", u"3");
  ini.WriteString(u"B", u"k", u"4");
  EXPECT_EQ(ini.Text(), "[b]\r\nk=4\r\nj=2\r\n\r\n[a]\r\nx=3\r\n\r\n");
}

} // namespace
} // namespace qev::client
