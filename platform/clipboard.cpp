// The process's clipboard and the one kept in memory.
#include "platform/clipboard.h"

#include <atomic>

namespace qev::platform {

namespace {

// Holds the clipboard chosen for the process, and the in-memory one. SystemClipboard looks the
// pointer up on each call and falls back to DefaultClipboard while it is null.
std::atomic<Clipboard*> gInstalledClipboard{nullptr};

} // namespace

bool MemoryClipboard::SetText(std::string_view text) {
  std::lock_guard lock(fLock);
  fText = std::string(text);
  fPlaced.push_back(*fText);
  return true;
}

std::optional<std::string> MemoryClipboard::Text() {
  std::lock_guard lock(fLock);
  return fText;
}

std::vector<std::string> MemoryClipboard::Placed() {
  std::lock_guard lock(fLock);
  return fPlaced;
}

Clipboard& SystemClipboard() {
  Clipboard* installed = gInstalledClipboard.load();
  return installed != nullptr ? *installed : DefaultClipboard();
}

Clipboard* InstallClipboard(Clipboard* clipboard) {
  // Swapping in one atomic step hands each caller exactly the pointer it replaced.
  return gInstalledClipboard.exchange(clipboard);
}

} // namespace qev::platform
