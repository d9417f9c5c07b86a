// MIDI input on REAPER's UI thread: 10,000 posted MSG_MIDI_INPUT messages (clock, active sensing,
// notes and controllers) handled through the get-message hook with speech muted; a system message
// alone, which is offered to REAPER's bindings and dropped; and the driver-side callback, whose
// heap allocations are counted by this program's own operator new.
#include "bench/allocation_counter.h"
#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "platform/midi_fake.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {

using namespace qev;
using namespace qev::ext;

class TMidiWorld {
public:
  TMidiWorld() {
    (void)ImportReaperApi(fReaper.PluginInfo());
    MainHwnd = fReaper.MainWindow();
    lang = std::make_unique<TLang>();
    conf = std::make_unique<TConfigManager>("qev");
    conf->Sections("main").RegisterParam("screenreader_enabled", cpBool, false);
    SetScreenreaderMode(srComInterfaces);
    SetScreenreaderMuted(true);
    SpeechQueue = {[](const std::string&) {}, [] {}};
    fPrevious = platform::InstallMidiInput(&fDevices);
    MidiHook = std::make_unique<TMidiHook>();
    conf->Sections("virtual_dialogs")
        .RegisterParam("hook_midi_device", cpEnum, std::int32_t{1})
        .addEnums(MidiHook->SettingEntries());
    MidiDeviceHookFlag = true;
    (void)MidiHook->Hook(&MidiHookCommandHolder);
    InstallHooks();
  }
  ~TMidiWorld() {
    RemoveHooks();
    MidiHook.reset();
    MidiDeviceHookFlag = false;
    platform::InstallMidiInput(fPrevious);
    SpeechQueue = {};
    ScreenreaderDone();
    SetScreenreaderMode(srNone);
    conf.reset();
    lang.reset();
    MainHwnd = nullptr;
  }
  platform::SimWindowSystem& System() { return fSim.System(); }
  platform::FakeMidiInput& Devices() { return fDevices; }

private:
  platform::ScopedSimWindowSystem fSim;
  sim::SimReaper fReaper{sim::SimReaper::Options{}};
  platform::FakeMidiInput fDevices{{{"Keys"}}};
  platform::MidiInput* fPrevious = nullptr;
};

// A performance with a clock running: per 8 messages, 4 clock ticks, an active sensing, a note
// on, its note off and a controller.
std::uint32_t MixMessage(int i) {
  switch (i % 8) {
  case 4:
    return platform::PackShortMessage(0xFE, 0, 0);
  case 5:
    return platform::PackShortMessage(0x90, static_cast<std::uint8_t>(36 + i % 48), 100);
  case 6:
    return platform::PackShortMessage(0x80, static_cast<std::uint8_t>(36 + (i - 1) % 48), 0);
  case 7:
    return platform::PackShortMessage(0xB0, 1, static_cast<std::uint8_t>(i % 128));
  default:
    return platform::PackShortMessage(0xF8, 0, 0);
  }
}

void BM_MidiInputMixOf10000(benchmark::State& state) {
  TMidiWorld world;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      (void)world.Devices().Play(0, MixMessage(i));
    }
    world.System().RunUntilIdle();
  }
  state.counters["per_message_ns"] =
      benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MidiInputMixOf10000)->Unit(benchmark::kMillisecond);

void BM_MidiInputSystemMessageDropped(benchmark::State& state) {
  TMidiWorld world;
  const platform::Message clock{
      MainHwnd, MsgMidiInput, reinterpret_cast<platform::WParam>(world.Devices().HandleOf(0)),
      static_cast<platform::LParam>(platform::PackShortMessage(0xF8, 0, 0))};
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetMessageHookProc(clock));
  }
}
BENCHMARK(BM_MidiInputSystemMessageDropped)->Unit(benchmark::kNanosecond);

// The callback's own work, without the post (no main window): its allocations per message.
void BM_MidiInCallbackAllocations(benchmark::State& state) {
  TMidiWorld world;
  const platform::Hwnd window = MainHwnd;
  MainHwnd = nullptr;
  const platform::MidiInHandle handle = world.Devices().HandleOf(0);
  const std::size_t before = bench::AllocationCount();
  std::size_t calls = 0;
  for (auto _ : state) {
    MidiInCallback(handle, platform::MimData, 0, platform::PackShortMessage(0xF8, 0, 0), 0);
    ++calls;
  }
  state.counters["allocations_per_call"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(calls);
  MainHwnd = window;
}
BENCHMARK(BM_MidiInCallbackAllocations)->Unit(benchmark::kNanosecond);

} // namespace
