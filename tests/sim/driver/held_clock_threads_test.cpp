// The driven client's clock: a loop that waits on it serves what other threads post without
// moving the time past its timers; a release lets the loop run them up to its end and no further.
#include "platform/win_sim.h"
#include "sim/driver/held_clock.h"

#include <gtest/gtest.h>
#include <thread>

namespace qev::sim {
namespace {

using std::chrono::milliseconds;
constexpr std::uint32_t Posted = platform::WmUser + 7;

TEST(HeldClock, ALoopServesPostsWithoutPassingItsTimersUntilTheTimeIsReleased) {
  HeldClock clock;
  platform::SimWindowSystem windows(&clock);
  int ticks = 0;
  int posts = 0;
  const platform::Hwnd window = windows.CreateHiddenWindow(
      "w", [&](platform::Hwnd, std::uint32_t message, platform::WParam, platform::LParam) {
        if (message == Posted) {
          ++posts;
          windows.PostQuitMessage(0);
        }
        return platform::LResult{0};
      });
  ASSERT_TRUE(windows.SetTimer(window, 1, milliseconds(100),
                               [&](platform::Hwnd, std::uintptr_t) { ++ticks; }));
  const platform::TimePoint start = clock.Now();

  // The loop waits for its timer, which a manual clock would reach at once; the post from
  // another thread is served instead, and the time stands.
  std::thread poster([&] { windows.PostWindowMessage(window, Posted, 0, 0); });
  windows.RunMessageLoop();
  poster.join();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(clock.Now(), start);

  clock.Release(start + milliseconds(250));
  windows.RunUntil(start + milliseconds(250));
  clock.Hold();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(clock.Now(), start + milliseconds(250));
  windows.RunUntilIdle();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(clock.Now(), start + milliseconds(250));
}

} // namespace
} // namespace qev::sim
