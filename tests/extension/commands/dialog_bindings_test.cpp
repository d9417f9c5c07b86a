// Dialogs that scripts build: their events are the program's routines, bound by name; a dialog or
// control a script kept after its dialog closed is refused with a script error; freeing the
// engine cancels the dialogs its program opened while their handlers can still run.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/reapersdk.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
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
{ }
)";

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

} // namespace
} // namespace qev::ext::testing
