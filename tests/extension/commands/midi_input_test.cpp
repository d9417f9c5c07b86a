// MIDI input in virtual time: the devices a hold opens, the messages the driver's callback posts
// and what REAPER's UI thread makes of them (REAPER's own bindings, a dialog waiting for a note,
// the announcements of the hook_midi_device command).
#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.format.h"
#include "extension/model/midieditor.h"
#include "platform/midi_fake.h"
#include "sim/reaper/sim_engine.h"
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

// Drives the MIDI hook, the dialogs and the message loop in virtual time, with a fake set of four
// devices. Holders take and release the hook, and a hold opens the devices that the
// hook_midi_device setting selects. Play hands a packed message to a device and runs the loop
// until idle, so the posted message is handled before a test looks at speech, REAPER's actions or
// the focus. MidiInput prepares the global state they share; MidiDialog adds a dialog whose
// controls wait for a note.
constexpr std::uint8_t NoteOn = 0x90, NoteOff = 0x80, Cc = 0xB0;

class MidiInput : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    MainHwnd = Reaper->MainWindow();
    Folder.Write("languages/en.lng", "[English]\n_app_velocity=velocity\n_app_event_value=value\n");
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    // The fake must be in place before the hook is asked for its entries below, because that first
    // look reads the device list and keeps it.
    fPrevious = platform::InstallMidiInput(&Devices);
    MidiHook = std::make_unique<TMidiHook>();
    // The value is an index into the entries, not a device number. Index 1 is "all", so a test
    // that leaves the setting alone opens devices 0, 1 and 3.
    TConfigParam& setting = conf->Sections("virtual_dialogs")
                                .RegisterParam("hook_midi_device", cpEnum, std::int32_t{1});
    setting.addEnums(MidiHook->SettingEntries());
    InstallHooks();
    SpeechContexts = {};
  }
  void TearDown() override {
    RemoveHooks();
    CancelAllDialogs();
    // The hook goes while the fake it opened devices on is still installed; only then does the
    // global pointer leave Devices, which dies with the fixture.
    MidiHook.reset();
    MidiDeviceHookFlag = false;
    platform::InstallMidiInput(fPrevious);
    MainHwnd = nullptr;
    DialogTest::TearDown();
  }

  // An ASSERT in a helper ends only the helper: after a refused message the calling test runs on,
  // already marked as failed.
  void Play(unsigned device, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    ASSERT_TRUE(Devices.Play(device, platform::PackShortMessage(status, data1, data2)));
    Sim.System().RunUntilIdle();
  }
  // What was said, with the blank that joins muffled texts after a context name made single.
  std::string Heard() {
    std::string text = SaidText();
    // Each pass removes one blank and searches again from the start, so longer runs shrink to one
    // as well: three blanks take two passes.
    for (auto at = text.find("  "); at != std::string::npos; at = text.find("  ")) {
      text.erase(at, 1);
    }
    return text;
  }
  std::string Note(int pitch) {
    const std::string name = Trim(MidiEditor::getNoteName(pitch, 0));
    return name.empty() ? std::to_string(pitch) : name;
  }

  // Device 1 shows that names are trimmed. Device 2 cannot be read: it is listed as "no" and gets
  // no setting entry, yet keeps its number, so "Spare" stays device 3.
  platform::FakeMidiInput Devices{{{"Keys A"}, {" Pads \t"}, {"broken", true}, {"Spare"}}};

private:
  platform::MidiInput* fPrevious = nullptr;
};

TEST_F(MidiInput, TheSettingListsEveryReadableDeviceByNumber) {
  EXPECT_EQ(MidiHook->DeviceNames(), (std::vector<std::string>{"Keys A", "Pads", "no", "Spare"}));
  EXPECT_EQ(MidiHook->SettingEntries(),
            (std::vector<std::string>{"off=-2", "all=-1", "Keys A=0", "Pads=1", "Spare=3"}));
}

TEST_F(MidiInput, TheDeviceListIsReadOnceWhenFirstNeededAndAgainOnlyOnARefresh) {
  platform::FakeMidiInput counted{{{"Keys A"}, {"Pads"}}};
  platform::MidiInput* previous = platform::InstallMidiInput(&counted);
  {
    // As at load: the hook is made, then the settings refresh it for their entries.
    TMidiHook hook;
    EXPECT_EQ(counted.ListReads(), 0);
    hook.Refresh();
    EXPECT_EQ(hook.SettingEntries().size(), 4u);
    EXPECT_TRUE(hook.Hook(&counted));
    EXPECT_EQ(hook.OpenHandles().size(), 2u);
    EXPECT_TRUE(hook.Unhook(&counted));
    // Entries, opening and closing all worked from the one list read since the refresh.
    EXPECT_EQ(counted.ListReads(), 1);
    hook.Refresh();
    EXPECT_EQ(counted.ListReads(), 2);
  }
  {
    // Without a refresh, the first look reads it.
    TMidiHook hook;
    EXPECT_EQ(hook.DeviceNames(), (std::vector<std::string>{"Keys A", "Pads"}));
    EXPECT_EQ(hook.SettingEntries().size(), 4u);
    // The second hook has no list yet, so its first look raises the count from 2 to 3 and the
    // entries reuse that list.
    EXPECT_EQ(counted.ListReads(), 3);
  }
  platform::InstallMidiInput(previous);
}

// Hook returns true for the hold that opens the devices and Unhook for the release that closes
// them. Calls that only change the count, or find the setting off, return false.
TEST_F(MidiInput, HoldsOpenAllOrTheChosenDeviceAndEachHolderReleasesOnlyItsOwn) {
  struct Case {
    int Setting;
    std::vector<unsigned> Opened;
  };
  // 0 off, 1 all, 3 "Pads=1", 4 "Spare=3".
  const Case cases[] = {{0, {}}, {1, {0, 1, 3}}, {3, {1}}, {4, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setting);
    SetSetting("hook_midi_device", c.Setting);
    EXPECT_EQ(MidiHook->Hook(&MidiHookCommandHolder), c.Setting != 0);
    EXPECT_EQ(Devices.OpenDevices(), c.Opened);
    EXPECT_EQ(MidiHook->Unhook(&MidiHookCommandHolder), c.Setting != 0);
    EXPECT_TRUE(Devices.OpenDevices().empty());
  }

  SetSetting("hook_midi_device", 1);
  EXPECT_TRUE(MidiHook->Hook(&MidiHookCommandHolder));
  EXPECT_FALSE(MidiHook->Hook(&MidiHookTrainingHolder)); // only counts
  EXPECT_FALSE(MidiHook->Hook(&MidiHookTrainingHolder)); // a holder holds once
  // Three calls but two holders: the address passed in identifies the holder, so the repeated one
  // adds nothing.
  EXPECT_EQ(MidiHook->ReferenceCount(), 2);
  // A release by someone who holds nothing (a dialog's focus change) takes nobody's hold.
  int dialogHolder = 0;
  EXPECT_FALSE(MidiHook->Unhook(&dialogHolder));
  // The command still holds, so the count drops from 2 to 1 and the devices stay open.
  EXPECT_FALSE(MidiHook->Unhook(&MidiHookTrainingHolder));
  EXPECT_EQ(Devices.OpenDevices().size(), 3u);
  EXPECT_TRUE(MidiHook->Unhook(&MidiHookCommandHolder));
  EXPECT_TRUE(Devices.OpenDevices().empty());
}

TEST_F(MidiInput, TheAudioEngineRestartsOnlyWhenItRan) {
  sim::AudioEngine().Running = true;
  MidiHook->Hook(&MidiHookCommandHolder);
  EXPECT_FALSE(sim::AudioEngine().Running);
  MidiHook->Unhook(&MidiHookCommandHolder);
  EXPECT_TRUE(sim::AudioEngine().Running);
  EXPECT_EQ(sim::AudioEngine().Inits, 1);

  // Clears the counters as well, so the zeros below belong to this round alone: a release must not
  // start an engine that was stopped before the hold.
  sim::AudioEngine() = {};
  sim::AudioEngine().Running = false;
  MidiHook->Hook(&MidiHookCommandHolder);
  MidiHook->Unhook(&MidiHookCommandHolder);
  EXPECT_EQ(sim::AudioEngine().Quits, 0);
  EXPECT_EQ(sim::AudioEngine().Inits, 0);
}

TEST_F(MidiInput, ADeviceThatFailsIsSkippedAndTheHoldStillCounts) {
  // A fails on opening, B opens but fails on starting and is closed again, C works.
  platform::FakeMidiInput failing{{{"A", false, true}, {"B", false, false, true}, {"C"}}};
  platform::InstallMidiInput(&failing);
  // The hook still keeps the list read in SetUp, so it must read the new devices before it opens
  // them.
  MidiHook->Refresh();
  EXPECT_TRUE(MidiHook->Hook(&MidiHookCommandHolder));
  EXPECT_EQ(failing.OpenDevices(), (std::vector<unsigned>{2}));
  EXPECT_EQ(failing.Calls(), (std::vector<std::string>{"open 0", "open 1", "start 1", "close 1",
                                                       "open 2", "start 2"}));
  EXPECT_TRUE(MidiHook->Unhook(&MidiHookCommandHolder));
  platform::InstallMidiInput(&Devices);
}

TEST_F(MidiInput, AMessageReaperBindsRunsItsActionUnannounced) {
  MidiDeviceHookFlag = true;
  MidiHook->Hook(&MidiHookCommandHolder);
  // The binding is keyed by status and first data byte; the velocity played below is not part of
  // it.
  sim::AudioEngine().MidiBindings[{NoteOn, 36}] = 40044;
  Play(0, NoteOn, 36, 100);
  EXPECT_TRUE(Said().empty());
  ASSERT_FALSE(Reaper->ActionsRun().empty());
  EXPECT_EQ(Reaper->ActionsRun().back().Command, 40044);
}

TEST_F(MidiInput, NotesAndControllersAreAnnouncedNamingTheDeviceOnlyWhenItChanges) {
  MidiDeviceHookFlag = true;
  MidiHook->Hook(&MidiHookCommandHolder);
  const std::string cc = Trim(MidiEditor::getCCName(7, 0));
  Play(0, NoteOn, 60, 100);
  EXPECT_EQ(Heard(), "Keys A: " + Note(60) + ": 100 velocity");
  // Same device and same note within 3 s, so only the value is left to say.
  Play(0, NoteOn, 60, 90);
  EXPECT_EQ(Heard(), "90 velocity");
  // Silent: note-on with velocity 0, note-off, system messages.
  Play(0, NoteOn, 60, 0);
  Play(0, NoteOff, 60, 64);
  // 0xF8 is MIDI's timing clock and 0xFE its active sensing, which devices may send continually;
  // speaking them would drown everything else.
  Play(0, 0xF8, 0, 0);
  Play(0, 0xFE, 0, 0);
  EXPECT_TRUE(Said().empty());
  Play(1, Cc, 7, 64);
  EXPECT_EQ(Heard(), "Pads: " + cc + ": 64 value");
  // More than 3 s after the last message the note or controller is named again; the device
  // only after more than 60 s.
  Sim.System().RunFor(3500ms);
  Play(1, Cc, 7, 65);
  EXPECT_EQ(Heard(), cc + ": 65 value");
  Sim.System().RunFor(61s);
  Play(1, Cc, 7, 66);
  EXPECT_EQ(Heard(), "Pads: " + cc + ": 66 value");
}

TEST_F(MidiInput, EveryDataMessageIsPostedAndOtherCallbackMessagesAreNot) {
  MidiHook->Hook(&MidiHookCommandHolder);
  int posted = 0;
  // Messages are counted as the loop takes them out, so the loop has to run before the count is
  // read.
  const platform::HookHandle counter = Sim.System().SetGetMessageHook(
      [&](platform::Message& m) { posted += m.message == MsgMidiInput ? 1 : 0; }, nullptr);
  Play(0, NoteOff, 60, 0);
  Play(0, 0xF8, 0, 0);
  Play(0, Cc, 1, 2);
  ASSERT_TRUE(Devices.Raise(0, platform::MimOpen, 0));
  ASSERT_TRUE(Devices.Raise(0, platform::MimClose, 0));
  Sim.System().RunUntilIdle();
  // The note-off, the clock and the controller: messages that are never spoken are still posted.
  EXPECT_EQ(posted, 3);
  // The hook refers to the local counter and must not outlive it.
  Sim.System().Unhook(counter);
}

class MidiDialog : public MidiInput {
protected:
  void SetUp() override {
    MidiInput::SetUp();
    Dialog = NewDialog();
    Volume = Dialog->addVolumeSlider("vol", 1.0);
    Plain = Dialog->addSlider("plain", 0, {}, -10, 10, 1);
    List = Dialog->addListBox("list", {"a=1", "b=2"}, 1);
    Next = Dialog->addButton("next");
    // The follow-up makes a control wait for a note and names where the focus goes afterwards.
    // Next has none, so resting on it opens no device.
    Volume->gotoAfterMidiHook = Next;
    Plain->gotoAfterMidiHook = Next;
    List->gotoAfterMidiHook = Next;
    List->OnChanged = [this](TObject*) { ++ListChanges; };
  }
  // Focuses a control and lets the focus rest on it.
  void Rest(TControl* control, platform::Duration rest = 500ms) {
    Dialog->SetFocused(control);
    Sim.System().RunFor(rest);
  }

  TDialog* Dialog = nullptr;
  TVolumeSlider* Volume = nullptr;
  TSlider* Plain = nullptr;
  TListBox* List = nullptr;
  TButton* Next = nullptr;
  int ListChanges = 0;
};

TEST_F(MidiDialog, ANoteSetsTheWaitingControlAndMovesTheFocusOn) {
  Dialog->Show(false);
  Rest(Volume);
  ASSERT_EQ(MidiHook->HookedDialog(), Dialog);
  ASSERT_EQ(Devices.OpenDevices().size(), 3u);
  // Reading the speech also empties it, so what is heard below comes from the note and the focus
  // change it causes.
  Said();
  Play(0, NoteOn, 127, 100);
  EXPECT_NEAR(Volume->Value(), DB2Val(24), 1e-9); // +24 dB, a gain of about 15.85
  EXPECT_EQ(Dialog->Focused(), Next);
  const std::string heard = SaidText();
  EXPECT_NE(heard.find("127"), std::string::npos) << heard;
  EXPECT_NE(heard.find(Next->Desc()), std::string::npos) << heard;

  Rest(Volume);
  Play(0, NoteOn, 0, 100);
  EXPECT_LT(Volume->Value(), 1e-6);

  struct Case {
    std::uint8_t Note;
    double Value;
  };
  // The ends of the pitch range meet the ends of the slider: 127 gives 10 and 0 gives -10. A
  // velocity of 1 is enough.
  for (const Case& c : {Case{127, 10}, Case{0, -10}}) {
    // The note before moved the focus to Next, so the control has to be focused and rested on
    // again.
    Rest(Plain);
    Play(1, NoteOn, c.Note, 1);
    EXPECT_DOUBLE_EQ(Plain->Value(), c.Value);
  }

  Rest(List);
  Play(0, NoteOn, 64, 50);
  // The pitch replaces the item at index 1, as both its text and its value; the other item stays.
  EXPECT_EQ(List->Items, (std::vector<std::string>{"a=1", "64=64"}));
  EXPECT_EQ(ListChanges, 1);
  EXPECT_EQ(Dialog->Focused(), Next);
}

TEST_F(MidiDialog, OnlyANoteOnWithVelocityDrivesTheDialog) {
  Dialog->Show(false);
  Rest(Plain);
  for (const std::uint32_t packed :
       {platform::PackShortMessage(NoteOn, 127, 0), platform::PackShortMessage(NoteOff, 127, 10),
        platform::PackShortMessage(Cc, 7, 127), platform::PackShortMessage(0xF8, 0, 0)}) {
    ASSERT_TRUE(Devices.Play(0, packed));
  }
  Said();
  EXPECT_DOUBLE_EQ(Plain->Value(), 0);
  EXPECT_EQ(Dialog->Focused(), Plain);
}

TEST_F(MidiDialog, AFocusThatDoesNotRestOrHasNoFollowUpTakesNothing) {
  Dialog->Show(false);
  // The two rests add up to 600 ms, yet nothing opens: a focus change starts the wait afresh.
  Rest(Volume, 300ms);
  Rest(Plain, 300ms);
  EXPECT_TRUE(Devices.OpenDevices().empty());
  Rest(Next); // no gotoAfterMidiHook
  EXPECT_TRUE(Devices.OpenDevices().empty());
  EXPECT_EQ(MidiHook->HookedDialog(), nullptr);

  SetSetting("hook_midi_device", 0);
  Rest(Volume);
  EXPECT_TRUE(Devices.OpenDevices().empty());
}

TEST_F(MidiDialog, ADialogsFocusChangeKeepsTheCommandsHoldAndClosingReleasesOnlyItsOwn) {
  MidiDeviceHookFlag = true;
  EXPECT_TRUE(MidiHook->Hook(&MidiHookCommandHolder));
  Dialog->Show(false);
  Rest(Volume);
  // One hold is the command's, the other the dialog's. Leaving the control drops the second, and
  // the devices stay open for the first.
  EXPECT_EQ(MidiHook->ReferenceCount(), 2);
  Rest(Next);
  EXPECT_EQ(MidiHook->ReferenceCount(), 1);
  EXPECT_EQ(Devices.OpenDevices().size(), 3u);
  Rest(Volume);
  Dialog->Cancel();
  EXPECT_EQ(MidiHook->ReferenceCount(), 1);
  EXPECT_EQ(MidiHook->HookedDialog(), nullptr);
  EXPECT_EQ(Devices.OpenDevices().size(), 3u);
  EXPECT_TRUE(MidiHook->Unhook(&MidiHookCommandHolder));
  EXPECT_TRUE(Devices.OpenDevices().empty());
}

} // namespace
} // namespace qev::ext::testing
