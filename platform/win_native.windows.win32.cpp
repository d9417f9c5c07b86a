// The native window system's windows, posts, focus, key state, message boxes, named mutexes and
// message loop.
#include "platform/win_native.h"

#include "platform/wide_text.h"
#include "platform/win_native.handles.h"

#include <cstdio>
#include <memory>
#include <windows.h>

namespace qev::platform {

namespace {

constexpr wchar_t HiddenWindowClass[] = L"QevHiddenWindow";

struct WindowData {
  WindowProc proc;
};

// Our windows are message targets: they take what code of ours posts or sends them (private
// messages, timers, keys, commands) and the user's close, which a window decides on itself (a
// form may refuse it or only hide, as in the simulation); the system's own bookkeeping messages
// get its default handling, which a window procedure of ours could not give.
bool DeliveredToProc(UINT message) {
  return message >= WM_USER || message == WM_TIMER || message == WM_COMMAND ||
         message == WM_CLOSE || message == WM_HOTKEY ||
         (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    std::unique_ptr<WindowData> owned(data);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (data == nullptr || !data->proc || !DeliveredToProc(message)) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // A procedure may destroy its own window, which frees `data` before the call returns: the call
  // runs on a copy.
  const WindowProc proc = data->proc;
  LResult result = 0;
  native::RunGuarded("window procedure",
                     [&] { result = proc(FromNative(window), message, wParam, lParam); });
  return result;
}

bool RegisterHiddenWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HiddenWindowProc;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(native::OwnModule());
  windowClass.lpszClassName = HiddenWindowClass;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

namespace native {

ModuleHandle OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return reinterpret_cast<ModuleHandle>(module);
}

void ReportFailure(const char* what, const char* reason) {
  if (reason != nullptr) {
    std::fprintf(stderr, "qev platform: %s failed: %s\n", what, reason);
  } else {
    std::fprintf(stderr, "qev platform: %s failed\n", what);
  }
}

} // namespace native

NativeWindowSystem::NativeWindowSystem() : fUiThread(GetCurrentThreadId()) {}

NativeWindowSystem::~NativeWindowSystem() {
  // A DLL's window class outlives the DLL unless it is taken back; a later load of the DLL at
  // another address would otherwise find the class pointing at code that is gone.
  UnregisterClassW(HiddenWindowClass, reinterpret_cast<HINSTANCE>(native::OwnModule()));
}

Hwnd NativeWindowSystem::CreateHiddenWindow(std::string_view name, WindowProc proc) {
  if (!RegisterHiddenWindowClass()) {
    return nullptr;
  }
  auto data = std::make_unique<WindowData>(WindowData{std::move(proc)});
  HWND window =
      CreateWindowExW(0, HiddenWindowClass, WideFromUtf8(name).c_str(), WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                      reinterpret_cast<HINSTANCE>(native::OwnModule()), data.get());
  if (window == nullptr) {
    return nullptr;
  }
  data.release(); // WM_NCDESTROY frees it
  return FromNative(window);
}

void NativeWindowSystem::DestroyWindow(Hwnd window) {
  native::ForgetTimersOf(window);
  ::DestroyWindow(ToNative(window));
}

bool NativeWindowSystem::RegisterHotKey(Hwnd window, int id, unsigned modifiers,
                                        unsigned virtualKey) {
  return ::RegisterHotKey(ToNative(window), id, modifiers, virtualKey) != FALSE;
}

bool NativeWindowSystem::UnregisterHotKey(Hwnd window, int id) {
  return ::UnregisterHotKey(ToNative(window), id) != FALSE;
}

Hwnd NativeWindowSystem::GetFocus() {
  return FromNative(::GetFocus());
}

void NativeWindowSystem::SetFocus(Hwnd window) {
  ::SetFocus(ToNative(window));
}

std::string NativeWindowSystem::GetWindowClass(Hwnd window) {
  // A class name has at most 256 characters.
  wchar_t name[257] = {};
  const int copied = GetClassNameW(ToNative(window), name, 257);
  return copied > 0 ? Utf8FromWide(std::wstring_view(name, static_cast<std::size_t>(copied)))
                    : std::string();
}

Hwnd NativeWindowSystem::FindChildWindow(Hwnd parent, std::string_view className,
                                         std::string_view title) {
  if (parent == nullptr) {
    return nullptr;
  }
  const std::wstring wideClass = WideFromUtf8(className);
  const std::wstring wideTitle = WideFromUtf8(title);
  return FromNative(FindWindowExW(ToNative(parent), nullptr, wideClass.c_str(), wideTitle.c_str()));
}

bool NativeWindowSystem::SetForegroundWindow(Hwnd window) {
  return window != nullptr && ::SetForegroundWindow(ToNative(window)) != FALSE;
}

Hwnd NativeWindowSystem::GetForegroundWindow() {
  return reinterpret_cast<Hwnd>(::GetForegroundWindow());
}

std::string NativeWindowSystem::GetWindowName(Hwnd window) {
  const int length = GetWindowTextLengthW(ToNative(window));
  if (length <= 0) {
    return {};
  }
  std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(ToNative(window), name.data(), length + 1);
  name.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return Utf8FromWide(name);
}

bool NativeWindowSystem::PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                           LParam lParam) {
  if (window == nullptr) {
    return PostThreadMessageW(fUiThread, message, wParam, lParam) != FALSE;
  }
  return PostMessageW(ToNative(window), message, wParam, lParam) != FALSE;
}

LResult NativeWindowSystem::SendWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                              LParam lParam) {
  return window == nullptr ? 0 : SendMessageW(ToNative(window), message, wParam, lParam);
}

std::int16_t NativeWindowSystem::GetKeyState(int virtualKey) {
  return static_cast<std::int16_t>(::GetKeyState(virtualKey));
}

std::string NativeWindowSystem::KeyboardLayoutText(int virtualKey, bool shift) {
  BYTE state[256] = {};
  if (shift) {
    state[VK_SHIFT] = 0x80;
  }
  HKL layout = GetKeyboardLayout(0);
  const UINT scanCode = MapVirtualKeyExW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC, layout);
  wchar_t text[8] = {};
  // Flag 4 leaves the thread's keyboard state alone: a dead key asked about here is not half-typed
  // into the user's next key.
  const int count = ToUnicodeEx(static_cast<UINT>(virtualKey), scanCode, state, text, 8, 4, layout);
  if (count <= 0) {
    return {};
  }
  return Utf8FromWide(std::wstring_view(text, static_cast<std::size_t>(count)));
}

bool NativeWindowSystem::ShowWindow(Hwnd window, int showCommand) {
  HWND native = ToNative(window);
  if (IsWindow(native) == FALSE) {
    return false;
  }
  ::ShowWindow(native, showCommand);
  return true;
}

int NativeWindowSystem::ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                                       unsigned type) {
  return MessageBoxW(ToNative(owner), WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
                     type);
}

MutexHandle NativeWindowSystem::CreateNamedMutex(std::string_view name) {
  return reinterpret_cast<MutexHandle>(CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str()));
}

void NativeWindowSystem::CloseNamedMutex(MutexHandle mutex) {
  if (mutex != nullptr) {
    CloseHandle(reinterpret_cast<HANDLE>(mutex));
  }
}

int NativeWindowSystem::RunMessageLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      return static_cast<int>(message.wParam);
    }
    if (got == -1) {
      return -1;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void NativeWindowSystem::PumpMessages() {
  PumpMessages(ShortcutProc{});
}

void NativeWindowSystem::PumpMessages(const ShortcutProc& offerShortcut) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The quit belongs to the loop that runs around this wait; it is put back for it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    bool shortcut = false;
    if (offerShortcut) {
      const Message offered{FromNative(message.hwnd), message.message, message.wParam,
                            message.lParam};
      native::RunGuarded("shortcut translation", [&] { shortcut = offerShortcut(offered); });
    }
    if (!shortcut) {
      TranslateMessage(&message);
    }
    DispatchMessageW(&message);
  }
}

void NativeWindowSystem::PostQuitMessage(int exitCode) {
  if (GetCurrentThreadId() == fUiThread) {
    ::PostQuitMessage(exitCode);
    return;
  }
  PostThreadMessageW(fUiThread, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

} // namespace qev::platform
