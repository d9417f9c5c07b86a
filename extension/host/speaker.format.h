// Numbers as the words the extension speaks: positions and lengths in the project's time units,
// spoken incrementally (a part that has not changed since the last announcement is left out),
// volumes, pans and widths, shape names, and the small conversions the object model shares.
#pragma once

#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qev::ext {

enum TTimeUnit { tuDefault, tuMBP, tuMBT, tuHMSF, tuMinSec, tuSeconds, tuSamples, tuFrames };

// What formatting reads of a project: its time mode ("projtimemode"), its measure offset and its
// MIDI ticks per quarter note. The command system points ProjectTiming at the object model when
// it starts; until then (and after it stops) NoProjectTiming answers minutes and seconds, no
// offset, 960 ticks.
struct TProjectTiming {
  std::int32_t TimeUnit = 0;
  std::int32_t MeasureOffset = 0;
  std::int32_t NumTicks = 960;
};
using TProjectTimingQuery = TProjectTiming (*)(ReaProject* project);
extern TProjectTimingQuery ProjectTiming;
TProjectTiming NoProjectTiming(ReaProject* project);

// The decimal separator of spoken numbers.
extern char DecimalSeparator;

// A text that is not the number it should be.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

TTimeUnit ResolveTimeUnit(ReaProject* project, TTimeUnit unit);
std::string FormatPosition(ReaProject* project, TTimeUnit unit, bool reset, double pos);
std::string FormatLength(ReaProject* project, TTimeUnit unit, bool reset, bool sel, double offset,
                         double len);
std::string BeatsToWords(ReaProject* project, bool isLength, bool ticks, bool sel, bool reset,
                         double offset, double t);
std::string TimeToWords(const std::string& s, bool isLength, bool isFrames, bool reset);

std::string FormatVolume(bool shortForm, double vol);
std::string FormatPan(bool shortForm, double pan);
std::string FormatWidth(bool shortForm, double w);
double Val2DB(double x);
double DB2Val(double x);

std::string FadeShapeName(int shape);
std::string EnvelopeShapeName(int shape);
std::string CCShapeName(int shape);

double LengthInSamples(ReaProject* project, double len, double offset);

// x with `decimals` digits after the separator.
std::string FormatFixed(double x, int decimals);
// As FormatFixed, but exactly -1 is "-1".
std::string FloatToStrDigits(int digits, double x);
// Reads "." or "," as the decimal separator; EConvertError for anything else.
double StrToFloatAnySep(std::string_view s);
// The same without raising: nothing for a text that is no number.
std::optional<double> TryStrToFloatAnySep(std::string_view s);
bool CompareFloat(double f1, double f2, int nsigns = 5);

bool keyshiftPressed();
bool keyselPressed();
bool keycontrolPressed();
bool keyaltPressed();
bool KeyWinPressed();

std::string Transliterate(std::string_view s);
std::string CleanFileName(std::string_view s);

// REAPER's input box with one field per caption; empty when cancelled or when the two arrays
// differ in length. A confirmed box with nothing typed answers one element holding "\0".
TStringArray getUserInputs(const std::string& title, const TStringArray& captions,
                           const TStringArray& retvals);
// Told around the input box, so that the virtual dialogs step aside while it is open.
extern void (*SuspendVirtualDialogs)();
extern void (*ResumeVirtualDialogs)();

std::string GetWindowClassName(platform::Hwnd window);
void ListRemoveValue(TLongArray& list, std::int32_t value);

} // namespace qev::ext
