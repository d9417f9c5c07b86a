// The native window system's menus: the system's menu bars and pop-up menus, item texts in UTF-16.
#include "platform/win_native.h"

#include "platform/wide_text.h"
#include "platform/win_native.handles.h"

#include <vector>
#include <windows.h>

namespace qev::platform {

// Wraps the system's menu calls so that callers deal in opaque handles, UTF-8 texts and `MenuItem`
// values. Handles are converted on the way in and out, and system failures come back as false, a
// null handle or an empty optional. Items are addressed by zero-based position, not by command id.
// A menu is built by creating a bar or pop-up, inserting items into it and then attaching it to a
// window or tracking it.
MenuHandle NativeWindowSystem::GetMenu(Hwnd window) {
  return FromNative(::GetMenu(ToNative(window)));
}

bool NativeWindowSystem::SetMenu(Hwnd window, MenuHandle menu) {
  return ::SetMenu(ToNative(window), ToNative(menu)) != FALSE;
}

MenuHandle NativeWindowSystem::CreateMenuBar() {
  return FromNative(::CreateMenu());
}

MenuHandle NativeWindowSystem::CreatePopupMenu() {
  return FromNative(::CreatePopupMenu());
}

bool NativeWindowSystem::DestroyMenu(MenuHandle menu) {
  return ::DestroyMenu(ToNative(menu)) != FALSE;
}

int NativeWindowSystem::GetMenuItemCount(MenuHandle menu) {
  return ::GetMenuItemCount(ToNative(menu));
}

// Separators and bitmap items come back with an empty text but with their id, sub menu and data
// filled in.
std::optional<MenuItem> NativeWindowSystem::GetMenuItem(MenuHandle menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_FTYPE;
  // The first call measures the text, the second reads it.
  if (GetMenuItemInfoW(ToNative(menu), static_cast<UINT>(position), TRUE, &info) == FALSE) {
    return std::nullopt;
  }
  MenuItem item;
  item.Id = info.wID;
  item.SubMenu = FromNative(info.hSubMenu);
  item.Data = static_cast<std::uintptr_t>(info.dwItemData);
  if ((info.fType & (MFT_BITMAP | MFT_SEPARATOR)) == 0 && info.cch > 0) {
    // `cch` leaves out the terminating zero, so the buffer has one more place: for "Open" the
    // first call gives 4, the buffer holds 5, and the second call sets `cch` back to 4.
    std::vector<wchar_t> text(info.cch + 1, L'\0');
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    info.cch = static_cast<UINT>(text.size());
    if (GetMenuItemInfoW(ToNative(menu), static_cast<UINT>(position), TRUE, &info) != FALSE) {
      item.Text = Utf8FromWide(std::wstring_view(text.data(), info.cch));
    }
  }
  return item;
}

bool NativeWindowSystem::InsertMenuItemAt(MenuHandle menu, int position, const MenuItem& item) {
  std::wstring text = WideFromUtf8(item.Text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  // An item is given either a sub menu or an id; with a sub menu, `item.Id` is not passed on,
  // because its mask bit is missing.
  info.fMask =
      MIIM_STRING | MIIM_DATA | MIIM_FTYPE | (item.SubMenu != nullptr ? MIIM_SUBMENU : MIIM_ID);
  info.fType = MFT_STRING;
  info.wID = item.Id;
  info.hSubMenu = ToNative(item.SubMenu);
  info.dwItemData = static_cast<ULONG_PTR>(item.Data);
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  return InsertMenuItemW(ToNative(menu), static_cast<UINT>(position), TRUE, &info) != FALSE;
}

// The system also destroys a sub menu that the deleted item opens, so its handle must not be used
// afterwards.
bool NativeWindowSystem::DeleteMenuItem(MenuHandle menu, int position) {
  return DeleteMenu(ToNative(menu), static_cast<UINT>(position), MF_BYPOSITION) != FALSE;
}

bool NativeWindowSystem::DrawMenuBar(Hwnd window) {
  return ::DrawMenuBar(ToNative(window)) != FALSE;
}

// With TPM_RETURNCMD the call returns the chosen item's id, and 0 when the menu is dismissed. An
// item with id 0 could not be told from that.
std::uint32_t NativeWindowSystem::TrackPopupMenu(MenuHandle menu, int x, int y, Hwnd owner) {
  const BOOL chosen =
      ::TrackPopupMenu(ToNative(menu), TPM_RETURNCMD, x, y, 0, ToNative(owner), nullptr);
  return chosen > 0 ? static_cast<std::uint32_t>(chosen) : 0;
}

} // namespace qev::platform
