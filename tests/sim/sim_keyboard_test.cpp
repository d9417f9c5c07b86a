// The simulated REAPER's keyboard: the KEY lines of reaper-kb.ini, a bound key running its action
// through the extensions' command hooks, and the track navigation actions.
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keyboard.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <utility>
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

// kbd_translateAccelerator in any key section, as REAPER does it: the key-down bound there with
// exactly the modifiers held runs its action in that section; the main sections run main actions.
struct TranslatedHook {
  static inline std::vector<std::pair<int, int>> Seen; // (section id, command)
  static inline int Taking = 0;
  static bool Hook(ext::KbdSectionInfo* section, int command, int, int, int, platform::Hwnd) {
    Seen.emplace_back(section != nullptr ? *reinterpret_cast<const int*>(section) : 0, command);
    return command == Taking;
  }
  static inline std::vector<int> Called;
  static bool OnAction(int command, int, int, int, platform::Hwnd) {
    Called.push_back(command);
    return true;
  }
};

// A key section an extension registers: REAPER's record with the callback of its actions.
struct ExtensionSection {
  std::int32_t uniqueID = 50001;
  const char* name = "mine";
  void* action_list = nullptr;
  std::int32_t action_list_cnt = 0;
  void* def_keys = nullptr;
  std::int32_t def_keys_cnt = 0;
  bool (*onAction)(int, int, int, int, platform::Hwnd) = &TranslatedHook::OnAction;
  void* reserved[32] = {};
};

TEST(SimKeyboardTest, EveryKeySectionTranslatesItsOwnBindings) {
  platform::ScopedSimWindowSystem sim;
  ResetActions();
  ResetKeySections();
  ResetSession();
  const common::testing::TTempFolder temp("qev-sim-translate-");
  {
    std::ofstream(temp.Path() / "reaper-kb.ini") << "KEY 1 116 40001 32060\n"
                                                    "KEY 9 116 40002 32060\n"
                                                    "KEY 1 117 40003 32061\n"
                                                    "KEY 1 118 40004 50001\n"
                                                    "KEY 9 120 40285 0\n";
  }
  SimReaper reaper({});
  const SimKeyboard keyboard(reaper, temp.Path().string());
  ExtensionSection mine;
  reaper.PluginInfo()->Register("accel_section", &mine);
  reaper.PluginInfo()->Register("hookcommand2", reinterpret_cast<void*>(&TranslatedHook::Hook));
  const auto translate =
      reinterpret_cast<int (*)(platform::Hwnd, ext::TMsg*, ext::KbdSectionInfo*)>(
          reaper.PluginInfo()->GetFunc("kbd_translateAccelerator"));
  const auto section = reinterpret_cast<ext::KbdSectionInfo* (*)(int)>(
      reaper.PluginInfo()->GetFunc("SectionFromUniqueID"));
  ASSERT_NE(translate, nullptr);
  TranslatedHook::Taking = 40001;
  const platform::Hwnd window = reaper.MainWindow();
  struct Case {
    int Section;
    int Key;
    bool Ctrl;
    std::uint32_t Message;
    int Answer;
    int Command; // the action run, 0 for none
    bool Taken;
  };
  const Case cases[] = {
      {32060, 0x74, false, platform::WmKeyDown, 1, 40001, true},     // F5 in the MIDI editor
      {32060, 0x74, true, platform::WmKeyDown, 1, 40002, false},     // Ctrl+F5 is another binding
      {32060, 0x74, false, platform::WmKeyUp, 0, 0, false},          // key-ups run nothing
      {32060, 0x75, false, platform::WmKeyDown, 0, 0, false},        // F6 is the event list's
      {32061, 0x75, false, platform::WmSysKeyDown, 1, 40003, false}, // system key-downs translate
      {50001, 0x76, false, platform::WmKeyDown, 1, 40004, true},     // the extension's own callback
      {0, 0x78, true, platform::WmKeyDown, 1, 40285, false},         // Ctrl+F9 in the main section
      {0, 0x78, false, platform::WmKeyDown, 0, 0, false},            // without Ctrl: unbound
      {0, 0x20, false, platform::WmKeyDown, 1, 40044, false},        // REAPER's own Space
  };
  for (const Case& c : cases) {
    if (c.Ctrl) {
      sim.System().InjectKey(0x11, true);
      sim.System().RunUntilIdle();
    }
    const std::size_t before = reaper.ActionsRun().size();
    ext::TMsg msg{window, c.Message, static_cast<platform::WParam>(c.Key), 0, 0, 0, 0};
    EXPECT_EQ(translate(window, &msg, c.Section == 0 ? nullptr : section(c.Section)), c.Answer)
        << c.Section << " " << c.Key;
    if (c.Command == 0) {
      EXPECT_EQ(reaper.ActionsRun().size(), before) << c.Section << " " << c.Key;
    } else {
      ASSERT_EQ(reaper.ActionsRun().size(), before + 1) << c.Section << " " << c.Key;
      EXPECT_EQ(reaper.ActionsRun().back().Command, c.Command);
      EXPECT_EQ(reaper.ActionsRun().back().Section, c.Section);
      EXPECT_EQ(reaper.ActionsRun().back().TakenByHook, c.Taken) << c.Command;
    }
    if (c.Ctrl) {
      sim.System().InjectKey(0x11, false);
      sim.System().RunUntilIdle();
    }
  }
  // The other sections' actions reached the second hook with their own section; the extension's
  // section called back for the one no hook took.
  EXPECT_EQ(
      TranslatedHook::Seen,
      (std::vector<std::pair<int, int>>{
          {32060, 40001}, {32060, 40002}, {32061, 40003}, {50001, 40004}, {0, 40285}, {0, 40044}}));
  EXPECT_EQ(TranslatedHook::Called, (std::vector<int>{40004}));
  reaper.PluginInfo()->Register("-accel_section", &mine);
}

} // namespace
} // namespace qev::sim
