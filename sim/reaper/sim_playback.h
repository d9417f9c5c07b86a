// The simulated REAPER's playback: the transport of a project (play, pause and stop, the play
// position running on from the edit cursor in the host's time, virtual in tests and qev-sim), and
// what the peak inspector and the play-along thread see of it: the meter peaks of tracks, the play
// position while playing, and the play-state, position, marker and track functions those threads
// call. Peaks and the play position may be set from one thread while another reads them.
#pragma once

#include "extension/host/reapersdk.h"

#include <string_view>

namespace qev::sim {

// The peak that Track_GetPeakInfo gives for the track's channel (1.0 = 0 dB) until it is set
// again; every peak is 0 at first and after ResetPlayback.
void SetTrackPeak(ext::MediaTrack* track, int channel, double peak);
// The position that the play-position functions give while REAPER plays or records; while it is
// stopped they give the edit cursor.
// A test's position stays where it is put; a transport started with the play button runs on.
void SetPlayPosition(double seconds);
void ResetPlayback();

class SimProject;
// REAPER's play, pause and stop buttons on a project: play starts at the edit cursor (or goes on
// from a pause), pause holds the position, stop leaves the edit cursor where it was.
void PlayProject(SimProject& project);
void PauseProject(SimProject& project);
void StopProject(SimProject& project);
// Where the project plays now: the edit cursor while stopped.
double ProjectPlayPosition(const SimProject& project);

void* PlaybackFunction(std::string_view name);

} // namespace qev::sim
