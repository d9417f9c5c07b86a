// The drawn-on kinds of control as a user and a screen reader meet them: the keys each one takes,
// the values it keeps within its bounds, what it tells its owner (only changes the user made) and
// the accessible values and focus events a screen reader is given.
#include "platform/ui/combobox.h"
#include "platform/ui/datepicker.h"
#include "platform/ui/driver.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/scrollbox.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/trackbar.h"
#include "platform/win_sim.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

// Works the controls on a Form through a TestDriver's keys, or by direct calls, and compares their
// state, the change handler's calls and the form's log of accessibility events. Many tests walk a
// table: some rows begin from a state set anew, while the typed-search rows each start where the
// row before ended. The combo box, list box and date picker fixtures install their change handler
// after the first filling, so the setup is not counted. The log keeps its lines in order from the
// start, so a test that compares it whole depends on every earlier step.
struct KeyCase {
  int key;
  int modifiers;
  // The track bar's position or the list's current item once the key has been handled.
  int expected;
};

TEST(TrackBarTest, KeysMoveThePositionByLineAndPageAndStopAtTheBounds) {
  const KeyCase cases[] = {
      {VkRight, 0, 51}, {VkDown, 0, 51},  {VkLeft, 0, 49}, {VkUp, 0, 49},
      {VkNext, 0, 60},  {VkPrior, 0, 40}, {VkHome, 0, 0},  {VkEnd, 0, 100},
  };
  // A new form for each row lets every key start from 50 and makes the single change its own:
  // Right adds LineSize for 51, Page Down adds PageSize for 60, and End reaches 100, the maximum a
  // new bar has.
  for (const KeyCase& c : cases) {
    Form form;
    auto& bar = form.Add<TrackBar>(form);
    bar.LineSize = 1;
    bar.PageSize = 10;
    bar.SetPosition(50);
    int changes = 0;
    bar.OnChange = [&](Control&) { ++changes; };
    bar.SetFocus();
    TestDriver(form).Press(c.key, c.modifiers);
    EXPECT_EQ(bar.Position(), c.expected) << c.key;
    EXPECT_EQ(changes, 1) << c.key;
    EXPECT_EQ(bar.Accessible().value, std::to_string(c.expected)) << c.key;
  }
}

TEST(TrackBarTest, ThePositionStaysWithinTheBoundsAndCodeRaisesNoChange) {
  Form form;
  auto& bar = form.Add<TrackBar>(form);
  int changes = 0;
  bar.OnChange = [&](Control&) { ++changes; };
  // The order a script's constructor uses: minimum, maximum, then the position.
  EXPECT_TRUE(bar.SetMin(10));
  // Raises the maximum without moving the position, so it leaves no line in the log compared
  // below.
  EXPECT_TRUE(bar.SetMax(20));
  bar.SetPosition(50);
  EXPECT_EQ(bar.Position(), 20);
  EXPECT_FALSE(bar.SetMin(30)); // past the maximum: refused
  EXPECT_EQ(bar.Min(), 10);
  EXPECT_TRUE(bar.SetMax(15)); // the position follows the new bound
  EXPECT_EQ(bar.Position(), 15);
  bar.SetFocus();
  TestDriver driver(form);
  driver.Press(VkEnd); // already there: nothing to tell
  EXPECT_EQ(changes, 0);
  driver.Press(VkHome);
  EXPECT_EQ(changes, 1);
  // Moves made by code reach the screen reader though OnChange stays silent: SetMin(10) lifts the
  // position to 10, SetPosition(50) stops at 20 and SetMax(15) pulls it down to 15. The refused
  // SetMin and End at the bound add no line.
  EXPECT_EQ(form.Log().Lines(),
            (std::vector<std::string>{"value msctls_trackbar32: 10", "value msctls_trackbar32: 20",
                                      "value msctls_trackbar32: 15",
                                      "focus msctls_trackbar32: ", "value msctls_trackbar32: 10"}));
}

TEST(StatusBarTest, AClickFindsThePanelByTheRunningTotalOfWidthsAndTheLastOneBeyond) {
  Form form;
  auto& bar = form.Add<StatusBar>(form);
  EXPECT_EQ(bar.PanelAt(10), -1); // no panels yet
  bar.SetBounds({0, 0, 300, 23});
  bar.SetPanelWidths({50, 0, 70});
  // Panel 0 covers 0 to 49, panel 1 has no width and can't be hit, and panel 2 covers 50 to 119.
  // An x left of the bar counts as the first panel, one past the total of 120 as the last.
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {49, 0}, {50, 2},
                                       {119, 2}, {120, 2}, {299, 2}};
  for (const auto& [x, panel] : cases) {
    EXPECT_EQ(bar.PanelAt(x), panel) << x;
  }
  // The left edge is the sum of the widths before it, 50 + 0; the last two numbers are a width and
  // a height, not a right and bottom edge.
  EXPECT_EQ(bar.PanelRect(2), (Rect{50, 0, 70, 23}));
  EXPECT_EQ(bar.ClassName(), "msctls_statusbar32");
  EXPECT_EQ(bar.Accessible().role, AccRole::StatusBar);
  EXPECT_FALSE(bar.TabStop());
}

TEST(StatusBarTest, PanelsKeepTheirTextsAcrossNewWidthsAndRefuseAMissingIndex) {
  Form form;
  auto& bar = form.Add<StatusBar>(form);
  bar.SetPanelWidths({50, 50, 50});
  EXPECT_TRUE(bar.SetPanelText(0, "Online"));
  EXPECT_TRUE(bar.SetPanelText(2, "No games"));
  EXPECT_FALSE(bar.SetPanelText(3, "lost"));
  EXPECT_FALSE(bar.SetPanelText(-1, "lost"));
  // Texts stay with their index: panel 0 keeps "Online", while the third panel is dropped together
  // with its text. A negative width becomes 0.
  bar.SetPanelWidths({80, -4});
  ASSERT_EQ(bar.Panels().size(), 2u);
  EXPECT_EQ(bar.Panels()[0].Text, "Online");
  EXPECT_EQ(bar.Panels()[0].Width, 80);
  EXPECT_EQ(bar.Panels()[1].Width, 0);
  EXPECT_EQ(bar.Panels()[1].Text, "");
}

TEST(ProgressBarTest, TheSpokenValueIsThePercentageOfTheRange) {
  struct Case {
    int min, max, position;
    const char* spoken;
  };
  // The share is (position - min) / (max - min): 15 in 10..20 gives 5 / 10, so 50%. Positions
  // outside the range are held at its ends, and the empty range 5..5, where that formula would
  // divide by zero, reads 0%.
  const Case cases[] = {
      {0, 100, 45, "45%"},   {0, 200, 50, "25%"}, {10, 20, 15, "50%"},
      {0, 100, 150, "100%"}, {0, 100, -5, "0%"},  {5, 5, 5, "0%"},
  };
  for (const Case& c : cases) {
    Form form;
    auto& bar = form.Add<ProgressBar>(form);
    ASSERT_TRUE(bar.SetRange(c.min, c.max));
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Accessible().value, c.spoken) << c.min << ".." << c.max << " " << c.position;
  }
}

TEST(ProgressBarTest, StepsWrapPastTheMaximumAndABackwardRangeIsRefused) {
  Form form;
  auto& bar = form.Add<ProgressBar>(form);
  bar.Step = 30;
  std::vector<int> positions;
  for (int i = 0; i < 4; ++i) {
    bar.StepIt();
    positions.push_back(bar.Position());
  }
  // The overshoot is carried over rather than dropped: 90 + 30 = 120, which is 20 past the maximum
  // of 100, so the bar goes on at 20 and not at 0.
  EXPECT_EQ(positions, (std::vector<int>{30, 60, 90, 20}));
  EXPECT_FALSE(bar.SetRange(10, 5));
  // A refused range leaves the old bounds in force.
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_FALSE(bar.TabStop());
}

class ComboBoxTest : public ::testing::Test {
protected:
  ComboBoxTest() {
    for (const char* text : {"Red", "Green", "Blue", "Black", "White"}) {
      fCombo.Add(text);
    }
    fCombo.OnChange = [this](Control&) { fChanges.push_back(fCombo.ItemIndex()); };
    // The default button shows where Enter went: a press the combo box does not take for itself
    // counts as a click here.
    fOk.Default = true;
    fOk.OnClick = [this](Control&) { ++fOkClicks; };
    fCombo.SetFocus();
  }

  Form fForm;
  // The form must be declared before the references, since their initialisers add the controls to
  // it.
  ComboBox& fCombo = fForm.Add<ComboBox>(fForm);
  PushButton& fOk = fForm.Add<PushButton>(fForm);
  TestDriver fDriver{fForm};
  // The selected index at the moment of each change event, so a test sees the order of the changes
  // and not only their number.
  std::vector<int> fChanges;
  int fOkClicks = 0;
};

TEST_F(ComboBoxTest, KeysOnTheClosedListChangeTheSelectionAtOnce) {
  // Each key starts from item 1, Green. 'B' finds Blue, the first match after it; 'G' comes round
  // to Green itself, the only match; 'Z' matches nothing and leaves the selection alone.
  const KeyCase cases[] = {
      {VkDown, 0, 2}, {VkRight, 0, 2}, {VkUp, 0, 0}, {VkLeft, 0, 0}, {VkHome, 0, 0},
      {VkEnd, 0, 4},  {'B', 0, 2},     {'W', 0, 4},  {'G', 0, 1},    {'Z', 0, 1},
  };
  for (const KeyCase& c : cases) {
    fCombo.SetItemIndex(1);
    fDriver.Press(c.key, c.modifiers);
    EXPECT_EQ(fCombo.ItemIndex(), c.expected) << c.key;
  }
  fCombo.SetItemIndex(2);
  fDriver.Press('B'); // the next item with that letter, after the current one
  EXPECT_EQ(fCombo.SelectedText(), "Black");
  fDriver.Press('B'); // and round again
  EXPECT_EQ(fCombo.SelectedText(), "Blue");
}

TEST_F(ComboBoxTest, OnlyTheUserChangesAreToldAndTheValueFollowsTheSelection) {
  fCombo.SetItemIndex(0); // from code: no change event
  fDriver.Press(VkDown);
  fDriver.Press(VkUp);
  fDriver.Press(VkUp); // already the first: nothing
  EXPECT_EQ(fChanges, (std::vector<int>{1, 0}));
  // An index past the end returns false but still clears the selection, which the log shows as a
  // last line without a text; the old selection does not survive a failed call.
  EXPECT_FALSE(fCombo.SetItemIndex(7));
  EXPECT_EQ(fCombo.ItemIndex(), -1);
  EXPECT_EQ(
      fForm.Log().Lines(),
      (std::vector<std::string>{"focus ComboBox: ", "value ComboBox: Red", "value ComboBox: Green",
                                "value ComboBox: Red", "value ComboBox: "}));
}

TEST_F(ComboBoxTest, TheOpenListTakesEnterAndEscapeAndEscapeGoesBack) {
  fCombo.SetItemIndex(0);
  // Alt+Down only opens the list: the item stays at 0 and no change is told.
  fDriver.Press(VkDown, ScAlt);
  ASSERT_TRUE(fCombo.DroppedDown());
  fDriver.Press(VkDown);
  fDriver.Press(VkDown);
  fDriver.Press(VkEscape);
  EXPECT_FALSE(fCombo.DroppedDown());
  EXPECT_EQ(fCombo.ItemIndex(), 0);
  fDriver.Press(VkF4);
  fDriver.Press(VkEnd);
  fDriver.Press(VkReturn);
  EXPECT_FALSE(fCombo.DroppedDown());
  EXPECT_EQ(fCombo.ItemIndex(), 4);
  EXPECT_EQ(fOkClicks, 0); // the open list took both keys
  fDriver.Press(VkReturn); // closed: the form's default button
  EXPECT_EQ(fOkClicks, 1);
  // Going back counts as the user's change too: the arrows give 1 and 2, Escape returns to 0 and
  // End gives 4. Enter adds nothing, because the selection had already moved while the list was
  // open.
  EXPECT_EQ(fChanges, (std::vector<int>{1, 2, 0, 4}));
}

TEST_F(ComboBoxTest, DeletingAndInsertingKeepTheSelectionOnItsItem) {
  fCombo.SetItemIndex(3); // Black
  // Black moves from index 3 to 2 here and back to 3 with the insertion below; the selection
  // follows the item, not the number.
  EXPECT_TRUE(fCombo.Delete(0));
  EXPECT_EQ(fCombo.SelectedText(), "Black");
  EXPECT_EQ(fCombo.Insert(0, "Cyan"), 0);
  EXPECT_EQ(fCombo.SelectedText(), "Black");
  // Five items are left, so 9 is no place to insert at: the text is refused and not put at the
  // end.
  EXPECT_EQ(fCombo.Insert(9, "Nowhere"), -1);
  EXPECT_TRUE(fCombo.Delete(fCombo.ItemIndex()));
  EXPECT_EQ(fCombo.ItemIndex(), -1);
  // Count() is one past the last index, the nearest value that must be refused.
  EXPECT_FALSE(fCombo.Delete(fCombo.Count()));
  EXPECT_EQ(fCombo.Item(-1), "");
  EXPECT_TRUE(fChanges.empty());
}

class ListBoxTest : public ::testing::Test {
protected:
  ListBoxTest() {
    for (const char* text : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"}) {
      fList.Add(text);
    }
    fList.SetBounds({0, 0, 120, 48}); // three rows of 16 pixels
    fList.OnChange = [this](Control&) { ++fChanges; };
  }
  // Asks item by item, so the same check serves the single and the multiple selection styles.
  std::vector<int> SelectedItems() const {
    std::vector<int> selected;
    for (int i = 0; i < fList.Count(); ++i) {
      if (fList.Selected(i)) {
        selected.push_back(i);
      }
    }
    return selected;
  }

  Form fForm;
  ListBox& fList = fForm.Add<ListBox>(fForm);
  TestDriver fDriver{fForm};
  int fChanges = 0;
};

TEST_F(ListBoxTest, EachSelectionStyleTakesTheKeysItsOwnWay) {
  struct Case {
    ListSelection style;
    std::vector<KeyCase> keys; // expected: the current item after the key
    std::vector<int> selected;
    int changes;
  };
  // In the first row, Page Down goes from 1 to 3, a page being 3 - 1 = 2 rows, and 'B' searches on
  // from the last item round to beta. In the extended row, Down selects 1 and makes it the anchor,
  // two Shift+Down stretch the range to 1..3, two Ctrl+Down move without a change, and Ctrl+Space
  // adds 5: four changes in all.
  const Case cases[] = {
      // Single: the arrows select what they reach; the page is the rows in view less one.
      {ListSelection::Single, {{VkDown, 0, 1}, {VkNext, 0, 3}, {VkEnd, 0, 5}, {'B', 0, 1}}, {1}, 4},
      // Multiple: the arrows only move; Space turns items on and off.
      {ListSelection::Multiple,
       {{VkDown, 0, 1}, {VkSpace, 0, 1}, {VkDown, 0, 2}, {VkDown, 0, 3}, {VkSpace, 0, 3}},
       {1, 3},
       2},
      // Extended: Shift makes a range from the anchor, Ctrl moves alone, Ctrl+Space adds.
      {ListSelection::Extended,
       {{VkDown, 0, 1},
        {VkDown, ScShift, 2},
        {VkDown, ScShift, 3},
        {VkDown, ScCtrl, 4},
        {VkDown, ScCtrl, 5},
        {VkSpace, ScCtrl, 5}},
       {1, 2, 3, 5},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    fList.SetSelection(c.style);
    // The rows share one list, so what the row before selected has to be cleared before this one
    // starts.
    fList.ClearSelection();
    fList.SetItemIndex(-1);
    fList.SetItemIndex(0);
    fList.SetFocus();
    // Zeroed after the setup, so that only what the keys do is counted.
    fChanges = 0;
    for (const KeyCase& k : c.keys) {
      fDriver.Press(k.key, k.modifiers);
      EXPECT_EQ(fList.ItemIndex(), k.expected) << k.key;
    }
    EXPECT_EQ(SelectedItems(), c.selected);
    EXPECT_EQ(fChanges, c.changes);
  }
}

TEST_F(ListBoxTest, TheCurrentItemIsAFocusEventWhileTheListHasTheFocus) {
  fList.SetItemIndex(1); // not focused yet: nothing to tell
  fList.SetFocus();
  fDriver.Press(VkDown);
  fDriver.Press(VkUp);
  fDriver.Press(VkHome);
  fDriver.Press(VkHome); // no move, no event
  // The first line is the list itself taking the focus, the others the item each key reached: Down
  // from beta gives gamma, Up gives beta and Home gives alpha. The SetItemIndex before the focus
  // left no line.
  EXPECT_EQ(fForm.Log().Lines(),
            (std::vector<std::string>{"focus ListBox: ", "focus ListBox: gamma",
                                      "focus ListBox: beta", "focus ListBox: alpha"}));
}

TEST_F(ListBoxTest, ColumnsLayTheItemsOutAcrossAndLeftAndRightMoveAColumn) {
  fList.Columns = 2; // columns of three rows, 60 pixels wide
  fList.SetItemIndex(1);
  fList.SetFocus();
  // Right adds a column's three rows: 1 + 3 = 4.
  fDriver.Press(VkRight);
  EXPECT_EQ(fList.ItemIndex(), 4);
  // 4 + 3 = 7 is past the last item, so the move ends at item 5 instead of being dropped.
  fDriver.Press(VkRight);
  EXPECT_EQ(fList.ItemIndex(), 5);
  fDriver.Press(VkLeft);
  EXPECT_EQ(fList.ItemIndex(), 2);
  // x 70 falls in column 70 / 60 = 1 and y 20 in row 20 / 16 = 1, so the item is 1 * 3 + 1 = 4. An
  // x of 130 is past the list's width of 120 and finds none.
  EXPECT_EQ(fList.ItemAt(70, 20), 4);
  EXPECT_EQ(fList.ItemAt(10, 40), 2);
  EXPECT_EQ(fList.ItemAt(130, 10), -1);
}

TEST_F(ListBoxTest, AMousePressSelectsTheItemUnderItAndIsAlwaysTold) {
  fList.SetBounds({10, 20, 120, 48});            // in the parent's client area
  fList.Mouse({MouseAction::Down, 15, 20 + 17}); // the second row
  EXPECT_EQ(fList.ItemIndex(), 1);
  EXPECT_TRUE(fList.Focused());
  // The selection stays as it was, yet the press raises OnChange a second time.
  fList.Mouse({MouseAction::Down, 15, 20 + 17}); // the same item again
  EXPECT_EQ(fChanges, 2);
  // The list's top of 20 is taken off first, leaving 47, and 47 / 16 = 2 is the third row.
  fList.Mouse({MouseAction::Down, 15, 20 + 47}); // the last row in view
  EXPECT_EQ(SelectedItems(), (std::vector<int>{2}));
}

TEST_F(ListBoxTest, ChangingTheStyleToSingleKeepsAtMostTheCurrentItem) {
  fList.SetSelection(ListSelection::Multiple);
  fList.SelectAll();
  // In multiple selection this moves the current item and leaves all six selected.
  fList.SetItemIndex(2);
  EXPECT_EQ(fList.SelectedCount(), 6);
  fList.SetSelection(ListSelection::Single);
  EXPECT_EQ(SelectedItems(), (std::vector<int>{2}));
  fList.SelectAll(); // refused in single selection
  EXPECT_EQ(fList.SelectedCount(), 1);
  // Removing an item before the current one shifts the index from 2 to 1, and gamma stays
  // selected.
  EXPECT_TRUE(fList.Delete(0));
  EXPECT_EQ(fList.ItemIndex(), 1);
  EXPECT_EQ(fList.Text(fList.ItemIndex()), "gamma");
  // Takes gamma away and leaves no current item: six items less the two deleted make four.
  fList.DeleteSelected();
  EXPECT_EQ(fList.ItemIndex(), -1);
  EXPECT_EQ(fList.Count(), 4);
  EXPECT_FALSE(fList.SetItemIndex(4));
  EXPECT_EQ(fList.Text(9), "");
}

// A date as the platform's date-time number.
double DateOf(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // Counts days from 30 December 1899, so 1 January 1900 gives 2. A time of day is the fraction
  // added to it: 0.25 is six in the morning.
  return static_cast<double>(
      (sys_days{year{y} / month{m} / day{d}} - sys_days{year{1899} / December / 30}).count());
}

class DatePickerTest : public ::testing::Test {
protected:
  DatePickerTest() {
    fPicker.DateFormat = "dd.MM.yyyy"; // the fields in this order, whatever the user's locale
    // Starts on a day that shorter months lack, with a time of day that the key tests expect to
    // find unchanged.
    EXPECT_EQ(fPicker.SetDate(DateOf(2024, 1, 31) + 0.25), DateError::None);
    fPicker.OnChange = [this](Control&) { fChanges.push_back(fPicker.DateText()); };
    fPicker.SetFocus();
  }

  // Declared first, so the simulated window system is in place before the form and its picker are
  // made and outlives them.
  ScopedSimWindowSystem fWindows;
  Form fForm;
  DatePicker& fPicker = fForm.Add<DatePicker>(fForm);
  TestDriver fDriver{fForm};
  std::vector<std::string> fChanges;
};

TEST_F(DatePickerTest, KeysStepTypeAndChooseTheFields) {
  struct Case {
    std::vector<int> keys;
    const char* shown;
  };
  // A step stays within its own field: Up on day 31 gives 01 and leaves January alone. Changing
  // the month cuts the day to what fits, 29 in February of the leap year 2024 and 30 in November.
  const Case cases[] = {
      {{VkUp}, "01.01.2024"}, // the day wraps inside its month
      {{VkDown}, "30.01.2024"},
      {{VkRight, VkUp}, "29.02.2024"}, // a month too short keeps its last day
      {{VkRight, VkRight, VkDown}, "31.01.2023"},
      {{VkLeft, VkUp}, "31.01.2025"}, // Left from the first field: the last
      {{VkHome}, "01.01.2024"},
      {{VkRight, VkEnd}, "31.12.2024"},
      {{'2', '5'}, "25.01.2024"},
      {{'4'}, "04.01.2024"}, // no day 4x: the field is complete
      {{VkRight, '1', '1'}, "30.11.2024"},
      {{VkRight, VkRight, '1', '9', '9', '9'}, "31.01.1999"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(fPicker.SetDate(DateOf(2024, 1, 31) + 0.25), DateError::None);
    // SetDate leaves the current field where the row before put it. The loop relies on Right going
    // from the last field round to the first, or it would not end.
    while (fPicker.CurrentField() != 0) {
      fDriver.Press(VkRight);
    }
    for (const int key : c.keys) {
      fDriver.Press(key);
    }
    EXPECT_EQ(fPicker.DateText(), c.shown) << c.shown;
    // The fraction is the time of day: whatever field the keys change, it must come through
    // untouched.
    EXPECT_DOUBLE_EQ(fPicker.Date() - static_cast<long long>(fPicker.Date()), 0.25) << c.shown;
  }
}

TEST_F(DatePickerTest, ADateOutsideTheLimitsIsRefusedAndThePickerKeepsItsOwn) {
  // The order of the script's factory: maximum, minimum, then the date.
  ASSERT_TRUE(fPicker.SetMaxDate(DateOf(2024, 12, 31)));
  ASSERT_TRUE(fPicker.SetMinDate(DateOf(2024, 1, 1)));
  struct Case {
    double date;
    DateError error;
  };
  const Case cases[] = {
      {DateOf(2024, 6, 1), DateError::None},
      {DateOf(2025, 1, 1), DateError::AboveMaximum},
      {DateOf(2023, 12, 31) + 0.9, DateError::BelowMinimum},
      {DateOf(2024, 12, 31) + 0.9, DateError::None}, // the limits compare days
      {DateOf(1500, 1, 1), DateError::OutOfRange},
      {1e300, DateError::OutOfRange},
  };
  // The last date accepted; after a refusal the picker must still hold exactly this one, time
  // included.
  double kept = fPicker.Date();
  for (const Case& c : cases) {
    EXPECT_EQ(fPicker.SetDate(c.date), c.error) << c.date;
    if (c.error == DateError::None) {
      kept = c.date;
    }
    EXPECT_EQ(fPicker.Date(), kept) << c.date;
  }
  // The limit is written in the picker's own DateFormat, so another format changes this message.
  EXPECT_EQ(fPicker.ErrorText(DateError::AboveMaximum), "Date exceeds maximum of 31.12.2024");
  EXPECT_FALSE(fPicker.SetMinDate(DateOf(2025, 1, 1))); // past the maximum
  // Narrowing the limits moves the date inside them, keeping its time.
  ASSERT_TRUE(fPicker.SetMaxDate(DateOf(2024, 3, 1)));
  // The date stood at the old maximum, 31 December, and is pulled back to the new one.
  EXPECT_EQ(fPicker.DateText(), "01.03.2024");
  fDriver.Press(VkRight); // the month field
  fDriver.Press(VkUp);    // April is past the maximum: it stays
  EXPECT_EQ(fPicker.DateText(), "01.03.2024");
  // Neither the dates set by code, nor the move caused by the narrower limit, nor the refused key
  // counts as a change by the user.
  EXPECT_TRUE(fChanges.empty());
}

TEST_F(DatePickerTest, TheCalendarMovesByDaysWeeksAndMonthsAndEscapeGoesBack) {
  fDriver.Press(VkF4);
  ASSERT_TRUE(fPicker.DroppedDown());
  // Right goes one day on to 1 February, Down a week to the 8th and Page Down a month to 8 March.
  fDriver.Press(VkRight);
  fDriver.Press(VkDown);
  fDriver.Press(VkNext);
  EXPECT_EQ(fPicker.DateText(), "08.03.2024");
  fDriver.Press(VkEscape);
  EXPECT_FALSE(fPicker.DroppedDown());
  EXPECT_EQ(fPicker.DateText(), "31.01.2024");
  fDriver.Press(VkDown, ScAlt);
  fDriver.Press(VkLeft);
  fDriver.Press(VkReturn);
  EXPECT_EQ(fPicker.DateText(), "30.01.2024");
  // Each move in the open calendar is told at once, and so is Escape's return to 31 January. Enter
  // only closes the calendar on the date already shown, so it adds nothing after 30 January.
  EXPECT_EQ(fChanges, (std::vector<std::string>{"01.02.2024", "08.02.2024", "08.03.2024",
                                                "31.01.2024", "30.01.2024"}));
  EXPECT_EQ(fForm.Log().Lines().back(), "value SysDateTimePick32: 30.01.2024");
}

TEST(DatePickerStart, ANewPickerShowsTodayOfTheClock) {
  ScopedSimWindowSystem windows;
  Form form;
  auto& picker = form.Add<DatePicker>(form);
  using namespace std::chrono;
  // Cut to whole days, because a new picker holds today without a time of day. Picker and test
  // read the same simulated clock, so the real date does not matter.
  const auto today = floor<days>(Windows().GetClock().WallNow());
  EXPECT_EQ(picker.Date(),
            static_cast<double>((today - sys_days{year{1899} / December / 30}).count()));
  picker.DateFormat = "yyyy-MM-dd";
  EXPECT_EQ(picker.Text(DateOf(1999, 7, 4)), "1999-07-04");
  // Single letters print without a leading zero, and yy keeps the last two digits of the year: 4
  // July 2005 is 4/7/05.
  picker.DateFormat = "d/M/yy";
  EXPECT_EQ(picker.Text(DateOf(2005, 7, 4)), "4/7/05");
}

// The lists' search by a typed character, whatever typed it: another layout's letters (without
// regard to case), the number pad's digits and Unicode input.
TEST(ListSearchTest, ATypedCharacterGoesToTheNextItemThatStartsWithItInEveryList) {
  const std::vector<std::string> items = {"Ёлка", "берёза", "42 дуба", "Бук", "ель", "𝄞 ноты"};
  struct Typing {
    int key;
    std::u32string text; // empty: Unicode input of the text alone
    int expected;
  };
  // Each row goes on from the item the one before reached: "б" finds item 1, "Б" goes on to 3 and
  // the next "б" comes round to 1. The text decides, not the key code, so the comma key can type a
  // letter. "Ё" is not taken for "е", "𝄞" counts as one character, and "й" starts no item, so the
  // selection stays at 5.
  const Typing typed[] = {
      {',', U"б", 1}, {',', U"Б", 3}, {',', U"б", 1}, {0x64, U"4", 2},
      {'T', U"е", 4}, {0, U"Ё", 0},   {0, U"𝄞", 5},   {'Q', U"й", 5},
  };
  // Hides the three list types behind two functions, one that makes and fills the control and one
  // that reads its current item, so a single loop can test them all.
  struct List {
    const char* name;
    std::function<Control&(Form&)> make;
    std::function<int(Control&)> current;
  };
  const List lists[] = {
      {"list box",
       [&](Form& form) -> Control& {
         auto& list = form.Add<ListBox>(form);
         for (const std::string& item : items) {
           list.Add(item);
         }
         return list;
       },
       [](Control& c) { return dynamic_cast<ListBox&>(c).ItemIndex(); }},
      {"drop-down list",
       [&](Form& form) -> Control& {
         auto& list = form.Add<ComboBox>(form);
         for (const std::string& item : items) {
           list.Add(item);
         }
         return list;
       },
       [](Control& c) { return dynamic_cast<ComboBox&>(c).ItemIndex(); }},
      {"list view",
       [&](Form& form) -> Control& {
         auto& list = form.Add<ListView>(form);
         for (const std::string& item : items) {
           list.Add(list.Count() + 1, {item});
         }
         return list;
       },
       [](Control& c) { return dynamic_cast<ListView&>(c).ItemIndex(); }},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    Form form;
    Control& list = l.make(form);
    list.SetBounds({0, 0, 160, 64});
    list.SetFocus();
    TestDriver driver(form);
    for (const Typing& t : typed) {
      // Without a key code the text is sent alone; otherwise key and text go together, as from a
      // keyboard layout.
      if (t.key == 0) {
        driver.Type(t.text);
      } else {
        driver.PressTyping(t.key, 0, t.text);
      }
      EXPECT_EQ(l.current(list), t.expected);
    }
  }
}

TEST(ScrollBoxTest, ScrollInViewMovesTheChildrenTheLeastThatShowsTheControl) {
  Form form;
  auto& box = form.Add<ScrollBox>(form);
  box.SetBounds({0, 0, 200, 200});
  Control& top = form.AddControl(box, ControlKind::Edit);
  top.SetBounds({0, 0, 100, 30});
  Control& panel = form.AddControl(box, ControlKind::HostLayout);
  panel.SetBounds({0, 150, 180, 100}); // ends at 250
  Control& deep = form.AddControl(panel, ControlKind::PushButton);
  deep.SetBounds({10, 60, 80, 30}); // 210..240 in the box
  box.VertScrollBar.Visible = true;
  // The visible scroll bar takes 17 of the 200 pixels of width, while the height stays whole.
  EXPECT_EQ(box.ClientRect(), (Rect{0, 0, 183, 200}));
  EXPECT_EQ(box.ContentHeight(), 250);

  // The nested control's bottom lies at 150 + 60 + 30 = 240 in the box, 40 below the view of 200,
  // and 40 is the least scroll that shows it.
  EXPECT_TRUE(box.ScrollInView(deep));
  EXPECT_EQ(box.VertScrollBar.Position, 40);
  // Scrolling rewrites the bounds of the box's direct children: 0 - 40 here, and 150 - 40 = 110
  // for the panel.
  EXPECT_EQ(top.Bounds().top, -40);
  EXPECT_EQ(panel.Bounds().top, 110);
  EXPECT_EQ(deep.Bounds().top, 60);     // moves with its parent
  EXPECT_TRUE(box.ScrollInView(panel)); // its bottom comes into view
  EXPECT_EQ(box.VertScrollBar.Position, 50);
  // This control now lies above the view, so the box scrolls back just far enough to show its top,
  // which is position 0.
  EXPECT_TRUE(box.ScrollInView(top));
  EXPECT_EQ(box.VertScrollBar.Position, 0);
  EXPECT_EQ(top.Bounds().top, 0);
  // The furthest position is the content's height less the view's, 250 - 200 = 50.
  box.SetScrollPosition(0, 500); // no further than the content
  EXPECT_EQ(box.VertScrollBar.Position, 50);
  Control& elsewhere = form.AddControl(form, ControlKind::Edit);
  // A control that is not inside the box is refused with false.
  EXPECT_FALSE(box.ScrollInView(elsewhere));
  EXPECT_FALSE(box.TabStop());
}

} // namespace
} // namespace qev::platform::ui
