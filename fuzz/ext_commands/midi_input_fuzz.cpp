// Arbitrary device names and short messages through the MIDI input: the devices are listed and
// held as the bytes choose (the setting's entry, off, all or one device), each message is played
// into a device from the driver's side, with pauses, and REAPER's UI loop handles what was posted
// (REAPER's bindings, announcements). Nothing may crash, and the hold must end with every device
// closed.
#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "fuzz/fuzz_target.h"
#include "platform/midi_fake.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_engine.h"
#include "sim/reaper/sim_reaper.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace midi_input_fuzz {

using namespace qev;
using namespace qev::ext;

namespace {

struct TWorld {
  platform::ScopedSimWindowSystem Sim;
  sim::SimReaper Reaper{sim::SimReaper::Options{}};
  std::size_t Spoken = 0;

  TWorld() {
    if (!ImportReaperApi(Reaper.PluginInfo())) {
      std::abort();
    }
    MainHwnd = Reaper.MainWindow();
    lang = std::make_unique<TLang>();
    conf = std::make_unique<TConfigManager>("qev");
    conf->Sections("main").RegisterParam("screenreader_enabled", cpBool, true);
    SetScreenreaderMode(srComInterfaces);
    SetScreenreaderMuted(false);
    SpeechQueue = {[this](const std::string& text) { Spoken += text.size(); }, [] {}};
    InstallHooks();
  }
};

TWorld& World() {
  // Kept until the process ends: the window system outlives every input.
  static TWorld* world = new TWorld();
  return *world;
}

class TReader {
public:
  TReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fAt >= fSize; }
  std::uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  std::string Text() {
    const std::size_t length = Byte() % 40;
    std::string text;
    for (std::size_t i = 0; i < length && !Empty(); ++i) {
      text.push_back(static_cast<char>(Byte()));
    }
    return text;
  }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fAt = 0;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_midi_input, const std::uint8_t* data, std::size_t size) {
  TWorld& world = World();
  TReader in(data, size);
  std::vector<platform::FakeMidiInput::Device> devices;
  const int count = in.Byte() % 5;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t flags = in.Byte();
    devices.push_back({in.Text(), (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0});
  }
  platform::FakeMidiInput input(devices);
  platform::MidiInput* previous = platform::InstallMidiInput(&input);
  MidiHook = std::make_unique<TMidiHook>();
  TConfigSection& section = conf->Sections("virtual_dialogs");
  if (TConfigParam* old = section.ParamByName("hook_midi_device")) {
    section.FreeParam(old);
  }
  TConfigParam& setting = section.RegisterParam("hook_midi_device", cpEnum, std::int32_t{1});
  setting.addEnums(MidiHook->SettingEntries());
  setting.SetValue(std::int32_t{in.Byte() % (static_cast<int>(setting.Enums.size()) + 1)});
  MidiDeviceHookFlag = (in.Byte() & 1) != 0;
  // What the simulated REAPER records must not pile up from input to input.
  sim::ResetAudioEngine();
  if (in.Byte() % 4 == 0) {
    sim::AudioEngine().MidiBindings[{in.Byte(), in.Byte()}] = 40044;
  }
  (void)MidiHook->Hook(&MidiHookCommandHolder);
  while (!in.Empty()) {
    const std::uint8_t device = in.Byte();
    if (device == 0xFF) {
      world.Sim.System().RunFor(std::chrono::milliseconds(in.Byte() * 500));
      continue;
    }
    const std::uint32_t packed = platform::PackShortMessage(in.Byte(), in.Byte(), in.Byte());
    (void)input.Play(device % 8, packed);
    // Posts that reached no device's handle still go through the hook.
    if ((device & 0x80) != 0) {
      (void)platform::PostWindowMessage(MainHwnd, MsgMidiInput, device, packed);
    }
    world.Sim.System().RunUntilIdle();
  }
  world.Sim.System().RunFor(std::chrono::milliseconds(300));
  (void)MidiHook->Unhook(&MidiHookCommandHolder);
  if (!input.OpenDevices().empty()) {
    std::abort();
  }
  MidiHook.reset();
  platform::InstallMidiInput(previous);
  return 0;
}

} // namespace midi_input_fuzz
