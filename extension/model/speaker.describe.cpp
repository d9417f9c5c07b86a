// The sentences of tracks, items, markers, tempo markers and toggles. Every word comes from the
// language texts; which parts come is read from the current profile at each call.
#include "extension/model/speaker.describe.h"
#include "extension/model/speaker.describe.words.h"

#include "extension/host/colors.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/speaker.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reasends.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"

#include <cstdio>

namespace qev::ext::describe {

namespace {

// The item list's colour choice.
enum TItemColor { icItem = 0, icTake = 1, icNoSpeak = 2 };

// The property is looked up by name on each call and the result is dereferenced at once, so `name`
// must be one that TItem::FindInfoProperty knows. Any nonzero value counts as set.
bool InfoFlag(const TItem& itm, std::string_view name) {
  return itm.GetInfo(*TItem::FindInfoProperty(name)) != 0;
}

bool InfoFlag(const TTrack& tr, std::string_view name) {
  return tr.GetInfo(*TTrack::FindInfoProperty(name)) != 0;
}

// The blank goes in front of the count, so counts can be appended one after another behind a name
// without leaving one at the end.
void AppendCount(std::string& s, std::string_view key, int count) {
  s += " " + CountText(key, count);
}

std::string OnOffWord(bool value, TGender gender) {
  return Text(value ? "_app_on" : "_app_off", gender);
}

} // namespace

const TConfigValue& ProfileValue(std::string_view section, std::string_view key) {
  // A missing profile becomes an EConfigError naming the setting, such as "no settings profile:
  // track_list/speak_mute", instead of a null dereference.
  if (!profile) {
    throw EConfigError("no settings profile: " + std::string(section) + "/" + std::string(key));
  }
  return profile->Sections(section).GetParams(key);
}

bool On(std::string_view section, std::string_view key) {
  return ValueAsBool(ProfileValue(section, key));
}

// Without language texts the key itself is returned, so a sentence can still be built, with
// "_app_muted" standing where the word would be.
std::string Text(std::string_view key, TGender gender) {
  return lang ? lang->get(key, gender) : std::string(key);
}

// The count chooses the form of the text. In the fallback without language texts the count is lost
// and only the key comes back.
std::string CountText(std::string_view key, std::int32_t count, TGender gender) {
  return lang ? lang->getNum(key, gender, count) : std::string(key);
}

std::string StateWord(std::string_view key) {
  return Text(key) + " ";
}

// The key is composed from the colour's name, so the language texts need an "_app_" entry for each
// name getColorName can return.
std::string ColorWord(TColor color) {
  return Text("_app_" + getColorName(color));
}

// Two indexes close in from both ends: for two blanks, "Bass", a blank and a line feed they stop
// at 2 and 6, leaving "Bass". Text made only of such characters gives an empty string. The cast to
// unsigned char matters where char is signed: UTF-8 bytes from 128 up would otherwise be negative,
// count as below 33 and be cut off.
std::string TrimControls(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) < 33) {
    ++first;
  }
  while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) {
    --last;
  }
  return std::string(text.substr(first, last - first));
}

// The order is fixed: states, number, colour, name, then counts unless `mininfo` is set. Each
// state word brings its own trailing blank, each count its own leading one.
std::string TrackText(TTrack& tr, bool mininfo) {
  constexpr std::string_view list = "track_list";
  std::string s;
  if (reaper::multiselectMode() && tr.selected()) {
    s += StateWord("_app_selected");
  }
  // Mute silences the other states only when it is spoken and the track is not soloed. A track
  // both muted and soloed takes the else branch, so its solo state can be heard and its mute is
  // not mentioned; the same branch serves a muted track when speak_mute is off.
  if (On(list, "speak_mute") && tr.muted() && tr.soloed() == 0) {
    s += StateWord("_app_muted");
  } else {
    if (On(list, "speak_solo") && tr.soloed() > 0) {
      s += StateWord("_app_soloed");
    }
    if (On(list, "speak_recarmed") && InfoFlag(tr, "recArmed")) {
      s += StateWord("_app_armed");
    }
    if (On(list, "speak_phase") && InfoFlag(tr, "phase")) {
      s += StateWord("_app_phase");
    }
    if (On(list, "speak_free_mode") && InfoFlag(tr, "freeMode")) {
      s += StateWord("_app_free_mode");
    }
  }
  const bool master = tr.isMaster();
  // An unnamed track with folder depth 0 gets no number, nor does the master track. The index
  // starts at 0, so index 2 is spoken as 3.
  if (On(list, "speak_number") && !master && (tr.folderDepth() != 0 || !tr.nameIsEmpty())) {
    s += std::to_string(tr.index() + 1) + " ";
  }
  if (On(list, "speak_color") && !master) {
    s += ColorWord(tr.Color());
  }
  // The blank separates the name from the colour word, which ends without one. After a number it
  // makes a second blank, and at the very start TrimControls removes it.
  s += " " + tr.name();
  if (!mininfo) {
    if (On(list, "speak_num_of_items") && !master) {
      // A count of zero is left out rather than spoken, here and for the counts below.
      if (const int items = tr.countItems(); items > 0) {
        // The item count alone keeps a blank after it, so the next count stands two away.
        AppendCount(s, "_app_of_items", items);
        s += " ";
      }
    }
    if (On(list, "speak_num_of_sends") && !master) {
      if (const int sends = tr.Sends().Count(); sends > 0) {
        AppendCount(s, "_app_of_sends", sends);
      }
    }
    if (On(list, "speak_num_of_receives") && !master) {
      if (const int receives = tr.Receives().Count(); receives > 0) {
        AppendCount(s, "_app_of_receives", receives);
      }
    }
    // Effects and envelopes are counted for the master track too, unlike items, sends and
    // receives.
    if (On(list, "speak_num_of_fx")) {
      if (const int fx = tr.FX().Count(); fx > 0) {
        AppendCount(s, "_app_of_fx", fx);
      }
    }
    if (On(list, "speak_num_of_envelopes")) {
      if (const int envelopes = tr.Envelopes().Count(); envelopes > 0) {
        AppendCount(s, "_app_of_envelopes", envelopes);
      }
    }
  }
  return TrimControls(s);
}

std::string ItemText(TItem& itm, bool mininfo) {
  constexpr std::string_view list = "item_list";
  // An item can have no active take, so every part below that reads the take tests this pointer
  // first.
  TTake* take = itm.activeTake();
  std::string s;
  if (reaper::multiselectMode() && itm.selected()) {
    s += StateWord("_app_selected");
  }
  // A spoken mute replaces all the states in the else branch, solo included, which differs from
  // TrackText. With speak_mute off, a muted item still has its other states spoken.
  if (On(list, "speak_mute") && InfoFlag(itm, "Muted")) {
    s += StateWord("_app_muted");
  } else {
    if (On(list, "speak_solo") && itm.Soloed()) {
      s += StateWord("_app_soloed");
    }
    if (On(list, "speak_loop") && InfoFlag(itm, "Loop")) {
      s += StateWord("_app_loop");
    }
    if (On(list, "speak_all_takes_play") && InfoFlag(itm, "AllTakesPlay")) {
      s += StateWord("_app_all_takes_play");
    }
    if (On(list, "speak_locked") && itm.Locked()) {
      s += StateWord("_app_locked");
    }
    if (On(list, "speak_reverse") && take != nullptr && take->Source().reverse()) {
      s += StateWord("_app_reverse");
    }
    if (On(list, "speak_phase") && take != nullptr && take->Phase()) {
      s += StateWord("_app_phase");
    }
  }
  if (On(list, "speak_number")) {
    s += std::to_string(itm.index() + 1) + " ";
  }
  // This setting is a number, not a switch: 0 speaks the item's colour, 1 the active take's, and
  // other values speak none. An item without a take therefore has no colour word under 1.
  const std::int32_t color = ValueAsInt(ProfileValue(list, "speak_color"));
  if (take != nullptr) {
    if (color == icItem) {
      s += ColorWord(itm.Color()) + " ";
    } else if (color == icTake) {
      s += ColorWord(take->Color()) + " ";
    }
    if (take->isMIDI()) {
      s += take->isLilypond() ? "LilyPond " : "MIDI ";
    }
    s += take->name();
  } else {
    if (color == icItem) {
      s += " " + ColorWord(itm.Color());
    }
    s += " " + Text("_app_empty");
  }
  if (!mininfo) {
    if (On(list, "speak_num_of_takes")) {
      if (const int takes = itm.countTakes(); takes > 0) {
        AppendCount(s, "_app_of_takes", takes);
      }
    }
    // The effects and envelopes counted here belong to the active take, so an empty item has
    // neither count.
    if (take != nullptr && On(list, "speak_num_of_fx")) {
      if (const int fx = take->FX().Count(); fx > 0) {
        AppendCount(s, "_app_of_fx", fx);
      }
    }
    if (take != nullptr && On(list, "speak_num_of_envelopes")) {
      if (const int envelopes = take->Envelopes().Count(); envelopes > 0) {
        AppendCount(s, "_app_of_envelopes", envelopes);
      }
    }
  }
  return s;
}

// Each part ends in a blank and the last one is trimmed off. With all four settings off the result
// is empty, which SpeakMarker takes as nothing to say.
std::string ProjectMarkerText(const TProjectMarker& mr, std::string_view typeWord) {
  constexpr std::string_view list = "markers";
  std::string s;
  if (On(list, "speak_number")) {
    s += std::to_string(mr.Number()) + " ";
  }
  if (On(list, "speak_color")) {
    s += ColorWord(mr.Color()) + " ";
  }
  if (On(list, "speak_type")) {
    s += StateWord(typeWord);
  }
  if (On(list, "speak_name")) {
    // Trimming before the test makes a name of blanks alone count as missing, so "_app_noname" is
    // spoken for it.
    const std::string name = TrimControls(mr.Name());
    s += name.empty() ? StateWord("_app_noname") : name + " ";
  }
  return TrimControls(s);
}

std::string TempoMarkerText(const TTempoMarker& mr, bool mininfo) {
  char bpm[64];
  // Two decimals are always given, so a tempo of 120 is spoken as "120.00".
  std::snprintf(bpm, sizeof(bpm), "%0.2f", mr.BPM());
  std::string s = std::string(bpm) + " " + Text("_app_tempo");
  if (!mininfo) {
    // The pair is spoken as X/Y, for example "3/4", only when both numbers are above zero.
    if (mr.X() > 0 && mr.Y() > 0) {
      s += " " + std::to_string(mr.X()) + "/" + std::to_string(mr.Y());
    }
    s += " " + Text(mr.LinearTempo() ? "_app_linear" : "_app_nolinear");
  }
  return TrimControls(s);
}

void track(TObject* tr, bool mininfo, bool flag) {
  // The cast gives null both for a null pointer and for an object of another class, so one test
  // covers both.
  auto* wrapper = dynamic_cast<TTrack*>(tr);
  if (wrapper == nullptr) {
    say::error("_app_select_track_first", g_male, flag);
    return;
  }
  say::text(TrackText(*wrapper, mininfo), flag);
}

void item(TObject* itm, bool mininfo, bool flag) {
  auto* wrapper = dynamic_cast<TItem*>(itm);
  if (wrapper == nullptr) {
    say::error("_app_select_item_first", g_male, flag);
    return;
  }
  say::text(ItemText(*wrapper, mininfo), flag);
}

namespace {

void SpeakMarker(const TProjectMarker* marker, std::string_view typeWord, bool flag) {
  if (marker == nullptr) {
    Beep();
    return;
  }
  // An empty sentence is dropped silently; the beep is kept for a missing or wrong object.
  if (std::string s = ProjectMarkerText(*marker, typeWord); !s.empty()) {
    say::text(s, flag);
  }
}

} // namespace

void projectMarker(TObject* mr, bool, bool flag) {
  // A region is a kind of marker, and is described as one here.
  SpeakMarker(dynamic_cast<TProjectMarker*>(mr), "_app_marker", flag);
}

// The cast is narrower than in projectMarker: a plain marker passed here ends in the beep. The
// second parameter has no effect on the sentence.
void projectRegion(TObject* rg, bool, bool flag) {
  SpeakMarker(dynamic_cast<TProjectRegion*>(rg), "_app_region", flag);
}

void tempoMarker(TObject* mr, bool mininfo, bool flag) {
  auto* wrapper = dynamic_cast<TTempoMarker*>(mr);
  if (wrapper == nullptr) {
    Beep();
    return;
  }
  say::text(TempoMarkerText(*wrapper, mininfo), flag);
}

void toggle(const TCommandView* cmd, const std::string& desc, TGender gend, bool flag) {
  if (cmd == nullptr) {
    return;
  }
  // A command without an on/off state is spoken by its short description alone, before any toggle
  // setting is read.
  if (!cmd->isToggled()) {
    say::text(cmd->ShortDesc(), flag);
    return;
  }
  const bool state = cmd->Toggle();
  // With names switched off only the state word is left, and it takes the neuter form because no
  // noun follows for it to agree with.
  if (!On("main", "speak_toggle_names")) {
    say::text(OnOffWord(state, g_neuter), flag);
    return;
  }
  // `desc` is the ending of a language key, not spoken text, and `gend` makes the state word agree
  // with it. When it is empty, the command's own toggle description is used instead.
  if (!desc.empty()) {
    say::text(OnOffWord(state, gend) + " " + Text("_app_" + desc, gend), flag);
    return;
  }
  say::text(OnOffWord(state, gend) + " " + cmd->ToggleDesc(), flag);
}

// Unlike toggle, this does not consult speak_toggle_names, so the description is spoken whatever
// that setting says.
void onoff(bool value, const std::string& desc, TGender gend, bool flag) {
  say::text(OnOffWord(value, gend) + " " + Text("_app_" + desc, gend), flag);
}

} // namespace qev::ext::describe
