// The simulated REAPER's project time: the time mode and measure offset a project file holds,
// REAPER's time texts in each of its time modes (measures and beats along the tempo map of
// sim_tempo.h).
#pragma once

#include <string_view>

namespace qev::sim {

class SimProject;

// The project's time mode (TIMEMODE, first word: 0 time, 1 measures.beats and time, 2
// measures.beats, 3 seconds, 4 samples, 5 h:m:s:f, 6 and 7 measures.beats and ticks, 8 frames)
// and measure offset (PROJOFFS, second word), as REAPER keeps them in the project file.
int ProjectTimeMode(const SimProject& project);
int ProjectMeasureOffset(const SimProject& project);

// Copies the current tab's time mode and measure offset into the configuration values that
// get_config_var hands out ("projtimemode", "projmeasoffs"), which REAPER keeps for the active
// project.
void SyncProjectConfig();

// The stand-in of a time text function (format_timestr_pos, format_timestr_len), or null.
void* TimingFunction(std::string_view name);

} // namespace qev::sim
