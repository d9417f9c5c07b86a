// The sentences of what lies inside a take: stretch markers, take markers and MIDI events.
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/speaker.describe.words.h"
#include "extension/model/ureaper.h"

#include <cmath>

namespace qev::ext::describe {

// Spoken channels are compared 0-based, so -1 matches none of them and the first event has its
// channel spoken.
std::int32_t LastSpokenMidiChannel = -1;

namespace {

// Climbs five owners from the marker to the project, whose handle FormatLength needs. No step is
// checked, so the marker must still have its whole chain of owners.
ReaProject* ProjectOf(const TStretchMarker& sm) {
  return sm.Owner().Owner().Owner().Owner().Owner().Handle();
}

// The channel part of a MIDI event's sentence, spoken only when the channel changed.
void AppendChannel(std::string& s, const TMidiEvent& me) {
  if (On("midi_editor", "speak_channel") && me.Channel() != LastSpokenMidiChannel) {
    s += " " + std::to_string(me.Channel() + 1) + " " + Text("_app_channel");
    // Stored only when the channel was really spoken, so short sentences and a switched-off
    // setting leave the old value. Events on channels 0, 0 and 3 say 1, nothing, then 4.
    LastSpokenMidiChannel = me.Channel();
  }
}

// The words every MIDI event starts with: selected, muted and its number.
std::string EventHead(const TMidiEvent& me) {
  constexpr std::string_view list = "midi_editor";
  std::string s;
  if (reaper::multiselectMode() && me.Selected()) {
    // The feminine form is wanted here, which StateWord cannot give because it uses the default
    // gender.
    s += Text("_app_selected", g_female) + " ";
  }
  if (On(list, "speak_mute") && me.Muted()) {
    s += StateWord("_app_muted");
  }
  if (On(list, "speak_number")) {
    s += std::to_string(me.Index() + 1) + " ";
  }
  return s;
}

std::string NoteText(TMidiNote& note, bool mininfo) {
  std::string s = EventHead(note) + note.Name();
  if (!mininfo) {
    if (On("midi_editor", "speak_velocity")) {
      s += " " + std::to_string(note.Velocity()) + " " + Text("_app_velocity");
    }
    AppendChannel(s, note);
  }
  return s;
}

std::string CCText(TMidiCC& cc, bool mininfo) {
  constexpr int polyAftertouch = 0xA0;
  std::string s = EventHead(cc);
  // With the lane snap on, the lane already tells which controller this is.
  if (!mininfo && MidiEditorSetting("cc_lane_snap", 1) == 0) {
    s += cc.Name();
  } else {
    // Without the controller name the blank after the number would stand before the colon;
    // trimming turns "5 " into "5", so a value of 64 reads "5: 64".
    s = TrimControls(s);
  }
  s += ": " + cc.ValueStr();
  if (!mininfo) {
    // Polyphonic aftertouch has no curve shape to speak, so it is left out whatever the setting.
    if (On("midi_editor", "speak_shape") && cc.Msg() != polyAftertouch) {
      s += " " + cc.shapeStr();
    }
    AppendChannel(s, cc);
  }
  return s;
}

} // namespace

// The shift is the difference between the position and the source position. With p = 2.5 and q =
// 2.0 the text has "+" and a length of 0.5; with the two swapped it has "-" and the same length.
std::string StretchMarkerText(const TStretchMarker& sm, bool onlyshift) {
  const double p = sm.Position();
  const double q = sm.sourcePosition();
  std::string s;
  // `onlyshift` drops the number when there is a shift to tell, but an unshifted marker keeps it
  // if the setting is on.
  if (On("markers", "speak_number") && (!onlyshift || p == q)) {
    s += std::to_string(sm.Index() + 1) + " " + StateWord("_app_marker");
  }
  ReaProject* project = ProjectOf(sm);
  if (p != q) {
    s += q < p ? "+" : "-";
    // The sign has already been written, so the length is passed as an absolute value.
    s += FormatLength(project, tuDefault, !onlyshift, false, q, std::fabs(p - q));
    s += " " + Text("_app_stretch");
  }
  s = TrimControls(s);
  // Reached when the marker is unshifted and its number is not spoken: a zero length is said
  // instead of nothing.
  if (s.empty()) {
    s = TrimControls(FormatLength(project, tuDefault, false, false, 0, 0));
  }
  return s;
}

std::string TakeMarkerText(const TTakeMarker& tm) {
  constexpr std::string_view list = "markers";
  std::string s;
  if (On(list, "speak_number")) {
    s += std::to_string(tm.Index() + 1) + " ";
  }
  if (On(list, "speak_color")) {
    s += ColorWord(tm.Color()) + " ";
  }
  // The type word only stands in for a name: it is used when names are off or this one is empty,
  // whereas ProjectMarkerText can speak both.
  if (On(list, "speak_name") && !tm.Name().empty()) {
    s += tm.Name();
  } else if (On(list, "speak_type")) {
    s += Text("_app_marker");
  }
  return TrimControls(s);
}

std::string MidiEventText(TMidiEvent& me, bool mininfo) {
  if (auto* note = dynamic_cast<TMidiNote*>(&me); note != nullptr) {
    return NoteText(*note, mininfo);
  }
  if (auto* cc = dynamic_cast<TMidiCC*>(&me); cc != nullptr) {
    return CCText(*cc, mininfo);
  }
  return {};
}

void stretchMarker(TObject* sm, bool onlyshift, bool, bool flag) {
  auto* wrapper = dynamic_cast<TStretchMarker*>(sm);
  if (wrapper == nullptr) {
    Beep();
    return;
  }
  say::text(StretchMarkerText(*wrapper, onlyshift), flag);
}

void takeMarker(TObject* tm, bool, bool flag) {
  auto* wrapper = dynamic_cast<TTakeMarker*>(tm);
  if (wrapper == nullptr) {
    Beep();
    return;
  }
  // Settings can leave no part at all, and then nothing is said, not even a beep.
  if (std::string s = TakeMarkerText(*wrapper); !s.empty()) {
    say::text(s, flag);
  }
}

void midiEvent(TObject* me, bool mininfo, bool flag) {
  auto* wrapper = dynamic_cast<TMidiEvent*>(me);
  if (wrapper == nullptr) {
    say::error("_app_select_event_first", g_male, flag);
    return;
  }
  // Text and SysEx events have no sentence.
  if (dynamic_cast<TMidiTextSysEx*>(wrapper) == nullptr) {
    say::text(MidiEventText(*wrapper, mininfo), flag);
  }
}

} // namespace qev::ext::describe
