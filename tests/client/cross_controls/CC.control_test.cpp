// The control base as a keyboard user meets it: the click / double-click / long-click detector
// in virtual time, the focus order through containers, the flex property mapping and the
// construction and destruction rules.
#include "client/cross_controls/CC.control.h"

#include "tests/client/cross_controls/toolkit_stubs.h"

#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::ControlKind;
using platform::ui::KeyPhase;

// Bits that a case combines to say what the widget is given. HMenu stands for a menu with one
// item, not for an event.
enum Handler : unsigned { HClick = 1, HDouble = 2, HLong = 4, HStop = 8, HMenu = 16 };

struct DetectorCase {
  const char* name;
  ControlKind kind;
  unsigned handlers;
  // Steps: D / U mouse down / up, E / e Enter down / up, S / s Space down / up, A an arrow key
  // pressed and released, H Shift pressed and released, C a native click, wNNN NNN ms pass.
  const char* steps;
  // The words the script's routines wrote, in order and each followed by a space, so "click " is
  // exactly one click and "" means that no event was raised.
  const char* log;
  // How often the widget's native popup menu must have been shown by the end of the steps.
  int popups = 0;
  // Copied to fClickAfterKeys; false makes the widget refuse a native click that follows a key
  // such as an arrow.
  bool clickAfterKeys = true;
};

class DetectorTest : public ::testing::TestWithParam<DetectorCase> {
protected:
  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};
  THtScriptParser fScript{EventLogScript};

  // Binds a routine of the script to an event by its name. The event keeps a pointer to the
  // fixture's script, which must outlive its use.
  TScriptEvent Event(const char16_t* routine) {
    TScriptEvent e;
    e.Set(fScript.FindFunction(routine), &fScript);
    return e;
  }

  // Plays the steps one letter at a time. The mouse goes straight to the widget's native control,
  // but keys go through the form, so the widget must have the focus before the keys are played.
  void Run(TStubWidget& w, const std::string& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const char step = steps[i];
      platform::ui::Control& obj = *w.Obj();
      switch (step) {
      case 'D':
        obj.Mouse({platform::ui::MouseAction::Down, 5, 5});
        break;
      case 'U':
        obj.Mouse({platform::ui::MouseAction::Up, 5, 5});
        break;
      case 'E':
      case 'e':
        fWindow.Form.Key(platform::ui::VkReturn, step == 'E' ? KeyPhase::Down : KeyPhase::Up);
        break;
      case 'S':
      case 's':
        fWindow.Form.Key(platform::ui::VkSpace, step == 'S' ? KeyPhase::Down : KeyPhase::Up);
        break;
      case 'A':
        // The right arrow stands for the keys other than Enter, Space and the modifiers.
        fWindow.Form.Key(0x27, KeyPhase::Down);
        fWindow.Form.Key(0x27, KeyPhase::Up);
        break;
      case 'H':
        fWindow.Form.Key(0x10, KeyPhase::Down);
        fWindow.Form.Key(0x10, KeyPhase::Up);
        break;
      case 'C':
        // Reports the native click directly, with no press or release before it, as a control does
        // when it clicks of its own accord.
        w.objClick();
        break;
      case 'w': {
        // Reads the digits after the w: for "w300U" the wait is 300, and i is left on the last
        // digit so that the loop goes on with U. At least one digit is needed, as stoi throws on
        // an empty string. The wait runs in virtual time.
        size_t end = i + 1;
        while (end < steps.size() && isdigit(static_cast<unsigned char>(steps[end])))
          ++end;
        fWindow.RunFor(std::stoi(steps.substr(i + 1, end - i - 1)));
        i = end - 1;
        break;
      }
      default:
        break;
      }
    }
  }
};

TEST_P(DetectorTest, TurnsPressesIntoTheRightEvents) {
  const DetectorCase& c = GetParam();
  // The script runs before any event is raised, so that its log variable is set up when the
  // routines add to it.
  fScript.Run();
  TStubWidget& w = AddWidget(fInterf, u"w", c.kind);
  w.fClickAfterKeys = c.clickAfterKeys;
  // Just the handlers the case names are set, because their mere presence changes the timing: a
  // double-click handler, for one, holds the single click back.
  if (c.handlers & HClick)
    w.SetonClick(Event(u"Clicked"));
  if (c.handlers & HDouble)
    w.SetonDoubleClick(Event(u"Doubled"));
  if (c.handlers & HLong)
    w.SetonStartLongClick(Event(u"LongStart"));
  if (c.handlers & HStop)
    w.onStopLongClick = Event(u"LongStop");
  // Adding an item is what gives the widget a menu, and a menu alone is enough to bring in the
  // click timer.
  if (c.handlers & HMenu)
    w.Menu()->addItem(u"copy");
  // Needed for the key steps, which the form passes to the focused control.
  w.Obj()->SetFocus();
  Run(w, c.steps);
  EXPECT_EQ(common::Utf16ToUtf8(fScript.GetVar(u"log").ToText()), c.log);
  // A widget that never needed a native menu has none, which counts as no popups.
  const int popups = w.NativePopupMenu() ? w.NativePopupMenu()->PopupCount : 0;
  EXPECT_EQ(popups, c.popups);
}

constexpr ControlKind Edit = ControlKind::Edit;
constexpr ControlKind Button = ControlKind::PushButton;
constexpr ControlKind Check = ControlKind::CheckBox;

// Most cases sit on the 300 ms limit. In "DUw100DUw600" the second press comes 100 ms after the
// first release, so the two make one double click; with 400 ms between them the first has already
// been reported as a single click. In "Dw300w600" a menu takes the place of the long-click event:
// one popup and an empty log.
INSTANTIATE_TEST_SUITE_P(
    Presses, DetectorTest,
    ::testing::Values(
        // Without a double-click or long-click handler or a menu there is no timer.
        DetectorCase{"MouseClickAtOnce", Edit, HClick, "DU", "click "},
        DetectorCase{"EnterOnReleaseOfAWidget", Edit, HClick, "E", "", 0},
        DetectorCase{"EnterReleased", Edit, HClick, "Ee", "click "},
        DetectorCase{"SpaceOnAButtonThroughItsNativeClick", Button, HClick, "Ss", "click "},
        DetectorCase{"MouseOnAButton", Button, HClick, "DU", "click "},
        DetectorCase{"CheckBoxByMouse", Check, HClick, "DU", "click "},
        DetectorCase{"CheckBoxBySpace", Check, HClick, "Ss", "click "},
        // With a timer (a menu here) the release of a check box must not report its click again.
        DetectorCase{"CheckBoxWithAMenuByMouse", Check, HClick | HMenu, "DUw600", "click "},
        DetectorCase{"CheckBoxWithAMenuBySpace", Check, HClick | HMenu, "Ssw600", "click "},
        // A double-click handler delays the single click by 300 ms after the release.
        DetectorCase{"SingleClickWaitsForTheTimer", Edit, HClick | HDouble, "DUw299", ""},
        DetectorCase{"SingleClickAfter300ms", Edit, HClick | HDouble, "DUw300", "click "},
        DetectorCase{"TwoClicksMakeADoubleClick", Edit, HClick | HDouble, "DUw100DUw600",
                     "double "},
        DetectorCase{"TwoClicksTooFarApart", Edit, HClick | HDouble, "DUw400DUw400",
                     "click click "},
        DetectorCase{"EnterTwiceIsADoubleClick", Edit, HClick | HDouble, "Eew100Eew600",
                     "double "},
        DetectorCase{"EnterOnceWithADoubleHandler", Edit, HClick | HDouble, "Eew300", "click "},
        // Long clicks: a press held for 300 ms.
        DetectorCase{"HeldWithAMenuPopsItUp", Edit, HClick | HLong | HMenu, "Dw300w600", "", 1},
        DetectorCase{"HeldWithoutStopRaisesNothingOnRelease", Edit, HClick | HLong, "Dw300Uw600",
                     "long "},
        DetectorCase{"HeldWithStop", Edit, HClick | HLong | HStop, "Dw300Uw600", "long stop "},
        DetectorCase{"EnterHeld", Edit, HClick | HLong | HStop, "Ew300ew600", "long stop "},
        DetectorCase{"ShortPressWithLongHandler", Edit, HClick | HLong, "DUw600", "click "},
        // Keys other than Enter and Space: with fClickAfterKeys false a native click after them
        // is no click, until Enter, Space or the mouse clear the state; modifiers never change it.
        DetectorCase{"NativeClickAfterArrowAllowed", Edit, HClick, "AC", "click "},
        DetectorCase{"NativeClickAfterArrowRefused", Edit, HClick, "AC", "", 0, false},
        DetectorCase{"ShiftKeepsTheRefusal", Edit, HClick, "AHC", "", 0, false},
        DetectorCase{"MouseClearsTheRefusal", Edit, HClick, "ADU", "click ", 0, false},
        DetectorCase{"ShiftAloneAllowsIt", Edit, HClick, "HC", "click ", 0, false}),
    [](const ::testing::TestParamInfo<DetectorCase>& info) { return info.param.name; });

// Follows the timer through its life: absent without handlers, made with the double-click handler,
// gone when that is cleared, and not made for the same handler once fNoClickTimer is set.
TEST(ControlTest, TheTimerExistsOnlyWhileAHandlerOrMenuNeedsIt) {
  TStubWindow window;
  TStubInterf interf(window);
  THtScriptParser script(EventLogScript);
  script.Run();
  TStubWidget& w = AddWidget(interf, u"w");
  EXPECT_FALSE(w.ClickTimerExists());
  TScriptEvent dbl;
  dbl.Set(script.FindFunction(u"Doubled"), &script);
  w.SetonDoubleClick(dbl);
  EXPECT_TRUE(w.ClickTimerExists());
  // An empty event clears the handler, and the timer must go with it; otherwise single clicks
  // would still be held back.
  w.SetonDoubleClick(TScriptEvent());
  EXPECT_FALSE(w.ClickTimerExists());
  w.fNoClickTimer = true;
  w.SetonDoubleClick(dbl);
  EXPECT_FALSE(w.ClickTimerExists());
}

// --- Focus order ----------------------------------------------------------------------------

class FocusTest : public ::testing::Test {
protected:
  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};

  // Takes the given number of steps, each from the control the last one found, and lists the names
  // passed. More steps than there are stops show the wrap from the end to the start. "nil" stands
  // for a result that is no TControl.
  std::vector<std::string> Walk(TControl& from, int steps, bool backwards = false) {
    std::vector<std::string> seen;
    TCustomControl* c = &from;
    for (int i = 0; i < steps; ++i) {
      c = backwards ? TControl::prevFocusable(c, false, false)
                    : TControl::nextFocusable(c, false, false);
      auto* control = dynamic_cast<TControl*>(c);
      seen.push_back(control ? common::Utf16ToUtf8(control->Name()) : "nil");
    }
    return seen;
  }
};

TEST_F(FocusTest, WalksThroughContainersSkipsWhatCannotTakeFocusAndWraps) {
  TPanel& a = AddBox(fInterf, u"a");
  TStubWidget& a1 = AddWidget(a, u"a1");
  AddWidget(a, u"a2");
  AddWidget(a, u"disabled").SetEnabled(false);
  TPanel& b = AddBox(fInterf, u"b");
  AddWidget(b, u"hidden").SetVisible(false);
  AddWidget(b, u"label").Focusable = false;
  TPanel& inner = AddBox(b, u"inner");
  AddWidget(inner, u"deep");
  AddBox(fInterf, u"empty");
  AddWidget(fInterf, u"last");
  // The panels themselves are no stops, and neither is the empty one. The walk goes down two
  // levels to reach "deep", climbs out to "last", then wraps to a1. Backwards it meets the same
  // four in reverse.
  EXPECT_EQ(Walk(a1, 5), (std::vector<std::string>{"a2", "deep", "last", "a1", "a2"}));
  EXPECT_EQ(Walk(a1, 4, true), (std::vector<std::string>{"last", "deep", "a2", "a1"}));
}

TEST_F(FocusTest, AGameDataPanelIsOneUnit) {
  TStubWidget& first = AddWidget(fInterf, u"first");
  auto& game = AddChild<TStubExPanel>(fInterf, u"game", nullptr);
  AddWidget(game, u"card1");
  AddWidget(game, u"card2");
  AddWidget(fInterf, u"after");
  // From outside, the panel is a stop of its own and its cards are passed over, unlike the plain
  // boxes above, whose children are the stops.
  EXPECT_EQ(Walk(first, 3), (std::vector<std::string>{"game", "after", "first"}));
  // The panel itself walks inside with stayInside.
  TCustomControl* inside = TControl::nextFocusable(game.Child(0), true, false);
  EXPECT_EQ(inside, game.Child(1));
}

TEST_F(FocusTest, NothingElseFocusableFocusesTheControlItself) {
  TPanel& box = AddBox(fInterf, u"box");
  TStubWidget& only = AddWidget(box, u"only");
  AddWidget(box, u"label").Focusable = false;
  // With no other stop the search returns its starting point and not null, in both directions.
  EXPECT_EQ(TControl::nextFocusable(&only, false, false), &only);
  EXPECT_EQ(TControl::prevFocusable(&only, false, false), &only);
}

TEST_F(FocusTest, ASubtreeWithNothingFocusableEndsTheSearch) {
  // Each search from the unfocusable label climbs and comes back down to it: the walk must end.
  TPanel& outer = AddBox(fInterf, u"outer");
  TPanel& inner = AddBox(outer, u"inner");
  TStubWidget& label = AddWidget(inner, u"label");
  label.Focusable = false;
  // The start is returned although it cannot take the focus itself: the result says where the
  // search ended, not that the control is focusable.
  EXPECT_EQ(TControl::nextFocusable(&label, false, false), &label);
  EXPECT_EQ(TControl::prevFocusable(&label, false, false), &label);
}

TEST_F(FocusTest, UpAndDownMoveTheFocusFromAButton) {
  TStubWidget& one = AddWidget(fInterf, u"one");
  TStubWidget& two = AddWidget(fInterf, u"two");
  TStubWidget& three = AddWidget(fInterf, u"three", ControlKind::Edit);
  one.setFocus();
  fWindow.Form.Key(platform::ui::VkDown, KeyPhase::Down);
  EXPECT_TRUE(two.GetFocused());
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Down);
  EXPECT_TRUE(one.GetFocused());
  three.setFocus(); // arrows are the edit's own
  fWindow.Form.Key(platform::ui::VkDown, KeyPhase::Down);
  // If the arrow did move the focus here, it would wrap to the first widget, so this tells an edit
  // from a button.
  EXPECT_TRUE(three.GetFocused());
}

// --- Properties -----------------------------------------------------------------------------

struct FlexCase {
  const char* property;
  double written;
  // What the getter must give back after the write; it differs from the written value where the
  // property treats that value as unset.
  double read;
};

class FlexMappingTest : public ::testing::TestWithParam<FlexCase> {};

TEST_P(FlexMappingTest, WritesReachTheNode) {
  TStubWindow window;
  TStubInterf interf(window);
  TStubWidget& w = AddWidget(interf, u"w");
  const FlexCase& c = GetParam();
  const std::string p = c.property;
  // A setter and its getter as member pointers, so that one test body serves the properties that
  // take a single number.
  struct Accessor {
    void (TCustomControl::*set)(double);
    double (TCustomControl::*get)() const;
  };
  const std::map<std::string, Accessor> table = {
      {"MinWidth", {&TCustomControl::SetMinWidth, &TCustomControl::MinWidth}},
      {"MaxHeight", {&TCustomControl::SetMaxHeight, &TCustomControl::MaxHeight}},
      {"FlexBasis", {&TCustomControl::SetFlexBasis, &TCustomControl::FlexBasis}},
      {"FlexGrow", {&TCustomControl::SetFlexGrow, &TCustomControl::FlexGrow}},
      {"FlexShrink", {&TCustomControl::SetFlexShrink, &TCustomControl::FlexShrink}},
  };
  // Margins also need an edge and do not fit the accessor table, so a name that begins with
  // "Margin" is handled here and always tested on the left edge.
  if (p.rfind("Margin", 0) == 0) {
    w.SetMargin(TEdge::Left, c.written);
    EXPECT_FLOAT_EQ(static_cast<float>(w.Margin(TEdge::Left)), static_cast<float>(c.read));
    return;
  }
  // A property name missing from the table makes at() throw, so a mistyped case fails and is not
  // passed over.
  const Accessor& a = table.at(p);
  (w.*a.set)(c.written);
  EXPECT_FLOAT_EQ(static_cast<float>((w.*a.get)()), static_cast<float>(c.read));
}

// Size limits of zero or less read back as undefined, whereas a margin of 0 is a real value and
// just a negative one is undefined.
INSTANTIATE_TEST_SUITE_P(
    Properties, FlexMappingTest,
    ::testing::Values(FlexCase{"MinWidth", 30, 30}, FlexCase{"MinWidth", 0, FlexUndefined},
                      FlexCase{"MaxHeight", -5, FlexUndefined}, FlexCase{"MaxHeight", 80, 80},
                      FlexCase{"FlexBasis", 40, 40}, FlexCase{"FlexGrow", 2, 2},
                      FlexCase{"FlexShrink", 0.5, 0.5}, FlexCase{"MarginLeft", 0, 0},
                      FlexCase{"MarginLeft", 7, 7}, FlexCase{"MarginLeft", -1, FlexUndefined}),
    [](const ::testing::TestParamInfo<FlexCase>& info) {
      // Test names may hold only letters, digits and underscores. The value is taken times ten to
      // keep a fraction: 0.5 gives "FlexShrink_5", and -1 gives "MarginLeft_-10", whose minus sign
      // then becomes an m.
      std::string n = std::string(info.param.property) + "_" +
                      std::to_string(static_cast<int>(info.param.written * 10));
      for (char& ch : n)
        if (ch == '-')
          ch = 'm';
      return n;
    });

TEST(ControlTest, GrowingTurnsAutosizeOffAndHidingAlwaysTakesTheRoom) {
  TStubWindow window;
  TStubInterf interf(window);
  TPanel& box = AddBox(interf, u"box");
  box.SetAutosize(true);
  // Writing a grow factor of 0 must leave autosizing alone; just the positive factor below turns
  // it off.
  box.SetFlexGrow(0);
  EXPECT_TRUE(box.GetAutosize());
  box.SetFlexGrow(2);
  EXPECT_FALSE(box.GetAutosize());

  TStubWidget& w = AddWidget(interf, u"w");
  // The native control is hidden behind the widget's back, so SetVisible(false) finds nothing to
  // change there. It must still take the node out of the layout and not return early.
  w.Obj()->SetVisible(false); // already hidden natively
  w.SetVisible(false);
  EXPECT_EQ(w.FlexBox()->GetDisplay(), TDisplay::None);
  w.SetVisible(true);
  EXPECT_EQ(w.FlexBox()->GetDisplay(), TDisplay::Flex);
}

TEST(ControlTest, NamesAreStoredTrimmedInLowerCaseAndColoursComeFromTheOwner) {
  TStubWindow window;
  TStubInterf interf(window);
  TStubWidget& w = AddWidget(interf, u" Ok ");
  EXPECT_EQ(w.Name(), u"ok");
  // Without an owner there is nobody to take a colour from, so both colours give the default.
  TControl loose(nullptr, u"x");
  EXPECT_EQ(loose.GetColor(), 144);
  EXPECT_EQ(loose.GetbackgroundColor(), 144);
  // The widget has no background of its own, so a change to its owner's shows through at once.
  interf.SetbackgroundColor(88); // white
  EXPECT_EQ(w.GetbackgroundColor(), 88);
}

TEST(ControlTest, TheFirstNativeParentSticks) {
  TStubWindow window;
  TStubInterf interf(window);
  TPanel& a = AddBox(interf, u"a");
  TPanel& b = AddBox(interf, u"b");
  TStubWidget& w = AddWidget(a, u"w");
  w.TCustomControl::SetParent(a.Obj());
  EXPECT_TRUE(w.Initialized());
  // Ignored, because the widget already has a native parent; it stays in the first box.
  w.TCustomControl::SetParent(b.Obj());
  EXPECT_EQ(w.Obj()->Parent(), a.Obj());
  // A null parent lifts the hold, so that the next call is accepted. The cast picks the overload
  // for native controls over the one for containers.
  w.TCustomControl::SetParent(static_cast<platform::ui::Control*>(nullptr));
  EXPECT_FALSE(w.Initialized());
  w.TCustomControl::SetParent(b.Obj());
  EXPECT_EQ(w.Obj()->Parent(), b.Obj());
}

TEST(ControlTest, MovingToAnotherContainerKeepsTheStyle) {
  TStubWindow window;
  TStubInterf interf(window);
  TPanel& a = AddBox(interf, u"a");
  TPanel& b = AddBox(interf, u"b");
  TStubWidget& w = AddWidget(a, u"w");
  w.SetMinWidth(33);
  // This overload takes a container and moves everything together: the child entry, the owner, the
  // flex node and the native parent. The node's style must come along, as the minimum width of 33
  // shows.
  w.TCustomControl::SetParent(&b);
  EXPECT_EQ(a.Count(), 0);
  // Losing its last child also takes away the old container's list.
  EXPECT_FALSE(a.HasChildList());
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Child(0), &w);
  EXPECT_EQ(w.Owner(), &b);
  EXPECT_EQ(w.FlexBox()->Parent(), b.FlexBox());
  EXPECT_FLOAT_EQ(static_cast<float>(w.MinWidth()), 33.0f);
  EXPECT_EQ(w.Obj()->Parent(), b.Obj());
}

TEST(ControlTest, FreeingTheFocusControlHandsTheFocusToItsOwner) {
  TStubWindow window;
  TStubInterf interf(window);
  TPanel& box = AddBox(interf, u"box");
  TStubWidget& w = AddWidget(box, u"w");
  interf.Focus = &w;
  // Frees the widget directly and not through its box. The widget must therefore take itself and
  // its node out of the box, or the box would later free it a second time.
  std::unique_ptr<TCustomControl> gone(&w);
  gone.reset();
  // The focus must not keep pointing at the freed widget; it passes to the box that owned it.
  EXPECT_EQ(interf.Focus, &box);
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.FlexBox()->ChildCount(), 0);
}

TEST(ControlTest, TheAnnouncementTimerClearsThePendingText) {
  TStubWindow window;
  TStubInterf interf(window);
  TStubWidget& w = AddWidget(interf, u"w");
  w.SetPendingAnnouncement(u"hello");
  w.startAnnouncementTimer(500);
  // 499 ms is one short of the 500 asked for, so the text must still be there; the next
  // millisecond clears it.
  window.RunFor(499);
  EXPECT_EQ(w.PendingAnnouncement(), u"hello");
  window.RunFor(1);
  EXPECT_EQ(w.PendingAnnouncement(), u"");
  // An announcement made on a widget is passed on to the interface, which is the one that speaks
  // for the window.
  w.Announcement(u"to the window", 0, false);
  EXPECT_EQ(interf.Announced, std::vector<std::u16string>{u"to the window"});
}

} // namespace
} // namespace qev::client
