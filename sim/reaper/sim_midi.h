// A MIDI take's events as the simulated REAPER keeps them: read from the take's <SOURCE MIDI
// block on first use, changed in place by the MIDI_* functions, and written back into the block
// before anything reads the take's text, so the item chunk and a saved project always agree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

class SimTake;

struct SimMidiNote {
  double Start = 0; // ticks from the source's start
  double End = 0;
  int Channel = 0;
  int Pitch = 0;
  int Velocity = 0;
  int OffVelocity = 0;
  bool Selected = false;
  bool Muted = false;
};

// A channel message other than a note: poly aftertouch, controller, program change, channel
// pressure or pitch bend.
struct SimMidiCC {
  double Position = 0;
  int Status = 0xB0; // the channel bits clear
  int Channel = 0;
  int Msg2 = 0;
  int Msg3 = 0;
  int Shape = 0; // 0 square, 1 linear, 2 slow, 3 fast start, 4 fast end, 5 bezier
  double Tension = 0;
  bool Selected = false;
  bool Muted = false;
};

// A SysEx message (type -1, the bytes between F0 and F7) or a meta event of type 1 to 15 (its
// text).
struct SimMidiText {
  double Position = 0;
  int Type = -1;
  std::string Message;
  bool Selected = false;
  bool Muted = false;
};

// An event line the simulated REAPER does not model (a note-off without its note-on, a system
// message), kept at its position so that nothing is lost when the events are written again.
struct SimMidiOther {
  double Position = 0;
  std::string Line; // the line without its delta: the flag word, then the bytes
};

struct SimMidiEvents {
  int Ticks = 960;        // per quarter note (the HASDATA line)
  double EndPosition = 0; // where the source ends: the closing all-notes-off event
  bool HasEnd = false;
  // In index order: the order of the source until MIDI_Sort or a sorting change.
  std::vector<SimMidiNote> Notes;
  std::vector<SimMidiCC> CCs;
  std::vector<SimMidiText> Texts;
  std::vector<SimMidiOther> Others;
};

// Bounds of what a source block may hold; a block beyond them is refused.
inline constexpr std::size_t MaxMidiEvents = 4'000'000;
inline constexpr std::size_t MaxMidiMessageBytes = 1u << 20;

// Reads the events of a <SOURCE MIDI block (its raw text, indented or not). False, with the
// line number and the reason in `error`, for an event line that is not one.
bool ReadMidiEvents(std::string_view block, SimMidiEvents& events, std::string& error);
// The event lines as REAPER writes them: positions as deltas between events in position order,
// note-offs before other events and note-ons before them at one position, the source's end
// last. Lines are unindented and end with `eol`.
std::string WriteMidiEvents(const SimMidiEvents& events, std::string_view indent = {},
                            std::string_view eol = "\n");
// The block with its event lines replaced by `events` and everything else kept as it stands.
std::string ReplaceMidiEvents(std::string_view block, const SimMidiEvents& events);

// Orders notes, CCs and text events by position (ties keep their order).
void SortMidiEvents(SimMidiEvents& events);

// What a take keeps of its events: the parsed events and whether its text is behind them.
struct SimMidiTake {
  SimMidiEvents Events;
  bool Changed = false;
  bool Unreadable = false; // the source could not be read: asked again only once it changes
};

// The take's events, read on first use; null for a take without a MIDI source or with one the
// simulated REAPER cannot read (its text is then left alone).
SimMidiEvents* TakeMidi(SimTake& take);
// Marks the take's events changed; they reach its text at the next FlushMidi.
void MidiChanged(SimTake& take);
// Writes changed events into the take's source block.
void FlushMidi(SimTake& take);

// The stand-in of a MIDI_* function, or null.
void* MidiFunction(std::string_view name);

} // namespace qev::sim
