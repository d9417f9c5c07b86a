// The creator of the system's accessibility property services, through which the window hooks
// give REAPER's windows accessible names and roles.
#pragma once

#include "platform/win.h"

#include <memory>

namespace qev::ext {

class CoCAccPropServices {
public:
  CoCAccPropServices() = delete;
  // Raises when the services cannot be created or do not offer the property interface.
  static std::unique_ptr<platform::AccessibleProperties> Create();
};

} // namespace qev::ext
