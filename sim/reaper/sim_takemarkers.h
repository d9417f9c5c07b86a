// The simulated REAPER's markers inside a take, kept in the take's lines: its stretch markers are
// one "SM" line ("SM position source-position [slope] + position source-position ..."), its
// take markers "TKM position name colour" lines, both in take time.
#pragma once

#include "sim/reaper/sim_project.h"

#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct SimStretchMarker {
  double Position = 0;
  double SourcePosition = 0;
  double Slope = 0;
};

struct SimTakeMarker {
  double Position = 0;
  std::string Name;
  int Color = 0;
};

std::vector<SimStretchMarker> StretchMarkers(const SimTake& take);
void SetStretchMarkers(SimTake& take, const std::vector<SimStretchMarker>& markers);
std::vector<SimTakeMarker> TakeMarkers(const SimTake& take);
void SetTakeMarkers(SimTake& take, const std::vector<SimTakeMarker>& markers);

// The stand-in of a take-marker function (GetTakeStretchMarker, SetTakeMarker, ...), or null.
void* TakeMarkerFunction(std::string_view name);

} // namespace qev::sim
