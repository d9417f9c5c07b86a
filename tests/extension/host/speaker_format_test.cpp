// Spoken values: positions and lengths in every time unit (incremental: unchanged parts are left
// out), volumes, pans and widths, and the conversions behind file names and numbers.
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/host/speaker.format.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"
#include "tests/extension/host/spoken_values_language.h"

#include <cmath>
#include <cstdio>

namespace qev::ext::testing {
namespace {


// REAPER's time map in 4/4 at 120 beats a minute (a beat is half a second), and its time texts at
// 30 frames and 44100 samples a second.
double TimeToBeats(ReaProject*, double t, int* measures, int* beatsPerMeasure, double*, int*) {
  // At 2.75 seconds this gives 5.5 beats: measure 1 counted from zero, and 1.5 beats into it as
  // the result.
  const double beats = t * 2;
  const double measure = std::floor(beats / 4);
  *measures = static_cast<int>(measure);
  *beatsPerMeasure = 4;
  return beats - measure * 4;
}

// Writes the text for one of REAPER's time modes. Each format has its own separators and number of
// parts, which the code under test has to take apart again.
void TimeText(double t, char* buffer, int size, int mode) {
  const auto whole = static_cast<long>(std::floor(t));
  const long ms = std::lround((t - whole) * 1000);
  switch (mode) {
  case 0:
    std::snprintf(buffer, size, "%ld:%02ld.%03ld", whole / 60, whole % 60, ms);
    return;
  case 3:
    std::snprintf(buffer, size, "%ld.%03ld", whole, ms);
    return;
  case 4:
    std::snprintf(buffer, size, "%ld", std::lround(t * 44100));
    return;
  case 5:
    // 3725.5 seconds become 1:02:05:15, as 500 ms at 30 frames a second are 15 frames.
    std::snprintf(buffer, size, "%ld:%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60,
                  ms * 30 / 1000);
    return;
  case 8:
    std::snprintf(buffer, size, "%ld", std::lround(t * 30));
    return;
  default:
    // A mode without a case gives a text that no expectation contains, so a wrongly chosen mode
    // shows up in the failure message.
    std::snprintf(buffer, size, "mode %d", mode);
  }
}

// The unnamed parameter is ignored, so a length reads the same wherever it starts.
void LengthText(double length, char* buffer, int size, double, int mode) {
  TimeText(length, buffer, size, mode);
}

class SpokenValues : public ::testing::Test {
protected:
  void SetUp() override {
    // The language file has to exist before LoadList looks for it.
    Folder.Write("languages/en.lng", SpokenValuesLanguage);
    lang = std::make_unique<TLang>();
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    // ReaperApi is global to the test program: it is saved before the stubs go in and put back in
    // TearDown, so other tests do not call them.
    fSavedApi = ReaperApi;
    // These fields are untyped pointers, so the compiler cannot compare signatures: each stub must
    // keep the parameters that the callers cast the field to.
    ReaperApi.TimeMap2_timeToBeats = reinterpret_cast<void*>(&TimeToBeats);
    ReaperApi.format_timestr_pos = reinterpret_cast<void*>(&TimeText);
    ReaperApi.format_timestr_len = reinterpret_cast<void*>(&LengthText);
  }
  void TearDown() override {
    ReaperApi = fSavedApi;
    lang.reset();
  }

  TTestFolder Folder;

private:
  TReaperApi fSavedApi;
};

// One step of a sequence: Reset asks for all parts, otherwise only what differs from the previous
// step is expected.
struct TSpoken {
  double Time;
  bool Reset;
  const char* Expected;
};

// The steps depend on each other, because FormatPosition remembers the position it last spoke.
// Each list starts with Reset set, so nothing carries over from an earlier unit or test.
void ExpectPositions(TTimeUnit unit, std::initializer_list<TSpoken> steps) {
  for (const TSpoken& step : steps) {
    EXPECT_EQ(FormatPosition(nullptr, unit, step.Reset, step.Time), step.Expected)
        << "unit " << unit << " at " << step.Time;
  }
}

TEST_F(SpokenValues, MeasuresAndBeatsSpeakOnlyWhatChanged) {
  // A repeated position still says something: its smallest part, here "0 percent". At 1.999995
  // seconds there are 3.99999 beats, which round to 4 at a precision of 1/10000, so the text moves
  // on to measure 2 instead of saying beat 4 with 99 percent or more.
  ExpectPositions(tuMBP, {
                             {0.0, true, "measure 1 beat 1"},
                             {0.5, false, "beat 2"},
                             {0.5, false, "0 percent"}, // the same position again
                             {0.75, false, "50 percent"},
                             {2.0, false, "measure 2 beat 1"},
                             {1.999995, true, "measure 2 beat 1"}, // a fraction of 10000
                             {1.499995, true, "measure 1 beat 4"},
                         });
  // A beat has 960 ticks: 0.75 seconds are 1.5 beats, so 480 ticks into beat 2, and 0.875 seconds
  // are 1.75 beats, so 720 ticks.
  ExpectPositions(tuMBT, {
                             {0.75, true, "measure 1 beat 2 480 ticks"},
                             {0.875, false, "720 ticks"},
                         });
}

// Kept outside the test because ProjectTiming takes a plain function, which cannot capture a local
// variable.
std::int32_t gTimeMode = 0;
TProjectTiming TimingInMode(ReaProject*) {
  return {gTimeMode, 0, 960};
}

TEST_F(SpokenValues, TheProjectsTimeModeChoosesTheDefaultUnit) {
  const TProjectTimingQuery saved = ProjectTiming;
  ProjectTiming = &TimingInMode;
  // Indexed by mode; the modes without a unit of their own fall back to measures and beats.
  const TTimeUnit byMode[16] = {tuMinSec, tuMBP, tuMBP, tuSeconds, tuSamples, tuHMSF, tuMBT, tuMBT,
                                tuFrames, tuMBP, tuMBP, tuMBP,     tuMBP,     tuMBP,  tuMBP, tuMBP};
  for (std::int32_t mode = 0; mode < 16; ++mode) {
    // Only the low four bits are the mode; REAPER keeps flags above them.
    for (const std::int32_t flags : {0, 16, 0x100}) {
      // For example 4 | 0x100 is 260, which must still resolve to samples.
      gTimeMode = mode | flags;
      EXPECT_EQ(ResolveTimeUnit(nullptr, tuDefault), byMode[mode]) << gTimeMode;
    }
  }
  // Mode 4 means samples, which is not among the units below, so a unit that wrongly followed the
  // project would be noticed.
  gTimeMode = 4;
  for (const TTimeUnit given : {tuMBP, tuMBT, tuHMSF, tuMinSec, tuSeconds, tuFrames}) {
    EXPECT_EQ(ResolveTimeUnit(nullptr, given), given);
  }
  ProjectTiming = saved;
  EXPECT_EQ(ResolveTimeUnit(nullptr, tuDefault), tuMinSec); // no project timing: time
}

TEST_F(SpokenValues, ClockTimesSpeakOnlyWhatChanged) {
  // From 61.5 to 62.5 only the seconds differ. The repeat falls back to the last part, and a part
  // that changes to zero is spoken as "0 ms.".
  ExpectPositions(tuMinSec, {
                                {61.5, true, "1 min. 1 sec. 500 ms."},
                                {62.5, false, "2 sec."},
                                {62.5, false, "500 ms."},
                                {62.0, false, "0 ms."},
                            });
  ExpectPositions(tuHMSF, {
                              {3725.5, true, "1 hour. 2 min. 5 sec. frame 15."},
                              {3726.5, false, "6 sec."},
                          });
  // This unit does not split off minutes: 75.25 stays 75 seconds.
  ExpectPositions(tuSeconds, {{75.25, true, "75 sec. 250 ms."}});
  ExpectPositions(tuSamples, {{1.0, true, "44100 samples"}});
  ExpectPositions(tuFrames, {{2.0, true, "frame 60"}});
}

// A language that names none of the parts still gives every number, after the key's readable
// form, in positions, lengths and values alike.
TEST_F(SpokenValues, PartsALanguageLacksAreSpokenWithTheirNumbers) {
  Folder.Write("languages/en.lng", "[English]\n_app_selected=selected\n");
  // A new TLang is loaded because the one from SetUp was filled from the old file.
  lang = std::make_unique<TLang>();
  lang->LoadList();
  ASSERT_TRUE(lang->Init(0));
  EXPECT_EQ(FormatPosition(nullptr, tuMBP, true, 2.75),
            "pos measures 2 pos beats 2 pos percents 50");
  EXPECT_EQ(FormatPosition(nullptr, tuSamples, true, 1.0), "pos samples 44100");
  EXPECT_EQ(FormatPosition(nullptr, tuFrames, true, 2.0), "pos frames 60");
  // The same 2.75 seconds give measure 2 beat 2 as a position but 1 and 1 as a length: positions
  // count from one, lengths from zero.
  EXPECT_EQ(FormatLength(nullptr, tuMBP, true, false, 0, 2.75),
            "pos measures 1 pos beats 1 pos percents 50");
  EXPECT_EQ(FormatLength(nullptr, tuSamples, true, false, 0, 1.0), "pos samples 44100");
  // The amplitude 0.5 is about -6.02 decibels; this fallback gives the whole number only.
  EXPECT_EQ(FormatVolume(false, 0.5), "db -6");
  EXPECT_EQ(lang->getNum("_app_of_sends", g_male, 2), "of sends 2");
}

TEST_F(SpokenValues, LengthsSpeakEveryPartAndTheSelection) {
  // 2.25 seconds are 4.5 beats, so one measure, no whole beat and half a beat; the zero beat is
  // left out.
  EXPECT_EQ(FormatLength(nullptr, tuMBP, true, true, 0, 2.25), "selected measure 1 50 percent");
  EXPECT_EQ(FormatLength(nullptr, tuMBP, true, true, 0, 2.25), "selected measure 1 50 percent");
  EXPECT_EQ(FormatLength(nullptr, tuMBP, true, true, 0, 0), "nothing selected");
  EXPECT_EQ(FormatLength(nullptr, tuMBT, true, false, 0, 0.75), "measure 0 beat 1 480 ticks");
  // Minutes do not roll over into hours in this unit: 7262.5 seconds are 121 minutes, 2 seconds
  // and 500 ms.
  EXPECT_EQ(FormatLength(nullptr, tuMinSec, true, true, 0, 7262.5),
            "selected 121 min. 2 sec. 500 ms.");
  // Zero minutes and seconds are dropped, but the frame is spoken even when it is 0.
  EXPECT_EQ(FormatLength(nullptr, tuHMSF, true, false, 0, 7200), "2 hours. frame 0.");
  EXPECT_EQ(FormatLength(nullptr, tuSamples, true, true, 0, 0.5), "selected 22050 samples");
}

TEST_F(SpokenValues, UnexpectedTimeTextsAreSpokenAsTheyAreOrRefused) {
  // A text that does not have the expected parts comes back unchanged, while a part that is not a
  // number throws, so callers have to expect EConvertError.
  EXPECT_EQ(TimeToWords("12", false, false, true), "12");
  EXPECT_EQ(TimeToWords("1:2:3", false, true, true), "1:2:3");
  EXPECT_THROW(TimeToWords("1:xx", false, false, true), EConvertError);
}

TEST_F(SpokenValues, VolumePanAndWidthInLongAndShortForm) {
  struct Case {
    const char* What;
    std::string (*Format)(bool, double);
    double Value;
    const char* Long;
    const char* Short;
  };
  // Volume goes by magnitude: -2 gives 20 * log10(2), about 6.02. 1e-9 would be -180 decibels and
  // counts as silence. A pan of 0.00001 rounds to the centre in the long form, yet the short form
  // keeps its sign as "+0".
  const Case cases[] = {
      {"silence", FormatVolume, 0, "inf decibels", "inf decibels"},
      {"below -150 dB", FormatVolume, 1e-9, "inf decibels", "inf decibels"},
      {"unity", FormatVolume, 1, "0 decibels", "0"},
      {"half", FormatVolume, 0.5, "-6.02 decibels", "-6.02"},
      {"negative amplitude", FormatVolume, -2, "6.02 decibels", "6.02"},
      {"one decimal", FormatVolume, DB2Val(-3.5), "-3.5 decibels", "-3.5"},
      {"centre", FormatPan, 0, "center", "0"},
      {"nearly centre", FormatPan, 0.00001, "center", "+0"},
      {"half left", FormatPan, -0.5, "50 percent left", "-50"},
      {"right", FormatPan, 0.255, "25.5 percent right", "+25.5"},
      {"no width", FormatWidth, 0, "0 percent", "0"},
      {"negative width", FormatWidth, -0.255, "-25.5 percent", "-25.5"},
      {"full width", FormatWidth, 1, "+100 percent", "+100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Format(false, c.Value), c.Long) << c.What;
    EXPECT_EQ(c.Format(true, c.Value), c.Short) << c.What;
  }
}

TEST_F(SpokenValues, TransliterationKeepsMalformedBytesAsTheyAre) {
  struct Case {
    std::string In, Out;
  };
  // The first literals are split because a hex escape takes in all hex digits that follow: written
  // together, the "0" would become part of the escape.
  const Case cases[] = {
      {"\xD0"
       "0",
       "\xD0"
       "0"},                                  // a cut letter never takes the next character
      {"\xE0\x90\xB0", "\xE0\x90\xB0"},       // an overlong form of a Cyrillic letter
      {"\xFF\xD0\x96", "\xFFZh"},             // a stray byte before a letter
      {"\xD1", "\xD1"},                       // cut at the end
      {"\xED\xA0\x80 ok", "\xED\xA0\x80 ok"}, // an encoded surrogate
  };
  for (const Case& c : cases) {
    // PrintToString makes the malformed bytes readable in a failure message.
    EXPECT_EQ(Transliterate(c.In), c.Out) << ::testing::PrintToString(c.In);
  }
}

TEST_F(SpokenValues, ConversionsOfNamesAndNumbers) {
  EXPECT_EQ(CleanFileName("Тихий  звук"), "tikhiy_zvuk");
  // The closing quote and star leave no underscore at the end of the name.
  EXPECT_EQ(CleanFileName("Соль  мажор: \"Ёлка\"*"), "sol__mazhor__yolka");
  EXPECT_EQ(Transliterate("Щука и ЪЬ, ok"), "Shchuka i '', ok");
  EXPECT_EQ(FadeShapeName(5), "slight S curve");
  EXPECT_EQ(CCShapeName(9), "none");
  // Values 0.000008 apart count as equal, values 0.00001 apart do not.
  EXPECT_TRUE(CompareFloat(1.000001, 1.000009));
  EXPECT_FALSE(CompareFloat(1.00001, 1.00002));
  EXPECT_TRUE(CompareFloat(-2.5, -2.5000004));
  EXPECT_DOUBLE_EQ(StrToFloatAnySep(" 2,5 "), 2.5);
  EXPECT_THROW(StrToFloatAnySep("2.5x"), EConvertError);
  EXPECT_EQ(FloatToStrDigits(3, -1), "-1");
  // 0.125 lies exactly between two results, and the tie goes to the even digit: 0.12, not 0.13.
  EXPECT_EQ(FloatToStrDigits(2, 0.125), "0.12");
  // Val2DB itself does not take the magnitude: a negative amplitude gives the floor of -150,
  // unlike in FormatVolume.
  EXPECT_DOUBLE_EQ(Val2DB(-1), -150);
  TLongArray ids = {3, 5, 3};
  // Only the first match is removed, so the second 3 stays; removing the absent 9 changes nothing.
  ListRemoveValue(ids, 3);
  ListRemoveValue(ids, 9);
  EXPECT_EQ(ids, (TLongArray{5, 3}));
}

TEST_F(SpokenValues, UserInputsGoThroughReapersInputBox) {
  platform::ScopedSimWindowSystem sim;
  sim::SimReaper reaper({});
  TReaperApi api = ReaperApi;
  bool found = true;
  // Only this one field is bound, so the time stubs from SetUp stay in place.
  ReaperApi.GetUserInputs = GetReaperFunc(*reaper.PluginInfo(), "GetUserInputs", found);
  ASSERT_TRUE(found);

  reaper.QueueUserInputsAnswer("Lead|  120 ");
  // Answers lose trailing spaces but keep leading ones, while captions and initial values are
  // trimmed on both sides before they are shown.
  EXPECT_EQ(getUserInputs("track_settings", {" name ", "tempo"}, {" Bass ", "90"}),
            (TStringArray{"Lead", "  120"}));
  reaper.QueueUserInputsAnswer(std::nullopt);
  EXPECT_TRUE(getUserInputs("rename", {"name"}, {"x"}).empty());
  reaper.QueueUserInputsAnswer("   ");
  // A confirmed blank answer comes back as one element holding a zero character, so it can be told
  // from a cancelled box, which gives an empty array.
  EXPECT_EQ(getUserInputs("rename", {""}, {"x"}), (TStringArray{std::string(1, '\0')}));
  // Two captions with one value are refused before REAPER is asked, which is why only three
  // requests are counted below.
  EXPECT_TRUE(getUserInputs("rename", {"a", "b"}, {"x"}).empty());

  const auto& asked = reaper.UserInputsRequests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].Title, "track settings");
  EXPECT_EQ(asked[0].Fields, 2);
  // With several fields the captions start by setting "|" as the separator; a single field goes
  // without it.
  EXPECT_EQ(asked[0].Captions, "separator=|name|tempo");
  EXPECT_EQ(asked[0].Values, "Bass|90");
  EXPECT_EQ(asked[1].Captions, "name");
  EXPECT_EQ(asked[2].Captions, "");

  // A value longer than REAPER's buffer is cut, not written past it.
  getUserInputs("rename", {"name"}, {std::string(5000, 'a')});
  // 1023 characters and the closing zero fill a buffer of 1024.
  EXPECT_EQ(reaper.UserInputsRequests().back().Values.size(), 1023u);
  ReaperApi = api;
}

} // namespace
} // namespace qev::ext::testing
