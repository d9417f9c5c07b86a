// The MIDI editor's take, settings and values; the preview lives in midieditor.preview.cpp.
#include "extension/model/midieditor.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/profiles.h"
#include "extension/model/midieditor.state.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qev::ext {

namespace {

// The ticks of the project of the editor's take (T).
int ProjectTicksOf(TTake& take) {
  // The owners are, in turn, the item, the track and the project.
  return take.Owner().Owner().Owner().numTicks();
}

// A null pointer reads as an empty text.
std::string Trimmed(const char* text) {
  return TrimControl(text != nullptr ? text : "");
}

// One setting of the midi_editor section. Default is a truth value for a cpBool row and an index
// into Enums for a cpEnum row; an empty Command means that the row names no command.
struct TSettingRow {
  std::string_view Key;
  TConfigParamType Type;
  int Default;
  std::vector<std::string> Enums;
  std::string_view Command;
};

// RoundChordPosition computes with the index of the chosen text, so the order of the
// round_chord_position list is part of its arithmetic: index 0 is "none", and the default 1 is
// "1/512".
const std::vector<TSettingRow>& SettingRows() {
  static const std::vector<TSettingRow> rows = {
      {"chord_mode", cpBool, 1, {}, "midieditor|_QEV_CHORD_MODE"},
      {"round_chord_position",
       cpEnum,
       1,
       {"none", "1/512", "1/256", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"},
       "midieditor|_QEV_INCREASE_ROUND_CHORD_POSITION_UP"},
      {"sort_chord_notes", cpEnum, 0, {"ascending", "descending", "none"}, {}},
      {"preview_mode", cpBool, 1, {}, "midieditor|_QEV_PREVIEW_MODE"},
      {"preview_short_mode", cpBool, 1, {}, "midieditor|_QEV_PREVIEW_SHORT_MODE"},
      {"skip_empty_cc_lane", cpBool, 1, {}, "midieditor|_QEV_SKIP_EMPTY_CC_LANE"},
      {"cc_lane_snap", cpBool, 1, {}, "midieditor|_QEV_CC_LANE_SNAP"},
      {"force_save_changes", cpBool, 1, {}, {}},
      {"auto_hzoom_of_event", cpBool, 0, {}, {}},
  };
  return rows;
}

// Each key is both the parameter's name and, behind "_app_", the name of the language text that is
// its default.
constexpr std::string_view TextKeys[] = {
    "note_c",        "note_d",          "note_e",       "note_f",     "note_g",
    "note_a",        "note_b",          "sharp",        "flat",       "natural",
    "octave_subsubcontr", "octave_subcontr", "octave_contr", "octave_big", "octave_small",
    "octave1",       "octave2",         "octave3",      "octave4",    "octave5",
    "octave6"};

void RegisterSettings() {
  if (!conf) {
    return;
  }
  TConfigSection& section = conf->Sections("midi_editor");
  // Reset runs the registration again, so earlier parameters are removed first. The loop relies on
  // FreeParam taking the item out of the section.
  while (section.Count() > 0) {
    section.FreeParam(section.Items(0));
  }
  for (const TSettingRow& row : SettingRows()) {
    // A cpBool row needs a real bool as its default; an enum row keeps the number.
    const TConfigValue value =
        row.Type == cpBool ? TConfigValue(row.Default != 0) : TConfigValue(row.Default);
    TConfigParam& param = section.RegisterParam(row.Key, row.Type, value, true, row.Command);
    if (!row.Enums.empty()) {
      param.addEnums(row.Enums);
    }
  }
  for (const std::string_view key : TextKeys) {
    section.RegisterParam(key, cpStr, LangText("_app_" + std::string(key)), true);
  }
  (void)conf->Load(false); // a file that cannot be read leaves the defaults
}

// Index values REAPER hands back as doubles.
int InfoIndex(double value) {
  return TruncInfo(value);
}

} // namespace

// One state for the whole editor, created at the first call. All the functions here share it, so a
// pointer left in it is seen by each of them.
TMidiEditorState& MidiState() {
  static TMidiEditorState state;
  return state;
}

// Reads the profile, while MidiEditorSetting reads the configuration. The fallback covers a
// missing profile, section or parameter.
int MidiEditorProfileSetting(std::string_view name, int fallback) {
  if (!profile || !profile->SectionExists("midi_editor")) {
    return fallback;
  }
  const TConfigParam* param = profile->Sections("midi_editor").ParamByName(name);
  return param != nullptr ? ValueAsInt(param->Value()) : fallback;
}

int MidiEditorSetting(std::string_view name, int fallback) {
  if (!conf || !conf->SectionExists("midi_editor")) {
    return fallback;
  }
  TConfigSection& section = conf->Sections("midi_editor");
  return section.paramExists(name) ? ValueAsInt(section.GetParams(name)) : fallback;
}

// ---- lifecycle

void MidiEditor::SetDefaults() {
  TMidiEditorState& state = MidiState();
  // Used in place of REAPER's editor settings while an inline take is set. Initialize does not
  // touch these three, so they survive a Reset.
  state.InlineRow = 60;
  state.InlineVelocity = 81;
  state.InlineChannel = 0;
}

// Also the second half of Reset, so it has to be repeatable: it clears the state, registers the
// settings anew and installs the service callbacks again.
void MidiEditor::Initialize() {
  TMidiEditorState& state = MidiState();
  state.CursorPosition = 0;
  state.LastTake = nullptr;
  state.InlineTake = nullptr;
  state.PreviewActive = false;
  state.Disarmed.clear();
  state.Pending.clear();
  RegisterSettings();
  CreatePreviewTimer();
  // Gives 0 both without a take and when the take cannot tell its ticks, so the caller gets no
  // EModelError from numTicks.
  ModelServices.EditorTakeTicks = [] {
    TTake* take = Take();
    if (take == nullptr) {
      return 0;
    }
    try {
      return static_cast<int>(std::nearbyint(take->numTicks()));
    } catch (const EModelError&) {
      return 0;
    }
  };
  ModelServices.ReleaseTake = [](const TTake& take) {
    // The pointer is cleared before Reset, so that nothing Reset runs can reach the departing take
    // through Take's remembered pointer.
    if (&take == MidiState().LastTake) {
      MidiState().LastTake = nullptr;
      Reset();
    }
    // Needed even after the Reset above, which puts the inline take back: if that is the take
    // going away, it is forgotten here.
    ReleaseTake(&take);
  };
  ModelServices.ReleaseTrack = [](const TTrack& track) { ReleaseTrack(&track); };
}

void MidiEditor::Finalize() {
  // Comes before the preview is ended and its timer freed; Initialize makes a new timer when this
  // is part of a Reset.
  allNotesOff();
  // A preview still running would leave the preview track armed on all MIDI inputs and the
  // user's other tracks disarmed.
  EndPreview();
  FreePreviewTimer();
}

void MidiEditor::Reset() {
  // Initialize sets the inline take to null, yet a reset must not throw the user out of the inline
  // editor, so it is kept across the call. The cursor position does go back to 0.
  TTake* inlineTake = MidiState().InlineTake;
  Finalize();
  Initialize();
  MidiState().InlineTake = inlineTake;
}

void MidiEditor::ReleaseTake(const TTake* take) {
  TMidiEditorState& state = MidiState();
  if (take != nullptr && take == state.InlineTake) {
    state.InlineTake = nullptr;
    return;
  }
  // Another take was released, but the inline one may have vanished from REAPER too. Take prefers
  // the inline take to everything else, so a dead one would be handed out from then on.
  if (state.InlineTake != nullptr &&
      !ReaperApi.ValidatePtr(state.InlineTake->Handle(), "MediaItem_Take*")) {
    state.InlineTake = nullptr;
  }
}

void MidiEditor::ReleaseTrack(const TTrack* track) {
  if (track != nullptr && track == MidiState().PreviewTrack) {
    MidiState().PreviewTrack = nullptr;
  }
}

// ---- the editor's take

platform::Hwnd MidiEditor::ActiveEditor() {
  return ReaperApi.MIDIEditor_GetActive();
}

// Looks in three places: the inline take wins, then the last take if REAPER's editor still shows
// the same handle, and only then is the wrapper looked up through project, track and item. Null
// when any link of that chain is missing.
TTake* MidiEditor::Take() {
  TMidiEditorState& state = MidiState();
  if (state.InlineTake != nullptr) {
    return state.InlineTake;
  }
  MediaItem_Take* handle = ReaperApi.MIDIEditor_GetTake(ReaperApi.MIDIEditor_GetActive());
  if (state.LastTake != nullptr && state.LastTake->Handle() == handle) {
    return state.LastTake;
  }
  if (handle == nullptr) {
    return nullptr;
  }
  MediaItem* item = ReaperApi.GetMediaItemTake_Item(handle);
  if (item == nullptr) {
    return nullptr;
  }
  ReaProject* project = ReaperApi.GetItemProjectContext(item);
  MediaTrack* track = ReaperApi.GetMediaItem_Track(item);
  if (project == nullptr || track == nullptr) {
    return nullptr;
  }
  TProject* owner = reaper::FindProject(project);
  if (owner == nullptr) {
    return nullptr;
  }
  // REAPER counts tracks from 1 here but items and takes from 0, so only the track number is
  // lowered: track 1 is tracks(0).
  const int ti = InfoIndex(ReaperApi.GetMediaTrackInfo_Value(track, "IP_TRACKNUMBER")) - 1;
  const int ii = InfoIndex(ReaperApi.GetMediaItemInfo_Value(item, "IP_ITEMNUMBER"));
  const int ki = InfoIndex(ReaperApi.GetMediaItemTakeInfo_Value(handle, "IP_TAKENUMBER"));
  TTrack* trackWrapper = owner->tracks(ti);
  TItem* itemWrapper = trackWrapper != nullptr ? trackWrapper->items(ii) : nullptr;
  TTake* take = itemWrapper != nullptr ? itemWrapper->takes(ki) : nullptr;
  // Stored even when null, so a failed lookup is tried again at the next call.
  state.LastTake = take;
  if (take != nullptr) {
    // Done only when a take is newly looked up. Calls answered from the remembered take leave its
    // active event alone.
    if (TMIDI* midi = take->Midi()) {
      midi->ClearActiveEvent();
    }
  }
  return take;
}

// Turns Take's null into an EModelError, so the properties below can use the reference unchecked.
// Whoever calls them must be ready for that exception when no editor is open.
TTake& MidiEditor::RequireTake() {
  TTake* take = Take();
  if (take == nullptr) {
    throw EModelError("The MIDI editor has no take");
  }
  return *take;
}

// ---- properties

double MidiEditor::Position() {
  return MidiState().CursorPosition;
}

void MidiEditor::SetPosition(double value) {
  // The editor's own position is stored in any case; the project's moves only with seek_play on
  // and a take present.
  MidiState().CursorPosition = value;
  if (MainSetting("main", "seek_play") && Take() != nullptr) {
    if (TProject* project = reaper::activeProject()) {
      project->SetPosition(value);
    }
  }
}

double MidiEditor::RoundChordPosition() {
  const int setting = MidiEditorSetting("round_chord_position", 1);
  // "none" and values outside the list mean no rounding, and are answered before a take is
  // required.
  if (setting < 1 || setting > 10) {
    return 0;
  }
  // "1/512" is T / 256: T times the text's fraction, doubled.
  const double ticks = ProjectTicksOf(RequireTake());
  // With T = 960, index 1 ("1/512") gives 960 / 256 = 3.75 ticks, index 5 ("1/32") gives 960 / 16
  // = 60 and index 10 ("1/1") gives 1920. Index 10 has its own branch because 9 - 10 would be a
  // negative shift.
  return setting == 10 ? 2 * ticks : ticks / static_cast<double>(1 << (9 - setting));
}

TMidiEditorMode MidiEditor::Mode() {
  switch (ReaperApi.MIDIEditor_GetMode(ActiveEditor())) {
  case 0:
    return mePianoRoll;
  case 1:
    return meEventList;
  default:
    return meUnknown;
  }
}

bool MidiEditor::snapEnabled() {
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "snap_enabled") != 0;
}

// Key snap is read from the state chunk of the take's item. A chunk without the KEYSNAP value
// counts as off.
bool MidiEditor::keySnap() {
  const std::string chunk = RequireTake().Owner().GetStateChunk();
  return reaper::GetChunkValue(chunk, "KEYSNAP", 1, "") == "1";
}

void MidiEditor::SetKeySnap(bool value) {
  TItem& item = RequireTake().Owner();
  std::string chunk = item.GetStateChunk();
  const bool current = reaper::GetChunkValue(chunk, "KEYSNAP", 1, "") == "1";
  // Without this return, a click on the button would toggle a snap that is already as wanted.
  if (current == value) {
    return;
  }
  // REAPER's button reads the caption while snap is off and the caption with ":" while it is on.
  const std::string caption = LangText("_app_key_snap") + (current ? ":" : "");
  const platform::Hwnd editor = ActiveEditor();
  const platform::Hwnd button =
      editor != nullptr ? platform::Windows().FindChildWindow(editor, "Button", caption) : nullptr;
  if (button != nullptr) {
    // Posted, not sent: the click is handled later, so keySnap can still give the old value right
    // after this call.
    platform::PostWindowMessage(button, platform::WmLButtonDown, 1, 0);
    platform::PostWindowMessage(button, platform::WmLButtonUp, 0, 0);
    return;
  }
  // With no editor window or no such button, the value is written into the item's chunk instead.
  chunk = reaper::SetChunkValue(chunk, "KEYSNAP", 1, value ? "1" : "0", 1);
  item.SetStateChunk(chunk, false);
}

bool MidiEditor::scaleEnabled() {
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "scale_enabled") != 0;
}

// The take's own scale comes first, and the editor's setting is the answer only when the take
// gives none. scaleVal has no such second source and gives 0.
int MidiEditor::scaleRoot() {
  int root = 0;
  if (ReaperApi.MIDI_GetScale(RequireTake().Handle(), &root, nullptr, nullptr, 0)) {
    return root;
  }
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "scale_root");
}

int MidiEditor::scaleVal() {
  int scale = 0;
  return ReaperApi.MIDI_GetScale(RequireTake().Handle(), nullptr, &scale, nullptr, 0) ? scale : 0;
}

std::string MidiEditor::scaleName() {
  std::array<char, 256> name{};
  if (!ReaperApi.MIDI_GetScale(RequireTake().Handle(), nullptr, nullptr, name.data(), 256)) {
    return LangText("_app_none");
  }
  // Closes the text even if the whole buffer was filled.
  name.back() = '\0';
  return Trimmed(name.data());
}

double MidiEditor::HZoom() {
  return RequireTake().hZoom();
}

void MidiEditor::SetHZoom(double value) {
  RequireTake().SetHZoom(value);
}

double MidiEditor::numTicks() {
  return RequireTake().numTicks();
}

// The inline editor follows the project's swing; REAPER's MIDI editor has one for the take's grid.
double MidiEditor::Swing() {
  TTake& take = RequireTake();
  if (isInline()) {
    return take.Owner().Owner().Owner().Swing();
  }
  double swing = 0;
  ReaperApi.MIDI_GetGrid(take.Handle(), &swing, nullptr);
  return swing;
}

int MidiEditor::activeNoteRow() {
  if (isInline()) {
    return MidiState().InlineRow;
  }
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "active_note_row");
}

// Only the inline row is limited here, so 130 becomes 127. Otherwise the value goes to REAPER as
// it is, and a refusal is heard as a beep.
void MidiEditor::SetActiveNoteRow(int value) {
  if (isInline()) {
    MidiState().InlineRow = std::clamp(value, 0, 127);
    return;
  }
  if (!ReaperApi.MIDIEditor_SetSetting_int(ActiveEditor(), "active_note_row", value)) {
    Beep();
  }
}

int MidiEditor::lastClickedCCLane() {
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "last_clicked_cc_lane");
}

std::string MidiEditor::lastClickedCCLaneStr() {
  std::array<char, 1024> text{};
  const bool ok = ReaperApi.MIDIEditor_GetSetting_str(ActiveEditor(), "last_clicked_cc_lane",
                                                      text.data(), 1024);
  text.back() = '\0';
  const std::string name = ok ? Trimmed(text.data()) : std::string();
  // A lane without a name is spoken by its number, so lane 7 becomes "CC 7".
  return name.empty() ? "CC " + std::to_string(lastClickedCCLane()) : name;
}

std::string MidiEditor::Scale() {
  std::array<char, 1024> text{};
  if (!ReaperApi.MIDIEditor_GetSetting_str(ActiveEditor(), "scale", text.data(), 1024)) {
    return "0";
  }
  text.back() = '\0';
  return Trimmed(text.data());
}

bool MidiEditor::isInline() {
  return MidiState().InlineTake != nullptr;
}

int MidiEditor::defaultNoteVelocity() {
  if (isInline()) {
    return MidiState().InlineVelocity;
  }
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "default_note_vel");
}

// Sets the inline value only. While REAPER's editor is in use, defaultNoteVelocity goes on reading
// that editor's setting. SetDefaultNoteChannel works the same way.
void MidiEditor::SetDefaultNoteVelocity(int value) {
  MidiState().InlineVelocity = value;
}

int MidiEditor::defaultNoteChannel() {
  if (isInline()) {
    return MidiState().InlineChannel;
  }
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "default_note_chan");
}

void MidiEditor::SetDefaultNoteChannel(int value) {
  // MIDI channels count from 0 here, so 16 becomes 15.
  MidiState().InlineChannel = std::clamp(value, 0, 15);
}

int MidiEditor::defaultNotePPQLength() {
  if (isInline()) {
    TTake& take = RequireTake();
    TProject* project = reaper::activeProject();
    const double division = project != nullptr ? project->Grid().Division() : 0;
    // The project's division is a fraction of a whole note and a whole note is four quarters: with
    // 960 ticks, 0.0625 gives 960 * 4 * 0.0625 = 240. Without an active project the length is 0.
    return static_cast<int>(std::nearbyint(ProjectTicksOf(take) * 4 * division));
  }
  return ReaperApi.MIDIEditor_GetSetting_int(ActiveEditor(), "default_note_len");
}

double MidiEditor::defaultNoteLength() {
  TTake& take = RequireTake();
  // Takes the project time of the tick where a note starting at tick 0 would end, then subtracts
  // the item's position, which leaves seconds. The result therefore depends on the tempo at that
  // place.
  return ReaperApi.MIDI_GetProjTimeFromPPQPos(take.Handle(), defaultNotePPQLength()) -
         take.Owner().Position();
}

std::string MidiEditor::gridStr() {
  TTake& take = RequireTake();
  double swing = 0, noteLength = 0;
  double division = 0;
  if (isInline()) {
    TProject& project = take.Owner().Owner().Owner();
    // Brings the project's fraction of a whole note to quarter notes, the unit MIDI_GetGrid
    // returns: 0.25 becomes 1. The note length stays 0 for the inline editor.
    division = project.Grid().Division() * 4;
    swing = project.Swing();
  } else {
    division = ReaperApi.MIDI_GetGrid(take.Handle(), &swing, &noteLength);
  }
  return TNoteNames(TSettingsNoteTexts(), Naming()).gridStr(division, swing, noteLength);
}

// Both branches agree on a sixteenth grid at 960 ticks: inline 960 * 0.0625 * 4 = 240, otherwise
// 960 * 0.25 = 240.
double MidiEditor::GridPPQ() {
  TTake& take = RequireTake();
  const double ticks = ProjectTicksOf(take);
  if (isInline()) {
    return ticks * take.Owner().Owner().Owner().Grid().Division() * 4;
  }
  return ticks * ReaperApi.MIDI_GetGrid(take.Handle(), nullptr, nullptr);
}

double MidiEditor::gridDivision() {
  return ReaperApi.MIDI_GetGrid(RequireTake().Handle(), nullptr, nullptr);
}

void MidiEditor::SetGridDivision(double value) {
  // REAPER takes the project here, not the take, so the grid changes for that project's MIDI
  // editor as a whole.
  ReaperApi.SetMIDIEditorGrid(RequireTake().Owner().Owner().Owner().Handle(), value);
}

// ---- script methods

void MidiEditor::setFocus() {
  if (const platform::Hwnd editor = ActiveEditor()) {
    platform::Windows().SetForegroundWindow(editor);
  }
}

int MidiEditor::LaneToMsg(int lane) {
  // Lanes below 128 are plain controllers, and those with bit 0x100 are the 14-bit ones: 7 and 263
  // (0x107) both give 0xB0. 513 to 515 do not have that bit and reach the switch.
  if (lane < 128 || (lane & 0x100) != 0) {
    return 0xB0;
  }
  switch (lane) {
  case 513:
    return 0xE0;
  case 514:
    return 0xC0;
  case 515:
    return 0xD0;
  default:
    // Greater than any status byte, so a lane without a channel message of its own, such as
    // velocity (512), matches none.
    return 1000;
  }
}

// Collected afresh for each name asked for, so a changed profile or another take counts at once.
// Without a take the tick fields keep their defaults.
TNoteNaming MidiEditor::Naming() {
  TNoteNaming naming;
  naming.SpeakOctave = MidiEditorProfileSetting("speak_octave", 0);
  naming.SpeakNote = MidiEditorProfileSetting("speak_note", 0);
  naming.SpeakDuration = MidiEditorProfileSetting("speak_duration", 0);
  naming.RoundDuration = MidiEditorProfileSetting("round_duration", 0);
  if (TTake* take = Take()) {
    // A take that cannot tell its ticks leaves TakeTicks at its default, and the project's ticks
    // are still filled in.
    try {
      naming.TakeTicks = static_cast<int>(std::nearbyint(take->numTicks()));
    } catch (const EModelError&) {
    }
    naming.ProjectTicks = ProjectTicksOf(*take);
  }
  return naming;
}

std::string MidiEditor::getNoteOctave(int pitch, bool unconditional) {
  return TNoteNames(TSettingsNoteTexts(), Naming()).getNoteOctave(pitch, unconditional);
}

std::string MidiEditor::getNoteDuration(double d, int spkMode, bool forgrid) {
  return TNoteNames(TSettingsNoteTexts(), Naming()).getNoteDuration(d, spkMode, forgrid);
}

std::string MidiEditor::getNoteName(int pitch, int chan) {
  return TNoteNames(TSettingsNoteTexts(), Naming()).getNoteName(pitch, chan);
}

std::string MidiEditor::getNotePitch(int pitch, int chan, bool unconditional) {
  return TNoteNames(TSettingsNoteTexts(), Naming()).getNotePitch(pitch, chan, unconditional);
}

std::string MidiEditor::getCCName(int number, int channel) {
  return TNoteNames(TSettingsNoteTexts(), Naming()).getCCName(number, channel);
}

void MidiEditor::Update() {
  // REAPER wants the events sorted again after a series of edits to them.
  ReaperApi.MIDI_Sort(RequireTake().Handle());
}

// With a take, its track is made the touched one and deselected before the action opens the
// editor. Null opens nothing and just clears the inline take.
void MidiEditor::setTakeForInlineEditor(TTake* take) {
  if (take != nullptr) {
    TTrack& track = take->Owner().Owner();
    reaper::SetTouchedTrack(&track);
    track.SetSelected(false);
    RunMainAction(CmdOpenInlineEditor);
  }
  // Set after the action has run, so until then Take still answers with the take that was current
  // before.
  MidiState().InlineTake = take;
}

// Only forgets the take and runs no REAPER action; Take goes back to what REAPER's MIDI editor
// shows.
void MidiEditor::unsetTakeForInlineEditor() {
  MidiState().InlineTake = nullptr;
}

} // namespace qev::ext
