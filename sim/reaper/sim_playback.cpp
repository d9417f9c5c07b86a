// The simulated REAPER's playback: peaks and the play position are kept under a lock of their
// own, because the extension's worker threads read them while a test sets them.
#include "sim/reaper/sim_playback.h"

#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_project.h"

#include <map>
#include <mutex>
#include <utility>

namespace qev::sim {

namespace {

using ext::MediaTrack;

struct PlaybackState {
  std::mutex Lock;
  std::map<std::pair<MediaTrack*, int>, double> Peaks;
  double Position = 0;
};

PlaybackState& Playback() {
  static PlaybackState state;
  return state;
}

template <typename F> F Modelled(std::string_view name) {
  return reinterpret_cast<F>(ModelFunction(name));
}

int GetPlayStateApi() {
  static const auto getPlayStateEx = Modelled<int (*)(ext::ReaProject*)>("GetPlayStateEx");
  return getPlayStateEx(nullptr);
}

double GetPlayPositionApi() {
  if (GetPlayStateApi() == 0) {
    static const auto cursor = Modelled<double (*)()>("GetCursorPosition");
    return cursor();
  }
  std::lock_guard held(Playback().Lock);
  return Playback().Position;
}

void OnStopButtonApi() {
  static const auto stop = Modelled<void (*)(ext::ReaProject*)>("OnStopButtonEx");
  stop(nullptr);
}

double TrackGetPeakInfoApi(MediaTrack* track, int channel) {
  std::lock_guard held(Playback().Lock);
  const auto found = Playback().Peaks.find({track, channel});
  return found != Playback().Peaks.end() ? found->second : 0;
}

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
}

void* PlaybackFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(GetPlayState, GetPlayStateApi),
      QEV_SIM_FUNCTION(GetPlayPosition, GetPlayPositionApi),
      QEV_SIM_FUNCTION(GetPlayPosition2, GetPlayPositionApi),
      QEV_SIM_FUNCTION(OnStopButton, OnStopButtonApi),
      QEV_SIM_FUNCTION(Track_GetPeakInfo, TrackGetPeakInfoApi),
      QEV_SIM_FUNCTION(CSurf_TrackFromID, CSurfTrackFromIdApi),
      QEV_SIM_FUNCTION(EnumProjectMarkers, EnumProjectMarkersApi),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
