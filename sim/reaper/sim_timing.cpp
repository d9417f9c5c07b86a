// Time texts as REAPER writes them: "1:02.500" for time, "62.500" for seconds, the sample count
// at the project's rate, "0:01:02:15" for hours, minutes, seconds and frames at its frame rate,
// and measures and beats along the project's tempo map.
#include "sim/reaper/sim_timing.h"

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_tempo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qev::sim {

namespace {

// Formats times for the current project and copies its time settings into the configuration
// values. Both format functions go through TimeText, which takes the rates from the project's
// header, settles the mode, formats the absolute value and puts the sign in front; CopyText then
// fills the caller's buffer. SyncProjectConfig copies one way and only when called, so it has to
// run again after the current project or its header changes.
constexpr int ModeTime = 0, ModeMeasuresBeatsTime = 1, ModeMeasuresBeats = 2, ModeSeconds = 3,
              ModeSamples = 4, ModeHMSF = 5, ModeFrames = 8;

// The fallback also replaces a stored value that is zero, negative or not finite, so callers can
// multiply by the result without checking it.
double PositiveHeader(const SimProject& project, std::string_view key, std::size_t part,
                      double fallback) {
  const double value = project.HeaderValue(key, part, fallback);
  return value > 0 && std::isfinite(value) ? value : fallback;
}

// The frame a time lies in; a hair below a frame's start (a time read back from text) is in it.
std::int64_t WholeFrames(double seconds, double frameRate) {
  // A product of 14.9999999 becomes 15.0000009 with the tolerance, so it counts as frame 15, not
  // 14.
  return static_cast<std::int64_t>(std::floor(seconds * frameRate + 1e-6));
}

std::string ClockText(double seconds) {
  // Rounding to whole milliseconds before splitting lets the carry reach the larger units: 59.9996
  // seconds become 60000 ms and read "1:00.000", never "0:60.000".
  const std::int64_t ms = std::llround(std::fabs(seconds) * 1000);
  const std::int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
  char text[64];
  // Hours appear only when there are some: 3723.5 seconds read "1:02:03.500", while 62.5 read
  // "1:02.500".
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s),
                  static_cast<long long>(rest));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(m),
                  static_cast<long long>(s), static_cast<long long>(rest));
  }
  return text;
}

std::string TimeText(const SimProject* project, double time, int mode, bool isLength) {
  const double frameRate = project != nullptr ? PositiveHeader(*project, "TIMEMODE", 4, 30) : 30;
  const double sampleRate =
      project != nullptr ? PositiveHeader(*project, "SAMPLERATE", 1, 44100) : 44100;
  // A negative mode asks for the project's own. If that is negative or unknown too, the default
  // case writes clock text.
  if (mode < 0 && project != nullptr) {
    mode = ProjectTimeMode(*project);
  }
  // The sign is kept apart so that rounding and flooring act on the size alone; flooring a
  // negative time would move it away from zero.
  const std::string sign = time < 0 ? "-" : "";
  const double magnitude = std::fabs(time);
  char text[64];
  switch (mode) {
  case ModeSeconds:
    std::snprintf(text, sizeof text, "%.3f", magnitude);
    return sign + text;
  case ModeSamples:
    return sign + std::to_string(std::llround(magnitude * sampleRate));
  case ModeFrames:
    return sign + std::to_string(WholeFrames(magnitude, frameRate));
  case ModeHMSF: {
    const std::int64_t frames = WholeFrames(magnitude, frameRate);
    const auto perSecond = static_cast<std::int64_t>(frameRate);
    const std::int64_t seconds = frames / perSecond;
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(frames % perSecond));
    return sign + text;
  }
  case ModeMeasuresBeatsTime:
  case ModeMeasuresBeats:
  // Modes 6 and 7 share the measures and beats text, with hundredths of a beat as the last part.
  case 6:
  case 7: {
    // A length is also measured along the map from the project's start, so the tempo and meter
    // there decide its measures.
    const SimBeats at = SimTempoMap(project).BeatsAt(magnitude);
    const auto measures = static_cast<long long>(at.Measures);
    const double inMeasure = at.Beat;
    const auto beat = static_cast<long long>(inMeasure);
    const auto hundredths = static_cast<long long>(std::llround((inMeasure - beat) * 100) % 100);
    // Positions count measures and beats from 1 (and from the measure offset); lengths from 0.
    const long long first = isLength ? 0 : 1;
    const long long offset = isLength || project == nullptr ? 0 : ProjectMeasureOffset(*project);
    // At 120 in 4/4 with no offset, 2.75 seconds are measure 1, beat 1.5 counted from 0: the
    // position reads "2.2.50" and the length "1.1.50".
    std::snprintf(text, sizeof text, "%lld.%lld.%02lld", measures + first + offset, beat + first,
                  hundredths);
    return sign + text;
  }
  case ModeTime:
  default:
    return sign + ClockText(magnitude);
  }
}

// The signatures as REAPER declares them.
void FormatTimePosition(double time, char* buffer, int size, int mode) {
  CopyText(TimeText(&Session().CurrentProject(), time, mode, false), buffer, size);
}

// The unnamed double has no effect on the text; it is there to match the declared signature.
void FormatTimeLength(double length, char* buffer, int size, double, int mode) {
  CopyText(TimeText(&Session().CurrentProject(), length, mode, true), buffer, size);
}

void SetConfigInt(std::string_view name, int value) {
  int size = 0;
  // The value is written only if the variable has an address and is exactly four bytes wide, so a
  // differently sized one is never overrun; otherwise the call does nothing.
  if (void* address = Session().ConfigVar(name, size); address != nullptr && size == 4) {
    const std::int32_t stored = value;
    std::memcpy(address, &stored, sizeof stored);
  }
}

} // namespace

int ProjectTimeMode(const SimProject& project) {
  return static_cast<int>(project.HeaderValue("TIMEMODE", 1, 0));
}

int ProjectMeasureOffset(const SimProject& project) {
  return static_cast<int>(project.HeaderValue("PROJOFFS", 2, 0));
}

void SyncProjectConfig() {
  const SimProject& project = Session().CurrentProject();
  SetConfigInt("projtimemode", ProjectTimeMode(project));
  SetConfigInt("projmeasoffs", ProjectMeasureOffset(project));
}

// The pointer comes back untyped, so a caller must cast it to the exact signature of the name it
// asked for.
void* TimingFunction(std::string_view name) {
  if (name == "format_timestr_pos") {
    return AsFunction(&FormatTimePosition);
  }
  if (name == "format_timestr_len") {
    return AsFunction(&FormatTimeLength);
  }
  return nullptr;
}

} // namespace qev::sim
