// The MIDI editor's note preview: notes queued with countdowns in ticks of a 10 ms timer, played
// through StuffMIDIMessage while the editor take's track is armed for all MIDI inputs and the
// user's other armed tracks are disarmed; when the queue has been empty for 30 ticks the
// preview ends and every track gets back what it had.
#include "extension/host/reapersdk.h"
#include "extension/model/midieditor.h"
#include "extension/model/midieditor.state.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <chrono>

namespace qev::ext {

namespace {

// Previews notes through one queue that a timer works off. sendNote sounds a note at once or
// queues its note-on, and queues its note-off; ProcessPendingNotes, run by the timer, counts the
// entries down and sends them. BeginPreview must run before a note-on goes out: it reads the
// track's MIDI output, from which GetStuffMode picks the destination, and saves the track values
// that EndPreview writes back. Queue, timer flag and saved values live in the shared
// TMidiEditorState, where PreviewActive pairs the two calls.
constexpr std::uintptr_t PreviewTimerId = 1;
constexpr int LingerTicks = 30;

// Packs one message into 32 bits, a byte per part, each masked so that an oversized value cannot
// spill into its neighbour. Entry(2, 0x90, 60, 100) gives 0x643C9002: velocity 0x64, pitch 0x3C,
// status 0x90, countdown 2.
std::uint32_t Entry(int countdown, int status, int pitch, int velocity) {
  return (static_cast<std::uint32_t>(countdown) & 0xFF) |
         ((static_cast<std::uint32_t>(status) & 0xFF) << 8) |
         ((static_cast<std::uint32_t>(pitch) & 0xFF) << 16) |
         ((static_cast<std::uint32_t>(velocity) & 0xFF) << 24);
}
int Countdown(std::uint32_t entry) {
  return static_cast<int>(entry & 0xFF);
}
int Status(std::uint32_t entry) {
  return static_cast<int>((entry >> 8) & 0xFF);
}
int Data1(std::uint32_t entry) {
  return static_cast<int>((entry >> 16) & 0xFF);
}
int Data2(std::uint32_t entry) {
  return static_cast<int>((entry >> 24) & 0xFF);
}

void Stuff(int status, int data1, int data2) {
  ReaperApi.StuffMIDIMessage(MidiEditor::GetStuffMode(), status, data1, data2);
}

void EnableTimer() {
  TMidiEditorState& state = MidiState();
  // A running timer is kept, so notes sent in a row share one; without a window no timer is
  // started.
  if (state.TimerEnabled || state.TimerWindow == nullptr) {
    return;
  }
  state.TimerEnabled = true;
  platform::Windows().SetTimer(state.TimerWindow, PreviewTimerId, std::chrono::milliseconds(10),
                               [](platform::Hwnd, std::uintptr_t) {
                                 // Nothing may leave a timer callback.
                                 try {
                                   MidiEditor::ProcessPendingNotes();
                                 } catch (...) {
                                 }
                               });
}

void DisableTimer() {
  TMidiEditorState& state = MidiState();
  if (state.TimerEnabled && state.TimerWindow != nullptr) {
    platform::Windows().KillTimer(state.TimerWindow, PreviewTimerId);
  }
  state.TimerEnabled = false;
}

const TInfoProperty& TrackInfo(std::string_view name) {
  // The name must be in the track's property table, since the result of the lookup is dereferenced
  // directly.
  return *TTrack::FindInfoProperty(name);
}

std::string TrackGuid(MediaTrack* track) {
  // A null new value makes REAPER only return the current GUID and change nothing.
  const auto* guid =
      static_cast<const TGUID*>(ReaperApi.GetSetMediaTrackInfo(track, "GUID", nullptr));
  return guid != nullptr ? GuidToString(*guid) : std::string();
}

// The status byte of a channel message: the channel kept to its four bits.
int StatusByte(int kind, int channel) {
  return kind | (channel & 0x0F);
}

} // namespace

void CreatePreviewTimer() {
  TMidiEditorState& state = MidiState();
  if (state.TimerWindow == nullptr) {
    state.TimerWindow = platform::Windows().CreateHiddenWindow("qev midi preview", {});
  }
  state.TimerEnabled = false;
}

void FreePreviewTimer() {
  TMidiEditorState& state = MidiState();
  // The timer goes first, because killing it needs the window's handle.
  DisableTimer();
  if (state.TimerWindow != nullptr) {
    platform::Windows().DestroyWindow(state.TimerWindow);
  }
  state.TimerWindow = nullptr;
}

const std::vector<std::uint32_t>& MidiEditor::PendingNotes() {
  return MidiState().Pending;
}
bool MidiEditor::PreviewTimerEnabled() {
  return MidiState().TimerEnabled;
}
int MidiEditor::LingerCount() {
  return MidiState().Linger;
}
bool MidiEditor::PreviewActive() {
  return MidiState().PreviewActive;
}

void MidiEditor::StuffNoteOn(int pitch, int velocity, int channel) {
  // Mode 0 is REAPER's virtual keyboard. The note goes out at once, past the queue and
  // BeginPreview, so the caller must send the matching note-off.
  ReaperApi.StuffMIDIMessage(0, StatusByte(0x90, channel), pitch & 0xFF, velocity & 0xFF);
}

void MidiEditor::StuffNoteOff(int pitch, int velocity, int channel) {
  ReaperApi.StuffMIDIMessage(0, StatusByte(0x80, channel), pitch & 0xFF, velocity & 0xFF);
}

void MidiEditor::sendNoteOn(const std::vector<int>& pitches, int velocity, int channel) {
  for (const int pitch : pitches) {
    StuffNoteOn(pitch, velocity, channel);
  }
}

void MidiEditor::sendNoteOff(const std::vector<int>& pitches, int velocity, int channel) {
  for (const int pitch : pitches) {
    StuffNoteOff(pitch, velocity, channel);
  }
}

void MidiEditor::sendNote(int pitch, std::uint32_t duration, int velocity, int channel,
                          std::uint32_t start) {
  const auto ticks = static_cast<std::uint32_t>(
      std::max(1, RequireTake().Owner().Owner().Owner().numTicks()));
  TMidiEditorState& state = MidiState();
  // The cap of 127 leaves at least 128 steps for the note's length within the 255 that a countdown
  // byte holds.
  std::uint32_t s = std::min<std::uint32_t>(start / ticks, 127);
  // With fewer than 16 ticks per quarter note a sixteenth has no whole tick: count in ticks.
  const std::uint32_t sixteenth = std::max<std::uint32_t>(ticks / 16, 1);
  // With 960 ticks per quarter note the unit is 60 ticks, so a duration of 960 becomes 16
  // countdown steps. Shorter notes get at least 2 steps, so that the note-off never follows on the
  // very next timer pass.
  std::uint32_t n = duration / sixteenth;
  if (n < 2) {
    n = 2;
  } else if (s + n > 255) {
    n = 255 - s;
  }
  const int on = StatusByte(0x90, channel);
  if (s > 0) {
    state.Pending.push_back(Entry(static_cast<int>(s), on, pitch, velocity));
  } else {
    // Before Stuff, because the destination depends on the output that BeginPreview reads.
    BeginPreview();
    Stuff(on, pitch & 0xFF, velocity & 0xFF);
  }
  state.Pending.push_back(
      Entry(static_cast<int>(s + n), StatusByte(0x80, channel), pitch, velocity));
  // Each new note starts the wait afresh, so the tracks are not switched back and forth between
  // notes that follow closely.
  state.Linger = LingerTicks;
  EnableTimer();
}

void MidiEditor::ProcessPendingNotes() {
  TMidiEditorState& state = MidiState();
  if (state.Pending.empty()) {
    // The wait runs only while the queue is empty: 30 passes of 10 ms, about 0.3 seconds, and the
    // pass after them ends the preview.
    if (state.Linger > 0) {
      --state.Linger;
      return;
    }
    EndPreview();
    DisableTimer();
    return;
  }
  // The index moves on only past an entry that stays, since erasing shifts the next one into its
  // place. The queue keeps its order, so messages due in the same pass go out as they were queued.
  for (std::size_t i = 0; i < state.Pending.size();) {
    const std::uint32_t entry = state.Pending[i];
    if (Countdown(entry) == 0) {
      BeginPreview();
      Stuff(Status(entry), Data1(entry), Data2(entry));
      state.Pending.erase(state.Pending.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Only the countdown changes: it is not zero here, so the subtraction never borrows from the
    // status byte. 0x643C9002 becomes 0x643C9001.
    state.Pending[i] = entry - 1;
    ++i;
  }
}

int MidiEditor::GetStuffMode() {
  const int output = MidiState().PreviewOutput;
  // The low five bits of the output hold the channel and the bits above them the device, and modes
  // from 16 up address devices. An output of 67 is device 2, channel 3, and gives mode 18; a
  // negative one means no hardware output.
  return output >= 0 ? 16 + (output >> 5) : 2;
}

bool MidiEditor::HasMidiOut() {
  return MidiState().PreviewOutput >= 0;
}

void MidiEditor::BeginPreview() {
  TMidiEditorState& state = MidiState();
  if (state.PreviewActive) {
    return;
  }
  // Set before anything is read, so that later notes of the same preview return early and cannot
  // save the preview's own values as the user's.
  state.PreviewActive = true;
  TTake* take = Take();
  TProject* active = reaper::activeProject();
  state.PreviewTrack = take != nullptr ? &take->Owner().Owner() : nullptr;
  state.PreviewProject = active != nullptr ? active->Handle() : nullptr;
  if (state.PreviewTrack == nullptr) {
    return; // no take to preview through: the notes go to REAPER's virtual keyboard
  }
  TTrack& track = *state.PreviewTrack;
  state.PreviewOutput = static_cast<int>(track.GetInfo(TrackInfo("MidiHOut")));
  // A hardware output is reached directly, so no track has to be armed or disarmed.
  if (state.PreviewOutput >= 0) {
    return;
  }
  const int count = ReaperApi.CountTracks(state.PreviewProject);
  for (int i = 0; i < count; ++i) {
    MediaTrack* other = ReaperApi.GetTrack(state.PreviewProject, i);
    // The preview track is left out here; its own arming is kept in RememberedArm.
    if (other == nullptr || other == track.Handle() ||
        TruncInfo(ReaperApi.GetMediaTrackInfo_Value(other, "I_RECARM")) == 0) {
      continue;
    }
    state.Disarmed.push_back(TrackGuid(other));
    ReaperApi.SetMediaTrackInfo_Value(other, "I_RECARM", 0);
  }
  // Here and below, the old value is read before it is replaced, and written only when it differs.
  // EndPreview makes the same comparison to know what to put back.
  state.RememberedArm = track.GetInfo(TrackInfo("recArmed")) != 0;
  if (!state.RememberedArm) {
    track.SetInfo(TrackInfo("recArmed"), 1);
  }
  state.RememberedMonitoring = static_cast<int>(track.GetInfo(TrackInfo("recMonitoring")));
  if (state.RememberedMonitoring != 1) {
    track.SetInfo(TrackInfo("recMonitoring"), 1);
  }
  state.RememberedInput = static_cast<int>(track.GetInfo(TrackInfo("recInput")));
  if (state.RememberedInput != PreviewAllMidiInputs) {
    track.SetInfo(TrackInfo("recInput"), PreviewAllMidiInputs);
  }
  state.RememberedToggle =
      ModelServices.MidiEditorToggleState ? ModelServices.MidiEditorToggleState(CmdMidiStepInput)
                                          : 0;
  // The command is a toggle, so it runs only when step input is on, and EndPreview runs it again
  // under the same condition.
  if (state.RememberedToggle == 1 && ModelServices.ExecuteMidiEditorAction) {
    ModelServices.ExecuteMidiEditorAction(CmdMidiStepInput);
  }
}

void MidiEditor::EndPreview() {
  TMidiEditorState& state = MidiState();
  if (!state.PreviewActive) {
    return;
  }
  // Controllers 120, 121 and 123 are all sound off, reset all controllers and all notes off. They
  // go out while the preview's routing still stands; once the track is disarmed they might no
  // longer reach it.
  Stuff(0xB0, 120, 0);
  Stuff(0xB0, 121, 0);
  Stuff(0xB0, 123, 0);
  state.PreviewActive = false;
  // With a hardware output BeginPreview changed no track, so there is nothing to restore.
  if (state.PreviewOutput >= 0) {
    state.PreviewTrack = nullptr;
    state.PreviewProject = nullptr;
    return;
  }
  TTrack* track = state.PreviewTrack;
  if (track != nullptr && ReaperApi.ValidatePtr(track->Handle(), "MediaTrack*")) {
    if (state.RememberedToggle == 1 && ModelServices.ExecuteMidiEditorAction) {
      ModelServices.ExecuteMidiEditorAction(CmdMidiStepInput);
    }
    if (!state.RememberedArm) {
      track->SetInfo(TrackInfo("recArmed"), 0);
    }
    if (state.RememberedMonitoring != 1) {
      track->SetInfo(TrackInfo("recMonitoring"), state.RememberedMonitoring);
    }
    if (state.RememberedInput != PreviewAllMidiInputs) {
      track->SetInfo(TrackInfo("recInput"), state.RememberedInput);
    }
    const int count = ReaperApi.CountTracks(state.PreviewProject);
    // Tracks are looked up by GUID in their present order, and the walk stops once the list is
    // used up. A track deleted meanwhile simply finds no match.
    for (int i = 0; i < count && !state.Disarmed.empty(); ++i) {
      MediaTrack* other = ReaperApi.GetTrack(state.PreviewProject, i);
      if (other == nullptr) {
        continue;
      }
      const auto found = std::find(state.Disarmed.begin(), state.Disarmed.end(), TrackGuid(other));
      if (found != state.Disarmed.end()) {
        ReaperApi.SetMediaTrackInfo_Value(other, "I_RECARM", 1);
        state.Disarmed.erase(found);
      }
    }
  }
  state.Disarmed.clear();
  state.PreviewTrack = nullptr;
  state.PreviewProject = nullptr;
}

void MidiEditor::allNotesOff() {
  TMidiEditorState& state = MidiState();
  if (!state.TimerEnabled) {
    return;
  }
  for (const std::uint32_t entry : state.Pending) {
    // Only note-offs are sent; a note-on still waiting is dropped with the queue and never sounds.
    if ((Status(entry) & 0xF0) == 0x80) {
      Stuff(Status(entry), Data1(entry), Data2(entry));
    }
  }
  // Linger and the timer are left alone, so the coming passes count down and end the preview as
  // usual.
  state.Pending.clear();
}

} // namespace qev::ext
