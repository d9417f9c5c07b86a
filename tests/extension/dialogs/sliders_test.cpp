// Sliders: stepping with the modifiers, the range edges, value texts and typed values.
#include "extension/host/speaker.format.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "sim/reaper/sim_fx.h"
#include "tests/extension/dialogs/dialog_fixture.h"

#include <cmath>

namespace qev::ext::testing {
namespace {

// Gives the slider tests a way to press a key while several modifiers are held, on top of the
// dialog fixture.
class Sliders : public DialogTest {
protected:
  // Value keys go to the slider, not to the focus.
  void SetUp() override {
    DialogTest::SetUp();
    SetSetting("navigation_arrow", std::int32_t{2});
  }
  // Holds the modifiers down around the key press and lets them go afterwards. The final run to
  // idle handles the releases, so that the next press does not start with a modifier still down.
  void PressWith(int key, std::vector<int> modifiers) {
    for (int m : modifiers) {
      Sim.System().InjectKey(m, true);
    }
    Press(key);
    for (int m : modifiers) {
      Sim.System().InjectKey(m, false);
    }
    Sim.System().RunUntilIdle();
  }
};

// The number of held modifiers counts, not which ones: each multiplies the step by ten. From 500
// with step 0.5, Control adds 5, Control and Shift add 50, and all three add 500, which reaches
// the maximum 1000. A page is five steps, 2.5.
TEST_F(Sliders, StepsMultiplyPerModifierAndPageByFive) {
  struct Case {
    int Key;
    std::vector<int> Modifiers;
    double Expected;
  };
  const Case cases[] = {
      {vk::Up, {}, 500.5},
      {vk::Up, {vk::Control}, 505},
      {vk::Up, {vk::Control, vk::Shift}, 550},
      {vk::Up, {vk::Control, vk::Shift, vk::Menu}, 1000},
      {vk::Down, {vk::Shift}, 495},
      {vk::Prior, {}, 502.5},
      {vk::Next, {}, 497.5},
      {vk::End, {}, 1000},
      {vk::Home, {}, 0},
  };
  for (const Case& c : cases) {
    // A new dialog for every case starts again from 500, and cancelling it at the end keeps the
    // next case's keys from reaching an old slider.
    TDialog* dialog = NewDialog();
    TSlider* slider = dialog->addSlider("level", 500, {}, 0, 1000, 0.5);
    dialog->Show(false);
    PressWith(c.Key, c.Modifiers);
    EXPECT_DOUBLE_EQ(slider->Value(), c.Expected) << c.Key << " with " << c.Modifiers.size();
    CancelAllDialogs();
  }
}

TEST_F(Sliders, EdgesBeepAndRepeatAndTextsFollowTheStep) {
  TDialog* dialog = NewDialog();
  TSlider* half = dialog->addSlider("half", 2.5, {}, 0, 10, 0.5);
  TSlider* whole = dialog->addSlider("whole", 2.7, {}, 0, 10, 1);
  // The step decides the decimals of the text: 0.5 shows one, while a step of 1 cuts 2.7 down to
  // "2" and does not round it to 3.
  EXPECT_EQ(half->valueStr(), "2.5");
  EXPECT_EQ(whole->valueStr(), "2");
  // At the maximum Up cannot move the value, so the slider beeps and repeats where it stands. The
  // focus is moved because "half" was added first.
  whole->SetValue(10);
  dialog->SetFocused(whole);
  dialog->Show(false);
  Said();
  Press(vk::Up);
  EXPECT_EQ(Beeps.Count, 1);
  EXPECT_EQ(SaidText(), "10");
}

TEST_F(Sliders, ChangeEventThatSetsTheValueAgainSpeaksOnce) {
  TDialog* dialog = NewDialog();
  TSlider* slider = dialog->addSlider("level", 0, {}, 0, 10, 1);
  // The handler runs inside the change from 0 to 1 and sets 2 itself. Its test for 1 ends the
  // recursion, since the nested change arrives with 2. The speech has to hold the last value once,
  // not "1" and "2".
  slider->OnChanged = [slider](TObject*) {
    if (slider->Value() == 1) {
      slider->SetValue(2);
    }
  };
  dialog->Show(false);
  Said();
  Press(vk::Up);
  EXPECT_EQ(slider->Value(), 2);
  EXPECT_EQ(SaidText(), "2");
}

TEST_F(Sliders, ClickRestoresTheDefaultOrSpeaksIt) {
  TDialog* dialog = NewDialog();
  TSlider* slider = dialog->addSlider("level", 3, {}, 0, 10, 1);
  // Makes Return click the slider, so the dialog stays open instead of being confirmed.
  slider->ClickOnPressReturn = true;
  dialog->Show(false);
  // Up moves the value to 4, so the first Return has something to restore; the second finds the
  // default 3 already set and speaks it.
  Press(vk::Up);
  Said();
  Press(vk::Return);
  EXPECT_EQ(slider->Value(), 3);
  Said();
  Press(vk::Return);
  EXPECT_EQ(SaidText(), "3");
  EXPECT_EQ(DialogStack().size(), 1u);
}

TEST_F(Sliders, VolumeStepsFollowTheInitialStepSetting) {
  struct Case {
    std::int32_t Setting;
    std::vector<int> Modifiers;
    double DeltaDB;
  };
  // The setting and the number of modifiers add up to a place in the row 0.01, 0.1, 1, 10 dB,
  // which wraps round after four. Setting 1 with two modifiers gives place 3, 10 dB; setting 2
  // with two gives 4, back to 0.01; setting 2 with three gives 5, which is 0.1.
  const Case cases[] = {
      {0, {}, 0.01},
      {1, {}, 0.1},
      {2, {}, 1},
      {1, {vk::Control, vk::Shift}, 10},
      {2, {vk::Control, vk::Shift}, 0.01},
      {2, {vk::Control, vk::Shift, vk::Menu}, 0.1},
      {1, {vk::Control, vk::Shift, vk::Menu}, 0.01},
  };
  for (const Case& c : cases) {
    SetSetting("initial_volume_step", c.Setting);
    TDialog* dialog = NewDialog();
    // A gain of 1.0 is 0 dB, so the level after one press equals the step itself.
    TVolumeSlider* slider = dialog->addVolumeSlider("vol", 1.0);
    dialog->Show(false);
    PressWith(vk::Up, c.Modifiers);
    EXPECT_NEAR(Val2DB(slider->Value()), c.DeltaDB, 1e-9) << c.Setting;
    CancelAllDialogs();
  }
}

TEST_F(Sliders, VolumeFloorIsSilenceFromKeysAndFromText) {
  TDialog* dialog = NewDialog();
  TVolumeSlider* slider = dialog->addVolumeSlider("vol", 1.0);
  dialog->Show(false);
  Press(vk::Home);
  // Compared exactly: the floor has to be a true zero, not a very small gain.
  EXPECT_EQ(slider->Value(), 0.0);
  ASSERT_TRUE(slider->SetValueFromText("6"));
  EXPECT_NEAR(Val2DB(slider->Value()), 6, 1e-9);
  // Typed numbers are decibels. Anything below the floor becomes silence, and 99 is held at the
  // top of the range, 24 dB.
  ASSERT_TRUE(slider->SetValueFromText("-150"));
  EXPECT_EQ(slider->Value(), 0.0);
  ASSERT_TRUE(slider->SetValueFromText("-400"));
  EXPECT_EQ(slider->Value(), 0.0);
  ASSERT_TRUE(slider->SetValueFromText("99"));
  EXPECT_NEAR(Val2DB(slider->Value()), 24, 1e-9);
}

TEST_F(Sliders, TypedValuesOfPanWidthAndPlainSliders) {
  TDialog* dialog = NewDialog();
  TPanSlider* pan = dialog->addPanSlider("pan");
  TWidthSlider* width = dialog->addWidthSlider("width", 1);
  TSlider* plain = dialog->addSlider("plain", 1, {}, 0, 10, 1);
  // Pan and width are typed in percent, so 12 is stored as 0.12, and -250 is limited to -1. Text
  // that is no number is refused and leaves the value alone.
  EXPECT_TRUE(pan->SetValueFromText("12"));
  EXPECT_DOUBLE_EQ(pan->Value(), 0.12);
  EXPECT_TRUE(pan->SetValueFromText("-250"));
  EXPECT_DOUBLE_EQ(pan->Value(), -1);
  EXPECT_FALSE(pan->SetValueFromText("left"));
  EXPECT_DOUBLE_EQ(pan->Value(), -1);
  // A comma is taken as the decimal mark: 50,5 percent is 0.505.
  EXPECT_TRUE(width->SetValueFromText("50,5"));
  EXPECT_DOUBLE_EQ(width->Value(), 0.505);
  EXPECT_TRUE(plain->SetValueFromText("7.5"));
  EXPECT_DOUBLE_EQ(plain->Value(), 7.5);
  EXPECT_FALSE(plain->SetValueFromText("nan"));
  EXPECT_FALSE(plain->SetValueFromText(""));
  EXPECT_DOUBLE_EQ(plain->Value(), 7.5);
}

TEST_F(Sliders, ShapeSlidersNameTheirShapes) {
  TDialog* dialog = NewDialog();
  TShapeSlider* shape = dialog->addShapeSlider("shape", 5);
  TFadeShapeSlider* fade = dialog->addFadeShapeSlider("fade", 6);
  EXPECT_EQ(shape->valueStr(), EnvelopeShapeName(5));
  EXPECT_EQ(fade->valueStr(), FadeShapeName(6));
  // Both sliders start on their last shape, which shows that the top of the range still has a
  // name.
  EXPECT_EQ(shape->maxValue, 5);
  EXPECT_EQ(fade->maxValue, 6);
}

TEST_F(Sliders, PositionSliderPagesByTheDenominatorTimesAQuarterNote) {
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 6 8\n  <TRACK\n    <ITEM\n"
      "      POSITION 0\n      LENGTH 60\n    >\n  >\n>\n",
      error))
      << error;
  TDialog* dialog = NewDialog();
  TPositionSlider* position = dialog->addPositionSlider("pos", 10);
  // The range ends with the project's only item, which runs from 0 to 60 seconds.
  EXPECT_DOUBLE_EQ(position->maxValue, 60);
  dialog->Show(false);
  // At 120 beats a minute a quarter note lasts 0.5 s, and the 6/8 measure gives the factor 8, so a
  // page is 4 s and 10 becomes 14. Page Down moves forward here, the reverse of a plain slider;
  // with Control the page is a single quarter note.
  Press(vk::Next); // 8 quarter notes of 0.5 s
  EXPECT_DOUBLE_EQ(position->Value(), 14);
  Press(vk::Prior, {vk::Control});
  EXPECT_DOUBLE_EQ(position->Value(), 13.5);
  TLengthSlider* length = dialog->addLengthSlider("len", -2, 5);
  EXPECT_EQ(length->valueStr().substr(0, 1), "-");
}

TEST_F(Sliders, FxParameterStepsWithTheModifierCount) {
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n  >\n  <TRACK\n  >\n>\n", error));
  sim::SimFxParam gain;
  gain.Name = "Gain";
  gain.Min = 0;
  gain.Max = 1;
  gain.Mid = 0.5;
  gain.Value = 0.5;
  // The effect is made later from this function, so gain is captured by value. Erasing all but the
  // last three parameters and inserting gain in front makes it item 0, the one the test reads.
  sim::SimFxCatalogue().push_back({"VST: Gainer (Sim)", [gain] {
                                     sim::SimFx fx = sim::MakeSimFx("VST: Sim EQ (Sim Audio)");
                                     fx.Name = "VST: Gainer (Sim)";
                                     fx.Params.erase(fx.Params.begin(), fx.Params.end() - 3);
                                     fx.Params.insert(fx.Params.begin(), gain);
                                     return fx;
                                   }});
  TProject& project = *reaper::activeProject();
  // Two instances with the same start value: one is moved through the slider, the other by a
  // direct call that serves as the expected result.
  TFXParam& viaSlider = *project.tracks(0)->addFxByName("VST: Gainer (Sim)")->Params().items(0);
  TFXParam& direct = *project.tracks(1)->addFxByName("VST: Gainer (Sim)")->Params().items(0);
  TDialog* dialog = NewDialog();
  TFXParamSlider* slider = dialog->addFXParamSlider(viaSlider);
  EXPECT_EQ(slider->Name(), "Gain");
  dialog->Show(false);
  PressWith(vk::Up, {vk::Shift});
  // Shift is one modifier, which corresponds to the second argument 1.
  const double expected = direct.ChangeValue(1, 1);
  EXPECT_DOUBLE_EQ(viaSlider.Value(), expected);
  EXPECT_DOUBLE_EQ(slider->Value(), expected);
  ASSERT_TRUE(slider->SetValueFromText("0.25"));
  EXPECT_DOUBLE_EQ(viaSlider.Value(), 0.25);
  // The catalogue is shared by the whole process, so the added effect has to be taken out again.
  sim::ResetSimFxCatalogue();
}

} // namespace
} // namespace qev::ext::testing
