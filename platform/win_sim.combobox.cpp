// A combo box of another program in the simulated window system: the messages a screen-reader
// helper sends it, and the arrow keys that move its selection as in a closed drop-down list.
#include "platform/win_sim.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qev::platform {

namespace {

constexpr WParam VkUp = 0x26;
constexpr WParam VkDown = 0x28;

struct ComboBoxState {
  std::vector<std::u16string> Items;
  int Selected = -1;

  bool Valid(WParam index) const { return index < Items.size(); }
};

std::u16string Utf16Of(const std::string& text) {
  // The items are given as UTF-8; the messages hand out UTF-16 texts.
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t code = byte;
    size_t length = 1;
    if (byte >= 0xF0 && i + 3 < text.size()) {
      code = ((byte & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
             (text[i + 3] & 0x3Fu);
      length = 4;
    } else if (byte >= 0xE0 && i + 2 < text.size()) {
      code = ((byte & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
      length = 3;
    } else if (byte >= 0xC0 && i + 1 < text.size()) {
      code = ((byte & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      length = 2;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (code >> 10));
      wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
    i += length;
  }
  return wide;
}

} // namespace

Hwnd SimWindowSystem::CreateComboBox(Hwnd parent, std::string_view title,
                                     std::vector<std::string> items, int selected) {
  auto state = std::make_shared<ComboBoxState>();
  for (const std::string& item : items) {
    state->Items.push_back(Utf16Of(item));
  }
  state->Selected = selected >= 0 && static_cast<size_t>(selected) < items.size() ? selected : -1;
  return CreateChildWindow(
      parent, "ComboBox", title,
      [state](Hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
        const int last = static_cast<int>(state->Items.size()) - 1;
        switch (message) {
        case CbGetCount:
          return static_cast<LResult>(state->Items.size());
        case CbGetCurSel:
          return static_cast<LResult>(state->Selected);
        case CbGetLbTextLen:
          return state->Valid(wParam) ? static_cast<LResult>(state->Items[wParam].size()) : CbErr;
        case CbGetLbText: {
          if (!state->Valid(wParam) || lParam == 0) {
            return CbErr;
          }
          // As the system does: the text and its terminating zero, whatever room the caller made.
          const std::u16string& text = state->Items[wParam];
          std::memcpy(reinterpret_cast<char16_t*>(lParam), text.c_str(),
                      (text.size() + 1) * sizeof(char16_t));
          return static_cast<LResult>(text.size());
        }
        case CbSetCurSel:
          // An index past the items clears the selection.
          state->Selected = state->Valid(wParam) ? static_cast<int>(wParam) : -1;
          return state->Selected >= 0 ? static_cast<LResult>(state->Selected) : CbErr;
        case WmKeyDown:
          if (last >= 0 && wParam == VkDown) {
            state->Selected = state->Selected < 0 ? 0 : std::min(state->Selected + 1, last);
          } else if (last >= 0 && wParam == VkUp) {
            state->Selected = state->Selected <= 0 ? 0 : state->Selected - 1;
          }
          return LResult{0};
        default:
          return LResult{0};
        }
      });
}

} // namespace qev::platform
