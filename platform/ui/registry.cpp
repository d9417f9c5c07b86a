// The window registry.
#include "platform/ui/registry.h"

namespace qev::platform::ui {

WindowRegistry::WindowId WindowRegistry::Register(std::string className, std::string title,
                                                  UiRuntime& ui, CopyDataHandler onCopyData) {
  std::lock_guard lock(fLock);
  const WindowId id = fNext++;
  fWindows[id] = {std::move(className), std::move(title), &ui, std::move(onCopyData)};
  return id;
}

void WindowRegistry::Unregister(WindowId window) {
  std::lock_guard lock(fLock);
  fWindows.erase(window);
}

WindowRegistry::WindowId WindowRegistry::Find(std::string_view className,
                                              std::string_view title) const {
  std::lock_guard lock(fLock);
  for (const auto& [id, entry] : fWindows) {
    if (entry.className == className && (title.empty() || entry.title == title)) {
      return id;
    }
  }
  return 0;
}

std::optional<LResult> WindowRegistry::SendCopyData(WindowId window, std::uintptr_t kind,
                                                    std::string data, Duration timeout) {
  UiRuntime* ui = nullptr;
  CopyDataHandler handler;
  {
    std::lock_guard lock(fLock);
    const auto found = fWindows.find(window);
    if (found == fWindows.end()) {
      return std::nullopt;
    }
    ui = found->second.ui;
    handler = found->second.onCopyData;
  }
  if (!handler) {
    return std::nullopt;
  }
  // The answer travels through shared state: a sender that gave up leaves it to the UI thread.
  const auto answer = std::make_shared<LResult>(0);
  const CallResult result = ui->SynchronizeFor(
      [answer, handler, kind, data = std::move(data)] { *answer = handler(kind, data); }, timeout);
  if (!result.Ran()) {
    return std::nullopt;
  }
  return *answer;
}

} // namespace qev::platform::ui
