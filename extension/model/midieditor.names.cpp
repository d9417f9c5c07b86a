// Note, octave, controller, duration and grid words of the MIDI editor.
#include "extension/model/midieditor.names.h"

#include "extension/host/configuration.h"
#include "extension/model/modelbase.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace qev::ext {

namespace {

constexpr std::string_view OctaveKeys[] = {"octave_subsubcontr",
                                           "octave_subcontr",
                                           "octave_contr",
                                           "octave_big",
                                           "octave_small",
                                           "octave1",
                                           "octave2",
                                           "octave3",
                                           "octave4",
                                           "octave5",
                                           "octave6"};

struct TPitchWords {
  std::string_view Note;
  bool Sharp;
};

constexpr TPitchWords PitchWords[] = {{"note_c", false}, {"note_c", true},  {"note_d", false},
                                      {"note_d", true},  {"note_e", false}, {"note_f", false},
                                      {"note_f", true},  {"note_g", false}, {"note_g", true},
                                      {"note_a", false}, {"note_a", true},  {"note_b", false}};

constexpr int DurationGrids[] = {0, 128, 64, 32, 16, 8, 4, 2};

// Nearest integer, halves to even (the default rounding mode).
double RoundHalfEven(double value) {
  return std::nearbyint(value);
}

// One fraction search stops after this many steps: the count grows with the duration, which
// only a damaged take or grid makes large.
constexpr long MaxFractionSteps = 4'000'000;

} // namespace

namespace {

bool Below(double d, long long num, long long den) {
  return d > static_cast<double>(num) / static_cast<double>(den);
}

bool Passes(double d, double tol, bool forgrid, long long num, long long den) {
  if (std::fabs(d - static_cast<double>(num) / static_cast<double>(den)) > tol) {
    return false;
  }
  return forgrid || num <= 9 || den <= 32 || std::llabs(den - num) <= 9;
}

// The walk itself, for durations the arithmetic below does not cover (zero, not a number).
std::optional<TDurationFraction> WalkFractions(double d, double tol, bool forgrid) {
  long long num = 0, den = 1;
  for (long steps = 0; steps < MaxFractionSteps; ++steps) {
    if (Below(d, num, den)) {
      ++num;
    } else {
      ++den;
      num = 1;
    }
    if (den > 1024) {
      break;
    }
    if (Passes(d, tol, forgrid, num, den)) {
      return TDurationFraction{static_cast<long>(num), static_cast<long>(den)};
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<TDurationFraction> FirstDurationFraction(double d, double tol, bool forgrid) {
  if (!std::isfinite(d) || d <= 0 || !(tol >= 0)) {
    return WalkFractions(d, tol, forgrid);
  }
  // The walk tries, for each denominator from 1, the numerators 1, 2, ... up to the first
  // whose fraction is not below d; candidate k of the walk is its step k. Only numerators near
  // d * den can be within tol, so each denominator is looked at only there.
  constexpr long long MaxDen = 1024;
  const long long cap = MaxFractionSteps;
  if (d * (1 - 1.0 / 1000) > static_cast<double>(cap) + 16) {
    return std::nullopt; // even the first denominator's candidates lie beyond the walk's steps
  }
  long long consumed = 0; // steps taken before the current denominator
  long long den = 1;
  if (!Below(d, 1, 1)) {
    // While d <= 1/den only the numerator 1 is tried: its error shrinks as den grows.
    long long last = static_cast<long long>(std::min(1024.0, std::floor(1.0 / d)));
    last = std::max(last, 1LL);
    while (last < MaxDen && !Below(d, 1, last + 1)) {
      ++last;
    }
    while (last > 1 && Below(d, 1, last)) {
      --last;
    }
    long long first = static_cast<long long>(std::max(1.0, std::ceil(1.0 / (d + tol))));
    first = std::min(first, last + 1);
    while (first > 1 && Passes(d, tol, forgrid, 1, first - 1)) {
      --first;
    }
    while (first <= last && !Passes(d, tol, forgrid, 1, first)) {
      ++first;
    }
    if (first <= last) {
      return TDurationFraction{1, static_cast<long>(first)};
    }
    consumed = last;
    den = last + 1;
  }
  // Beyond this denominator no candidate the walk accepts can be within tol (a numerator of at
  // most 9, or one within 9 of the denominator, is all it takes above 32).
  double maxDen = 1024;
  if (!forgrid && d - tol > 0) {
    maxDen = std::max(32.0, 9 / (d - tol));
    const double away = std::fabs(d - 1) - tol;
    maxDen = away > 0 ? std::max(maxDen, 9 / away) : 1024;
    maxDen = std::min(1024.0, std::ceil(maxDen) + 2);
  }
  for (; den <= MaxDen && static_cast<double>(den) <= maxDen; ++den) {
    long long n = std::max(1LL, static_cast<long long>(std::ceil(d * static_cast<double>(den))));
    while (n > 1 && !Below(d, n - 1, den)) {
      --n;
    }
    while (Below(d, n, den)) {
      ++n;
    }
    const long long lo = std::max(
        1LL, static_cast<long long>(std::floor(static_cast<double>(den) * (d - tol))) - 2);
    const auto tryRange = [&](long long from, long long to) -> std::optional<TDurationFraction> {
      for (long long num = std::max(from, lo); num <= std::min(to, n); ++num) {
        if (consumed + num > cap) {
          return TDurationFraction{0, 0}; // the walk would have stopped before it
        }
        if (Passes(d, tol, forgrid, num, den)) {
          return TDurationFraction{static_cast<long>(num), static_cast<long>(den)};
        }
      }
      return std::nullopt;
    };
    std::optional<TDurationFraction> hit;
    if (forgrid || den <= 32) {
      hit = tryRange(lo, n);
    } else {
      hit = tryRange(1, 9);
      if (!hit) {
        hit = tryRange(std::max(10LL, den - 9), den + 9);
      }
    }
    if (hit) {
      return hit->Den == 0 ? std::nullopt : hit;
    }
    consumed += n;
    if (consumed >= cap) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string TSettingsNoteTexts::Setting(std::string_view key) const {
  if (!conf || !conf->SectionExists("midi_editor")) {
    return {};
  }
  TConfigSection& section = conf->Sections("midi_editor");
  return section.paramExists(key) ? ValueAsString(section.GetParams(key)) : std::string();
}

bool TSettingsNoteTexts::Exists(std::string_view key) const {
  return LangExists(key);
}

std::string TSettingsNoteTexts::Get(std::string_view key) const {
  return LangText(key);
}

std::string TSettingsNoteTexts::Num(std::string_view key, int number) const {
  return LangNum(key, g_male, number);
}

std::string TNoteNames::getNoteOctave(int pitch, bool unconditional) const {
  const int k = static_cast<int>(std::trunc(pitch / 12.0));
  if (!unconditional && fNaming.SpeakOctave > 1) {
    return fNaming.SpeakOctave == 2 || fNaming.SpeakOctave == 3 ? std::to_string(k - 1)
                                                                : std::string();
  }
  return k >= 0 && k < static_cast<int>(std::size(OctaveKeys))
             ? fTexts.Setting(OctaveKeys[static_cast<std::size_t>(k)])
             : std::string();
}

std::string TNoteNames::getNotePitch(int pitch, int, bool unconditional) const {
  if (fNaming.SpeakNote == 1) {
    return std::to_string(pitch);
  }
  if (!unconditional && fNaming.SpeakNote != 0) {
    return {};
  }
  const int r = pitch % 12;
  if (r < 0) {
    return {};
  }
  const TPitchWords& words = PitchWords[static_cast<std::size_t>(r)];
  const std::string note = fTexts.Setting(words.Note);
  return words.Sharp ? note + " " + fTexts.Setting("sharp") : note;
}

std::string TNoteNames::getNoteName(int pitch, int chan) const {
  std::string octave = fNaming.SpeakOctave < 4 ? getNoteOctave(pitch, false) : std::string();
  std::string note;
  if (fNaming.SpeakNote == 1) {
    note = std::to_string(pitch);
    octave.clear();
  } else {
    note = getNotePitch(pitch, chan, false);
  }
  switch (fNaming.SpeakOctave) {
  case 0:
  case 2:
    return TrimControl(octave + " " + note);
  case 1:
  case 3:
    return TrimControl(note + " " + octave);
  default:
    return TrimControl(note);
  }
}

std::string TNoteNames::getCCName(int number, int) const {
  return std::to_string(number) + " " + fTexts.Get("_app_cc");
}

double TNoteNames::RoundDuration(double d) const {
  const int setting = fNaming.RoundDuration;
  if (setting < 1 || setting > 7) {
    return d;
  }
  const double g = DurationGrids[setting];
  double r = RoundHalfEven(g * d) / g;
  if (r == 0) {
    r = 1 / g;
  }
  return r == 0 ? d : r;
}

std::string TNoteNames::TicksText(double d) const {
  const double ticks = RoundHalfEven(fNaming.ProjectTicks * d * 4);
  // Beyond the 64-bit range the conversion would be undefined.
  const double bounded = std::isfinite(ticks) ? std::fmax(std::fmin(ticks, 9.2e18), -9.2e18) : 0;
  return std::to_string(static_cast<std::int64_t>(bounded)) + "T";
}

std::string TNoteNames::getNoteDuration(double d, int spkMode, bool forgrid) const {
  const int takeTicks = fNaming.TakeTicks;
  if (takeTicks > 0 && RoundHalfEven(takeTicks * d * 4) == 0) {
    d = 1.0 / takeTicks / 5;
  }
  if (spkMode == -1) {
    spkMode = fNaming.SpeakDuration;
  }
  if (!forgrid && spkMode > 1) {
    return spkMode == 2 ? TicksText(d) : std::string();
  }
  // No fraction is a negative length: such a duration is told in ticks.
  if (d < 0) {
    return TicksText(d);
  }
  const bool fractions = forgrid || spkMode == 1;
  const double orig = d;
  double step = d / 1000;
  const double inc = d / 1000;
  std::uint8_t c = 0;
  bool dotted = false;
  std::string text;
  // A negative duration, or a language without duration names, never ends the search by
  // itself: the attempts are bounded so the UI thread is never held.
  for (int attempt = 0; attempt < MaxDurationAttempts; ++attempt) {
    if (!forgrid) {
      d = RoundDuration(d);
    }
    const double tol = forgrid ? 0 : d / 1000;
    const std::optional<TDurationFraction> fraction = FirstDurationFraction(d, tol, forgrid);
    const bool found = fraction.has_value();
    long num = found ? fraction->Num : 0;
    long den = found ? fraction->Den : 1;
    bool done = false;
    if (!found) {
      text = TicksText(d);
    } else {
      if (den % num == 0) {
        den /= num;
        num = 1;
      }
      long w = 0;
      if (num > den) {
        w = num / den;
        num -= w * den;
      }
      text.clear();
      if (w > 0) {
        if (fractions) {
          text = std::to_string(w);
        } else {
          text = (w > 1 ? std::to_string(w) + " " : std::string()) +
                 fTexts.Num("_app_duration_n_1", static_cast<int>(w));
        }
        if (num > 0) {
          text += " + ";
        }
      }
      if (num == 0) {
        done = true;
      } else {
        if (!fractions && num == 3 && den > 1 && den % 2 == 0) {
          dotted = true;
          num = 1;
          den /= 2;
        }
        if (num > 1 && std::labs(num - den) > 3) {
          const double r = RoundHalfEven(static_cast<double>(den) / static_cast<double>(num));
          if (r >= 2) {
            den = static_cast<long>(r);
            num = 1;
          }
        }
        if (fractions) {
          text += std::to_string(num) + "/" + std::to_string(den);
          done = true;
        } else {
          if (num > 1) {
            text += std::to_string(num);
          }
          const std::string key = "_app_duration_n_" + std::to_string(den);
          if (fTexts.Exists(key)) {
            text = TrimControl(text + " " + fTexts.Num(key, static_cast<int>(num)));
            done = true;
          } else {
            if (num == 1) {
              text += "1";
            }
            text = TrimControl(text + "/" + std::to_string(den));
          }
          if (dotted) {
            text += " " + fTexts.Get("_app_dotted");
          }
        }
      }
    }
    if (forgrid || done) {
      return text;
    }
    // The next durations tried are orig + s, orig - s, orig + 2s, orig - 2s, ...
    const bool odd = (c & 1) != 0;
    d = odd && orig - step > 0 ? orig - step : orig + step;
    if (odd) {
      step += inc;
    }
    if (++c == 255) {
      c = 1;
    }
  }
  // A language that names none of the nearby durations: the fraction says it instead.
  return fractions ? text : getNoteDuration(orig, 1, false);
}

std::string TNoteNames::gridStr(double division, double swing, double noteLength) const {
  std::string text;
  if (noteLength == 0) {
    text = getNoteDuration(division * 0.25, -1, true);
  } else {
    const double ticks = fNaming.ProjectTicks > 0 ? fNaming.ProjectTicks : 1;
    text = getNoteDuration(noteLength / ticks, -1, true) + "*";
  }
  if (swing > 0) {
    text += " " + std::to_string(static_cast<int>(std::trunc(swing * 100))) + " " +
            fTexts.Get("_app_swing");
  }
  return text;
}

} // namespace qev::ext
