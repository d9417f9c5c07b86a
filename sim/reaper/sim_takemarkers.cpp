// Stretch and take markers read from and written to their lines in the take, and REAPER's
// functions over them.
#include "sim/reaper/sim_takemarkers.h"

#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qev::sim {

namespace {

// The copy gives strtod the terminating null that a string_view lacks. Text that does not start
// with a number yields 0, and anything after the number is ignored.
double Number(std::string_view word) {
  return std::strtod(std::string(word).c_str(), nullptr);
}

// Taken from the owner's opening line rather than the take's text, so it does not depend on the
// take having any lines yet.
ChunkLineStyle TakeStyle(const SimTake& take) {
  return StyleInside(take.Owner().Lines.Open);
}

// The take's own lines of one key, as spans of their raw lines (line end included).
std::vector<ChunkSpan> RawLines(std::string_view text, std::string_view key) {
  std::vector<ChunkSpan> found;
  ChunkLineReader reader(text);
  ChunkLine line;
  // Counts the open nested blocks. Lines match only at depth 0, so the same key inside a nested
  // block is left alone.
  int depth = 0;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close) {
      --depth;
    } else if (depth == 0 && line.Kind == ChunkLineKind::Plain && line.Key() == key) {
      // The reader's raw views point into `text`, so the pointer difference is the line's offset.
      // The spans hold only until the text is changed.
      const std::size_t begin = static_cast<std::size_t>(line.Raw.data() - text.data());
      found.push_back({begin, begin + line.Raw.size()});
    }
  }
  return found;
}

// Replaces every line of the key by `lines` (where the first stood, or at the take's end).
void ReplaceLines(SimTake& take, std::string_view key, const std::vector<std::string>& lines) {
  const std::vector<ChunkSpan> old = RawLines(take.Text, key);
  // Stays valid through the erasing below, because nothing before the first old line is removed.
  std::size_t at = old.empty() ? take.Text.size() : old.front().Begin;
  // Erasing from back to front keeps the remaining spans right. With old lines at 10-20 and 30-45,
  // removing 30-45 first leaves 10-20 where it was; the other order would shift the second by 10.
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    take.Text.erase(it->Begin, it->End - it->Begin);
  }
  const ChunkLineStyle style = TakeStyle(take);
  for (const std::string& line : lines) {
    InsertLine(take.Text, at, line, style);
    // Steps over the indent, text and line end just inserted, so the next line lands after this
    // one and the given order is kept.
    at += style.Indent.size() + line.size() + style.Eol.size();
  }
}

} // namespace

// Reads all markers from the first SM line; further SM lines are not looked at. Groups of numbers
// are separated by "+": "SM 1 1.5 + 2 3 0.5" gives position 1 at source 1.5 with slope 0, then
// position 2 at source 3 with slope 0.5.
std::vector<SimStretchMarker> StretchMarkers(const SimTake& take) {
  std::vector<SimStretchMarker> markers;
  const std::vector<ChunkSpan> lines = RawLines(take.Text, "SM");
  if (lines.empty()) {
    return markers;
  }
  const std::vector<std::string> words = SplitChunkLine(std::string_view(take.Text).substr(
      lines.front().Begin, lines.front().End - lines.front().Begin));
  std::vector<std::string_view> element;
  const auto flush = [&] {
    // A group needs a position and a source position; a shorter one is dropped, so later markers
    // move down an index.
    if (element.size() >= 2) {
      markers.push_back(
          {Number(element[0]), Number(element[1]), element.size() > 2 ? Number(element[2]) : 0.0});
    }
    element.clear();
  };
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "+") {
      flush();
    } else {
      element.push_back(words[i]);
    }
  }
  // The last group has no "+" after it and would be lost without this call.
  flush();
  return markers;
}

// Writes all markers as one SM line in the order given, without sorting; the callers keep the
// order. An empty list removes the line altogether.
void SetStretchMarkers(SimTake& take, const std::vector<SimStretchMarker>& markers) {
  if (markers.empty()) {
    ReplaceLines(take, "SM", {});
    return;
  }
  std::vector<std::string> words = {"SM"};
  for (const SimStretchMarker& marker : markers) {
    if (words.size() > 1) {
      words.emplace_back("+");
    }
    words.push_back(ChunkNumberText(marker.Position));
    words.push_back(ChunkNumberText(marker.SourcePosition));
    // A slope of 0 is left out, and StretchMarkers reads a missing third number back as 0.
    if (marker.Slope != 0) {
      words.push_back(ChunkNumberText(marker.Slope));
    }
  }
  ReplaceLines(take, "SM", {JoinChunkWords(words)});
}

// Each TKM line is one marker, numbered in line order. Missing words fall back to position 0, an
// empty name and color 0, so a short line still counts as a marker and keeps the later indexes in
// place.
std::vector<SimTakeMarker> TakeMarkers(const SimTake& take) {
  std::vector<SimTakeMarker> markers;
  for (const ChunkSpan& span : RawLines(take.Text, "TKM")) {
    const std::vector<std::string> words =
        SplitChunkLine(std::string_view(take.Text).substr(span.Begin, span.End - span.Begin));
    markers.push_back({words.size() > 1 ? Number(words[1]) : 0.0,
                       words.size() > 2 ? words[2] : std::string(),
                       words.size() > 3 ? static_cast<int>(Number(words[3])) : 0});
  }
  return markers;
}

// Rewrites the whole set: the new lines stand together where the first old one was, and an empty
// list just removes the old ones.
void SetTakeMarkers(SimTake& take, const std::vector<SimTakeMarker>& markers) {
  std::vector<std::string> lines;
  for (const SimTakeMarker& marker : markers) {
    lines.push_back(JoinChunkWords(
        {"TKM", ChunkNumberText(marker.Position), marker.Name, std::to_string(marker.Color)}));
  }
  ReplaceLines(take, "TKM", lines);
}

namespace {

using ext::MediaItem_Take;

bool ByPosition(const SimStretchMarker& a, const SimStretchMarker& b) {
  return a.Position < b.Position;
}

int GetTakeNumStretchMarkersApi(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  return take != nullptr ? static_cast<int>(StretchMarkers(*take).size()) : 0;
}

// Answers the index itself on success and -1 otherwise, in which case the outputs are left
// untouched. Either output may be null.
int GetTakeStretchMarkerApi(MediaItem_Take* tk, int index, double* position, double* source) {
  SimTake* take = AsTake(tk);
  const std::vector<SimStretchMarker> markers =
      take != nullptr ? StretchMarkers(*take) : std::vector<SimStretchMarker>();
  if (index < 0 || index >= static_cast<int>(markers.size())) {
    return -1;
  }
  const SimStretchMarker& marker = markers[static_cast<std::size_t>(index)];
  if (position != nullptr) {
    *position = marker.Position;
  }
  if (source != nullptr) {
    *source = marker.SourcePosition;
  }
  return index;
}

// A new marker (index -1) or a moved one; the markers stay in order of position. Answers the
// marker's index.
int SetTakeStretchMarkerApi(MediaItem_Take* tk, int index, double position, const double* source) {
  SimTake* take = AsTake(tk);
  if (take == nullptr || !std::isfinite(position)) {
    return -1;
  }
  std::vector<SimStretchMarker> markers = StretchMarkers(*take);
  if (index >= static_cast<int>(markers.size()) || index < -1) {
    return -1;
  }
  SimStretchMarker marker;
  // A moved marker is taken out first, so that it is placed among the others only and keeps its
  // slope. With markers at 1, 2 and 3, moving index 0 to 2.5 leaves 2 and 3, and the answer is
  // index 1.
  if (index >= 0) {
    marker = markers[static_cast<std::size_t>(index)];
    markers.erase(markers.begin() + index);
  } else {
    // Default for a new marker: at position 2 with a start offset of 0.5 it points to source 2.5.
    // A given `source` overrides it below.
    marker.SourcePosition = position + take->Info("D_STARTOFFS");
  }
  marker.Position = position;
  if (source != nullptr) {
    marker.SourcePosition = *source;
  }
  // upper_bound puts a marker after those already at the same position. It relies on the stored
  // markers being in order.
  const auto at = std::upper_bound(markers.begin(), markers.end(), marker, ByPosition);
  // The index is taken before the insert, which invalidates `at`.
  const int placed = static_cast<int>(at - markers.begin());
  markers.insert(at, marker);
  SetStretchMarkers(*take, markers);
  return placed;
}

// 0 is the answer for a missing take or index as well as for a marker without slope, so it cannot
// show whether the marker exists.
double GetTakeStretchMarkerSlopeApi(MediaItem_Take* tk, int index) {
  SimTake* take = AsTake(tk);
  const std::vector<SimStretchMarker> markers =
      take != nullptr ? StretchMarkers(*take) : std::vector<SimStretchMarker>();
  return index >= 0 && index < static_cast<int>(markers.size())
             ? markers[static_cast<std::size_t>(index)].Slope
             : 0.0;
}

bool SetTakeStretchMarkerSlopeApi(MediaItem_Take* tk, int index, double slope) {
  SimTake* take = AsTake(tk);
  // Checked up front because std::clamp would pass a NaN through into the take's text.
  if (take == nullptr || !std::isfinite(slope)) {
    return false;
  }
  std::vector<SimStretchMarker> markers = StretchMarkers(*take);
  if (index < 0 || index >= static_cast<int>(markers.size())) {
    return false;
  }
  // An out-of-range slope is limited, not refused: 2 is stored as 0.99 and the call still answers
  // true.
  markers[static_cast<std::size_t>(index)].Slope = std::clamp(slope, -0.99, 0.99);
  SetStretchMarkers(*take, markers);
  return true;
}

// Answers how many markers were deleted.
int DeleteTakeStretchMarkersApi(MediaItem_Take* tk, int index, const int* count) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return 0;
  }
  std::vector<SimStretchMarker> markers = StretchMarkers(*take);
  if (index < 0 || index >= static_cast<int>(markers.size())) {
    return 0;
  }
  const int wanted = count != nullptr ? *count : 1;
  // Limits the count to what follows the index: with 5 markers, index 3 and a count of 10, 2 are
  // deleted. A negative count deletes none, and a null one means a single marker.
  const int n = std::clamp(wanted, 0, static_cast<int>(markers.size()) - index);
  markers.erase(markers.begin() + index, markers.begin() + index + n);
  SetStretchMarkers(*take, markers);
  return n;
}

int GetNumTakeMarkersApi(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  return take != nullptr ? static_cast<int>(TakeMarkers(*take).size()) : 0;
}

// On a bad take or index it answers -1 and passes an empty text for the name, leaving `color` as
// it was.
double GetTakeMarkerApi(MediaItem_Take* tk, int index, char* name, int size, int* color) {
  SimTake* take = AsTake(tk);
  const std::vector<SimTakeMarker> markers =
      take != nullptr ? TakeMarkers(*take) : std::vector<SimTakeMarker>();
  if (index < 0 || index >= static_cast<int>(markers.size())) {
    CopyText("", name, size);
    return -1;
  }
  const SimTakeMarker& marker = markers[static_cast<std::size_t>(index)];
  CopyText(marker.Name, name, size);
  if (color != nullptr) {
    *color = marker.Color;
  }
  return marker.Position;
}

// Index -1 adds a marker (a position is needed then); the markers stay in order of position.
int SetTakeMarkerApi(MediaItem_Take* tk, int index, const char* name, double* position,
                     int* color) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return -1;
  }
  std::vector<SimTakeMarker> markers = TakeMarkers(*take);
  if (index < -1 || index >= static_cast<int>(markers.size()) ||
      (index == -1 && position == nullptr)) {
    return -1;
  }
  SimTakeMarker marker;
  // For an existing marker, null arguments mean "keep": name, position and color are overwritten
  // only where a pointer is given.
  if (index >= 0) {
    marker = markers[static_cast<std::size_t>(index)];
    markers.erase(markers.begin() + index);
  }
  if (name != nullptr) {
    marker.Name = name;
  }
  if (position != nullptr) {
    marker.Position = *position;
  }
  if (color != nullptr) {
    marker.Color = *color;
  }
  // As with stretch markers, the marker is placed among the others after any at an equal position,
  // so the answered index can differ from the one passed in.
  const auto at = std::upper_bound(
      markers.begin(), markers.end(), marker,
      [](const SimTakeMarker& a, const SimTakeMarker& b) { return a.Position < b.Position; });
  const int placed = static_cast<int>(at - markers.begin());
  markers.insert(at, marker);
  SetTakeMarkers(*take, markers);
  return placed;
}

bool DeleteTakeMarkerApi(MediaItem_Take* tk, int index) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return false;
  }
  std::vector<SimTakeMarker> markers = TakeMarkers(*take);
  if (index < 0 || index >= static_cast<int>(markers.size())) {
    return false;
  }
  // Later markers move down by one, so a caller deleting several by index should go from the
  // highest to the lowest.
  markers.erase(markers.begin() + index);
  SetTakeMarkers(*take, markers);
  return true;
}

} // namespace

void* TakeMarkerFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(GetTakeNumStretchMarkers, GetTakeNumStretchMarkersApi),
      QEV_SIM_FUNCTION(GetTakeStretchMarker, GetTakeStretchMarkerApi),
      QEV_SIM_FUNCTION(SetTakeStretchMarker, SetTakeStretchMarkerApi),
      QEV_SIM_FUNCTION(GetTakeStretchMarkerSlope, GetTakeStretchMarkerSlopeApi),
      QEV_SIM_FUNCTION(SetTakeStretchMarkerSlope, SetTakeStretchMarkerSlopeApi),
      QEV_SIM_FUNCTION(DeleteTakeStretchMarkers, DeleteTakeStretchMarkersApi),
      QEV_SIM_FUNCTION(GetNumTakeMarkers, GetNumTakeMarkersApi),
      QEV_SIM_FUNCTION(GetTakeMarker, GetTakeMarkerApi),
      QEV_SIM_FUNCTION(SetTakeMarker, SetTakeMarkerApi),
      QEV_SIM_FUNCTION(DeleteTakeMarker, DeleteTakeMarkerApi),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
