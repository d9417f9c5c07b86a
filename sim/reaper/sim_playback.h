// The simulated REAPER's playback as the peak inspector and the play-along thread see it: the
// meter peaks of tracks, the play position while playing, and the play-state, position, marker
// and track functions those threads call. Peaks and the play position may be set from one thread
// while another reads them.
#pragma once

#include "extension/host/reapersdk.h"

#include <string_view>

namespace qev::sim {

// The peak that Track_GetPeakInfo gives for the track's channel (1.0 = 0 dB) until it is set
// again; every peak is 0 at first and after ResetPlayback.
void SetTrackPeak(ext::MediaTrack* track, int channel, double peak);
// The position that the play-position functions give while REAPER plays or records; while it is
// stopped they give the edit cursor.
void SetPlayPosition(double seconds);
void ResetPlayback();

void* PlaybackFunction(std::string_view name);

} // namespace qev::sim
