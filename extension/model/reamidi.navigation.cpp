// Walking a take's notes and CCs the way the MIDI editor's commands do: from an event, from the
// active event or from the editor's cursor, within the item, optionally on one channel or pitch,
// and chord by chord, where a chord is every note within the chord window of the first.
#include "extension/model/midieditor.h"
#include "extension/model/reamidi.h"

#include <cmath>

namespace qev::ext {

namespace {

// Scans a take's events by REAPER index, reading each into a plain struct, and asks for a wrapper
// only for the one it returns. The public next and previous calls differ just in direction and
// hand over to StepNote or StepCC, which pick a starting index and tick, then look for the first
// event that passes the item range, the position test and the filters. When nothing passes and no
// event was given, the step runs once more the other way from the cursor. The first hit is the
// nearest one only while indexes follow time order.
struct TNoteRead {
  double Start = 0;
  int Channel = 0;
  int Pitch = 0;
};

bool ReadNote(MediaItem_Take* take, int index, TNoteRead& note) {
  return ReaperApi.MIDI_GetNote(take, index, nullptr, nullptr, &note.Start, nullptr,
                                &note.Channel, &note.Pitch, nullptr);
}

struct TCCRead {
  double Position = 0;
  int Status = 0;
  int Channel = 0;
  int Msg2 = 0;
  int Msg3 = 0;
};

bool ReadCC(MediaItem_Take* take, int index, TCCRead& cc) {
  return ReaperApi.MIDI_GetCC(take, index, nullptr, nullptr, &cc.Position, &cc.Status,
                              &cc.Channel, &cc.Msg2, &cc.Msg3);
}

// Whether a CC of that status belongs to the lane `number`.
bool LanePasses(int status, int msg2, int msg3, int number) {
  // Only control changes carry a controller number in msg2; for other statuses the callers' own
  // status comparison is the whole test.
  if (status != 0xB0) {
    return true;
  }
  return (number < 128 && msg2 == number) ||
         ((number & 0x100) != 0 && msg3 * 128 + msg2 == number);
}

// The plain test lets an event at cur itself through, so stepping by index can reach the next note
// of the same chord. The window test demands more than w: from 960 with w at 10, forward needs a
// start above 970 and backward one below 950.
bool Accepted(bool forward, bool chordWindow, double cur, double s, double w) {
  if (chordWindow) {
    return forward ? cur < s - w : cur > s + w;
  }
  return forward ? s >= cur : s <= cur;
}

// These values are compared directly with the sort_chord_notes setting, so they cannot be
// renumbered freely.
enum TChordSort { csAscending = 0, csDescending = 1, csNone = 2 };

// The editor's cursor in ticks. A cursor set to an event's time comes back through the tempo
// map a hair off the event's tick, which would put it before the event; events lie on whole
// ticks, so a position within a millionth of a tick is that tick.
double CursorTicks(MediaItem_Take* take) {
  const double ppq = ReaperApi.MIDI_GetPPQPosFromProjTime(take, MidiEditor::Position());
  const double tick = std::nearbyint(ppq);
  return std::fabs(ppq - tick) < 1e-6 ? tick : ppq;
}

} // namespace

TMidiNote* TMIDI::NextNote(TMidiNote* cn, bool samechan, bool chord, bool samepitch) {
  return StepNote(true, cn, samechan, chord, samepitch, false, -1, -1);
}

TMidiNote* TMIDI::prevNote(TMidiNote* cn, bool samechan, bool chord, bool samepitch) {
  return StepNote(false, cn, samechan, chord, samepitch, false, -1, -1);
}

TMidiCC* TMIDI::NextCC(TMidiCC* ce, bool samechan, bool chord) {
  return StepCC(true, ce, samechan, chord, false, -1);
}

TMidiCC* TMIDI::prevCC(TMidiCC* ce, bool samechan, bool chord) {
  return StepCC(false, ce, samechan, chord, false, -1);
}

TMidiNote* TMIDI::StepNote(bool forward, TMidiNote* cn, bool samechan, bool chord, bool samepitch,
                           bool inner, int channelFilter, int pitchFilter) {
  MediaItem_Take* take = TakeHandle();
  const int count = countNotes();
  const TRange range = ItemRange();
  const double w = MidiEditor::RoundChordPosition();
  // An active event of another kind casts to null, and then the cursor alone sets the starting
  // point.
  auto* active = inner ? nullptr : dynamic_cast<TMidiNote*>(fActiveEvent);
  const bool useActive = active != nullptr;
  const int step = forward ? 1 : -1;

  double cur = 0;
  int start = forward ? 0 : count - 1;
  const auto takeFilters = [&](const TMidiNote& from) {
    channelFilter = samechan ? from.Channel() : -1;
    pitchFilter = samepitch ? from.Pitch() : -1;
  };
  if (cn != nullptr) {
    cur = cn->PPQPosition();
    start = cn->Index() + step;
    takeFilters(*cn);
  } else {
    cur = CursorTicks(take);
    // The active note anchors the step only while the cursor is level with it or further along in
    // the step's direction. With the note at 960 and the cursor at 480, a forward step scans from
    // index 0 instead and takes no filters from the note.
    if (useActive && (forward ? cur >= active->PPQPosition() : cur <= active->PPQPosition())) {
      start = active->Index() + step;
      takeFilters(*active);
    }
  }
  const auto passesFilters = [&](const TNoteRead& note) {
    return (channelFilter < 0 || note.Channel == channelFilter) &&
           (pitchFilter < 0 || note.Pitch == pitchFilter);
  };

  for (int i = start; i >= 0 && i < count; i += step) {
    TNoteRead note;
    // The read is tested first because the fields mean nothing after a failed one. A note starting
    // exactly at End is outside the item.
    if (!ReadNote(take, i, note) || note.Start < range.Start || note.Start >= range.End ||
        !Accepted(forward, useActive && chord, cur, note.Start, w) || !passesFilters(note)) {
      continue;
    }
    int result = i;
    const int sort = MidiEditorSetting("sort_chord_notes", csAscending);
    if (chord && !samepitch && (sort == csAscending || sort == csDescending)) {
      // The highest (ascending) or lowest (descending) note of the chord among those after it.
      const double s0 = note.Start;
      int best = note.Pitch;
      double last = s0;
      for (int j = i + step; j >= 0 && j < count; j += step) {
        TNoteRead other;
        const bool read = ReadNote(take, j, other);
        if (read) {
          last = other.Start;
        }
        // Distance is measured from the first note, not the previous one, so a chord cannot grow
        // by drifting: with s0 at 960 and w at 10, a start of 970 belongs and 971 ends the loop.
        // Testing this before the filters lets a note on another channel end it too.
        if (std::fabs(s0 - last) > w) {
          break;
        }
        if (!read || !passesFilters(other)) {
          continue;
        }
        // Strict comparisons keep the first one reached among equal pitches; 60, 64, 67 in
        // ascending mode gives 67.
        if ((sort == csAscending && other.Pitch > best) ||
            (sort == csDescending && other.Pitch < best)) {
          result = j;
          best = other.Pitch;
        }
      }
    }
    return Notes(result);
  }
  // A step from a given note hands that same note back when there is nowhere to go, so a caller's
  // loop must compare the result with its argument rather than wait for null.
  if (cn != nullptr) {
    return cn;
  }
  if (inner) {
    return nullptr;
  }
  // With inner set the active event is ignored and no second turn can follow, so the recursion
  // ends after one level. The filters are passed along because that call has no event to take them
  // from. A forward step with the cursor past the last note thus lands on the last one that
  // passes.
  return StepNote(!forward, nullptr, samechan, chord, samepitch, true, channelFilter, pitchFilter);
}

TMidiCC* TMIDI::StepCC(bool forward, TMidiCC* ce, bool samechan, bool chord, bool inner,
                       int channelFilter) {
  MediaItem_Take* take = TakeHandle();
  int statusFilter = -1;
  int numberFilter = -1;
  // Left at -1, statusFilter disables the lane test, so CCs of all lanes are walked.
  if (MidiEditorSetting("cc_lane_snap", 1) != 0 && !MidiEditor::isInline()) {
    const int lane = MidiEditor::lastClickedCCLane();
    statusFilter = MidiEditor::LaneToMsg(lane);
    numberFilter = lane & 0xFF;
  }
  const int count = countCCs();
  const TRange range = ItemRange();
  const double w = MidiEditor::RoundChordPosition();
  auto* active = inner ? nullptr : dynamic_cast<TMidiCC*>(fActiveEvent);
  const bool useActive = active != nullptr;
  const int step = forward ? 1 : -1;

  double cur = 0;
  int start = forward ? 0 : count - 1;
  if (ce != nullptr) {
    cur = ce->PPQPosition();
    start = ce->Index() + step;
    channelFilter = samechan ? ce->Channel() : -1;
  } else {
    cur = CursorTicks(take);
    if (useActive && (forward ? cur >= active->PPQPosition() : cur <= active->PPQPosition())) {
      start = active->Index() + step;
      channelFilter = samechan ? active->Channel() : -1;
    }
  }
  for (int i = start; i >= 0 && i < count; i += step) {
    TCCRead cc;
    if (!ReadCC(take, i, cc) || cc.Position < range.Start || cc.Position >= range.End ||
        !Accepted(forward, useActive && chord, cur, cc.Position, w)) {
      continue;
    }
    if (channelFilter >= 0 && cc.Channel != channelFilter) {
      continue;
    }
    if (statusFilter >= 0 &&
        (cc.Status != statusFilter || !LanePasses(cc.Status, cc.Msg2, cc.Msg3, numberFilter))) {
      continue;
    }
    return CCs(i);
  }
  if (ce != nullptr) {
    return ce;
  }
  if (inner) {
    return nullptr;
  }
  // Only the channel filter needs passing on; the inner call works out the lane filter again for
  // itself.
  return StepCC(!forward, nullptr, samechan, chord, true, channelFilter);
}

int TMIDI::countCCsOf(int aNumber, int aChannel) {
  MediaItem_Take* take = TakeHandle();
  const int status = MidiEditor::LaneToMsg(aNumber);
  int count = 0;
  for (int i = 0, n = countCCs(); i < n; ++i) {
    TCCRead cc;
    // Counts over the whole take, without the item range that the steps apply; a negative aChannel
    // accepts all channels.
    if (ReadCC(take, i, cc) && cc.Status == status &&
        LanePasses(status, cc.Msg2, cc.Msg3, aNumber) &&
        (aChannel < 0 || cc.Channel == aChannel)) {
      ++count;
    }
  }
  return count;
}

} // namespace qev::ext
