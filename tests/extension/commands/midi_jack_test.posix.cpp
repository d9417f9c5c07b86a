// The MIDI input over a real JACK server (its dummy driver, no sound card): a note played into an
// RtMidi virtual port (by the program qev_test_midi_keys) reaches the extension through the
// platform's RtMidi backend, sets the slider a dialog waits with and is spoken. jackd and RtMidi
// come from scripts/install-deps.sh.
#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/reaper_qev.h"
#include "platform/process.h"
#include "tests/extension/dialogs/dialog_fixture.h"

#include <cstdlib>
#include <unistd.h>

namespace qev::ext::testing {
namespace {

class JackMidi : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A server of this test's own: tests run side by side.
    fServer = "qevtest" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", fServer.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    std::string why;
    fJack = platform::Process::Start({"jackd", {"-n", fServer, "--no-realtime", "-d", "dummy"}},
                                     platform::ProcessOutput::Collect, &why);
    ASSERT_NE(fJack, nullptr) << "jackd is missing (scripts/install-deps.sh): " << why;
    // Up before any client touches it.
    const platform::ProcessResult up = platform::RunProcess(
        {"jack_wait", {"-w", "-s", fServer, "-t", "20"}}, std::chrono::seconds(30));
    if (up.ExitCode != std::optional<int>(0)) {
      (void)fJack->Wait(std::chrono::milliseconds(100));
      FAIL() << "the JACK server did not start: " << up.Error << up.Output << up.ErrorOutput
             << fJack->Output() << fJack->ErrorOutput();
    }

    // The keyboard's port exists once the server lists it.
    fKeyboard =
        platform::Process::Start({QEV_TEST_MIDI_KEYS, {}}, platform::ProcessOutput::Collect, &why);
    ASSERT_NE(fKeyboard, nullptr) << why;
    for (int tries = 0; tries < 250 && !KeyboardListed(); ++tries) {
      ASSERT_FALSE(fKeyboard->Wait(std::chrono::milliseconds(20)).has_value())
          << fKeyboard->ErrorOutput();
    }
    ASSERT_TRUE(KeyboardListed());

    MainHwnd = Reaper->MainWindow();
    MidiHook = std::make_unique<TMidiHook>();
    conf->Sections("virtual_dialogs")
        .RegisterParam("hook_midi_device", cpEnum, std::int32_t{1})
        .addEnums(MidiHook->SettingEntries());
    InstallHooks();
  }
  void TearDown() override {
    RemoveHooks();
    CancelAllDialogs();
    MidiHook.reset();  // closes the devices, which ends our JACK clients
    fKeyboard.reset(); // ends the keyboard, by its own process id
    if (fJack != nullptr) {
      // Asked to end, the server takes its entry out of JACK's table of servers, which has room
      // for a few only.
      fJack->Terminate();
      EXPECT_TRUE(fJack->Wait(std::chrono::seconds(10)).has_value());
      fJack.reset();
    }
    MainHwnd = nullptr;
    DialogTest::TearDown();
  }

  bool KeyboardListed() {
    const platform::ProcessResult ports =
        platform::RunProcess({"jack_lsp", {"-s", fServer}}, std::chrono::seconds(10));
    return ports.Output.find("qevkeys:keys") != std::string::npos;
  }

  std::unique_ptr<platform::Process> fJack;
  std::unique_ptr<platform::Process> fKeyboard;
  std::string fServer;
};

TEST_F(JackMidi, ANotePlayedIntoTheVirtualPortSetsTheWaitingSlider) {
  const std::vector<std::string>& names = MidiHook->DeviceNames();
  ASSERT_FALSE(names.empty());
  EXPECT_NE(names[0].find("qevkeys"), std::string::npos) << names[0];

  TDialog* dialog = NewDialog();
  TSlider* slider = dialog->addSlider("pitch", 0, {}, 0, 127, 1);
  TButton* next = dialog->addButton("next");
  slider->gotoAfterMidiHook = next;
  dialog->Show(false);
  dialog->SetFocused(slider);
  Sim.System().RunFor(std::chrono::milliseconds(500));
  ASSERT_EQ(MidiHook->HookedDialog(), dialog);
  ASSERT_FALSE(MidiHook->OpenHandles().empty());
  Said();

  // The keyboard plays the note every 20 ms; the first that arrives after the connection sets the
  // slider. The waits are on the keyboard's process.
  for (int tries = 0; tries < 250 && dialog->Focused() != next; ++tries) {
    (void)fKeyboard->Wait(std::chrono::milliseconds(20));
    Sim.System().RunUntilIdle();
  }
  ASSERT_EQ(dialog->Focused(), next) << fKeyboard->ErrorOutput();
  EXPECT_DOUBLE_EQ(slider->Value(), 64);
  const std::string heard = SaidText();
  EXPECT_NE(heard.find("64"), std::string::npos) << heard;
  EXPECT_NE(heard.find(next->Desc()), std::string::npos) << heard;
}

} // namespace
} // namespace qev::ext::testing
