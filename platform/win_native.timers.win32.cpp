// The native window system's timers. The system's timer procedure carries no context, so one
// procedure of ours looks the handler up by window and timer id. A timer of the null window gets
// its id from the system, not from the caller: the table keeps both.
#include "platform/win_native.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include <windows.h>

namespace qev::platform {

namespace {

struct TimerEntry {
  HWND window = nullptr;
  std::uintptr_t id = 0; // the caller's id
  UINT_PTR systemId = 0; // the id the system's messages carry
  TimerProc proc;
};

std::mutex gTimersLock;
std::vector<TimerEntry> gTimers;

std::vector<TimerEntry>::iterator FindTimer(HWND window, std::uintptr_t id) {
  return std::find_if(gTimers.begin(), gTimers.end(),
                      [&](const TimerEntry& t) { return t.window == window && t.id == id; });
}

void CALLBACK TimerTrampoline(HWND window, UINT, UINT_PTR systemId, DWORD) {
  TimerProc proc;
  std::uintptr_t id = 0;
  {
    std::lock_guard lock(gTimersLock);
    const auto found = std::find_if(gTimers.begin(), gTimers.end(), [&](const TimerEntry& t) {
      return t.window == window && t.systemId == systemId;
    });
    if (found == gTimers.end()) {
      return;
    }
    proc = found->proc;
    id = found->id;
  }
  native::RunGuarded("timer", [&] { proc(reinterpret_cast<Hwnd>(window), id); });
}

UINT IntervalOf(std::chrono::milliseconds interval) {
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(interval.count(), USER_TIMER_MINIMUM,
                                                             USER_TIMER_MAXIMUM);
  return static_cast<UINT>(ms);
}

} // namespace

namespace native {

void ForgetTimersOf(Hwnd window) {
  std::lock_guard lock(gTimersLock);
  std::erase_if(gTimers, [&](const TimerEntry& t) {
    return window != nullptr && t.window == reinterpret_cast<HWND>(window);
  });
}

} // namespace native

bool NativeWindowSystem::SetTimer(Hwnd window, std::uintptr_t timerId,
                                  std::chrono::milliseconds interval, TimerProc proc) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  std::lock_guard lock(gTimersLock);
  const auto existing = FindTimer(hwnd, timerId);
  // Without a handler the tick goes to the window procedure, as a plain WM_TIMER.
  const TIMERPROC systemProc = proc ? &TimerTrampoline : nullptr;
  UINT_PTR requested = timerId;
  if (hwnd == nullptr) {
    requested = existing != gTimers.end() ? existing->systemId : 0;
  }
  const UINT_PTR result = ::SetTimer(hwnd, requested, IntervalOf(interval), systemProc);
  if (result == 0) {
    return false;
  }
  TimerEntry entry{hwnd, timerId, hwnd != nullptr ? timerId : result, std::move(proc)};
  if (existing != gTimers.end()) {
    *existing = std::move(entry);
  } else {
    gTimers.push_back(std::move(entry));
  }
  return true;
}

bool NativeWindowSystem::KillTimer(Hwnd window, std::uintptr_t timerId) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  UINT_PTR systemId = timerId;
  {
    std::lock_guard lock(gTimersLock);
    const auto found = FindTimer(hwnd, timerId);
    if (found != gTimers.end()) {
      systemId = found->systemId;
      gTimers.erase(found);
    } else if (hwnd == nullptr) {
      return false;
    }
  }
  return ::KillTimer(hwnd, systemId) != FALSE;
}

} // namespace qev::platform
