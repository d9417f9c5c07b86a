// Key navigation shared by the list box and the drop-down list.
#include "platform/ui/listnav.h"

#include "platform/textcase.h"
#include "platform/ui/controls.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>

namespace qev::platform::ui {

namespace {

// A character as UTF-16: one unit, or a surrogate pair beyond the first plane.
std::u16string Utf16Of(char32_t ch) {
  if (ch > 0x10FFFF) {
    ch = 0xFFFD;
  }
  if (ch < 0x10000) {
    return std::u16string(1, static_cast<char16_t>(ch));
  }
  ch -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (ch >> 10)), static_cast<char16_t>(0xDC00 + (ch & 0x3FF))};
}

// The first character of UTF-8 text as UTF-16 (one unit, or two beyond the first plane); a
// malformed lead byte stands for itself.
std::u16string FirstCharacter(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  const int extra = lead < 0xC0 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra && static_cast<std::size_t>(k) < text.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[static_cast<std::size_t>(k)]) & 0x3F);
  }
  return Utf16Of(cp);
}

} // namespace

int NavigateList(int key, int current, int count, int page) {
  if (count <= 0) {
    return -1;
  }
  const int last = count - 1;
  const int step = std::max(page - 1, 1);
  int target;
  switch (key) {
  case VkUp:
  case VkLeft:
    target = current - 1;
    break;
  case VkDown:
  case VkRight:
    target = current + 1;
    break;
  case VkHome:
    target = 0;
    break;
  case VkEnd:
    target = last;
    break;
  case VkPrior:
    target = current - step;
    break;
  case VkNext:
    target = current + step;
    break;
  default:
    return -1;
  }
  return std::clamp(target, 0, last);
}

int FindByFirstCharacter(const std::vector<std::string>& texts, int current, char32_t ch) {
  const int count = static_cast<int>(texts.size());
  if (ch <= U' ' || ch > 0x10FFFF || count == 0) {
    return -1;
  }
  const std::u16string typed = Utf16Of(ch);
  for (int step = 1; step <= count; ++step) {
    const int index = ((current < 0 ? -1 : current) + step) % count;
    const std::u16string first = FirstCharacter(texts[static_cast<std::size_t>(index)]);
    if (!first.empty() && CompareTextIgnoringCase(first, typed) == 0) {
      return index;
    }
  }
  return -1;
}

bool TogglesDropDown(int key, int modifiers) {
  return key == VkF4 || ((modifiers & ScAlt) != 0 && (key == VkDown || key == VkUp));
}

bool DropDownTakes(bool droppedDown, int key) {
  return droppedDown && (key == VkReturn || key == VkEscape);
}

} // namespace qev::platform::ui
