// The window registry.
#include "platform/ui/registry.h"

namespace qev::platform::ui {

// Keeps a locked table from window ids to the handlers and UI runtime of each window, and carries
// messages to them. Both send methods split on the top bit of the id: with it set, the message
// goes to the system's functions, otherwise through Deliver, which runs the handler on the
// window's UI thread. The runtime is held by plain pointer, so it must outlive its window's use
// here.
WindowRegistry::WindowId WindowRegistry::Register(std::string className, std::string title,
                                                  UiRuntime& ui, CopyDataHandler onCopyData,
                                                  MessageHandler onMessage) {
  std::lock_guard lock(fLock);
  // Ids count up from 1 and are not handed out again, so 0 stays free for "none" and an old id
  // cannot reach a newer window.
  const WindowId id = fNext++;
  fWindows[id] = {std::move(className), std::move(title), &ui, std::move(onCopyData),
                  std::move(onMessage)};
  return id;
}

void WindowRegistry::Unregister(WindowId window) {
  std::lock_guard lock(fLock);
  fWindows.erase(window);
}

WindowRegistry::WindowId WindowRegistry::Find(std::string_view className,
                                              std::string_view title) const {
  std::lock_guard lock(fLock);
  // The map is ordered by id, so among several matches the window registered first wins.
  for (const auto& [id, entry] : fWindows) {
    if (entry.className == className && (title.empty() || entry.title == title)) {
      return id;
    }
  }
  const std::uintptr_t system = FindSystemWindow(className, title);
  // A handle of 0x50A becomes the id 0x800000000000050A; the senders clear the bit again.
  return system == 0 ? 0 : SystemWindow | static_cast<WindowId>(system);
}

std::optional<LResult> WindowRegistry::Deliver(WindowId window, Duration timeout,
                                               const std::function<LResult(const Entry&)>& call) {
  Entry entry;
  {
    std::lock_guard lock(fLock);
    const auto found = fWindows.find(window);
    if (found == fWindows.end()) {
      return std::nullopt;
    }
    // Copied so that the lock is released before the handler runs: a handler may call back into
    // the registry, and the mutex is not recursive.
    entry = found->second;
  }
  // The answer travels through shared state: a sender that gave up leaves it to the UI thread.
  const auto answer = std::make_shared<std::optional<LResult>>();
  const CallResult result =
      entry.ui->SynchronizeFor([answer, call, entry] { *answer = call(entry); }, timeout);
  if (!result.Ran()) {
    return std::nullopt;
  }
  return *answer;
}

std::optional<LResult> WindowRegistry::SendCopyData(WindowId window, std::uintptr_t kind,
                                                    std::string data, Duration timeout) {
  if ((window & SystemWindow) != 0) {
    return SendSystemCopyData(static_cast<std::uintptr_t>(window & ~SystemWindow), kind, data,
                              timeout);
  }
  return Deliver(window, timeout, [kind, data = std::move(data)](const Entry& entry) {
    // A window without a handler answers 0, which the sender can tell from the empty result of a
    // failed delivery.
    return entry.onCopyData ? entry.onCopyData(kind, data) : LResult{0};
  });
}

std::optional<LResult> WindowRegistry::SendWindowMessage(WindowId window, std::uint32_t message,
                                                         WParam wParam, LParam lParam,
                                                         Duration timeout) {
  if ((window & SystemWindow) != 0) {
    return SendSystemMessage(static_cast<std::uintptr_t>(window & ~SystemWindow), message, wParam,
                             lParam, timeout);
  }
  return Deliver(window, timeout, [message, wParam, lParam](const Entry& entry) {
    return entry.onMessage ? entry.onMessage(message, wParam, lParam) : LResult{0};
  });
}

WindowRegistry& DesktopWindows() {
  static WindowRegistry windows;
  return windows;
}

} // namespace qev::platform::ui
