// Merging a keymap into REAPER's key bindings and taking the user's own lines out again.
#include "extension/host/funcs.keymap.h"
#include "platform/files.h"
#include "tests/common/temp_folder.h"
#include "tests/common/write_fault.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;
using common::testing::ReadWholeFile;

// The last line gets its CR LF too, which is the form JoinKbFile gives, so whole files can be
// compared as text.
std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The type depends on the token count as well as the first word: KEY needs at least five tokens
// and SCR six, otherwise the line is Other, while ACT alone is enough. Quotes stay part of their
// token, and blanks around the line and the comment are dropped.
TEST(KbLineTest, LinesAreReadAsTheirTypeAndQuotedTextsStayOneToken) {
  struct Case {
    std::string_view Line;
    TKbLine::TType Type;
    std::vector<std::string> Tokens;
    bool HasComment;
    std::string_view Comment;
  };
  const Case cases[] = {
      {"KEY 9 112 _QEV_X 0", TKbLine::Key, {"KEY", "9", "112", "_QEV_X", "0"}, false, ""},
      {"KEY 9 112 _QEV_X", TKbLine::Other, {"KEY", "9", "112", "_QEV_X"}, false, ""},
      {"  SCR 4 0 _X \"My script\" \"a b\\c d.lua\"   # Main : run it ",
       TKbLine::Script,
       {"SCR", "4", "0", "_X", "\"My script\"", "\"a b\\c d.lua\""},
       true,
       "Main : run it"},
      {"SCR 4 0 _X desc", TKbLine::Other, {"SCR", "4", "0", "_X", "desc"}, false, ""},
      // A lone quote opens nothing; an unclosed quote takes the rest of the line.
      {"SCR 4 0 \" x \"y z", TKbLine::Script, {"SCR", "4", "0", "\"", "x", "\"y z"}, false, ""},
      {"ACT 0 0 \"_x\" \"macro\" 40001",
       TKbLine::Action,
       {"ACT", "0", "0", "\"_x\"", "\"macro\"", "40001"},
       false,
       ""},
      {"ACT", TKbLine::Action, {"ACT"}, false, ""},
      {"#only a comment", TKbLine::Other, {}, true, "only a comment"},
      {"", TKbLine::Other, {}, false, ""},
      {"MIDI 1 2 3 4 5", TKbLine::Other, {"MIDI", "1", "2", "3", "4", "5"}, false, ""},
      // Two blanks leave an empty token between them.
      {"KEY 1  2 3 4", TKbLine::Key, {"KEY", "1", "", "2", "3", "4"}, false, ""},
  };
  for (const Case& c : cases) {
    const TKbLine line = ParseKbLine(c.Line);
    EXPECT_EQ(line.Type, c.Type) << c.Line;
    EXPECT_EQ(line.Tokens, c.Tokens) << c.Line;
    EXPECT_EQ(line.HasComment, c.HasComment) << c.Line;
    EXPECT_EQ(line.Comment, c.Comment) << c.Line;
  }
  // The text before the comment keeps its spacing, here the two blanks after SCR, and the one
  // blank before "#" becomes two tabs and a blank. A line without a comment comes back as it was.
  EXPECT_EQ(RewriteKbLine(ParseKbLine("SCR  4 0 _X d p # note")), "SCR  4 0 _X d p\t\t # note");
  EXPECT_EQ(RewriteKbLine(ParseKbLine("SCR 4 0 _X d p")), "SCR 4 0 _X d p");
}

TEST(KbLineTest, FilesKeepTheirByteOrderMarkAndGetCrLfEnds) {
  // The literal is split after the mark because "a" is a hex digit and would otherwise be read as
  // part of the \xBF escape. CR LF, LF and CR each end a line, and the unended "d" still counts as
  // one.
  const TKbFile withBom = SplitKbFile("\xEF\xBB\xBF"
                                      "a\r\nb\nc\rd");
  EXPECT_TRUE(withBom.Bom);
  EXPECT_EQ(withBom.Lines, (TStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(JoinKbFile(withBom), "\xEF\xBB\xBF"
                                 "a\r\nb\r\nc\r\nd\r\n");
  // The blank line in the middle is kept, but the final CR LF adds no empty line after "b".
  const TKbFile plain = SplitKbFile("a\r\n\r\nb\r\n");
  EXPECT_FALSE(plain.Bom);
  EXPECT_EQ(plain.Lines, (TStringList{"a", "", "b"}));
  EXPECT_EQ(JoinKbFile(plain), "a\r\n\r\nb\r\n");
  // No lines means no line ends either, so an empty file stays empty.
  EXPECT_EQ(JoinKbFile(SplitKbFile("")), "");
}

TEST(LocalKeyTest, KeysMatchAsTextsAndTheIndexAnswersAlike) {
  // An entry is either a bare section, which covers all its keys, or the section, "=" and then
  // keys as ";flags code;". For section 0, flags 9 and code 112 the text ";9 112;" is looked for,
  // so 112 and 9 swapped do not match.
  const TStringList list = {"100", "0=;9 112;8 113;", "32060=;0 27;", "7=x;1 2;=;3 4;"};
  struct Case {
    std::string_view Section, Flags, Code;
    bool Local;
  };
  const Case cases[] = {
      {"100", "1", "1", true},       // the whole section
      {"0", "9", "112", true},       // Ctrl+F1
      {"0", "09", "112", false},     // a leading zero is another text
      {"0", "9", "0112", false},     //
      {"0", "8", "113", true},       //
      {"0", "112", "9", false},      //
      {"32060", "0", "27", true},    //
      {"32061", "0", "27", false},   //
      {"00", "9", "112", false},     //
      {"7", "1", "2", true},         // held anywhere after the section's "="
      {"7=x;1 2;", "3", "4", true},  // any text before an "=" begins the entry
      {"0", "9 112;8", "113", true}, // a ";" in a token: the plain search decides
      {"", "", "", false},
  };
  // The index must agree with the plain search on every case, including the odd ones where a token
  // holds ";" or a section holds "=". A change to either one has to keep them alike.
  const TLocalKeyIndex index(list);
  for (const Case& c : cases) {
    EXPECT_EQ(IsLocalKey(list, c.Section, c.Flags, c.Code), c.Local)
        << c.Section << " " << c.Flags << " " << c.Code;
    EXPECT_EQ(index.Contains(c.Section, c.Flags, c.Code), c.Local)
        << c.Section << " " << c.Flags << " " << c.Code;
  }
}

class KeymapTest : public ::testing::Test {
protected:
  KeymapTest()
      : fResources(Path("resources")), fConf(Path("configurations")),
        fKeymap(Path("algorithms/keymaps/km")) {}

  // Makes a folder of the whole path, its last part included, so it serves for folders only; a
  // file's name passed here would become a folder.
  std::string Path(const std::string& relative) {
    const fs::path path = fFolder.Path() / relative;
    fs::create_directories(path);
    return path.string();
  }
  // Binary keeps the line ends as given on each platform. The stream is a temporary that closes at
  // the end of the statement, so the text is on disk before the next call reads it.
  static void Write(const std::string& folder, const std::string& name, std::string_view text) {
    std::ofstream(fs::path(folder) / name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& folder, const std::string& name) {
    return ReadWholeFile(fs::path(folder) / name);
  }
  static bool Has(const std::string& folder, const std::string& name) {
    return fs::exists(fs::path(folder) / name);
  }
  // Replaces the whole qev.ini, so the last call decides. Mode("partial") writes the key
  // km#synchronization with the value partial under [keymaps].
  void Mode(std::string_view mode, const std::string& keymap = "km") {
    Write(fConf, "qev.ini",
          "[keymaps]\r\n" + keymap + "#synchronization=" + std::string(mode) + "\r\n");
  }
  TKeymapOutcome Load(bool extractLocal = false) {
    return LoadKeymapFiles(fResources, fConf, fKeymap, extractLocal);
  }

  // Declared before the three paths, because their initializers call Path, which needs this folder
  // to exist already.
  common::testing::TTempFolder fFolder{"qev_keymap_"};
  std::string fResources, fConf, fKeymap;
};

// Nothing of the old bindings survives a full load, even with extraction asked for. The MIDI line
// is dropped because its type is Other, QEV: becomes the keymap's folder inside quotes as well as
// outside, and a script path without it, other.lua, stays as it is.
TEST_F(KeymapTest, AFullLoadMakesReapersBindingsTheKeymapsWithItsScriptPathsExpanded) {
  Write(fKeymap, "reaper-kb.ini",
        "\xEF\xBB\xBF" + Crlf({"KEY 9 112 _QEV_HELP 0", "SCR 4 0 _QEV_A \"A\" QEV:\\a.lua # first",
                               "SCR 4 0 _QEV_B \"B\" \"QEV:\\my b.lua\"", "ACT 0 0 \"_m\" \"m\" 1",
                               "MIDI 1 2 3", "SCR 4 0 _QEV_C \"C\" other.lua"}));
  // Written once before the loop, so the second and third passes start from the result of the one
  // before and must give the same text again.
  Write(fResources, "reaper-kb.ini", Crlf({"KEY 1 2 3 0", "SCR 4 0 _MINE \"m\" /x/mine.lua"}));
  for (const std::string_view mode : {"", "full", "anything"}) {
    if (!mode.empty()) {
      Mode(mode);
    }
    const TKeymapOutcome outcome = Load(true);
    EXPECT_TRUE(outcome.Value) << mode;
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(Read(fResources, "reaper-kb.ini"),
              "\xEF\xBB\xBF" + Crlf({"KEY 9 112 _QEV_HELP 0",
                                     "SCR 4 0 _QEV_A \"A\" " + fKeymap + "\\a.lua\t\t # first",
                                     "SCR 4 0 _QEV_B \"B\" \"" + fKeymap + "\\my b.lua\"",
                                     "ACT 0 0 \"_m\" \"m\" 1", "SCR 4 0 _QEV_C \"C\" other.lua"}))
        << mode;
  }
}

TEST_F(KeymapTest, OffOnlyEverCreatesAMissingFileAndCopiesItUnchanged) {
  const std::string keymapText = Crlf({"SCR 4 0 _QEV_A \"A\" QEV:\\a.lua", "junk"});
  Write(fKeymap, "reaper-kb.ini", keymapText);
  // The blanks and capitals do not matter: the value is still read as off.
  Mode(" OFF ");
  const TKeymapOutcome created = Load();
  EXPECT_TRUE(created.Value);
  // QEV: is not expanded here and the junk line stays, unlike in a full load.
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"), keymapText);
  Write(fResources, "reaper-kb.ini", "the user's own");
  EXPECT_FALSE(Load().Value);
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"), "the user's own");
}

TEST_F(KeymapTest, NoKeymapFileDoesNothing) {
  Write(fResources, "reaper-kb.ini", "kept");
  EXPECT_FALSE(Load().Value);
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"), "kept");
}

// The user keeps the whole main section and Ctrl+F1 of the MIDI editor.
class PartialKeymapTest : public KeymapTest {
protected:
  void SetUp() override {
    Mode("Partial");
    // A stored key is flags * 65536 + code: 589936 = 9 * 65536 + 112, which is "9 112" in a KEY
    // line. sync_mode=1 keeps a whole section for the user, and sync_mode=2 only the keys listed,
    // with their count under "_". The other two entries, 0 and 589824, have code 0.
    Write(fConf, "km-keymap.ini",
          "[main]\r\nsync_mode=1\r\n[midieditor]\r\nsync_mode=2\r\n_=3\r\n1=589936\r\n2=0\r\n"
          "3=589824\r\n");
    Write(fKeymap, "reaper-kb.ini",
          Crlf({"KEY 9 112 _QEV_MAIN 0", "KEY 1 65 _QEV_MAIN2 0", "KEY 9 112 _QEV_MIDI 32060",
                "KEY 09 112 _QEV_MIDI0 32060", "KEY 9 113 _QEV_MIDI2 32060",
                "SCR 4 0 _QEV_S \"S\" QEV:\\s.lua", "SCR 4 0 _QEV_T \"T\" QEV:\\t.lua"}));
  }
};

TEST_F(PartialKeymapTest, LocalSectionsAndKeysComeBackFromTheUsersLinesAfterAllOthers) {
  Write(fConf, "km-local.ReaperKeyMap",
        Crlf({"KEY 1 66 40001 0", "KEY 9 112 40002 32060", "SCR 4 0 _QEV_T \"mine\" /u/t.lua",
              "SCR 4 0 _OWN \"own\" /u/own.lua"}));
  const TKeymapOutcome outcome = Load();
  EXPECT_TRUE(outcome.Value);
  // Both main keys and "9 112" of section 32060 give way to the user's. "09 112" stays because
  // keys match as text, not as numbers. The user's _QEV_T line takes the place of the keymap's, so
  // it is not added again at the end.
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"),
            Crlf({"KEY 09 112 _QEV_MIDI0 32060", "KEY 9 113 _QEV_MIDI2 32060",
                  "SCR 4 0 _QEV_S \"S\" " + fKeymap + "\\s.lua",
                  // the user's line with the same flags, section and command id
                  "SCR 4 0 _QEV_T \"mine\" /u/t.lua", "KEY 1 66 40001 0", "KEY 9 112 40002 32060",
                  "SCR 4 0 _OWN \"own\" /u/own.lua"}));
}

// An empty quoted path and a lone quote both leave the script without a path. Such lines pass
// through unchanged, and the user's key still follows them.
TEST_F(PartialKeymapTest, AKeymapScriptWithoutAPathTakesNoneOfTheUsersLines) {
  Write(fKeymap, "reaper-kb.ini", Crlf({"SCR 4 0 _QEV_E \"E\" \"\"", "SCR 4 0 _QEV_F \"F\" \""}));
  Write(fConf, "km-local.ReaperKeyMap", Crlf({"KEY 1 66 40001 0"}));
  EXPECT_TRUE(Load().Value);
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"),
            Crlf({"SCR 4 0 _QEV_E \"E\" \"\"", "SCR 4 0 _QEV_F \"F\" \"", "KEY 1 66 40001 0"}));
}

// Without km-local.ReaperKeyMap there is nothing to put in place of the local keys, so removing
// them would leave them unbound. The script paths are expanded all the same.
TEST_F(PartialKeymapTest, WithoutTheUsersLinesEveryKeyOfTheKeymapStays) {
  EXPECT_TRUE(Load().Value);
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"),
            Crlf({"KEY 9 112 _QEV_MAIN 0", "KEY 1 65 _QEV_MAIN2 0", "KEY 9 112 _QEV_MIDI 32060",
                  "KEY 09 112 _QEV_MIDI0 32060", "KEY 9 113 _QEV_MIDI2 32060",
                  "SCR 4 0 _QEV_S \"S\" " + fKeymap + "\\s.lua",
                  "SCR 4 0 _QEV_T \"T\" " + fKeymap + "\\t.lua"}));
}

TEST_F(PartialKeymapTest, ExtractingTheUsersLinesGivesBackTheKeymapsText) {
  const fs::path own = fFolder.Path() / "own script.lua";
  Write(fFolder.Path().string(), "own script.lua", "-- mine");
  // Covers the ways a line can go: keys of a local section or a local key to the user, "9 114" to
  // the keymap, and scripts by their path. own script.lua is really written because a user's
  // script is kept only if its file exists.
  Write(fResources, "reaper-kb.ini",
        Crlf({"KEY 1 66 40001 0", "KEY 9 112 40002 32060",
              "KEY 9 112 _QEV_OFF 0 # Main : x : DISABLED DEFAULT", "KEY 9 114 40003 32060",
              "SCR 4 0 _OWN \"own\" \"" + own.string() + "\"",
              "SCR 4 0 _GONE \"gone\" " + (fFolder.Path() / "gone.lua").string(),
              "SCR 4 0 _QEV_S \"S\" " + fKeymap + "\\s.lua", "ACT 0 0 \"_m\" \"m\" 1", "junk"}));
  // The empty list and the mode 0 leave the choice to the settings on disk, here the partial mode
  // and local keys written by SetUp.
  const TKeymapOutcome extracted = GenerateReaperKbIni(fResources, fConf, fKeymap, {}, 0, false);
  EXPECT_TRUE(extracted.Value);
  // The path under the keymap's folder turns back into QEV:, the reverse of what a load does. The
  // line stays although s.lua itself does not exist there. The junk line reaches neither file.
  EXPECT_EQ(Read(fKeymap, "reaper-kb-new.ini"),
            Crlf({"KEY 9 114 40003 32060", "SCR 4 0 _QEV_S \"S\" QEV:\\s.lua",
                  "ACT 0 0 \"_m\" \"m\" 1"}));
  // The disabled default and the script that is gone are dropped without a trace.
  EXPECT_EQ(Read(fConf, "km-local.ReaperKeyMap"),
            Crlf({"KEY 1 66 40001 0", "KEY 9 112 40002 32060",
                  "SCR 4 0 _OWN \"own\" \"" + own.string() + "\""}));

  // A load with extraction first saves them, then puts them after the keymap's lines.
  EXPECT_TRUE(Load(true).Value);
  // The load reads the keymap's reaper-kb.ini, not the reaper-kb-new.ini made above, so "9 114"
  // and the ACT line are not in the result.
  EXPECT_EQ(Read(fResources, "reaper-kb.ini"),
            Crlf({"KEY 09 112 _QEV_MIDI0 32060", "KEY 9 113 _QEV_MIDI2 32060",
                  "SCR 4 0 _QEV_S \"S\" " + fKeymap + "\\s.lua",
                  "SCR 4 0 _QEV_T \"T\" " + fKeymap + "\\t.lua", "KEY 1 66 40001 0",
                  "KEY 9 112 40002 32060", "SCR 4 0 _OWN \"own\" \"" + own.string() + "\""}));
  // Nothing of the user's left: the file goes.
  Write(fResources, "reaper-kb.ini", Crlf({"KEY 9 114 40003 32060"}));
  EXPECT_TRUE(GenerateReaperKbIni(fResources, fConf, fKeymap, {}, 0, true).Value);
  EXPECT_FALSE(Has(fConf, "km-local.ReaperKeyMap"));
}

TEST_F(KeymapTest, AnExtractionOnlyRunsInPartialModeOverAnExistingFile) {
  // REAPER's file is missing here. The next call has it but still fails, since without qev.ini the
  // mode is full.
  EXPECT_FALSE(GenerateReaperKbIni(fResources, fConf, fKeymap, {}, 0, false).Value);
  Write(fResources, "reaper-kb.ini", Crlf({"KEY 1 2 3 0"}));
  EXPECT_FALSE(GenerateReaperKbIni(fResources, fConf, fKeymap, {}, 0, false).Value);
  EXPECT_FALSE(GenerateReaperKbIni(fResources, fConf, fKeymap, {"0"}, ksFull, false).Value);
  // A list and mode passed in are enough without qev.ini, and folders may end in a backslash. "0"
  // gives the whole main section to the user, so the only line goes to the local file and the new
  // keymap is empty.
  EXPECT_TRUE(
      GenerateReaperKbIni(fResources + "\\", fConf, fKeymap + "\\", {"0"}, ksPartial, false).Value);
  EXPECT_EQ(Read(fKeymap, "reaper-kb-new.ini"), "");
  EXPECT_EQ(Read(fConf, "km-local.ReaperKeyMap"), Crlf({"KEY 1 2 3 0"}));
}

TEST_F(KeymapTest, SynchronizationIsReadFromTheUsersDetails) {
  // Without qev.ini the mode is full even when partial is forced. Once the file exists, though
  // empty, forcing takes effect.
  EXPECT_EQ(ReadKeymapSync("km", fConf, fKeymap, true).Mode, ksFull); // no qev.ini
  Write(fKeymap, "sync.ini", "[main_alt_3]\r\nsync_mode=1\r\n");
  Write(fKeymap, "config.ini", "[sections]\r\nMySection=43000\r\nVirtualDialogs=43734\r\n");
  Write(fConf, "qev.ini", "");
  // Forced partial never creates the details from the template.
  TKeymapSync forced = ReadKeymapSync("km", fConf, fKeymap, true);
  EXPECT_EQ(forced.Mode, ksPartial);
  EXPECT_TRUE(forced.LocalKeys.empty());
  EXPECT_FALSE(Has(fConf, "km-keymap.ini"));
  Mode("full");
  EXPECT_EQ(ReadKeymapSync("km", fConf, fKeymap, false).Mode, ksFull);
  EXPECT_FALSE(Has(fConf, "km-keymap.ini"));
  Mode("partial");
  // Partial mode without forcing copies the keymap's sync.ini to the user's details when they are
  // missing, then reads them. [main_alt_3] with sync_mode=1 becomes the whole section "3".
  TKeymapSync partial = ReadKeymapSync("km", fConf, fKeymap, false);
  EXPECT_EQ(Read(fConf, "km-keymap.ini"), "[main_alt_3]\r\nsync_mode=1\r\n");
  EXPECT_EQ(partial.LocalKeys, TStringList{"3"});

  Write(fConf, "km-keymap.ini",
        "[main]\r\nsync_mode=2\r\n_=4\r\n1=589936\r\n2=65536\r\n4=65651\r\n5=65652\r\n"
        "[mysection]\r\nsync_mode=1\r\n[virtualdialogs]\r\nsync_mode=2\r\n_=99999999999\r\n"
        "77=131075\r\n01=131076\r\n[main_alt_16]\r\nsync_mode=2\r\n_=1\r\n1=0\r\n"
        "[main_alt_2]\r\nsync_mode=2\r\n_=1\r\n1=65537\r\n[main_rec]\r\nsync_mode=3\r\n");
  // In [main] entry 2 has code 0, entry 3 is missing and 5 lies past the count of 4, so only 9 112
  // and 65651 = 65536 + 115, "1 115", remain. "01" is no entry number, a section without usable
  // keys gives nothing, nor does sync_mode=3, and names from config.ini match in any case. The
  // main section comes last although it is first in the file.
  EXPECT_EQ(ReadKeymapSync("km", fConf, fKeymap, false).LocalKeys,
            (TStringList{"2=;1 1;", "43000", "43734=;2 3;", "0=;9 112;1 115;"}));
}

TEST_F(KeymapTest, TheOutdatedAdvancedDetailsAreDeletedOnce) {
  const std::string advanced = Path("algorithms/keymaps/advanced");
  Write(advanced, "reaper-kb.ini", Crlf({"KEY 1 2 3 0"}));
  std::string block = "[main]\r\n_=30\r\n";
  const char* values[] = {
      "1114224", "589936", "1638512", "327792",  "852080",  "1376368", "1900656", "1114225",
      "589937",  "327793", "1638513", "1376369", "1900657", "852081",  "65650",   "1114226",
      "327794",  "589938", "1638514", "852082",  "1376370", "1900658", "65651",   "1114227",
      "589939",  "327795", "1638515", "1376371", "852083",  "1900659", "1900659", "1900659"};
  // The last entry gets no line end, so the block can be cut inside its final value further down.
  for (int i = 0; i < 32; ++i) {
    block += std::to_string(i + 1) + "=" + values[i] + (i < 31 ? "\r\n" : "");
  }
  // The block is recognized with other text around it, so the comment line before it does not save
  // the file.
  Write(fConf, "advanced-keymap.ini", "; old\r\n" + block + "\r\n");
  EXPECT_TRUE(LoadKeymapFiles(fResources, fConf, advanced, false).Value);
  EXPECT_FALSE(Has(fConf, "advanced-keymap.ini"));
  // One character less turns the last value 1900659 into 190065. The text is then no longer the
  // outdated one and the user's file must stay.
  Write(fConf, "advanced-keymap.ini", block.substr(0, block.size() - 1));
  EXPECT_TRUE(LoadKeymapFiles(fResources, fConf, advanced, false).Value);
  EXPECT_TRUE(Has(fConf, "advanced-keymap.ini"));
  // Only the keymap named "advanced" is looked after.
  Write(fConf, "advanced-keymap.ini", block);
  Write(fKeymap, "reaper-kb.ini", Crlf({"KEY 1 2 3 0"}));
  EXPECT_TRUE(Load().Value);
  EXPECT_TRUE(Has(fConf, "advanced-keymap.ini"));
}

TEST_F(PartialKeymapTest, AWriteFailingMidwayLeavesReapersFileByteIdentical) {
  // The mixed LF and CR LF ends are deliberate: any rewrite through JoinKbFile would make them all
  // CR LF and show up in the comparison.
  const std::string before = "\xEF\xBB\xBF"
                             "KEY 1 66 40001 0\nSCR 4 0 _X x /nowhere/x.lua\r\n";
  // With extraction the user's lines are saved first; without it REAPER's file is the only write.
  for (const bool extract : {true, false}) {
    for (const common::TWriteStep step : common::testing::AllWriteSteps) {
      Write(fResources, "reaper-kb.ini", before);
      TKeymapOutcome outcome;
      {
        // The fault lasts only for this block, so the checks below and the next pass's Write work
        // normally.
        const common::testing::TScopedWriteFault fault(step);
        outcome = Load(extract);
      }
      EXPECT_FALSE(outcome.Value);
      EXPECT_NE(outcome.Error, "");
      EXPECT_EQ(Read(fResources, "reaper-kb.ini"), before);
      // Only the original name may remain, so a temporary file from the broken write has to be
      // gone as well.
      EXPECT_EQ(common::testing::FolderNames(fResources),
                std::vector<std::string>{"reaper-kb.ini"});
      EXPECT_FALSE(Has(fConf, "km-local.ReaperKeyMap"));
    }
  }
}

} // namespace
} // namespace qev::ext
