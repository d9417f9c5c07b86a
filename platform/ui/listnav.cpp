// Key navigation shared by the list box and the drop-down list.
#include "platform/ui/listnav.h"

#include "platform/ui/controls.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <cctype>

namespace qev::platform::ui {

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

int FindByFirstCharacter(const std::vector<std::string>& texts, int current, int key) {
  const bool letter = key >= 'A' && key <= 'Z';
  const bool digit = key >= '0' && key <= '9';
  const int count = static_cast<int>(texts.size());
  if ((!letter && !digit) || count == 0) {
    return -1;
  }
  for (int step = 1; step <= count; ++step) {
    const int index = ((current < 0 ? -1 : current) + step) % count;
    const std::string& text = texts[static_cast<std::size_t>(index)];
    if (!text.empty() && std::toupper(static_cast<unsigned char>(text.front())) == key) {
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
