// The words the MIDI editor speaks for MIDI values: a pitch as a note and octave, a controller
// number, a note length as a musical duration (names, fractions or ticks) and the editor's grid.
// The words are settings and language texts; which parts are spoken, in which order, is the
// current profile's choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qev::ext {

// Where the words come from: the main settings of section midi_editor (note and octave words)
// and the language texts (duration names, "dotted", "cc", "swing").
class TNoteTexts {
public:
  virtual ~TNoteTexts() = default;
  virtual std::string Setting(std::string_view key) const = 0;
  virtual bool Exists(std::string_view key) const = 0;
  virtual std::string Get(std::string_view key) const = 0;
  // The text in the number form the language chooses for `number`.
  virtual std::string Num(std::string_view key, int number) const = 0;
};

// The words of the extension's settings and language.
class TSettingsNoteTexts final : public TNoteTexts {
public:
  std::string Setting(std::string_view key) const override;
  bool Exists(std::string_view key) const override;
  std::string Get(std::string_view key) const override;
  std::string Num(std::string_view key, int number) const override;
};

// The profile's choices (enumeration indexes) and the ticks of the editor's take.
struct TNoteNaming {
  int SpeakOctave = 0;    // before_note, after_note, before_note_abs, after_note_abs, no_speak
  int SpeakNote = 0;      // names, absolute_values, no_speak
  int SpeakDuration = 0;  // names, fractions, ticks, no_speak
  int RoundDuration = 0;  // none, 1/128, 1/64, 1/32, 1/16, 1/8, 1/4, 1/2
  int TakeTicks = 960;    // ticks per quarter note of the editor's take
  int ProjectTicks = 960; // ticks per quarter note of its project
};

// The first fraction num/den (den up to 1024) within tol of d that the duration search accepts
// (any for the grid; else a small numerator, a small denominator or the two close together),
// in the order of a walk over denominators 1, 2, ... and, for each, numerators up to the first
// not below d; none when the walk's four million steps end first.
struct TDurationFraction {
  long Num, Den;
};
std::optional<TDurationFraction> FirstDurationFraction(double d, double tol, bool forgrid);

class TNoteNames {
public:
  TNoteNames(const TNoteTexts& texts, const TNoteNaming& naming) : fTexts(texts), fNaming(naming) {}

  std::string getNoteOctave(int pitch, bool unconditional = false) const;
  std::string getNotePitch(int pitch, int chan, bool unconditional = false) const;
  std::string getNoteName(int pitch, int chan = 0) const;
  std::string getCCName(int number, int channel) const;
  double RoundDuration(double d) const;
  // d is a fraction of a whole note. The search for a nearby duration the language can name
  // ends after MaxDurationAttempts; names then fall back to the fraction, fractions to the last
  // attempt's text. A negative duration is told in ticks.
  std::string getNoteDuration(double d, int spkMode = -1, bool forgrid = false) const;
  // The MIDI editor's grid: division and note length in quarter notes (note length in ticks of
  // the project when set), swing from 0 to 1.
  std::string gridStr(double division, double swing, double noteLength) const;

  static constexpr int MaxDurationAttempts = 1000;

private:
  std::string TicksText(double d) const;

  const TNoteTexts& fTexts;
  TNoteNaming fNaming;
};

} // namespace qev::ext
