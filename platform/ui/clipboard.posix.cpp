// Linux: until a desktop backend is installed, the clipboard lives in the process.
#include "platform/ui/clipboard.h"

namespace qev::platform::ui {

Clipboard& DefaultClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

} // namespace qev::platform::ui
