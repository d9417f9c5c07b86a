// Dice over a room's data: the die code and what each write keeps, values and their errors,
// adding dice, arrays from peers whose length is not the number of dice, the change queries the
// room program referees, and in room windows the roll a client asks for and the serving side
// answers, the faces it draws, and the sounds a change sets off.
#include "client/cross_controls/audio_manager.h"
#include "client/games/exData.dice.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.custom.globals.h"
#include "common/utf.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace qev::client {
namespace {

// A Variant carries the code as a signed 64-bit number, so a code whose top bit is set travels as
// a negative number with the same bits.
std::vector<Variant> Entries(const std::vector<uint64_t>& codes) {
  std::vector<Variant> items;
  for (uint64_t code : codes)
    items.push_back(Variant(static_cast<int64_t>(code)));
  return items;
}

// Builds the array value a set's parameter holds. It is the counterpart of the DieCodes overload
// that takes such a value and gives the codes back, so tests can write and read plain code lists.
Variant DieCodes(const std::vector<uint64_t>& codes) {
  return ArrayValue(Entries(codes));
}

// The settings, game data and dice classes, each registered once in the program's engine.
void RegisterDiceScriptsOnce() {
  // The initialiser of a function-local static runs once per process, so every test may call this
  // function without registering the classes again.
  static const bool registered = [] {
    testing::RegisterWithGameData(&RegisterDiceExDataScript);
    return true;
  }();
  (void)registered;
}

// A set of dice in a room's data without a window: values are written as the serving side
// writes them, past every query.
class Dice : public ::testing::Test {
protected:
  // Adds a global parameter whose object is the set, then fills it. Sets added one after another
  // share fData's list of dice, so the order of the calls decides the global indices. Call it
  // before fData.Done(), since add() then stops making new entries.
  TDiceExDataItem& AddSet(const char16_t* name, int dice, uint8_t first = 0,
                          TDiceVariety variety = dvPoints) {
    TConfigParam& param = fRoom.get(u"c__").addGlobalParam(name, cpExData, &fData, false);
    // The cast to a reference throws std::bad_cast when the parameter's object is not a dice set,
    // so a wrong set-up stops here and not in a later expectation.
    auto& set = dynamic_cast<TDiceExDataItem&>(*param.Obj());
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    for (int i = 0; i < dice; ++i)
      set.add(first, variety);
    return set;
  }
  // Writes the whole array at once, as an update from the serving side does. The array may be
  // longer or shorter than the set's dice, which some tests rely on.
  void Apply(TDiceExDataItem& set, const std::vector<uint64_t>& codes) {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    set.Param()->SetValue(DieCodes(codes));
  }
  static std::vector<uint64_t> CodesOf(const TDiceExDataItem& set) {
    return DieCodes(set.Param()->GetValue());
  }

  // fRoom is declared first, so it is built before fData and destroyed after it.
  TCustomRoomConfig fRoom{nullptr, u"room"};
  TDiceExData fData{nullptr, u"dice"};
};

// A code holds the face, the change bit and the selection in its low 5 bits and the data in the 59
// bits above. WithValue(0, 4) therefore gives face 4 with the change bit set, and writing 4 again
// clears that bit: same face, different code. Rolls leaves the bit alone, so a second request
// gives an identical code.
TEST_F(Dice, EachWriteChangesOnlyItsOwnBits) {
  using namespace diecode;
  const uint64_t showing3 = WithValue(WithSelected(0, true), 3);
  const uint64_t four = WithValue(0, 4);
  const uint64_t rolls = WithValue(0, Rolls);
  const struct {
    const char* what;
    uint64_t before;
    std::function<uint64_t(uint64_t)> write;
    uint8_t value;
    bool selected;
    uint64_t data;
    bool sameCode; // the code is the one before
  } cases[] = {
      {"a face written again still changes the code", four,
       [](uint64_t c) { return WithValue(c, 4); }, 4, false, 0, false},
      {"a roll asked for again does not", rolls, [](uint64_t c) { return WithValue(c, Rolls); },
       Rolls, false, 0, true},
      {"data keeps the face and the selection", showing3, [](uint64_t c) { return WithData(c, 5); },
       3, true, 5, false},
      {"data is cut to 59 bits", showing3, [](uint64_t c) { return WithData(c, ~uint64_t{0}); }, 3,
       true, DataMask, false},
      {"a face keeps the data", WithData(0, 77), [](uint64_t c) { return WithValue(c, 6); }, 6,
       false, 77, false},
  };
  // Each case checks all three parts of the code, so a write that spills into a neighbouring part
  // fails even when its own part is right.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t after = c.write(c.before);
    EXPECT_EQ(Value(after), c.value);
    EXPECT_EQ(Selected(after), c.selected);
    EXPECT_EQ(Data(after), c.data);
    EXPECT_EQ(after == c.before, c.sameCode);
  }
}

// Seeded: a long run of writes of every kind.
TEST_F(Dice, TheChangeBitFlipsOnEveryFaceAndOtherBitsSurviveWhatDoesNotWriteThem) {
  // The standard fixes the output of mt19937 for a given seed, so a failing step can be reproduced
  // on every run.
  std::mt19937 random(71);
  uint64_t code = 0;
  for (int step = 0; step < 5000; ++step) {
    const uint64_t before = code;
    switch (random() % 3) {
    case 0: {
      // Covers 0 to 7, the full range of the three value bits: no face, the six faces and Rolls.
      const auto value = static_cast<uint8_t>(random() % 8);
      code = diecode::WithValue(code, value);
      ASSERT_EQ(diecode::Value(code), value);
      // The XOR with the earlier code leaves only the bits that differ. Masked with ChangeBit it
      // must be the bit itself after a face or 0, and zero after Rolls.
      ASSERT_EQ((code ^ before) & diecode::ChangeBit,
                value == diecode::Rolls ? 0 : diecode::ChangeBit);
      break;
    }
    case 1:
      code = diecode::WithData(code, random());
      // 31 masks the five bits below the data: value, change bit and selection.
      ASSERT_EQ(code & 31, before & 31);
      // Inside the switch, continue goes on with the for loop. It skips the checks after the
      // switch, which compare selection and data with the earlier code and hold for value writes
      // only.
      continue;
    default:
      code = diecode::WithSelected(code, random() % 2 == 0);
      // Everything except the selection bit must be as before, the change bit included: selecting
      // a die does not count as a new face.
      ASSERT_EQ(code & ~uint64_t{diecode::SelectedBit}, before & ~uint64_t{diecode::SelectedBit});
      continue;
    }
    ASSERT_EQ(diecode::Selected(code), diecode::Selected(before));
    // The shifted mask drops the highest of the 59 data bits from both sides, so the lower 58 are
    // what a value write must leave alone.
    ASSERT_EQ(diecode::Data(code) & (diecode::DataMask >> 1),
              diecode::Data(before) & (diecode::DataMask >> 1))
        << "the top bit of the data goes with a value";
  }
}

TEST_F(Dice, DiceWriteTheirSetsArrayAndReadTheirValuesOrRaise) {
  TDiceExDataItem& set = AddSet(u"cup", 2, 3);
  fData.Done();
  // The second die is used, so that a write landing on the wrong entry would show up in die 0,
  // which must keep its 3.
  TDice& die = *set.get(1);
  die.SetValue(4);
  // The code is kept because the value alone can't tell the two writes of 4 apart; only the change
  // bit differs.
  const uint64_t once = CodesOf(set)[1];
  die.SetValue(4);
  EXPECT_NE(CodesOf(set)[1], once) << "a repeated face still travels";
  EXPECT_EQ(die.value(), 4);
  die.SetSelected(true);
  die.SetData(5);
  EXPECT_EQ(die.value(), 4);
  EXPECT_TRUE(die.selected());
  EXPECT_EQ(die.data(), 5u);
  EXPECT_EQ(set.get(0)->value(), 3) << "the other die is left alone";

  // 0 and 7 can be stored but are not faces: rolled() is false for them and value() raises, with
  // the stored number in the message. 8 does not fit the value bits and is refused on writing
  // instead.
  const struct {
    uint8_t value;
    std::string error;
  } reads[] = {{0, "TDice: Value indefinitely (0)"}, {7, "TDice: Value indefinitely (7)"}};
  for (const auto& r : reads) {
    die.SetValue(r.value);
    EXPECT_FALSE(die.rolled());
    try {
      die.value();
      ADD_FAILURE() << "no error for " << int{r.value};
    } catch (const EDiceError& e) {
      EXPECT_EQ(e.what(), r.error);
    }
  }
  try {
    die.SetValue(8);
    ADD_FAILURE() << "8 was written";
  } catch (const EDiceError& e) {
    EXPECT_EQ(std::string(e.what()), "TDice: Value out of bounds (8)");
  }
  // The refused 8 left the last accepted write, the 7 from the loop above, in place. RawValue
  // reads it without raising.
  EXPECT_EQ(die.RawValue(), 7);
}

TEST_F(Dice, AddGivesOneForZeroEachSetItsOwnEntriesAndNothingOnceInitialised) {
  TDiceExDataItem& cup = AddSet(u"cup", 2);
  TDiceExDataItem& hand = AddSet(u"hand", 1, 5, dvArithmetic);
  // The dice were added with first = 0, yet the entries hold 1.
  EXPECT_EQ(CodesOf(cup), (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(CodesOf(hand), (std::vector<uint64_t>{5}));
  // The cup took global indices 0 and 1, so the hand starts at 2. Its only die is number 2 in the
  // data's list but number 0 in its own set.
  EXPECT_EQ(hand.OwnerStart(), 2);
  EXPECT_EQ(hand.get(0)->globalIndex(), 2);
  EXPECT_EQ(hand.get(0)->Index(), 0);
  EXPECT_EQ(hand.get(0)->Variety(), dvArithmetic);
  EXPECT_EQ(fData.Die(1), cup.get(1));

  fData.Done();
  {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    // Done() has ended the set-up, and both cup entries already have their dice. add() therefore
    // returns null even in trusted mode, and callers must be ready for that.
    EXPECT_EQ(cup.add(), nullptr);
  }
  EXPECT_EQ(fData.DiceCount(), 3);
  // A change that arrived with more entries than dice: only the die object is made.
  Apply(hand, {5, 6});
  TDice* made = nullptr;
  {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    // The hand's array now has two entries but one die. This add() fills the gap: the new die
    // reads the 6 already there, and the array stays {5, 6} instead of growing or being reset.
    made = hand.add();
  }
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CodesOf(hand), (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(made->value(), 6);
  fData.Clear();
  EXPECT_EQ(fData.DiceCount(), 0) << "clearing initialised data frees its dice";
  EXPECT_EQ(cup.get(0), nullptr);
}

// Arrays from peers need not have one entry per die: positions without a die are no die, and
// nothing is read beyond an array or the list of dice.
TEST_F(Dice, PositionsWithoutADieAreSkippedAndShortArraysReadNoFace) {
  // The cup's dice have global indices 0 and 1 and the hand's die has 2. Position 2 of a longer
  // cup array thus leads to a die of the hand, and position 3 leads past the list of three.
  TDiceExDataItem& cup = AddSet(u"cup", 2, 2);
  TDiceExDataItem& hand = AddSet(u"hand", 1, 4);
  fData.Done();
  fData.registerParams();
  std::vector<int> changed;
  cup.onChanged.SetNative([&] { changed.push_back(1); });
  Apply(cup, {2, 2, 5, 6}); // longer than the set
  // Count follows the length of the array, not the number of die objects, so code that walks up to
  // Count must expect null from get().
  EXPECT_EQ(cup.Count(), 4);
  EXPECT_EQ(cup.get(2), nullptr) << "that global index is the other set's die";
  EXPECT_EQ(cup.get(3), nullptr) << "beyond the list of dice";
  EXPECT_EQ(cup.get(-1), nullptr);
  // Only positions 2 and 3 differ here, and neither has a die of this set, so onChanged must stay
  // silent.
  cup.ProcessChange(DieCodes({2, 2, 1, 1}), DieCodes({2, 2, 5, 6}), nullptr);
  EXPECT_TRUE(changed.empty());
  // Position 0 now changes from 2 to 3 as well. The two positions without a die still add no call.
  cup.ProcessChange(DieCodes({2, 2, 1, 1}), DieCodes({3, 2, 5, 6}), nullptr);
  EXPECT_EQ(changed.size(), 1u) << "only the die that exists";
  Apply(hand, {});
  EXPECT_EQ(hand.get(0)->RawValue(), 0) << "its entry is gone: no face";
  EXPECT_EQ(hand.get(0)->caption(0), u"") << "no item, no naming function";
  EXPECT_FALSE(hand.requested());
  // Entries that are no numbers read as no face.
  Apply(cup, {});
  {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    // The text reads as 0 and the 32-bit 3 as 3, so an entry of the wrong type costs only itself
    // and the entries after it keep their places.
    cup.Param()->SetValue(ArrayValue({Variant(u"x"), Variant(int32_t{3})}));
  }
  EXPECT_EQ(DieCodes(cup.Param()->GetValue()), (std::vector<uint64_t>{0, 3}));
}

// A set of three dice showing 2, with a native handler in the place of the room program. It allows
// each query except those for die 2 and notes each one as text.
class DiceQueries : public Dice {
protected:
  DiceQueries() {
    fSet = &AddSet(u"cup", 3, 2);
    fData.Done();
    fData.onMoveQuery.SetNative([this] {
      // The handler gets no argument and fetches its mover by number. The count of queries noted
      // so far is the index of the current one, which is why Ask clears the list before each
      // change.
      TDiceExDataMover& mover = fSet->QueryMover(fAsked.size());
      fAsked.push_back(Describe(mover));
      if (mover.Die->Index() == Refused)
        mover.SetError(u"not_this_die");
      else
        mover.Allow = true;
    });
  }
  static std::string Describe(const TDiceExDataMover& m) {
    // Indexed by the mover's mode, so the order of the names must match the order of the
    // enumerators.
    static const char* const Modes[] = {"roll", "change", "select"};
    return std::string(Modes[m.Mode]) + " " + std::to_string(m.Die->Index()) + " " +
           std::to_string(m.NewValue) + "<" + std::to_string(m.OldValue);
  }
  // The change a participant asks for; its refusal text, or "" when it passed.
  std::string Ask(const std::vector<uint64_t>& codes) {
    fAsked.clear();
    try {
      // No trusted scope is open here, so the write goes through the queries. A refusal comes back
      // as EConfigError with the refusal's text.
      fSet->Param()->SetValue(DieCodes(codes));
    } catch (const EConfigError& e) {
      return e.what();
    }
    return "";
  }

  static constexpr int Refused = 2;
  TDiceExDataItem* fSet = nullptr;
  std::vector<std::string> fAsked;
};

// A die is queried when its code differs, once for the value and once for the selection. Writing 2
// over 2 flips the change bit and gives "change 1 2<2", while new data alone gives no query. An
// array of another length is refused before any die is asked about.
TEST_F(DiceQueries, EachChangedDieIsAskedAboutOnceByWhatChangedAndTheFirstRefusalStands) {
  using namespace diecode;
  const uint64_t two = 2;
  const struct {
    const char* what;
    std::vector<uint64_t> codes;
    std::vector<std::string> asked;
    std::string refusal;
  } cases[] = {
      {"a roll asked for is a roll, not a change",
       {WithValue(two, Rolls), two, two},
       {"roll 0 7<2"},
       ""},
      {"a face is a change, also the same face again",
       {WithValue(two, 5), WithValue(two, 2), two},
       {"change 0 5<2", "change 1 2<2"},
       ""},
      {"a selection", {two, WithSelected(two, true), two}, {"select 1 1<0"}, ""},
      {"a roll and a selection of one die",
       {WithSelected(WithValue(two, Rolls), true), two, two},
       {"roll 0 7<2", "select 0 1<0"},
       ""},
      {"the first refusal ends the walk",
       {two, two, WithValue(two, 1)},
       {"change 2 1<2"},
       "not_this_die"},
      {"a data change is asked about nothing", {WithData(two, 9), two, two}, {}, ""},
      {"another number of dice", {two, two}, {}, "invalid_board_size_change"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the change, because a refused change must leave the whole array as it was,
    // including dice that were not refused.
    const std::vector<uint64_t> before = CodesOf(*fSet);
    EXPECT_EQ(Ask(c.codes), c.refusal);
    EXPECT_EQ(fAsked, c.asked);
    EXPECT_EQ(CodesOf(*fSet), c.refusal.empty() ? c.codes : before);
    // Back to three plain twos, past the queries, so that each case starts from the codes its
    // expected old values are written for.
    Apply(*fSet, {2, 2, 2});
  }
}

TEST_F(DiceQueries, AnEmptySetMayGetItsDiceAndNothingIsAskedWithoutARoomProgram) {
  Apply(*fSet, {});
  // Going from no entries to three is not the size change that is refused when the set already has
  // dice.
  EXPECT_EQ(Ask({1, 2, 3}), "") << "the first dice of an empty set";
  fData.onMoveQuery.Clear();
  // The set shrinks from three entries to two, which is refused as invalid_board_size_change while
  // a handler is set.
  EXPECT_EQ(Ask({1, 2}), "") << "without onMoveQuery every change passes";
}

// Collects what the script logs, one string per console.log call, so the expected list can be
// compared call by call.
class ScriptConsole : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(common::Utf16ToUtf8(text));
  }
  std::vector<std::string> Lines;
};

TEST_F(Dice, RoomProgramsAddRollSelectNameAndRefereeDice) {
  RegisterDiceScriptsOnce();
  TConfigParam& param = fRoom.get(u"c__").addGlobalParam(u"cup", cpExData, &fData, false);
  auto& set = dynamic_cast<TDiceExDataItem&>(*param.Obj());
  // Serves both as the number of the next mover and, at the end, as proof of how many queries were
  // made.
  size_t asked = 0;
  ScriptConsole console;
  THtScriptParser parser(
      u"function Named(d: TObject; g: integer): string;\n"
      u"begin result := 'die ' + IntToStr(d.Index); end;\n"
      u"procedure Query(m: TObject);\n"
      u"begin console.log(m.isroll, m.ischange, m.isselect, m.dice.Index); end;\n"
      u"procedure Later;\n"
      u"begin\n"
      u"  console.log(cup.roll(true), cup.requested, cup.get(0).rolled);\n"
      u"  cup.unselectall; console.log(cup.get(1).selected, cup.add = nil);\n"
      u"end;\n"
      u"var d, it;\n"
      u"console.log(cup.add(0, dvArithmetic).value, cup.add(4).value, cup.Count);\n"
      u"d := cup.get(1); d.data := 6; d.selected := true;\n"
      u"console.log(d.value, d.data, d.selected, d.rolled, d.globalIndex, data.Count);\n"
      u"console.log(data.get(0).value, data.Size, data.Initialized, cup.firstSelected.Index);\n"
      u"console.log(d.caption(0) = '');\n"
      u"data.OnGetDiceCaption := @Named; console.log(d.caption(0));\n"
      u"for it in cup do console.log(it.Index);\n");
  parser.InstanceDebugger = &console;
  parser.SetObj(u"data", &fData);
  parser.SetObj(u"cup", param.Obj());
  try {
    // The scope lasts to the end of the try block, so it also covers Later. The roll and the
    // unselecting there raise no query, and asked is still 0 when the participant's change comes.
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    parser.Compile();
    parser.Run();
    // Called between the two script runs on purpose: the main program logs data.Initialized as
    // False and may still add dice, whereas Later expects cup.add to give nil.
    fData.Done();
    // The program looks at each mover; this stand-in of its answer allows them all.
    fData.onMoveQuery.SetNative([&] {
      // The first query reads mover 0 and leaves asked at 1.
      TDiceExDataMover& mover = set.QueryMover(asked++);
      parser.RunFunction(u"Query", {ObjectToVar(&mover)});
      mover.Allow = true;
    });
    parser.RunFunction(u"Later", {});
  } catch (const ScriptException& e) {
    console.Lines.push_back("error: " + common::Utf16ToUtf8(e.Message()));
  }
  // A participant's new face for the first die, put to the program's query.
  std::vector<uint64_t> codes = CodesOf(set);
  // Stops the test here if the script failed early, since codes[0] is written next, and prints the
  // console lines, which then hold the script's error.
  ASSERT_EQ(codes.size(), 2u) << ::testing::PrintToString(console.Lines);
  codes[0] = diecode::WithValue(codes[0], 5);
  try {
    // The trusted scope has ended, so this write is put to Query. Die 0 gets a new face and no
    // other change, which gives the single line "False True False 0".
    param.SetValue(DieCodes(codes));
  } catch (const EConfigError& e) {
    console.Lines.push_back(std::string("refused: ") + e.what());
  }
  // Some lines worth tracing: "1 4 2" is the 0 turned into 1, the 4 and the count. "True True
  // True" follows a roll of the selected die 1 only: the set is requested, yet die 0 is still
  // rolled. "False True" is die 1 unselected and add giving nil.
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"1 4 2", "4 6 True True 1 2", "1 36 False 1",
                                                     "True", "die 1", "0", "1", "True True True",
                                                     "False True", "False True False 0"}));
  EXPECT_EQ(set.get(0)->value(), 5);
  EXPECT_EQ(asked, 1u);
}

// --- In room windows ---------------------------------------------------------------------------

// Sounds with channels, so that playing them reaches this output, which notes what played and
// at which pan it started.
class TNotedSounds final : public TSoundOutput {
public:
  explicit TNotedSounds(TAudioManager& audio) : fAudio(audio) {}
  bool IsPlaying(uint32_t) override { return false; }
  // The output is told only a channel, so the sound is found by searching the manager's keys. The
  // pan is copied at this moment, as it may change once the sound has started.
  void Play(uint32_t channel, bool) override {
    for (const std::u16string& key : fAudio.Keys())
      if (TSoundRef sound = fAudio.Sounds(key); sound && sound->Channel() == channel)
        Played.push_back({common::Utf16ToUtf8(sound->Name()), sound->OwnPan()});
  }
  void Stop(uint32_t) override {}
  void Pause(uint32_t) override {}
  // Every sound the dice may play, loaded.
  void Load() {
    // Numbers the 20 sounds from 1 without repeats. Play depends on this, because two sounds on
    // one channel would both be noted for a single playback.
    uint32_t channel = 1;
    std::vector<std::u16string> names = {u"dominoes/get.ogg", u"dominoes/put.ogg"};
    for (int folder = 1; folder <= 3; ++folder)
      for (int face = 1; face <= 6; ++face)
        names.push_back(u"dice/" + IntToText(folder) + u"/" + IntToText(face) + u".ogg");
    for (const auto& name : names)
      fAudio.Sounds(name)->LoadDone(channel++, u"");
  }
  struct TPlayed {
    std::string Name;
    double Pan;
  };
  std::vector<TPlayed> Played;

private:
  TAudioManager& fAudio;
};

// Sends the dice sounds to the test's own audio manager, where TNotedSounds listens.
class TSoundingDice final : public TDiceExData {
public:
  TSoundingDice(TCustomInterf* owner, TAudioManager& audio)
      : TDiceExData(owner, u"dice"), fAudio(audio) {}
  TAudioManager* MainAudio() const override { return &fAudio; }

private:
  TAudioManager& fAudio;
};

class DiceInRooms : public testing::RoomWindowTest {
protected:
  DiceInRooms() {
    RegisterDiceScriptsOnce();
    fAudio.SetOutput(&fSounds);
    fSounds.Load();
    ProcessRandom().Seed(71);
  }
  // A set of `count` dice showing `first` in a room opened in `mode`, activated.
  TDiceExDataItem& Cup(TControlRequestMode mode, int count, uint8_t first = 1) {
    fWindow = &Open(u"dice", mode == crmOffline ? 0 : 5, mode);
    fData = std::make_unique<TSoundingDice>(fWindow, fAudio);
    fData->Setanimationmode(amDisable);
    TCustomRoomConfig& config = *fWindow->Room();
    TConfigParam& param = config.get(u"c__").addGlobalParam(u"cup", cpExData, fData.get(), false);
    auto& set = dynamic_cast<TDiceExDataItem&>(*param.Obj());
    {
      TChangeModeScope trusted(config, ChangeModeTrusted);
      for (int i = 0; i < count; ++i)
        set.add(first);
    }
    fData->registerParams();
    fData->Done();
    fData->UpdateData();
    return set;
  }
  // The data was built with the window as its owner, so it is released while the window still
  // exists. The window is closed next, and Drain runs last.
  ~DiceInRooms() override {
    fData.reset();
    if (fWindow != nullptr)
      fWindow->Close(true);
    Drain();
  }
  std::vector<uint8_t> Values(const TDiceExDataItem& set) {
    std::vector<uint8_t> values;
    for (uint64_t code : DieCodes(set.Param()->GetValue()))
      values.push_back(diecode::Value(code));
    return values;
  }

  // fAudio must stay above fSounds, whose initialiser takes a reference to it, and the constructor
  // body then connects the two.
  TAudioManager fAudio;
  TNotedSounds fSounds{fAudio};
  TCustomRoomInterf* fWindow = nullptr;
  std::unique_ptr<TSoundingDice> fData;
};

// In an internet room Roll draws no faces: it writes 7 into the entries and the set counts as
// requested. With Roll(true) and no die selected there is nothing to ask for, so it raises instead
// of sending an empty request.
TEST_F(DiceInRooms, AClientOnlyAsksForARollAndNeedsASelectedDieToRollTheSelected) {
  TDiceExDataItem& cup = Cup(crmInternet, 3);
  cup.get(1)->SetSelected(true);
  EXPECT_TRUE(cup.Roll(false));
  EXPECT_EQ(Values(cup), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_TRUE(cup.requested());
  EXPECT_TRUE(cup.get(1)->selected()) << "a client keeps the selection for the serving side";
  cup.get(1)->SetSelected(false);
  try {
    cup.Roll(true);
    ADD_FAILURE() << "rolled nothing";
  } catch (const EDiceError& e) {
    EXPECT_EQ(std::string(e.what()), "nothing_is_selected");
  }
}

// A second participant's request reaches the room served here: its roll passes the room
// program's query, and the serving side answers with faces, once.
TEST_F(DiceInRooms, TheServingSideAnswersAParticipantsRollOnceWithFacesAndUnselects) {
  TDiceExDataItem& cup = Cup(crmOffline, 4);
  TCustomRoomConfig& config = *fWindow->Room();
  {
    // A selection and some data are put on different dice beforehand, so that the answer can be
    // seen to drop the first and keep the second.
    TChangeModeScope trusted(config, ChangeModeTrusted);
    cup.get(2)->SetSelected(true);
    cup.get(3)->SetData(9);
  }
  std::vector<std::string> asked;
  fData->onMoveQuery.SetNative([&] {
    TDiceExDataMover& mover = cup.QueryMover(asked.size());
    asked.push_back(mover.Mode == dmRoll ? "roll" : "other");
    mover.Allow = true;
  });
  TUser other(false);
  other.SetID(2);
  // Starts from the current codes, so only the values differ. Selection and data stay equal, which
  // is why exactly four roll queries and no others are expected.
  std::vector<uint64_t> request = DieCodes(cup.Param()->GetValue());
  for (uint64_t& code : request)
    code = diecode::WithValue(code, diecode::Rolls);
  {
    // Request mode with the other user as sender makes this an ordinary participant's change,
    // which has to pass onMoveQuery.
    TChangeModeScope participant(config, ChangeModeRequest, &other);
    cup.Param()->SetValue(DieCodes(request));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"roll", "roll", "roll", "roll"}));
  // Storing the request does not answer it: the entries stay at 7 until the serving side calls
  // Roll.
  EXPECT_EQ(Values(cup), (std::vector<uint8_t>{7, 7, 7, 7}));

  TChangeModeScope serving(config, ChangeModeTrusted, &other);
  EXPECT_TRUE(cup.Roll(false));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(cup.get(i)->rolled());
    EXPECT_FALSE(cup.get(i)->selected());
  }
  EXPECT_EQ(cup.get(3)->data(), 9u);
  const std::vector<uint64_t> answered = DieCodes(cup.Param()->GetValue());
  // The first Roll has used up the request. A second one for the same change returns false and
  // must leave every code alone, or participants would see the faces replaced.
  EXPECT_FALSE(cup.Roll(false)) << "the same change is not rolled twice";
  EXPECT_EQ(DieCodes(cup.Param()->GetValue()), answered);
}

TEST_F(DiceInRooms, TheServingSidesFacesAreUniform) {
  TDiceExDataItem& cup = Cup(crmOffline, 6);
  TCustomRoomConfig& config = *fWindow->Room();
  std::map<int, int> seen;
  constexpr int Rolls = 1000;
  TChangeModeScope serving(config, ChangeModeTrusted);
  for (int roll = 0; roll < Rolls; ++roll) {
    // Clears the changed mark left by the previous roll; with it still set, Roll would return
    // false as for a change already answered.
    cup.Param()->setChanged(false);
    ASSERT_TRUE(cup.Roll(false));
    for (uint8_t value : Values(cup))
      ++seen[value];
  }
  double chiSquare = 0;
  // 1000 rolls of 6 dice give 6000 values, so each face is expected 1000 times. A face seen 1050
  // times adds 50 * 50 / 1000 = 2.5 to the sum.
  const double expected = Rolls * 6 / 6.0;
  for (int face = 1; face <= 6; ++face)
    chiSquare += (seen[face] - expected) * (seen[face] - expected) / expected;
  // The loop above has made an entry for each of 1 to 6, so a seventh entry would mean a value
  // outside the faces was drawn. A face that never came up shows in the sum instead, adding 1000.
  EXPECT_EQ(seen.size(), 6u);
  // Five degrees of freedom: 20.5 is exceeded by chance once in a thousand.
  EXPECT_LT(chiSquare, 20.5) << "at seed 71";
}

TEST_F(DiceInRooms, TheRollSoundGoesByTheNumberOfDiceFromLeftToRight) {
  // The set itself is not used; Cup is called because it creates fData, whose sound method is
  // tested.
  TDiceExDataItem& cup = Cup(crmOffline, 1);
  (void)cup;
  const struct {
    uint32_t dice;
    const char* folder;
  } cases[] = {{0, "dice/1/"}, {1, "dice/1/"}, {2, "dice/2/"}, {5, "dice/3/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dice);
    fSounds.Played.clear();
    fData->soundDiceRoll(c.dice);
    ASSERT_EQ(fSounds.Played.size(), 1u);
    // Only the folder is compared. Which of its six files plays is left open.
    EXPECT_EQ(fSounds.Played[0].Name.substr(0, 7), c.folder);
    EXPECT_EQ(fSounds.Played[0].Pan, -0.5);
    // The pan noted at the start was -0.5, and by the time the call returns the same sound stands
    // at 0.5.
    EXPECT_EQ(fAudio.Sounds(common::Utf8ToUtf16(fSounds.Played[0].Name))->OwnPan(), 0.5);
  }
  fSounds.Played.clear();
  fData->soundEffects = false;
  fData->soundDiceRoll(2);
  EXPECT_TRUE(fSounds.Played.empty()) << "the data's sound effects are off";
}

TEST_F(DiceInRooms, AChangeThatArrivedSoundsItsRollOrTheSelectionAndCallsTheRoomProgram) {
  using namespace diecode;
  TDiceExDataItem& cup = Cup(crmOffline, 3, 2);
  cup.selectMode = true;
  int changed = 0, selections = 0;
  cup.onChanged.SetNative([&] { ++changed; });
  cup.onSelect.SetNative([&] { ++selections; });
  // Writing 2 twice flips the change bit twice, so the result is a plain 2 with the bit clear.
  const uint64_t two = WithValue(WithValue(1, 2), 2);
  // The number of changed dice picks the folder, and the callbacks run once per die: two new faces
  // give one sound from dice/2/ but two onChanged calls. Likewise two dice unselected together
  // give one put sound and two onSelect calls.
  const struct {
    const char* what;
    std::vector<uint64_t> before, after;
    std::string sound; // its start
    int changed, selections;
  } cases[] = {
      {"two faces", {two, two, two}, {WithValue(two, 5), WithValue(two, 5), two}, "dice/2/", 2, 0},
      {"a roll asked for calls no onChanged",
       {two, two, two},
       {WithValue(two, Rolls), two, two},
       "dice/1/",
       0,
       0},
      {"a die selected",
       {two, two, two},
       {two, WithSelected(two, true), two},
       "dominoes/get.ogg",
       0,
       1},
      {"dice unselected",
       {WithSelected(two, true), WithSelected(two, true), two},
       {two, two, two},
       "dominoes/put.ogg",
       0,
       2},
      {"data alone", {two, two, two}, {WithData(two, 3), two, two}, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    changed = selections = 0;
    fSounds.Played.clear();
    // The arrays before and after are passed in directly, so the cases don't depend on what the
    // set's parameter holds or on each other.
    cup.ProcessChange(DieCodes(c.before), DieCodes(c.after), nullptr);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(selections, c.selections);
    if (c.sound.empty()) {
      EXPECT_TRUE(fSounds.Played.empty());
      continue;
    }
    ASSERT_EQ(fSounds.Played.size(), 1u);
    // For rolls the expected text is just the folder, so only that many leading characters are
    // compared.
    EXPECT_EQ(fSounds.Played[0].Name.substr(0, c.sound.size()), c.sound);
  }
  cup.selectMode = false;
  fSounds.Played.clear();
  cup.ProcessChange(DieCodes({two, two, two}), DieCodes({WithSelected(two, true), two, two}), nullptr);
  EXPECT_TRUE(fSounds.Played.empty()) << "selections sound only in select mode";
  cup.selectMode = true;
  // This switch silences the roll sounds but has no say over selections, which depend on
  // selectMode.
  fData->soundEffects = false;
  cup.ProcessChange(DieCodes({two, two, two}), DieCodes({WithSelected(two, true), two, two}), nullptr);
  ASSERT_EQ(fSounds.Played.size(), 1u) << "the selection sounds whatever the sound effects";
  EXPECT_EQ(fSounds.Played[0].Name, "dominoes/get.ogg");
}

} // namespace
} // namespace qev::client
