// The combo box and the track bar: onChanged on every ItemIndex write and on the user's choice,
// measuring the longest item, positions outside the items, clamping, and the factories.
#include "platform/ui/combobox.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/trackbar.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <functional>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// Checks how combo boxes and track bars hold a chosen position, and when they report a change,
// through direct calls, scripts and key presses. The two differ: a combo box raises onChanged for
// writes from code as well as for the user's choice, a track bar only for the user's. Keys reach a
// control only once it has the focus, so SetFocus comes before each press.
class ChoiceTest : public WidgetTest {};

TEST_F(ChoiceTest, EveryItemIndexWriteAndTheUsersChoiceRaiseOnChanged) {
  TComboBox& combo = Make<TComboBox>(u"c");
  combo.addItems({u"a", u"b", u"c"});
  combo.onChanged = Event(u"Changed");
  combo.SetItemIndex(2);
  // Writing the index it already has raises the event again, hence two entries in the log.
  combo.SetItemIndex(2);
  EXPECT_EQ(Log(), "changed changed ");
  ClearLog();
  combo.Obj()->SetFocus();
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Down);
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Up);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(Log(), "changed ");
}

TEST_F(ChoiceTest, TheLongestItemIsMeasured) {
  TComboBox& combo = Make<TComboBox>(u"c");
  combo.add(u"a");
  combo.add(u"bcd");
  combo.add(u"efg");
  combo.UpdateSize();
  const auto& metrics = platform::ui::DefaultFontMetrics();
  const int fontSize = combo.GetfontSize();
  // "bcd" and "efg" tie at three characters and the first is used; the width allows six more
  // characters plus 10.
  EXPECT_EQ(combo.MinWidth(), metrics.TextWidth("bcd123456", fontSize) + 10);
  EXPECT_EQ(combo.MinHeight(), metrics.TextHeight(fontSize) + 8);
}

TEST_F(ChoiceTest, ComboPositionsOutsideTheItems) {
  fInterf.Texts[u"one"] = u"One";
  TComboBox& combo = Make<TComboBox>(u"c");
  // add stores the string as given, while addItems looks it up as a name, so the same "one" reads
  // back as "one" and then "One".
  EXPECT_EQ(combo.add(u"one"), 0);
  combo.addItems({u"one"});
  EXPECT_EQ(combo.items(0), u"one");
  EXPECT_EQ(combo.items(1), u"One");
  EXPECT_EQ(combo.items(2), u"");
  // Reading past the end gives an empty string, but writing, deleting or selecting there raises an
  // error and leaves both items in place.
  for (auto write : std::vector<std::function<void()>>{[&] { combo.Setitems(2, u"x"); },
                                                       [&] { combo.deleteItem(-1); },
                                                       [&] { combo.SetItemIndex(5); }})
    EXPECT_NE(HostError(write), "no error");
  EXPECT_EQ(combo.Count(), 2);
}

TEST_F(ChoiceTest, ComboFactory) {
  fInterf.Texts[u"one"] = u"One";
  // Without an index the first item is selected, or -1 if there are none. In the longer form the
  // name is the second argument.
  struct Case {
    const char16_t* call;
    int count;
    int itemIndex;
  } cases[] = {
      {u"c := main.addComboBox('c', ['one', 'two']);", 2, 0},
      {u"c := main.addComboBox('c', ['one', 'two'], 1);", 2, 1},
      {u"c := main.addComboBox('c', []);", 0, -1},
      {u"c := main.addComboBox('x', 'c', ['one'], 0);", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    Run(c.call);
    auto* combo = dynamic_cast<TComboBox*>(fParser->GetVar(u"c").AsObject());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Name(), u"c");
    EXPECT_EQ(combo->Count(), c.count);
    EXPECT_EQ(combo->ItemIndex(), c.itemIndex);
    if (c.count > 0) {
      EXPECT_EQ(combo->items(0), u"One");
    }
    fInterf.Clear();
  }
}

TEST_F(ChoiceTest, TrackBarsKeepTheirPositionWithinTheBounds) {
  struct Case {
    int pos, min, max;
    int expected;
  } cases[] = {{50, 10, 20, 20}, {5, 10, 20, 10}, {50, 0, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    TTrackBar& bar = Make<TTrackBar>(u"t", c.pos, c.min, c.max);
    EXPECT_EQ(bar.Pos(), c.expected);
    EXPECT_EQ(bar.Min(), c.min);
    EXPECT_EQ(bar.Max(), c.max);
    fInterf.Clear();
  }
  // Writing 20 stops at the maximum of 10 without an event; the Left key then steps to 9 and does
  // raise one.
  Run(u"procedure Changed(Sender: TObject);\nbegin\n  log := log + 'changed ';\nend;\n"
      u"log := ''; t := main.addTrackBar('t', 3, 0, 10); t.onChanged := @Changed;\n"
      u"t.Pos := 20; r := t.Pos;\n");
  EXPECT_EQ(fParser->GetVar(u"r").AsInteger(), 10);
  EXPECT_EQ(fParser->GetVar(u"log").ToText(), u"");
  auto* bar = dynamic_cast<TTrackBar*>(fParser->GetVar(u"t").AsObject());
  ASSERT_NE(bar, nullptr);
  bar->Obj()->SetFocus();
  fWindow.Form.Key(platform::ui::VkLeft, KeyPhase::Down);
  EXPECT_EQ(bar->Pos(), 9);
  EXPECT_EQ(fParser->GetVar(u"log").ToText(), u"changed ");
  bar->UpdateSize();
  EXPECT_EQ(bar->MinWidth(), 100);
  EXPECT_EQ(bar->MinHeight(), 25);
  EXPECT_EQ(bar->MaxHeight(), 25);
}

} // namespace
} // namespace qev::client
