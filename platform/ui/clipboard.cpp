// The process's clipboard and the one kept in memory.
#include "platform/ui/clipboard.h"

#include <atomic>

namespace qev::platform::ui {

namespace {

// Sends clipboard use to the installed clipboard, or to the default one while this pointer is
// null; the in-memory kind guards its text with a lock.
std::atomic<Clipboard*> gInstalled{nullptr};

} // namespace

bool MemoryClipboard::SetText(std::string_view text) {
  std::lock_guard lock(fLock);
  fText = std::string(text);
  return true;
}

std::optional<std::string> MemoryClipboard::Text() {
  std::lock_guard lock(fLock);
  return fText;
}

Clipboard& SystemClipboard() {
  Clipboard* installed = gInstalled.load();
  return installed != nullptr ? *installed : DefaultClipboard();
}

// Returns the previous pointer, so a caller can put it back later.
Clipboard* InstallClipboard(Clipboard* clipboard) {
  return gInstalled.exchange(clipboard);
}

} // namespace qev::platform::ui
