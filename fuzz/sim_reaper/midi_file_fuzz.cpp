// Reads any bytes as a MIDI file: nothing may crash; a file that was read gives a source block
// that reads back with its notes, a length that is a number not below zero, and notes that end
// no earlier than they start.
#include "fuzz/fuzz_target.h"
#include "sim/reaper/sim_midifile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace midi_file_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_sim_midi_file, const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sim::SimMidiFile file;
  std::string error;
  if (!sim::ReadMidiFile(bytes, file, error)) {
    if (error.empty()) {
      std::abort();
    }
    return 0;
  }
  if (!std::isfinite(file.Seconds) || file.Seconds < 0) {
    std::abort();
  }
  for (const sim::SimMidiNote& note : file.Events.Notes) {
    if (note.End < note.Start || note.End > file.Events.EndPosition) {
      std::abort();
    }
  }
  const std::string block = "<SOURCE MIDI\n  HASDATA 1 " + std::to_string(file.Events.Ticks) +
                            " QN\n" + sim::WriteMidiEvents(file.Events, "  ") + ">\n";
  sim::SimMidiEvents again;
  if (!sim::ReadMidiEvents(block, again, error) || again.Notes.size() != file.Events.Notes.size()) {
    std::abort();
  }
  return 0;
}

} // namespace midi_file_fuzz
