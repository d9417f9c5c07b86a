// Linux: until a desktop backend is installed, the clipboard lives in the process.
#include "platform/clipboard.h"

namespace qev::platform {

Clipboard& DefaultClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

} // namespace qev::platform
