// The simulated REAPER's keyboard: the KEY lines of reaper-kb.ini, a bound key running its action
// through the extensions' command hooks, and the track navigation actions.
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keyboard.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace qev::sim {
namespace {

TEST(SimKeyboardTest, OnlyWellFormedKeyLinesBecomeBindings) {
  const auto bindings = ParseKeyBindings("KEY 1 116 40285 0\r\n"
                                         "ACT 0 0 \"x\" \"y\" 40001\n"
                                         "KEY 9 36 _QEV_NEXT 32060\n"
                                         "KEY x 36 40001 0\n"
                                         "KEY 1 37\n"
                                         "SCR 4 0 a \"b\" c.lua\n");
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].Key, 116);
  EXPECT_EQ(bindings[0].Command, "40285");
  EXPECT_EQ(bindings[1].Flags, 9);
  EXPECT_EQ(bindings[1].Command, "_QEV_NEXT");
  EXPECT_EQ(bindings[1].Section, 32060);
}

bool gHooked = false;
bool HookTakingNothing(int, int) {
  gHooked = true;
  return false;
}

TEST(SimKeyboardTest, ABoundKeyRunsItsActionThroughTheHooksAndMovesTheTrackSelection) {
  platform::ScopedSimWindowSystem sim;
  ResetActions();
  ResetSession();
  SimProject& project = Session().CurrentProject();
  for (int i = 0; i < 3; ++i) {
    project.InsertTrack(i);
  }
  const common::testing::TTempFolder temp("qev-sim-keyboard-");
  const auto& folder = temp.Path();
  { std::ofstream(folder / "reaper-kb.ini") << "KEY 1 116 40285 0\nKEY 5 116 40286 0\n"; }
  SimReaper reaper({});
  reaper.PluginInfo()->Register("hookcommand", reinterpret_cast<void*>(&HookTakingNothing));
  const SimKeyboard keyboard(reaper, folder.string());
  sim.System().SetFocus(reaper.TrackView());
  const auto press = [&sim](bool shift) {
    if (shift) {
      sim.System().InjectKey(0x10, true);
    }
    sim.System().InjectKey(0x74, true);
    sim.System().InjectKey(0x74, false);
    if (shift) {
      sim.System().InjectKey(0x10, false);
    }
    sim.System().RunUntilIdle();
  };
  const auto selected = [&project] {
    int index = -1;
    for (const auto& track : project.Tracks) {
      if (track->Info("I_SELECTED") != 0) {
        index = track->Index();
      }
    }
    return index;
  };
  press(false);
  EXPECT_TRUE(gHooked);
  EXPECT_EQ(selected(), 0);
  press(false);
  press(false);
  press(false);
  EXPECT_EQ(selected(), 2); // stays at the last track
  press(true);
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(reaper.ActionsRun().size(), 5u);
  ResetSession();
  std::filesystem::remove_all(folder);
}

int gAnswer = 0;
std::vector<platform::Hwnd> gAsked;
int Accelerator(ext::TMsg* msg, ext::TAcceleratorRecord*) {
  gAsked.push_back(msg->hwnd);
  return gAnswer;
}

// As REAPER does, a registered accelerator sees each key-down first: -1 gives the key to the
// window and 1 eats it, both keeping the binding from running; 0 leaves it to the binding.
TEST(SimKeyboardTest, ARegisteredAcceleratorSeesKeyDownsBeforeTheBindings) {
  platform::ScopedSimWindowSystem sim;
  ResetActions();
  const common::testing::TTempFolder temp("qev-sim-accelerator-");
  { std::ofstream(temp.Path() / "reaper-kb.ini") << "KEY 1 40 40285 0\n"; }
  SimReaper reaper({});
  const SimKeyboard keyboard(reaper, temp.Path().string());
  ext::TAcceleratorRecord record{&Accelerator, true, nullptr};
  reaper.PluginInfo()->Register("accelerator", &record);
  const platform::Hwnd list = reaper.WindowNamed("listview");
  sim.System().SetFocus(list);
  for (const int answer : {-1, 1, 0}) {
    gAnswer = answer;
    sim.System().InjectKey(0x28, true);
    sim.System().InjectKey(0x28, false);
    sim.System().RunUntilIdle();
    EXPECT_EQ(reaper.ActionsRun().size(), answer == 0 ? 1u : 0u) << answer;
  }
  EXPECT_EQ(gAsked, (std::vector<platform::Hwnd>{list, list, list}));
  reaper.PluginInfo()->Register("-accelerator", &record);
  sim.System().InjectKey(0x28, true);
  sim.System().RunUntilIdle();
  EXPECT_EQ(gAsked.size(), 3u);
  EXPECT_EQ(reaper.ActionsRun().size(), 2u);
}

} // namespace
} // namespace qev::sim
