// Dice panels in a stand-in game window: what is heard (the panel's caption, each die's name, its
// place and selection), clicks handed to the room program on the UI queue, long clicks that
// select, each die's picture taken from a fixture die sheet and compared pixel for pixel, and the
// roll animation in virtual time.
#include "client/games/exPanel.dice.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/games/dice_sheet.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// The picture a die of `size` pixels must show for the cell at (column, row); none: blank.
std::vector<uint32_t> Expected(int size, int column, int row) {
  // Pixels are pushed row by row from the top, the same order as in PixelsOf, so the two vectors
  // compare index by index. The last argument of CellColor is true only in the top left quarter:
  // for size 4 pixel (1, 1) is inside and (2, 1) is not, so a flipped picture would differ.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels.push_back(column < 0 ? 0xFF000000u
                                  : CellColor(column, row, x < size / 2 && y < size / 2));
  return pixels;
}

// A null picture gives an empty vector. That never equals an expected picture of a positive size,
// so a die without a picture fails the comparison instead of crashing the test.
std::vector<uint32_t> PixelsOf(const TBitMapImage* picture) {
  std::vector<uint32_t> pixels;
  if (picture == nullptr)
    return pixels;
  for (int y = 0; y < picture->Height(); ++y)
    for (int x = 0; x < picture->Width(); ++x)
      pixels.push_back(picture->Obj().Argb(x, y));
  return pixels;
}

// Fixture with one window and room for the whole test, while the parameters and dice are made anew
// by each call of Cup. A test calls Cup, then Panel on the set it returns, and sends later changes
// through Arrive.
class DicePanel : public ::testing::Test {
protected:
  DicePanel() : fFolder(WriteSheet()) {
    RepeatCounter = 1;
    // Words without an entry here are expected in captions as their bare key, as with
    // "_app_card_suit_heart" in the test of the varieties.
    fRoom.Texts = {{u"cup", u"[die|die|die|dice]"},
                   {u"out_of", u"%d of %d"},
                   {u"selected", u"[chosen m|chosen f|chosen]"},
                   {u"_app_rolls", u"rolling"},
                   {u"unknown", u"blank"}};
    const char16_t* const words[] = {u"one", u"two", u"three", u"four", u"five", u"six"};
    for (const char16_t* word : words)
      fRoom.Texts[u"_app_card_value_" + std::u16string(word)] = word;
  }
  ~DicePanel() override {
    // The dice were made with this folder, so they go before it is deleted.
    Forget();
    std::filesystem::remove_all(fFolder);
  }
  // The window's panels, then the dice, then the room's data.
  void Forget() {
    fRoom.Clear();
    // The widget belonged to the room just cleared; Cup adds a new one.
    fBefore = nullptr;
    fData.reset();
    fConfig.reset();
  }
  // A set of dice showing `values` in new data of a new room, activated.
  TDiceExDataItem& Cup(const std::vector<uint8_t>& values, TDiceVariety variety = dvPoints,
                       TAnimationMode animation = amAuto) {
    // Tests call Cup in a loop, so the former room content goes first. Any reference to a set, die
    // or panel from an earlier call is dead after this line.
    Forget();
    fBefore = &AddWidget(fRoom, u"before");
    fConfig = std::make_unique<TCustomRoomConfig>(nullptr, u"room");
    fData = std::make_unique<TSheetDice>(fFolder);
    fData->Setanimationmode(animation);
    // The parameter gets a plain pointer; fData remains the owner and has to live as long as the
    // parameter is used.
    TConfigParam& param = fConfig->get(u"c__").addGlobalParam(u"cup", cpExData, fData.get(), false);
    auto& set = dynamic_cast<TDiceExDataItem&>(*param.Obj());
    {
      TChangeModeScope trusted(*fConfig, ChangeModeTrusted);
      for (uint8_t value : values)
        set.add(value, variety);
    }
    fData->registerParams();
    fData->Done();
    fData->UpdateData();
    return set;
  }
  TDiceExPanel& Panel(TDiceExDataItem& set) {
    auto made = std::make_unique<TDiceExPanel>(&fRoom, u"cup", &set);
    TDiceExPanel& panel = *made;
    fRoom.addChild(panel);
    // Released only after addChild has returned, so that a throw on the way there still frees the
    // panel.
    made.release(); // the window owns its children
    panel.Update(false);
    return panel;
  }
  void Key(int key) {
    fWindow.Form.Key(key, KeyPhase::Down, 0);
    fWindow.Form.Key(key, KeyPhase::Up, 0);
  }
  // Returns what was announced since the previous call, so a call whose result is dropped just
  // skips earlier events. Only focus and name changes are kept. Spaces inside the text become
  // underscores, while the one after the prefix stays: "dice: three 3 of 5" is returned as "focus:
  // dice:_three_3_of_5".
  std::vector<std::string> Heard() {
    const auto& events = fWindow.Form.Log().Events();
    std::vector<std::string> heard;
    for (size_t i = fHeardUpTo; i < events.size(); ++i) {
      std::string text = events[i].text;
      std::replace(text.begin(), text.end(), ' ', '_');
      if (events[i].kind == platform::ui::AccEventKind::Focus)
        heard.push_back("focus: " + text);
      else if (events[i].kind == platform::ui::AccEventKind::NameChange)
        heard.push_back("say: " + text);
    }
    fHeardUpTo = events.size();
    return heard;
  }
  // The room's own change of a die's code, as it arrives in the set's array.
  void Arrive(TDiceExDataItem& set, int index, uint64_t code) {
    // The array is written back as a whole, so the other dice keep their codes. The index must be
    // that of an existing item.
    std::vector<Variant> items = set.Param()->GetValue().RawArray().Items;
    items[static_cast<size_t>(index)] = Variant(static_cast<int64_t>(code));
    {
      TChangeModeScope trusted(*fConfig, ChangeModeTrusted);
      set.Param()->SetValue(ArrayValue(items));
    }
    // Writing the parameter is only half of the change: the tests look at the dice after this
    // call, as Cup does for the first values.
    fData->UpdateData();
  }
  uint64_t CodeOf(TDiceExDataItem& set, int index) { return set.get(index)->Code(); }

  std::filesystem::path fFolder;
  TStubWindow fWindow;
  // Built from fWindow, so it must stay declared after it.
  TStubInterf fRoom{fWindow};
  TStubWidget* fBefore = nullptr;
  std::unique_ptr<TCustomRoomConfig> fConfig;
  std::unique_ptr<TSheetDice> fData;
  size_t fHeardUpTo = 0;
};

using Said = std::vector<std::string>;

TEST_F(DicePanel, APanelOfOneDieHasTheSingularCaptionAndOfMoreThePlural) {
  // One die keeps the panel's own caption, the language text in its first form.
  const struct {
    std::vector<uint8_t> values;
    std::string caption;
  } cases[] = {{{3}, "[die|die|die|dice]"}, {{3, 4}, "dice"}};
  for (const auto& c : cases) {
    TDiceExDataItem& set = Cup(c.values);
    TDiceExPanel& panel = Panel(set);
    EXPECT_EQ(panel.Obj()->Accessible().name, c.caption);
    EXPECT_EQ(panel.Count(), static_cast<int>(c.values.size()));
    EXPECT_EQ(common::Utf16ToUtf8(panel.Item(0)->Name()), "d_0");
  }
  // A die that came with a change after the panel was made is shown by no item.
  TDiceExDataItem& set = Cup({3});
  TDiceExPanel& panel = Panel(set);
  {
    TChangeModeScope trusted(*fConfig, ChangeModeTrusted);
    set.Param()->SetValue(ArrayValue({Variant(int64_t{3}), Variant(int64_t{5})}));
    ASSERT_NE(set.add(), nullptr);
  }
  EXPECT_EQ(set.get(1)->item(), nullptr);
  EXPECT_EQ(panel.Count(), 1);
}

TEST_F(DicePanel, ThePanelTakesTheFocusByItsFocusableMode) {
  TDiceExDataItem& set = Cup({3});
  TDiceExPanel& panel = Panel(set);
  const struct {
    TFocusableMode mode;
    bool focusable;
  } cases[] = {{fmDisableForAll, false},
               {fmDisableForPlayer, true}, // the limit of focused areas is off
               {fmEnableForOwner, true},
               {fmEnableForAll, true}};
  for (const auto& c : cases) {
    // The mode is changed on the set and asked of the panel with no Update between, so the panel
    // may not keep a copy from the time it was made.
    set.Setfocusablemode(c.mode);
    EXPECT_EQ(panel.GetFocusable(), c.focusable) << int{c.mode};
  }
}

TEST_F(DicePanel, TheSetsColourReachesEveryDieAndItsItem) {
  TDiceExDataItem& set = Cup({3, 4});
  set.get(1)->SetbackgroundColor(clrNavy);
  TDiceExPanel& panel = Panel(set);
  EXPECT_EQ(panel.Item(1)->GetbackgroundColor(), clrNavy) << "a die's own colour from the start";
  // The colour of the set replaces the navy that the second die had of its own, again without an
  // Update.
  set.SetbackgroundColor(clrRed);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(set.get(i)->backgroundColor(), clrRed);
    EXPECT_EQ(panel.Item(i)->GetbackgroundColor(), clrRed);
  }
}

TEST_F(DicePanel, EnteringNamesTheDieWithItsPlaceAndSelectionIsSpokenAsAPrefix) {
  TDiceExDataItem& set = Cup({1, 2, 3, 4, 5});
  set.selectMode = true;
  TDiceExPanel& panel = Panel(set);
  // Makes the third die the current one, then moves the focus out of the panel. Focusing the panel
  // itself must come back to this die, not to the first, which is why "3 of 5" is expected.
  panel.Item(2)->setFocus();
  fBefore->setFocus();
  Heard();
  panel.Obj()->SetFocus();
  // The die says which group it is in: a screen reader names no group of list items.
  EXPECT_EQ(Heard(), (Said{"focus: dice", "focus: dice:_three_3_of_5"}));
  EXPECT_EQ(common::Utf16ToUtf8(panel.Item(2)->getPositionText()), "3 of 5");

  Key(platform::ui::VkSpace);
  EXPECT_TRUE(set.get(2)->selected());
  panel.Update(false); // the window's refresh after the change
  EXPECT_EQ(Heard(), (Said{"say: chosen_three"}));
  // The die is still selected here; only the mode changes, and the spoken prefix goes with it.
  set.selectMode = false;
  panel.Update(false);
  EXPECT_EQ(Heard(), (Said{"say: three"})) << "the prefix only in select mode";
}

TEST_F(DicePanel, DiceAreNamedByTheirVariety) {
  const struct {
    TDiceVariety variety;
    uint8_t value;
    std::string caption;
  } cases[] = {
      {dvPoints, 1, "one"},
      {dvArabic, 6, "six"},
      {dvArithmetic, 4, "multiply"},
      {dvProperties, 2, "danger"},
      {dvCardSuits, 1, "_app_card_suit_heart"},
      {dvCardSuits, 5, "bat"},
      {dvCardSuits, 6, "_app_card_value_joker"},
      {dvCustom, 3, "3"},
      {dvPoints, 7, "rolling"},
      {dvArithmetic, 0, "blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TDiceExDataItem& set = Cup({1}, c.variety, amDisable);
    Panel(set);
    // Animation is disabled in this set, so the new code takes effect at once. Value 7 is named as
    // a roll and 0 as an unknown face.
    Arrive(set, 0, diecode::WithValue(0, c.value));
    EXPECT_EQ(common::Utf16ToUtf8(set.get(0)->caption(0)), c.caption);
    // Clearing the room frees the item but not the die, which belongs to fData and can still be
    // asked.
    fRoom.Clear();
    EXPECT_EQ(set.get(0)->caption(0), u"") << "without its item";
  }
}

TEST_F(DicePanel, AClickIsQueuedToTheRoomProgramWithItsDieAndALongClickSelects) {
  TDiceExDataItem& set = Cup({2, 5});
  std::vector<int> clicked;
  // The 1 means that the set had a focused die while the handler ran; it is not the index of the
  // die clicked.
  set.onClick.SetNative([&] { clicked.push_back(set.Focused() ? 1 : 0); });
  set.selectMode = true;
  TDiceExPanel& panel = Panel(set);
  auto& second = static_cast<TDiceExItem&>(*panel.Item(1));
  second.Click();
  EXPECT_EQ(panel.CurrentItem(), &second);
  EXPECT_TRUE(clicked.empty()) << "not before the queue runs";
  fWindow.Process();
  EXPECT_EQ(clicked, (std::vector<int>{1}));

  for (bool selected : {true, false}) {
    second.LongClick();
    EXPECT_EQ(set.get(1)->selected(), selected);
  }
  EXPECT_FALSE(set.get(0)->selected());
  // A die freed before the queue runs is no longer reported.
  second.Click();
  // The click is already queued when its die goes. The count must stay at the one click reported
  // before.
  fData->clearDice();
  fWindow.Process();
  EXPECT_EQ(clicked.size(), 1u);
}

// A face lies in the column one below its value, in the row of its variety: arithmetic 4 is column
// 3, row 2. Selection comes before the face, so properties 5 shows the mark at column 2, row 5 and
// not column 4. The requested roll shows that same cell.
TEST_F(DicePanel, EachDieShowsItsCellOfTheSheetScaledToItsSize) {
  const struct {
    const char* what;
    TDiceVariety variety;
    uint64_t code;
    int column, row; // -1: blank
  } cases[] = {
      {"arithmetic four", dvArithmetic, diecode::WithValue(0, 4), 3, 2},
      {"points one", dvPoints, diecode::WithValue(0, 1), 0, 0},
      {"card suits six", dvCardSuits, diecode::WithValue(0, 6), 5, 4},
      {"a roll asked for", dvPoints, diecode::WithValue(0, 7), 2, 5},
      {"selected whatever its face", dvProperties,
       diecode::WithSelected(diecode::WithValue(0, 5), true), 2, 5},
      {"no face: blank", dvPoints, diecode::WithValue(diecode::WithValue(0, 3), 0), -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDiceExDataItem& set = Cup({1}, c.variety, amDisable);
    Panel(set);
    Arrive(set, 0, c.code);
    EXPECT_EQ(PixelsOf(set.get(0)->item()->Picture().get()),
              Expected(fData->Size(), c.column, c.row));
  }
}

TEST_F(DicePanel, ARollingDieCyclesThroughTheRollFramesAndASelectedOneStaysOnItsMark) {
  for (int ticks = 0; ticks < 6; ++ticks) {
    SCOPED_TRACE(ticks);
    const TDieCell cell = DieCellOf(dvPoints, diecode::WithValue(0, 4), true, ticks);
    EXPECT_EQ(cell.Left, ticks * DieSheetCell);
    EXPECT_EQ(cell.Top, 5 * DieSheetCell);
  }
  // Selection wins over rolling too: at tick 4 the column is 2, not 4.
  const TDieCell selected =
      DieCellOf(dvPoints, diecode::WithSelected(diecode::WithValue(0, 4), true), true, 4);
  EXPECT_EQ(selected.Left, 2 * DieSheetCell);

  TDiceExDataItem& set = Cup({4});
  Panel(set);
  TDice& die = *set.get(0);
  // By the rule checked in the endless roll test, duration / RollTickMs + 1, this gives seven
  // ticks, so the die is still rolling after the six timer events below.
  ASSERT_TRUE(die.StartRollAnimation(6 * RollTickMs));
  for (int frame = 0; frame < 6; ++frame) {
    // Ticks count down, so the frames run backwards through the row: 7 ticks give column 1, then
    // come 0, 5, 4, 3 and 2.
    const int column = die.Ticks() % 6;
    EXPECT_EQ(PixelsOf(die.item()->Picture().get()), Expected(fData->Size(), column, 5));
    fWindow.RunFor(RollTimerInterval);
  }
  Arrive(set, 0, diecode::WithSelected(CodeOf(set, 0), true));
  EXPECT_TRUE(die.Rolling());
  EXPECT_EQ(PixelsOf(die.item()->Picture().get()), Expected(fData->Size(), 2, 5));
}

TEST_F(DicePanel, ADurationOf1500MsRollsElevenTicksAndStopsAtTheTwelfthEvent) {
  TDiceExDataItem& set = Cup({4});
  Panel(set);
  TDice& die = *set.get(0);
  ASSERT_TRUE(die.StartRollAnimation(1500));
  EXPECT_EQ(die.Ticks(), 11);
  EXPECT_FALSE(die.StartRollAnimation(0)) << "a running roll";
  EXPECT_EQ(die.Ticks(), 11) << "0 changes nothing";
  // Each event takes one tick, and a count of 0 still counts as rolling. Eleven events bring 11
  // down to 0, and only the next one ends the roll.
  for (int event = 1; event <= 11; ++event) {
    fWindow.RunFor(RollTimerInterval);
    ASSERT_TRUE(die.Rolling()) << event;
  }
  EXPECT_EQ(die.Ticks(), 0);
  fWindow.RunFor(RollTimerInterval);
  EXPECT_FALSE(die.Rolling());
  EXPECT_EQ(PixelsOf(die.item()->Picture().get()), Expected(fData->Size(), 3, 0))
      << "its face again";
}

TEST_F(DicePanel, AnEndlessRollGetsItsDurationWhenTheFaceArrivesAndStopsWithItsDie) {
  TDiceExDataItem& set = Cup({4, 4});
  TDiceExPanel& panel = Panel(set);
  fData->animationDuration = 500;
  TDice& die = *set.get(0);
  Arrive(set, 0, diecode::WithValue(CodeOf(set, 0), diecode::Rolls));
  ASSERT_TRUE(die.Rolling());
  // No duration was given with this roll, so the passing of time alone must not end it, even with
  // animationDuration set.
  fWindow.RunFor(10 * RollTimerInterval);
  EXPECT_TRUE(die.Rolling()) << "until the face arrives";
  Arrive(set, 0, diecode::WithValue(CodeOf(set, 0), 2));
  EXPECT_EQ(die.Ticks(), 500 / RollTickMs + 1);
  // 1500 ms giving 11 ticks puts RollTickMs between 137 and 150, so 500 ms gives 3 + 1 = 4 ticks.
  // The count is 0 after four events and the fifth stops the roll.
  fWindow.RunFor(5 * RollTimerInterval);
  EXPECT_FALSE(die.Rolling());

  Arrive(set, 1, diecode::WithValue(CodeOf(set, 1), diecode::Rolls));
  // The first die has stopped by now, so the second is the only one rolling and exactly one timer
  // must go with the dice.
  const size_t timers = fWindow.Ui.TimerCount();
  fData->clearDice();
  EXPECT_EQ(fWindow.Ui.TimerCount(), timers - 1) << "the freed die's timer";
  // The item belongs to the window and outlives its die, so its pointer has to be cleared when the
  // die is freed.
  EXPECT_EQ(static_cast<TDiceExItem*>(panel.Item(1))->Die(), nullptr);
}

} // namespace
} // namespace qev::client
