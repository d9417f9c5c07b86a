// The watchdog of the script-running fuzz targets: halts the running engine once its time is up,
// the way a host halts a script. One thread serves every run.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace qev::client::fuzz {

class Watchdog {
public:
  Watchdog() : fThread([this] { Loop(); }) {}
  ~Watchdog() {
    {
      std::lock_guard guard(fLock);
      fQuit = true;
    }
    fWake.notify_all();
    fThread.join();
  }
  void Start(THtScriptParser* parser) {
    std::lock_guard guard(fLock);
    fParser = parser;
    fDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    fWake.notify_all();
  }
  // Whether it had to halt the run.
  bool Stop() {
    std::lock_guard guard(fLock);
    fParser = nullptr;
    return std::exchange(fFired, false);
  }

private:
  void Loop() {
    std::unique_lock lock(fLock);
    while (!fQuit) {
      if (fParser && std::chrono::steady_clock::now() >= fDeadline) {
        fParser->Halt(); // again and again: Run clears the flag when it starts
        fFired = true;
        fWake.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      if (fParser)
        fWake.wait_until(lock, fDeadline);
      else
        fWake.wait(lock);
    }
  }

  std::mutex fLock;
  std::condition_variable fWake;
  THtScriptParser* fParser = nullptr;
  std::chrono::steady_clock::time_point fDeadline;
  bool fQuit = false;
  bool fFired = false;
  std::thread fThread;
};

} // namespace qev::client::fuzz
