// The MIDI input over a real JACK server (its dummy driver, no sound card): a note played into an
// RtMidi virtual port reaches the extension through the platform's RtMidi backend, sets the
// slider a dialog waits with and is spoken. jackd and RtMidi come from scripts/install-deps.sh.
#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/reaper_qev.h"
#include "platform/process.h"
#include "tests/extension/dialogs/dialog_fixture.h"

#include <cstdlib>
#include <rtmidi/rtmidi_c.h>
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
    ASSERT_EQ(up.ExitCode, std::optional<int>(0)) << up.Error << up.Output << up.ErrorOutput;

    fKeyboard = rtmidi_out_create(RTMIDI_API_UNIX_JACK, "qevkeys");
    ASSERT_NE(fKeyboard, nullptr);
    ASSERT_TRUE(fKeyboard->ok) << fKeyboard->msg;
    rtmidi_open_virtual_port(fKeyboard, "keys");
    ASSERT_TRUE(fKeyboard->ok) << fKeyboard->msg;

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
    MidiHook.reset(); // closes the devices, which ends our JACK clients
    if (fKeyboard != nullptr) {
      rtmidi_out_free(fKeyboard);
    }
    fJack.reset(); // ends the server, by its own process id
    MainHwnd = nullptr;
    DialogTest::TearDown();
  }

  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const unsigned char bytes[] = {status, data1, data2};
    ASSERT_EQ(rtmidi_out_send_message(fKeyboard, bytes, 3), 0);
  }

  std::unique_ptr<platform::Process> fJack;
  RtMidiOutPtr fKeyboard = nullptr;

private:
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

  // The connection to the port completes on the server's next cycles: the note is played again
  // until it arrives, paced by waits on the server's process.
  for (int tries = 0; tries < 250 && dialog->Focused() != next; ++tries) {
    Send(0x90, 64, 100);
    (void)fJack->Wait(std::chrono::milliseconds(20));
    Sim.System().RunUntilIdle();
  }
  ASSERT_EQ(dialog->Focused(), next) << fJack->ErrorOutput();
  EXPECT_DOUBLE_EQ(slider->Value(), 64);
  const std::string heard = SaidText();
  EXPECT_NE(heard.find("64"), std::string::npos) << heard;
  EXPECT_NE(heard.find(next->Desc()), std::string::npos) << heard;
}

} // namespace
} // namespace qev::ext::testing
