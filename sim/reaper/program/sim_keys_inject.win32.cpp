// Keys go in as the system's keyboard input. Only hardware input runs the WH_KEYBOARD hooks and
// moves the key state GetKeyState reads (a posted WM_KEYDOWN does neither), and the system gives
// it to the thread of the foreground window: the focused window's top-level window is brought
// there first. Under Wine's null display driver this works for hidden windows too.
#include "sim/reaper/program/sim_keys_inject.h"

#include <windows.h>

namespace qev::sim {

namespace {

void BringFocusForward() {
  HWND focus = GetFocus();
  HWND top = focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
  if (top == nullptr || GetForegroundWindow() == top) {
    return;
  }
  SetForegroundWindow(top);
  // Activation may move the focus to the top-level window itself.
  if (GetFocus() != focus) {
    SetFocus(focus);
  }
}

} // namespace

bool InjectKey(int virtualKey, bool down) {
  BringFocusForward();
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(virtualKey);
  input.ki.wScan =
      static_cast<WORD>(MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return SendInput(1, &input, sizeof(input)) == 1;
}

} // namespace qev::sim
