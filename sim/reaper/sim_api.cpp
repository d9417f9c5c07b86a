// The REAPER functions that the simulated REAPER answers from its project model, each with the
// exact signature the extension's function table declares for it.
#include "sim/reaper/sim_envelopes.h"
#include "sim/reaper/sim_handles.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_sources.h"
#include "sim/reaper/sim_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace qev::sim {

namespace {

using ext::MediaItem;
using ext::MediaItem_Take;
using ext::MediaTrack;
using ext::PCM_source;
using ext::ReaProject;
using ext::TrackEnvelope;

// A handle is live only while its object exists; a stale one reads as none.
SimProject* AsProject(ReaProject* project) {
  // Null means the project of the current tab, as in REAPER, so functions using this helper work
  // on the active project by default.
  if (project == nullptr) {
    return &Session().CurrentProject();
  }
  // The cast alone proves nothing about the pointer; IsLive has to approve it before the object is
  // used.
  auto* p = reinterpret_cast<SimProject*>(project);
  return IsLive(p, SimKind::Project) ? p : nullptr;
}
SimSource* AsSource(PCM_source* source) {
  auto* s = reinterpret_cast<SimSource*>(source);
  return IsLive(s, SimKind::Source) ? s : nullptr;
}
template <typename T, typename S> T* Handle(S* object) {
  return reinterpret_cast<T*>(object);
}

std::string FilePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // Both kinds of slash end a folder, so "C:\Songs/a.rpp" gives "a.rpp". A path ending in a slash
  // gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double Tempo(SimProject& project) {
  const double tempo = project.HeaderValue("TEMPO", 1, 120);
  // A tempo of zero or less in the header is read as 120, so callers always get a positive number.
  return tempo > 0 ? tempo : 120;
}

} // namespace

// The functions keep REAPER's names, so that the table below reads like REAPER's own.
namespace api {

// ---- projects

ReaProject* EnumProjects(int idx, char* fileName, int size) {
  SimSession& session = Session();
  // Index -1 stands for the current tab. Other indexes count tabs from 0, and null past the last
  // one ends a caller's loop.
  const int tab = idx == -1 ? session.Current : idx;
  if (tab < 0 || tab >= static_cast<int>(session.Tabs.size())) {
    return nullptr;
  }
  SimProject& project = *session.Tabs[static_cast<std::size_t>(tab)];
  CopyText(project.FileName, fileName, size);
  return Handle<ReaProject>(&project);
}

void GetProjectName(ReaProject* proj, char* buf, int size) {
  SimProject* project = AsProject(proj);
  CopyText(project != nullptr ? FilePart(project->FileName) : std::string(), buf, size);
}

void Main_openProject(const char* name) {
  if (name == nullptr) {
    return;
  }
  // The file is loaded into the current tab's project, not into a new tab. REAPER's signature
  // returns nothing, so a failure can only be told on stderr. The configuration is synchronized in
  // either case.
  std::string error;
  SimProject& project = Session().CurrentProject();
  if (!project.LoadFile(name, error)) {
    std::fprintf(stderr, "qev-sim: %s\n", error.c_str());
  }
  SyncProjectConfig();
}

double GetCursorPositionEx(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? project->HeaderValue("CURSOR", 1, 0) : 0;
}

double GetCursorPosition() {
  return GetCursorPositionEx(nullptr);
}

void SetEditCurPos2(ReaProject* proj, double time, bool, bool) {
  if (SimProject* project = AsProject(proj)) {
    // The cursor lives in the project header, where GetCursorPositionEx reads it. A negative time
    // becomes 0. The two flags are ignored.
    project->SetHeaderValue("CURSOR", 1, std::max(time, 0.0), "CURSOR 0");
  }
}

int GetPlayStateEx(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? project->PlayState : 0;
}

double Master_GetPlayRate(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? project->PlayRate : 1;
}

// The end of the item reaching furthest, whatever the order of items: one at 2 s lasting 3 s and
// one at 4 s lasting 0.5 s give 5. A project without items has length 0, and markers do not count.
double GetProjectLength(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  double end = 0;
  if (project != nullptr) {
    for (const SimItem* item : project->AllItems()) {
      end = std::max(end, item->Info("D_POSITION") + item->Info("D_LENGTH"));
    }
  }
  return end;
}

double GetProjectTimeOffset(ReaProject*, bool) {
  return 0;
}

// Tempo and beats come from fields 1 and 2 of the TEMPO header line. A dead handle still gets 120
// and 4, and either output pointer may be null.
void GetProjectTimeSignature2(ReaProject* proj, double* bpm, double* bpi) {
  SimProject* project = AsProject(proj);
  if (bpm != nullptr) {
    *bpm = project != nullptr ? Tempo(*project) : 120;
  }
  if (bpi != nullptr) {
    *bpi = project != nullptr ? project->HeaderValue("TEMPO", 2, 4) : 4;
  }
}

int GetSetProjectGrid(ReaProject* proj, bool set, double* division, int* swingMode,
                      double* swingAmount) {
  SimProject* project = AsProject(proj);
  if (project == nullptr) {
    return 0;
  }
  // Null pointers leave their setting as it is, so a caller can change one value alone. A division
  // of zero or less is ignored, while a swing amount out of range is clamped: 1.5 is stored as 1.
  if (set) {
    if (division != nullptr && *division > 0) {
      project->GridDivision = *division;
    }
    if (swingMode != nullptr) {
      project->GridSwingMode = *swingMode;
    }
    if (swingAmount != nullptr) {
      project->GridSwingAmount = std::clamp(*swingAmount, -1.0, 1.0);
    }
  }
  // Runs after a set as well, so the caller's variables end up with what was really stored, such
  // as the clamped swing.
  if (division != nullptr) {
    *division = project->GridDivision;
  }
  if (swingMode != nullptr) {
    *swingMode = project->GridSwingMode;
  }
  if (swingAmount != nullptr) {
    *swingAmount = project->GridSwingAmount;
  }
  return project->GridSwingMode;
}

void GetSet_LoopTimeRange2(ReaProject* proj, bool isSet, bool isLoop, double* start, double* end,
                           bool) {
  SimProject* project = AsProject(proj);
  if (project == nullptr) {
    return;
  }
  // Loop and time selection are two separate header lines, and isLoop picks which one is read and
  // written.
  const char* key = isLoop ? "SELECTION2" : "SELECTION";
  const std::string templateLine = std::string(key) + " 0 0";
  if (isSet) {
    // Both ends are fetched before either is written, because a null pointer keeps that end's
    // present value and the two must be compared. Given start 8 and end 3, the range is stored as
    // 3 to 8.
    double a = start != nullptr ? *start : project->HeaderValue(key, 1, 0);
    double b = end != nullptr ? *end : project->HeaderValue(key, 2, 0);
    if (a > b) {
      std::swap(a, b);
    }
    project->SetHeaderValue(key, 1, a, templateLine);
    project->SetHeaderValue(key, 2, b, templateLine);
  }
  // Reading back after the write shows the caller the ends in their sorted order.
  if (start != nullptr) {
    *start = project->HeaderValue(key, 1, 0);
  }
  if (end != nullptr) {
    *end = project->HeaderValue(key, 2, 0);
  }
}

void* get_config_var(const char* name, int* size) {
  // Has to come before the lookup: the caller reads the returned memory directly, with no later
  // call in which it could be brought up to date.
  SyncProjectConfig();
  // Stays 0 when name is null, so the caller gets a null address together with size 0.
  int found = 0;
  void* address = name != nullptr ? Session().ConfigVar(name, found) : nullptr;
  if (size != nullptr) {
    *size = found;
  }
  return address;
}

int GetProjExtState(ReaProject* proj, const char* section, const char* key, char* value, int size) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || section == nullptr || key == nullptr) {
    CopyText("", value, size);
    return 0;
  }
  const std::string text = project->ExtState(section, key);
  CopyText(text, value, size);
  // The length of the whole stored text, not of what the buffer had room for. It is 0 when the
  // project is dead or the section or key is null.
  return static_cast<int>(text.size());
}

int SetProjExtState(ReaProject* proj, const char* section, const char* key, const char* value) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || section == nullptr) {
    return 0;
  }
  // A null key or value is passed on as empty text. The return value tells that the project and
  // section were usable, not that anything changed.
  project->SetExtState(section, key != nullptr ? key : "", value != nullptr ? value : "");
  return 1;
}

// ---- undo

void Undo_BeginBlock2(ReaProject* proj) {
  if (SimProject* project = AsProject(proj)) {
    project->BeginUndoBlock();
  }
}

void Undo_EndBlock2(ReaProject* proj, const char* description, int) {
  // A null description becomes empty text. The flags saying what kind of state changed are
  // ignored, here and in the Undo_OnStateChange functions.
  if (SimProject* project = AsProject(proj)) {
    project->EndUndoBlock(description != nullptr ? description : "");
  }
}

void Undo_OnStateChange2(ReaProject* proj, const char* description) {
  if (SimProject* project = AsProject(proj)) {
    project->AddUndoPoint(description != nullptr ? description : "");
  }
}

void Undo_OnStateChangeEx2(ReaProject* proj, const char* description, int, int) {
  Undo_OnStateChange2(proj, description);
}

void Undo_OnStateChange_Item(ReaProject* proj, const char* name, MediaItem*) {
  // The item is not looked at; the undo point is made for the project, like any other.
  Undo_OnStateChange2(proj, name);
}

const char* Undo_CanUndo2(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? project->CanUndo() : nullptr;
}

const char* Undo_CanRedo2(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? project->CanRedo() : nullptr;
}

int Undo_DoUndo2(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  // Gives 1 only if the handle is live and the project reports that it really took a step back;
  // Undo_DoRedo2 answers in the same way.
  return project != nullptr && project->Undo() ? 1 : 0;
}

int Undo_DoRedo2(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr && project->Redo() ? 1 : 0;
}

// ---- validation and views

bool ValidatePtr2(ReaProject* proj, void* pointer, const char* type) {
  if (pointer == nullptr || type == nullptr) {
    return false;
  }
  const std::string_view kind(type);
  // A null project means any project here, so it must not go through AsProject, which would narrow
  // the question to the current tab.
  SimProject* project = proj != nullptr ? AsProject(proj) : nullptr;
  const auto inProject = [&](const SimProject& owner) {
    return project == nullptr || &owner == project;
  };
  if (kind == "ReaProject*") {
    // A project is valid while it is open in a tab; proj plays no part in this answer.
    return Session().TabOf(reinterpret_cast<SimProject*>(pointer)) >= 0;
  }
  if (kind == "MediaTrack*") {
    SimTrack* track = AsTrack(static_cast<MediaTrack*>(pointer));
    return track != nullptr && inProject(track->Owner());
  }
  if (kind == "MediaItem*") {
    SimItem* item = AsItem(static_cast<MediaItem*>(pointer));
    // An item knows its track and the track its project, so the owner is found by climbing two
    // levels, and three for a take.
    return item != nullptr && inProject(item->Owner().Owner());
  }
  if (kind == "MediaItem_Take*") {
    SimTake* take = AsTake(static_cast<MediaItem_Take*>(pointer));
    return take != nullptr && inProject(take->Owner().Owner().Owner());
  }
  if (kind == "PCM_source*") {
    // Sources are checked for being alive only, without comparing their project.
    return AsSource(static_cast<PCM_source*>(pointer)) != nullptr;
  }
  if (kind == "TrackEnvelope*") {
    auto* envelope = static_cast<SimEnvelope*>(pointer);
    if (!IsLive(envelope, SimKind::Envelope)) {
      return false;
    }
    // An envelope belongs to a track or to a take. Without a track the path goes over take, item
    // and track to the project. The liveness check above must come first, since this follows the
    // envelope's pointers.
    const SimProject& owner = envelope->Track() != nullptr
                                  ? envelope->Track()->Owner()
                                  : envelope->Take()->Owner().Owner().Owner();
    return inProject(owner);
  }
  // A type name not handled above is refused, even for a live object. The names need their
  // trailing asterisk.
  return false;
}

bool ValidatePtr(void* pointer, const char* type) {
  return ValidatePtr2(nullptr, pointer, type);
}

// Nothing is drawn in the simulation, so the refresh calls and the popup menu do nothing.
void UpdateArrange() {}
void UpdateItemInProject(MediaItem*) {}
void ShowPopupMenu(const char*, int, int, platform::Hwnd, void*, int, int) {}

double GetHZoomLevel() {
  // A fixed zoom, in REAPER's unit of pixels per second.
  return 100;
}

// ---- devices: the session's MIDI devices, two audio inputs and REAPER's pitch modes

bool DeviceName(const std::vector<std::string>& devices, int dev, char* name, int size) {
  // A device with an empty name holds its place but is not available. With "Piano", "" and "Synth"
  // the count is 3, index 1 fails with an empty name, and index 2 still gives "Synth".
  const bool known = dev >= 0 && dev < static_cast<int>(devices.size()) &&
                     !devices[static_cast<std::size_t>(dev)].empty();
  CopyText(known ? devices[static_cast<std::size_t>(dev)] : std::string(), name, size);
  return known;
}
int GetNumMIDIOutputs() {
  return static_cast<int>(Session().MidiOutputs.size());
}
int GetNumMIDIInputs() {
  return static_cast<int>(Session().MidiInputs.size());
}
bool GetMIDIOutputName(int dev, char* name, int size) {
  return DeviceName(Session().MidiOutputs, dev, name, size);
}
bool GetMIDIInputName(int dev, char* name, int size) {
  return DeviceName(Session().MidiInputs, dev, name, size);
}
int GetNumAudioInputs() {
  // Must agree with the number of names in GetInputChannelName, which answers null from index 2
  // on.
  return 2;
}
const char* GetInputChannelName(int channel) {
  static const char* const names[] = {"Input 1", "Input 2"};
  return channel >= 0 && channel < 2 ? names[channel] : nullptr;
}
const char* GetOutputChannelName(int channel) {
  static const char* const names[] = {"Output 1", "Output 2"};
  return channel >= 0 && channel < 2 ? names[channel] : nullptr;
}
// Callers count modes up from 0 until false is returned. The bound 3 is the size of the array and
// has to change with it.
bool EnumPitchShiftModes(int mode, const char** name) {
  static const char* const names[] = {"SoundTouch", "Simple windowed", "elastique 3.3.3 Pro"};
  if (mode < 0 || mode >= 3) {
    return false;
  }
  if (name != nullptr) {
    *name = names[mode];
  }
  return true;
}
const char* EnumPitchShiftSubModes(int mode, int submode) {
  static const char* const names[] = {"Default settings", "High Quality", "Fast"};
  // The three pitch modes share one list of submodes; null marks the end of the list or an unknown
  // mode.
  return mode >= 0 && mode < 3 && submode >= 0 && submode < 3 ? names[submode] : nullptr;
}

// ---- tracks

int CountTracks(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  // The master track is kept apart from Tracks, so it is neither counted here nor reachable by
  // index through GetTrack.
  return project != nullptr ? static_cast<int>(project->Tracks.size()) : 0;
}

MediaTrack* GetTrack(ReaProject* proj, int index) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || index < 0 || index >= static_cast<int>(project->Tracks.size())) {
    return nullptr;
  }
  // The project keeps ownership through its unique_ptr; the caller gets a bare handle that goes
  // stale once the track is deleted.
  return Handle<MediaTrack>(project->Tracks[static_cast<std::size_t>(index)].get());
}

MediaTrack* GetMasterTrack(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  return project != nullptr ? Handle<MediaTrack>(&project->Master()) : nullptr;
}

int CountSelectedTracks2(ReaProject* proj, bool wantMaster) {
  SimProject* project = AsProject(proj);
  if (project == nullptr) {
    return 0;
  }
  // The master is counted only on request, yet GetSelectedTrack never returns it. Loops over
  // GetSelectedTrack should therefore take their bound with wantMaster false.
  int count = wantMaster && project->Master().Info("I_SELECTED") != 0 ? 1 : 0;
  for (const auto& track : project->Tracks) {
    count += track->Info("I_SELECTED") != 0 ? 1 : 0;
  }
  return count;
}

MediaTrack* GetSelectedTrack(ReaProject* proj, int index) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || index < 0) {
    return nullptr;
  }
  for (const auto& track : project->Tracks) {
    // The index goes down only at selected tracks, because && skips the decrement for the others.
    // With tracks 0, 3 and 5 selected, index 1 passes over track 0 and returns track 3.
    if (track->Info("I_SELECTED") != 0 && index-- == 0) {
      return Handle<MediaTrack>(track.get());
    }
  }
  return nullptr;
}

MediaTrack* GetLastTouchedTrack() {
  // The session keeps a plain pointer that can outlast its track, so it is checked before it is
  // handed out.
  SimTrack* track = Session().LastTouched;
  return IsLive(track, SimKind::Track) ? Handle<MediaTrack>(track) : nullptr;
}

double GetMediaTrackInfo_Value(MediaTrack* tr, const char* parm) {
  SimTrack* track = AsTrack(tr);
  return track != nullptr && parm != nullptr ? track->Info(parm) : 0;
}

bool SetMediaTrackInfo_Value(MediaTrack* tr, const char* parm, double value) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr || parm == nullptr || !track->SetInfo(parm, value)) {
    return false;
  }
  // Any accepted write of I_SELECTED makes the track the last touched one, even one that deselects
  // it. SetTrackSelected does not do this.
  if (std::string_view(parm) == "I_SELECTED") {
    Session().LastTouched = track;
  }
  return true;
}

void* GetSetMediaTrackInfo(MediaTrack* tr, const char* parm, void* newValue) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr || parm == nullptr) {
    return nullptr;
  }
  const std::string_view name(parm);
  if (name == "P_NAME") {
    // The master track's name cannot be set; the call then just returns the present one.
    if (newValue != nullptr && !track->IsMaster()) {
      track->SetName(static_cast<const char*>(newValue));
    }
    // The returned text lives in a buffer of the track that GetTrackInfo uses too, so the next
    // name query for this track may overwrite it. Callers who need it longer must copy it.
    track->NameBuffer() = track->Name();
    return track->NameBuffer().data();
  }
  if (name == "GUID") {
    // Points at the track's own GUID, not at a copy, so it is valid only as long as the track.
    return &track->Guid();
  }
  if (name == "P_PROJECT") {
    return &track->Owner();
  }
  if (name.starts_with("P_ENV:<")) {
    // Cuts the six characters of "P_ENV:" and keeps the bracket, so "P_ENV:<VOLENV2" searches for
    // "<VOLENV2".
    return FindTrackEnvelope(*track, name.substr(6));
  }
  return nullptr;
}

bool GetTrackName(MediaTrack* tr, char* buffer, int size) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr) {
    CopyText("", buffer, size);
    return false;
  }
  // REAPER names an unnamed track after its number.
  std::string name = track->IsMaster() ? "MASTER" : track->Name();
  if (name.empty()) {
    // Index counts from 0 and the shown number from 1, so the first unnamed track is "Track 1".
    // GetTrackInfo and P_NAME return the empty name instead.
    name = "Track " + std::to_string(track->Index() + 1);
  }
  CopyText(name, buffer, size);
  return true;
}

const char* GetTrackInfo(std::intptr_t tr, int* flags) {
  // The integer is taken as a track handle, not as a track number.
  SimTrack* track = AsTrack(reinterpret_cast<MediaTrack*>(tr));
  if (track == nullptr) {
    if (flags != nullptr) {
      *flags = 0;
    }
    return nullptr;
  }
  if (flags != nullptr) {
    // REAPER's flag bits. A track that is selected, has its effects enabled, is muted and is shown
    // in the track panel gives 2 + 4 + 8 = 14. The last bit is reversed against the others: 512 is
    // set when the track is hidden.
    int bits = 0;
    bits |= track->Info("I_FOLDERDEPTH") == 1 ? 1 : 0;
    bits |= track->Info("I_SELECTED") != 0 ? 2 : 0;
    bits |= track->Info("I_FXEN") != 0 ? 4 : 0;
    bits |= track->Info("B_MUTE") != 0 ? 8 : 0;
    bits |= track->Info("I_SOLO") != 0 ? 16 : 0;
    bits |= track->Info("I_RECARM") != 0 ? 64 : 0;
    bits |= track->Info("B_SHOWINTCP") == 0 ? 512 : 0;
    *flags = bits;
  }
  track->NameBuffer() = track->Name();
  return track->NameBuffer().c_str();
}

bool IsTrackSelected(MediaTrack* tr) {
  SimTrack* track = AsTrack(tr);
  return track != nullptr && track->Info("I_SELECTED") != 0;
}

void SetTrackSelected(MediaTrack* tr, bool selected) {
  if (SimTrack* track = AsTrack(tr)) {
    track->SetInfo("I_SELECTED", selected ? 1 : 0);
  }
}

// Takes the selected tracks of the current project out, then puts them back as one block in their
// old order. With A, B, C, D, A and C selected and beforeIndex 3, removing A and C lowers the
// target to 1, and the result is B, A, C, D.
bool ReorderSelectedTracks(int beforeIndex, int) {
  SimProject& project = Session().CurrentProject();
  std::vector<std::unique_ptr<SimTrack>> moved;
  int before = std::clamp(beforeIndex, 0, static_cast<int>(project.Tracks.size()));
  // There is no step in the loop header: after an erase the next track has slid into position i,
  // and advancing would skip it.
  for (std::size_t i = 0; i < project.Tracks.size();) {
    if (project.Tracks[i]->Info("I_SELECTED") == 0) {
      ++i;
      continue;
    }
    // Each track removed in front of the target moves the target one place to the left. Both
    // numbers refer to the already shortened list, so they can be compared directly.
    if (static_cast<int>(i) < before) {
      --before;
    }
    moved.push_back(std::move(project.Tracks[i]));
    project.Tracks.erase(project.Tracks.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (moved.empty()) {
    return false;
  }
  // Unique pointers can only be moved, hence the move iterators. The track objects stay at their
  // addresses, so handles held by the extension remain good after a reorder.
  project.Tracks.insert(project.Tracks.begin() + before, std::make_move_iterator(moved.begin()),
                        std::make_move_iterator(moved.end()));
  // Called once the list is complete again, and not at all when no track was selected.
  project.TracksMoved();
  return true;
}

bool GetTrackStateChunk(MediaTrack* tr, char* buffer, int size, bool) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr || buffer == nullptr || size <= 0) {
    return false;
  }
  CopyText(track->Chunk(), buffer, size);
  return true;
}

bool SetTrackStateChunk(MediaTrack* tr, const char* chunk, bool) {
  SimTrack* track = AsTrack(tr);
  // The checks stand before SetChunk, so a refused call changes nothing. The master track takes no
  // chunk, though GetTrackStateChunk can read one from it.
  return track != nullptr && chunk != nullptr && !track->IsMaster() && track->SetChunk(chunk);
}

double Track_GetPeakHoldDB(MediaTrack*, int, bool) {
  // No audio is metered, so the answer is the same low level for any track and channel.
  return -150;
}

const char* GetTrackMIDINoteNameEx(ReaProject*, MediaTrack*, int, int) {
  // Null tells the caller that the note has no name of its own.
  return nullptr;
}

// ---- items

int GetTrackNumMediaItems(MediaTrack* tr) {
  SimTrack* track = AsTrack(tr);
  return track != nullptr ? static_cast<int>(track->Items.size()) : 0;
}

MediaItem* GetTrackMediaItem(MediaTrack* tr, int index) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr || index < 0 || index >= static_cast<int>(track->Items.size())) {
    return nullptr;
  }
  return Handle<MediaItem>(track->Items[static_cast<std::size_t>(index)].get());
}

// A new item of no length at the project's start, with no take, unselected (the master track
// holds no items).
MediaItem* AddMediaItemToTrack(MediaTrack* tr) {
  SimTrack* track = AsTrack(tr);
  // The track owns the new item; the result is a handle to it.
  return track != nullptr && !track->IsMaster() ? Handle<MediaItem>(&track->AddItem(0, 0))
                                                : nullptr;
}

int CountMediaItems(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  // Counts the same list that GetMediaItem indexes, so indexes from 0 up to this count are valid
  // while no item is added or removed.
  return project != nullptr ? static_cast<int>(project->AllItems().size()) : 0;
}

MediaItem* GetMediaItem(ReaProject* proj, int index) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || index < 0) {
    return nullptr;
  }
  const std::vector<SimItem*>& items = project->AllItems();
  return index < static_cast<int>(items.size()) ? Handle<MediaItem>(items[index]) : nullptr;
}

int CountSelectedMediaItems(ReaProject* proj) {
  SimProject* project = AsProject(proj);
  if (project == nullptr) {
    return 0;
  }
  const std::vector<SimItem*>& items = project->AllItems();
  return static_cast<int>(std::count_if(
      items.begin(), items.end(), [](const SimItem* item) { return item->Info("B_UISEL") != 0; }));
}

MediaItem* GetSelectedMediaItem(ReaProject* proj, int index) {
  SimProject* project = AsProject(proj);
  if (project == nullptr || index < 0) {
    return nullptr;
  }
  for (SimItem* item : project->AllItems()) {
    // Only selected items use up the index, as in GetSelectedTrack. Deselecting an item while
    // looping moves the later ones down by one, so such a loop should keep asking for index 0 or
    // run backwards.
    if (item->Info("B_UISEL") != 0 && index-- == 0) {
      return Handle<MediaItem>(item);
    }
  }
  return nullptr;
}

MediaTrack* GetMediaItem_Track(MediaItem* it) {
  SimItem* item = AsItem(it);
  return item != nullptr ? Handle<MediaTrack>(&item->Owner()) : nullptr;
}

ReaProject* GetItemProjectContext(MediaItem* it) {
  SimItem* item = AsItem(it);
  // The item's owner is its track, and the track's owner is the project.
  return item != nullptr ? Handle<ReaProject>(&item->Owner().Owner()) : nullptr;
}

double GetMediaItemInfo_Value(MediaItem* it, const char* parm) {
  SimItem* item = AsItem(it);
  return item != nullptr && parm != nullptr ? item->Info(parm) : 0;
}

bool SetMediaItemInfo_Value(MediaItem* it, const char* parm, double value) {
  SimItem* item = AsItem(it);
  return item != nullptr && parm != nullptr && item->SetInfo(parm, value);
}

bool SetMediaItemLength(MediaItem* it, double length, bool) {
  SimItem* item = AsItem(it);
  // Same effect as writing D_LENGTH through SetMediaItemInfo_Value; the refresh flag is ignored.
  return item != nullptr && item->SetInfo("D_LENGTH", length);
}

bool IsMediaItemSelected(MediaItem* it) {
  SimItem* item = AsItem(it);
  return item != nullptr && item->Info("B_UISEL") != 0;
}

void SetMediaItemSelected(MediaItem* it, bool selected) {
  if (SimItem* item = AsItem(it)) {
    item->SetInfo("B_UISEL", selected ? 1 : 0);
  }
}

int CountTakes(MediaItem* it) {
  SimItem* item = AsItem(it);
  // Empty take lanes are included, so a loop up to this count must expect null from
  // GetMediaItemTake.
  return item != nullptr ? static_cast<int>(item->Takes.size()) : 0;
}

MediaItem_Take* GetMediaItemTake(MediaItem* it, int index) {
  SimItem* item = AsItem(it);
  if (item == nullptr || index < 0 || index >= static_cast<int>(item->Takes.size())) {
    return nullptr;
  }
  // An empty take lane counts among the takes, but there is no take to hand out for it.
  SimTake& take = *item->Takes[static_cast<std::size_t>(index)];
  return take.IsEmpty() ? nullptr : Handle<MediaItem_Take>(&take);
}

MediaItem_Take* GetActiveTake(MediaItem* it) {
  SimItem* item = AsItem(it);
  // Going through GetMediaItemTake gives null when the active lane is empty or the item has no
  // takes.
  return item != nullptr ? GetMediaItemTake(it, item->ActiveTake) : nullptr;
}

// A take with no source after the item's others; the active take stays what it was.
MediaItem_Take* AddTakeToMediaItem(MediaItem* it) {
  SimItem* item = AsItem(it);
  return item != nullptr ? Handle<MediaItem_Take>(&item->AddTake()) : nullptr;
}

bool GetItemStateChunk(MediaItem* it, char* buffer, int size, bool) {
  SimItem* item = AsItem(it);
  // A buffer without room is refused before the chunk is built. The undo flag is ignored.
  if (item == nullptr || buffer == nullptr || size <= 0) {
    return false;
  }
  CopyText(item->Chunk(), buffer, size);
  return true;
}

bool SetItemStateChunk(MediaItem* it, const char* chunk, bool) {
  SimItem* item = AsItem(it);
  return item != nullptr && chunk != nullptr && item->SetChunk(chunk);
}

// ---- takes and sources

MediaItem* GetMediaItemTake_Item(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  return take != nullptr ? Handle<MediaItem>(&take->Owner()) : nullptr;
}

double GetMediaItemTakeInfo_Value(MediaItem_Take* tk, const char* parm) {
  SimTake* take = AsTake(tk);
  return take != nullptr && parm != nullptr ? take->Info(parm) : 0;
}

bool SetMediaItemTakeInfo_Value(MediaItem_Take* tk, const char* parm, double value) {
  SimTake* take = AsTake(tk);
  return take != nullptr && parm != nullptr && take->SetInfo(parm, value);
}

void* GetSetMediaItemTakeInfo(MediaItem_Take* tk, const char* parm, void* newValue) {
  SimTake* take = AsTake(tk);
  if (take == nullptr || parm == nullptr) {
    return nullptr;
  }
  const std::string_view name(parm);
  if (name == "P_NAME") {
    if (newValue != nullptr) {
      // The new name is set first and then read back, so the caller sees the name the take now
      // has. The buffer is shared with GetTakeName.
      take->SetName(static_cast<const char*>(newValue));
    }
    take->NameBuffer() = take->Name();
    return take->NameBuffer().data();
  }
  if (name == "GUID") {
    return &take->Guid();
  }
  if (name == "P_SOURCE") {
    // With a new value this is a request to change the source. A dead source or a refused change
    // returns null; success returns the pointer that was passed in.
    if (newValue != nullptr) {
      SimSource* source = AsSource(static_cast<PCM_source*>(newValue));
      return source != nullptr && SimSources::SetTakeSource(*take, *source) ? newValue : nullptr;
    }
    // A take whose source cannot be read reports none, the same rule as in
    // GetMediaItemTake_Source.
    return take->Source().Readable() ? &take->Source() : nullptr;
  }
  if (name == "P_ITEM") {
    // The owner can be read but not set this way: newValue is ignored here and for P_TRACK.
    return &take->Owner();
  }
  if (name == "P_TRACK") {
    return &take->Owner().Owner();
  }
  if (name.starts_with("P_EXT:")) {
    // The key is what follows the six characters of the prefix: "P_EXT:color" uses "color".
    const std::string_view key = name.substr(6);
    if (newValue != nullptr) {
      take->SetExtValue(key, static_cast<const char*>(newValue));
    }
    // Read back after a possible write, so a key that holds no value afterwards gives null.
    std::optional<std::string> value = take->ExtValue(key);
    if (!value) {
      return nullptr;
    }
    // Each key has a buffer of its own in the take, so texts of two keys can be held at once.
    // Asking for the same key again overwrites its text.
    std::string& buffer = take->ExtBuffers[std::string(key)];
    buffer = std::move(*value);
    return buffer.data();
  }
  return nullptr;
}

const char* GetTakeName(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return nullptr;
  }
  take->NameBuffer() = take->Name();
  return take->NameBuffer().c_str();
}

bool TakeIsMIDI(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return false;
  }
  const std::string type = take->Source().Type();
  // Pooled MIDI has a source type of its own and counts as MIDI as well.
  return type == "MIDI" || type == "MIDIPOOL";
}

bool MIDI_GetHash(MediaItem_Take* tk, bool, char* hash, int size) {
  SimTake* take = AsTake(tk);
  if (take == nullptr || !TakeIsMIDI(tk)) {
    CopyText("", hash, size);
    return false;
  }
  // A digest of the source's events: it changes exactly when they do.
  const std::optional<ChunkNode> source = take->Source().Node();
  // A source without a node is hashed as empty text. std::hash promises equal results only within
  // one run of the program, so digests must not be saved and compared later. The notes-only flag
  // is ignored.
  const std::size_t digest = std::hash<std::string>{}(source ? WriteChunk(*source) : "");
  char text[32];
  // Pads to 16 hexadecimal digits, which fit into the 32 characters together with the terminator.
  std::snprintf(text, sizeof text, "%016zX", digest);
  CopyText(text, hash, size);
  return true;
}

PCM_source* GetMediaItemTake_Source(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  return take != nullptr && take->Source().Readable() ? Handle<PCM_source>(&take->Source())
                                                      : nullptr;
}

bool PCM_Source_GetSectionInfo(PCM_source* src, double* offset, double* length, bool* reverse) {
  SimSource* source = AsSource(src);
  if (source == nullptr || !source->Readable()) {
    return false;
  }
  // Only a SECTION source has an offset, a length and a direction of its own; another readable
  // source starts at 0 and is not reversed.
  const bool section = source->Type() == "SECTION";
  if (offset != nullptr) {
    *offset = section ? source->SectionValue("STARTPOS", 0) : 0;
  }
  if (length != nullptr) {
    // A whole source without a length of its own is as long as its item.
    const SimTake* take = source->Owner();
    *length =
        section
            ? source->SectionValue("LENGTH", 0)
            : source->MediaLength().value_or(take != nullptr ? take->Owner().Info("D_LENGTH") : 0);
  }
  // Bit 2 of MODE means reversed: 3 & 2 is 2, so mode 3 is reversed, while 1 & 2 is 0, so mode 1
  // is not.
  if (reverse != nullptr) {
    *reverse = section && (static_cast<int>(source->SectionValue("MODE", 0)) & 2) != 0;
  }
  return true;
}

// REAPER's native colours on Windows are 0x00BBGGRR.
int ColorToNative(int r, int g, int b) {
  // The masks keep a channel from spilling into its neighbour, so 256 wraps to 0. Red 255, green
  // 128 and blue 0 give 255 + 128 * 256 = 33023, or 0x0080FF.
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Undoes ColorToNative: 33023 gives 255, 128 and 0 again. Bits above the lowest 24 are dropped, so
// REAPER's custom-colour flag 0x1000000 does no harm. Each output may be null.
void ColorFromNative(int color, int* r, int* g, int* b) {
  if (r != nullptr) {
    *r = color & 0xFF;
  }
  if (g != nullptr) {
    *g = (color >> 8) & 0xFF;
  }
  if (b != nullptr) {
    *b = (color >> 16) & 0xFF;
  }
}

} // namespace api

namespace {

// Pairs a REAPER function name with its address, stored as void* so that functions of different
// signatures fit into one table.
struct ModelEntry {
  std::string_view Name;
  void* Function;
};

// The cast to the table's own field type makes a stand-in of another signature fail to compile.
#define QEV_SIM_TYPED(name)                                                                        \
  ModelEntry {                                                                                     \
#name, reinterpret_cast < void*>(static_cast <decltype(ext::TReaperApi::name)>(&api::name))    \
  }
// Here the signature is written out by hand, so the compiler checks the function against that text
// and not against the extension's function table.
#define QEV_SIM_UNTYPED(name, type)                                                                \
  ModelEntry {                                                                                     \
#name, reinterpret_cast < void*>(static_cast <type>(&api::name))                               \
  }

// A function in namespace api can be found only if it is listed here. Helpers such as DeviceName
// are left out because they are not REAPER functions.
const ModelEntry ModelEntries[] = {
    QEV_SIM_TYPED(EnumProjects),
    QEV_SIM_TYPED(GetProjectName),
    QEV_SIM_TYPED(Main_openProject),
    QEV_SIM_TYPED(GetCursorPositionEx),
    QEV_SIM_TYPED(GetCursorPosition),
    QEV_SIM_TYPED(SetEditCurPos2),
    QEV_SIM_TYPED(GetPlayStateEx),
    QEV_SIM_TYPED(Master_GetPlayRate),
    QEV_SIM_TYPED(GetProjectLength),
    QEV_SIM_TYPED(GetProjectTimeOffset),
    QEV_SIM_TYPED(GetProjectTimeSignature2),
    QEV_SIM_TYPED(GetSetProjectGrid),
    QEV_SIM_TYPED(GetSet_LoopTimeRange2),
    QEV_SIM_TYPED(get_config_var),
    QEV_SIM_TYPED(GetProjExtState),
    QEV_SIM_TYPED(SetProjExtState),
    QEV_SIM_TYPED(Undo_BeginBlock2),
    QEV_SIM_TYPED(Undo_EndBlock2),
    QEV_SIM_TYPED(Undo_OnStateChange2),
    QEV_SIM_TYPED(Undo_OnStateChangeEx2),
    QEV_SIM_TYPED(Undo_OnStateChange_Item),
    QEV_SIM_TYPED(Undo_CanUndo2),
    QEV_SIM_TYPED(Undo_CanRedo2),
    QEV_SIM_TYPED(Undo_DoUndo2),
    QEV_SIM_TYPED(Undo_DoRedo2),
    QEV_SIM_TYPED(ValidatePtr),
    QEV_SIM_TYPED(ValidatePtr2),
    QEV_SIM_TYPED(UpdateArrange),
    QEV_SIM_TYPED(UpdateItemInProject),
    QEV_SIM_TYPED(ShowPopupMenu),
    QEV_SIM_TYPED(GetHZoomLevel),
    QEV_SIM_TYPED(GetNumMIDIOutputs),
    QEV_SIM_TYPED(GetNumMIDIInputs),
    QEV_SIM_TYPED(GetMIDIOutputName),
    QEV_SIM_TYPED(GetMIDIInputName),
    QEV_SIM_TYPED(GetNumAudioInputs),
    QEV_SIM_TYPED(GetInputChannelName),
    QEV_SIM_TYPED(GetOutputChannelName),
    QEV_SIM_TYPED(EnumPitchShiftModes),
    QEV_SIM_TYPED(EnumPitchShiftSubModes),
    QEV_SIM_TYPED(CountTracks),
    QEV_SIM_TYPED(GetTrack),
    QEV_SIM_TYPED(GetMasterTrack),
    QEV_SIM_TYPED(CountSelectedTracks2),
    QEV_SIM_TYPED(GetSelectedTrack),
    QEV_SIM_TYPED(GetLastTouchedTrack),
    QEV_SIM_TYPED(GetMediaTrackInfo_Value),
    QEV_SIM_TYPED(SetMediaTrackInfo_Value),
    QEV_SIM_TYPED(GetSetMediaTrackInfo),
    QEV_SIM_TYPED(GetTrackName),
    QEV_SIM_TYPED(GetTrackInfo),
    QEV_SIM_TYPED(IsTrackSelected),
    QEV_SIM_TYPED(SetTrackSelected),
    QEV_SIM_TYPED(ReorderSelectedTracks),
    QEV_SIM_TYPED(GetTrackStateChunk),
    QEV_SIM_TYPED(SetTrackStateChunk),
    QEV_SIM_TYPED(Track_GetPeakHoldDB),
    QEV_SIM_TYPED(GetTrackMIDINoteNameEx),
    QEV_SIM_TYPED(GetTrackNumMediaItems),
    QEV_SIM_TYPED(GetTrackMediaItem),
    QEV_SIM_TYPED(AddMediaItemToTrack),
    QEV_SIM_TYPED(CountMediaItems),
    QEV_SIM_TYPED(GetMediaItem),
    QEV_SIM_TYPED(CountSelectedMediaItems),
    QEV_SIM_TYPED(GetSelectedMediaItem),
    QEV_SIM_TYPED(GetMediaItem_Track),
    QEV_SIM_TYPED(GetItemProjectContext),
    QEV_SIM_TYPED(GetMediaItemInfo_Value),
    QEV_SIM_TYPED(SetMediaItemInfo_Value),
    QEV_SIM_TYPED(SetMediaItemLength),
    QEV_SIM_TYPED(IsMediaItemSelected),
    QEV_SIM_TYPED(SetMediaItemSelected),
    QEV_SIM_TYPED(CountTakes),
    QEV_SIM_TYPED(GetMediaItemTake),
    QEV_SIM_TYPED(GetActiveTake),
    QEV_SIM_TYPED(AddTakeToMediaItem),
    QEV_SIM_TYPED(GetItemStateChunk),
    QEV_SIM_TYPED(SetItemStateChunk),
    QEV_SIM_TYPED(GetMediaItemTake_Item),
    QEV_SIM_TYPED(GetMediaItemTakeInfo_Value),
    QEV_SIM_TYPED(SetMediaItemTakeInfo_Value),
    QEV_SIM_TYPED(GetSetMediaItemTakeInfo),
    QEV_SIM_TYPED(GetTakeName),
    QEV_SIM_TYPED(TakeIsMIDI),
    QEV_SIM_TYPED(MIDI_GetHash),
    QEV_SIM_TYPED(GetMediaItemTake_Source),
    QEV_SIM_TYPED(PCM_Source_GetSectionInfo),
    QEV_SIM_UNTYPED(ColorToNative, int (*)(int, int, int)),
    QEV_SIM_UNTYPED(ColorFromNative, void (*)(int, int*, int*, int*)),
};

#undef QEV_SIM_TYPED
#undef QEV_SIM_UNTYPED

} // namespace

// Searches for the exact name and returns null for a function this table does not hold, such as
// the action queries that ActionFunction answers. The caller must cast the result back to the
// right signature.
void* ModelFunction(std::string_view name) {
  for (const ModelEntry& entry : ModelEntries) {
    if (entry.Name == name) {
      return entry.Function;
    }
  }
  return nullptr;
}

} // namespace qev::sim
