// A UI thread for tests that run the real session thread: synchronous calls queue here and run
// when the test's own thread pumps them.
#pragma once

#include "client/services/request.thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace qev::client::testing {

class UiQueueHost : public TSessionHost {
public:
  void Synchronize(const std::function<void()>& call) override {
    if (std::this_thread::get_id() == fUiThread) {
      call();
      return;
    }
    std::promise<void> done;
    {
      std::lock_guard guard(fLock);
      fQueue.push_back({&call, &done});
    }
    fArrived.notify_all();
    done.get_future().wait();
  }

  void ProcessPending() override {
    for (;;) {
      Entry entry;
      {
        std::lock_guard guard(fLock);
        if (fQueue.empty()) {
          return;
        }
        entry = fQueue.front();
        fQueue.pop_front();
      }
      (*entry.call)();
      entry.done->set_value();
    }
  }

  // Runs the queued calls until `done` holds; false when that took longer than `patience` (a
  // safety net against a hang, not a timing of the test).
  template <class Done>
  bool PumpUntil(Done done, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!done()) {
      {
        std::unique_lock lock(fLock);
        fArrived.wait_for(lock, std::chrono::milliseconds(20), [this] { return !fQueue.empty(); });
      }
      ProcessPending();
      if (std::chrono::steady_clock::now() > giveUp) {
        return done();
      }
    }
    return true;
  }

private:
  struct Entry {
    const std::function<void()>* call = nullptr;
    std::promise<void>* done = nullptr;
  };
  std::thread::id fUiThread = std::this_thread::get_id();
  std::mutex fLock;
  std::condition_variable fArrived;
  std::deque<Entry> fQueue;
};

} // namespace qev::client::testing
