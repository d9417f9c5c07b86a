/*
 * Exercises threads started through Thread::Start: one posts into the simulated window system
 * while the test's own thread runs the message loop, one measures the stack it was given, and one
 * lets an exception out of its body. Each test joins its thread before it reads the results, so
 * what the thread wrote is complete by then.
 */
#include "platform/thread.h"
#include "platform/win_sim.h"

#include <atomic>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif
#include <vector>

namespace qev::platform {
namespace {

TEST(WinSimThreads, PostsFromAnotherThreadReachTheUiLoopInOrder) {
  ScopedSimWindowSystem sim;
  SimWindowSystem& sys = sim.System();
  std::vector<WParam> received;
  const Hwnd main = sys.CreateHiddenWindow("main", [&](Hwnd, std::uint32_t msg, WParam w, LParam) {
    if (msg == WmUser) {
      received.push_back(w);
    } else if (msg == WmUser + 1) {
      sys.PostQuitMessage(0);
    }
    return LResult{0};
  });
  auto worker = Thread::Start(
      [&] {
        for (WParam i = 0; i < 100; ++i) {
          PostWindowMessage(main, WmUser, i, 0);
        }
        // Posted last and from the same thread, so the loop may quit only after all 100 numbers
        // were handled; an earlier quit would leave received short.
        PostWindowMessage(main, WmUser + 1, 0, 0);
      },
      WorkerStackSize);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(sys.RunMessageLoop(), 0); // waits for the worker's posts, then its quit request
  worker->Join();
  ASSERT_EQ(received.size(), 100u);
  for (WParam i = 0; i < 100; ++i) {
    EXPECT_EQ(received[i], i);
  }
}

TEST(Threads, RunWithTheStackSizeAskedFor) {
  std::size_t stack = 0;
  auto thread = Thread::Start(
      [&] {
#ifdef _WIN32
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high); // the reservation
        stack = high - low;
#else
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
#endif
      },
      WorkerStackSize);
  ASSERT_NE(thread, nullptr);
  thread->Join();
  // At least, not equal, because a system may round the requested size up.
  EXPECT_GE(stack, WorkerStackSize);
}

TEST(Threads, AnEscapingErrorEndsOnlyThatThread) {
  std::atomic<bool> after{false};
  auto failing = Thread::Start([] { throw std::runtime_error("worker broke"); }, WorkerStackSize);
  ASSERT_NE(failing, nullptr);
  failing->Join();
  // Starting another thread after the failure shows that the process survived and can still run
  // new ones.
  auto next = Thread::Start([&] { after = true; }, WorkerStackSize);
  next->Join();
  EXPECT_TRUE(after);
}

} // namespace
} // namespace qev::platform
