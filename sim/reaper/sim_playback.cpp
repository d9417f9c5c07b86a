// The simulated REAPER's playback: peaks, the play position and the projects' transports are kept
// under a lock of their own, because the extension's worker threads read them while the UI thread
// or a test changes them.
#include "sim/reaper/sim_playback.h"

#include "platform/win.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_project.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

namespace qev::sim {

namespace {

using ext::MediaTrack;

// A project's transport since its play button: where it started (or was paused) and when.
struct Transport {
  // Seconds on the project's timeline. While Running it is the position at the moment Since; while
  // not, it is the position itself, so a pause has to write From and clear Running together.
  double From = 0;
  platform::TimePoint Since{};
  bool Running = false;
};

// The mutex is not recursive: code that holds Lock must not call a function that takes it, such as
// ProjectPlayPosition. TransportPosition takes none and is meant to be called with it held.
struct PlaybackState {
  std::mutex Lock;
  std::map<std::pair<MediaTrack*, int>, double> Peaks;
  double Position = 0;
  std::map<const SimProject*, Transport> Transports;
};

// Bits of a project's PlayState, tested with & so that other bits set beside them do not hide the
// state.
constexpr int Playing = 1, Paused = 2;

double EditCursor(const SimProject& project) {
  return project.HeaderValue("CURSOR", 1, 0);
}

// The position of a transport, the lock held.
double TransportPosition(const SimProject& project, const Transport& transport) {
  if (!transport.Running) {
    return transport.From;
  }
  // Elapsed host time is in seconds and is scaled by the play rate: From 10 after 4 seconds at
  // rate 1.5 gives 16.
  const std::chrono::duration<double> elapsed = platform::Now() - transport.Since;
  return transport.From + elapsed.count() * project.PlayRate;
}

PlaybackState& Playback() {
  static PlaybackState state;
  return state;
}

// F has to be the exact pointer type of the named function, since the cast checks nothing. Callers
// keep the result in a static, so the name is looked up once.
template <typename F> F Modelled(std::string_view name) {
  return reinterpret_cast<F>(ModelFunction(name));
}

int GetPlayStateApi() {
  static const auto getPlayStateEx = Modelled<int (*)(ext::ReaProject*)>("GetPlayStateEx");
  return getPlayStateEx(nullptr);
}

double GetPlayPositionApi() {
  return ProjectPlayPosition(Session().CurrentProject());
}

// A null project is the current tab, as in REAPER; a closed one nothing.
SimProject* ProjectOrCurrent(ext::ReaProject* proj) {
  SimSession& session = Session();
  if (proj == nullptr) {
    return &session.CurrentProject();
  }
  // The handle is compared as an address and not read through, so one whose project has been
  // closed can still be asked about.
  const int tab = session.TabOf(reinterpret_cast<const SimProject*>(proj));
  return tab >= 0 ? session.Tabs[static_cast<std::size_t>(tab)].get() : nullptr;
}

void OnPlayButtonApi() {
  PlayProject(Session().CurrentProject());
}

void OnStopButtonExApi(ext::ReaProject* proj) {
  if (SimProject* project = ProjectOrCurrent(proj)) {
    StopProject(*project);
  }
}

void OnStopButtonApi() {
  StopProject(Session().CurrentProject());
}

void OnPauseButtonExApi(ext::ReaProject* proj) {
  if (SimProject* project = ProjectOrCurrent(proj)) {
    PauseProject(*project);
  }
}

double GetPlayPosition2ExApi(ext::ReaProject* proj) {
  const SimProject* project = ProjectOrCurrent(proj);
  return project != nullptr ? ProjectPlayPosition(*project) : 0;
}

double TrackGetPeakInfoApi(MediaTrack* track, int channel) {
  // Looked up with find rather than [], so asking for a channel that was never set adds no entry.
  std::lock_guard held(Playback().Lock);
  const auto found = Playback().Peaks.find({track, channel});
  return found != Playback().Peaks.end() ? found->second : 0;
}

// Number 0 is the master and tracks count from 1, while GetTrack counts from 0: index 3 asks for
// track 2.
MediaTrack* CSurfTrackFromIdApi(int index, bool) {
  if (index == 0) {
    static const auto master = Modelled<MediaTrack* (*)(ext::ReaProject*)>("GetMasterTrack");
    return master(nullptr);
  }
  static const auto track = Modelled<MediaTrack* (*)(ext::ReaProject*, int)>("GetTrack");
  return track(nullptr, index - 1);
}

int EnumProjectMarkersApi(int index, bool* isRegion, double* position, double* end,
                          const char** name, int* number) {
  // The current project's markers; the colour that EnumProjectMarkers3 could also give is passed
  // as null.
  static const auto enumerate = reinterpret_cast<decltype(ext::TReaperApi::EnumProjectMarkers3)>(
      MarkerFunction("EnumProjectMarkers3"));
  const int next = enumerate(nullptr, index, isRegion, position, end, name, number, nullptr);
  return next;
}

} // namespace

void SetTrackPeak(MediaTrack* track, int channel, double peak) {
  std::lock_guard held(Playback().Lock);
  Playback().Peaks[{track, channel}] = peak;
}

void SetPlayPosition(double seconds) {
  std::lock_guard held(Playback().Lock);
  Playback().Position = seconds;
}

void ResetPlayback() {
  std::lock_guard held(Playback().Lock);
  Playback().Peaks.clear();
  Playback().Position = 0;
  Playback().Transports.clear();
}

void PlayProject(SimProject& project) {
  std::lock_guard held(Playback().Lock);
  Transport& transport = Playback().Transports[&project];
  if ((project.PlayState & Playing) != 0) {
    return;
  }
  // After a pause From already holds the position to go on from; from a full stop it is taken from
  // the edit cursor.
  if ((project.PlayState & Paused) == 0) {
    transport.From = EditCursor(project);
  }
  transport.Since = platform::Now();
  transport.Running = true;
  project.PlayState = Playing;
}

// Works as a toggle: a paused project runs on from the held From. Pausing a stopped project holds
// it at the edit cursor.
void PauseProject(SimProject& project) {
  std::lock_guard held(Playback().Lock);
  Transport& transport = Playback().Transports[&project];
  if ((project.PlayState & Paused) != 0) {
    transport.Since = platform::Now();
    transport.Running = true;
    project.PlayState = Playing;
    return;
  }
  // The position must be read before Running is cleared, because TransportPosition gives the old
  // From once the transport stands still. Playing from 5 for 3 seconds at rate 1 thus holds 8.
  transport.From = (project.PlayState & Playing) != 0 ? TransportPosition(project, transport)
                                                      : EditCursor(project);
  transport.Running = false;
  project.PlayState = Paused;
}

void StopProject(SimProject& project) {
  std::lock_guard held(Playback().Lock);
  // With the entry gone, nothing of this run is left for the next play, which begins at the edit
  // cursor again.
  Playback().Transports.erase(&project);
  project.PlayState = 0;
}

// A paused project has a nonzero PlayState too, so it takes the path below and gets its held
// position.
double ProjectPlayPosition(const SimProject& project) {
  if (project.PlayState == 0) {
    return EditCursor(project);
  }
  std::lock_guard held(Playback().Lock);
  const auto found = Playback().Transports.find(&project);
  // Playing without a transport: a test set the state and puts the position where it wants it.
  return found != Playback().Transports.end() ? TransportPosition(project, found->second)
                                              : Playback().Position;
}

void* PlaybackFunction(std::string_view name) {
  // Both GetPlayPosition and GetPlayPosition2 lead to one function: simulated playback keeps no
  // latency between what is heard and what is processed.
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(GetPlayState, GetPlayStateApi),
      QEV_SIM_FUNCTION(GetPlayPosition, GetPlayPositionApi),
      QEV_SIM_FUNCTION(GetPlayPosition2, GetPlayPositionApi),
      QEV_SIM_FUNCTION(GetPlayPosition2Ex, GetPlayPosition2ExApi),
      QEV_SIM_FUNCTION(OnPlayButton, OnPlayButtonApi),
      QEV_SIM_FUNCTION(OnStopButton, OnStopButtonApi),
      QEV_SIM_FUNCTION(OnStopButtonEx, OnStopButtonExApi),
      QEV_SIM_FUNCTION(OnPauseButtonEx, OnPauseButtonExApi),
      QEV_SIM_FUNCTION(Track_GetPeakInfo, TrackGetPeakInfoApi),
      QEV_SIM_FUNCTION(CSurf_TrackFromID, CSurfTrackFromIdApi),
      QEV_SIM_FUNCTION(EnumProjectMarkers, EnumProjectMarkersApi),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
