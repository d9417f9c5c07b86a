// The simulated REAPER's markers and regions, kept in the project's own MARKER lines as REAPER
// writes them: "MARKER number position name flags colour ...", flags 1 for a region, whose end
// stands in a second line of the same number ("MARKER number end "" 1"). Lines the simulated
// REAPER does not change stay as they were read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

class SimProject;

struct SimMarker {
  int Number = 0;
  bool Region = false;
  double Position = 0;
  double End = 0; // a region's end; 0 for a marker
  std::string Name;
  int Color = 0;
};

// The project's markers and regions in REAPER's enumeration order: by position, then as written.
std::vector<SimMarker> ProjectMarkers(const SimProject& project);

// Adds a marker or region; the number is `wanted` when no entry of its kind carries it (and it
// is at least 1), otherwise the smallest free one. Answers the number.
int AddProjectMarker(SimProject& project, const SimMarker& marker, int wanted);
// Rewrites the entry of that number and kind; false when there is none.
bool SetProjectMarker(SimProject& project, const SimMarker& marker);
bool DeleteProjectMarker(SimProject& project, int number, bool region);

// The stand-in of a marker function (EnumProjectMarkers3, AddProjectMarker, SetProjectMarker2,
// ...), or null.
void* MarkerFunction(std::string_view name);

} // namespace qev::sim
