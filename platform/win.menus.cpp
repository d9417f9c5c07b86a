// What a window system without native menus answers: there are none, and every change fails.
#include "platform/win.h"

namespace qev::platform {

MenuHandle WindowSystem::GetMenu(Hwnd) {
  return nullptr;
}

bool WindowSystem::SetMenu(Hwnd, MenuHandle) {
  return false;
}

MenuHandle WindowSystem::CreateMenuBar() {
  return nullptr;
}

MenuHandle WindowSystem::CreatePopupMenu() {
  return nullptr;
}

bool WindowSystem::DestroyMenu(MenuHandle) {
  return false;
}

int WindowSystem::GetMenuItemCount(MenuHandle) {
  return -1;
}

std::optional<MenuItem> WindowSystem::GetMenuItem(MenuHandle, int) {
  return std::nullopt;
}

bool WindowSystem::InsertMenuItemAt(MenuHandle, int, const MenuItem&) {
  return false;
}

bool WindowSystem::DeleteMenuItem(MenuHandle, int) {
  return false;
}

bool WindowSystem::DrawMenuBar(Hwnd) {
  return false;
}

std::uint32_t WindowSystem::TrackPopupMenu(MenuHandle, int, int, Hwnd) {
  return 0;
}

} // namespace qev::platform
