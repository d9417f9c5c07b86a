// The Windows build has no display backend of this layer yet: its forms stay headless.
#include "platform/ui/backend.h"

#include <string>

namespace qev::platform::ui {

std::string DisplayModulePath() {
  return {};
}

} // namespace qev::platform::ui
