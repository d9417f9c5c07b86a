// On Linux there is no native window system to stand on: the default is the simulated one,
// running on the real clock.
#include "platform/win_sim.h"

namespace qev::platform {

WindowSystem& DefaultWindowSystem() {
  static SimWindowSystem system;
  return system;
}

} // namespace qev::platform
