/*
 * Checks the timing of key presses, the sleep that keeps handling messages, the beep and the
 * recognition of REAPER's main views, on a simulated window system. The code under test is steered
 * through shared globals: the settings in conf, the times of the last presses, SleepDeadline and
 * Unloading. Tests set these, call the function and restore what would outlast them.
 * SleepWithReaper adds a simulated REAPER, so a key press can travel through the accelerator to a
 * command hook that ends the sleep.
 */
#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/beep_counter.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

using namespace std::chrono_literals;

// Registers the three settings used by these tests, with "normal" rates and the beep switched on
// as defaults. The settings manager is global, so the destructor drops it before the next test.
class TimingTest : public ::testing::Test {
protected:
  TimingTest() {
    conf = std::make_unique<TConfigManager>("qev");
    TConfigSection& main = conf->Sections("main");
    main.RegisterParam("rate_multipress", cpEnum, 2)
        .addEnums({"slowest", "slow", "normal", "fast", "fastest"});
    main.RegisterParam("sensitivity_longpress", cpEnum, 1)
        .addEnums({"minimum", "normal", "maximum"});
    main.RegisterParam("beep_enabled", cpBool, true);
  }
  ~TimingTest() override { conf.reset(); }

  // Changes a registered setting; the tests use it between calls to move a threshold.
  void Set(std::string_view name, const TConfigValue& value) {
    conf->Sections("main").SetParams(name, value);
  }

  // A member is built before the constructor's body and destroyed after the destructor's body, so
  // the simulated system is there for as long as the settings are.
  platform::ScopedSimWindowSystem fSim;
  platform::TimePoint Now() const { return platform::Now(); }
};

TEST_F(TimingTest, LongPressThresholdFollowsTheSetting) {
  KeyDownTime = Now();
  struct Case {
    int sensitivity;
    std::chrono::milliseconds held;
    bool expected;
  };
  // The thresholds are 200 ms at sensitivity 2, 300 at 1 and 400 at 0. A key held for exactly the
  // threshold already counts as a long press. The times are calculated from the key-down time, so
  // nothing waits.
  const Case cases[] = {{2, 200ms, true}, {2, 199ms, false}, {0, 399ms, false},
                        {0, 400ms, true}, {1, 300ms, true},  {1, 299ms, false}};
  for (const auto& c : cases) {
    Set("sensitivity_longpress", c.sensitivity);
    EXPECT_EQ(IsLongPress(KeyDownTime + c.held), c.expected)
        << c.sensitivity << " " << c.held.count();
  }
}

TEST_F(TimingTest, BouncesAndMultiplePressesAreMeasuredFromThePreviousPress) {
  LastPressTime = Now();
  // A second press within less than 5 ms is a bounce; one at exactly 5 ms is a real press.
  EXPECT_TRUE(IsKeyBounce(LastPressTime + 4ms));
  EXPECT_FALSE(IsKeyBounce(LastPressTime + 5ms));
  Set("rate_multipress", 4); // fastest
  EXPECT_EQ(MultipressInterval(), 150);
  EXPECT_FALSE(WithinMultipressInterval(LastPressTime + 160ms));
  Set("rate_multipress", 0); // slowest
  // At the slowest rate the interval is 500 ms and its end is excluded: 499 is inside, 500 is not.
  EXPECT_TRUE(WithinMultipressInterval(LastPressTime + 499ms));
  EXPECT_FALSE(WithinMultipressInterval(LastPressTime + 500ms));
  conf.reset(); // without settings the defaults hold
  EXPECT_EQ(MultipressInterval(), 300);
  EXPECT_EQ(LongPressSensitivity(), 3);
}

TEST_F(TimingTest, SleepRunsTimersAndEndsAtItsDeadline) {
  auto& sys = fSim.System();
  int ticks = 0;
  // A timer of 30 ms falls due at 30, 60 and 90 ms, so three ticks show that timers keep running
  // during a sleep of 100 ms.
  sys.SetTimer(nullptr, 1, 30ms, [&](platform::Hwnd, std::uintptr_t) { ++ticks; });
  const auto start = Now();
  sleep(100);
  EXPECT_GE(Now() - start, 100ms);
  EXPECT_LT(Now() - start, 120ms);
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimingTest, SleepEndsWhenACommandArrivesOrTheExtensionUnloads) {
  auto& sys = fSim.System();
  sys.SetTimer(nullptr, 1, 40ms, [](platform::Hwnd, std::uintptr_t) {
    SleepDeadline = {}; // what the command hooks do
  });
  const auto start = Now();
  sleep(10000);
  EXPECT_LT(Now() - start, 100ms);

  sys.SetTimer(nullptr, 1, 20ms, [](platform::Hwnd, std::uintptr_t) { Unloading = true; });
  sleep(10000);
  // Measured from the start of the first sleep, so both sleeps together must end within 200 ms
  // although each was asked to last ten seconds.
  EXPECT_LT(Now() - start, 200ms);
  // The flag is global and would cut short the sleeps of later tests.
  Unloading = false;
}

TEST_F(TimingTest, BeepIsSilentWhenMutedOrSwitchedOff) {
  testing::TBeepCounter shell;
  Beep();
  // A static variable can be read by the lambda without a capture, and changing it later changes
  // the answer.
  static bool muted = true;
  SpeechMuted = [] { return muted; };
  Beep();
  muted = false;
  Set("beep_enabled", false);
  Beep();
  Set("beep_enabled", true);
  Beep();
  SpeechMuted = nullptr;
  // The first call beeps because no mute check is set yet, and the last because speech is not
  // muted and the setting is on again. The two between are stopped by the mute and by the setting.
  EXPECT_EQ(shell.Beeps, 2);
}

TEST_F(TimingTest, MainViewsAreKnownByTheirClassNotTheirTitle) {
  auto& sys = fSim.System();
  const auto proc = [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
    return platform::LResult{0};
  };
  const platform::Hwnd trackView =
      sys.CreateWindowOfClass("REAPERTrackListWindow", "trackview", proc);
  EXPECT_EQ(GetWindowClassName(trackView), "REAPERTrackListWindow");
  EXPECT_EQ(sys.GetWindowName(trackView), "trackview");
  EXPECT_TRUE(IsReaperMainView(trackView));
  for (const char* name :
       {"REAPERTimeDisplay", "REAPERTCPDisplay", "REAPERstatusdisp", "REAPERtrackvu"}) {
    EXPECT_TRUE(IsReaperMainView(sys.CreateWindowOfClass(name, "", proc))) << name;
  }
  // A window titled like a main view is none, nor is a class that differs in case.
  const platform::Hwnd titled = sys.CreateHiddenWindow("REAPERTrackListWindow", proc);
  EXPECT_EQ(GetWindowClassName(titled), "QevHiddenWindow");
  EXPECT_FALSE(IsReaperMainView(titled));
  EXPECT_FALSE(IsReaperMainView(sys.CreateWindowOfClass("reapertracklistwindow", "", proc)));
  EXPECT_FALSE(IsReaperMainView(nullptr));
  // The name is what a 64-character buffer holds, trimmed.
  const platform::Hwnd longClass = sys.CreateWindowOfClass(" " + std::string(70, 'x'), "", proc);
  // The buffer holds 63 characters and a terminator: the leading space and 62 letters. Trimming
  // removes the space.
  EXPECT_EQ(GetWindowClassName(longClass), std::string(62, 'x'));
  EXPECT_EQ(GetWindowClassName(nullptr), "");
}

// REAPER's shortcuts work while a script sleeps: a key pressed in one of REAPER's main views is
// offered to REAPER's accelerator translation, which runs the action; the action's command
// reaches the extension's hook, which ends the sleep.
class SleepWithReaper : public TimingTest {
protected:
  // Keeps the whole function table and then replaces the two entries that the key translation
  // needs, so the destructor can put everything back.
  SleepWithReaper() {
    fSavedApi = ReaperApi;
    bool found = true;
    ReaperApi.kbd_translateAccelerator =
        GetReaperFunc(*fReaper.PluginInfo(), "kbd_translateAccelerator", found);
    ReaperApi.SectionFromUniqueID =
        GetReaperFunc(*fReaper.PluginInfo(), "SectionFromUniqueID", found);
    fReaper.PluginInfo()->Register("hookcommand", reinterpret_cast<void*>(&EndSleep));
  }
  ~SleepWithReaper() override { ReaperApi = fSavedApi; }

  // Returning false leaves the command unhandled, so REAPER goes on to run the action, which the
  // shortcut test relies on.
  static bool EndSleep(int, int) {
    SleepDeadline = {};
    return false;
  }
  // Presses the key 100 ms into the sleep.
  void PressDuringSleep(int virtualKey) {
    fSim.System().SetTimer(nullptr, 7, 100ms, [virtualKey](platform::Hwnd, std::uintptr_t) {
      // The timer removes itself first; otherwise it would press the key again every 100 ms.
      platform::Windows().KillTimer(nullptr, 7);
      static_cast<platform::SimWindowSystem&>(platform::Windows()).InjectKey(virtualKey, true);
      static_cast<platform::SimWindowSystem&>(platform::Windows()).InjectKey(virtualKey, false);
    });
  }

  // Destroyed after the destructor's body has restored the function table, so the table does not
  // keep pointers into a simulation that is gone.
  sim::SimReaper fReaper{{}};
  TReaperApi fSavedApi;
};

TEST_F(SleepWithReaper, AShortcutPressedInTheTrackViewRunsItsActionAndEndsTheSleep) {
  sim::ResetSession();
  // The focused window decides whether a key is offered to REAPER, so the focus is set before the
  // sleep begins.
  fSim.System().SetFocus(fReaper.TrackView());
  PressDuringSleep(0x20); // Space: play
  const auto start = Now();
  sleep(5000);
  // The key arrives at 100 ms, so ending before 200 shows that the command ended the sleep, not
  // its deadline of 5000.
  EXPECT_LT(Now() - start, 200ms);
  ASSERT_EQ(fReaper.ActionsRun().size(), 1u);
  EXPECT_EQ(fReaper.ActionsRun()[0].Command, 40044);
  EXPECT_EQ(sim::Session().CurrentProject().PlayState, 1);
}

TEST_F(SleepWithReaper, KeysOutsideTheMainViewsOrNotShortcutsAreNotTranslated) {
  sim::ResetSession();
  struct Case {
    platform::Hwnd Focus;
    int Key;
  };
  const Case cases[] = {
      {fReaper.MainWindow(), 0x20}, // the main window is no main view
      {nullptr, 0x20},
      {fReaper.TrackView(), 0x41}, // "A" is no shortcut of the simulated REAPER
  };
  for (const Case& c : cases) {
    fSim.System().SetFocus(c.Focus);
    PressDuringSleep(c.Key);
    const auto start = Now();
    sleep(500);
    // The key was pressed at 100 ms without effect, so the sleep has to last its full time.
    EXPECT_GE(Now() - start, 500ms);
  }
  // The record of actions covers the whole test, so one check after the loop serves all three
  // cases.
  EXPECT_TRUE(fReaper.ActionsRun().empty());
  EXPECT_EQ(sim::Session().CurrentProject().PlayState, 0);
}

} // namespace
} // namespace qev::ext
