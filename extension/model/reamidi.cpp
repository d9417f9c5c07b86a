// The event wrappers, their lists and the take's counts, lookups, inserts and bulk changes.
#include "extension/model/reamidi.h"

#include "extension/host/speaker.format.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

#include <algorithm>
#include <array>

namespace qev::ext {

namespace {

// REAPER's name of a note or controller on the track, or the editor's words for it.
std::string TrackMidiName(TTrack& track, int pitch, int channel) {
  // Null becomes an empty string, which the callers take as the cue to ask MidiEditor for a name
  // instead.
  const char* name = ReaperApi.GetTrackMIDINoteNameEx(track.Owner().Handle(), track.Handle(),
                                                      pitch, channel);
  return name != nullptr ? std::string(name) : std::string();
}

} // namespace

// ---- the lists

template <typename TWrapper> TWrapper* TMidiEventList<TWrapper>::Lookup(TMIDI& owner, int index) {
  // The map holds iterators into the list. A std::list keeps them valid through insertion and
  // splicing, so the map needs care just where nodes are erased or indexes change. A miss builds
  // the wrapper, whose constructor loads the event.
  const auto found = fByIndex.find(index);
  if (found == fByIndex.end()) {
    fList.push_front(std::make_unique<TWrapper>(owner, index));
    fByIndex[index] = fList.begin();
    return fList.front().get();
  }
  // Positions 0 to 64 stay where they are; anything further moves to the front.
  bool nearFront = false;
  auto it = fList.begin();
  // The walk is bounded to 65 places, so a hit near the front stays cheap. A wrapper at place 10
  // is left there, while one at place 70 is relinked to the front; splicing moves the node and not
  // the wrapper, so pointers to it remain good.
  for (int position = 0; position <= 64 && it != fList.end(); ++position, ++it) {
    if (it == found->second) {
      nearFront = true;
      break;
    }
  }
  if (!nearFront) {
    fList.splice(fList.begin(), fList, found->second);
  }
  TWrapper* wrapper = found->second->get();
  // A hit is read again from REAPER, as the event may have changed since the wrapper was last
  // loaded.
  wrapper->LoadEvent(index);
  return wrapper;
}

template <typename TWrapper>
std::unique_ptr<TWrapper> TMidiEventList<TWrapper>::Remove(const TMidiEvent* wrapper) {
  // The index alone is not enough: another wrapper may hold the same index, and then nothing is
  // removed and null is returned. On a match, ownership passes to the caller, who decides when the
  // wrapper is destroyed.
  const auto found = fByIndex.find(wrapper->Index());
  if (found == fByIndex.end() || found->second->get() != wrapper) {
    return nullptr;
  }
  std::unique_ptr<TWrapper> owned = std::move(*found->second);
  // The list node goes before the map entry, because the entry holds the iterator needed to erase
  // it.
  fList.erase(found->second);
  fByIndex.erase(found);
  return owned;
}

// Closes the gap left by event k: with k = 3, wrappers at 2, 4 and 7 end up at 2, 3 and 6. The
// deleted event's own wrapper must have left the list first, or it and the next one would both
// claim index 3.
template <typename TWrapper> void TMidiEventList<TWrapper>::Deleted(int k) {
  for (auto& wrapper : fList) {
    if (wrapper->Index() > k) {
      wrapper->LoadEvent(wrapper->Index() - 1);
    }
  }
  // The map's keys are still the old indexes at this point, so it is rebuilt whole.
  Reindex();
}

// Wrappers beyond the limit are freed from the back, where those not recently brought forward
// collect. Pointers to them end here, so callers must not hold wrappers across this call.
template <typename TWrapper> void TMidiEventList<TWrapper>::ClearMemorized(std::size_t keep) {
  for (auto& wrapper : fList) {
    wrapper->Memorized = false;
  }
  while (fList.size() > keep) {
    // Taken out of the node first, so the destructor runs at the end of the pass, when the list
    // and map no longer know the wrapper.
    std::unique_ptr<TWrapper> last = std::move(fList.back());
    fByIndex.erase(last->Index());
    fList.pop_back();
  }
}

template <typename TWrapper> std::vector<int> TMidiEventList<TWrapper>::Order() const {
  std::vector<int> order;
  order.reserve(fList.size());
  for (const auto& wrapper : fList) {
    order.push_back(wrapper->Index());
  }
  return order;
}

template <typename TWrapper> void TMidiEventList<TWrapper>::Clear() {
  // The map goes first, since its iterators would dangle once the nodes are popped.
  fByIndex.clear();
  while (!fList.empty()) {
    std::unique_ptr<TWrapper> last = std::move(fList.back());
    fList.pop_back();
  }
}

template <typename TWrapper> void TMidiEventList<TWrapper>::Reindex() {
  fByIndex.clear();
  for (auto it = fList.begin(); it != fList.end(); ++it) {
    // Should two wrappers share an index, emplace keeps the first, which is the one nearer the
    // front.
    fByIndex.emplace((*it)->Index(), it);
  }
}

// The template bodies are in this file, so the kinds used elsewhere are instantiated here; a new
// event kind needs its own line.
template class TMidiEventList<TMidiNote>;
template class TMidiEventList<TMidiCC>;
template class TMidiEventList<TMidiTextSysEx>;

// ---- the base

TMidiEvent::~TMidiEvent() {
  // The owner keeps a plain pointer to its active event, so it has to be dropped before the memory
  // goes. The owner must therefore still be alive when an event is destroyed.
  if (fOwner.activeEvent() == this) {
    fOwner.ClearActiveEvent();
  }
}

MediaItem_Take* TMidiEvent::TakeHandle() const {
  return fOwner.TakeHandle();
}

// Hands REAPER the address of the take's flag, not a copy, so a write sees the flag's state at
// that moment. While it is true, sorting is put off until endUpdate.
const bool* TMidiEvent::NoSort() const {
  return &fOwner.UpdateFlag;
}

double TMidiEvent::Position() const {
  return ReaperApi.MIDI_GetProjTimeFromPPQPos(TakeHandle(), fPPQPosition);
}

// Converts to ticks and leaves the write to the event kind's own SetPPQPosition, which also
// updates the cached position.
void TMidiEvent::SetPosition(double value) {
  SetPPQPosition(ReaperApi.MIDI_GetPPQPosFromProjTime(TakeHandle(), value));
}

void TMidiEvent::Update() {
  LoadEvent(fIndex);
  // An index REAPER can no longer read leaves the event disabled, and a disabled event may not
  // remain the active one.
  if (!fEnabled && fOwner.activeEvent() == this) {
    fOwner.ClearActiveEvent();
  }
}

// ---- notes

TMidiNote::TMidiNote(TMIDI& owner, int index) : TMidiEvent(owner, index) {
  TMidiNote::LoadEvent(index);
}

// The cached fields are filled in one read, and fEnabled records whether REAPER found a note at
// this index.
void TMidiNote::LoadEvent(int index) {
  TMidiEvent::LoadEvent(index);
  fEnabled = ReaperApi.MIDI_GetNote(TakeHandle(), index, &fSelected, &fMuted, &fPPQPosition,
                                    &fEndPPQPos, &fChannel, &fPitch, &fVelocity);
}

// A null pointer means leave that field as it is, so a setter passes one address and nulls for the
// rest. Setters change their cached field after a successful write, so a refused value does not
// show up in the wrapper.
bool TMidiNote::Write(const bool* selected, const bool* muted, const double* start,
                      const double* end, const int* chan, const int* pitch, const int* vel) {
  return ReaperApi.MIDI_SetNote(TakeHandle(), fIndex, selected, muted, start, end, chan, pitch,
                                vel, NoSort());
}

bool TMidiNote::Delete() {
  if (!ReaperApi.MIDI_DeleteNote(TakeHandle(), fIndex)) {
    return false;
  }
  // This call may free the wrapper itself, so no member may be touched after it.
  fOwner.EventDeleted(*this, mcNotes);
  return true;
}

void TMidiNote::SetSelected(bool value) {
  if (Write(&value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    fSelected = value;
  }
}

void TMidiNote::SetMuted(bool value) {
  if (Write(nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    fMuted = value;
  }
}

// Moves the start and leaves the end, so the length changes: with the end at 1920, going from 960
// to 1200 shortens the note from 960 to 720 ticks.
void TMidiNote::SetPPQPosition(double value) {
  if (Write(nullptr, nullptr, &value, nullptr, nullptr, nullptr, nullptr)) {
    fPPQPosition = value;
  }
}

void TMidiNote::SetChannel(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, &value, nullptr, nullptr)) {
    fChannel = value;
  }
}

void TMidiNote::SetEndPPQPos(double value) {
  if (Write(nullptr, nullptr, nullptr, &value, nullptr, nullptr, nullptr)) {
    fEndPPQPos = value;
  }
}

double TMidiNote::endPos() const {
  return ReaperApi.MIDI_GetProjTimeFromPPQPos(TakeHandle(), fEndPPQPos);
}

void TMidiNote::SetEndPos(double value) {
  SetEndPPQPos(ReaperApi.MIDI_GetPPQPosFromProjTime(TakeHandle(), value));
}

void TMidiNote::SetPitch(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, nullptr, &value, nullptr)) {
    fPitch = value;
  }
}

void TMidiNote::SetVelocity(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value)) {
    fVelocity = value;
  }
}

std::string TMidiNote::pitchStr() const {
  // The chain of owners runs from the event's TMIDI to the take, the item and the track.
  const std::string name = TrackMidiName(fOwner.Owner().Owner().Owner(), fPitch, fChannel);
  return name.empty() ? MidiEditor::getNoteName(fPitch, fChannel) : name;
}

std::string TMidiNote::DurationStr() const {
  const double ticks = fOwner.Owner().numTicks();
  // A note as long as numTicks gives 0.25, so with 960 ticks a length of 480 gives 0.125. A tick
  // count of zero would divide by zero and gives 0 instead.
  const double d = ticks != 0 ? (fEndPPQPos - fPPQPosition) / ticks * 0.25 : 0;
  return MidiEditor::getNoteDuration(d, -1, false);
}

std::string TMidiNote::GetName() {
  const int speakDuration = MidiEditorProfileSetting("speak_duration", 0);
  std::string text = pitchStr();
  // Settings 0 to 2 add the duration; any other value leaves the pitch alone.
  if (speakDuration >= 0 && speakDuration <= 2) {
    text += " " + DurationStr();
  }
  return TrimControl(text);
}

// ---- CCs

TMidiCC::TMidiCC(TMIDI& owner, int index) : TMidiEvent(owner, index) {
  TMidiCC::LoadEvent(index);
}

void TMidiCC::LoadEvent(int index) {
  TMidiEvent::LoadEvent(index);
  // The shape is read after the event itself was found, and a failure of either read leaves the CC
  // disabled.
  fEnabled = ReaperApi.MIDI_GetCC(TakeHandle(), index, &fSelected, &fMuted, &fPPQPosition, &fMsg,
                                  &fChannel, &fMsg2, &fMsg3) &&
             ReaperApi.MIDI_GetCCShape(TakeHandle(), index, &fShape, &fBeztension);
}

bool TMidiCC::Write(const bool* selected, const bool* muted, const double* position,
                    const int* chanmsg, const int* chan, const int* msg2, const int* msg3) {
  return ReaperApi.MIDI_SetCC(TakeHandle(), fIndex, selected, muted, position, chanmsg, chan,
                              msg2, msg3, NoSort());
}

// REAPER takes shape and tension together, so SetShape passes the cached tension along and
// SetBeztension the cached shape; otherwise changing one would overwrite the other.
bool TMidiCC::WriteShape(int shape, double tension) {
  return ReaperApi.MIDI_SetCCShape(TakeHandle(), fIndex, shape, tension, NoSort());
}

bool TMidiCC::Delete() {
  if (!ReaperApi.MIDI_DeleteCC(TakeHandle(), fIndex)) {
    return false;
  }
  fOwner.EventDeleted(*this, mcCCs);
  return true;
}

void TMidiCC::SetSelected(bool value) {
  // Selecting a CC never re-sorts: the update flag is held for the one call.
  const bool previous = fOwner.UpdateFlag;
  fOwner.UpdateFlag = true;
  const bool written = Write(&value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Put back before the result is looked at, so a failed write restores it too, and a surrounding
  // update bracket keeps its true.
  fOwner.UpdateFlag = previous;
  if (written) {
    fSelected = value;
  }
}

void TMidiCC::SetMuted(bool value) {
  if (Write(nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    fMuted = value;
  }
}

void TMidiCC::SetPPQPosition(double value) {
  if (Write(nullptr, nullptr, &value, nullptr, nullptr, nullptr, nullptr)) {
    fPPQPosition = value;
  }
}

void TMidiCC::SetChannel(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, &value, nullptr, nullptr)) {
    fChannel = value;
  }
}

void TMidiCC::SetMsg(int value) {
  if (Write(nullptr, nullptr, nullptr, &value, nullptr, nullptr, nullptr)) {
    fMsg = value;
  }
}

void TMidiCC::SetMsg2(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, nullptr, &value, nullptr)) {
    fMsg2 = value;
  }
}

void TMidiCC::SetMsg3(int value) {
  if (Write(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value)) {
    fMsg3 = value;
  }
}

// For 0xA0 and 0xB0 the value is the last data byte. Other messages combine two 7-bit halves with
// the low one first: for a pitch bend, fMsg2 = 0 and fMsg3 = 64 give 8192, its centre.
int TMidiCC::Value() const {
  return fMsg == 0xA0 || fMsg == 0xB0 ? fMsg3 : fMsg3 * 128 + fMsg2;
}

void TMidiCC::SetValue(int value) {
  if (fMsg == 0xA0 || fMsg == 0xB0) {
    SetMsg3(value);
    return;
  }
  // The reverse of Value: 8193 is split into 1 and 64. The masks keep both halves within 0 to 127,
  // so bits above the fourteenth are dropped and 16384 writes 0 and 0. These are two separate
  // writes, and one can fail without the other.
  SetMsg2(value & 0x7F);
  SetMsg3((value >> 7) & 0x7F);
}

void TMidiCC::SetShape(int value) {
  if (WriteShape(value, fBeztension)) {
    fShape = value;
  }
}

void TMidiCC::SetBeztension(double value) {
  if (WriteShape(fShape, value)) {
    fBeztension = value;
  }
}

std::string TMidiCC::shapeStr() const {
  return CCShapeName(fShape);
}

std::string TMidiCC::ValueStr() const {
  return std::to_string(Value()) + " " + LangText("_app_value");
}

std::string TMidiCC::GetName() {
  switch (fMsg) {
  // Here fMsg2 is the key being pressed, so it is named as a note with its octave.
  case 0xA0:
    return LangText("_app_poly_aftertouch") + " " + MidiEditor::getNoteOctave(fMsg2, true) + " " +
           MidiEditor::getNoteName(fMsg2, fChannel);
  case 0xB0: {
    // REAPER's name lookup places controllers after the 128 notes, so controller 7 is asked for as
    // 135.
    const std::string name =
        TrackMidiName(fOwner.Owner().Owner().Owner(), fMsg2 + 128, fChannel);
    return name.empty() ? MidiEditor::getCCName(fMsg2, fChannel) : name;
  }
  case 0xC0:
    return LangText("_app_program_change");
  case 0xD0:
    return LangText("_app_channel_pressure");
  case 0xE0:
    return LangText("_app_pitch_bend");
  default:
    return std::to_string(fMsg) + " event";
  }
}

// ---- text and SysEx events

TMidiTextSysEx::TMidiTextSysEx(TMIDI& owner, int index) : TMidiEvent(owner, index) {
  TMidiTextSysEx::LoadEvent(index);
}

void TMidiTextSysEx::LoadEvent(int index) {
  TMidiEvent::LoadEvent(index);
  fMessage.assign(1024, '\0');
  // Goes in as the buffer's size and comes back as the message's length, which is how a message
  // that did not fit is noticed.
  int length = 1024;
  fEnabled = ReaperApi.MIDI_GetTextSysexEvt(TakeHandle(), index, &fSelected, &fMuted,
                                            &fPPQPosition, &fEventType, fMessage.data(), &length);
  if (fEnabled && length > 1024) {
    // The first read was cut to the buffer: read the whole message again.
    fMessage.assign(static_cast<std::size_t>(length), '\0');
    // The nulls skip the fields the first read has already filled; this pass is for the bytes
    // alone.
    fEnabled = ReaperApi.MIDI_GetTextSysexEvt(TakeHandle(), index, nullptr, nullptr, nullptr,
                                              nullptr, fMessage.data(), &length);
  }
  // Cuts the zero padding, so a 5-byte message ends with size 5. The clamp keeps a negative
  // length, or one beyond the buffer, from producing a wrong size.
  fMessage.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(fMessage.size()))));
}

// The message goes in as null with length 0, so these setters change an event's attributes and
// leave its content as it was.
bool TMidiTextSysEx::Write(const bool* selected, const bool* muted, const double* position,
                           const int* type) {
  return ReaperApi.MIDI_SetTextSysexEvt(TakeHandle(), fIndex, selected, muted, position, type,
                                        nullptr, 0, NoSort());
}

bool TMidiTextSysEx::Delete() {
  if (!ReaperApi.MIDI_DeleteTextSysexEvt(TakeHandle(), fIndex)) {
    return false;
  }
  fOwner.EventDeleted(*this, mcTextSysExs);
  return true;
}

void TMidiTextSysEx::SetSelected(bool value) {
  if (Write(&value, nullptr, nullptr, nullptr)) {
    fSelected = value;
  }
}

void TMidiTextSysEx::SetMuted(bool value) {
  if (Write(nullptr, &value, nullptr, nullptr)) {
    fMuted = value;
  }
}

void TMidiTextSysEx::SetPPQPosition(double value) {
  if (Write(nullptr, nullptr, &value, nullptr)) {
    fPPQPosition = value;
  }
}

void TMidiTextSysEx::SeteventType(int value) {
  if (Write(nullptr, nullptr, nullptr, &value)) {
    fEventType = value;
  }
}

// ---- the take's events

TMIDI::TMIDI(TTake& owner) : fOwner(owner) {}

// Emptied by hand because an event's destructor calls back into this object to check the active
// event; the lists must go while the rest still exists.
TMIDI::~TMIDI() {
  fTexts.Clear();
  fCCs.Clear();
  fNotes.Clear();
}

MediaItem_Take* TMIDI::TakeHandle() const {
  return fOwner.Handle();
}

void TMIDI::SetActiveEvent(TMidiEvent* event) {
  // Only an event's own list clears the active event when the event is freed: one of another
  // take would be left dangling here.
  if (event != nullptr && &event->Owner() != this) {
    throw EModelError("The event belongs to another take");
  }
  fActiveEvent = event;
  // The cast gives null for other event kinds and for a null event, so clearing the active event
  // does not zoom. The service may be unset and is tested before the call.
  if (dynamic_cast<TMidiNote*>(event) != nullptr &&
      MidiEditorSetting("auto_hzoom_of_event", 0) != 0 && ModelServices.ExecuteMidiEditorAction) {
    ModelServices.ExecuteMidiEditorAction(CmdMidiZoomToEvent);
  }
}

std::string TMIDI::Hash() const {
  std::array<char, 64> buffer{};
  // False asks for a hash over all of the take's events rather than its notes alone.
  if (!ReaperApi.MIDI_GetHash(TakeHandle(), false, buffer.data(), 64)) {
    return {};
  }
  // Guarantees an end for the string read below, even if REAPER filled the whole buffer.
  buffer.back() = '\0';
  return TrimControl(buffer.data());
}

int TMIDI::countNotes() const {
  int notes = 0;
  ReaperApi.MIDI_CountEvts(TakeHandle(), &notes, nullptr, nullptr);
  return notes;
}

int TMIDI::countCCs() const {
  int ccs = 0;
  ReaperApi.MIDI_CountEvts(TakeHandle(), nullptr, &ccs, nullptr);
  return ccs;
}

int TMIDI::countTextSysEx() const {
  int texts = 0;
  ReaperApi.MIDI_CountEvts(TakeHandle(), nullptr, nullptr, &texts);
  return texts;
}

// Counts the indexes REAPER can actually read, passing nulls for the fields, so no wrappers are
// built or reordered. The counts for CCs and text events work the same way.
int TMIDI::countEnabledNotes() const {
  int count = 0;
  for (int i = 0, n = countNotes(); i < n; ++i) {
    count += ReaperApi.MIDI_GetNote(TakeHandle(), i, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr)
                 ? 1
                 : 0;
  }
  return count;
}

int TMIDI::countEnabledCCs() const {
  int count = 0;
  for (int i = 0, n = countCCs(); i < n; ++i) {
    count += ReaperApi.MIDI_GetCC(TakeHandle(), i, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr)
                 ? 1
                 : 0;
  }
  return count;
}

int TMIDI::countEnabledTextSysEx() const {
  int count = 0;
  for (int i = 0, n = countTextSysEx(); i < n; ++i) {
    count += ReaperApi.MIDI_GetTextSysexEvt(TakeHandle(), i, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr)
                 ? 1
                 : 0;
  }
  return count;
}

// Starting from -1, every call gives the next selected index after the one passed in. With events
// 2 and 5 selected, the calls return 2, 5 and then a negative number, which ends the loop.
std::vector<int> TMIDI::SelectedIndexes(int (*enumerate)(MediaItem_Take*, int)) const {
  std::vector<int> indexes;
  for (int index = enumerate(TakeHandle(), -1); index >= 0;
       index = enumerate(TakeHandle(), index)) {
    indexes.push_back(index);
  }
  return indexes;
}

int TMIDI::countSelectedNotes() const {
  return static_cast<int>(SelectedIndexes(ReaperApi.MIDI_EnumSelNotes).size());
}
int TMIDI::countSelectedCCs() const {
  return static_cast<int>(SelectedIndexes(ReaperApi.MIDI_EnumSelCC).size());
}
int TMIDI::countSelectedTextSysEx() const {
  return static_cast<int>(SelectedIndexes(ReaperApi.MIDI_EnumSelTextSysexEvts).size());
}

// Built on first use and kept from then on, so its settings persist between calls.
TMidiFilter& TMIDI::Filter() {
  if (!fFilter) {
    fFilter = std::make_unique<TMidiFilter>(*this);
  }
  return *fFilter;
}

namespace {
// The index of the rank-th selected event (0-based), or -1.
int SelectedAt(MediaItem_Take* take, int (*enumerate)(MediaItem_Take*, int), int rank) {
  // With events 2 and 5 selected, rank 1 takes two steps and gives 5, while rank 2 runs out and
  // gives -1. The walk starts over on every call, so SelectedIndexes is the cheaper choice for
  // visiting a whole selection.
  if (rank < 0) {
    return -1;
  }
  int index = -1;
  for (int step = 0; step <= rank; ++step) {
    index = enumerate(take, index);
    if (index < 0) {
      return -1;
    }
  }
  return index;
}
} // namespace

TMidiNote* TMIDI::selectedNotes(int rank) {
  const int index = SelectedAt(TakeHandle(), ReaperApi.MIDI_EnumSelNotes, rank);
  return index >= 0 ? Notes(index) : nullptr;
}
TMidiCC* TMIDI::selectedCCs(int rank) {
  const int index = SelectedAt(TakeHandle(), ReaperApi.MIDI_EnumSelCC, rank);
  return index >= 0 ? CCs(index) : nullptr;
}
TMidiTextSysEx* TMIDI::selectedTextSysExs(int rank) {
  const int index = SelectedAt(TakeHandle(), ReaperApi.MIDI_EnumSelTextSysexEvts, rank);
  return index >= 0 ? TextSysExs(index) : nullptr;
}

// Times arrive in project seconds and are converted to the take's ticks. The update flag goes
// along as the no-sort argument, so notes inserted within a bracket are sorted once, by endUpdate.
bool TMIDI::insertNote(bool selected, bool muted, double startpos, double endpos, int chan,
                       int pitch, int vel) {
  MediaItem_Take* take = TakeHandle();
  return ReaperApi.MIDI_InsertNote(take, selected, muted,
                                   ReaperApi.MIDI_GetPPQPosFromProjTime(take, startpos),
                                   ReaperApi.MIDI_GetPPQPosFromProjTime(take, endpos), chan,
                                   pitch, vel, &UpdateFlag);
}

bool TMIDI::insertCC(bool selected, bool muted, double pos, int chanmsg, int chan, int msg2,
                     int msg3) {
  MediaItem_Take* take = TakeHandle();
  return ReaperApi.MIDI_InsertCC(take, selected, muted,
                                 ReaperApi.MIDI_GetPPQPosFromProjTime(take, pos), chanmsg, chan,
                                 msg2, msg3);
}

void TMIDI::endUpdate() {
  // The flag is not a counter: the first endUpdate closes the bracket, even for callers who opened
  // it twice, and further calls do nothing. Without an open bracket there is no sort.
  if (!UpdateFlag) {
    return;
  }
  UpdateFlag = false;
  ReaperApi.MIDI_Sort(TakeHandle());
}

// The limit is the take's current note count, so wrappers in excess of real notes are dropped. A
// negative count is raised to 0 first, as the cast would turn it into a huge limit.
void TMIDI::ResetNotesMemorized() {
  fNotes.ClearMemorized(static_cast<std::size_t>(std::max(countNotes(), 0)));
}
void TMIDI::ResetCCsMemorized() {
  fCCs.ClearMemorized(static_cast<std::size_t>(std::max(countCCs(), 0)));
}
void TMIDI::ResetTextSysExsMemorized() {
  fTexts.ClearMemorized(static_cast<std::size_t>(std::max(countTextSysEx(), 0)));
}
void TMIDI::ResetAllMemorized() {
  ResetNotesMemorized();
  ResetCCsMemorized();
  ResetTextSysExsMemorized();
}

void TMIDI::EventDeleted(TMidiEvent& event, TMidiCursorContext kind) {
  // Read now, because the wrapper has left its list by the time Deleted needs the index.
  const int k = event.Index();
  // The wrapper leaves its list before the others are reloaded; it is freed last, which clears
  // the active event when it was that.
  std::unique_ptr<TObject> owned;
  switch (kind) {
  case mcNotes:
    owned = fNotes.Remove(&event);
    fNotes.Deleted(k);
    break;
  case mcCCs:
    owned = fCCs.Remove(&event);
    fCCs.Deleted(k);
    break;
  case mcTextSysExs:
    owned = fTexts.Remove(&event);
    fTexts.Deleted(k);
    break;
  }
  // An event its list did not hold is not freed here, so no destructor clears the pointer and it
  // is done by hand.
  if (!owned && fActiveEvent == &event) {
    fActiveEvent = nullptr;
  }
}

// The item's edges in the take's ticks. The caller treats the range as half-open, with the end
// excluded.
TMIDI::TRange TMIDI::ItemRange() const {
  const TItem& item = fOwner.Owner();
  const double start = item.Position();
  const double end = start + item.Length();
  return {ReaperApi.MIDI_GetPPQPosFromProjTime(TakeHandle(), start),
          ReaperApi.MIDI_GetPPQPosFromProjTime(TakeHandle(), end)};
}

// A note counts by its start: one starting exactly at endpos is left out, and so is one that began
// before startpos and still sounds. A null vector asks for the count alone; otherwise matches are
// appended to what it already holds.
unsigned TMIDI::getNotesByBoundaries(std::vector<TMidiNote*>* notes, double startpos,
                                     double endpos) {
  MediaItem_Take* take = TakeHandle();
  const double startPPQ = ReaperApi.MIDI_GetPPQPosFromProjTime(take, startpos);
  const double endPPQ = ReaperApi.MIDI_GetPPQPosFromProjTime(take, endpos);
  unsigned count = 0;
  for (int i = 0, n = countNotes(); i < n; ++i) {
    double s = 0;
    if (!ReaperApi.MIDI_GetNote(take, i, nullptr, nullptr, &s, nullptr, nullptr, nullptr,
                                nullptr) ||
        s < startPPQ || s >= endPPQ) {
      continue;
    }
    if (notes != nullptr) {
      notes->push_back(Notes(i));
    }
    ++count;
  }
  return count;
}

// The first note of a pitch within the item's range stands for all others of that pitch, and its
// Data holds how many there are. Pitches 60, 64, 60 give a result of 2, with Data 2 on the first
// 60 and 1 on the 64.
unsigned TMIDI::getUniqueNotes(std::vector<TMidiNote*>* nts) {
  MediaItem_Take* take = TakeHandle();
  const TRange range = ItemRange();
  std::array<TMidiNote*, 128> slots{};
  unsigned count = 0;
  for (int i = 0, n = countNotes(); i < n; ++i) {
    double s = 0;
    int pitch = 0;
    if (!ReaperApi.MIDI_GetNote(take, i, nullptr, nullptr, &s, nullptr, nullptr, &pitch,
                                nullptr) ||
        s < range.Start || s >= range.End || pitch < 0 || pitch > 127) {
      continue;
    }
    TMidiNote*& slot = slots[static_cast<std::size_t>(pitch)];
    if (slot == nullptr) {
      slot = Notes(i);
      // Set afresh, so a count left by an earlier call is not carried on.
      slot->Data = std::int64_t{1};
      if (nts != nullptr) {
        nts->push_back(slot);
      }
      ++count;
      continue;
    }
    // If Data holds another type, get_if answers null and the count continues from 0.
    const std::int64_t* held = std::get_if<std::int64_t>(&slot->Data);
    slot->Data = (held != nullptr ? *held : 0) + 1;
  }
  return count;
}

void TMIDI::unselectAll() {
  // Goes past the wrappers, so those already held keep their old selected state until they are
  // loaded again.
  ReaperApi.MIDI_SelectAll(TakeHandle(), false);
}

namespace {
// The selected wrappers of one kind, collected in one enumeration, unselected in one bracket.
template <typename TLookup>
void UnselectAll(TMIDI& midi, const std::vector<int>& indexes, TLookup lookup) {
  // Returning early saves opening a bracket, and so a sort, when nothing is selected.
  if (indexes.empty()) {
    return;
  }
  std::vector<TMidiEvent*> wrappers;
  wrappers.reserve(indexes.size());
  // The wrappers are gathered before any write. Lookups may reorder the list but free nothing, so
  // the earlier pointers stay valid.
  for (const int index : indexes) {
    wrappers.push_back(lookup(index));
  }
  // Within the bracket REAPER does not re-sort, so the indexes the wrappers hold stay right until
  // the last one is written.
  midi.beginUpdate();
  for (TMidiEvent* wrapper : wrappers) {
    wrapper->SetSelected(false);
  }
  midi.endUpdate();
}
} // namespace

// The enumeration is complete before the first note is changed, so unselecting cannot disturb it.
// Unlike unselectAll, this goes through the wrappers, whose cached state follows.
void TMIDI::unselectAllNotes() {
  UnselectAll(*this, SelectedIndexes(ReaperApi.MIDI_EnumSelNotes),
              [this](int index) { return Notes(index); });
}
void TMIDI::unselectAllCCs() {
  UnselectAll(*this, SelectedIndexes(ReaperApi.MIDI_EnumSelCC),
              [this](int index) { return CCs(index); });
}
void TMIDI::unselectAllTextSysExs() {
  UnselectAll(*this, SelectedIndexes(ReaperApi.MIDI_EnumSelTextSysexEvts),
              [this](int index) { return TextSysExs(index); });
}

} // namespace qev::ext
