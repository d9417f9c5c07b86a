// The simulated REAPER's routings, kept in the track lines REAPER writes: a send from track S to
// track R is an "AUXRECV" line of R ("AUXRECV S-index mode volume pan mute mono phase source
// destination panlaw midiflags automode"), followed by the send's envelope blocks; a hardware
// output is a "HWOUT" line of its track. A track's sends are the AUXRECV lines naming it, in
// track order; its receives are its own AUXRECV lines.
#pragma once

#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_project.h"

#include <optional>
#include <string_view>
#include <vector>

namespace qev::sim {

// One entry of a level's own lines: a plain line (its text's span) or a nested block (its raw
// span from its first line through its closing line).
struct SimOwnEntry {
  std::string_view Key;
  ChunkSpan Span;
  bool Block = false;
};
std::vector<SimOwnEntry> OwnEntries(std::string_view lines);

// Where receive number `receive` stands among a track's own lines: its AUXRECV line, the
// envelope blocks after it, and where what belongs to it ends.
struct SimReceivePlace {
  ChunkSpan Line;
  std::vector<SimOwnEntry> Envelopes;
  std::size_t End = 0;
};
std::optional<SimReceivePlace> FindReceivePlace(std::string_view lines, int receive);

// The sends of a track (SimSendPlace), in track order of their receivers.
const std::vector<SimSendPlace>& TrackSends(SimTrack& track);
// The routing lines of a track's own lines as derived from their current version.
const SimTrackDerived& TrackRoutes(SimTrack& track);
// The project's sends as derived from the current tracks and their lines.
const SimProjectSends& ProjectSends(SimProject& project);

// The stand-in of a routing function (GetTrackNumSends, CreateTrackSend, ...), or null.
void* SendFunction(std::string_view name);

} // namespace qev::sim
