// Positions, lengths, volumes, pans and widths in words. The remembered parts of the last
// position spoken are shared by every caller on the UI thread, so that moving by one beat speaks
// only the beat.
#include "extension/host/speaker.format.h"

#include "common/utf.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qev::ext {

// The initial target of ProjectTiming, so the formatting can call that pointer without a null test
// before a real query is installed.
TProjectTiming NoProjectTiming(ReaProject*) {
  return {};
}

namespace {

// The remembered parts: -1 means none.
struct TBeatParts {
  std::int32_t Measure = -1;
  std::int32_t Beat = -1;
  std::int32_t Fraction = -1;
};
struct TClockParts {
  std::int32_t Hours = -1;
  std::int32_t Minutes = -1;
  std::int32_t Seconds = -1;
  std::int32_t Sub = -1;
};
// Both memories are plain globals without a lock, so the functions that use them must stay on one
// thread.
TBeatParts gBeats;
TClockParts gClock;

constexpr int TimeBufferSize = 256;

// REAPER's functions the formatting calls, with the signatures REAPER gives them.
using TFormatPosProc = void (*)(double tpos, char* buf, int bufSize, int modeOverride);
using TFormatLenProc = void (*)(double tpos, char* buf, int bufSize, double offset,
                                int modeOverride);
using TTimeToBeatsProc = double (*)(ReaProject* proj, double tpos, int* measures, int* cml,
                                    double* fullBeats, int* cdenom);
using TGetUserInputsProc = bool (*)(const char* title, int numInputs, const char* captionsCsv,
                                    char* retvalsCsv, int retvalsCsvSize);
// F must match the exported signature exactly, since the cast hides a mismatch from the compiler.
// The callers test the field for null first.
template <typename F, typename Field> F Reaper(Field field) {
  return reinterpret_cast<F>(field);
}

std::string Text(std::string_view key, TGender gender = g_male) {
  return lang ? lang->get(key, gender) : std::string(key);
}

std::string NumText(std::string_view key, TGender gender, std::int64_t number) {
  // The lower bound is one above INT32_MIN, so the clamped number can still be negated within 32
  // bits. The clamp affects the choice of the word form and the number getNum inserts.
  const auto clamped =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(number, INT32_MIN + 1, INT32_MAX));
  return lang ? lang->getNum(key, gender, clamped) : std::string(key);
}

// Format with one argument: the first conversion ("%d", "%s", "%0.2f" ...) becomes `argument`;
// "%%" is a percent sign.
std::string FormatArg(std::string_view pattern, std::string_view argument) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    if (pattern[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    // Flags, width and precision are skipped up to the letter that ends the conversion: "%0.2f" is
    // replaced as a whole, and its precision has no effect because the argument is already text. A
    // literal percent sign before words must be written "%%", or the scan would run on to the next
    // letter.
    while (end < pattern.size() && !std::isalpha(static_cast<unsigned char>(pattern[end]))) {
      ++end;
    }
    // A second conversion, or one cut off by the end of the pattern, is copied as it stands: "%d
    // of %d" with "3" gives "3 of %d".
    if (used || end >= pattern.size()) {
      out.append(pattern.substr(i, end - i + 1));
    } else {
      out.append(argument);
      used = true;
    }
    i = end;
  }
  return out;
}

std::string PositionForm(std::string_view key, TGender gender, std::int64_t number) {
  std::string text = Text(key, gender);
  // A key the language lacks still speaks the number, after the key's readable form.
  if (lang && !lang->Exists(key) && text.find('%') == std::string::npos) {
    text += " %d";
  }
  return FormatArg(text, std::to_string(number));
}

// A part as a position (the language text formatted with it) or as a length (the numeric lookup,
// which puts the number at "%d"; a text that holds its number elsewhere is formatted with it).
std::string PartText(bool isLength, std::string_view key, TGender gender, std::int64_t number) {
  if (!isLength) {
    return PositionForm(key, gender, number);
  }
  // When getNum has already put the number in, FormatArg finds no conversion left and just turns
  // "%%" into "%".
  return FormatArg(NumText(key, gender, number), std::to_string(number));
}

std::int64_t Round(double x) {
  // llrint has no defined result for NaN, infinities or values outside 64 bits, so these give 0.
  // The limit lies just under 2^63, about 9.22e18. Halves go to the even neighbour in the default
  // rounding mode: 2.5 gives 2.
  if (!std::isfinite(x) || std::fabs(x) > 9.2e18) {
    return 0;
  }
  return std::llrint(x);
}

std::int32_t StrToInt(const std::string& text) {
  const std::string trimmed = Trim(text);
  std::int32_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [ptr, error] = std::from_chars(trimmed.data(), end, value);
  // The whole trimmed text must be one integer that fits 32 bits. An empty text, "1.5" and a
  // number too large all throw, so callers must expect EConvertError when REAPER's text has
  // another form.
  if (trimmed.empty() || error != std::errc{} || ptr != end) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

// The decimals of a spoken value: none, one or two, as few as show it exactly to hundredths.
std::string WithDecimals(double v) {
  // Compares the value rounded to units with the value rounded to hundredths. 6.02 gives a = 6 and
  // h = 602, the rest 2 isn't a multiple of 10, so two decimals remain. -6.5 gives -6 and -650,
  // the rest -50 is one, so "-6.5". 2.999 gives 3 and 300, so "3".
  const std::int64_t a = Round(v);
  const std::int64_t h = Round(v * 100);
  int decimals = 2;
  if (a * 100 == h) {
    decimals = 0;
  } else if ((h - a * 100) % 10 == 0) {
    decimals = 1;
  }
  return FormatFixed(v, decimals);
}

std::string ReaperTimeText(double time, int mode) {
  char buffer[TimeBufferSize] = {};
  // Without the REAPER function the zeroed buffer yields an empty text. TimeToWords hands that
  // back unchanged, while StrToInt throws on it.
  if (ReaperApi.format_timestr_pos != nullptr) {
    Reaper<TFormatPosProc>(ReaperApi.format_timestr_pos)(time, buffer, TimeBufferSize, mode);
  }
  buffer[TimeBufferSize - 1] = '\0';
  return Trim(buffer);
}

std::string ReaperLengthText(double length, double offset, int mode) {
  char buffer[TimeBufferSize] = {};
  if (ReaperApi.format_timestr_len != nullptr) {
    Reaper<TFormatLenProc>(ReaperApi.format_timestr_len)(length, buffer, TimeBufferSize, offset,
                                                         mode);
  }
  buffer[TimeBufferSize - 1] = '\0';
  return Trim(buffer);
}

// REAPER's time modes for format_timestr_pos and format_timestr_len.
constexpr int ModeMinSec = 0, ModeSeconds = 3, ModeSamples = 4, ModeHMSF = 5, ModeFrames = 8;

} // namespace

TProjectTimingQuery ProjectTiming = &NoProjectTiming;
char DecimalSeparator = '.';
// Null until something installs them; getUserInputs tests both before calling.
void (*SuspendVirtualDialogs)() = nullptr;
void (*ResumeVirtualDialogs)() = nullptr;

TTimeUnit ResolveTimeUnit(ReaProject* project, TTimeUnit unit) {
  if (unit != tuDefault) {
    return unit;
  }
  static constexpr TTimeUnit ByProjectMode[] = {tuMinSec, tuMBP, tuMBP, tuSeconds, tuSamples,
                                                tuHMSF,   tuMBT, tuMBT, tuFrames};
  // The mask leaves 0 to 15 even for a negative setting, so just the upper bound of the table
  // needs a check. Modes 9 to 15 have no entry and fall back to tuMBP.
  const std::int32_t mode = ProjectTiming(project).TimeUnit & 15;
  return mode < static_cast<std::int32_t>(std::size(ByProjectMode)) ? ByProjectMode[mode] : tuMBP;
}

// Splits the time into measure, beat and ten-thousandths of a beat, then speaks the parts that
// differ from gBeats and stores them there. A selected length (isLength and sel) bypasses that
// memory in both directions and speaks its parts in full.
std::string BeatsToWords(ReaProject* project, bool isLength, bool ticks, bool sel, bool reset,
                         double offset, double t) {
  if (reset) {
    gBeats = TBeatParts{};
  }
  int measures = 0;
  int beatsPerMeasure = 0;
  double beats = 0;
  if (ReaperApi.TimeMap2_timeToBeats != nullptr) {
    beats = Reaper<TTimeToBeatsProc>(ReaperApi.TimeMap2_timeToBeats)(
        project, t, &measures, &beatsPerMeasure, nullptr, nullptr);
  }
  std::int64_t m = measures;
  std::int64_t beat = static_cast<std::int64_t>(std::trunc(std::isfinite(beats) ? beats : 0));
  // Rounding can fill up the fraction, and the carry must then go through beat and measure before
  // anything is compared. In a measure of four beats, 3.99996 gives beat 3 and fraction 10000;
  // that becomes beat 4 with fraction 0, and then beat 0 of the next measure.
  std::int64_t frac = Round((beats - static_cast<double>(beat)) * 10000);
  if (frac == 10000) {
    frac = 0;
    ++beat;
  }
  if (beat == beatsPerMeasure) {
    beat = 0;
    ++m;
  }
  const TProjectTiming timing = ProjectTiming(project);
  // Positions are counted from one and lengths from zero: the start of measure 0 with no offset is
  // measure 1, beat 1, while a length of one measure stays 1 and 0. This has to follow the carry,
  // which compares a zero-based beat.
  if (!isLength) {
    ++beat;
    m += timing.MeasureOffset + 1;
  }
  const bool all = isLength && sel;
  // A selection of no length is nothing selected, not "0 measures".
  if (all && m == 0 && beat == 0 && frac == 0) {
    return Text("_app_nothing_selected");
  }
  std::string result;
  if (all || m != gBeats.Measure) {
    if (!all) {
      gBeats.Measure = static_cast<std::int32_t>(m);
    }
    result += PartText(isLength, "_app_pos_measures", g_male, m) + " ";
  }
  if (all || beat != gBeats.Beat) {
    if (!all) {
      gBeats.Beat = static_cast<std::int32_t>(beat);
    }
    // A length of whole measures has no beats to speak, so a zero is left out.
    if (beat > 0) {
      result += PartText(isLength, "_app_pos_beats", g_male, beat) + " ";
    }
  }
  // A zero fraction is neither spoken nor stored while another part has been spoken. When nothing
  // else changed it is spoken even if it is zero or equals the remembered one, so that the call
  // has something to say.
  if (((all || frac != gBeats.Fraction) && frac > 0) || result.empty()) {
    if (!all) {
      gBeats.Fraction = static_cast<std::int32_t>(frac);
    }
    if (ticks) {
      // The fraction is in ten-thousandths: with 960 ticks to a beat, 5000 gives 480 ticks. As a
      // percentage, 2500 gives 25.
      const std::int64_t n = Round(static_cast<double>(timing.NumTicks) * frac / 10000.0);
      result += PartText(isLength, "_app_pos_ticks", g_male, n) + " ";
    } else {
      result += PartText(isLength, "_app_pos_percents", g_male, Round(frac / 100.0)) + " ";
    }
  }
  result = Trim(result);
  if (!isLength && result.empty()) {
    gBeats.Fraction = -1;
    return BeatsToWords(project, isLength, ticks, true, false, offset, t);
  }
  if (isLength && sel) {
    return result.empty() ? Text("_app_nothing_selected")
                          : Text("_app_selected", g_neuter) + " " + result;
  }
  return result;
}

// Turns REAPER's own time text into words, part by part from the right, and for positions leaves
// out the parts that equal gClock. Lengths speak their parts without comparing them.
std::string TimeToWords(const std::string& s, bool isLength, bool isFrames, bool reset) {
  if (reset) {
    gClock = TClockParts{};
  }
  // With the dot turned into a colon, the part below the second is one more piece: "1:02.500"
  // becomes 1, 02 and 500, that is 1 minute, 2 seconds and 500 milliseconds.
  std::string dotted = s;
  std::replace(dotted.begin(), dotted.end(), '.', ':');
  const TStringList pieces = Explode(":", dotted);
  // A text of another shape is returned as it came. Frames need exactly four pieces, because the
  // last one would otherwise be read as the wrong unit.
  if (isFrames ? pieces.size() != 4 : pieces.size() < 2) {
    return s;
  }
  std::vector<std::int32_t> values;
  for (const std::string& piece : pieces) {
    values.push_back(StrToInt(piece));
  }
  // The pieces are counted from the end of the first four, so the seconds are found whether or not
  // hours and minutes are present. Pieces beyond the fourth are converted but not spoken.
  const std::size_t n = values.size() >= 4 ? 4 : values.size();
  const std::int32_t last = values[n - 1];
  const std::int32_t seconds = values[n - 2];
  const std::int32_t minutes = n >= 3 ? values[n - 3] : 0;
  const std::int32_t hours = n >= 4 ? values[0] : 0;

  std::string result;
  const auto part = [&](std::int32_t value, std::int32_t& remembered, const char* key,
                        TGender gender) {
    // A zero is skipped and not stored. Going from 0:59 to 1:00 speaks the minute alone and leaves
    // 59 as the remembered seconds.
    if ((isLength || value != remembered) && value > 0) {
      if (!isLength) {
        remembered = value;
      }
      result += PartText(isLength, key, gender, value) + ". ";
    }
  };
  if (n >= 4) {
    part(hours, gClock.Hours, "_app_pos_hours", g_male);
  } else {
    // A text without an hours piece forgets the hour, so that it is spoken again once the position
    // is back past an hour.
    gClock.Hours = -1;
  }
  if (n >= 3) {
    part(minutes, gClock.Minutes, "_app_pos_minutes", g_male);
  }
  part(seconds, gClock.Seconds, "_app_pos_seconds", g_female);
  // Unlike the larger parts, this one is spoken when it is zero, provided it changed or belongs to
  // a length. It is also spoken when no other part was, so an unchanged position still gives an
  // answer.
  if (((isLength || last != gClock.Sub) && last >= 0) || result.empty()) {
    if (!isLength) {
      gClock.Sub = last;
    }
    result += isFrames ? PartText(isLength, "_app_pos_frames", g_male, last)
                       : PartText(isLength, "_app_pos_mlseconds", g_female, last);
    result += ". ";
  }
  result = Trim(result);
  if (result.empty()) {
    gClock.Sub = -1;
    return TimeToWords(s, isLength, isFrames, false);
  }
  return result;
}

std::string FormatPosition(ReaProject* project, TTimeUnit unit, bool reset, double pos) {
  switch (ResolveTimeUnit(project, unit)) {
  case tuMBP:
    // The true passed for `sel` has no effect on a position, since BeatsToWords tests it together
    // with isLength.
    return BeatsToWords(project, false, false, true, reset, 0, pos);
  case tuMBT:
    return BeatsToWords(project, false, true, true, reset, 0, pos);
  case tuHMSF:
    return TimeToWords(ReaperTimeText(pos, ModeHMSF), false, true, reset);
  case tuSeconds:
    return TimeToWords(ReaperTimeText(pos, ModeSeconds), false, false, reset);
  case tuSamples:
    // Samples and frames are one number with no remembered parts: the number is spoken in full,
    // and `reset` plays no role.
    return PositionForm("_app_pos_samples", g_male, StrToInt(ReaperTimeText(pos, ModeSamples)));
  case tuFrames:
    return PositionForm("_app_pos_frames", g_male, StrToInt(ReaperTimeText(pos, ModeFrames)));
  default:
    return TimeToWords(ReaperTimeText(pos, ModeMinSec), false, false, reset);
  }
}

std::string FormatLength(ReaProject* project, TTimeUnit unit, bool reset, bool sel, double offset,
                         double len) {
  // The two beat units return directly because BeatsToWords puts the word for "selected" in front
  // itself. The other units go through the common end of the function, which adds it there;
  // sending the beat units that way would speak it twice.
  std::string result;
  switch (ResolveTimeUnit(project, unit)) {
  case tuMBP:
    return BeatsToWords(project, true, false, sel, reset, offset, len);
  case tuMBT:
    return BeatsToWords(project, true, true, sel, reset, offset, len);
  case tuHMSF:
    result = TimeToWords(ReaperLengthText(len, offset, ModeHMSF), true, true, reset);
    break;
  case tuSeconds:
    result = TimeToWords(ReaperLengthText(len, offset, ModeSeconds), true, false, reset);
    break;
  case tuSamples:
    result =
        NumText("_app_pos_samples", g_male, StrToInt(ReaperLengthText(len, offset, ModeSamples)));
    break;
  case tuFrames:
    result =
        NumText("_app_pos_frames", g_male, StrToInt(ReaperLengthText(len, offset, ModeFrames)));
    break;
  default:
    result = TimeToWords(ReaperLengthText(len, offset, ModeMinSec), true, false, reset);
  }
  return sel ? Text("_app_selected", g_neuter) + " " + result : result;
}

double Val2DB(double x) {
  // Written as a negated comparison so that NaN is caught along with zero, negative and tiny
  // values. 2^-25 is about -150.5 dB, so the max below still matters for the narrow band between
  // it and -150.
  if (!(x >= std::ldexp(1.0, -25))) {
    return -150;
  }
  return std::max(20 * std::log10(x), -150.0);
}

double DB2Val(double x) {
  // The inverse of Val2DB above its floor: -150 comes back as about 3.2e-8, not as 0.
  return std::pow(10.0, x / 20);
}

std::string FormatVolume(bool shortForm, double vol) {
  // The sign of the volume is dropped, since a logarithm needs a positive value.
  const double db = Val2DB(std::fabs(vol));
  // Whatever rounds to the floor is spoken as "inf", so -149.6 dB is too. This branch comes before
  // the choice of form, so the short form also gets the unit here.
  if (vol == 0 || Round(db) <= -150) {
    return FormatArg(NumText("_app_db", g_male, 0), "inf");
  }
  const std::string number = WithDecimals(db);
  // The rounded value picks the word form and the text carries the decimals: a volume of 0.5 is
  // -6.0206 dB, spoken as "-6.02" with the form for -6.
  return shortForm ? number : FormatArg(NumText("_app_db", g_male, Round(db)), number);
}

std::string FormatPan(bool shortForm, double pan) {
  if (!shortForm && pan == 0) {
    return Text("_app_center");
  }
  std::string direction;
  if (shortForm) {
    direction = pan < 0 ? "-" : pan > 0 ? "+" : "";
  } else {
    // Zero has already returned as the centre in the long form, so what isn't negative here is to
    // the right.
    direction = Text(pan < 0 ? "_app_left" : "_app_right");
  }
  const double p = std::fabs(pan * 100);
  const std::string number = WithDecimals(p);
  if (shortForm) {
    return direction + number;
  }
  // A pan too small to show is the centre as well: 0.00001 is 0.001 percent, which WithDecimals
  // writes as "0". Without this test it would be spoken as zero percent to one side. For
  // comparison, -0.25 gives "-25" in the short form and 25 percent left in the long one.
  if (number == "0") {
    return Text("_app_center");
  }
  return FormatArg(NumText("_app_pos_percents", g_male, Round(p)), number) + " " + direction;
}

std::string FormatWidth(bool shortForm, double w) {
  const std::string sign = w < 0 ? "-" : w > 0 ? "+" : "";
  const double p = std::fabs(w * 100);
  const std::string number = WithDecimals(p);
  if (shortForm) {
    return sign + number;
  }
  // A width that rounds to zero is spoken without its sign, so there is no "minus zero percent".
  if (number == "0") {
    return FormatArg(NumText("_app_pos_percents", g_male, 0), "0");
  }
  return sign + FormatArg(NumText("_app_pos_percents", g_male, Round(p)), number);
}

namespace {

std::string ShapeName(const char* const (&names)[7], int shape) {
  // The parameter type fixes the tables at seven names, so a table of another length doesn't
  // compile. A shape outside 0 to 6 is named as none.
  const char* key = shape >= 0 && shape < 7 ? names[shape] : "_app_none";
  return Text(key);
}

} // namespace

std::string FadeShapeName(int shape) {
  static constexpr const char* Names[7] = {
      "_app_linear",        "_app_slight_convex",  "_app_slight_concave", "_app_sharp_convex",
      "_app_sharp_concave", "_app_slight_s_curve", "_app_sharp_s_curve"};
  return ShapeName(Names, shape);
}

std::string EnvelopeShapeName(int shape) {
  static constexpr const char* Names[7] = {
      "_app_linear", "_app_square", "_app_slow_start_end", "_app_fast_start", "_app_fast_end",
      "_app_bezier", "_app_none"};
  return ShapeName(Names, shape);
}

std::string CCShapeName(int shape) {
  // The first two names are the other way round than for envelopes: here 0 is square and 1 linear.
  // The two tables can't be merged.
  static constexpr const char* Names[7] = {
      "_app_square", "_app_linear", "_app_slow_start_end", "_app_fast_start", "_app_fast_end",
      "_app_bezier", "_app_none"};
  return ShapeName(Names, shape);
}

double LengthInSamples(ReaProject*, double len, double offset) {
  // Throws EConvertError when REAPER's text isn't a number, including the empty text left when its
  // function is missing.
  return StrToFloatAnySep(
      ReaperLengthText(std::max(len, offset), std::min(len, offset), ModeSamples));
}

std::string FormatFixed(double x, int decimals) {
  char buffer[400];
  // to_chars writes a dot whatever the locale, so the separator can be exchanged afterwards. A
  // huge number with many decimals may not fit the 400 characters; the result is then an empty
  // string.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), x,
                                          std::chars_format::fixed, std::clamp(decimals, 0, 255));
  if (error != std::errc{}) {
    return {};
  }
  std::string text(buffer, end);
  std::replace(text.begin(), text.end(), '.', DecimalSeparator);
  return text;
}

std::string FloatToStrDigits(int digits, double x) {
  // Exactly -1 is written without decimals: with two digits, -1 gives "-1" but -1.5 gives "-1.50".
  return x == -1 ? "-1" : FormatFixed(x, digits);
}

std::optional<double> TryStrToFloatAnySep(std::string_view s) {
  std::string text = Trim(s);
  // Comma and dot both serve as the decimal separator, so "1,5" is 1.5. Thousands separators
  // aren't understood: "1,234.5" becomes "1.234.5", the parse stops at the second dot and the
  // result is nullopt.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || ptr != end) {
    return std::nullopt;
  }
  return value;
}

double StrToFloatAnySep(std::string_view s) {
  if (const std::optional<double> value = TryStrToFloatAnySep(s)) {
    return *value;
  }
  throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

namespace {

// A decimal number scaled by a power of ten lands a hair below the whole number it stands for
// (1.00002 * 10^5 is 100001.99999999999); such a value is that whole number before it is
// truncated, or equal numbers written alike would compare unequal.
double TruncateScaled(double value, double scale) {
  const double scaled = value * scale;
  const double nearest = std::nearbyint(scaled);
  // The tolerance is relative for large values and 1e-9 for those below one, because the rounding
  // error grows with the number.
  if (std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled))) {
    return nearest;
  }
  return std::trunc(scaled);
}

} // namespace

bool CompareFloat(double f1, double f2, int nsigns) {
  // The digits beyond `nsigns` are cut, not rounded. With two, 1.231 and 1.239 both become 123 and
  // are equal, while 1.239 and 1.24 give 123 and 124 and differ.
  const double scale = std::pow(10.0, nsigns);
  return TruncateScaled(f1, scale) == TruncateScaled(f2, scale);
}

namespace {
constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkLWin = 0x5B, VkRWin = 0x5C;
bool KeyDown(int vk) {
  // The high bit of the state means the key is down, which makes the value negative. The low bit
  // is the toggle state and must not count.
  return platform::Windows().GetKeyState(vk) < 0;
}
} // namespace

bool keyshiftPressed() {
  return KeyDown(VkShift);
}
bool keyselPressed() {
  // Selecting goes with Shift, so this gives the same answer as keyshiftPressed.
  return KeyDown(VkShift);
}
bool keycontrolPressed() {
  return KeyDown(VkControl);
}
bool keyaltPressed() {
  return KeyDown(VkMenu);
}
bool KeyWinPressed() {
  return KeyDown(VkLWin) || KeyDown(VkRWin);
}

namespace {

// The Russian alphabet in the order of the Latin table below.
constexpr char32_t RussianLower[33] = {U'а', U'б', U'в', U'г', U'д', U'е', U'ё', U'ж', U'з',
                                       U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п', U'р',
                                       U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ',
                                       U'ь', U'ы', U'ъ', U'э', U'ю', U'я'};
constexpr char32_t RussianUpper[33] = {U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ё', U'Ж', U'З',
                                       U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П', U'Р',
                                       U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ',
                                       U'Ь', U'Ы', U'Ъ', U'Э', U'Ю', U'Я'};
// The three tables are linked by index alone, so a change of order in one has to be made in the
// others.
constexpr const char* Latin[33] = {
    "a", "b", "v", "g", "d", "e",  "yo", "zh", "z",  "i",    "y", "k", "l", "m", "n",  "o", "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "'", "y", "'", "e", "yu", "ya"};

} // namespace

std::string Transliterate(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // A malformed byte reads as U+FFFD, which no table holds, so it is kept as it is.
    const common::TUtf8Char c = common::DecodeUtf8(s, i);
    const auto* lower = std::find(std::begin(RussianLower), std::end(RussianLower), c.CodePoint);
    const auto* upper = std::find(std::begin(RussianUpper), std::end(RussianUpper), c.CodePoint);
    if (lower != std::end(RussianLower)) {
      out += Latin[lower - std::begin(RussianLower)];
    } else if (upper != std::end(RussianUpper)) {
      std::string latin = Latin[upper - std::begin(RussianUpper)];
      // Just the first letter is raised, so a capital that needs several letters becomes "Shch"
      // and not "SHCH". The apostrophe of the two signs is left unchanged by toupper.
      latin[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(latin[0])));
      out += latin;
    } else {
      out.append(s.substr(i, c.Length));
    }
    i += c.Length;
  }
  return out;
}

std::string CleanFileName(std::string_view s) {
  // The order matters: transliteration creates apostrophes, which the first loop then turns into
  // spaces; the spaces are joined and trimmed before they become underscores, so none stand at the
  // ends. "Мой файл: 1" goes through "Moy fayl: 1" and "Moy fayl 1" to "moy_fayl_1".
  std::string text = Transliterate(s);
  for (char& c : text) {
    if (c == '\'' || c == '"' || c == '*' || c == ':') {
      c = ' ';
    }
  }
  ReplaceAll(text, "  ", " ");
  text = Trim(text);
  for (char& c : text) {
    if (c == ' ' || c == '/' || c == '>' || c == '<') {
      c = '_';
    }
  }
  return LowerCaseAscii(text);
}

TStringArray getUserInputs(const std::string& title, const TStringArray& captions,
                           const TStringArray& retvals) {
  if (SuspendVirtualDialogs != nullptr) {
    SuspendVirtualDialogs();
  }
  // The destructor resumes the dialogs on each way out, including the early returns and an
  // exception from the language lookup.
  struct Resume {
    ~Resume() {
      if (ResumeVirtualDialogs != nullptr) {
        ResumeVirtualDialogs();
      }
    }
  } resume;
  if (captions.size() != retvals.size() || ReaperApi.GetUserInputs == nullptr) {
    return {};
  }
  std::string captionsText;
  std::string valuesText;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) {
      captionsText += "|";
      valuesText += "|";
    }
    const std::string caption = Trim(captions[i]);
    // An empty caption stays empty instead of being looked up as the bare prefix "_app_".
    if (!caption.empty()) {
      captionsText += Text("_app_" + caption);
    }
    valuesText += Trim(retvals[i]);
  }
  // With several fields the caption text announces "|" as the separator, the same character that
  // joins the values above and splits the answer below. Commas can thus occur inside a value.
  if (captions.size() > 1) {
    captionsText = "separator=|" + captionsText;
  }
  // REAPER writes the answer into the same buffer; values longer than it are cut, not overrun.
  constexpr int BufferSize = 1024;
  char buffer[BufferSize] = {};
  // At most 1023 bytes are copied into the zeroed buffer, so a terminating NUL remains for REAPER.
  std::memcpy(buffer, valuesText.data(), std::min<std::size_t>(valuesText.size(), BufferSize - 1));
  const bool confirmed = Reaper<TGetUserInputsProc>(ReaperApi.GetUserInputs)(
      Text("_app_" + Trim(title)).c_str(), static_cast<int>(captions.size()), captionsText.c_str(),
      buffer, BufferSize);
  if (!confirmed) {
    return {};
  }
  buffer[BufferSize - 1] = '\0';
  const std::string answer = Trim(buffer);
  if (answer.empty()) {
    // A confirmed but empty answer is one string holding a single NUL character, which lets the
    // caller tell it from a cancelled dialog, whose result is an empty array.
    return {std::string(1, '\0')};
  }
  return Explode("|", answer);
}

std::string GetWindowClassName(platform::Hwnd window) {
  // What a 64-character buffer holds: 63 characters and the terminating NUL.
  return Trim(platform::Windows().GetWindowClass(window).substr(0, 63));
}

void ListRemoveValue(TLongArray& list, std::int32_t value) {
  // Removes the first match alone; further duplicates stay, and a value that isn't in the list
  // changes nothing.
  const auto found = std::find(list.begin(), list.end(), value);
  if (found != list.end()) {
    list.erase(found);
  }
}

} // namespace qev::ext
