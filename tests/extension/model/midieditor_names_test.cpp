/*
 * Checks the text that pitches, durations and grid steps are turned into, and the fraction search
 * behind the durations. The fixture holds a fake source of words and a settings struct, and builds
 * a new TNoteNames from both for each expectation, so a test changes a field and the next call
 * works with it. Most tests are tables of inputs and exact texts, spaces included. The last part
 * runs FirstDurationFraction against a slow but simple walk over the same candidates and demands
 * the same fraction, or the same lack of one.
 */
#include "extension/model/midieditor.names.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

namespace qev::ext {
namespace {

// Words as a user's settings and an English-like language would give them; a count other than
// one takes the plural "s".
class FakeTexts final : public TNoteTexts {
public:
  // Keys left out here, such as the octaves above octave1, come back as empty strings. The table
  // for pitches relies on that: 132 is expected as a bare "C" with no octave word.
  std::map<std::string, std::string, std::less<>> Settings = {
      {"note_c", "C"},
      {"note_d", "D"},
      {"note_e", "E"},
      {"note_f", "F"},
      {"note_g", "G"},
      {"note_a", "A"},
      {"note_b", "B"},
      {"sharp", "sharp"},
      {"octave_small", "small"},
      {"octave1", "one-line"},
      {"octave_subsubcontr", "sub-subcontra"}};
  // The shortest duration with a name is the sixteenth.
  std::map<std::string, std::string, std::less<>> Language = {{"_app_duration_n_1", "whole"},
                                                              {"_app_duration_n_2", "half"},
                                                              {"_app_duration_n_4", "quarter"},
                                                              {"_app_duration_n_8", "eighth"},
                                                              {"_app_duration_n_16", "sixteenth"},
                                                              {"_app_dotted", "dotted"},
                                                              {"_app_cc", "cc"},
                                                              {"_app_swing", "swing"}};

  std::string Setting(std::string_view key) const override { return Find(Settings, key); }
  // Looks in Language alone, so clearing that map makes each duration name count as missing.
  bool Exists(std::string_view key) const override { return Language.contains(key); }
  std::string Get(std::string_view key) const override { return Find(Language, key); }
  // Gives the word without the number; the caller puts "2" in front of "wholes". An unknown key
  // with a count other than one yields a bare "s", not an empty string.
  std::string Num(std::string_view key, int number) const override {
    return Find(Language, key) + (number == 1 ? "" : "s");
  }

private:
  // A missing key is not an error but an empty string. The transparent comparator of the maps lets
  // a string_view be looked up without building a std::string.
  static std::string Find(const std::map<std::string, std::string, std::less<>>& map,
                          std::string_view key) {
    const auto found = map.find(key);
    return found != map.end() ? found->second : std::string();
  }
};

class NoteNamesTest : public ::testing::Test {
protected:
  // Built anew for each call, so a change to fNaming or fTexts made between two expectations takes
  // effect.
  TNoteNames Names() const { return TNoteNames(fTexts, fNaming); }
  FakeTexts fTexts;
  TNoteNaming fNaming;
};

TEST_F(NoteNamesTest, NotesAndOctavesInTheProfilesOrder) {
  const struct {
    // 0 puts the octave's word before the note and 1 after it; 2 and 3 do the same with its
    // number; 4 leaves the octave out.
    int SpeakOctave;
    // 0 gives the note's name, 1 the bare pitch whatever the octave setting, 2 drops the note and
    // keeps the octave.
    int SpeakNote;
    // The octave number is the pitch divided by 12, less one: 60 gives 4 and 5 gives -1. Below
    // zero, -12 is a whole octave and still a C, while -13 has no name.
    int Pitch;
    const char* Name;
  } cases[] = {
      {0, 0, 49, "small C sharp"},
      {0, 0, 60, "one-line C"},
      {3, 0, 60, "C 4"},
      {3, 0, 5, "F -1"},
      {2, 0, 62, "4 D"},
      {1, 0, 61, "C sharp one-line"},
      {0, 1, 64, "64"},
      {3, 1, 64, "64"},
      {0, 2, 60, "one-line"},
      {4, 0, 60, "C"},
      {0, 0, 132, "C"},
      {0, 0, -12, "C"},
      {0, 0, -13, ""},
  };
  for (const auto& c : cases) {
    fNaming.SpeakOctave = c.SpeakOctave;
    fNaming.SpeakNote = c.SpeakNote;
    EXPECT_EQ(Names().getNoteName(c.Pitch), c.Name)
        << c.SpeakOctave << " " << c.SpeakNote << " " << c.Pitch;
  }
  // The loop ended with SpeakNote at 0. With 2, getNoteName would leave the note out, yet
  // getNotePitch is expected to name it all the same.
  fNaming.SpeakNote = 2;
  EXPECT_EQ(Names().getNotePitch(61, 0, true), "C sharp");
  EXPECT_EQ(Names().getNotePitch(-1, 0, true), "");
  EXPECT_EQ(Names().getCCName(7, 0), "7 cc");
}

TEST_F(NoteNamesTest, DurationsAsFractions) {
  // Mode 1 splits off the whole part, so 2.25 becomes "2 + 1/4", and an exact 3 has no fraction
  // behind it.
  const struct {
    double Duration;
    const char* Text;
  } cases[] = {{0.25, "1/4"}, {1.5, "1 + 1/2"}, {3, "3"},         {0.375, "1/3"},
               {0.75, "3/4"}, {0.625, "5/8"},   {2.25, "2 + 1/4"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Names().getNoteDuration(c.Duration, 1), c.Text) << c.Duration;
  }
}

TEST_F(NoteNamesTest, DurationsAsNames) {
  // A dot adds half of the value: 0.375 is 1/4 + 1/8, and 3/16 is 1/8 + 1/16. From a whole note up
  // the parts are joined instead, so 1.5 is not a dotted whole; the two spaces after the plus
  // belong to the expected text.
  const struct {
    double Duration;
    const char* Text;
  } cases[] = {{0.25, "quarter"},     {0.375, "quarter dotted"},  {1.5, "whole +  half"},
               {0.75, "half dotted"}, {1.25, "whole +  quarter"}, {2, "2 wholes"},
               {0.0625, "sixteenth"}, {3.0 / 16, "eighth dotted"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Names().getNoteDuration(c.Duration, 0), c.Text) << c.Duration;
  }
}

TEST_F(NoteNamesTest, DurationsAsTicksOrNothing) {
  // Durations count whole notes, and a quarter has 960 ticks here, so a whole has 3840 and 0.25
  // gives 960.
  EXPECT_EQ(Names().getNoteDuration(0.25, 2), "960T");
  // A mode outside 0 to 2 gives an empty text.
  EXPECT_EQ(Names().getNoteDuration(0.25, 3), "");
  // Without a mode argument the profile's setting decides.
  fNaming.SpeakDuration = 2;
  EXPECT_EQ(Names().getNoteDuration(0.5), "1920T");
  // The grid is always a fraction; one that no fraction matches exactly gives ticks at once.
  EXPECT_EQ(Names().getNoteDuration(0.0001, -1, true), "1T"); // 1/4800 of a whole note
}

TEST_F(NoteNamesTest, DurationSearchEndsWhateverTheDuration) {
  // Neither a negative duration nor a language without duration names ends the search by
  // itself; both answer after a bounded number of attempts.
  EXPECT_EQ(Names().getNoteDuration(-0.25, 0), "-960T");
  // With no names to be had, mode 0 falls back to a fraction instead of an empty text.
  fTexts.Language.clear();
  EXPECT_EQ(Names().getNoteDuration(0.25, 0), "1/4");
  EXPECT_EQ(Names().getNoteDuration(0.3, 0), "1/3");
}

TEST_F(NoteNamesTest, RoundingSnapsToTheChosenGrid) {
  // The settings tested fit a step of 2^n / 256 of a whole note: 6 is 1/4, 4 is 1/16, 1 is 1/128,
  // while 0 leaves the value alone. So 0.3 is 1.2 quarters and becomes one, and 0.09375 is 1.5
  // sixteenths and becomes two.
  const struct {
    int Setting;
    double In;
    double Out;
  } cases[] = {{0, 0.3, 0.3},       {6, 0.3, 0.25},       {6, 0.1, 0.25}, // never to zero
               {4, 0.09375, 0.125}, {4, 0.03125, 0.0625}, {1, 0.0, 1.0 / 128}};
  for (const auto& c : cases) {
    fNaming.RoundDuration = c.Setting;
    EXPECT_DOUBLE_EQ(Names().RoundDuration(c.In), c.Out) << c.Setting << " " << c.In;
  }
  // Rounding comes before naming: 0.3 is first snapped to 0.25, which has a name.
  fNaming.RoundDuration = 6;
  EXPECT_EQ(Names().getNoteDuration(0.3, 0), "quarter");
}

TEST_F(NoteNamesTest, GridTextIsAFractionWithItsSwing) {
  fNaming.SpeakDuration = 2; // the grid ignores the profile's duration mode
  // The grid is given in quarter notes, so 0.25 of a quarter is 1/16 of a whole note.
  EXPECT_EQ(Names().gridStr(0.25, 0, 0), "1/16");
  // The swing is a share of one, spoken as a whole percentage with the rest cut off: 0.255 gives
  // 25.
  EXPECT_EQ(Names().gridStr(1, 0.255, 0), "1/4 25 swing");
  EXPECT_EQ(Names().gridStr(0, 0, 480), "1/2*");
}

} // namespace
} // namespace qev::ext

namespace qev::ext {
namespace {

// The search as a plain walk over every candidate, as it was first written.
std::optional<TDurationFraction> WalkedFraction(double d, double tol, bool forgrid) {
  long num = 0, den = 1;
  // The bound matters for huge durations, where the numerator climbs by one per step over the
  // denominator 1. For 4.01e6 with a tolerance of 4010 it would have to reach 4005990, so the walk
  // gives up without a result.
  for (long steps = 0; steps < 4'000'000; ++steps) {
    // Raises the numerator until the fraction reaches d, then goes on to the next denominator. For
    // 0.75 this visits 1/1, 1/2, 2/2, 1/3, 2/3, 3/3, 1/4, 2/4 and 3/4, so the smallest fitting
    // denominator wins.
    if (d > static_cast<double>(num) / static_cast<double>(den)) {
      ++num;
    } else {
      ++den;
      num = 1;
    }
    if (den > 1024) {
      break;
    }
    if (std::fabs(d - static_cast<double>(num) / static_cast<double>(den)) > tol) {
      continue;
    }
    // A close fraction is still passed over when it is clumsy to say: 17/40 fails all three tests.
    // The grid takes what matches.
    if (forgrid || num <= 9 || den <= 32 || std::labs(den - num) <= 9) {
      return TDurationFraction{num, den};
    }
  }
  return std::nullopt;
}

TEST(DurationFractionTest, FindsWhatTheWalkFinds) {
  std::vector<double> durations = {1e-9,    1.0 / 4800, 1.0 / 1024, 0.001,  0.0625, 0.1,   0.1875,
                                   0.25,    0.3,        1.0 / 3,    0.5,    0.99,   1,     1.001,
                                   1.5,     2.75,       3.14159,    17.3,   100.01, 999.9, 4e3,
                                   3.999e6, 4.002e6,    4.0039e6,   4.01e6, 1e9};
  // Steps of 1.37 percent give about 800 values spread evenly by ratio.
  for (double d = 0.0007; d < 40; d *= 1.0137) {
    durations.push_back(d);
  }
  // Values such as 32 / 96.0 round to the same double as 1/3, so they are found even with a
  // tolerance of zero.
  for (int k = 1; k <= 200; ++k) {
    durations.push_back(k / 96.0);
    durations.push_back(k / 1000.0 + 1);
  }
  for (const double d : durations) {
    for (const bool forgrid : {false, true}) {
      // The grid must match exactly, other durations to a thousandth. That tolerance can stop the
      // search early: 1/1024 is already met by 1/1023.
      const double tol = forgrid ? 0 : d / 1000;
      const std::optional<TDurationFraction> walked = WalkedFraction(d, tol, forgrid);
      const std::optional<TDurationFraction> found = FirstDurationFraction(d, tol, forgrid);
      // Must be an ASSERT, because found is dereferenced below whenever walked has a value.
      ASSERT_EQ(found.has_value(), walked.has_value()) << d << " " << forgrid;
      if (walked) {
        EXPECT_EQ(found->Num, walked->Num) << d << " " << forgrid;
        EXPECT_EQ(found->Den, walked->Den) << d << " " << forgrid;
      }
    }
  }
}

} // namespace
} // namespace qev::ext
