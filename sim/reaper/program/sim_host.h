// The window system qev-sim runs REAPER's side in. On Linux it is the simulated one on a manual
// clock, so a run takes no real time; on Windows it is the system's own (REAPER's main window is
// a real hidden window), with message boxes answered instead of shown, because nobody is there
// to click them.
#pragma once

#include "platform/win_sim.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::sim {

class SimHost {
public:
  // Installs the host's window system as the process's; the destructor puts the default back.
  // With `realTime` the simulated one runs on the real clock (a display's user is there).
  static std::unique_ptr<SimHost> Install(bool realTime = false);
  virtual ~SimHost() = default;

  // Runs the UI loop for `span` (virtual time on Linux, real time on Windows), messages posted
  // before the call first.
  virtual void RunFor(std::chrono::milliseconds span) = 0;
  virtual void RunUntilIdle() = 0;
  // "virtual" or "real": the time RunFor runs in.
  virtual const char* TimeKind() const = 0;
  virtual std::vector<platform::RecordedMessageBox> MessageBoxes() const = 0;
  // The named mutexes that exist, where the host can list them.
  virtual std::optional<std::vector<std::string>> MutexNames() const = 0;
  // The user's choice in the next pop-up menu (its 1-based item, 0 to dismiss it), and the
  // pop-up menus shown so far; false and none where the menus are the system's own.
  virtual bool QueuePopupMenuChoice(int position) = 0;
  virtual std::vector<platform::SimWindowSystem::PopupMenuShown> PopupMenus() const = 0;
};

} // namespace qev::sim
