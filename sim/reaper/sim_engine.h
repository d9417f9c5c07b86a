// The simulated REAPER's audio engine (running or shut down, and every start and stop asked for)
// and its MIDI action bindings: a short message bound to an action runs that action, through the
// extensions' command hooks like any other.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace qev::sim {

struct AudioEngineState {
  bool Running = true;
  int Quits = 0; // Audio_Quit calls
  int Inits = 0; // Audio_Init calls
  // Bindings by status byte and first data byte; the action id.
  std::map<std::pair<std::uint8_t, std::uint8_t>, int> MidiBindings;
  // The messages offered to the bindings, packed as the system packs them.
  std::vector<std::uint32_t> MidiOffered;
};

// The state of the process's simulated REAPER (reset when a SimReaper is made).
AudioEngineState& AudioEngine();
void ResetAudioEngine();

void* EngineFunction(std::string_view name);

} // namespace qev::sim
