// On Windows the process's window system is the system's own.
#include "platform/win_native.h"

namespace qev::platform {

WindowSystem& DefaultWindowSystem() {
  static NativeWindowSystem system;
  return system;
}

} // namespace qev::platform
