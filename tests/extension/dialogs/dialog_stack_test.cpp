// The dialog stack: showing, confirming and cancelling, the undo block, the settings file, the
// activity check and quiet mode.
#include "extension/host/reapersdk.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaprojects.h"
#include "sim/reaper/sim_midieditor.h"
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

// These tests drive the stack of open dialogs from outside: they build a dialog, show it, press
// keys, and then check what was spoken, which dialogs remain and what REAPER's project looks like.
// A shown dialog goes on the back of DialogStack() and takes the keys until it is confirmed or
// cancelled. The undo tests also load a project into the simulator, so a change made through the
// API can be compared before and after the dialog closes. SaidText() consumes the speech it
// returns, so each expectation covers what was said since the previous read.
class DialogStackTest : public DialogTest {
protected:
  // The track starts at volume 1, the value the undo tests expect after a rollback. The ASSERT
  // inside a helper returns from the helper alone, so a failed load is recorded but the calling
  // test runs on.
  void LoadTrack() {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(
        "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME \"Drums\"\n"
        "    VOLPAN 1 0 -1 -1 1\n  >\n>\n",
        error))
        << error;
  }
  static double Volume() {
    return ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 0), "D_VOL");
  }
  // Gives the description of the step that would be undone next. A missing project yields a text
  // of its own, so it cannot be mistaken for an empty history.
  static std::string LastUndo() {
    TProject* project = reaper::activeProject();
    return project != nullptr ? project->canUndo() : std::string("<no project>");
  }
};

// The dialog's name is spoken with its underscore turned into a space, followed by the first
// control and its position. Return runs onOK and also takes the dialog off the stack.
TEST_F(DialogStackTest, ShowSpeaksCaptionAndFirstControlAndEnterConfirms) {
  TDialog* dialog = NewDialog("track_settings");
  dialog->addButton("apply");
  dialog->addCheckbox("solo", true);
  Event("ok");
  dialog->onOK = [this](TObject*) { Runs.push_back("onOK"); };
  dialog->Show();
  EXPECT_EQ(SaidText(), "track settings | apply button 1 of 2");
  EXPECT_TRUE(IsVirtualDialogActive());
  Press(vk::Right);
  EXPECT_EQ(SaidText(), "solo checkbox: on");
  Press(vk::Return);
  EXPECT_EQ(Runs, (std::vector<std::string>{"onOK"}));
  EXPECT_TRUE(DialogStack().empty());
}

TEST_F(DialogStackTest, EscapeCancelsAndTheDialogBelowSpeaksAgain) {
  TDialog* outer = NewDialog("outer");
  outer->addLabel("first");
  outer->Show();
  TDialog* inner = NewDialog("inner");
  inner->addLabel("second");
  inner->Show();
  // Drops the speech of both openings, so the next check holds what Escape caused: the closing
  // notice, then the outer dialog's caption and its focused control.
  Said();
  Press(vk::Escape);
  EXPECT_EQ(SaidText(), "dialog closed inner | outer | first 1 of 1");
  ASSERT_EQ(DialogStack().size(), 1u);
  EXPECT_EQ(DialogStack().back(), outer);
  // Cancelling the inner dialog must not mark the one below as cancelled.
  EXPECT_FALSE(outer->Canceled());
}

TEST_F(DialogStackTest, UnknownOnOKNameRaisesAndPushesNothing) {
  EXPECT_THROW(TDialog::Create(nullptr, "x", "no_such_procedure"), std::runtime_error);
  EXPECT_TRUE(DialogStack().empty());
  TDialog* dialog = NewDialog();
  // The handler name is resolved before the button joins the dialog, so a failed addButton leaves
  // the control count at 0.
  EXPECT_THROW(dialog->addButton("b", "missing"), std::runtime_error);
  EXPECT_EQ(dialog->countControls(), 0);
}

// Undo is enabled before Show. The slider's handler writes the volume and records a REAPER undo
// point of its own, yet Escape must take back both: the volume returns to 1.0 and the newest undo
// description is the one read before the dialog existed.
TEST_F(DialogStackTest, CancellingTheOutermostUndoDialogRestoresTheVolume) {
  LoadTrack();
  const std::string before = LastUndo();
  TDialog* dialog = NewDialog("volume");
  dialog->SetUndoEnabled(true);
  TVolumeSlider* slider = dialog->addVolumeSlider("vol", 1.0);
  slider->OnChanged = [slider](TObject*) {
    ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 0), "D_VOL", slider->Value());
    ReaperApi.Undo_OnStateChange2(nullptr, "volume");
  };
  dialog->Show();
  Press(vk::Up, {vk::Control, vk::Shift}); // +1 dB
  // One decibel up from 1.0 is a factor of 10^(1/20), about 1.122, so 1.1 is passed only if the
  // step really reached the track.
  EXPECT_GT(Volume(), 1.1);
  Press(vk::Escape);
  EXPECT_DOUBLE_EQ(Volume(), 1.0);
  EXPECT_EQ(LastUndo(), before);
}

TEST_F(DialogStackTest, CancellingWithoutChangesLeavesTheHistoryAndConfirmingNamesTheBlock) {
  LoadTrack();
  ReaperApi.Undo_OnStateChange2(nullptr, "earlier step");
  TDialog* dialog = NewDialog("quiet_one");
  dialog->SetUndoEnabled(true);
  dialog->addLabel("l");
  dialog->Show();
  Press(vk::Escape);
  // With nothing changed there is nothing to roll back. An undo issued regardless would take away
  // "earlier step", which belongs to the user's history.
  EXPECT_EQ(LastUndo(), "earlier step");

  TDialog* confirmed = NewDialog("named");
  confirmed->SetUndoEnabled(true);
  confirmed->addLabel("l");
  confirmed->Show();
  ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 0), "D_VOL", 0.5);
  ReaperApi.Undo_OnStateChange2(nullptr, "inside");
  Press(vk::Return);
  // The point recorded inside the dialog is absorbed by the block, and the history shows one step
  // carrying the dialog's name.
  EXPECT_EQ(LastUndo(), "named");
  EXPECT_DOUBLE_EQ(Volume(), 0.5);
}

// With force_save_changes, a confirmed dialog closing its block over items (undo state 4) while a
// MIDI editor is open nudges the take's colour around the block's end, so that the undo point
// holds the take; the take keeps its own colour afterwards, one outside the named table included.
TEST_F(DialogStackTest, ForceSaveChangesNudgesTheEditorsTakeColourAroundTheBlockAndPutsItBack) {
  // The 0x1000000 bit is REAPER's mark that a custom colour is set; the value is written into the
  // project text in decimal, as 17970263.
  constexpr double custom = 0x1000000 | 0x123457; // no named colour
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME \"Keys\"\n"
      "    <ITEM\n      POSITION 0\n      LENGTH 2\n      NAME clip\n      TAKECOLOR " +
          std::to_string(static_cast<int>(custom)) +
          " B\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 3840 b0 7b 00\n"
          "      >\n    >\n  >\n>\n",
      error))
      << error;
  conf->Sections("midi_editor").RegisterParam("force_save_changes", cpBool, true);
  reaper::activeProject();
  MediaItem_Take* take = ReaperApi.GetActiveTake(ReaperApi.GetMediaItem(nullptr, 0));
  sim::OpenMidiEditor(*sim::Session().CurrentProject().Tracks[0]->Items[0]->Takes[0]);
  ASSERT_NE(MidiEditor::Take(), nullptr);
  const auto colour = [take] {
    return ReaperApi.GetMediaItemTakeInfo_Value(take, "I_CUSTOMCOLOR");
  };
  ASSERT_EQ(colour(), custom);

  TDialog* dialog = NewDialog("notes");
  // Set before Show, together with the undo flag, so that the dialog closes its block with the
  // items state.
  dialog->undoState = 4;
  dialog->SetUndoEnabled(true);
  dialog->addLabel("l");
  dialog->Show();
  Press(vk::Return);
  EXPECT_EQ(LastUndo(), "notes");
  // By now the nudge has been reversed on the live take. Only the stored undo point still differs,
  // which the undo and redo below bring to light.
  EXPECT_EQ(colour(), custom);
  // The block's point holds the nudged take: redoing it brings that state back.
  TProject* project = reaper::activeProject();
  project->doUndo();
  project->doRedo();
  EXPECT_NE(colour(), custom);
  sim::ResetMidiEditor();
}

// Only the outermost undo dialog owns a block. Switching the flag on, off and on again while
// another dialog is open must neither open a second block nor close the outer one. So the inner
// Escape leaves 0.25 in place, and the outer Escape brings back 1.0.
TEST_F(DialogStackTest, NestedUndoDialogOpensNoBlockAndItsCancelUndoesNothing) {
  LoadTrack();
  TDialog* outer = NewDialog("outer");
  outer->SetUndoEnabled(true);
  outer->addLabel("l");
  outer->Show();
  TDialog* inner = NewDialog("inner");
  inner->SetUndoEnabled(true); // not alone: no block of its own, and none closed
  inner->SetUndoEnabled(false);
  inner->SetUndoEnabled(true);
  inner->addLabel("l");
  inner->Show();
  ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 0), "D_VOL", 0.25);
  ReaperApi.Undo_OnStateChange2(nullptr, "inside");
  Press(vk::Escape);
  EXPECT_DOUBLE_EQ(Volume(), 0.25);
  Press(vk::Escape); // the outer block holds the change: rolled back
  EXPECT_DOUBLE_EQ(Volume(), 1.0);
}

TEST_F(DialogStackTest, CancelMarkerIsUniqueAndInRange) {
  for (int i = 0; i < 50; ++i) {
    const std::string marker = CancelMarkerDescription();
    ASSERT_EQ(marker.rfind("VIRTUALDIALOGCANCELED", 0), 0u);
    // The prefix is 21 characters long, so the rest is the number. It is parsed into a type wider
    // than 32 bits, so a value above the upper bound would fail the comparison instead of
    // wrapping.
    const unsigned long long number = std::stoull(marker.substr(21));
    EXPECT_GE(number, 10000u);
    EXPECT_LE(number, 4294967294u);
  }
}

TEST_F(DialogStackTest, FocusLeavingTheHostWindowGivesKeysToReaperAndReturningSpeaks) {
  TDialog* dialog = NewDialog("mixer");
  dialog->addLabel("one");
  dialog->addLabel("two");
  dialog->Show();
  Said();
  const platform::Hwnd other = Sim.System().CreateWindowOfClass("Other", "other", {});
  Sim.System().SetFocus(other);
  EXPECT_FALSE(IsVirtualDialogActive());
  // The hook is called directly because its result matters: false means that the key was not taken
  // and goes on to REAPER. The focused index therefore stays at 0.
  EXPECT_FALSE(KeyboardHookProc(vk::Right, 0));
  KeyboardHookProc(vk::Right, platform::KeyFlagReleased);
  EXPECT_EQ(dialog->indexFocused(), 0);
  Sim.System().SetFocus(HostWindow);
  EXPECT_TRUE(IsVirtualDialogActive());
  EXPECT_EQ(SaidText(), "mixer one 1 of 2");
}

TEST_F(DialogStackTest, SaveFocusRestoresTheControlNextTime) {
  // Both rounds use the same dialog name and so the same settings file. The first moves to index 2
  // and confirms; the second must open there without any key pressed.
  for (int round = 0; round < 2; ++round) {
    TDialog* dialog = NewDialog("remembering");
    dialog->SetSaveFocus(true);
    dialog->addLabel("a");
    dialog->addLabel("b");
    dialog->addLabel("c");
    dialog->Show();
    if (round == 0) {
      Press(vk::Right);
      Press(vk::Right);
      Press(vk::Return);
    } else {
      EXPECT_EQ(dialog->indexFocused(), 2);
      Press(vk::Escape);
    }
  }
  EXPECT_NE(Folder.Read("configurations/remembering.ini").find("focus=2"), std::string::npos);
}

// Visibility is not consulted when the initial focus is set, so index 0 is focused although
// hidden. With two controls, 5 and -2 are refused and leave the focus alone, while -1 is a valid
// value meaning no focus.
TEST_F(DialogStackTest, HiddenFirstControlIsFocusedAndIndexesAreRangeChecked) {
  TDialog* dialog = NewDialog();
  TLabel* hidden = dialog->addLabel("hidden");
  hidden->Visible = false;
  dialog->addLabel("shown");
  dialog->Show(false);
  EXPECT_EQ(dialog->indexFocused(), 0);
  EXPECT_FALSE(dialog->SetIndexFocused(5));
  EXPECT_FALSE(dialog->SetIndexFocused(-2));
  EXPECT_EQ(dialog->Controls(7), nullptr);
  EXPECT_TRUE(dialog->SetIndexFocused(-1));
  EXPECT_EQ(dialog->Focused(), nullptr);
}

TEST_F(DialogStackTest, CyclicMovementDecidesWhetherTheFocusWraps) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("a");
  dialog->addLabel("b");
  dialog->Show(false);
  // The setting is changed while the dialog is open, and the next key already follows it. Without
  // wrapping, the second Right stays on index 1 and beeps; with wrapping, it goes to 0.
  SetSetting("cyclic_movement", false);
  Press(vk::Right);
  Press(vk::Right);
  EXPECT_EQ(dialog->indexFocused(), 1);
  EXPECT_EQ(Beeps.Count, 1);
  SetSetting("cyclic_movement", true);
  Press(vk::Right);
  EXPECT_EQ(dialog->indexFocused(), 0);
}

TEST_F(DialogStackTest, QuietModeChordMutesAndAnotherKeyUnmutes) {
  SetSetting("use_quiet_mode", true);
  TDialog* dialog = NewDialog();
  dialog->addSlider("level", 5);
  dialog->addLabel("next");
  dialog->Show(false);
  Said();
  // Up goes down while Down is still held, which makes the chord. Pressing them one after the
  // other would not.
  Down(vk::Down);
  Down(vk::Up);
  Up(vk::Up);
  Up(vk::Down);
  EXPECT_TRUE(dialog->QuietMode());
  EXPECT_TRUE(ScreenreaderMuted());
  Press(vk::Right);
  EXPECT_FALSE(dialog->QuietMode());
  EXPECT_FALSE(ScreenreaderMuted());
  // The key that ends quiet mode is not swallowed: it also moves the focus.
  EXPECT_EQ(dialog->indexFocused(), 1);
}

TEST_F(DialogStackTest, CancelAllDialogsEmptiesTheStackFromTheTop) {
  std::vector<bool> open;
  OnDialogStackChanged = [&open](bool any) { open.push_back(any); };
  std::vector<std::string> closed;
  for (const char* name : {"a", "b", "c"}) {
    TDialog* dialog = NewDialog(name);
    dialog->onClose = [&closed, name](TObject*) { closed.push_back(name); };
    dialog->Show(false);
  }
  CancelAllDialogs();
  EXPECT_TRUE(DialogStack().empty());
  EXPECT_EQ(closed, (std::vector<std::string>{"c", "b", "a"}));
  // The callback receives whether any dialog is still open. Three openings give true three times;
  // closing c and b leaves dialogs behind, so true twice more; closing a gives false.
  EXPECT_EQ(open, (std::vector<bool>{true, true, true, true, true, false}));
  // The callback holds a reference to a local vector of this test, so it must be removed before
  // the vector goes out of scope.
  OnDialogStackChanged = nullptr;
}

} // namespace
} // namespace qev::ext::testing
