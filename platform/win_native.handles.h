// The window system's handles as the system's own and back: the same values under the system's
// types. For the Windows backend only, since it includes the system header.
#pragma once

#include "platform/win.h"

#include <windows.h>

namespace qev::platform {

inline HWND ToNative(Hwnd window) {
  return reinterpret_cast<HWND>(window);
}
inline Hwnd FromNative(HWND window) {
  return reinterpret_cast<Hwnd>(window);
}
inline HMENU ToNative(MenuHandle menu) {
  return reinterpret_cast<HMENU>(menu);
}
inline MenuHandle FromNative(HMENU menu) {
  return reinterpret_cast<MenuHandle>(menu);
}

} // namespace qev::platform
