// A message timer of the UI thread as the controls use it: an interval, started and stopped,
// with a tick that runs on the UI thread; restarting is a stop and a start.
#pragma once

#include "platform/ui/runtime.h"

#include <functional>

namespace qev::client {

class TControlTimer {
public:
  TControlTimer(platform::ui::UiRuntime& ui, int intervalMs, std::function<void()> onTimer)
      : fUi(ui), fInterval(intervalMs), fOnTimer(std::move(onTimer)) {}
  ~TControlTimer() { Stop(); }
  TControlTimer(const TControlTimer&) = delete;
  TControlTimer& operator=(const TControlTimer&) = delete;

  bool Enabled() const { return fId != 0; }
  void SetInterval(int intervalMs) { fInterval = intervalMs; }
  void Start() {
    if (fId == 0)
      fId = fUi.SetTimer(std::chrono::milliseconds(fInterval), fOnTimer);
  }
  void Stop() {
    if (fId != 0)
      fUi.KillTimer(fId);
    fId = 0;
  }
  void Restart() {
    Stop();
    Start();
  }

private:
  platform::ui::UiRuntime& fUi;
  int fInterval;
  std::function<void()> fOnTimer;
  platform::ui::UiRuntime::TimerId fId = 0;
};

} // namespace qev::client
