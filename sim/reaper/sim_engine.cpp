/*
 * Keeps one process-wide engine state and hands out, by name, the functions that read or change
 * it. Audio start and stop only set the running flag and count the call, even when the engine is
 * in that state already. A MIDI event is recorded, then looked up by its first two bytes, and a
 * match runs its action on the current SimReaper.
 */
#include "sim/reaper/sim_engine.h"

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_reaper.h"

namespace qev::sim {

namespace {

int AudioIsRunning() {
  return AudioEngine().Running ? 1 : 0;
}
void AudioQuit() {
  ++AudioEngine().Quits;
  AudioEngine().Running = false;
}
void AudioInit() {
  ++AudioEngine().Inits;
  AudioEngine().Running = true;
}

bool ProcessMidiEventAction(ext::TMidiEventRecord* event, ext::KbdSectionInfo*, platform::Hwnd) {
  if (event == nullptr || event->size < 1) {
    return false;
  }
  AudioEngineState& engine = AudioEngine();
  // Recorded before the lookup, so unbound messages are listed too. The first byte is lowest: 90
  // 3C 64 becomes 0x643C90.
  engine.MidiOffered.push_back(static_cast<std::uint32_t>(event->midi_message[0]) |
                               (static_cast<std::uint32_t>(event->midi_message[1]) << 8) |
                               (static_cast<std::uint32_t>(event->midi_message[2]) << 16));
  const auto bound = engine.MidiBindings.find({event->midi_message[0], event->midi_message[1]});
  if (bound == engine.MidiBindings.end()) {
    return false;
  }
  if (SimReaper* reaper = SimReaper::Current()) {
    reaper->RunAction(bound->second);
  }
  return true;
}

} // namespace

AudioEngineState& AudioEngine() {
  static AudioEngineState state;
  return state;
}

void ResetAudioEngine() {
  AudioEngine() = AudioEngineState{};
}

void* EngineFunction(std::string_view name) {
  if (name == "Audio_IsRunning") {
    return reinterpret_cast<void*>(&AudioIsRunning);
  }
  if (name == "Audio_Quit") {
    return reinterpret_cast<void*>(&AudioQuit);
  }
  if (name == "Audio_Init") {
    return reinterpret_cast<void*>(&AudioInit);
  }
  if (name == "kbd_processMidiEventActionEx") {
    return reinterpret_cast<void*>(&ProcessMidiEventAction);
  }
  return nullptr;
}

} // namespace qev::sim
