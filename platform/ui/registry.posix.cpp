// Linux: the desktop's windows of other programs are not ours to reach; the registry is all.
#include "platform/ui/registry.h"

namespace qev::platform::ui {

std::uintptr_t FindSystemWindow(std::string_view, std::string_view) {
  return 0;
}

std::optional<LResult> SendSystemCopyData(std::uintptr_t, std::uintptr_t, const std::string&,
                                          Duration) {
  return std::nullopt;
}

std::optional<LResult> SendSystemMessage(std::uintptr_t, std::uint32_t, WParam, LParam, Duration) {
  return std::nullopt;
}

} // namespace qev::platform::ui
