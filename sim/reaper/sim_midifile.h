// Standard MIDI files as the simulated REAPER imports them: the events of every track merged into
// one source's events, and the file's length in seconds by its own tempo changes.
#pragma once

#include "sim/reaper/sim_midi.h"

#include <string>
#include <string_view>

namespace qev::sim {

struct SimMidiFile {
  SimMidiEvents Events; // positions in the file's ticks per quarter note
  double Seconds = 0;   // where the last track ends, by the file's tempo (120 bpm until a change)
};

// Reads a file's bytes (format 0 or 1, ticks per quarter note). False, with the reason in
// `error`, for anything else or a file cut short.
bool ReadMidiFile(std::string_view bytes, SimMidiFile& file, std::string& error);

} // namespace qev::sim
