// Dialogs that scripts build: their events are the program's routines, bound by name; a dialog or
// control a script kept after its dialog closed is refused with a script error; freeing the
// engine cancels the dialogs its program opened while their handlers can still run.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/reapersdk.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {
namespace {

constexpr const char* Program = R"(
TDialog kept;
TControl keptButton;
void clicked(TButton sender) { say.text("clicked " + sender.Name + " of " + sender.Owner.Name); }
void closed(TDialog sender) { say.text("closed " + sender.Name); }
void key(TDialog sender, int &key, bool alt, bool shift, bool ctrl) {
  say.text("key " + IntToStr(key));
  key = 0;
}
void formatted(TSlider sender, string &v) { v = "[" + v + "]"; }
void open() {
  kept = new TDialog("first", "");
  kept.onClose = "closed";
  kept.onKeyPress = "key";
  keptButton = kept.addButton("go", "clicked");
  TCheckbox box = kept.addCheckbox("loud", true);
  TSlider level = kept.addSlider("level", 3, "", 0, 10, 1);
  level.onFormattedValue = "formatted";
  kept.Show(false);
  say.text(reaper.activeDialog.Name + " " + IntToStr(kept.countControls) + " " + level.valueStr);
}
void click() { keptButton.Click(); }
void useClosed() { say.text(kept.Name); }
void exported(TMenuCommand sender) { say.text("menu " + sender.Name + " of " + sender.Owner.Name); }
void withMenu() {
  TDialog w = new TDialog("menued", "");
  w.addLabel("l");
  w.popupMenu.addCommand("export", "exported");
  w.Show(false);
}
void misspelt() { TDialog d = new TDialog("second", "nothere"); }
void sliders() {
  TDialog m = new TDialog("more", "");
  m.Filter = false;
  m.undoState = 4;
  TLengthSlider len = m.addLengthSlider("len", 2, 1, "");
  m.addShapeSlider("s", 1, "");
  m.addFadeShapeSlider("f", 2, "");
  m.addWidthSlider("w", 0.5, "");
  m.addPositionSlider("p", 1, "");
  m.cancelFilter(true);
  say.text(IntToStr(m.countControls) + " " + FloatToStr(len.Offset) + " " + IntToStr(m.undoState));
  m.Cancel();
}
TDialog outer;
TDialog inner;
void slots() {
  outer = new TDialog("outer", "");
  TButton b = outer.addButton("b");
  TCheckbox box = outer.addCheckbox("c");
  outer.Data = 42;
  b.Data = "text";
  box.Data = [1, "two"];
  outer.Obj = b;
  inner = new TDialog("inner", "");
  inner.Obj = outer;
  TMenuCommand item = inner.popupMenu.addCommand("item");
  item.Data = 2.5;
  say.text(IntToStr(outer.Data) + " " + b.Data + " " + box.Data[1] + " " + outer.Obj.Name + " " +
           inner.Obj.Name + " " + FloatToStr(item.Data));
}
void innerObjName() { say.text(inner.Obj.Name); }
void outerData() { say.text(IntToStr(outer.Data)); }
variant dataOf(TDialog d) { return d.Data; }
variant objOf(TDialog d) { return d.Obj; }
TConfigManager configOf(TDialog d) { return d.Config; }
void putNumberInObj(TDialog d) { d.Obj = 5; }
TDialog fxd;
TFXParamSlider fxs;
void fxSlider() {
  fxd = new TDialog("fx", "");
  fxs = fxd.addFXParamSlider(testParam);
  fxd.Show(false);
  say.text(fxs.Name + " " + fxs.Param.Name);
}
TFXParam paramOf(TFXParamSlider s) { return s.Param; }
void fxSliderOfNil() { fxd.addFXParamSlider(nil); }
void closeOnChange(TSlider sender) { sender.Owner.Close(); }
void closingSlider() {
  TDialog d = new TDialog("closing", "");
  d.addSlider("s", 1, "closeOnChange", 0, 10, 1);
  d.Show(false);
}
{ }
)";

// The classes other groups register, as far as these tests need them: an FX parameter the
// scripts can get, and the settings manager.
TFXParam* gTestParam = nullptr;
std::shared_ptr<const script::Library> ForeignClasses() {
  auto lib = std::make_shared<script::Library>();
  lib->AddClass("TFXParam", "TObject").AddProperty("Name", "string", [](script::Call& c) {
    c.result = script::Value(ModelSelf<TFXParam>(c).Name());
  });
  lib->AddClass("TConfigManager", "TObject");
  lib->AddMethod("function testParam: TFXParam;", [](script::Call& c) {
    c.result = ModelObjectValue(c.engine, gTestParam, "TFXParam");
  });
  return lib;
}

class DialogBindings : public ::testing::Test {
protected:
  void SetUp() override {
    Sim.System().SetFocus(Sim.System().CreateWindowOfClass("REAPERTrackListWindow", "tracks", {}));
    // The time sliders read the project's tempo map.
    Reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{"/opt/reaper", "/res", {}});
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    reaper::Initialize();
    ConnectVirtualDialogs();
    Host.Say = [this](const std::string& text, bool) { Said.push_back(text); };
    Engine = std::make_unique<script::Engine>();
    RegisterFrameBindings(*Engine, Host);
    RegisterDialogBindings(*Engine);
    Engine->AddLibrary(ForeignClasses());
    ASSERT_TRUE(Engine->Compile(Program)) << Engine->ErrorMessage();
    ASSERT_TRUE(Engine->Run()) << Engine->ErrorMessage();
  }
  void TearDown() override {
    if (Engine) {
      EngineFreed(*Engine);
    }
    CancelAllDialogs();
    DisconnectVirtualDialogs();
    reaper::Finalize();
    Reaper.reset();
  }
  bool Call(const std::string& routine) {
    script::Value none;
    return Engine->CallRoutine(Engine->FindRoutine(routine), {}, &none);
  }
  // A routine of one object argument and its result.
  script::Value Ask(const std::string& routine, TObject* argument, bool* ok = nullptr) {
    std::vector<script::Value> args{DialogObjectValue(*Engine, argument)};
    script::Value result;
    const bool done = Engine->CallRoutine(Engine->FindRoutine(routine), args, &result);
    if (ok != nullptr) {
      *ok = done;
    }
    return result;
  }

  platform::ScopedSimWindowSystem Sim;
  std::unique_ptr<sim::SimReaper> Reaper;
  TFrameHost Host;
  std::unique_ptr<script::Engine> Engine;
  std::vector<std::string> Said;
};

TEST_F(DialogBindings, ARoutineBuildsADialogWhoseEventsAreRoutinesByName) {
  ASSERT_TRUE(Call("open")) << Engine->ErrorMessage();
  ASSERT_EQ(DialogStack().size(), 1u);
  EXPECT_EQ(Said, (std::vector<std::string>{"first 3 [3]"}));
  ASSERT_TRUE(Call("click")) << Engine->ErrorMessage();
  EXPECT_EQ(Said.back(), "clicked go of first");

  // A key no other step takes reaches onKeyPress with its code.
  EXPECT_TRUE(DialogKeyDown(0x70, 0, true));
  EXPECT_EQ(Said.back(), "key 112");

  ActiveDialog()->Cancel();
  EXPECT_TRUE(DialogStack().empty());
  EXPECT_EQ(Said.back(), "closed first");
  // The script still holds the freed dialog: using it is a script error, not freed memory.
  EXPECT_FALSE(Call("useClosed"));
  EXPECT_NE(Engine->ErrorMessage().find("The dialog was closed"), std::string::npos);
  EXPECT_FALSE(Call("click"));
}

TEST_F(DialogBindings, TheSliderFactoriesAndFilterMembersAreDeclared) {
  ASSERT_TRUE(Call("sliders")) << Engine->ErrorMessage();
  EXPECT_EQ(Said, (std::vector<std::string>{"5 1.00000 4"}));
  EXPECT_TRUE(DialogStack().empty());
}

// The Applications key opens the dialog's menu a script filled; Enter runs the item's routine.
TEST_F(DialogBindings, AScriptsMenuOpensWithTheApplicationsKeyAndItsItemRunsItsRoutine) {
  ASSERT_TRUE(Call("withMenu")) << Engine->ErrorMessage();
  EXPECT_TRUE(DialogKeyDown(0x5D, 0, true));
  EXPECT_TRUE(DialogKeyDown(0x5D, 0, false));
  ASSERT_EQ(DialogStack().size(), 2u);
  EXPECT_TRUE(DialogKeyDown(0x0D, 0, true));
  EXPECT_EQ(Said, (std::vector<std::string>{"menu export of menued"}));
  ASSERT_EQ(DialogStack().size(), 1u);
  EXPECT_EQ(DialogStack().back()->Name(), "menued");
}

TEST_F(DialogBindings, AnUnknownHandlerNameRaisesAndPushesNothing) {
  EXPECT_FALSE(Call("misspelt"));
  EXPECT_NE(Engine->ErrorMessage().find("Method event not found: nothere"), std::string::npos);
  EXPECT_TRUE(DialogStack().empty());
}

TEST_F(DialogBindings, FreeingTheEngineCancelsItsDialogsFirst) {
  ASSERT_TRUE(Call("open")) << Engine->ErrorMessage();
  EngineFreed(*Engine);
  EXPECT_TRUE(DialogStack().empty());
  EXPECT_EQ(Said.back(), "closed first");
  Engine.reset();
}

// Data and Obj keep what the script put there (an array, an object of the dialog's) and give it
// back; a kept object of a closed dialog, and any member of a closed dialog, is a script error.
TEST_F(DialogBindings, DataAndObjKeepTheScriptsValuesWhileTheDialogLives) {
  ASSERT_TRUE(Call("slots")) << Engine->ErrorMessage();
  EXPECT_EQ(Said, (std::vector<std::string>{"42 text two b outer 2.50000"}));
  ASSERT_EQ(DialogStack().size(), 2u);
  TDialog* outer = DialogStack()[0];
  TDialog* inner = DialogStack()[1];
  EXPECT_TRUE(Ask("dataOf", inner).IsNull()); // nothing put there yet
  EXPECT_TRUE(Ask("objOf", outer).IsObject());
  bool ok = true;
  (void)Ask("putNumberInObj", outer, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(Engine->ErrorMessage().find("Obj keeps an object"), std::string::npos);

  outer->Cancel(); // frees the outer dialog, which the inner one keeps in Obj
  ASSERT_EQ(DialogStack().size(), 1u);
  for (const char* routine : {"innerObjName", "outerData"}) {
    EXPECT_FALSE(Call(routine)) << routine;
    EXPECT_NE(Engine->ErrorMessage().find("The dialog was closed"), std::string::npos) << routine;
  }
}

// Config is the dialog's own settings file, made when a shown dialog needs one.
TEST_F(DialogBindings, ConfigIsTheDialogsSettingsManager) {
  TDialog* dialog = TDialog::Create(nullptr, "configured");
  EXPECT_TRUE(Ask("configOf", dialog).Instance() == nullptr);
  dialog->addLabel("l");
  dialog->SetSaveFocus(true);
  dialog->Show(false);
  ASSERT_NE(dialog->Config(), nullptr);
  EXPECT_EQ(SettingsManagerOf(Ask("configOf", dialog)), dialog->Config());
  dialog->Cancel();
}

TEST_F(DialogBindings, AnFxParameterSliderStepsItsParameterUntilTheEffectGoes) {
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n  >\n>\n", error))
      << error;
  TFX* fx = reaper::activeProject()->tracks(0)->addFxByName("VST: Sim EQ (Sim Audio)");
  ASSERT_NE(fx, nullptr);
  gTestParam = fx->Params().items(0);
  const double before = gTestParam->Value();
  ASSERT_TRUE(Call("fxSlider")) << Engine->ErrorMessage();
  EXPECT_EQ(Said, (std::vector<std::string>{gTestParam->Name() + " " + gTestParam->Name()}));
  auto* slider = dynamic_cast<TFXParamSlider*>(ActiveDialog()->Focused());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(HandleTarget(Ask("paramOf", slider).Instance()), static_cast<TObject*>(gTestParam));
  EXPECT_TRUE(DialogKeyDown(0x21, 0, true)); // PageUp
  EXPECT_NE(gTestParam->Value(), before);
  EXPECT_DOUBLE_EQ(slider->Value(), gTestParam->Value());

  // The effect deleted while the dialog is open frees its parameters: the slider keeps its value,
  // its keys beep and repeat it, and the script sees no parameter.
  const double kept = slider->Value();
  ASSERT_TRUE(fx->Delete());
  gTestParam = nullptr;
  EXPECT_EQ(Ask("paramOf", slider).Instance(), nullptr);
  EXPECT_TRUE(DialogKeyDown(0x21, 0, true));
  EXPECT_DOUBLE_EQ(slider->Value(), kept);
  EXPECT_FALSE(slider->Desc().empty());
  EXPECT_FALSE(Call("fxSliderOfNil"));
  EXPECT_NE(Engine->ErrorMessage().find("No FX parameter given"), std::string::npos);
}

// A change handler that closes its dialog frees the slider: nothing of it is read afterwards
// (the sanitizer build reports a use after free otherwise).
TEST_F(DialogBindings, AChangeHandlerMayCloseItsDialog) {
  ASSERT_TRUE(Call("closingSlider")) << Engine->ErrorMessage();
  ASSERT_EQ(DialogStack().size(), 1u);
  EXPECT_TRUE(DialogKeyDown(0x21, 0, true));
  EXPECT_TRUE(DialogStack().empty());
}

} // namespace
} // namespace qev::ext::testing
