#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"
#include "platform/win_sim.h"
#include "tests/extension/host/beep_counter.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

using namespace std::chrono_literals;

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

  void Set(std::string_view name, const TConfigValue& value) {
    conf->Sections("main").SetParams(name, value);
  }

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
  EXPECT_TRUE(IsKeyBounce(LastPressTime + 4ms));
  EXPECT_FALSE(IsKeyBounce(LastPressTime + 5ms));
  Set("rate_multipress", 4); // fastest
  EXPECT_EQ(MultipressInterval(), 150);
  EXPECT_FALSE(WithinMultipressInterval(LastPressTime + 160ms));
  Set("rate_multipress", 0); // slowest
  EXPECT_TRUE(WithinMultipressInterval(LastPressTime + 499ms));
  EXPECT_FALSE(WithinMultipressInterval(LastPressTime + 500ms));
  conf.reset(); // without settings the defaults hold
  EXPECT_EQ(MultipressInterval(), 300);
  EXPECT_EQ(LongPressSensitivity(), 3);
}

TEST_F(TimingTest, SleepRunsTimersAndEndsAtItsDeadline) {
  auto& sys = fSim.System();
  int ticks = 0;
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
  EXPECT_LT(Now() - start, 200ms);
  Unloading = false;
}

TEST_F(TimingTest, BeepIsSilentWhenMutedOrSwitchedOff) {
  testing::TBeepCounter shell;
  Beep();
  static bool muted = true;
  SpeechMuted = [] { return muted; };
  Beep();
  muted = false;
  Set("beep_enabled", false);
  Beep();
  Set("beep_enabled", true);
  Beep();
  SpeechMuted = nullptr;
  EXPECT_EQ(shell.Beeps, 2);
}

TEST_F(TimingTest, MainViewsAreKnownByTheirClassName) {
  auto& sys = fSim.System();
  const auto proc = [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
    return platform::LResult{0};
  };
  EXPECT_TRUE(IsReaperMainView(sys.CreateHiddenWindow("REAPERTrackListWindow", proc)));
  EXPECT_FALSE(IsReaperMainView(sys.CreateHiddenWindow("reapertracklistwindow", proc)));
  EXPECT_FALSE(IsReaperMainView(nullptr));
}

} // namespace
} // namespace qev::ext
