// The simulated REAPER's tempo map, as REAPER keeps it in a project file: the TEMPO line gives
// the tempo and time signature at the start, and the points of the <TEMPOENVEX block ("PT time
// tempo shape [signature]": shape 0 a linear change to the next point, 1 a square one; the
// signature packed as numerator + 65536 * denominator) change them from their time on. A
// signature change starts a new measure.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qev::sim {

class SimProject;

struct SimTempoMarker {
  double Time = 0;
  double Tempo = 120;  // quarter notes per minute
  bool Linear = false; // a linear change to the next marker
  int Numerator = 0;   // 0: the signature does not change here
  int Denominator = 0;
};

struct SimMeter {
  double Tempo = 120;
  int Numerator = 4;
  int Denominator = 4;
};

// A time as measures and beats: measures from 0, the beat within the measure (in units of the
// signature's denominator), and the beats from the start.
struct SimBeats {
  int Measures = 0;
  double Beat = 0;
  double FullBeats = 0;
  int Numerator = 4;
  int Denominator = 4;
};

class SimTempoMap {
public:
  explicit SimTempoMap(const SimProject* project);

  const std::vector<SimTempoMarker>& Markers() const { return fMarkers; }
  double QuarterNotesAt(double time) const;
  double TimeAtQuarterNotes(double quarterNotes) const;
  SimMeter MeterAt(double time) const; // the tempo at the time (within a linear change too)
  SimBeats BeatsAt(double time) const;

private:
  // A stretch of the map from one marker to the next, with what holds in it.
  struct Segment {
    double Time = 0;
    double QuarterNotes = 0; // at its start
    double Tempo = 120;
    double EndTempo = 120; // at the next segment's start
    double Length = 0;     // 0 for the last one, which runs on
    int Numerator = 4;
    int Denominator = 4;
    double FirstMeasure = 0; // the measure count at its start
  };
  const Segment& SegmentAtTime(double time) const;
  static double QuarterNotesIn(const Segment& segment, double elapsed);

  std::vector<SimTempoMarker> fMarkers;
  std::vector<Segment> fSegments;
};

// Rewrites point `index` (in time order) of the tempo envelope, or adds one for -1; a signature
// numerator of 0 keeps the signature. False for an index beyond the points or unusable values.
bool SetTempoMarker(SimProject& project, int index, const SimTempoMarker& marker);
bool DeleteTempoMarker(SimProject& project, int index);

// REAPER's tempo edit dialog as a scripted answer: the values the user will enter (they replace
// the edited point), or none for a dialog the user cancels (the start).
void ScriptTempoDialog(std::optional<SimTempoMarker> answer);

// The stand-in of a tempo function (CountTempoTimeSigMarkers, GetTempoTimeSigMarker,
// SetTempoTimeSigMarker, DeleteTempoTimeSigMarker, EditTempoTimeSigMarker, TimeMap2_QNToTime,
// TimeMap_GetTimeSigAtTime, TimeMap2_timeToBeats), or null.
void* TempoFunction(std::string_view name);

} // namespace qev::sim
