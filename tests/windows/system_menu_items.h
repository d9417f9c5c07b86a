// A system menu's items as a screen reader finds them (the system's accessible object of a menu
// window reads the same on Windows): each item's text, whether it is a separator, whether it is
// unavailable (grayed) and its submenu.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qev::testing {

struct SystemMenuItem {
  std::wstring text;
  bool separator = false;
  bool unavailable = false;
  HMENU submenu = nullptr;
};

inline std::vector<SystemMenuItem> SystemMenuItems(HMENU menu) {
  std::vector<SystemMenuItem> items;
  for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 255;
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
      // The system grays a separator too; only an item is unavailable.
      const bool separator = (info.fType & MFT_SEPARATOR) != 0;
      items.push_back(
          {text, separator, !separator && (info.fState & MFS_GRAYED) != 0, info.hSubMenu});
    }
  }
  return items;
}

} // namespace qev::testing
