// Shortcut texts from menus and scripts: any text parses to a code or to 0, and a code's own
// text parses back to the same code.
#include "fuzz/fuzz_target.h"
#include "platform/ui/shortcuts.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace shortcuts_fuzz {

QEV_FUZZ_TARGET(fuzz_platform_ui_shortcuts, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int code = qev::platform::ui::TextToShortCut(text);
  if (code == 0) {
    return 0;
  }
  const std::string back = qev::platform::ui::ShortCutToText(code);
  if (back.empty() || qev::platform::ui::TextToShortCut(back) != code) {
    std::abort();
  }
  return 0;
}

} // namespace shortcuts_fuzz
