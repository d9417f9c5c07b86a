/*
 * Hands the creation of the accessibility property services to the platform layer.
 */
#include "extension/dialogs/accessibility.h"

namespace qev::ext {

std::unique_ptr<platform::AccessibleProperties> CoCAccPropServices::Create() {
  return platform::Windows().CreateAccessibleProperties();
}

} // namespace qev::ext
