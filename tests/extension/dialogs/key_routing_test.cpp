// The order in which a key reaches the parts of the top dialog.
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

// These tests pin down who gets a key first and whether it goes any further. While a dialog is
// open, a key may be taken by the preprocessor, the accelerators, navigation, typing or the menu,
// and what is left reaches OnKeyPress. Tests that need to know whether REAPER would still receive
// the key call KeyboardHookProc themselves and check its result: true means taken, false means
// passed on. Where the order matters, they record calls and executed commands instead of looking
// at the focus alone.
class KeyRouting : public DialogTest {
protected:
  // Twenty labels and a slider at the end.
  TDialog* LongDialog() {
    TDialog* dialog = NewDialog();
    // The list must be longer than the largest step in the table, 100; otherwise the end of the
    // list would cut the move short and hide a wrong step size.
    for (int i = 0; i < 200; ++i) {
      dialog->addLabel("l" + std::to_string(i));
    }
    dialog->Show(false);
    Said();
    return dialog;
  }
};

// The expected index equals the step size, because every case starts at index 0 of a new dialog.
// Alt alone makes Right move 10, with Ctrl 25, with Shift 50, and with both 100.
TEST_F(KeyRouting, NavigationStepsWithModifiers) {
  struct Case {
    int Key;
    std::vector<int> Modifiers;
    int Expected;
  };
  const Case cases[] = {
      {vk::Right, {}, 1},
      {vk::Next, {}, 5},
      {vk::Right, {vk::Menu}, 10},
      {vk::Right, {vk::Menu, vk::Control}, 25},
      {vk::Right, {vk::Menu, vk::Shift}, 50},
      {vk::Right, {vk::Menu, vk::Shift, vk::Control}, 100},
      {vk::Next, {vk::Menu}, 50},
      {vk::Down, {}, 1}, // labels take Down as a move whatever the arrows say
  };
  for (const Case& c : cases) {
    TDialog* dialog = LongDialog();
    // The modifiers are held in the simulated system before the key goes down and released after
    // it, so the step is chosen while they are pressed.
    for (int m : c.Modifiers) {
      Sim.System().InjectKey(m, true);
    }
    Press(c.Key);
    for (int m : c.Modifiers) {
      Sim.System().InjectKey(m, false);
    }
    Sim.System().RunUntilIdle();
    EXPECT_EQ(dialog->indexFocused(), c.Expected) << c.Key << " with " << c.Modifiers.size();
    CancelAllDialogs();
  }
}

TEST_F(KeyRouting, ShiftCtrlSpeaksThePositionWithoutMoving) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("alpha");
  dialog->addLabel("beta");
  dialog->Show(false);
  Press(vk::Right);
  Said();
  Press(vk::Right, {vk::Shift, vk::Control});
  EXPECT_EQ(dialog->indexFocused(), 1);
  // The position comes before the caption here, the reverse of the order used when a dialog opens.
  EXPECT_EQ(SaidText(), "2 of 2: beta");
}

// With 0, Left and Right move while Up and Down change the value; 1 swaps the two pairs; with 2,
// all arrows change the value, so Right makes 6 of 5 and Down makes 4.
TEST_F(KeyRouting, ArrowSettingDecidesWhatMovesAndWhatChangesTheValue) {
  struct Case {
    std::int32_t Arrow;
    int Key;
    int Focus;
    double Value;
  };
  const Case cases[] = {
      {0, vk::Right, 1, 5}, {0, vk::Up, 0, 6},    {1, vk::Down, 1, 5},
      {1, vk::Right, 0, 6}, {2, vk::Right, 0, 6}, {2, vk::Down, 0, 4},
  };
  for (const Case& c : cases) {
    SetSetting("navigation_arrow", c.Arrow);
    TDialog* dialog = NewDialog();
    TSlider* slider = dialog->addSlider("level", 5);
    dialog->addSlider("other", 0);
    dialog->Show(false);
    Press(c.Key);
    EXPECT_EQ(dialog->indexFocused(), c.Focus) << c.Arrow << " " << c.Key;
    EXPECT_EQ(slider->Value(), c.Value) << c.Arrow << " " << c.Key;
    CancelAllDialogs();
  }
  SetSetting("navigation_arrow", std::int32_t{2});
  TDialog* dialog = NewDialog();
  dialog->addSlider("a", 5);
  dialog->addSlider("b", 5);
  dialog->Show(false);
  // With arrow setting 2 the arrows no longer move the focus, so Tab must do it. Alt with Home or
  // End jumps to the ends of the dialog.
  Press(vk::Tab);
  EXPECT_EQ(dialog->indexFocused(), 1);
  Press(vk::Home, {vk::Menu});
  EXPECT_EQ(dialog->indexFocused(), 0);
  Press(vk::End, {vk::Menu});
  EXPECT_EQ(dialog->indexFocused(), 1);
}

TEST_F(KeyRouting, PreprocessorEatingF5IsCalledOnceDownAndOnceUp) {
  int calls = 0;
  Event("pre", [&](TEventCall& call) {
    ++calls;
    if (call.Key == vk::F5) {
      // Setting the key to 0 tells the dialog that the preprocessor has consumed it.
      call.Key = 0;
    }
  });
  TDialog* dialog = NewDialog();
  dialog->onKeyboardPreprocessor = Host.GetEventMethod(nullptr, "pre");
  dialog->addLabel("a");
  dialog->Show(false);
  Down(vk::F5);
  Down(vk::F5); // auto-repeats
  Down(vk::F5);
  Up(vk::F5);
  // One call for the first press and one for the release. The repeats of an eaten key are
  // swallowed without asking again, and the release takes the key off the list of eaten keys.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(EatenKeys().empty());
  // Escape bypasses the preprocessor, so a handler that eats keys cannot keep a dialog from being
  // closed.
  Press(vk::Escape); // never offered to the preprocessor
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(DialogStack().empty());
}

TEST_F(KeyRouting, CtrlATypesTheLetterUnlessAnAcceleratorTakesIt) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("apple");
  dialog->addLabel("banana");
  dialog->addLabel("avocado");
  dialog->Show(false);
  Press('A', {vk::Control});
  // Ctrl+A acts like a plain "a": the search starts after "apple", skips "banana" and lands on
  // "avocado".
  EXPECT_EQ(dialog->indexFocused(), 2);
  Host.Accelerators[Host.Dialogs][0x10000 | 'A'] = 40001;
  // The typed text has to expire first. A letter typed now would wrap round to "apple" at index 0,
  // so staying on 2 shows that the accelerator took the key before the search.
  Sim.Clock().Advance(1s);
  Press('A', {vk::Control});
  EXPECT_EQ(dialog->indexFocused(), 2);
  EXPECT_EQ(Host.Executed, (std::vector<std::int32_t>{40001}));
}

TEST_F(KeyRouting, BackspaceAfterTheTypedTextWasEmptiedReachesReaper) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("apple");
  dialog->addLabel("avocado");
  dialog->Show(false);
  Press('A');
  EXPECT_TRUE(KeyboardHookProc(vk::Back, 0)); // deletes the "a"
  KeyboardHookProc(vk::Back, platform::KeyFlagReleased);
  // Typing is still active here although its text is empty. Only when the time has run out, as
  // below, is Backspace taken by the dialog again.
  EXPECT_FALSE(KeyboardHookProc(vk::Back, 0)); // nothing left to delete: REAPER's key
  KeyboardHookProc(vk::Back, platform::KeyFlagReleased);
  Sim.Clock().Advance(1s);
  EXPECT_TRUE(KeyboardHookProc(vk::Back, 0)); // no typing: a key like any other
}

// Both keys would normally have an effect, Right on the focus and Escape on the stack, so neither
// may change while training is on.
TEST_F(KeyRouting, TrainingModeConsumesKeysWithoutActing) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("a");
  dialog->addLabel("b");
  dialog->Show(false);
  Host.Training = true;
  Press(vk::Right);
  Press(vk::Escape);
  EXPECT_EQ(dialog->indexFocused(), 0);
  ASSERT_EQ(DialogStack().size(), 1u);
  Host.Training = false;
}

TEST_F(KeyRouting, ApplicationsKeyOpensTheDialogMenuOrSaysThereIsNone) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("a");
  dialog->Show(false);
  Said();
  Press(vk::Apps);
  EXPECT_EQ(SaidText(), "no menu assigned");
  EXPECT_EQ(Beeps.Count, 1);
  // The same key behaves differently once the menu has a command: the menu opens as a second
  // dialog on the stack, without a name, and the system focus stays on the host window.
  dialog->popupMenu().addCommand("refresh");
  Press(vk::Apps);
  ASSERT_EQ(DialogStack().size(), 2u);
  EXPECT_TRUE(DialogStack().back()->IsPopupMenuDialog());
  EXPECT_EQ(DialogStack().back()->Name(), "");
  EXPECT_EQ(SaidText(), "popup menu | refresh button 1 of 1");
  EXPECT_EQ(Sim.System().GetFocus(), HostWindow);
}

TEST_F(KeyRouting, UnhandledKeyGoesToOnKeyPressAndKeyUpsStopAtTheAccelerators) {
  std::vector<int> keys;
  Event("keys", [&](TEventCall& call) { keys.push_back(call.Key); });
  TDialog* dialog = NewDialog();
  dialog->OnKeyPress = Host.GetEventMethod(nullptr, "keys");
  dialog->addLabel("a");
  dialog->Show(false);
  Press(vk::F5);
  // Press sends both a press and a release, but the handler is called once, for the press.
  EXPECT_EQ(keys, (std::vector<int>{vk::F5}));
}

} // namespace
} // namespace qev::ext::testing

namespace qev::ext::testing {
namespace {

using ReaperWindowKeys = DialogTest;

TEST_F(ReaperWindowKeys, ApplicationsKeyInAMainViewPassesTheContextMenuCodeOnRelease) {
  // The accelerator table maps the context menu code to command 33017, so the test can see when
  // that code is passed on.
  Host.Accelerators[Host.Main][static_cast<int>(AppsContextMenuCommand)] = 33017;
  ReaperApi.SetCursorContext(0, nullptr);
  EXPECT_TRUE(KeyboardHookProc(vk::Apps, 0));
  // Context 0 stands for the track panels in REAPER. The press switches it to items, and the
  // command runs on release, after which the old context must be back.
  EXPECT_EQ(sim::Session().CursorContext, 1); // items for the length of the press
  EXPECT_TRUE(Host.Executed.empty());
  EXPECT_TRUE(KeyboardHookProc(vk::Apps, platform::KeyFlagReleased));
  EXPECT_EQ(sim::Session().CursorContext, 0);
  EXPECT_EQ(Host.Executed, (std::vector<std::int32_t>{33017}));
  ReaperApi.SetCursorContext(2, nullptr); // envelopes: left as it is
  KeyboardHookProc(vk::Apps, 0);
  EXPECT_EQ(sim::Session().CursorContext, 2);
  KeyboardHookProc(vk::Apps, platform::KeyFlagReleased);
  EXPECT_EQ(sim::Session().CursorContext, 2);
  const platform::Hwnd other = Sim.System().CreateWindowOfClass("Edit", "field", {});
  Sim.System().SetFocus(other);
  // Outside REAPER's main views the key is left to the window that has the focus.
  EXPECT_FALSE(KeyboardHookProc(vk::Apps, 0));
}

TEST_F(ReaperWindowKeys, ApplicationsKeyInAListViewRightClicksItsFocusedItem) {
  std::vector<std::string> received;
  const platform::Hwnd list = Sim.System().CreateWindowOfClass(
      "SysListView32", "list",
      [&](platform::Hwnd, std::uint32_t message, platform::WParam wParam, platform::LParam lParam) {
        received.push_back(std::to_string(message) + " " + std::to_string(wParam) + " " +
                           std::to_string(lParam));
        return platform::LResult{0};
      });
  Sim.System().SetFocus(list);
  EXPECT_TRUE(KeyboardHookProc(vk::Apps, 0)); // no label: taken, nothing posted
  // Nothing was started on the press, so the release is not held back either.
  EXPECT_FALSE(KeyboardHookProc(vk::Apps, platform::KeyFlagReleased));
  Sim.System().RunUntilIdle();
  EXPECT_TRUE(received.empty());
  Host.HasListItem = true;
  Host.ListItemX = 12;
  Host.ListItemY = 40;
  EXPECT_TRUE(KeyboardHookProc(vk::Apps, 0));
  // The click messages are posted, not sent, so they arrive only when the message queue is run.
  Sim.System().RunUntilIdle();
  // Mouse messages pack the point into one number, y in the upper 16 bits and x in the lower: 40 *
  // 65536 + 12 = 2621452. 516 and 517 are the right button going down and up, and the 2 says that
  // the button is held.
  const std::string point = std::to_string((40 << 16) | 12);
  EXPECT_EQ(received, (std::vector<std::string>{"516 2 " + point, "517 0 " + point}));
}

TEST_F(ReaperWindowKeys, AltDownInAComboBoxOpensTheExtensionsDialogInstead) {
  const platform::Hwnd combo = Sim.System().CreateWindowOfClass("ComboBox", "modes", {});
  Sim.System().SetFocus(combo);
  Press(vk::Down, {vk::Menu});
  EXPECT_EQ(Host.ComboBoxes, (std::vector<platform::Hwnd>{combo}));
  Sim.System().SetFocus(HostWindow);
  // The same chord outside a combo box must not open another dialog, so the count stays at 1.
  Press(vk::Down, {vk::Menu});
  EXPECT_EQ(Host.ComboBoxes.size(), 1u);
}

TEST_F(ReaperWindowKeys, EditValueOfCurrentControlTakesTheTypedNumber) {
  TDialog* dialog = NewDialog();
  TPanSlider* pan = dialog->addPanSlider("pan", 0.5);
  dialog->addLabel("l");
  dialog->Show(false);
  // The answer must be queued before the edit is started, because the input box is answered during
  // the call.
  Reaper->QueueUserInputsAnswer("12");
  dialog->editValueOfCurrentControl();
  // The box works in percent with a sign: 0.5 is offered as "+50", and a typed 12 becomes 0.12.
  EXPECT_DOUBLE_EQ(pan->Value(), 0.12);
  ASSERT_EQ(Reaper->UserInputsRequests().size(), 1u);
  EXPECT_EQ(Reaper->UserInputsRequests()[0].Values, "+50");
  EXPECT_TRUE(IsVirtualDialogActive()); // the dialog keys are back
  Press(vk::Right);
  const int beeps = Beeps.Count;
  dialog->editValueOfCurrentControl(); // a label cannot be edited
  EXPECT_EQ(Beeps.Count, beeps + 1);
}

} // namespace
} // namespace qev::ext::testing
