// The UI runtime on one thread, in virtual time: deferred calls, timers and modal loops.
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

using namespace std::chrono_literals;

// Runs the UI runtime against a simulated window system whose clock moves only in virtual time, so
// waits cost nothing and times can be compared exactly. Most tests queue calls, post messages or
// set timers, let a loop run, and then compare the order in which lambdas wrote to the shared log.
// The modal tests check results and nesting, and the last one calls Synchronize without running a
// loop.
class UiRuntimeTest : public ::testing::Test {
protected:
  // Must stay ahead of the runtime, which is built on its window system: members are built in this
  // order and destroyed in reverse.
  ScopedSimWindowSystem fSim;
  UiRuntime fUi{fSim.System()};
  std::vector<std::string> fLog;
};

TEST_F(UiRuntimeTest, DeferredCallsRunAfterTheCurrentMessageInOrder) {
  const Hwnd window = fSim.System().CreateHiddenWindow("w", [&](Hwnd, std::uint32_t, WParam,
                                                                 LParam) {
    fUi.Queue([&] { fLog.push_back("deferred 1"); });
    fUi.Queue([&] { fLog.push_back("deferred 2"); });
    // Logged after both calls were queued yet expected first: queuing doesn't run them inside the
    // handler.
    fLog.push_back("message");
    return LResult{0};
  });
  fSim.System().PostWindowMessage(window, WmUser, 0, 0);
  fSim.System().RunUntilIdle();
  EXPECT_EQ(fLog, (std::vector<std::string>{"message", "deferred 1", "deferred 2"}));
}

TEST_F(UiRuntimeTest, ACallTakesBackItsOtherQueuedCopies) {
  int refreshes = 0;
  const auto* const refreshTag = &refreshes;
  const std::function<void()> refresh = [&] {
    // The first refresh drops the two copies still waiting. The untagged call stays, so four
    // queued calls leave two log entries.
    fUi.RemoveQueued(refreshTag);
    ++refreshes;
    fLog.push_back("refresh");
  };
  fUi.Queue(refresh, refreshTag);
  fUi.Queue([&] { fLog.push_back("other"); });
  fUi.Queue(refresh, refreshTag);
  fUi.Queue(refresh, refreshTag);
  EXPECT_EQ(fUi.QueuedCount(), 4u);
  fUi.ProcessMessages();
  EXPECT_EQ(fLog, (std::vector<std::string>{"refresh", "other"}));
  EXPECT_EQ(fUi.QueuedCount(), 0u);
}

TEST_F(UiRuntimeTest, ACallQueuedByADeferredCallWaitsForTheNextTurn) {
  const Hwnd window = fSim.System().CreateHiddenWindow(
      "w", [&](Hwnd, std::uint32_t, WParam, LParam) {
        fLog.push_back("message");
        return LResult{0};
      });
  fUi.Queue([&] {
    fLog.push_back("first");
    fUi.Queue([&] { fLog.push_back("queued by first"); });
    // Posted after the inner call was queued, and expected to be handled after it; a single
    // ProcessMessages gets through all three.
    fSim.System().PostWindowMessage(window, WmUser, 0, 0);
  });
  fUi.ProcessMessages();
  EXPECT_EQ(fLog, (std::vector<std::string>{"first", "queued by first", "message"}));
}

TEST_F(UiRuntimeTest, AFailingDeferredCallDoesNotStopTheQueue) {
  // The exception must not leave ProcessMessages either, or the test would fail there.
  fUi.Queue([] { throw std::runtime_error("broken"); });
  fUi.Queue([&] { fLog.push_back("after"); });
  fUi.ProcessMessages();
  EXPECT_EQ(fLog, std::vector<std::string>{"after"});
}

TEST_F(UiRuntimeTest, TimersTickInVirtualTimeUntilKilled) {
  const TimePoint start = fUi.GetClock().Now();
  std::vector<Duration> ticks;
  // Declared before SetTimer because the callback needs the id that SetTimer returns; it is read
  // only at the third tick.
  UiRuntime::TimerId timer = 0;
  timer = fUi.SetTimer(30ms, [&] {
    ticks.push_back(fUi.GetClock().Now() - start);
    if (ticks.size() == 3) {
      fUi.KillTimer(timer);
    }
  });
  // A second has room for 33 ticks, so stopping at three shows that KillTimer works from within
  // the timer's own callback.
  fSim.System().RunFor(1s);
  EXPECT_EQ(ticks, (std::vector<Duration>{30ms, 60ms, 90ms}));
}

TEST_F(UiRuntimeTest, ModalLoopEndsOnItsResult) {
  ModalForm form;
  const TimePoint start = fUi.GetClock().Now();
  fUi.SetTimer(100ms, [&] { form.SetModalResult(7); });
  fUi.Queue([&] { fLog.push_back("deferred inside the modal loop"); });
  EXPECT_EQ(fUi.RunModal(form), 7);
  EXPECT_EQ(fUi.GetClock().Now() - start, 100ms);
  EXPECT_EQ(fLog, std::vector<std::string>{"deferred inside the modal loop"});
}

TEST_F(UiRuntimeTest, NestedModalLoopsEndInnerFirstAndAQuitReachesTheOuterLoop) {
  ModalForm outer;
  ModalForm inner;
  int innerResult = -1;
  // The outer loop runs this call, which queues another and enters the inner loop; that loop runs
  // the second call, which sets both results. RunModal(inner) returns 2 first, and only then can
  // the outer loop return 1.
  fUi.Queue([&] {
    fUi.Queue([&] {
      outer.SetModalResult(1); // set while the inner form is modal: waits for it
      inner.SetModalResult(2);
    });
    innerResult = fUi.RunModal(inner);
  });
  EXPECT_EQ(fUi.RunModal(outer), 1);
  EXPECT_EQ(innerResult, 2);

  ModalForm form;
  // Quit ends the modal loop with 0 rather than 5, and the code is kept for Run, which returns it.
  fUi.Queue([&] { fUi.Quit(5); });
  EXPECT_EQ(fUi.RunModal(form), 0);
  EXPECT_EQ(fUi.Run(), 5);
}

TEST_F(UiRuntimeTest, SynchronizeOnTheUiThreadRunsAtOnceAndReportsErrors) {
  const CallResult ran = fUi.Synchronize([&] { fLog.push_back("ran"); });
  EXPECT_EQ(ran.outcome, CallOutcome::Ran);
  // The exception comes back as the result, its text in error, instead of passing through to the
  // caller.
  const CallResult failed = fUi.Synchronize([] { throw std::runtime_error("no such room"); });
  EXPECT_EQ(failed.outcome, CallOutcome::Failed);
  EXPECT_EQ(failed.error, "no such room");
  const auto value = fUi.SynchronizeValue([] { return 42; });
  EXPECT_EQ(value.value, 42);
}

} // namespace
} // namespace qev::platform::ui
