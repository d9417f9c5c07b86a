// The `reaper` class: the project wrappers, the active project and touched track, device lists,
// state-chunk line helpers and the small REAPER commands scripts call.
#include "extension/model/ureaper.h"

#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"

#include <algorithm>
#include <array>

namespace qev::ext {

THandleCache<TProject, ReaProject> reaper::fProjects;
std::unique_ptr<TObject> reaper::fMainMenu;
bool reaper::fNeedToRestart = false;
std::unique_ptr<TStringList> reaper::fMidiHOuts, reaper::fMidiHInps, reaper::fAudioHInps,
    reaper::fPitchShiftModes, reaper::fPitchSubModes;
// Mode whose submodes fill fPitchSubModes. The start value -1 equals the "default" entry of
// PitchShiftModes, so asking for that mode first gives an empty list without a call to REAPER.
int reaper::fLastPitchMode = -1;

namespace {

// REAPER's main-section actions that unselect envelope points and everything.
constexpr int ActionUnselectAllEnvelopePoints = 40331;
constexpr int ActionUnselectAll = 40769;

struct TTabName {
  ReaProject* Handle = nullptr;
  std::string FileName;
};

// An index of -1 asks REAPER for the active tab. The buffer starts zeroed and its last byte is set
// to zero again, so the name ends inside the 256 bytes even if it was cut. No project at the index
// gives a null handle and an empty name.
TTabName EnumTab(int index) {
  std::array<char, 256> buffer{};
  ReaProject* handle = ReaperApi.EnumProjects(index, buffer.data(), 256);
  buffer.back() = '\0';
  return {handle, handle != nullptr ? TrimControl(buffer.data()) : std::string()};
}

// "=" separates name and value in the device lists, so it cannot stay in a name.
std::string DeviceLine(std::string name, int value) {
  // A device "A=B" with value 3 becomes "A_B=3", which leaves exactly one "=" to split at.
  std::replace(name.begin(), name.end(), '=', '_');
  return name + "=" + std::to_string(value);
}

// Creates the list on first use, and again after FreeDeviceLists has reset the pointer.
TStringList& ListOf(std::unique_ptr<TStringList>& list) {
  if (!list) {
    list = std::make_unique<TStringList>();
  }
  return *list;
}

using TMidiNameProc = bool (*)(int, char*, int);

// The list is refilled in place on each call, so a reference from an earlier call shows the new
// content. A device whose name REAPER does not give is skipped: if 1 of devices 0 to 2 is missing,
// two lines remain, ending in "=0" and "=2". The number after "=" is the device, not the line's
// position.
const TStringList& MidiDevices(std::unique_ptr<TStringList>& holder, int count,
                               TMidiNameProc name) {
  TStringList& list = ListOf(holder);
  list.clear();
  for (int i = 0; i < count; ++i) {
    std::array<char, 256> buffer{};
    if (name(i, buffer.data(), 256)) {
      buffer.back() = '\0';
      list.push_back(DeviceLine(TrimControl(buffer.data()), i));
    }
  }
  return list;
}

// An unset service counts as false; calling an empty std::function would throw.
bool Ask(const std::function<bool()>& query) {
  return query && query();
}

// A value of the active project; 0 when there is none.
template <typename T> T FromActiveProject(T (TProject::*get)()) {
  TProject* project = reaper::activeProject();
  return project != nullptr ? (project->*get)() : T{};
}

// The pattern of a key's line: a line feed, the key in upper case, a blank.
std::string LinePattern(std::string_view key) {
  // The line feed ties the key to the start of a line, and the blank keeps "VOL" from matching a
  // line that starts with "VOLPAN". A key on the chunk's very first line has no line feed before
  // it and is not found.
  return "\n" + UpperCaseAscii(key) + " ";
}

} // namespace

void reaper::Initialize() {
  fProjects.Clear();
  fMainMenu.reset();
  fNeedToRestart = false;
  FreeDeviceLists();
}

void reaper::Finalize() {
  ClearProjects();
  FreeDeviceLists();
}

void reaper::FreeDeviceLists() {
  for (auto* list : {&fMidiHOuts, &fMidiHInps, &fAudioHInps, &fPitchShiftModes, &fPitchSubModes}) {
    list->reset();
  }
  // Has to be reset together with the lists. Otherwise asking for the same mode again would match
  // in pitchSubModes and return the newly created, empty list.
  fLastPitchMode = -1;
}

void reaper::CreateMainMenu() {
  // The old menu is destroyed before a new one is made, and the pointer stays null when no service
  // can make one.
  fMainMenu.reset();
  if (ModelServices.MakeMainMenu) {
    fMainMenu = ModelServices.MakeMainMenu();
  }
}

void reaper::FreeMainMenu() {
  fMainMenu.reset();
}

void reaper::ClearProjects() {
  fProjects.Clear();
}

int reaper::FindProjectIndex(ReaProject* handle) {
  return fProjects.PositionOf(fProjects.Find(handle));
}

// Searches only the wrappers already in the cache and creates none, unlike projects() and
// activeProject().
TProject* reaper::FindProject(ReaProject* handle) {
  for (std::size_t p = 0; p < fProjects.size(); ++p) {
    if (fProjects[p].Handle() == handle) {
      return &fProjects[p];
    }
  }
  return nullptr;
}

TProject* reaper::FindProjectByTrack(MediaTrack* track) {
  // REAPER answers which project holds the track: asking each project, rather than walking every
  // track of every project, keeps the last touched track a constant-time look-up. The master
  // track has no wrapper among a project's tracks, so it finds none.
  TProject* found = nullptr;
  // Only projects that already have a wrapper are asked, so a track in a tab not yet wrapped gives
  // null.
  for (std::size_t p = 0; p < fProjects.size(); ++p) {
    TProject& project = fProjects[p];
    if (track != ReaperApi.GetMasterTrack(project.Handle()) &&
        ReaperApi.ValidatePtr2(project.Handle(), track, "MediaTrack*")) {
      found = &project;
    }
  }
  return found;
}

// A handle alone does not identify a project, so the file name stored by AddProject must match as
// well. On a mismatch the wrapper is dropped and the callers add a new one; pointers to the old
// wrapper must not be used after that.
TProject* reaper::KeptProject(ReaProject* handle, const std::string& fileName) {
  TProject* found = fProjects.Find(handle);
  if (found == nullptr) {
    return nullptr;
  }
  if (found->FileName == fileName) {
    return found;
  }
  // The tab holds another project now: its wrappers go.
  fProjects.Drop(found);
  return nullptr;
}

TProject* reaper::AddProject(ReaProject* handle, int index, const std::string& fileName) {
  auto project = std::make_unique<TProject>(handle, index);
  // KeptProject compares this name at the next look-up; left unset, a project with a file name
  // would lose its wrapper each time.
  project->FileName = fileName;
  return fProjects.Add(std::move(project));
}

TProject* reaper::projects(int index) {
  const TTabName tab = EnumTab(index);
  if (tab.Handle == nullptr) {
    return nullptr;
  }
  if (TProject* kept = KeptProject(tab.Handle, tab.FileName)) {
    // Tabs can be reordered while a wrapper is kept, so its index is brought up to date here.
    kept->SetIndex(index);
    return kept;
  }
  return AddProject(tab.Handle, index, tab.FileName);
}

TProject* reaper::activeProject() {
  const TTabName tab = EnumTab(-1);
  if (tab.Handle == nullptr) {
    return nullptr;
  }
  // Its tab index is not refreshed: tabs reordered since keep the old number.
  if (TProject* kept = KeptProject(tab.Handle, tab.FileName)) {
    return kept;
  }
  // A new wrapper needs its tab index, which the call with -1 does not tell, so the tabs are
  // walked until the handle matches. For the third tab the loop stops at 2.
  int index = 0;
  for (;; ++index) {
    ReaProject* at = ReaperApi.EnumProjects(index, nullptr, 0);
    if (at == nullptr || at == tab.Handle) {
      break;
    }
  }
  return AddProject(tab.Handle, index, tab.FileName);
}

// Counts by asking for tabs until one is missing: with three open, 0 to 2 answer and 3 gives null,
// so the result is 3.
int reaper::countProjects() {
  int count = 0;
  while (ReaperApi.EnumProjects(count, nullptr, 0) != nullptr) {
    ++count;
  }
  return count;
}

TTrack* reaper::touchedTrack() {
  MediaTrack* handle = ReaperApi.GetLastTouchedTrack();
  if (handle == nullptr) {
    return nullptr;
  }
  TProject* project = FindProjectByTrack(handle);
  return project != nullptr ? project->TrackWrapper(handle) : nullptr;
}

void reaper::SetTouchedTrack(TTrack* track) {
  if (track == nullptr) {
    return;
  }
  TProject* active = activeProject();
  if ((active != nullptr && track == active->masterTrack()) ||
      ReaperApi.GetLastTouchedTrack() == track->Handle()) {
    return;
  }
  // Switching the selection twice leaves it as it was and makes REAPER record the track as
  // last touched.
  const bool selected = ReaperApi.IsTrackSelected(track->Handle());
  // A selected track is written 0 then 1, an unselected one 1 then 0. The state must be read
  // beforehand, because the first write changes it.
  ReaperApi.SetMediaTrackInfo_Value(track->Handle(), "I_SELECTED", selected ? 0 : 1);
  ReaperApi.SetMediaTrackInfo_Value(track->Handle(), "I_SELECTED", selected ? 1 : 0);
}

TItem* reaper::findMediaItem(MediaItem* item) {
  // A walk over every project, track and item meets a live item only in its own track, in its
  // own project: go there at once (the projects before it are asked for as the walk would).
  if (item == nullptr || !ReaperApi.ValidatePtr(item, "MediaItem*")) {
    return nullptr;
  }
  // Asked only once ValidatePtr has accepted the item, since a handle can outlive the item it
  // named.
  MediaTrack* track = ReaperApi.GetMediaItem_Track(item);
  if (track == nullptr) {
    return nullptr;
  }
  const int projectCount = countProjects();
  for (int i = 0; i < projectCount; ++i) {
    // This also wraps tabs not met before, so an item can be found in a project that had no
    // wrapper yet.
    TProject* project = projects(i);
    if (project != nullptr && ReaperApi.ValidatePtr2(project->Handle(), track, "MediaTrack*")) {
      TTrack* wrapper = project->TrackWrapper(track);
      return wrapper != nullptr ? wrapper->ItemWrapper(item) : nullptr;
    }
  }
  return nullptr;
}

// Part 0 is the key itself, so values start at 1: in a line "VOL 1 0.5", `n` = 2 gives "0.5". The
// default comes back when the key is absent, the line has no closing line feed, or `n` is out of
// range.
std::string reaper::GetChunkValue(std::string_view chunk, std::string_view key, int n,
                                  std::string_view defaultValue) {
  const std::string pattern = LinePattern(key);
  const std::size_t at = chunk.find(pattern);
  if (at == std::string_view::npos) {
    return std::string(defaultValue);
  }
  // The search starts one past the match because the pattern itself begins with a line feed.
  const std::size_t end = chunk.find('\n', at + 1);
  if (end == std::string_view::npos) {
    return std::string(defaultValue);
  }
  const TStringList parts = Explode(" ", chunk.substr(at + 1, end - at - 1));
  if (n < 0 || n >= static_cast<int>(parts.size())) {
    return std::string(defaultValue);
  }
  return parts[static_cast<std::size_t>(n)];
}

std::string reaper::SetChunkValue(std::string_view chunk, std::string_view key, int n,
                                  std::string_view value, int start) {
  const std::string pattern = LinePattern(key);
  // `start` counts characters from 1, not bytes, so it is converted to a byte offset; values below
  // 1 are treated as 1. A larger start lets the caller reach a later line with the same key.
  const std::size_t from = Utf8Offset(chunk, static_cast<std::size_t>(std::max(start, 1) - 1));
  const std::size_t at = chunk.find(pattern, from);
  if (at == std::string_view::npos) {
    return std::string(chunk);
  }
  const std::size_t end = chunk.find('\n', at + 1);
  if (end == std::string_view::npos) {
    return std::string(chunk);
  }
  TStringList parts = Explode(" ", chunk.substr(at + 1, end - at - 1));
  // `n` counts as in GetChunkValue, and `n` = 0 would replace the key. A part that does not exist
  // leaves the chunk unchanged, as a missing line does; no part is added.
  if (n < 0 || n >= static_cast<int>(parts.size())) {
    return std::string(chunk);
  }
  parts[static_cast<std::size_t>(n)] = std::string(value);
  // The result is the text up to and including the line feed before the line, the rebuilt line,
  // then the rest from its closing line feed, so the other lines stay as they were.
  std::string result(chunk.substr(0, at + 1));
  result += implode(" ", parts);
  result += chunk.substr(end);
  return result;
}

bool reaper::trainingMode() {
  return Ask(ModelServices.TrainingMode);
}

bool reaper::multiselectMode() {
  return Ask(ModelServices.MultiselectMode);
}

std::string reaper::CurrentKeymap() {
  return ModelServices.CurrentKeymap ? ModelServices.CurrentKeymap() : std::string();
}

int reaper::numTicks() {
  return FromActiveProject(&TProject::numTicks);
}

double reaper::VZoom() {
  return FromActiveProject(&TProject::VZoom);
}

double reaper::HZoom() {
  return ReaperApi.GetHZoomLevel();
}

double reaper::TempoInPosition() {
  TProject* project = activeProject();
  if (project == nullptr) {
    return 0;
  }
  double tempo = 0;
  ReaperApi.TimeMap_GetTimeSigAtTime(project->Handle(), project->Position(), nullptr, nullptr,
                                     &tempo);
  return tempo;
}

int reaper::AutoxFade() {
  return FromActiveProject(&TProject::Autoxfade);
}

int reaper::rippleEdit() {
  return FromActiveProject(&TProject::RippleEdit);
}

double reaper::transientThreshold() {
  return FromActiveProject(&TProject::Transientthreshold);
}

double reaper::transientSensitivity() {
  return FromActiveProject(&TProject::Transientsensitivity);
}

const TStringList& reaper::MidiHOuts() {
  return MidiDevices(fMidiHOuts, ReaperApi.GetNumMIDIOutputs(), ReaperApi.GetMIDIOutputName);
}

const TStringList& reaper::MidiHInps() {
  return MidiDevices(fMidiHInps, ReaperApi.GetNumMIDIInputs(), ReaperApi.GetMIDIInputName);
}

const TStringList& reaper::AudioHInps() {
  TStringList& list = ListOf(fAudioHInps);
  list.clear();
  const int count = ReaperApi.GetNumAudioInputs();
  for (int i = 0; i < count; ++i) {
    const char* name = ReaperApi.GetInputChannelName(i);
    std::string text = TrimControl(name != nullptr ? name : "");
    // A channel without a name is listed by its number, such as "3=3". None is skipped, so a
    // line's position equals its channel, unlike in the MIDI lists.
    list.push_back(DeviceLine(text.empty() ? std::to_string(i) : text, i));
  }
  return list;
}

const TStringList& reaper::PitchShiftModes() {
  // Built once and kept until FreeDeviceLists, whereas the device lists above are read anew on
  // each call.
  if (fPitchShiftModes) {
    return *fPitchShiftModes;
  }
  TStringList& list = ListOf(fPitchShiftModes);
  list.push_back("default=-1");
  const char* name = nullptr;
  for (int i = 0; ReaperApi.EnumPitchShiftModes(i, &name); ++i) {
    std::string text = TrimControl(name != nullptr ? name : "");
    // An unnamed mode is numbered from 1 in its text but keeps its 0-based value: index 2 gives
    // "Mode #3=2". Because of the default entry, mode i stands at position i + 1.
    list.push_back(DeviceLine(text.empty() ? "Mode #" + std::to_string(i + 1) : text, i));
    // Cleared so that a mode for which REAPER sets no name does not take over the previous one's.
    name = nullptr;
  }
  return list;
}

const TStringList& reaper::pitchSubModes(int mode) {
  TStringList& list = ListOf(fPitchSubModes);
  // One mode's submodes are held at a time. Another mode refills the same list, which also changes
  // what earlier references show.
  if (mode == fLastPitchMode) {
    return list;
  }
  fLastPitchMode = mode;
  list.clear();
  for (int j = 0;; ++j) {
    const char* name = ReaperApi.EnumPitchShiftSubModes(mode, j);
    const std::string text = TrimControl(name != nullptr ? name : "");
    // An empty or missing name marks the end of the submodes.
    if (text.empty()) {
      break;
    }
    list.push_back(DeviceLine(text, j));
  }
  return list;
}

std::string reaper::GetOutputChannelName(int channelIndex) {
  const char* name = ReaperApi.GetOutputChannelName(channelIndex);
  return name != nullptr ? name : "";
}

void reaper::Update() {
  ReaperApi.UpdateArrange();
}

void reaper::unselectAllItems() {
  TProject* project = activeProject();
  if (project == nullptr) {
    return;
  }
  // Runs backwards because each unselected item leaves the selection and the later ones move down.
  // Going forwards over three items, removing 0 would move the second into its place, and index 1
  // would skip it.
  for (int i = project->countSelectedItems() - 1; i >= 0; --i) {
    if (TItem* item = project->selectedItems(i)) {
      item->SetSelected(false);
    }
  }
}

void reaper::unselectAllTracks() {
  TProject* project = activeProject();
  if (project == nullptr) {
    return;
  }
  project->masterTrack()->SetSelected(false);
  for (int i = project->countSelectedTracks() - 1; i >= 0; --i) {
    if (TTrack* track = project->selectedTracks(i)) {
      track->SetSelected(false);
    }
  }
}

void reaper::unselectAllEnvelopePoints() {
  RunMainAction(ActionUnselectAllEnvelopePoints);
}

void reaper::unselectAll() {
  RunMainAction(ActionUnselectAll);
}

int reaper::chooseOption(const std::vector<std::string>& items, int) {
  if (items.empty() || !ModelServices.ChooseFromMenu) {
    return 0;
  }
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const std::string& item : items) {
    texts.push_back(LangText("_app_" + item));
  }
  const int chosen = ModelServices.ChooseFromMenu(texts);
  // The answer counts from 1, and 0 means nothing was chosen. With three items 1 to 3 pass, while
  // anything else the menu returns becomes 0.
  return chosen >= 1 && chosen <= static_cast<int>(texts.size()) ? chosen : 0;
}

void reaper::SetOnInitialized(std::function<void()> handler) {
  if (ModelServices.AddInitializedEvent) {
    ModelServices.AddInitializedEvent(std::move(handler));
  }
}

void reaper::openProject(const std::string& name) {
  // Comes before the opening, because loading can replace the current project and take away the
  // tracks and items that wrappers refer to.
  ObjectsMayBeRemoved();
  ReaperApi.Main_openProject(name.c_str());
}

} // namespace qev::ext
