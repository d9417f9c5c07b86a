// The settings dialog's entry point; the dialog itself lives with the virtual dialogs.
#include "extension/host/configuration.h"

namespace qev::ext {

void TConfigManager::Show(std::string_view) {}

} // namespace qev::ext
