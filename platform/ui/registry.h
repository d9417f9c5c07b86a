// The process's registry of top-level windows: found by class (and title), and reached with a
// copy-data message (a kind number and bytes) served on the window's own UI thread. A sender
// never waits longer than its time-out, so a hung window cannot hang the sender.
#pragma once

#include "platform/ui/runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qev::platform::ui {

class WindowRegistry {
public:
  using WindowId = std::uint64_t;
  // Runs on the window's UI thread; its result is the message's answer.
  using CopyDataHandler = std::function<LResult(std::uintptr_t kind, const std::string& data)>;

  WindowId Register(std::string className, std::string title, UiRuntime& ui,
                    CopyDataHandler onCopyData);
  void Unregister(WindowId window);
  // The first window of the class (and of the title, when one is given); 0 when none.
  WindowId Find(std::string_view className, std::string_view title = {}) const;

  // The answer, or nothing when the window is gone, its UI thread stopped, the handler failed
  // or no answer came within `timeout` on the window's clock.
  std::optional<LResult> SendCopyData(WindowId window, std::uintptr_t kind, std::string data,
                                      Duration timeout);

private:
  struct Entry {
    std::string className;
    std::string title;
    UiRuntime* ui;
    CopyDataHandler onCopyData;
  };
  mutable std::mutex fLock;
  std::map<WindowId, Entry> fWindows;
  WindowId fNext = 1;
};

} // namespace qev::platform::ui
