#include "platform/win_sim.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::platform {
namespace {

using namespace std::chrono_literals;

class WinSim : public testing::Test {
protected:
  ScopedSimWindowSystem fSim;
  SimWindowSystem& fSys = fSim.System();
  std::vector<std::string> fLog;

  Hwnd LoggingWindow(const std::string& name) {
    return fSys.CreateHiddenWindow(name, [this, name](Hwnd, std::uint32_t msg, WParam w, LParam) {
      fLog.push_back(name + ":" + std::to_string(msg) + ":" + std::to_string(w));
      return LResult{0};
    });
  }
};

TEST_F(WinSim, FreeFunctionsReachTheInstalledSystem) {
  EXPECT_EQ(&Windows(), &fSys);
  EXPECT_EQ(Now(), fSim.Clock().Now());
}

TEST_F(WinSim, PostedMessagesReachTheirWindowInOrder) {
  const Hwnd a = LoggingWindow("a");
  const Hwnd b = LoggingWindow("b");
  EXPECT_TRUE(PostWindowMessage(a, WmUser + 1, 10, 0));
  EXPECT_TRUE(PostWindowMessage(b, WmUser + 2, 20, 0));
  EXPECT_TRUE(PostWindowMessage(a, WmUser + 3, 30, 0));
  fSys.RunUntilIdle();
  EXPECT_EQ(fLog, (std::vector<std::string>{"a:1025:10", "b:1026:20", "a:1027:30"}));
}

TEST_F(WinSim, AWindowKeepsItsClassApartFromItsTitle) {
  const Hwnd own = LoggingWindow("trackview");
  const Hwnd reapers = fSys.CreateWindowOfClass("REAPERTrackListWindow", "trackview", nullptr);
  EXPECT_EQ(fSys.GetWindowClass(own), SimWindowSystem::HiddenWindowClass);
  EXPECT_EQ(fSys.GetWindowClass(reapers), "REAPERTrackListWindow");
  EXPECT_EQ(fSys.GetWindowName(reapers), "trackview");
  fSys.DestroyWindow(reapers);
  EXPECT_EQ(fSys.GetWindowClass(reapers), "");
}

TEST_F(WinSim, APumpOffersEachMessageAfterTheHooksAndDispatchesItEitherWay) {
  const Hwnd a = LoggingWindow("a");
  std::vector<std::string> offered;
  fSys.SetGetMessageHook(
      [](Message& message) {
        if (message.wParam == 2) {
          message.message = WmNull; // kept from its window, and so from the shortcuts
        }
      },
      nullptr);
  for (WParam w : {1, 2, 3}) {
    PostWindowMessage(a, WmKeyDown, w, 0);
  }
  fSys.PumpMessages([&](const Message& message) {
    offered.push_back(std::to_string(message.wParam));
    return message.wParam == 1; // a shortcut
  });
  EXPECT_EQ(offered, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(fLog, (std::vector<std::string>{"a:256:1", "a:256:3"}));
}

TEST_F(WinSim, PostingToAMissingWindowFails) {
  const Hwnd gone = LoggingWindow("gone");
  fSys.DestroyWindow(gone);
  EXPECT_FALSE(PostWindowMessage(gone, WmUser, 0, 0));
  fSys.RunUntilIdle();
  EXPECT_TRUE(fLog.empty());
}

TEST_F(WinSim, TimersFireInVirtualTimeInOrderOfTheirDeadlines) {
  const Hwnd w = LoggingWindow("w");
  const TimePoint start = fSim.Clock().Now();
  std::vector<std::pair<std::uintptr_t, Duration>> fired;
  auto record = [&](Hwnd, std::uintptr_t id) { fired.emplace_back(id, Now() - start); };
  fSys.SetTimer(w, 1, 30ms, record);
  fSys.SetTimer(w, 2, 20ms, record);
  fSys.SetTimer(w, 3, 25ms, nullptr); // no handler: the window gets WmTimer
  fSys.RunFor(60ms);
  const std::vector<std::pair<std::uintptr_t, Duration>> expected = {
      {2, 20ms}, {3, 25ms}, {1, 30ms}, {2, 40ms}, {3, 50ms}, {1, 60ms}, {2, 60ms}};
  // Timer 3 went to the window instead of a handler.
  std::vector<std::pair<std::uintptr_t, Duration>> handled;
  for (const auto& e : expected) {
    if (e.first != 3) {
      handled.push_back(e);
    }
  }
  EXPECT_EQ(fired, handled);
  EXPECT_EQ(fLog, (std::vector<std::string>{"w:275:3", "w:275:3"}));
  EXPECT_EQ(Now() - start, Duration(60ms));
}

TEST_F(WinSim, KilledTimerStopsAndSettingAgainRestarts) {
  const Hwnd w = LoggingWindow("w");
  int ticks = 0;
  fSys.SetTimer(w, 7, 10ms, [&](Hwnd window, std::uintptr_t id) {
    ++ticks;
    fSys.KillTimer(window, id); // a one-shot timer, as the start timer is used
  });
  fSys.RunFor(100ms);
  EXPECT_EQ(ticks, 1);
  fSys.SetTimer(w, 7, 10ms, [&](Hwnd, std::uintptr_t) { ++ticks; });
  fSys.SetTimer(w, 7, 50ms, [&](Hwnd, std::uintptr_t) { ticks += 100; });
  fSys.RunFor(49ms);
  EXPECT_EQ(ticks, 1);
  fSys.RunFor(1ms);
  EXPECT_EQ(ticks, 101);
}

TEST_F(WinSim, RunUntilIdleNeverMovesTheClock) {
  int ticks = 0;
  fSys.SetTimer(nullptr, 1, 5ms, [&](Hwnd, std::uintptr_t) { ++ticks; });
  const TimePoint before = Now();
  fSys.RunUntilIdle();
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(Now(), before);
  fSim.Clock().Advance(5ms);
  fSys.PumpMessages();
  EXPECT_EQ(ticks, 1);
}

// A timer whose handling takes longer than its interval (a key poll of 1 ms on a loaded machine)
// is due again as soon as it returns: a pump still ends, each due timer ticking once, and a
// bounded run ends at its deadline.
TEST_F(WinSim, ATimerSlowerThanItsIntervalEndsPumpsAndBoundedRuns) {
  int ticks = 0;
  fSys.SetTimer(nullptr, 1, 1ms, [&](Hwnd, std::uintptr_t id) {
    fSim.Clock().Advance(3ms);
    if (++ticks == 100) {
      fSys.KillTimer(nullptr, id); // the fault: without it the loop would never end
    }
  });
  fSim.Clock().Advance(1ms);
  fSys.RunUntilIdle();
  EXPECT_EQ(ticks, 1);
  const TimePoint start = Now();
  fSys.RunFor(10ms);
  // Ticks at 4, 7, 10, 13 and 16 ms: the last was due at the deadline (14 ms).
  EXPECT_EQ(ticks, 6);
  EXPECT_GE(Now() - start, Duration(10ms));
}

TEST_F(WinSim, MessageHookSeesEveryMessageAndCanKeepItFromTheWindow) {
  const Hwnd w = LoggingWindow("w");
  std::vector<std::uint32_t> seen;
  const HookHandle hook = fSys.SetGetMessageHook(
      [&](Message& m) {
        seen.push_back(m.message);
        if (m.message == WmUser + 1) {
          m.message = WmNull; // handled here
        }
      },
      nullptr);
  ASSERT_NE(hook, nullptr);
  PostWindowMessage(w, WmUser + 1, 1, 0);
  PostWindowMessage(w, WmUser + 2, 2, 0);
  PostWindowMessage(nullptr, WmUser + 3, 3, 0); // to the thread: hooks only
  fSys.RunUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WmUser + 1, WmUser + 2, WmUser + 3}));
  EXPECT_EQ(fLog, (std::vector<std::string>{"w:1026:2"}));

  EXPECT_TRUE(fSys.Unhook(hook));
  EXPECT_FALSE(fSys.Unhook(hook));
  PostWindowMessage(w, WmUser + 1, 1, 0);
  fSys.RunUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(WinSim, KeyboardHookSwallowsKeysAndKeyStateFollowsTheLoop) {
  const Hwnd w = LoggingWindow("w");
  fSys.SetFocus(w);
  constexpr int VkA = 'A', VkShift = 0x10;
  std::vector<std::pair<WParam, bool>> hooked;
  fSys.SetKeyboardHook(
      [&](WParam vk, LParam flags) {
        hooked.emplace_back(vk, (flags & KeyFlagReleased) == 0);
        return vk == VkA && fSys.GetKeyState(VkShift) < 0; // Shift+A belongs to the hook
      },
      nullptr);
  fSys.InjectKey(VkShift, true);
  EXPECT_EQ(fSys.GetKeyState(VkShift), 0) << "state changes when the loop takes the key";
  fSys.InjectKey(VkA, true);
  fSys.InjectKey(VkA, false);
  fSys.InjectKey(VkShift, false);
  fSys.InjectKey(VkA, true);
  fSys.RunUntilIdle();
  EXPECT_EQ(hooked.size(), 5u);
  // Both events of Shift+A went to the hook; the plain A reached the window.
  EXPECT_EQ(fLog, (std::vector<std::string>{"w:256:16", "w:257:16", "w:256:65"}));
  EXPECT_LT(fSys.GetKeyState(VkA), 0);
  EXPECT_GE(fSys.GetKeyState(VkShift), 0);
}

// A registered combination goes to its holder as WmHotKey whichever window has the focus (one of
// ours, another program's, none), before any keyboard hook; the focus sees only what is left.
TEST_F(WinSim, AHotKeyReachesItsHolderWhereverTheFocusIs) {
  constexpr int VkShift = 0x10, VkControl = 0x11, VkF1 = 0x70;
  const Hwnd holder = LoggingWindow("holder");
  ASSERT_TRUE(fSys.RegisterHotKey(holder, 7, ModControl | ModShift, VkF1));
  std::vector<WParam> hooked;
  fSys.SetKeyboardHook(
      [&](WParam vk, LParam flags) {
        if ((flags & KeyFlagReleased) == 0) {
          hooked.push_back(vk);
        }
        return false;
      },
      nullptr);
  const Hwnd ours = LoggingWindow("ours");
  const Hwnd reapers = fSys.CreateWindowOfClass("REAPERwnd", "REAPER", nullptr);
  const struct {
    const char* what;
    Hwnd focus;
  } cases[] = {{"another window of ours", ours}, {"another program's", reapers}, {"none", nullptr}};
  const std::string hotKey = "holder:786:7";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fSys.SetFocus(c.focus);
    fLog.clear();
    hooked.clear();
    for (const int key : {VkControl, VkShift, VkF1}) {
      fSys.InjectKey(key, true);
    }
    for (const int key : {VkF1, VkShift, VkControl}) {
      fSys.InjectKey(key, false);
    }
    fSys.RunUntilIdle();
    EXPECT_EQ(std::count(fLog.begin(), fLog.end(), hotKey), 1);
    EXPECT_EQ(std::count(fLog.begin(), fLog.end(), "ours:256:112"), 0);
    EXPECT_EQ(hooked, (std::vector<WParam>{VkControl, VkShift}));
  }
  // Another combination of the same key is an ordinary key of the focus.
  fSys.SetFocus(ours);
  fLog.clear();
  fSys.InjectKey(VkControl, true);
  fSys.InjectKey(VkF1, true);
  fSys.InjectKey(VkF1, false);
  fSys.InjectKey(VkControl, false);
  fSys.RunUntilIdle();
  EXPECT_EQ(std::count(fLog.begin(), fLog.end(), hotKey), 0);
  EXPECT_EQ(std::count(fLog.begin(), fLog.end(), "ours:256:112"), 1);
}

// A combination has one holder; it is free again once its holder lets it go or is destroyed.
TEST_F(WinSim, AHotKeyHasOneHolderUntilItIsReleasedOrItsWindowGoes) {
  constexpr unsigned VkQ = 'Q';
  const Hwnd other = fSys.CreateWindowOfClass("OtherProgram", "other", nullptr);
  const Hwnd ours = LoggingWindow("ours");
  ASSERT_TRUE(fSys.RegisterHotKey(other, 1, ModControl, VkQ));
  EXPECT_FALSE(fSys.RegisterHotKey(ours, 2, ModControl, VkQ));
  ASSERT_TRUE(fSys.RegisterHotKey(ours, 2, ModControl | ModAlt, VkQ));
  EXPECT_FALSE(fSys.RegisterHotKey(ours, 2, ModShift, VkQ)) << "the id is held";
  EXPECT_FALSE(fSys.RegisterHotKey(ours, 3, 0x4000, VkQ)) << "no such modifier";
  EXPECT_TRUE(fSys.UnregisterHotKey(other, 1));
  EXPECT_FALSE(fSys.UnregisterHotKey(other, 1));
  EXPECT_FALSE(fSys.HotKeyHolderOf(ModControl, VkQ));
  ASSERT_TRUE(fSys.RegisterHotKey(ours, 3, ModControl, VkQ));
  const auto holder = fSys.HotKeyHolderOf(ModControl, VkQ);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Window, ours);
  EXPECT_EQ(holder->Id, 3);
  fSys.DestroyWindow(ours);
  EXPECT_FALSE(fSys.HotKeyHolderOf(ModControl, VkQ));
  EXPECT_FALSE(fSys.HotKeyHolderOf(ModControl | ModAlt, VkQ));
  EXPECT_FALSE(fSys.RegisterHotKey(ours, 4, ModControl, VkQ)) << "the window is gone";
}

TEST_F(WinSim, FocusHookIsToldWhenFocusMoves) {
  const Hwnd a = LoggingWindow("a");
  const Hwnd b = LoggingWindow("b");
  std::vector<Hwnd> told;
  fSys.SetFocusEventHook([&](Hwnd focused) { told.push_back(focused); });
  fSys.SetFocus(a);
  fSys.SetFocus(a);
  fSys.SetFocus(b);
  EXPECT_EQ(told, (std::vector<Hwnd>{a, b}));
  EXPECT_EQ(fSys.GetFocus(), b);
  fSys.DestroyWindow(b);
  EXPECT_EQ(fSys.GetFocus(), nullptr);
}

// Hiding the window that has the keyboard focus hands the focus (and the front) back to the
// window focused before it in another window that still shows, as REAPER's track view gets the
// keys again when a plug-in's window hides; its keys then reach that window. A window hidden
// without the focus, or shown again, changes nothing; with no window behind, the focus stays.
TEST_F(WinSim, HidingTheFocusedWindowGivesTheFocusBackToTheWindowBehind) {
  const Hwnd main = fSys.CreateWindowOfClass(
      "REAPERwnd", "REAPER", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult{0}; });
  const Hwnd trackView = fSys.CreateChildWindow(
      main, "REAPERTrackListWindow", "trackview",
      [this](Hwnd, std::uint32_t msg, WParam w, LParam) {
        fLog.push_back("trackview:" + std::to_string(msg) + ":" + std::to_string(w));
        return LResult{0};
      });
  const Hwnd client = LoggingWindow("client");
  const Hwnd other = LoggingWindow("other");
  std::vector<Hwnd> told;
  fSys.SetFocusEventHook([&](Hwnd focused) { told.push_back(focused); });

  // Alone, a focused window hidden keeps the focus: there is nothing behind it.
  fSys.SetFocus(client);
  fSys.ShowWindow(client, 0);
  EXPECT_EQ(fSys.GetFocus(), client);

  fSys.SetFocus(trackView);
  fSys.ShowWindow(client, 5);
  fSys.SetForegroundWindow(client);
  fSys.SetFocus(client);
  fSys.ShowWindow(other, 0); // not the focused one
  EXPECT_EQ(fSys.GetFocus(), client);
  told.clear();
  fSys.ShowWindow(client, 0);
  EXPECT_EQ(fSys.GetFocus(), trackView);
  EXPECT_EQ(fSys.GetForegroundWindow(), main);
  EXPECT_EQ(told, (std::vector<Hwnd>{trackView}));
  fLog.clear();
  fSys.InjectKey(0x74, true);
  fSys.RunUntilIdle();
  EXPECT_EQ(fLog, (std::vector<std::string>{"trackview:256:116"}));

  // Shown and focused again, then hidden again: the track view once more.
  fSys.ShowWindow(client, 5);
  fSys.SetFocus(client);
  fSys.ShowWindow(client, 0);
  EXPECT_EQ(fSys.GetFocus(), trackView);
}

TEST_F(WinSim, MessageBoxesAreRecordedAndAnswered) {
  fSys.QueueMessageBoxAnswer(IdNo);
  EXPECT_EQ(fSys.ShowMessageBox(nullptr, "Save?", "Qev", MbYesNo), IdNo);
  EXPECT_EQ(fSys.ShowMessageBox(nullptr, "Again?", "Qev", MbYesNo), IdYes);
  EXPECT_EQ(fSys.ShowMessageBox(nullptr, "Done", "Qev", MbOk), IdOk);
  EXPECT_EQ(fSys.ShowMessageBox(nullptr, "Retry?", "Qev", MbRetryCancel), IdRetry);
  const auto boxes = fSys.MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "Save?");
  EXPECT_EQ(boxes[0].caption, "Qev");
  EXPECT_EQ(boxes[0].type, MbYesNo);
  EXPECT_EQ(boxes[0].answer, IdNo);
}

TEST_F(WinSim, NamedMutexLivesWhileAHandleIsOpen) {
  const MutexHandle first = fSys.CreateNamedMutex("Instance_win32");
  const MutexHandle second = fSys.CreateNamedMutex("Instance_win32");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fSys.MutexExists("Instance_win32"));
  EXPECT_FALSE(fSys.MutexExists("Instance"));
  fSys.CloseNamedMutex(first);
  EXPECT_TRUE(fSys.MutexExists("Instance_win32"));
  fSys.CloseNamedMutex(second);
  fSys.CloseNamedMutex(second); // closing twice changes nothing
  EXPECT_FALSE(fSys.MutexExists("Instance_win32"));
}

TEST_F(WinSim, QuitEndsTheLoopWithItsCode) {
  const Hwnd w = fSys.CreateHiddenWindow("w", [&](Hwnd, std::uint32_t msg, WParam, LParam) {
    if (msg == WmUser) {
      fSys.PostQuitMessage(3);
    }
    return LResult{0};
  });
  fSys.SetTimer(w, 1, 10ms, [&](Hwnd, std::uintptr_t) { PostWindowMessage(w, WmUser, 0, 0); });
  EXPECT_EQ(fSys.RunMessageLoop(), 3);
  EXPECT_EQ(Now() - TimePoint{}, Duration(10ms));
}

TEST_F(WinSim, AFailingCallbackDoesNotStopTheLoop) {
  const Hwnd w = LoggingWindow("w");
  fSys.SetGetMessageHook([](Message&) { throw std::runtime_error("hook broke"); }, nullptr);
  PostWindowMessage(w, WmUser, 1, 0);
  fSys.RunUntilIdle();
  EXPECT_EQ(fLog, (std::vector<std::string>{"w:1024:1"}));
}

} // namespace
} // namespace qev::platform
