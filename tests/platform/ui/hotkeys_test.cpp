// System-wide hot keys as the person at the display meets them: a combination a window holds
// reaches it while another program has the keyboard focus, with the lock keys on or off; one
// let go reaches it no more; one another program (or another window) holds is refused, and the
// window's hot keys go with it. The same tests run on every display (see system_keyboard.h).
#include "platform/ui/controls.h"
#include "platform/ui/hotkeys.h"
#include "platform/ui/shortcuts.h"
#include "platform/win_sim.h"
#include "tests/platform/ui/system_keyboard.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qev::platform::ui {
namespace {

constexpr int VkF1 = 0x70, VkF2 = 0x71;

class HotKeysTest : public ::testing::Test {
protected:
  int Count(int id) const {
    return static_cast<int>(std::count(fPressed.begin(), fPressed.end(), id));
  }

  ScopedSimWindowSystem fSim;
  Form fWindow;
  std::vector<int> fPressed;
  WindowHotKeys fKeys{fWindow, [this](int id) { fPressed.push_back(id); }};
  std::unique_ptr<testing::SystemKeyboard> fKeyboard = testing::SystemKeyboard::ForDisplay();
};

TEST_F(HotKeysTest, AHeldCombinationReachesItsWindowWhileAnotherProgramHasTheFocus) {
  const int play = ScCtrl | ScShift | VkF1;
  const int stop = ScAlt | VkF2;
  ASSERT_EQ(fKeys.Register(0xC001, play), HotKeyStatus::Registered);
  ASSERT_EQ(fKeys.Register(0xC002, stop), HotKeyStatus::Registered);
  fKeyboard->FocusAnotherProgram();
  const struct {
    const char* locks;
    bool toggle;
  } cases[] = {{"CapsLock and NumLock off", false},
               {"CapsLock and NumLock on", true},
               {"both off again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locks);
    if (c.toggle) {
      fKeyboard->ToggleLocks();
    }
    fPressed.clear();
    fKeyboard->Press(play);
    fKeyboard->Press(stop);
    ASSERT_TRUE(fKeyboard->Deliver([&] { return fPressed.size() >= 2; }));
    EXPECT_EQ(fPressed, (std::vector<int>{0xC001, 0xC002}));
  }
  // Let go, the combination is an ordinary key of the focus again; the other still reports,
  // after where the first would have.
  fKeys.Unregister(0xC001);
  EXPECT_FALSE(fKeys.Holds(0xC001));
  fPressed.clear();
  fKeyboard->Press(play);
  fKeyboard->Press(stop);
  ASSERT_TRUE(fKeyboard->Deliver([&] { return Count(0xC002) == 1; }));
  EXPECT_EQ(fPressed, (std::vector<int>{0xC002}));
  // An id registered anew lets its old combination go.
  ASSERT_EQ(fKeys.Register(0xC002, play), HotKeyStatus::Registered);
  fPressed.clear();
  fKeyboard->Press(stop);
  fKeyboard->Press(play);
  ASSERT_TRUE(fKeyboard->Deliver([&] { return !fPressed.empty(); }));
  EXPECT_EQ(fPressed, (std::vector<int>{0xC002}));
}

TEST_F(HotKeysTest, ACombinationHeldElsewhereIsRefusedAndAWindowsKeysGoWithIt) {
  const int quit = ScCtrl | ScAlt | 'Q';
  ASSERT_TRUE(fKeyboard->HoldElsewhere(quit));
  EXPECT_EQ(fKeys.Register(1, quit), HotKeyStatus::Taken);
  EXPECT_FALSE(fKeys.Holds(1));
  EXPECT_EQ(fKeys.Register(2, ScCtrl), HotKeyStatus::NotAKey);

  const int play = ScCtrl | ScShift | 'P';
  ASSERT_EQ(fKeys.Register(3, play), HotKeyStatus::Registered);
  Form other;
  std::vector<int> otherPressed;
  {
    WindowHotKeys otherKeys(other, [&](int id) { otherPressed.push_back(id); });
    EXPECT_EQ(otherKeys.Register(4, play), HotKeyStatus::Taken) << "another window of ours";
    fKeys.Unregister(3);
    ASSERT_EQ(otherKeys.Register(4, play), HotKeyStatus::Registered);
  }
  // Freed, the other window's hold is gone: the combination is free and reaches this one.
  ASSERT_EQ(fKeys.Register(5, play), HotKeyStatus::Registered);
  fKeyboard->FocusAnotherProgram();
  fKeyboard->Press(play);
  ASSERT_TRUE(fKeyboard->Deliver([&] { return !fPressed.empty(); }));
  EXPECT_EQ(fPressed, (std::vector<int>{5}));
  EXPECT_TRUE(otherPressed.empty());
}

} // namespace
} // namespace qev::platform::ui
