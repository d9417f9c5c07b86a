// Markers and regions read from and written to the project's MARKER lines in place.
#include "sim/reaper/sim_markers.h"

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

namespace qev::sim {

namespace {

constexpr int RegionFlag = 1;

// Where a MARKER line stands: the text holding it, its raw line and what it says.
struct LinePlace {
  // Places are offsets into Text, not views, and hold only until something at or before them is
  // edited. RawBegin to RawEnd spans the full line with its indent and line end, used to erase it
  // or insert after it; Begin to End spans only the words, used to rewrite the line in place.
  SimLines* Text = nullptr;
  std::size_t RawBegin = 0;
  std::size_t RawEnd = 0;
  std::size_t Begin = 0;
  std::size_t End = 0;
};

struct MarkerLines {
  SimMarker Marker;
  LinePlace Start;
  std::optional<LinePlace> EndLine; // a region's second line
};

double WordNumber(const std::vector<std::string>& words, std::size_t part) {
  return part < words.size() ? std::strtod(words[part].c_str(), nullptr) : 0.0;
}

// A whole number word; what a file holds beyond the range (or no number) reads as 0.
int IntWord(const std::vector<std::string>& words, std::size_t part) {
  const double value = WordNumber(words, part);
  // Casting a double outside int's range is undefined, so the range is tested first. NaN fails
  // both comparisons and also gives 0; a fraction is cut, so 3.7 reads as 3.
  return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int>(value) : 0;
}

// Every marker and region of the project with its lines, in the order the file has them.
std::vector<MarkerLines> ReadMarkerLines(SimProject& project) {
  std::vector<MarkerLines> found;
  SimText& lines = project.Lines();
  // Both texts add to the same list, so a region whose first line is in Own can still find its end
  // in Tail. The nesting depth starts again for each text.
  for (SimLines* text : {&lines.Own, &lines.Tail}) {
    ChunkLineReader reader(*text);
    ChunkLine line;
    int depth = 0;
    while (reader.Next(line)) {
      if (line.Kind == ChunkLineKind::Open) {
        ++depth;
        continue;
      }
      if (line.Kind == ChunkLineKind::Close) {
        if (--depth < 0) {
          break; // the project's own closing line
        }
        continue;
      }
      // Only lines directly at project level count; a MARKER line inside a nested block belongs to
      // that block.
      if (depth != 0 || line.Key() != "MARKER") {
        continue;
      }
      const std::vector<std::string> words = SplitChunkLine(line.Text);
      // The line's views point into the text, so subtracting the text's start turns them into
      // offsets.
      LinePlace place{text, static_cast<std::size_t>(line.Raw.data() - text->data()), 0,
                      static_cast<std::size_t>(line.Text.data() - text->data()), 0};
      place.RawEnd = place.RawBegin + line.Raw.size();
      place.End = place.Begin + line.Text.size();
      const int number = IntWord(words, 1);
      // Words by position: 1 the number, 2 the position, 3 the name, 4 the flags, 5 the colour.
      // Only the region bit of the flags is looked at.
      const bool region = (IntWord(words, 4) & RegionFlag) != 0;
      if (region) {
        // The second line of a region gives its end.
        const auto open = std::find_if(found.begin(), found.end(), [&](const MarkerLines& m) {
          return m.Marker.Region && m.Marker.Number == number && !m.EndLine;
        });
        if (open != found.end()) {
          // For example, a region line numbered 3 at 10 followed by another numbered 3 at 20
          // becomes one region from 10 to 20. A third such line finds no open region and starts a
          // new one.
          open->Marker.End = WordNumber(words, 2);
          open->EndLine = place;
          continue;
        }
      }
      MarkerLines entry;
      entry.Marker.Number = number;
      entry.Marker.Region = region;
      entry.Marker.Position = WordNumber(words, 2);
      // A region starts with its end at its own position, so one without a second line reads as
      // having zero length.
      entry.Marker.End = region ? entry.Marker.Position : 0.0;
      entry.Marker.Name = words.size() > 3 ? words[3] : std::string();
      entry.Marker.Color = IntWord(words, 5);
      entry.Start = place;
      found.push_back(std::move(entry));
    }
  }
  return found;
}

// The cast is needed because the places hold pointers to mutable text; reading itself changes
// nothing, and ProjectMarkers, which takes a const project, uses only the markers.
std::vector<MarkerLines> ReadMarkerLines(const SimProject& project) {
  return ReadMarkerLines(const_cast<SimProject&>(project));
}

// Markers and regions are numbered separately, so both the number and the kind must match. With
// duplicates the first in file order wins. The places returned go stale with the next edit of the
// text.
std::optional<MarkerLines> FindMarker(SimProject& project, int number, bool region) {
  for (MarkerLines& entry : ReadMarkerLines(project)) {
    if (entry.Marker.Number == number && entry.Marker.Region == region) {
      return entry;
    }
  }
  return std::nullopt;
}

// The words of a marker's first line, keeping the words after the colour as they were.
std::string StartLineText(const SimMarker& marker, std::vector<std::string> words) {
  // Makes sure words 0 to 5 exist before they are assigned. A longer line keeps its extra words,
  // while a new marker, which passes no words, gets exactly six.
  if (words.size() < 6) {
    words.resize(6);
  }
  words[0] = "MARKER";
  words[1] = std::to_string(marker.Number);
  words[2] = ChunkNumberText(marker.Position);
  words[3] = marker.Name;
  words[4] = std::to_string(marker.Region ? RegionFlag : 0);
  words[5] = std::to_string(marker.Color);
  return JoinChunkWords(words);
}

// The end line repeats the number and the region flag, because ReadMarkerLines pairs the two lines
// by them; its name is empty since the name is taken from the first line.
std::string EndLineText(const SimMarker& marker) {
  return JoinChunkWords({"MARKER", std::to_string(marker.Number), ChunkNumberText(marker.End), "",
                         std::to_string(RegionFlag)});
}

// Replaces only the words, leaving the line's indent and line end as they were. Offsets after this
// place shift when the length changes.
void ReplaceText(const LinePlace& place, const std::string& text) {
  place.Text->replace(place.Begin, place.End - place.Begin, text);
}

ChunkLineStyle MarkerStyle(SimProject& project) {
  return StyleInside(project.Lines().Open);
}

} // namespace

std::vector<SimMarker> ProjectMarkers(const SimProject& project) {
  std::vector<SimMarker> markers;
  for (MarkerLines& entry : ReadMarkerLines(project)) {
    markers.push_back(std::move(entry.Marker));
  }
  // The sort gives the index order that enumeration uses. Being stable, it keeps markers at the
  // same position in file order, so indexes do not change between calls on the same text.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const SimMarker& a, const SimMarker& b) { return a.Position < b.Position; });
  return markers;
}

int AddProjectMarker(SimProject& project, const SimMarker& marker, int wanted) {
  std::set<int> used;
  std::optional<LinePlace> last;
  for (const MarkerLines& entry : ReadMarkerLines(project)) {
    if (entry.Marker.Region == marker.Region) {
      // Only numbers of the same kind block a number: marker 1 and region 1 can exist together.
      used.insert(entry.Marker.Number);
    }
    last = entry.EndLine ? *entry.EndLine : entry.Start;
  }
  int number = wanted;
  // A wanted number is kept if it is positive and free; otherwise the lowest free one is taken.
  // With 1, 2 and 4 used, wanting 2 gives 3, while wanting 7 gives 7. The upper bound keeps the
  // counter from overflowing.
  if (number < 1 || used.count(number) > 0) {
    number = 1;
    while (used.count(number) > 0 && number < 2147483647) {
      ++number;
    }
  }
  SimMarker added = marker;
  added.Number = number;
  // A region given backwards is turned round, so 20 to 10 is stored as 10 to 20.
  if (added.Region && added.End < added.Position) {
    std::swap(added.Position, added.End);
  }
  // New lines follow the last marker line, or end the project's lines before its tracks.
  SimLines& text = last ? *last->Text : project.Lines().Own;
  std::size_t at = last ? last->RawEnd : text.size();
  const ChunkLineStyle style = MarkerStyle(project);
  std::string lines = style.Indent + StartLineText(added, {}) + style.Eol;
  if (added.Region) {
    lines += style.Indent + EndLineText(added) + style.Eol;
  }
  // Without this the new line would be joined to the unfinished one before it. The test for 0
  // comes first because an empty text has no previous character.
  if (at > 0 && text[at - 1] != '\n') {
    lines.insert(0, style.Eol); // the last line had no line end
  }
  text.insert(at, lines);
  return number;
}

// Number and kind identify the entry and cannot be changed here; position, end, name and colour
// are all overwritten. Returns false, with the text untouched, when there is no such entry.
bool SetProjectMarker(SimProject& project, const SimMarker& marker) {
  std::optional<MarkerLines> entry = FindMarker(project, marker.Number, marker.Region);
  if (!entry) {
    return false;
  }
  SimMarker changed = marker;
  if (changed.Region && changed.End < changed.Position) {
    std::swap(changed.Position, changed.End);
  }
  // The end line stands after the start line: it is written first, so the start's place holds.
  if (changed.Region) {
    if (entry->EndLine) {
      ReplaceText(*entry->EndLine, EndLineText(changed));
    } else {
      // The region had no second line, so one is inserted right after the first, with the style
      // taken from that first line rather than from the project.
      const ChunkLineStyle style =
          StyleOf(std::string_view(*entry->Start.Text)
                      .substr(entry->Start.RawBegin, entry->Start.RawEnd - entry->Start.RawBegin));
      InsertLine(*entry->Start.Text, entry->Start.RawEnd, EndLineText(changed), style);
    }
  }
  const std::string_view startLine =
      std::string_view(*entry->Start.Text)
          .substr(entry->Start.Begin, entry->Start.End - entry->Start.Begin);
  // The old line is split into words of its own before the replacement runs, so the view into the
  // text is no longer needed once the text changes.
  ReplaceText(entry->Start, StartLineText(changed, SplitChunkLine(startLine)));
  return true;
}

bool DeleteProjectMarker(SimProject& project, int number, bool region) {
  std::optional<MarkerLines> entry = FindMarker(project, number, region);
  if (!entry) {
    return false;
  }
  // The end line is erased first: it stands after the start line, so the start's offsets still
  // hold for the second erase.
  if (entry->EndLine) {
    entry->EndLine->Text->erase(entry->EndLine->RawBegin,
                                entry->EndLine->RawEnd - entry->EndLine->RawBegin);
  }
  entry->Start.Text->erase(entry->Start.RawBegin, entry->Start.RawEnd - entry->Start.RawBegin);
  return true;
}

namespace {

using ext::ReaProject;

// A null handle means the current project. Another handle counts only while the session finds it
// among its open tabs; otherwise the result is null and each caller answers with its own failure
// value.
SimProject* ProjectOf(ReaProject* proj) {
  if (proj == nullptr) {
    return &Session().CurrentProject();
  }
  auto* project = reinterpret_cast<SimProject*>(proj);
  return Session().TabOf(project) >= 0 ? project : nullptr;
}

// Either output may be null. For an unknown project the counts stay 0 and are still written, so
// the caller never reads stale numbers.
int CountProjectMarkersApi(ReaProject* proj, int* markers, int* regions) {
  int counts[2] = {0, 0};
  if (SimProject* project = ProjectOf(proj)) {
    for (const SimMarker& marker : ProjectMarkers(*project)) {
      ++counts[marker.Region ? 1 : 0];
    }
  }
  if (markers != nullptr) {
    *markers = counts[0];
  }
  if (regions != nullptr) {
    *regions = counts[1];
  }
  return counts[0] + counts[1];
}

// The index runs over markers and regions together in position order. The text is read again on
// each call, so adding, moving or deleting a marker between calls can shift the indexes.
int EnumProjectMarkers3Api(ReaProject* proj, int index, bool* isRegion, double* position,
                           double* end, const char** name, int* number, int* color) {
  SimProject* project = ProjectOf(proj);
  if (project == nullptr || index < 0) {
    return 0;
  }
  const std::vector<SimMarker> markers = ProjectMarkers(*project);
  if (static_cast<std::size_t>(index) >= markers.size()) {
    return 0;
  }
  const SimMarker& marker = markers[static_cast<std::size_t>(index)];
  // REAPER's name pointer lives as long as the marker; here until the next enumeration.
  static std::string nameBuffer;
  // The markers are local to this call, so the name is copied into the static buffer; a pointer
  // into the vector would dangle on return.
  nameBuffer = marker.Name;
  if (isRegion != nullptr) {
    *isRegion = marker.Region;
  }
  if (position != nullptr) {
    *position = marker.Position;
  }
  if (end != nullptr) {
    *end = marker.End;
  }
  if (name != nullptr) {
    *name = nameBuffer.c_str();
  }
  if (number != nullptr) {
    *number = marker.Number;
  }
  if (color != nullptr) {
    *color = marker.Color;
  }
  // One past the index, so the caller can pass it on as the next index, and 0 is left free to mean
  // the end: with two markers the calls answer 1, 2, then 0.
  return index + 1;
}

int AddProjectMarker2Api(ReaProject* proj, bool isRegion, double position, double end,
                         const char* name, int wanted, int color) {
  SimProject* project = ProjectOf(proj);
  if (project == nullptr) {
    return -1;
  }
  // The 0 in the number's place is a filler, since AddProjectMarker assigns the number itself. The
  // end is dropped for a plain marker, and a null name becomes empty.
  return AddProjectMarker(
      *project, {0, isRegion, position, isRegion ? end : 0.0, name != nullptr ? name : "", color},
      wanted);
}

int AddProjectMarkerApi(ReaProject* proj, bool isRegion, double position, double end,
                        const char* name, int wanted) {
  return AddProjectMarker2Api(proj, isRegion, position, end, name, wanted, 0);
}

bool SetProjectMarker3Api(ReaProject* proj, int number, bool isRegion, double position, double end,
                          const char* name, int color) {
  SimProject* project = ProjectOf(proj);
  if (project == nullptr) {
    return false;
  }
  // A null name is stored as an empty one, so it clears the old name instead of keeping it.
  return SetProjectMarker(*project, {number, isRegion, position, isRegion ? end : 0.0,
                                     name != nullptr ? name : "", color});
}

bool SetProjectMarker2Api(ReaProject* proj, int number, bool isRegion, double position, double end,
                          const char* name) {
  SimProject* project = ProjectOf(proj);
  if (project == nullptr) {
    return false;
  }
  // The colour stays what it was.
  for (const SimMarker& marker : ProjectMarkers(*project)) {
    if (marker.Number == number && marker.Region == isRegion) {
      // The setter rewrites the colour word each time, so the present colour has to be read first
      // and passed back in.
      return SetProjectMarker3Api(proj, number, isRegion, position, end, name, marker.Color);
    }
  }
  return false;
}

bool SetProjectMarkerApi(int number, bool isRegion, double position, double end, const char* name) {
  return SetProjectMarker2Api(nullptr, number, isRegion, position, end, name);
}

bool DeleteProjectMarkerApi(ReaProject* proj, int number, bool isRegion) {
  SimProject* project = ProjectOf(proj);
  return project != nullptr && DeleteProjectMarker(*project, number, isRegion);
}

} // namespace

void* MarkerFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(CountProjectMarkers, CountProjectMarkersApi),
      QEV_SIM_FUNCTION(EnumProjectMarkers3, EnumProjectMarkers3Api),
      QEV_SIM_FUNCTION(AddProjectMarker, AddProjectMarkerApi),
      QEV_SIM_FUNCTION(AddProjectMarker2, AddProjectMarker2Api),
      QEV_SIM_FUNCTION(SetProjectMarker, SetProjectMarkerApi),
      QEV_SIM_FUNCTION(SetProjectMarker2, SetProjectMarker2Api),
      QEV_SIM_FUNCTION(SetProjectMarker3, SetProjectMarker3Api),
      QEV_SIM_FUNCTION(DeleteProjectMarker, DeleteProjectMarkerApi),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
