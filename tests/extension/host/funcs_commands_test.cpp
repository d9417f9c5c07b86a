// Command names and section references: the per-section name forms, ids and names through
// REAPER's lookups, references with sections and arguments, command lists with ranges, and the
// names of sections for scripts and algorithm folders.
#include "extension/host/funcs.commands.h"
#include "tests/extension/host/command_views.h"
#include "tests/extension/host/host_test_folder.h"

namespace qev::ext::testing {
namespace {

TEST_F(CommandNamesTest, PrefixesAreAddedAndStrippedOnlyWhereTheSectionHasOne) {
  struct Case {
    const char* Text;
    const TSectionView* Section;
    const char* Added;
    const char* Stripped;
  };
  // Main and a null section have no prefix, so _QEV_ME_NEXT stays whole there, yet the blanks
  // around it still go. The match is case-sensitive: _qev_next comes back unchanged even for the
  // MIDI editor, as do names of other origin and plain numbers.
  const Case cases[] = {
      {"_QEV_NEXT", &Midi, "_QEV_ME_NEXT", "_QEV_NEXT"},
      {"_QEV_ME_NEXT", &Midi, "_QEV_ME_NEXT", "_QEV_NEXT"},
      {"  _QEV_NEXT \t", &Midi, "_QEV_ME_NEXT", "_QEV_NEXT"},
      {"_QEV_ME_NEXT", &Main, "_QEV_ME_NEXT", "_QEV_ME_NEXT"},
      {" _QEV_ME_NEXT ", nullptr, "_QEV_ME_NEXT", "_QEV_ME_NEXT"},
      {"_SWS_ABOUT", &Midi, "_SWS_ABOUT", "_SWS_ABOUT"},
      {"40001", &Midi, "40001", "40001"},
      {"_qev_next", &Midi, "_qev_next", "_qev_next"},
      {"", &Midi, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string added = AddSectionCommandPrefix(c.Text, c.Section);
    EXPECT_EQ(added, c.Added);
    EXPECT_EQ(StripSectionCommandPrefix(c.Text, c.Section), c.Stripped);
    // Adding must be repeatable: a name that already has the section's prefix gains no second one.
    EXPECT_EQ(AddSectionCommandPrefix(added, c.Section), added);
  }
  // A round trip through the MIDI editor's form gives the main-section form back.
  EXPECT_EQ(StripSectionCommandPrefix(AddSectionCommandPrefix("_QEV_X", &Midi), &Midi), "_QEV_X");
}

TEST_F(CommandNamesTest, NamesAndIdsConvertThroughReapersLookups) {
  // Names are registered without the leading underscore that the text form carries.
  const int next = sim::RegisterNamedCommand("QEV_NEXT");
  const int midiNext = sim::RegisterNamedCommand("QEV_ME_NEXT");
  struct Case {
    const char* Text;
    const TSectionView* Section;
    std::int32_t Id;
  };
  // The section's prefix is added before the lookup, so _QEV_NEXT gives midiNext for the MIDI
  // editor and next for main or null. Numbers are read as signed 32-bit values: -17 is accepted,
  // while 99999999999 does not fit and gives 0, the same result as an unknown name.
  const Case cases[] = {
      {"_QEV_NEXT", nullptr, next},
      {"_QEV_NEXT", &Main, next},
      {"_QEV_NEXT", &Midi, midiNext},
      {"_QEV_ME_NEXT", nullptr, midiNext},
      {"40001", &Midi, 40001},
      {"-17", nullptr, -17},
      {"_QEV_MISSING", nullptr, 0},
      {"Track: Insert", nullptr, 0},
      {"_", nullptr, 0},
      {"", nullptr, 0},
      // The text is not trimmed before it is read as a number.
      {" 40001", nullptr, 0},
      {"40001 ", nullptr, 0},
      {"99999999999", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CommandNameToId(c.Text, c.Section), c.Id);
  }
  EXPECT_EQ(CommandIdToName(40001, &Midi), "40001");
  // The prefix is stripped on the way back only when the section has one, hence the different
  // texts for the same id here and in the next check.
  EXPECT_EQ(CommandIdToName(midiNext, &Midi), "_QEV_NEXT");
  EXPECT_EQ(CommandIdToName(midiNext, nullptr), "_QEV_ME_NEXT");
  // An id whose name lacks the prefix keeps that name, so the conversion is not always reversible:
  // _QEV_NEXT read again for the MIDI editor would give midiNext, not next.
  EXPECT_EQ(CommandIdToName(next, &Midi), "_QEV_NEXT");
}

TEST_F(CommandNamesTest, ASectionPartSwitchesToThatSectionOfTheSetBeingBuilt) {
  const int midiNext = sim::RegisterNamedCommand("QEV_ME_NEXT");
  const int next = sim::RegisterNamedCommand("QEV_NEXT");
  struct Case {
    const char* Text;
    const TSectionView* Expected;
    const char* RestText;
    std::int32_t Id;
  };
  // The section name is matched without regard to case or surrounding blanks. The rest is looked
  // up as written, with no prefix added, so midieditor|_QEV_NEXT gives next and not midiNext. An
  // unknown section still loses its part of the text and yields the command's id, but a second bar
  // leaves the whole text in place and gives 0.
  const Case cases[] = {
      {" MidiEditor |_QEV_ME_NEXT", &Midi, "_QEV_ME_NEXT", midiNext},
      {"midieditor|_QEV_NEXT", &Midi, "_QEV_NEXT", next},
      {"main|40001", &Main, "40001", 40001},
      // Known to the table, but not a section of this set.
      {"mediaexplorer|40001", nullptr, "40001", 40001},
      {"nowhere|_QEV_NEXT", nullptr, "_QEV_NEXT", next},
      {"_QEV_NEXT", nullptr, "_QEV_NEXT", next},
      {"main|midieditor|_QEV_NEXT", nullptr, "main|midieditor|_QEV_NEXT", 0},
      // The command part is kept as written, blanks and all.
      {"main| 40001", &Main, " 40001", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // The text is an in-out parameter: the call cuts the section part off it, so each case needs
    // its own copy.
    std::string text = c.Text;
    const TSectionView* section = nullptr;
    EXPECT_EQ(ParseSectionCommand(text, section, &Set), c.Id);
    EXPECT_EQ(section, c.Expected);
    EXPECT_EQ(text, c.RestText);
  }
}

TEST_F(CommandNamesTest, AReferenceArgumentIsEverythingAfterTheFirstMark) {
  const int next = sim::RegisterNamedCommand("QEV_NEXT");
  struct Case {
    const char* Text;
    std::int32_t Id;
    const char* Argument;
  };
  // An empty argument after the mark differs from no mark at all: the first sets the argument to
  // an empty string, the second leaves the caller's value alone. The argument is set even when the
  // command part is empty and the id is 0.
  const Case cases[] = {
      {"_QEV_NEXT>3", next, "3"},
      {"main|_QEV_NEXT>a>b", next, "a>b"},
      {"_QEV_NEXT>", next, ""},
      {"_QEV_NEXT", next, "untouched"},
      {">x", 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string text = c.Text;
    std::string argument = "untouched";
    // Starting from the MIDI editor shows that the incoming section adds no prefix to the lookup:
    // _QEV_NEXT still gives next.
    const TSectionView* section = &Midi;
    EXPECT_EQ(ParseCommandRef(text, section, argument, &Set), c.Id);
    EXPECT_EQ(argument, c.Argument);
  }
}

TEST_F(CommandNamesTest, ListsExpandRangesAndDropWhatNamesNoCommand) {
  // The order of registration matters: the range below relies on the three ids being consecutive,
  // which the assertion checks before any case runs.
  const int first = sim::RegisterNamedCommand("QEV_ME_A");
  sim::RegisterNamedCommand("QEV_ME_B");
  const int last = sim::RegisterNamedCommand("QEV_C");
  ASSERT_EQ(last, first + 2);
  // The end is written as a number because _QEV_C read for the MIDI editor would look for
  // QEV_ME_C, which is not registered. Expanding the range still gives _QEV_C, since that name has
  // no prefix to strip.
  const std::string range = "_QEV_A-" + std::to_string(last);
  struct Case {
    std::string Text;
    const TSectionView* Section;
    TStringList Expected;
  };
  // Elements are separated by plus signs, and a bad one is dropped without affecting its
  // neighbours or their order. Both ends of a range are included, so 40001-40001 gives one command
  // and a reversed range gives none. A dash is taken as a range mark here, so -5 yields nothing
  // although CommandNameToId reads negative numbers.
  const Case cases[] = {
      {"_QEV_A", &Midi, {"_QEV_A"}},
      {"_QEV_ME_A", &Midi, {"_QEV_A"}},
      {"_QEV_A", &Main, {}},
      {" 40001 ", nullptr, {}},
      {range, &Midi, {"_QEV_A", "_QEV_B", "_QEV_C"}},
      {"40001-40003", nullptr, {"40001", "40002", "40003"}},
      {"40003-40001", nullptr, {}},
      {"40001-40001", nullptr, {"40001"}},
      {"1-2-3", nullptr, {}},
      {"1-", nullptr, {}},
      {"-5", nullptr, {}},
      {"40001-_QEV_MISSING", nullptr, {}},
      {"40010+" + range + "+_QEV_MISSING+40001-40002",
       &Midi,
       {"40010", "_QEV_A", "_QEV_B", "_QEV_C", "40001", "40002"}},
      {"++", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseCommandList(c.Text, c.Section), c.Expected);
  }
}

TEST_F(CommandNamesTest, ARangeLongerThanTheBoundGivesNothingAndIsLogged) {
  // Set up before the first parse, because the messages are read back from this folder's log at
  // the end.
  const TTestFolder folder;
  // 4000000000 does not fit a signed 32-bit id, whereas 2000000000 in the next check does, so
  // there it is the length bound that has to stop the expansion.
  EXPECT_EQ(ParseCommandList("1-4000000000", nullptr), TStringList{});
  EXPECT_EQ(ParseCommandList("1-2000000000", nullptr), TStringList{});
  // Starting at 1 makes the end equal to the length, so this range is exactly as long as the bound
  // allows and one more must give an empty list.
  const std::string longest = "1-" + std::to_string(MaxCommandRangeLength);
  EXPECT_EQ(ParseCommandList(longest, nullptr).size(), MaxCommandRangeLength);
  EXPECT_EQ(ParseCommandList("1-" + std::to_string(MaxCommandRangeLength + 1), nullptr),
            TStringList{});
  const std::string log = folder.Read("logs/qev.log");
  // The literal figures tie the test to a bound of 65536: changing MaxCommandRangeLength means
  // changing them too. The longest permitted range must leave no message.
  EXPECT_NE(log.find("\"1-2000000000\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"1-65537\""), std::string::npos) << log;
  EXPECT_EQ(log.find("\"1-65536\""), std::string::npos) << log;
}

TEST(SectionNames, IdsAndFoldersMapToTheNamesScriptsKnow) {
  struct Case {
    std::int32_t Id;
    const char* Name;
    const char* Folder;
  };
  // Ids without an entry of their own, such as 5, 32064 and -1, fall back to main instead of
  // failing. The names are compared exactly, including their mixed capitals at the start.
  const Case cases[] = {
      {0, "sectionMain", "main"},
      {5, "sectionMain", "main"},
      {100, "sectionMain", "main"},
      {32060, "sectionMidiEditor", "midieditor"},
      {32061, "SectionMIDIEventList", "midieventlist"},
      {32062, "SectionMIDIInline", "midiinline"},
      {32063, "SectionMediaExplorer", "mediaexplorer"},
      {43734, "SectionVirtualDialogs", "virtualdialogs"},
      {32064, "sectionMain", "main"},
      {-1, "sectionMain", "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    EXPECT_EQ(SectionIdToName(c.Id), c.Name);
    EXPECT_EQ(SectionIdToFolder(c.Id), c.Folder);
  }
}

TEST(SectionNames, AnUnknownFolderBecomesASafeStringLiteral) {
  struct Case {
    const char* Folder;
    const char* Script;
  };
  // Known folders are matched by exact case, unlike the section part of a command reference, so
  // MidiEditor takes the sections("...") form. In that form quotes are doubled and line breaks
  // removed, which keeps the whole folder name inside one literal: the case with Delete stays text
  // and does not become a second statement. An empty folder means main.
  const Case cases[] = {
      {"main", "sectionMain"},
      {"", "sectionMain"},
      {"midieditor", "sectionMidiEditor"},
      {"virtualdialogs", "SectionVirtualDialogs"},
      {"MidiEditor", "sections(\"MidiEditor\")"},
      {"my section", "sections(\"my section\")"},
      {"a\"); Delete(\"x", "sections(\"a\"\"); Delete(\"\"x\")"},
      {"two\r\nlines", "sections(\"twolines\")"},
      {"it's", "sections(\"it's\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder);
    EXPECT_EQ(SectionFolderToScriptName(c.Folder), c.Script);
  }
}

TEST(SectionNames, ConcatenationKeepsBothOrders) {
  // The second list follows the first, and two empty lists give an empty one.
  EXPECT_EQ(ConcatStringArrays({"a", "b"}, {"c"}), (TStringList{"a", "b", "c"}));
  EXPECT_EQ(ConcatStringArrays({}, {}), TStringList{});
}

} // namespace
} // namespace qev::ext::testing
