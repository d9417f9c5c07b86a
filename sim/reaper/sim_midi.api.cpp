// REAPER's MIDI_* functions over a take's events: reads by index, writes that re-sort the kind
// unless told not to, inserts, deletes, selection, and positions in ticks of the take converted
// to project time along the tempo map.
#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace qev::sim {

namespace {

using ext::MediaItem_Take;

// A handle is the address of a SimTake under REAPER's type. IsLive is asked before anything reads
// through it, so a handle it does not accept ends as null here.
SimTake* AsTake(MediaItem_Take* handle) {
  auto* take = reinterpret_cast<SimTake*>(handle);
  return IsLive(take, SimKind::Take) ? take : nullptr;
}

// The events of a live MIDI take, or null.
SimMidiEvents* Events(MediaItem_Take* handle) {
  // Null also covers a live take whose source is not MIDI or could not be read. The first call
  // parses the source text; later calls get the same events, so changes made through this pointer
  // last.
  SimTake* take = AsTake(handle);
  return take != nullptr ? TakeMidi(*take) : nullptr;
}

// The pointer aims into the list itself: an insert, erase or sort can leave it dangling or on
// another event. Negative indexes are refused before the cast to an unsigned type.
template <typename T> T* At(std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size())
             ? &list[static_cast<std::size_t>(index)]
             : nullptr;
}

// REAPER keeps events on whole ticks; a position that is not a number or lies before the
// source's start is refused.
bool UsablePosition(double position) {
  // Below this limit a double still holds every whole number exactly, so a rounded position stays
  // an exact tick. Rounding is the caller's part; this does not test for whole numbers.
  return std::isfinite(position) && position >= 0 && position < 1e15;
}
bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}
// Accepts 0xA0, 0xB0, 0xC0, 0xD0 and 0xE0. The low half must be empty because the channel is a
// field of its own, joined to the status when the event is written: 0xB3 is refused, 0xB0 with
// channel 3 is right. Note statuses are refused since notes have their own list.
bool UsableStatus(int status) {
  return status >= 0xA0 && status <= 0xE0 && (status & 0x0F) == 0;
}

// Callers may pass null for each value they do not want.
template <typename T> void Put(T* out, const T& value) {
  if (out != nullptr) {
    *out = value;
  }
}

// After a change: the take's text follows, and the kind is sorted unless the caller said not
// to.
void Changed(MediaItem_Take* handle, const bool* noSort) {
  // Call this only after Events() has answered for the same handle, since neither the take nor its
  // events are tested for null here. The sort covers all three lists, and indexes held by the
  // caller may then name other events. MidiChanged only marks the take; FlushMidi rewrites the
  // text later.
  SimTake* take = AsTake(handle);
  if (noSort == nullptr || !*noSort) {
    SortMidiEvents(*TakeMidi(*take));
  }
  MidiChanged(*take);
}

// The search starts one past `after`. With events 1 and 4 selected, -1 gives 1, 1 gives 4, and 4
// gives -1. The max keeps values below -1 from becoming a huge unsigned index.
template <typename T> int NextSelected(const std::vector<T>& list, int after) {
  for (std::size_t i = static_cast<std::size_t>(std::max(after + 1, 0)); i < list.size(); ++i) {
    if (list[i].Selected) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Where the take's ticks start in the project: the item's position less the take's offset.
struct TakeTiming {
  SimTempoMap Map;
  // The project's quarter-note count at tick 0 of the take. Ticks is the number of ticks to one
  // quarter note.
  double StartQuarterNotes;
  int Ticks;
};
// The take's offset: its SOFFS line, which stands among the take's lines before its source, so
// the events (which may be megabytes) are not searched.
double StartOffset(const SimTake& take) {
  const std::string_view text = take.Text;
  // Without a source block, find gives npos and the whole text is searched.
  const std::string_view before = text.substr(0, text.find("<SOURCE"));
  const std::optional<ChunkSpan> line = FindOwnLine(before, "SOFFS");
  if (!line) {
    return 0;
  }
  const std::optional<std::string_view> word =
      ChunkLineWord(before.substr(line->Begin, line->End - line->Begin), 1);
  // The word is copied into a string because strtod needs a terminating zero, which a view into
  // the take's text does not have.
  return word ? std::strtod(std::string(*word).c_str(), nullptr) : 0;
}

TakeTiming TimingOf(SimTake& take, const SimMidiEvents& events) {
  SimItem& item = take.Owner();
  TakeTiming timing{SimTempoMap(&item.Owner().Owner()), 0, events.Ticks};
  // Tick 0 lies before the item's left edge when the take is offset: an item at 10 seconds with an
  // offset of 2 puts it at 8 seconds.
  const double start = item.Info("D_POSITION") - StartOffset(take);
  timing.StartQuarterNotes = timing.Map.QuarterNotesAt(start);
  return timing;
}

// ---- counts and reads

int MIDI_CountEvts(MediaItem_Take* tk, int* notes, int* ccs, int* texts) {
  // A take without readable MIDI counts as empty: the outputs are still set, to 0, unlike in the
  // single-event reads below, which leave theirs untouched when they fail.
  const SimMidiEvents* events = Events(tk);
  const int n = events != nullptr ? static_cast<int>(events->Notes.size()) : 0;
  const int c = events != nullptr ? static_cast<int>(events->CCs.size()) : 0;
  const int t = events != nullptr ? static_cast<int>(events->Texts.size()) : 0;
  Put(notes, n);
  Put(ccs, c);
  Put(texts, t);
  return n + c + t;
}

// Start and end are in ticks of the take, not in seconds.
bool MIDI_GetNote(MediaItem_Take* tk, int index, bool* selected, bool* muted, double* start,
                  double* end, int* chan, int* pitch, int* vel) {
  SimMidiEvents* events = Events(tk);
  const SimMidiNote* note = events != nullptr ? At(events->Notes, index) : nullptr;
  if (note == nullptr) {
    return false;
  }
  Put(selected, note->Selected);
  Put(muted, note->Muted);
  Put(start, note->Start);
  Put(end, note->End);
  Put(chan, note->Channel);
  Put(pitch, note->Pitch);
  Put(vel, note->Velocity);
  return true;
}

// The status comes back without its channel, so a controller on channel 3 gives 0xB0 and 3, not
// 0xB3.
bool MIDI_GetCC(MediaItem_Take* tk, int index, bool* selected, bool* muted, double* position,
                int* chanmsg, int* chan, int* msg2, int* msg3) {
  SimMidiEvents* events = Events(tk);
  const SimMidiCC* cc = events != nullptr ? At(events->CCs, index) : nullptr;
  if (cc == nullptr) {
    return false;
  }
  Put(selected, cc->Selected);
  Put(muted, cc->Muted);
  Put(position, cc->Position);
  Put(chanmsg, cc->Status);
  Put(chan, cc->Channel);
  Put(msg2, cc->Msg2);
  Put(msg3, cc->Msg3);
  return true;
}

bool MIDI_GetCCShape(MediaItem_Take* tk, int index, int* shape, double* tension) {
  SimMidiEvents* events = Events(tk);
  const SimMidiCC* cc = events != nullptr ? At(events->CCs, index) : nullptr;
  if (cc == nullptr) {
    return false;
  }
  Put(shape, cc->Shape);
  Put(tension, cc->Tension);
  return true;
}

// The message is copied as far as the buffer holds it; the size then tells its whole length.
bool MIDI_GetTextSysexEvt(MediaItem_Take* tk, int index, bool* selected, bool* muted,
                          double* position, int* type, char* msg, int* size) {
  SimMidiEvents* events = Events(tk);
  const SimMidiText* text = events != nullptr ? At(events->Texts, index) : nullptr;
  if (text == nullptr) {
    return false;
  }
  Put(selected, text->Selected);
  Put(muted, text->Muted);
  Put(position, text->Position);
  Put(type, text->Type);
  // The incoming size is the buffer's capacity, so it must be used before the line below
  // overwrites it. A 10-byte message with a size of 4 copies 4 bytes and reports 10. No
  // terminating zero is added, and the bytes come without the SysEx or meta framing.
  if (msg != nullptr && size != nullptr && *size > 0) {
    std::memcpy(msg, text->Message.data(),
                std::min(text->Message.size(), static_cast<std::size_t>(*size)));
  }
  Put(size, static_cast<int>(text->Message.size()));
  return true;
}

// Start with -1 and pass each answer back in to walk the selection. A result of -1 means either no
// further selected note or no MIDI take.
int MIDI_EnumSelNotes(MediaItem_Take* tk, int index) {
  SimMidiEvents* events = Events(tk);
  return events != nullptr ? NextSelected(events->Notes, index) : -1;
}
int MIDI_EnumSelCC(MediaItem_Take* tk, int index) {
  SimMidiEvents* events = Events(tk);
  return events != nullptr ? NextSelected(events->CCs, index) : -1;
}
int MIDI_EnumSelTextSysexEvts(MediaItem_Take* tk, int index) {
  SimMidiEvents* events = Events(tk);
  return events != nullptr ? NextSelected(events->Texts, index) : -1;
}

// ---- writes

bool MIDI_SetNote(MediaItem_Take* tk, int index, const bool* selected, const bool* muted,
                  const double* start, const double* end, const int* chan, const int* pitch,
                  const int* vel, const bool* noSort) {
  SimMidiEvents* events = Events(tk);
  SimMidiNote* note = events != nullptr ? At(events->Notes, index) : nullptr;
  if (note == nullptr) {
    return false;
  }
  // The edits go into a copy, which replaces the stored note only after all checks pass, so a
  // refused call changes nothing. A null argument keeps the present value.
  SimMidiNote changed = *note;
  changed.Selected = selected != nullptr ? *selected : changed.Selected;
  changed.Muted = muted != nullptr ? *muted : changed.Muted;
  if (start != nullptr) {
    // Moving the start keeps the length, as REAPER does.
    const double length = changed.End - changed.Start;
    // A note from 480 to 960 moved to 600.4 becomes 600 to 1080.
    changed.Start = std::round(*start);
    changed.End = changed.Start + length;
  }
  // This comes after the start so that an explicit end overrides the kept length: the same move
  // with an end of 700 gives 600 to 700.
  changed.End = end != nullptr ? std::round(*end) : changed.End;
  changed.Channel = chan != nullptr ? *chan : changed.Channel;
  changed.Pitch = pitch != nullptr ? *pitch : changed.Pitch;
  changed.Velocity = vel != nullptr ? *vel : changed.Velocity;
  // Velocity 0 is refused because a note-on with velocity 0 reads back as a note-off. A note of no
  // length is allowed; the writer puts its note-off after its note-on.
  if (!UsablePosition(changed.Start) || !UsablePosition(changed.End) ||
      changed.End < changed.Start || !InRange(changed.Channel, 0, 15) ||
      !InRange(changed.Pitch, 0, 127) || !InRange(changed.Velocity, 1, 127)) {
    return false;
  }
  *note = changed;
  Changed(tk, noSort);
  return true;
}

bool MIDI_InsertNote(MediaItem_Take* tk, bool selected, bool muted, double start, double end,
                     int chan, int pitch, int vel, const bool* noSort) {
  SimMidiEvents* events = Events(tk);
  // Rounding comes before the checks, so -0.3 is accepted as tick 0, while -0.6 becomes -1 and is
  // refused.
  start = std::round(start);
  end = std::round(end);
  if (events == nullptr || !UsablePosition(start) || !UsablePosition(end) || end < start ||
      !InRange(chan, 0, 15) || !InRange(pitch, 0, 127) || !InRange(vel, 1, 127) ||
      events->Notes.size() >= MaxMidiEvents) {
    return false;
  }
  // The 0 is the release velocity, which this call has no argument for.
  events->Notes.push_back({start, end, chan, pitch, vel, 0, selected, muted});
  // The source's end grows to cover the note, and deleting the note later does not pull it back.
  events->EndPosition = std::max(events->EndPosition, end);
  Changed(tk, noSort);
  return true;
}

bool MIDI_SetCC(MediaItem_Take* tk, int index, const bool* selected, const bool* muted,
                const double* position, const int* chanmsg, const int* chan, const int* msg2,
                const int* msg3, const bool* noSort) {
  SimMidiEvents* events = Events(tk);
  SimMidiCC* cc = events != nullptr ? At(events->CCs, index) : nullptr;
  if (cc == nullptr) {
    return false;
  }
  // As with notes, the merged copy is checked as a whole, so a new status is judged together with
  // the values that were kept.
  SimMidiCC changed = *cc;
  changed.Selected = selected != nullptr ? *selected : changed.Selected;
  changed.Muted = muted != nullptr ? *muted : changed.Muted;
  changed.Position = position != nullptr ? std::round(*position) : changed.Position;
  changed.Status = chanmsg != nullptr ? *chanmsg : changed.Status;
  changed.Channel = chan != nullptr ? *chan : changed.Channel;
  changed.Msg2 = msg2 != nullptr ? *msg2 : changed.Msg2;
  changed.Msg3 = msg3 != nullptr ? *msg3 : changed.Msg3;
  if (!UsablePosition(changed.Position) || !UsableStatus(changed.Status) ||
      !InRange(changed.Channel, 0, 15) || !InRange(changed.Msg2, 0, 127) ||
      !InRange(changed.Msg3, 0, 127)) {
    return false;
  }
  *cc = changed;
  Changed(tk, noSort);
  return true;
}

bool MIDI_SetCCShape(MediaItem_Take* tk, int index, int shape, double tension,
                     const bool* noSort) {
  SimMidiEvents* events = Events(tk);
  SimMidiCC* cc = events != nullptr ? At(events->CCs, index) : nullptr;
  // Shapes 0 to 5 are the ones the source reader accepts. Both values are tested before either is
  // stored, so no copy is needed.
  if (cc == nullptr || !InRange(shape, 0, 5) || !std::isfinite(tension) || tension < -1 ||
      tension > 1) {
    return false;
  }
  cc->Shape = shape;
  cc->Tension = tension;
  // The position is unchanged, but the default sort can still move events that earlier calls left
  // unsorted.
  Changed(tk, noSort);
  return true;
}

bool MIDI_InsertCC(MediaItem_Take* tk, bool selected, bool muted, double position, int chanmsg,
                   int chan, int msg2, int msg3) {
  SimMidiEvents* events = Events(tk);
  position = std::round(position);
  if (events == nullptr || !UsablePosition(position) || !UsableStatus(chanmsg) ||
      !InRange(chan, 0, 15) || !InRange(msg2, 0, 127) || !InRange(msg3, 0, 127) ||
      events->CCs.size() >= MaxMidiEvents) {
    return false;
  }
  // The two zeros are shape and tension; MIDI_SetCCShape changes them afterwards.
  events->CCs.push_back({position, chanmsg, chan, msg2, msg3, 0, 0, selected, muted});
  events->EndPosition = std::max(events->EndPosition, position);
  // This call has no noSort argument, so the lists are sorted each time and the new event's index
  // must be looked up again.
  Changed(tk, nullptr);
  return true;
}

// Type -1 is SysEx and 1 to 15 are the meta event types. A null pointer passes only with size 0,
// and the sign of the size is tested before the cast.
bool UsableText(int type, const char* bytes, int size) {
  return (type == -1 || InRange(type, 1, 15)) && size >= 0 &&
         static_cast<std::size_t>(size) <= MaxMidiMessageBytes && (bytes != nullptr || size == 0);
}

bool MIDI_SetTextSysexEvt(MediaItem_Take* tk, int index, const bool* selected, const bool* muted,
                          const double* position, const int* type, const char* msg, int size,
                          const bool* noSort) {
  SimMidiEvents* events = Events(tk);
  SimMidiText* text = events != nullptr ? At(events->Texts, index) : nullptr;
  if (text == nullptr) {
    return false;
  }
  SimMidiText changed = *text;
  changed.Selected = selected != nullptr ? *selected : changed.Selected;
  changed.Muted = muted != nullptr ? *muted : changed.Muted;
  changed.Position = position != nullptr ? std::round(*position) : changed.Position;
  changed.Type = type != nullptr ? *type : changed.Type;
  // A null message keeps the stored bytes and ignores the size. The type has been merged by now,
  // so the bytes are checked against the new type.
  if (msg != nullptr) {
    if (!UsableText(changed.Type, msg, size)) {
      return false;
    }
    // The length is passed explicitly, so zero bytes inside a message are kept.
    changed.Message.assign(msg, static_cast<std::size_t>(size));
  }
  // Checks the type again for the case without a message; null with size 0 satisfies the byte
  // tests, leaving only the type to decide.
  if (!UsablePosition(changed.Position) || !UsableText(changed.Type, nullptr, 0)) {
    return false;
  }
  *text = std::move(changed);
  Changed(tk, noSort);
  return true;
}

bool MIDI_InsertTextSysexEvt(MediaItem_Take* tk, bool selected, bool muted, double position,
                             int type, const char* bytes, int size) {
  SimMidiEvents* events = Events(tk);
  position = std::round(position);
  if (events == nullptr || !UsablePosition(position) || !UsableText(type, bytes, size) ||
      events->Texts.size() >= MaxMidiEvents) {
    return false;
  }
  // The bytes are stored without framing: the writer adds 0xF0 and 0xF7 around SysEx, or 0xFF and
  // the type before a meta event, so a caller must not include them.
  events->Texts.push_back({position, type,
                           bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size))
                                            : std::string(),
                           selected, muted});
  Changed(tk, nullptr);
  return true;
}

// The member pointer picks the list, so one body serves notes, CCs and texts.
template <typename T> bool Erase(MediaItem_Take* tk, std::vector<T> SimMidiEvents::* list,
                                 int index) {
  SimMidiEvents* events = Events(tk);
  if (events == nullptr || At(events->*list, index) == nullptr) {
    return false;
  }
  (events->*list).erase((events->*list).begin() + index);
  // Removing an event keeps the order of the rest, so no sort follows. Later indexes drop by one,
  // so a caller deleting several should go from the highest index down.
  MidiChanged(*AsTake(tk));
  return true;
}

bool MIDI_DeleteNote(MediaItem_Take* tk, int index) {
  return Erase(tk, &SimMidiEvents::Notes, index);
}
bool MIDI_DeleteCC(MediaItem_Take* tk, int index) {
  return Erase(tk, &SimMidiEvents::CCs, index);
}
bool MIDI_DeleteTextSysexEvt(MediaItem_Take* tk, int index) {
  return Erase(tk, &SimMidiEvents::Texts, index);
}

// Covers notes, CCs and texts alike; false clears the selection. The take is marked because
// selection is part of the written text, as the case of each event's flag word.
void MIDI_SelectAll(MediaItem_Take* tk, bool select) {
  SimMidiEvents* events = Events(tk);
  if (events == nullptr) {
    return;
  }
  for (SimMidiNote& note : events->Notes) {
    note.Selected = select;
  }
  for (SimMidiCC& cc : events->CCs) {
    cc.Selected = select;
  }
  for (SimMidiText& text : events->Texts) {
    text.Selected = select;
  }
  MidiChanged(*AsTake(tk));
}

// The closing step for a batch of calls made with noSort. The sort is stable, so events at the
// same tick keep their relative order.
void MIDI_Sort(MediaItem_Take* tk) {
  if (SimMidiEvents* events = Events(tk)) {
    SortMidiEvents(*events);
    MidiChanged(*AsTake(tk));
  }
}

// ---- positions

double MIDI_GetProjTimeFromPPQPos(MediaItem_Take* tk, double ppq) {
  SimTake* take = AsTake(tk);
  SimMidiEvents* events = take != nullptr ? TakeMidi(*take) : nullptr;
  if (events == nullptr) {
    return 0;
  }
  const TakeTiming timing = TimingOf(*take, *events);
  // Ticks become quarter notes before the tempo map turns them into time, so tempo changes are
  // left to the map. At 960 ticks per quarter note, tick 1440 is 1.5 quarter notes after the
  // take's start.
  return timing.Map.TimeAtQuarterNotes(timing.StartQuarterNotes + ppq / timing.Ticks);
}

double MIDI_GetPPQPosFromProjTime(MediaItem_Take* tk, double time) {
  SimTake* take = AsTake(tk);
  SimMidiEvents* events = take != nullptr ? TakeMidi(*take) : nullptr;
  if (events == nullptr) {
    return 0;
  }
  const TakeTiming timing = TimingOf(*take, *events);
  // The inverse of the conversion above: with the start at quarter note 4 and 960 ticks, a time at
  // quarter note 5.5 gives 1440. The result is not rounded, and it is negative where the map
  // counts fewer quarter notes than at the start.
  return (timing.Map.QuarterNotesAt(time) - timing.StartQuarterNotes) * timing.Ticks;
}

} // namespace

// A function needs a row in this table to be found by name. The result is an untyped pointer, so
// the caller must cast it to the function's exact signature.
void* MidiFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(MIDI_CountEvts, MIDI_CountEvts),
      QEV_SIM_FUNCTION(MIDI_GetNote, MIDI_GetNote),
      QEV_SIM_FUNCTION(MIDI_GetCC, MIDI_GetCC),
      QEV_SIM_FUNCTION(MIDI_GetCCShape, MIDI_GetCCShape),
      QEV_SIM_FUNCTION(MIDI_GetTextSysexEvt, MIDI_GetTextSysexEvt),
      QEV_SIM_FUNCTION(MIDI_EnumSelNotes, MIDI_EnumSelNotes),
      QEV_SIM_FUNCTION(MIDI_EnumSelCC, MIDI_EnumSelCC),
      QEV_SIM_FUNCTION(MIDI_EnumSelTextSysexEvts, MIDI_EnumSelTextSysexEvts),
      QEV_SIM_FUNCTION(MIDI_SetNote, MIDI_SetNote),
      QEV_SIM_FUNCTION(MIDI_InsertNote, MIDI_InsertNote),
      QEV_SIM_FUNCTION(MIDI_SetCC, MIDI_SetCC),
      QEV_SIM_FUNCTION(MIDI_SetCCShape, MIDI_SetCCShape),
      QEV_SIM_FUNCTION(MIDI_InsertCC, MIDI_InsertCC),
      QEV_SIM_FUNCTION(MIDI_SetTextSysexEvt, MIDI_SetTextSysexEvt),
      QEV_SIM_FUNCTION(MIDI_InsertTextSysexEvt, MIDI_InsertTextSysexEvt),
      QEV_SIM_FUNCTION(MIDI_DeleteNote, MIDI_DeleteNote),
      QEV_SIM_FUNCTION(MIDI_DeleteCC, MIDI_DeleteCC),
      QEV_SIM_FUNCTION(MIDI_DeleteTextSysexEvt, MIDI_DeleteTextSysexEvt),
      QEV_SIM_FUNCTION(MIDI_SelectAll, MIDI_SelectAll),
      QEV_SIM_FUNCTION(MIDI_Sort, MIDI_Sort),
      QEV_SIM_FUNCTION(MIDI_GetProjTimeFromPPQPos, MIDI_GetProjTimeFromPPQPos),
      QEV_SIM_FUNCTION(MIDI_GetPPQPosFromProjTime, MIDI_GetPPQPosFromProjTime),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
