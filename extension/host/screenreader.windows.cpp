// The process's screen-reader windows seam: the system's one unless a test installed another.
#include "extension/host/screenreader.windows.h"

#include <atomic>

namespace qev::ext {

namespace {
std::atomic<TScreenReaderWindows*> gInstalled{nullptr};
} // namespace

TScreenReaderWindows& ScreenReaderWindows() {
  if (TScreenReaderWindows* installed = gInstalled.load()) {
    return *installed;
  }
  static const std::unique_ptr<TScreenReaderWindows> system = CreateSystemScreenReaderWindows();
  return *system;
}

TScreenReaderWindows* SetScreenReaderWindows(TScreenReaderWindows* windows) {
  return gInstalled.exchange(windows);
}

} // namespace qev::ext
