// The UI runtime with worker threads, in virtual time: synchronous calls served while the UI
// thread waits, calls refused once the UI thread stopped, sleeps ended by a stop or by the
// clock, end handlers on the UI thread.
#include "platform/ui/runtime.h"
#include "platform/ui/registry.h"
#include "platform/ui/worker.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qev::platform::ui {
namespace {

using namespace std::chrono_literals;

class UiRuntimeThreadsTest : public ::testing::Test {
protected:
  ScopedSimWindowSystem fSim;
  UiRuntime fUi{fSim.System()};
};

TEST_F(UiRuntimeThreadsTest, AWorkersSynchronousCallIsServedWhileTheUiThreadWaits) {
  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  CallValue<int> answer;
  CallResult failure;
  auto worker = Worker::Start(fUi, [&](Worker& self) {
    answer = self.Ui().SynchronizeValue([&] {
      ranOn = std::this_thread::get_id();
      return 42;
    });
    failure = self.Synchronize([] { throw std::runtime_error("window is gone"); });
  });
  ASSERT_NE(worker, nullptr);
  ASSERT_TRUE(worker->WaitFor());
  EXPECT_EQ(ranOn, uiThread);
  EXPECT_EQ(answer.result.outcome, CallOutcome::Ran);
  EXPECT_EQ(answer.value, 42);
  EXPECT_EQ(failure.outcome, CallOutcome::Failed);
  EXPECT_EQ(failure.error, "window is gone");
}

TEST_F(UiRuntimeThreadsTest, ASynchronousCallIsServedByTheMessageLoop) {
  auto worker = Worker::Start(fUi, [&](Worker& self) {
    self.Synchronize([&] { fUi.Quit(3); });
  });
  EXPECT_EQ(fUi.Run(), 3);
}

TEST_F(UiRuntimeThreadsTest, ACallToAStoppedUiThreadComesBackNotRun) {
  CallResult pending;
  CallResult later;
  auto worker = Worker::Start(fUi, [&](Worker& self) {
    pending = self.Synchronize([] {});
    later = self.Synchronize([] {});
  });
  // Nothing serves the first call: the UI thread looks on until it waits, then stops.
  while (fUi.WaitingCalls() == 0) {
    std::this_thread::yield();
  }
  fUi.Stop();
  worker.reset(); // joins
  EXPECT_EQ(pending.outcome, CallOutcome::NotRun);
  EXPECT_EQ(later.outcome, CallOutcome::NotRun);
}

TEST_F(UiRuntimeThreadsTest, AStopEndsAWorkersSleepEarly) {
  const TimePoint start = fUi.GetClock().Now();
  std::atomic<bool> slept{true};
  TimePoint wokeAt{};
  bool endRanOnUi = false;
  auto worker = Worker::Start(
      fUi,
      [&](Worker& self) {
        slept = self.SleepUntil(start + 10s);
        wokeAt = self.Ui().GetClock().Now();
      },
      [&] { endRanOnUi = fUi.OnUiThread(); });
  fSim.System().RunFor(1s);
  EXPECT_FALSE(worker->Finished()); // ten virtual seconds have not passed
  worker->RequestStop();
  ASSERT_TRUE(worker->WaitFor());
  EXPECT_FALSE(slept);
  EXPECT_LT(wokeAt, start + 10s);
  EXPECT_FALSE(endRanOnUi); // queued, not run yet
  fUi.ProcessMessages();
  EXPECT_TRUE(endRanOnUi);
}

TEST_F(UiRuntimeThreadsTest, ASleepEndsWhenTheLoopMovesTheClockPastIt) {
  const TimePoint start = fUi.GetClock().Now();
  std::atomic<bool> slept{false};
  auto worker =
      Worker::Start(fUi, [&](Worker& self) { slept = self.SleepUntil(start + 5s); });
  fSim.System().RunFor(6s);
  ASSERT_TRUE(worker->WaitFor());
  EXPECT_TRUE(slept);
  EXPECT_FALSE(worker->StopRequested());
}

// A worker whose wake-up is handed to the UI thread: the loop's jump towards its own timer stops
// at the worker's moment and waits for what the worker queues, which runs at that moment; without
// work held by the starter, the loop could pass the moment before the worker's sleep began.
TEST_F(UiRuntimeThreadsTest, AJumpStopsAtASleepThatEndsInWorkAndWaitsForItsResult) {
  const TimePoint start = fUi.GetClock().Now();
  std::vector<Duration> ranAt;
  std::vector<std::unique_ptr<Worker>> workers;
  for (const auto delay : {300ms, 100ms}) {
    fUi.GetClock().BeginWork();
    workers.push_back(Worker::Start(fUi, [&, delay](Worker& self) {
      const bool working = self.SleepUntilThenWork(start + delay, true);
      self.Ui().Queue([&] { ranAt.push_back(fUi.GetClock().Now() - start); });
      if (working)
        self.Ui().GetClock().EndWork();
    }));
  }
  const auto tick = fUi.SetTimer(1s, [] {});
  fSim.System().RunFor(1500ms);
  fUi.KillTimer(tick);
  EXPECT_EQ(ranAt, (std::vector<Duration>{100ms, 300ms}));
}

TEST_F(UiRuntimeThreadsTest, DestroyingAWorkerServesItsLastCallsAndJoins) {
  std::atomic<int> served{0};
  auto worker = Worker::Start(fUi, [&](Worker& self) {
    while (!self.StopRequested()) {
      self.Synchronize([&] { ++served; });
      self.Sleep(10ms);
    }
    self.Synchronize([&] { ++served; });
  });
  fSim.System().RunFor(100ms);
  worker.reset();
  EXPECT_GE(served.load(), 1);
}

TEST_F(UiRuntimeThreadsTest, DeferredCallsFromManyWorkersKeepEachWorkersOrder) {
  constexpr int PerWorker = 200;
  std::vector<int> seen[2];
  auto a = Worker::Start(fUi, [&](Worker&) {
    for (int i = 0; i < PerWorker; ++i) {
      fUi.Queue([&, i] { seen[0].push_back(i); });
    }
  });
  auto b = Worker::Start(fUi, [&](Worker&) {
    for (int i = 0; i < PerWorker; ++i) {
      fUi.Queue([&, i] { seen[1].push_back(i); });
    }
  });
  ASSERT_TRUE(a->WaitFor());
  ASSERT_TRUE(b->WaitFor());
  fUi.ProcessMessages();
  for (const auto& list : seen) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(PerWorker));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  }
}

} // namespace
} // namespace qev::platform::ui

namespace qev::platform::ui {
namespace {

TEST_F(UiRuntimeThreadsTest, ACallToAHungUiThreadGivesUpAfterItsTimeout) {
  std::atomic<bool> ran{false};
  CallResult result;
  auto worker = Worker::Start(fUi, [&](Worker& self) {
    result = self.Ui().SynchronizeFor([&] { ran = true; }, std::chrono::seconds(2));
  });
  // The UI thread is "hung": it serves nothing, only the time moves on.
  while (fUi.WaitingCalls() == 0) {
    std::this_thread::yield();
  }
  fSim.Clock().Advance(std::chrono::seconds(3));
  while (!worker->Finished()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(result.outcome, CallOutcome::TimedOut);
  EXPECT_EQ(fUi.WaitingCalls(), 0u); // taken back
  fUi.ProcessMessages();
  EXPECT_FALSE(ran);
}

TEST_F(UiRuntimeThreadsTest, CopyDataReachesAWindowByClassAndAHungOneTimesOut) {
  WindowRegistry registry;
  std::string received;
  const auto window = registry.Register("JFW", "reader", fUi, [&](std::uintptr_t kind,
                                                                  const std::string& data) {
    received = std::to_string(kind) + ":" + data;
    return LResult{1};
  });
  EXPECT_EQ(registry.Find("JFW"), window);
  EXPECT_EQ(registry.Find("JFW", "other"), 0u);
  EXPECT_EQ(registry.Find("Nothing"), 0u);

  std::optional<LResult> answered;
  std::optional<LResult> hung;
  auto worker = Worker::Start(fUi, [&](Worker&) {
    answered = registry.SendCopyData(window, 3, "hello", std::chrono::seconds(1));
  });
  ASSERT_TRUE(worker->WaitFor());
  EXPECT_EQ(answered, LResult{1});
  EXPECT_EQ(received, "3:hello");

  auto sender = Worker::Start(fUi, [&](Worker&) {
    hung = registry.SendCopyData(window, 3, "late", std::chrono::seconds(1));
  });
  while (fUi.WaitingCalls() == 0) {
    std::this_thread::yield();
  }
  fSim.Clock().Advance(std::chrono::seconds(2));
  while (!sender->Finished()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(hung, std::nullopt);
  registry.Unregister(window);
  EXPECT_EQ(registry.SendCopyData(window, 3, "gone", std::chrono::seconds(1)), std::nullopt);
}

} // namespace
} // namespace qev::platform::ui
