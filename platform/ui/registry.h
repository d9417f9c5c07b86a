// The process's registry of top-level windows: found by class (and title), and reached with a
// copy-data message (a kind number and bytes) or a plain message, served on the window's own UI
// thread. A sender never waits longer than its time-out, so a hung window cannot hang the sender.
// Where the system has top-level windows of other programs (Windows: a screen reader's), a class
// that no window of the registry has is looked for among them, and such a window is reached with
// the system's own copy-data message (the kind as its wParam, the bytes as its data).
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
  using MessageHandler =
      std::function<LResult(std::uint32_t message, WParam wParam, LParam lParam)>;

  WindowId Register(std::string className, std::string title, UiRuntime& ui,
                    CopyDataHandler onCopyData, MessageHandler onMessage = {});
  void Unregister(WindowId window);
  // The first window of the class (and of the title, when one is given): the registry's own
  // before the system's; 0 when none.
  WindowId Find(std::string_view className, std::string_view title = {}) const;

  // The answer, or nothing when the window is gone, its UI thread stopped, the handler failed
  // or no answer came within `timeout` on the window's clock.
  std::optional<LResult> SendCopyData(WindowId window, std::uintptr_t kind, std::string data,
                                      Duration timeout);
  // A plain message, with the same answer rules.
  std::optional<LResult> SendWindowMessage(WindowId window, std::uint32_t message, WParam wParam,
                                           LParam lParam, Duration timeout);

  // The ids of the system's windows have this bit; the rest is the window's handle.
  static constexpr WindowId SystemWindow = WindowId{1} << 63;

private:
  struct Entry {
    std::string className;
    std::string title;
    UiRuntime* ui;
    CopyDataHandler onCopyData;
    MessageHandler onMessage;
  };
  // Runs `call` with the window's entry on its UI thread within the time-out.
  std::optional<LResult> Deliver(WindowId window, Duration timeout,
                                 const std::function<LResult(const Entry&)>& call);
  mutable std::mutex fLock;
  std::map<WindowId, Entry> fWindows;
  WindowId fNext = 1;
};

// The system's top-level windows (none where the build has no system windows): the first of a
// class and title (an empty title matches any), 0 when none; and messages to one, with the answer
// or nothing when it is gone or does not answer in time.
std::uintptr_t FindSystemWindow(std::string_view className, std::string_view title);
std::optional<LResult> SendSystemCopyData(std::uintptr_t window, std::uintptr_t kind,
                                          const std::string& data, Duration timeout);
std::optional<LResult> SendSystemMessage(std::uintptr_t window, std::uint32_t message,
                                         WParam wParam, LParam lParam, Duration timeout);

// The desktop's top-level windows as this process sees them: where the client looks for other
// programs' windows (a screen reader's) and where tests put their stand-ins.
WindowRegistry& DesktopWindows();

} // namespace qev::platform::ui
