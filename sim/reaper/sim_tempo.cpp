// The tempo map read from the project's TEMPO line and <TEMPOENVEX points, and REAPER's time-map
// functions over it.
#include "sim/reaper/sim_tempo.h"

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace qev::sim {

namespace {

// Turns the tempo data in a project's text into a map between seconds, quarter notes, measures and
// beats, and writes edits back into that text. ReadPoints parses the envelope's points with their
// text offsets; the map's constructor chains them into segments with running totals, which the
// lookups search and interpolate. The edit functions index the same sorted list as the map's
// markers, so an index means the same point in both. The API functions build a fresh map on each
// call, so an edit shows up in the next query with no cache to refresh.
constexpr double MinTempo = 1, MaxTempo = 960;

// Both ends of the range are allowed. A usable tempo is never zero, which matters because
// TimeAtQuarterNotes divides by it.
bool UsableTempo(double tempo) {
  return std::isfinite(tempo) && tempo >= MinTempo && tempo <= MaxTempo;
}

// The range is checked before the cast, since converting an out-of-range double to int is
// undefined. A fraction is cut off: 4.7 gives 4, while 0, 256 or NaN gives the fallback.
int UsableSignaturePart(double value, int fallback) {
  return std::isfinite(value) && value >= 1 && value <= 255 ? static_cast<int>(value) : fallback;
}

// A point of the tempo envelope and where its line stands.
struct TempoPointLine {
  SimTempoMarker Marker;
  // Borrowed from the project: this pointer says which text the offsets below count in. They hold
  // only until that text is next changed, so read the points again after each edit.
  SimLines* Text = nullptr;
  // The raw span is what a deletion erases and what a new point is placed after. Begin to End
  // covers only the line's text, which is what a rewrite replaces.
  std::size_t RawBegin = 0;
  std::size_t RawEnd = 0;
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::size_t WordCount = 0;
};

// Where the tempo envelope block stands, if the project has one.
struct EnvelopeBlock {
  SimLines* Text = nullptr;
  ChunkSpan Span;
};

// Own is searched before Tail, so a block in Own wins. A null Text in the result means that
// neither has one.
EnvelopeBlock FindEnvelope(SimProject& project) {
  for (SimLines* lines : {&project.Lines().Own, &project.Lines().Tail}) {
    if (const std::optional<ChunkSpan> span = FindOwnBlock(*lines, "TEMPOENVEX")) {
      return {lines, *span};
    }
  }
  return {};
}

// The usable points of the tempo envelope, in time order (then as written).
std::vector<TempoPointLine> ReadPoints(const SimProject& constProject) {
  // The cast lets the points carry a mutable text pointer for the editing functions; nothing is
  // changed here.
  auto& project = const_cast<SimProject&>(constProject);
  std::vector<TempoPointLine> points;
  const EnvelopeBlock block = FindEnvelope(project);
  if (block.Text == nullptr) {
    return points;
  }
  const std::string_view text(*block.Text);
  ChunkLineReader reader(text.substr(block.Span.Begin, block.Span.End - block.Span.Begin));
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close) {
      // The block's own opening line raises the depth to 1, so points are taken only directly
      // inside it; a PT line in a nested block sits at depth 2 and is skipped.
      --depth;
    } else if (depth == 1 && line.Key() == "PT") {
      TempoPointLine point;
      SimTempoMarker& marker = point.Marker;
      // The fallbacks for a missing time (-1) and a missing tempo (0) both fail the check below,
      // so an incomplete point is dropped. A missing shape counts as square.
      marker.Time = ChunkWordNumber(line.Text, 1, -1);
      marker.Tempo = ChunkWordNumber(line.Text, 2, 0);
      marker.Linear = ChunkWordNumber(line.Text, 3, 1) == 0;
      const double packed = ChunkWordNumber(line.Text, 4, 0);
      // The bound keeps the cast and the shift within 31 bits. For example, 262147 is 3 + 65536 *
      // 4, so the low half gives 3 and the high half 4: a 3/4 signature.
      if (std::isfinite(packed) && packed > 0 && packed < 2147483648.0) {
        const auto signature = static_cast<std::int64_t>(packed);
        marker.Numerator = UsableSignaturePart(static_cast<double>(signature & 0xFFFF), 0);
        marker.Denominator = UsableSignaturePart(static_cast<double>(signature >> 16), 0);
        // Half a signature is dropped whole, so later code can test the numerator alone and rely
        // on the denominator being usable too.
        if (marker.Numerator == 0 || marker.Denominator == 0) {
          marker.Numerator = marker.Denominator = 0;
        }
      }
      // A skipped point stays in the project's text but gets no index: indices count usable points
      // only.
      if (!std::isfinite(marker.Time) || marker.Time < 0 || !UsableTempo(marker.Tempo)) {
        continue;
      }
      point.Text = block.Text;
      // The reader works on a view into the same buffer, so these pointer differences are offsets
      // in the whole text, not in the block.
      point.RawBegin = static_cast<std::size_t>(line.Raw.data() - text.data());
      point.RawEnd = point.RawBegin + line.Raw.size();
      point.Begin = static_cast<std::size_t>(line.Text.data() - text.data());
      point.End = point.Begin + line.Text.size();
      point.WordCount = SplitChunkLine(line.Text).size();
      points.push_back(point);
    }
  }
  // Stability matters for points at the same time: they keep their written order, and the map lets
  // the later one decide what holds from there.
  std::stable_sort(points.begin(), points.end(),
                   [](const TempoPointLine& a, const TempoPointLine& b) {
                     return a.Marker.Time < b.Marker.Time;
                   });
  return points;
}

std::vector<SimTempoMarker> ReadMarkers(const SimProject& project) {
  std::vector<SimTempoMarker> markers;
  for (const TempoPointLine& point : ReadPoints(project)) {
    markers.push_back(point.Marker);
  }
  return markers;
}

// A point's line: "PT time tempo shape [signature]", the words after the signature kept.
std::string PointText(const SimTempoMarker& marker, std::vector<std::string> words) {
  const bool signature = marker.Numerator > 0 && marker.Denominator > 0;
  // The list only grows here, so words beyond the signature survive a rewrite.
  words.resize(std::max<std::size_t>(words.size(), signature ? 5 : 4));
  words[0] = "PT";
  words[1] = ChunkNumberText(marker.Time);
  words[2] = ChunkNumberText(marker.Tempo);
  words[3] = marker.Linear ? "0" : "1";
  if (words.size() > 4) {
    // A 3/4 signature packs to 3 + 65536 * 4 = 262147. Without a signature an existing fifth word
    // becomes 0, so the point no longer changes the meter.
    words[4] = signature ? std::to_string(marker.Numerator + 65536 * marker.Denominator) : "0";
  }
  return JoinChunkWords(words);
}

} // namespace

// A null project yields 120 quarter notes per minute in 4/4. One segment is pushed in every case,
// and the lookups rely on the list never being empty.
SimTempoMap::SimTempoMap(const SimProject* project) {
  Segment first;
  if (project != nullptr) {
    const double tempo = project->HeaderValue("TEMPO", 1, 120);
    first.Tempo = UsableTempo(tempo) ? tempo : 120;
    first.Numerator = UsableSignaturePart(project->HeaderValue("TEMPO", 2, 4), 4);
    first.Denominator = UsableSignaturePart(project->HeaderValue("TEMPO", 3, 4), 4);
    fMarkers = ReadMarkers(*project);
  }
  first.EndTempo = first.Tempo;
  fSegments.push_back(first);
  // Holds the shape of the previous marker, because that shape decides how the stretch up to the
  // next one runs. It starts false: the header's tempo stays flat until the first point.
  bool linear = false;
  for (const SimTempoMarker& marker : fMarkers) {
    Segment& last = fSegments.back();
    // Merging such a point instead of adding a segment keeps segment times strictly rising and
    // avoids stretches of zero length.
    if (marker.Time <= last.Time) {
      // A point at the start (or at the time of the one before) sets what holds from there.
      last.Tempo = last.EndTempo = marker.Tempo;
      if (marker.Numerator > 0) {
        last.Numerator = marker.Numerator;
        last.Denominator = marker.Denominator;
      }
      linear = marker.Linear;
      continue;
    }
    // The length and end tempo of a segment are known only once the next marker is reached. They
    // must be set before QuarterNotesIn is called below, which reads both.
    last.Length = marker.Time - last.Time;
    last.EndTempo = linear ? marker.Tempo : last.Tempo;
    Segment next;
    next.Time = marker.Time;
    next.QuarterNotes = last.QuarterNotes + QuarterNotesIn(last, last.Length);
    next.Tempo = next.EndTempo = marker.Tempo;
    next.Numerator = marker.Numerator > 0 ? marker.Numerator : last.Numerator;
    next.Denominator = marker.Numerator > 0 ? marker.Denominator : last.Denominator;
    // A measure holds 4 * numerator / denominator quarter notes. Six quarter notes in 3/4 add 6 *
    // 4 / 12 = 2 measures.
    next.FirstMeasure = last.FirstMeasure + (next.QuarterNotes - last.QuarterNotes) *
                                                last.Denominator / (4.0 * last.Numerator);
    if (marker.Numerator > 0) {
      // A new signature starts a new measure.
      next.FirstMeasure = std::ceil(next.FirstMeasure - 1e-9);
    }
    linear = marker.Linear;
    fSegments.push_back(next);
  }
}

double SimTempoMap::QuarterNotesIn(const Segment& segment, double elapsed) {
  if (segment.Length <= 0 || segment.EndTempo == segment.Tempo) {
    return elapsed * segment.Tempo / 60.0;
  }
  const double slope = (segment.EndTempo - segment.Tempo) / segment.Length;
  // This is the elapsed time multiplied by the average tempo over it. Going from 60 to 120 in 4
  // seconds gives a slope of 15, so the whole segment holds 4 * (60 + 30) / 60 = 6 quarter notes.
  return elapsed * (segment.Tempo + slope * elapsed / 2) / 60.0;
}

// The search starts at the second segment, so a time before it, even a negative one, falls to the
// first. A time exactly on a boundary belongs to the segment that starts there.
const SimTempoMap::Segment& SimTempoMap::SegmentAtTime(double time) const {
  const auto after = std::upper_bound(fSegments.begin() + 1, fSegments.end(), time,
                                      [](double t, const Segment& s) { return t < s.Time; });
  return *(after - 1);
}

double SimTempoMap::QuarterNotesAt(double time) const {
  const Segment& segment = SegmentAtTime(time);
  return segment.QuarterNotes + QuarterNotesIn(segment, time - segment.Time);
}

// The inverse of QuarterNotesAt. Searching by quarter notes works because tempos are positive, so
// the totals rise with time.
double SimTempoMap::TimeAtQuarterNotes(double quarterNotes) const {
  const auto after =
      std::upper_bound(fSegments.begin() + 1, fSegments.end(), quarterNotes,
                       [](double q, const Segment& s) { return q < s.QuarterNotes; });
  const Segment& segment = *(after - 1);
  const double notes = quarterNotes - segment.QuarterNotes;
  if (segment.Length <= 0 || segment.EndTempo == segment.Tempo) {
    return segment.Time + notes * 60.0 / segment.Tempo;
  }
  // notes * 60 = tempo * t + slope * t * t / 2, solved for t.
  const double slope = (segment.EndTempo - segment.Tempo) / segment.Length;
  const double discriminant = segment.Tempo * segment.Tempo + 2 * slope * notes * 60.0;
  // With the 60 to 120 change over 4 seconds, 6 quarter notes give 3600 + 2 * 15 * 360 = 14400,
  // whose root is 120, and (120 - 60) / 15 = 4 seconds. The clamp keeps a negative value from
  // turning into NaN.
  return segment.Time + (std::sqrt(std::max(0.0, discriminant)) - segment.Tempo) / slope;
}

SimMeter SimTempoMap::MeterAt(double time) const {
  const Segment& segment = SegmentAtTime(time);
  double tempo = segment.Tempo;
  // The last segment has length 0 and so skips the interpolation, which would divide by it; its
  // tempo stays flat.
  if (segment.Length > 0 && time > segment.Time) {
    const double elapsed = std::min(time - segment.Time, segment.Length);
    tempo += (segment.EndTempo - segment.Tempo) * elapsed / segment.Length;
  }
  return {tempo, segment.Numerator, segment.Denominator};
}

SimBeats SimTempoMap::BeatsAt(double time) const {
  const Segment& segment = SegmentAtTime(time);
  const double notes = QuarterNotesAt(time);
  const double measures = segment.FirstMeasure + (notes - segment.QuarterNotes) *
                                                     segment.Denominator /
                                                     (4.0 * segment.Numerator);
  SimBeats beats;
  // The tolerance lifts a count like 3.9999999999 to 4, so a time on a bar line is not reported as
  // the end of the measure before.
  const double whole = std::floor(measures + 1e-9);
  // A count that does not fit an int is reported as 0, because the cast would be undefined.
  beats.Measures = whole > -2147483648.0 && whole < 2147483647.0 ? static_cast<int>(whole) : 0;
  // When the tolerance rounded up, the difference is slightly negative, hence the clamp. At 120 in
  // 4/4, 2.75 seconds are 5.5 quarter notes or 1.375 measures: measure 1, beat 1.5.
  beats.Beat = std::max(0.0, (measures - whole) * segment.Numerator);
  beats.FullBeats = notes * segment.Denominator / 4.0;
  beats.Numerator = segment.Numerator;
  beats.Denominator = segment.Denominator;
  return beats;
}

// All values are checked before any text is touched, so a refused call leaves the project as it
// was.
bool SetTempoMarker(SimProject& project, int index, const SimTempoMarker& marker) {
  if (!std::isfinite(marker.Time) || marker.Time < 0 || !UsableTempo(marker.Tempo) ||
      (marker.Numerator > 0 &&
       (marker.Numerator > 255 || marker.Denominator < 1 || marker.Denominator > 255))) {
    return false;
  }
  const std::vector<TempoPointLine> points = ReadPoints(project);
  if (index >= 0) {
    if (static_cast<std::size_t>(index) >= points.size()) {
      return false;
    }
    const TempoPointLine& point = points[static_cast<std::size_t>(index)];
    const std::string_view old =
        std::string_view(*point.Text).substr(point.Begin, point.End - point.Begin);
    // Only the line's text is replaced, and the new text is complete before the old, which it is
    // built from, is overwritten. The line keeps its place even if its time changes; the next read
    // sorts it, so its index may then differ.
    point.Text->replace(point.Begin, point.End - point.Begin,
                        PointText(marker, SplitChunkLine(old)));
    return true;
  }
  // A new point follows the last one, or starts the envelope at the end of the project's lines
  // before its tracks.
  const ChunkLineStyle outer = StyleInside(project.Lines().Open);
  const ChunkLineStyle inner{outer.Indent + "  ", outer.Eol};
  const EnvelopeBlock block = FindEnvelope(project);
  if (block.Text != nullptr) {
    std::size_t at = block.Span.Begin;
    std::size_t last = 0;
    // The points are sorted by time, so the last one in the text is found by its offset, not by
    // its place in the list.
    for (const TempoPointLine& point : points) {
      last = std::max(last, point.RawEnd);
    }
    if (last > 0) {
      at = last;
    } else {
      // No point yet: after the block's opening line.
      at = block.Text->find('\n', block.Span.Begin);
      at = at == std::string::npos ? block.Span.End : at + 1;
    }
    InsertLine(*block.Text, at, PointText(marker, {}), inner);
    return true;
  }
  SimLines& own = project.Lines().Own;
  // An unterminated last line is ended first, so that the block's opening does not run on from it.
  if (!own.empty() && own.back() != '\n') {
    own += outer.Eol;
  }
  InsertLine(own, own.size(), "<TEMPOENVEX", outer);
  InsertLine(own, own.size(), PointText(marker, {}), inner);
  InsertLine(own, own.size(), ">", outer);
  return true;
}

// Only the point's line goes; an emptied block stays, and SetTempoMarker can add to it again.
// Later points move down by one index.
bool DeleteTempoMarker(SimProject& project, int index) {
  const std::vector<TempoPointLine> points = ReadPoints(project);
  if (index < 0 || static_cast<std::size_t>(index) >= points.size()) {
    return false;
  }
  const TempoPointLine& point = points[static_cast<std::size_t>(index)];
  point.Text->erase(point.RawBegin, point.RawEnd - point.RawBegin);
  return true;
}

using ext::ReaProject;

namespace {

// A null handle means the current project, while a handle that is no longer live gives null, which
// callers must handle.
const SimProject* LiveProjectOf(ReaProject* handle) {
  if (handle == nullptr) {
    return &Session().CurrentProject();
  }
  auto* project = reinterpret_cast<SimProject*>(handle);
  return IsLive(project, SimKind::Project) ? project : nullptr;
}

int CountTempoTimeSigMarkersApi(ReaProject* proj) {
  const SimProject* project = LiveProjectOf(proj);
  return project != nullptr ? static_cast<int>(SimTempoMap(project).Markers().size()) : 0;
}

bool GetTempoTimeSigMarkerApi(ReaProject* proj, int index, double* time, int* measure, double* beat,
                              double* tempo, int* numerator, int* denominator, bool* linear) {
  const SimProject* project = LiveProjectOf(proj);
  if (project == nullptr || index < 0) {
    return false;
  }
  const SimTempoMap map(project);
  if (static_cast<std::size_t>(index) >= map.Markers().size()) {
    return false;
  }
  const SimTempoMarker& marker = map.Markers()[static_cast<std::size_t>(index)];
  const SimBeats beats = map.BeatsAt(marker.Time);
  if (time != nullptr) {
    *time = marker.Time;
  }
  if (measure != nullptr) {
    *measure = beats.Measures;
  }
  if (beat != nullptr) {
    *beat = beats.Beat;
  }
  if (tempo != nullptr) {
    *tempo = marker.Tempo;
  }
  // This is the marker's own signature, so 0 is reported where it does not change the meter; the
  // measure and beat come from the map.
  if (numerator != nullptr) {
    *numerator = marker.Numerator;
  }
  if (denominator != nullptr) {
    *denominator = marker.Denominator;
  }
  if (linear != nullptr) {
    *linear = marker.Linear;
  }
  return true;
}

bool SetTempoTimeSigMarkerApi(ReaProject* proj, int index, double time, int measure, double,
                              double tempo, int numerator, int denominator, bool linear) {
  auto* project = const_cast<SimProject*>(LiveProjectOf(proj));
  // Points placed by measure and beat are not modelled: the model places them by time.
  if (project == nullptr || measure >= 0) {
    return false;
  }
  return SetTempoMarker(*project, index, {time, tempo, linear, numerator, denominator});
}

// One answer for the whole process, kept until ScriptTempoDialog replaces it: an edit does not use
// it up.
std::optional<SimTempoMarker>& TempoDialogAnswer() {
  static std::optional<SimTempoMarker> answer;
  return answer;
}

// The index is checked here because SetTempoMarker takes a negative one as a request to add a
// point, which an edit must not do.
bool EditTempoTimeSigMarkerApi(ReaProject* proj, int index) {
  auto* project = const_cast<SimProject*>(LiveProjectOf(proj));
  if (project == nullptr || !TempoDialogAnswer() || index < 0 ||
      static_cast<std::size_t>(index) >= SimTempoMap(project).Markers().size()) {
    return false;
  }
  return SetTempoMarker(*project, index, *TempoDialogAnswer());
}

bool DeleteTempoTimeSigMarkerApi(ReaProject* proj, int index) {
  auto* project = const_cast<SimProject*>(LiveProjectOf(proj));
  return project != nullptr && DeleteTempoMarker(*project, index);
}

// A handle that is not live reaches the map as null and so uses its defaults: 4 quarter notes then
// last 2 seconds.
double TimeMap2_QNToTimeApi(ReaProject* proj, double quarterNotes) {
  return SimTempoMap(LiveProjectOf(proj)).TimeAtQuarterNotes(quarterNotes);
}

void TimeMap_GetTimeSigAtTimeApi(ReaProject* proj, double time, int* numerator, int* denominator,
                                 double* tempo) {
  const SimMeter meter = SimTempoMap(LiveProjectOf(proj)).MeterAt(time);
  if (numerator != nullptr) {
    *numerator = meter.Numerator;
  }
  if (denominator != nullptr) {
    *denominator = meter.Denominator;
  }
  if (tempo != nullptr) {
    *tempo = meter.Tempo;
  }
}

double TimeMap2_timeToBeatsApi(ReaProject* proj, double time, int* measures, int* beatsPerMeasure,
                               double* fullBeats, int* denominator) {
  const SimBeats beats = SimTempoMap(LiveProjectOf(proj)).BeatsAt(time);
  if (measures != nullptr) {
    *measures = beats.Measures;
  }
  if (beatsPerMeasure != nullptr) {
    *beatsPerMeasure = beats.Numerator;
  }
  if (fullBeats != nullptr) {
    *fullBeats = beats.FullBeats;
  }
  if (denominator != nullptr) {
    *denominator = beats.Denominator;
  }
  // Without a place for the measures REAPER answers the beats from the start.
  return measures != nullptr ? beats.Beat : beats.FullBeats;
}

} // namespace

void ScriptTempoDialog(std::optional<SimTempoMarker> answer) {
  TempoDialogAnswer() = answer;
}

void* TempoFunction(std::string_view name) {
  // REAPER's table declares TimeMap2_timeToBeats without its parameters.
  using TimeToBeats = double (*)(ReaProject*, double, int*, int*, double*, int*);
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(CountTempoTimeSigMarkers, CountTempoTimeSigMarkersApi),
      QEV_SIM_FUNCTION(GetTempoTimeSigMarker, GetTempoTimeSigMarkerApi),
      QEV_SIM_FUNCTION(SetTempoTimeSigMarker, SetTempoTimeSigMarkerApi),
      QEV_SIM_FUNCTION(DeleteTempoTimeSigMarker, DeleteTempoTimeSigMarkerApi),
      QEV_SIM_FUNCTION(EditTempoTimeSigMarker, EditTempoTimeSigMarkerApi),
      QEV_SIM_FUNCTION(TimeMap2_QNToTime, TimeMap2_QNToTimeApi),
      QEV_SIM_FUNCTION(TimeMap_GetTimeSigAtTime, TimeMap_GetTimeSigAtTimeApi),
      {"TimeMap2_timeToBeats",
       reinterpret_cast<void*>(static_cast<TimeToBeats>(&TimeMap2_timeToBeatsApi))},
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
