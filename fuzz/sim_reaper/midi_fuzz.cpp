// Reads any text as a MIDI source block: nothing may crash, and events that were read must be
// written as lines that read back as the same events and write again as the same lines. The
// block with its events replaced must read back too.
#include "fuzz/fuzz_target.h"
#include "sim/reaper/sim_midi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace midi_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_sim_midi, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::SimMidiEvents events;
  std::string error;
  if (!sim::ReadMidiEvents(text, events, error)) {
    return 0;
  }
  const std::string block = "<SOURCE MIDI\n" + sim::WriteMidiEvents(events, "  ") + ">\n";
  sim::SimMidiEvents again;
  if (!sim::ReadMidiEvents(block, again, error) ||
      again.Notes.size() != events.Notes.size() || again.CCs.size() != events.CCs.size() ||
      again.Texts.size() != events.Texts.size()) {
    std::abort();
  }
  if ("<SOURCE MIDI\n" + sim::WriteMidiEvents(again, "  ") + ">\n" != block) {
    std::abort();
  }
  // Sorting and replacing the events of the text as it stands keeps it readable.
  sim::SortMidiEvents(events);
  const std::string replaced = sim::ReplaceMidiEvents(text, events);
  sim::SimMidiEvents fromReplaced;
  if (!text.empty() && text.front() == '<' && !sim::ReadMidiEvents(replaced, fromReplaced, error)) {
    std::abort();
  }
  return 0;
}

} // namespace midi_fuzz
