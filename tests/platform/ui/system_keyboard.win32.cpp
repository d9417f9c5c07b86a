// The system's keyboard under Windows: a plain window of its own takes the focus, keys go in
// through the system's input (SendInput), and another program's hot key is one registered for
// that window.
#include "tests/platform/ui/system_keyboard.h"

#include "platform/ui/hotkeys.h"
#include "platform/ui/shortcuts.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>
#include <windows.h>

namespace qev::platform::ui::testing {

// Plays another program from inside the test's own process, with a window whose messages go to the
// default procedure; DisplayKeyboard builds it for the "win32" backend and gives null for another
// name. Press and ToggleLocks gather their key events in a list and hand it to SendInput in one
// call, so that other input cannot fall between them. Hot keys taken by HoldElsewhere belong to
// the window and are given back before it is destroyed. Deliver runs the thread's message loop
// until the test's condition holds.
std::unique_ptr<SystemKeyboard> DisplayKeyboard(std::string_view backend);

namespace {

constexpr wchar_t OtherClass[] = L"QevTestOtherProgram";

class Win32Keyboard final : public SystemKeyboard {
public:
  Win32Keyboard() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = OtherClass;
    // The result is not looked at: a second keyboard in the same process finds the class already
    // registered, and the window can be made from it all the same.
    RegisterClassW(&windowClass);
    fWindow = CreateWindowExW(0, OtherClass, L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (fWindow == nullptr) {
      throw std::runtime_error("the other program's window could not be made");
    }
  }
  ~Win32Keyboard() override {
    // The system's lock state outlives us: the next test finds it as the first did.
    if (fLocksToggled) {
      ToggleLocks();
    }
    // The ids run from 1 to fHeld without gaps; for one whose registration was refused this call
    // merely fails.
    for (int id = 1; id <= fHeld; ++id) {
      UnregisterHotKey(fWindow, id);
    }
    DestroyWindow(fWindow);
  }
  Win32Keyboard(const Win32Keyboard&) = delete;
  Win32Keyboard& operator=(const Win32Keyboard&) = delete;

  void FocusAnotherProgram() override {
    SetForegroundWindow(fWindow);
    SetFocus(fWindow);
  }

  void Press(int shortCut) override {
    std::vector<WORD> held;
    for (const auto& [bit, key] :
         {std::pair{ScCtrl, VK_CONTROL}, {ScShift, VK_SHIFT}, {ScAlt, VK_MENU}}) {
      if ((shortCut & bit) != 0) {
        held.push_back(static_cast<WORD>(key));
      }
    }
    std::vector<INPUT> inputs;
    for (const WORD key : held) {
      inputs.push_back(Key(key, 0));
    }
    inputs.push_back(Key(static_cast<WORD>(shortCut & 0xFF), 0));
    inputs.push_back(Key(static_cast<WORD>(shortCut & 0xFF), KEYEVENTF_KEYUP));
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
      inputs.push_back(Key(*key, KEYEVENTF_KEYUP));
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  void ToggleLocks() override {
    // Flips with each call, so the destructor presses the locks again only after an odd number of
    // them.
    fLocksToggled = !fLocksToggled;
    std::vector<INPUT> inputs;
    for (const WORD key : {static_cast<WORD>(VK_CAPITAL), static_cast<WORD>(VK_NUMLOCK)}) {
      inputs.push_back(Key(key, 0));
      inputs.push_back(Key(key, KEYEVENTF_KEYUP));
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  bool HoldElsewhere(int shortCut) override {
    // The id is used up even when the system refuses the combination because it is already
    // registered, so no two calls share an id.
    return RegisterHotKey(fWindow, ++fHeld, HotKeyModifiersOf(shortCut),
                          static_cast<UINT>(shortCut & 0xFF)) != FALSE;
  }

  bool Deliver(const std::function<bool()>& done) override {
    const ULONGLONG bound = GetTickCount64() + 20000;
    while (!done()) {
      if (GetTickCount64() > bound) {
        return false;
      }
      MSG message;
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // Takes the waiting messages one by one, asking `done` after each, and sleeps only once
        // the queue is empty.
        continue;
      }
      // Wakes at once for new input and after 10 ms without any, so a condition that changes
      // without a message is still noticed.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

private:
  static INPUT Key(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    return input;
  }

  HWND fWindow = nullptr;
  int fHeld = 0;
  bool fLocksToggled = false;
};

} // namespace

std::unique_ptr<SystemKeyboard> DisplayKeyboard(std::string_view backend) {
  if (backend == "win32") {
    return std::make_unique<Win32Keyboard>();
  }
  return nullptr;
}

} // namespace qev::platform::ui::testing
