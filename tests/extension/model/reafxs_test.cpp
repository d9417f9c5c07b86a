// Effect chains against the simulated REAPER: wrappers kept by GUID address, the record chain's
// numbers, the last-selected effect in the chunks, names and status words, the per-effect
// options, the FX slider's stepping with what it speaks and beeps, and the pin views.
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.routing.h"
#include "tests/extension/model/fx_test_support.h"

#include <cstdio>

namespace qev::ext::testing {
namespace {

using Fx = TFxTest;

// A text that changes only every third small step of 0.01.
std::string EveryThirdStep(double value) {
  // The added 1e-9 keeps a quotient that rounding left a hair below a whole number from being cut
  // down by the cast. So 0.5 / 0.03 = 16.67 gives "step 16", while 0.51 / 0.03 = 17 gives "step
  // 17".
  char text[32];
  std::snprintf(text, sizeof text, "step %d", static_cast<int>(value / 0.03 + 1e-9));
  return text;
}

TEST_F(Fx, WrappersFollowTheirEffectsByGuidAddress) {
  TTrack& track = Track(0);
  TFX* eq = track.addFxByName("Sim EQ");
  TFX* comp = track.addFxByName("Sim Compressor");
  ASSERT_NE(eq, nullptr);
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(track.FX().Count(), 2);
  EXPECT_EQ(comp->Index(), 1);
  // REAPER removes the first effect: the second keeps its wrapper at its new place.
  ASSERT_TRUE(ReaperApi.TrackFX_Delete(track.Handle(), 0));
  // The delete went straight to ReaperApi, past the model, so this lookup itself has to notice the
  // change. It compares wrapper addresses: a new wrapper for the compressor would fail here even
  // with the right index.
  EXPECT_EQ(track.FX().items(0), comp);
  EXPECT_EQ(comp->Index(), 0);
  EXPECT_EQ(track.FX().items(1), nullptr);
  // A chunk written back keeps the effect (and its GUID's address).
  ASSERT_TRUE(track.SetStateChunk(track.GetStateChunk()));
  EXPECT_EQ(Track(0).FX().items(0), Track(0).FX().items(0));
  EXPECT_EQ(Track(0).FX().items(0)->shortName(), "VST: Sim Compressor (Sim Audio)");
  EXPECT_EQ(track.addFxByName("no such plug-in"), nullptr);
}

TEST_F(Fx, TheRecordChainNumbersItsEffectsFromItsOffset) {
  TTrack& track = Track(0);
  // The second argument puts the effect into the record chain, which leaves the normal chain
  // empty.
  TFX* monitoring = track.addFxByName("Sim Synth", true);
  ASSERT_NE(monitoring, nullptr);
  EXPECT_EQ(&monitoring->Owner(), &track.MFX());
  // The number REAPER is addressed with is the chain's offset plus the index: 16777216 (0x1000000)
  // + 0 for the first effect. A take's chain has no such offset, so its first effect is number 0.
  EXPECT_EQ(monitoring->Number(), 0x1000000);
  EXPECT_EQ(track.MFX().Count(), 1);
  EXPECT_EQ(track.FX().Count(), 0);
  EXPECT_EQ(track.MFX().GetIndexOffset(), 16777216);
  EXPECT_TRUE(track.MFX().isMonitoring());
  EXPECT_EQ(monitoring->shortName(), "VSTi: Sim Synth (Sim Audio)");
  TFX* take = Take().addFxByName("Sim EQ");
  ASSERT_NE(take, nullptr);
  EXPECT_TRUE(take->Owner().ownerIsTake());
  EXPECT_EQ(take->Owner().OwnerTrack(), nullptr);
  EXPECT_EQ(take->Number(), 0);
}

TEST_F(Fx, LastSelectedEffectIsKeptInEachChainsOwnChunkLines) {
  TTrack& track = Track(0);
  track.addFxByName("Sim EQ");
  track.addFxByName("Sim Compressor");
  track.addFxByName("Sim Synth", true);
  track.addFxByName("Sim EQ", true);
  Take().addFxByName("Sim EQ");
  Take().addFxByName("Sim Compressor");
  // Each chain holds two effects so that a stored index 1 can be told from the first effect, which
  // answers here before anything was selected.
  EXPECT_EQ(Track(0).FX().lastSel(), Track(0).FX().items(0));
  Track(0).FX().SetLastSel(Track(0).FX().items(1));
  Track(0).MFX().SetLastSel(Track(0).MFX().items(1));
  EXPECT_EQ(Track(0).FX().lastSel(), Track(0).FX().items(1));
  EXPECT_EQ(Track(0).MFX().lastSel(), Track(0).MFX().items(1));
  // Selecting null is a state of its own: it reads back as no effect and does not return to the
  // first one. The record chain's selection, held in the same track chunk, must survive this
  // write.
  Track(0).FX().SetLastSel(nullptr);
  EXPECT_EQ(Track(0).FX().lastSel(), nullptr);
  EXPECT_EQ(Track(0).MFX().lastSel()->Index(), 1);
  Take().FX().SetLastSel(Take().FX().items(1));
  EXPECT_EQ(Take().FX().lastSel(), Take().FX().items(1));
  EXPECT_NE(Take().GetStateChunk().find("LASTSEL 1"), std::string::npos);
  EXPECT_EQ(Track(1).FX().lastSel(), nullptr); // no chain at all
}

TEST_F(Fx, StatusWordsComeInTheProfilesOrderOfPrecedence) {
  AddPlugin("VST: Delta Tool (Sim Audio)");
  TFX& fx = *Track(0).addFxByName("VST: Delta Tool (Sim Audio)");
  // Delta is switched through a parameter found by its ident, not through a fixed index. The
  // result is dereferenced at once, so the simulated plug-in must offer ":delta".
  TFXParam& delta = *fx.Params().items(fx.GetParamFromIdent(":delta"));
  // The first row has every state set but no flag, so the bare name comes out. With both flags on,
  // delta is spoken before offline. In the last row the effect is both disabled and offline, and
  // the off word alone remains.
  const struct {
    std::set<std::string, std::less<>> Flags;
    bool Enabled, Offline, Delta;
    const char* Name;
  } cases[] = {
      {{}, false, true, true, "VST: Delta Tool (Sim Audio)"},
      {{"speak_by_pass"}, false, false, false, "_app_off VST: Delta Tool (Sim Audio)"},
      {{"speak_offline"}, true, true, false, "_app_offline VST: Delta Tool (Sim Audio)"},
      {{"speak_delta"}, true, false, true, "_app_delta VST: Delta Tool (Sim Audio)"},
      {{"speak_offline", "speak_delta"},
       true,
       true,
       true,
       "_app_delta _app_offline VST: Delta Tool (Sim Audio)"},
      {{"speak_by_pass", "speak_offline"},
       false,
       true,
       false,
       "_app_off VST: Delta Tool (Sim Audio)"},
  };
  for (const auto& c : cases) {
    ProfileFlags = c.Flags;
    // One effect serves all rows, so each row sets all three states; otherwise a state from the
    // row before would reach the next name.
    fx.SetEnabled(c.Enabled);
    fx.SetOffline(c.Offline);
    delta.SetValue(c.Delta ? 1 : 0);
    EXPECT_EQ(fx.Name(), c.Name);
  }
}

TEST_F(Fx, ANotInstalledEffectCarriesOnlyItsNotInstalledWord) {
  AddPlugin("VST: Gone (Sim Audio)");
  TFX& fx = *Track(0).addFxByName("VST: Gone (Sim Audio)");
  // The parameters are removed after the effect was added: it stays in the chain with its name but
  // answers to no ident, which is what makes it count as not installed.
  sim::TrackFx(Track(0).Handle(), 0)->Params.clear(); // the plug-in is missing
  ProfileFlags = {"speak_installed", "speak_by_pass"};
  fx.SetEnabled(false);
  EXPECT_FALSE(fx.Installed());
  EXPECT_EQ(fx.Name(), "_app_noinstalled VST: Gone (Sim Audio)");
  fx.SetOffline(true); // an offline effect counts as installed
  EXPECT_TRUE(fx.Installed());
  // Going offline makes the effect count as installed again, so the by-pass word returns. The
  // offline word stays out because "speak_offline" is not among the flags.
  EXPECT_EQ(fx.Name(), "_app_off VST: Gone (Sim Audio)");
}

TEST_F(Fx, WithoutTheIdentFunctionsEveryEffectCountsAsInstalled) {
  StartReaper({"TrackFX_GetParamFromIdent", "TakeFX_GetParamFromIdent", "TrackFX_GetParamIdent",
               "TakeFX_GetParamIdent"});
  TFX& fx = *Track(0).addFxByName("Sim EQ");
  sim::TrackFx(Track(0).Handle(), 0)->Params.clear();
  // The -2 can't be mistaken for a parameter index. Installed() must not take it as a sign of a
  // missing plug-in, although this effect has lost its parameters just like the one in the test
  // before.
  EXPECT_EQ(fx.GetParamFromIdent(":bypass"), -2);
  EXPECT_TRUE(fx.Installed());
  EXPECT_EQ(fx.Params().items(0), nullptr);
  // A second effect that still has its parameters is needed here: its first parameter exists, and
  // its ident falls back to an empty text.
  TFX& other = *Track(1).addFxByName("Sim EQ");
  EXPECT_EQ(other.Params().items(0)->Ident(), "");
}

TEST_F(Fx, PresetsNamesAndConfigValuesFallBackToNumberedTexts) {
  TTrack& track = Track(0);
  track.addFxByName("Sim EQ");
  // Two equalizers ahead put the compressor at index 2, the index used below to reach its
  // simulated effect.
  track.addFxByName("Sim EQ", false, -1);
  TFX& third = *track.addFxByName("Sim Compressor");
  EXPECT_EQ(third.presetName(), "PRESET#3");
  EXPECT_EQ(third.presetIndex(), -1);
  EXPECT_EQ(third.countPresets(), 3);
  EXPECT_TRUE(third.setPreset("Warm"));
  EXPECT_EQ(third.presetName(), "Warm");
  // Preset indexes count from 0, so "Warm" is the last of the three. Before a preset was set the
  // index was -1 and the name a numbered text.
  EXPECT_EQ(third.presetIndex(), 2);
  third.SetPresetIndex(0);
  EXPECT_EQ(third.presetName(), "Default");
  EXPECT_FALSE(third.setPreset("Loud"));
  EXPECT_EQ(third.conf("fx_type"), "");
  // The value is written into the simulator after a first read gave an empty text; the second read
  // must therefore ask again and not repeat the earlier answer.
  sim::TrackFx(track.Handle(), 2)->Config["fx_type"] = "VST";
  EXPECT_EQ(third.conf("fx_type"), "VST");
  TFXParam& threshold = *third.Params().items(0);
  EXPECT_EQ(threshold.Name(), "Threshold");
  EXPECT_EQ(threshold.Ident(), "0");
  // Count() is one past the last index. Both ends of the range answer null instead of failing.
  EXPECT_EQ(third.Params().items(third.Params().Count()), nullptr);
  EXPECT_EQ(third.Params().items(-1), nullptr);
}

TEST_F(Fx, OptionDefaultsFollowThePluginsName) {
  // The plug-in format counts as well as the maker: the first two rows differ only in their
  // prefix, yet scanning is disabled and speech delayed by 200 just for the VST3 one. The last row
  // matches no rule and shows the plain defaults.
  const struct {
    const char* Name;
    bool DisableScanning;
    int DelayedSpeaking;
    bool OnOff, Gradations, RemoveAbsolute;
  } cases[] = {
      {"VST3: Ozone (iZotope, Inc.)", true, 200, false, false, false},
      {"VST: Ozone (iZotope, Inc.)", false, 0, false, false, false},
      {"VST3i: JUNO (Roland Cloud)", false, 0, false, true, false},
      {"VSTi: JUNO (Roland Cloud)", false, 100, false, true, false},
      {"VST: MCompressor (MeldaProduction)", true, 100, false, false, false},
      {"VSTi: Kontakt (Native Instruments GmbH)", true, 100, true, false, false},
      {"VST: Amp Spark Drive (Sim)", false, 0, false, false, true},
      {"VST: Sim EQ (Sim Audio)", false, 0, false, false, false},
  };
  for (const auto& c : cases) {
    AddPlugin(c.Name);
    TFX& fx = *Track(0).addFxByName(c.Name);
    const TFXParams& params = fx.Params();
    EXPECT_EQ(params.GetOptionBool("disable_scanning"), c.DisableScanning) << c.Name;
    EXPECT_EQ(params.GetOptionValue("delayed_speaking"), c.DelayedSpeaking) << c.Name;
    EXPECT_EQ(params.GetOptionBool("on_off_params"), c.OnOff) << c.Name;
    EXPECT_EQ(params.GetOptionBool("128_gradations"), c.Gradations) << c.Name;
    EXPECT_EQ(params.GetOptionBool("remove_absolute_values"), c.RemoveAbsolute) << c.Name;
    // An unknown option name reads as false and raises no error, so a misspelt name would go
    // unnoticed by callers.
    EXPECT_FALSE(params.GetOptionBool("no_such_option"));
  }
}

TEST_F(Fx, OptionFilesAreNamedSafelyInsideTheFxFolder) {
  // In the second row ": " counts for one underscore, each ".." for one and each backslash for
  // one, which adds up to the five before "evil". Windows device names get an underscore in front,
  // even with an extension, and names with nothing usable left become a single underscore.
  const struct {
    const char* Name;
    const char* File;
  } cases[] = {
      {"VST: Sim EQ (Sim Audio)", "vst_sim_eq_(sim_audio)"},
      {"JS: ..\\..\\evil|name?", "js_____evil_name_"},
      {"JS: ../../etc/passwd", "js_____etc_passwd"},
      {"CON", "_con"},
      {"lpt1.txt", "_lpt1.txt"},
      {"", "_"},
      {"...", "_"},
  };
  for (const auto& c : cases) {
    const std::string file = TFX::OptionFileName(c.Name);
    EXPECT_EQ(file, c.File) << c.Name;
    EXPECT_EQ(file.find_first_of("/\\:*?\"<>|"), std::string::npos) << c.Name;
    EXPECT_EQ(file.find(".."), std::string::npos) << c.Name;
  }
  AddPlugin("JS: ../../outside");
  TFX& fx = *Track(0).addFxByName("JS: ../../outside");
  const std::string folder = platform::JoinPath(TDirs.Configurations, "FX");
  // rfind with start 0 can match only at the beginning of the path, so 0 means the path starts
  // with the folder. The delimiter belongs to the prefix; without it a sibling folder such as
  // "FX2" would pass too.
  EXPECT_EQ(fx.Config()->FilePath().rfind(folder + platform::PathDelim, 0), 0u)
      << fx.Config()->FilePath();
}

// Base for the stepping tests. Plug registers a plug-in with one parameter, adds it to the first
// track and returns the parameter's wrapper; SimParam reaches the simulator's side of it, so a
// test can set or read the value without going through the model.
class FxStepping : public TFxTest {
protected:
  TFXParam& Plug(const char* name, sim::SimFxParam param) {
    AddPlugin(name, {std::move(param)});
    TFX& fx = *Track(0).addFxByName(name);
    // Takes away whatever adding the effect has spoken, so that a test's first comparison sees
    // just the speech of its own key.
    Spoken();
    return *fx.Params().items(0);
  }
  sim::SimFxParam& SimParam(int fx = 0) { return sim::TrackFx(Track(0).Handle(), fx)->Params[0]; }
};

TEST_F(FxStepping, AParameterAtItsMaximumStaysThereIsSpokenAgainAndBeeps) {
  // The numbers after the name are minimum, maximum, current value and step. The value starts on
  // the maximum, so the step up has nowhere to go.
  sim::SimFxParam gain = Param("Gain", 0, 1, 1, 0.01);
  TFXParam& param = Plug("VST: Top (Sim)", gain);
  EXPECT_EQ(param.ChangeValue(1), 1.0);
  EXPECT_EQ(SimParam().Value, 1.0);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"output \"1\" interrupting"});
  EXPECT_EQ(Beeps.Beeps, 1);
}

TEST_F(FxStepping, OneStepLandsOnTheFirstValueWhoseTextChanges) {
  sim::SimFxParam p = Param("Mix", 0, 1, 0, 0.01);
  p.Text = EveryThirdStep;
  TFXParam& param = Plug("VST: Coarse (Sim)", p);
  const double value = param.ChangeValue(1);
  // The steps widen by 1 % of the first one: 0.01, 0.0101 and 0.0102 lead to 0.01, 0.0201 and
  // 0.0303. The first two still read "step 0"; the third reads "step 1" and ends the scan.
  EXPECT_EQ(param.LastPasses(), 3);
  EXPECT_NEAR(value, 0.0303, 1e-9); // three passes, each 1 % wider than the one before
  EXPECT_EQ(Spoken(), std::vector<std::string>{"output \"step 1\" interrupting"});
  EXPECT_EQ(Beeps.Beeps, 0);
  param.ChangeValue(2);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"output \"step 0\" interrupting"});
}

TEST_F(FxStepping, WithScanningDisabledOnlyABoundBeeps) {
  sim::SimFxParam p = Param("Mix", 0, 1, 0.5, 0.01);
  p.Text = EveryThirdStep;
  TFXParam& param = Plug("VST: MFilter (MeldaProduction)", p);
  SimParam().Value = 0.5;
  // Effects of this maker delay their speech by default. Setting the delay to 0 makes the text
  // come out at once, so it can be compared right after the key.
  param.Owner().Owner().Config()->Sections("algorithms").SetParams("delayed_speaking", 0u);
  param.ChangeValue(1); // one pass; the text stays, away from a bound: no beep
  EXPECT_NEAR(SimParam().Value, 0.51, 1e-9);
  EXPECT_EQ(param.LastPasses(), 1);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"output \"step 17\" interrupting"});
  EXPECT_EQ(Beeps.Beeps, 0);
  // Puts the value on its maximum behind the model's back; the next step up then meets the bound
  // and gives the single beep counted below.
  SimParam().Value = 1.0;
  param.ChangeValue(1);
  EXPECT_EQ(Beeps.Beeps, 1);
}

TEST_F(FxStepping, GradationsAndTheOnOffRuleChooseTheirOwnSteps) {
  // This plug-in's range is split into 128 parts, so a plain step is 1 / 128 = 0.0078125. Modifier
  // 4 takes a hundred of them, 0.78125, and modifier 2 takes thirty: 0.5 + 0.234375 = 0.734375.
  const struct {
    const char* Plugin;
    int Modificators;
    double Start, Expected;
  } cases[] = {
      {"VSTi: JUNO (Roland Cloud) 3", 0, 0, 0.0078125},
      {"VSTi: JUNO (Roland Cloud) 3", 4, 0, 0.78125},
      {"VSTi: JUNO (Roland Cloud) 3", 2, 0.5, 0.734375},
  };
  sim::SimFxParam p = Param("Cutoff", 0, 1, 0, 0.01);
  p.Format = sim::SimFxFormat::None;
  TFXParam& param = Plug(cases[0].Plugin, p);
  for (const auto& c : cases) {
    SimParam().Value = c.Start;
    param.ChangeValue(1, static_cast<std::uint8_t>(c.Modificators));
    EXPECT_DOUBLE_EQ(SimParam().Value, c.Expected) << c.Modificators;
  }

  // The text has two states, and the parameter's own step of 0.001 is far from the 0.5 where it
  // flips. One key must land exactly on the maximum, 1.0.
  sim::SimFxParam onOff = Param("Sustain", 0, 1, 0, 0.001);
  onOff.Text = [](double v) { return std::string(v > 0.5 ? "ON" : "Off"); };
  AddPlugin("VSTi: Kontakt (Native Instruments GmbH)", {onOff});
  TFX& kontakt = *Track(1).addFxByName("VSTi: Kontakt (Native Instruments GmbH)");
  TFXParam& sustain = *kontakt.Params().items(0);
  sustain.ChangeValue(1);
  EXPECT_EQ(sim::TrackFx(Track(1).Handle(), 0)->Params[0].Value, 1.0);
}

TEST_F(FxStepping, MinimumAndMaximumTakeOnePassWhateverTheModifiers) {
  sim::SimFxParam p = Param("Gain", -24, 24, 3, 0.1);
  TFXParam& param = Plug("VST: Range (Sim)", p);
  // Algorithm 5 goes to the minimum and 6 to the maximum. In the second round 5 starts from 24, so
  // the whole range is crossed in one pass with modifiers set as well.
  for (int modificators : {0, 3}) {
    param.ChangeValue(5, static_cast<std::uint8_t>(modificators));
    EXPECT_EQ(SimParam().Value, -24);
    EXPECT_EQ(param.LastPasses(), 1);
    param.ChangeValue(6, static_cast<std::uint8_t>(modificators));
    EXPECT_EQ(SimParam().Value, 24);
    EXPECT_EQ(param.LastPasses(), 1);
  }
}

TEST_F(FxStepping, EveryScanEndsWithinItsBound) {
  sim::SimFxParam p = Param("Fixed", 0, 1e9, 10, 0.01);
  // A text that never changes takes away the scan's normal end, and the maximum of 1e9 is too far
  // off to stop it, so the pass limit has to. Algorithms 1 and 3 may use twice MaxScanPasses, 0
  // and 9 two passes.
  p.Text = [](double) { return std::string("fixed"); };
  TFXParam& param = Plug("VST: Still (Sim)", p);
  const struct {
    int Algorithm;
    int MaxPasses;
  } cases[] = {{9, 2}, {0, 2}, {1, 2 * TFXParam::MaxScanPasses}, {3, 2 * TFXParam::MaxScanPasses}};
  for (const auto& c : cases) {
    SimParam().Value = 10;
    param.ChangeValue(static_cast<std::uint8_t>(c.Algorithm));
    EXPECT_LE(param.LastPasses(), c.MaxPasses) << c.Algorithm;
  }
  // The scan found nothing new: the key makes one step from where it found the value.
  SimParam().Value = 10;
  param.ChangeValue(1);
  EXPECT_NEAR(SimParam().Value, 10.01, 1e-9);

  // A step of 0: the on/off rule on a parameter whose maximum is 0.
  sim::SimFxParam off = Param("On/Off - Mute", -1, 0, -1, 0.01);
  off.Text = [](double) { return std::string("off"); };
  AddPlugin("VSTi: Kontakt (Native Instruments Zero)", {off});
  TFX& kontakt = *Track(1).addFxByName("VSTi: Kontakt (Native Instruments Zero)");
  // Scanning must be allowed here: with it disabled a key takes one pass anyway, and the limit
  // below would prove nothing about a step of 0.
  kontakt.Config()->Sections("algorithms").SetParams("disable_scanning", false);
  kontakt.Params().items(0)->ChangeValue(1);
  EXPECT_LE(kontakt.Params().items(0)->LastPasses(), 2);
}

TEST_F(FxStepping, ValueTextsFallBackAndDropAbsoluteValues) {
  // Source 1 is the text formatted for the value, 2 the text available for the current value
  // alone, 0 the plain number. A leading number is dropped from "0.25 -6.0 dB" but kept before
  // "[x]" or a second bare number. With no text, 2.5 is spoken as "2" for a step of 1 and as "2.5"
  // for a step of 0.5.
  const struct {
    sim::SimFxFormat Format;
    const char* Text;
    double Step;
    const char* Spoken;
    int Source;
  } cases[] = {
      {sim::SimFxFormat::Any, "0.25 -6.0 dB", 1, "-6.0 dB", 1},
      {sim::SimFxFormat::Any, "0.5 [x]", 1, "0.5 [x]", 1},
      {sim::SimFxFormat::Any, "0.5 0.7", 1, "0.5 0.7", 1},
      {sim::SimFxFormat::Any, "1.50", 1, "1.5", 0},
      {sim::SimFxFormat::CurrentOnly, "bright", 1, "bright", 2},
      {sim::SimFxFormat::None, "", 1, "2", 0},
      {sim::SimFxFormat::None, "", 0.5, "2.5", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    sim::SimFxParam p = Param("Level", 0, 10, 2.5, c.Step);
    p.Format = c.Format;
    const std::string text = c.Text;
    p.Text = [text](double) { return text; };
    // The counter gives each row a plug-in name of its own, so its parameter is not confused with
    // an earlier row's. The common part of the name switches on the removal of absolute values.
    const std::string name = "VST: Amp Spark Drive (Sim) " + std::to_string(++n);
    TFXParam& param = Plug(name.c_str(), p);
    EXPECT_EQ(param.FormatValue(), c.Spoken) << c.Text;
    EXPECT_EQ(param.FormatSource(), c.Source) << c.Text;
  }
}

TEST_F(FxStepping, DelayedSpeakingWaitsForItsTimerAndDiesWithItsList) {
  sim::SimFxParam p = Param("Cutoff", 0, 1, 0.5, 0.01);
  TFXParam& param = Plug("VSTi: JUNO (Roland Cloud) 7", p);
  param.ChangeValue(1);
  EXPECT_TRUE(Spoken(false).empty());
  EXPECT_TRUE(param.Owner().SpeakTimerPending());
  // The delay is 100 ms: nothing may be heard after 99, and one more millisecond brings the text.
  // It is 0.5 + 1 / 128 = 0.5078125, spoken as "0.508", and unlike immediate speech it does not
  // interrupt.
  Sim.System().RunFor(std::chrono::milliseconds(99));
  EXPECT_TRUE(Spoken(false).empty());
  Sim.System().RunFor(std::chrono::milliseconds(1));
  EXPECT_EQ(Spoken(false), std::vector<std::string>{"output \"0.508\""});
  EXPECT_FALSE(param.Owner().SpeakTimerPending());

  param.SpeakValue();
  // Clearing the list also ends the life of its parameters, so param must not be used from here
  // on. The 500 ms that follow are well past the delay; a timer left running would speak in that
  // time.
  Track(0).FX().Clear(); // the list goes before its timer is due
  Sim.System().RunFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(Spoken().empty());
}

TEST_F(Fx, PinViewsReadAndChangeOneBitOfASixtyFourBitMask) {
  TFX& fx = *Track(0).addFxByName("Sim EQ");
  sim::SimFx& plugin = *sim::TrackFx(Track(0).Handle(), 0);
  // Bits 0 and 33 are set: the low half holds 1, and the 2 in the high half is bit 1 + 32. Pin bit
  // 1 is checked as well, because it would read as set if the two halves were mixed up.
  plugin.Pins[{0, 0}] = 0x0000000200000001ull;
  EXPECT_TRUE(fx.RoutingInput().values(0, 33));
  EXPECT_FALSE(fx.RoutingInput().values(0, 1));
  EXPECT_TRUE(fx.RoutingInput().values(0, 0));
  // Both halves carry a mixed pattern, so a write that disturbs other bits shows up. Setting bit 0
  // turns the last digit from E to F, and clearing bit 63 turns the first from F to 7.
  plugin.Pins[{1, 1}] = 0xF0F0F0F00F0F0F0Eull;
  fx.RoutingOutput().SetValues(1, 0, true);
  EXPECT_EQ((plugin.Pins[{1, 1}]), 0xF0F0F0F00F0F0F0Full);
  fx.RoutingOutput().SetValues(1, 63, false);
  EXPECT_EQ((plugin.Pins[{1, 1}]), 0x70F0F0F00F0F0F0Full);
  EXPECT_EQ(fx.RoutingInput().names(0), "_app_noname");
  plugin.Config["out_pin_1"] = "Right";
  EXPECT_EQ(fx.RoutingOutput().names(1), "Right");
  plugin.InputPins = 4;
  EXPECT_EQ(fx.RoutingInput().Count(), 4);
  // Unknown pin counts and negative ones both answer 0, so loops over the pins simply do not run.
  plugin.IoKnown = false;
  EXPECT_EQ(fx.RoutingInput().Count(), 0);
  plugin.IoKnown = true;
  plugin.OutputPins = -3;
  EXPECT_EQ(fx.RoutingOutput().Count(), 0);
}

TEST_F(Fx, MovingOrCopyingFreesEveryWrapperOfBothChains) {
  TTrack& a = Track(0);
  TTrack& b = Track(1);
  a.addFxByName("Sim EQ");
  a.addFxByName("Sim Compressor");
  b.addFxByName("Sim Synth");
  TFX* eq = a.FX().items(0);
  const TGUID* eqGuid = eq->Guid();
  // After the move eq points to a freed wrapper, so its end is watched through weak references.
  // The target chain's wrapper is watched too, as its effect shifts from index 0 to 1.
  TWeakRef<TFX> weak(eq);
  TWeakRef<TFX> other(b.FX().items(0));
  eq->moveTo(b.FX(), 0);
  EXPECT_TRUE(weak.Expired());
  EXPECT_TRUE(other.Expired());
  EXPECT_EQ(a.FX().CachedCount(), 0u);
  EXPECT_EQ(b.FX().CachedCount(), 0u);
  ASSERT_EQ(b.FX().Count(), 2);
  // Compares GUID addresses, not contents: the moved effect has a new wrapper but the same GUID
  // address. The copy made below must get a different one.
  EXPECT_EQ(b.FX().items(0)->Guid(), eqGuid); // the moved effect kept its identity
  EXPECT_EQ(a.FX().Count(), 1);

  b.FX().items(0)->copyTo(Take().FX(), 0);
  EXPECT_EQ(Take().FX().Count(), 1);
  EXPECT_EQ(b.FX().Count(), 2);
  EXPECT_NE(Take().FX().items(0)->Guid(), eqGuid);
  EXPECT_EQ(Take().FX().items(0)->shortName(), "VST: Sim EQ (Sim Audio)");

  TWeakRef<TFX> deleted(a.FX().items(0));
  EXPECT_TRUE(a.FX().items(0)->Delete());
  EXPECT_TRUE(deleted.Expired());
  EXPECT_EQ(a.FX().Count(), 0);
}

TEST_F(Fx, TheFocusedEffectIsFoundOnItsTrackOrTake) {
  Track(1).addFxByName("Sim EQ");
  Track(1).addFxByName("Sim Compressor");
  Take().addFxByName("Sim Synth");
  Project().masterTrack()->addFxByName("Sim EQ");
  // The track number counts from 1, with 0 for the master track; the item and effect numbers count
  // from 0. An item or track that does not exist gives null, and so does a result of 0, even
  // though the rest of that last row names a real effect.
  const struct {
    sim::SimFocusedFx Focus;
    TFX* Expected;
  } cases[] = {
      {{1, 2, 0, 1}, Track(1).FX().items(1)},
      {{1, 0, 0, 0}, Project().masterTrack()->FX().items(0)},
      {{2, 1, 0, 0}, Take().FX().items(0)},
      {{2, 1, 5, 0}, nullptr},
      {{1, 9, 0, 0}, nullptr},
      {{0, 2, 0, 1}, nullptr},
  };
  for (const auto& c : cases) {
    sim::Session().FocusedFx = c.Focus;
    EXPECT_EQ(Project().focusedFX(), c.Expected) << c.Focus.Result << " " << c.Focus.Track;
  }
}

// A parameter's envelope is made only when asked for, starts unarmed, bypassed and hidden, is
// one of its owner's envelopes and answers the parameter as its parent.
TEST_F(Fx, AParameterEnvelopeIsMadeOnlyWhenAskedForAndAnswersItsParameter) {
  TFX* trackFx = Track(0).addFxByName("Sim EQ");
  TFX* monitoring = Track(0).addFxByName("Sim Synth", true);
  TFX* takeFx = Take().addFxByName("Sim Compressor");
  // The record chain has no envelope list of its own: its parameter's envelope lands among the
  // track's, just like that of the normal chain.
  const struct {
    const char* Name;
    TFXParam* Param;
    TEnvelopes& Owner;
  } cases[] = {
      {"track", trackFx->Params().items(1), Track(0).Envelopes()},
      {"monitoring", monitoring->Params().items(0), Track(0).Envelopes()},
      {"take", takeFx->Params().items(0), Take().Envelopes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Param, nullptr);
    // Counted anew for each case, since the first two share one list and the second finds it
    // already one longer.
    const int before = c.Owner.Count();
    EXPECT_EQ(c.Param->Envelope(false), nullptr);
    EXPECT_EQ(c.Owner.Count(), before);
    TEnvelope* envelope = c.Param->Envelope(true);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(c.Owner.Count(), before + 1);
    EXPECT_FALSE(envelope->recArmed());
    EXPECT_TRUE(envelope->byPass());
    EXPECT_FALSE(envelope->Visible());
    EXPECT_EQ(envelope->Parent(), c.Param);
    // Found again as it is: the flags of a new envelope are set once.
    envelope->SetVisible(true);
    EXPECT_EQ(c.Param->Envelope(true), envelope);
    EXPECT_TRUE(envelope->Visible());
  }
  // The track's own envelopes still answer the track.
  TEnvelope* volume = Track(0).Envelopes().Find("Volume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Parent(), &Track(0));
}

} // namespace
} // namespace qev::ext::testing
