// The Windows backend's start and end, its window classes, the folder dialog and the work area.
#include "platform/ui/win32_backend.h"

#include "platform/ui/menus.h"
#include "platform/ui/webview.h"
#include "platform/wide_text.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

namespace qev::platform::ui::win32 {

namespace {

// Ended by the last StopBackend. At the process's end (or the module's unload) it is left
// alone: the system takes the windows and the apartment then, and no COM call may run there.
std::unique_ptr<Win32Backend>& TheBackend() {
  static auto* backend = std::make_unique<std::unique_ptr<Win32Backend>>().release();
  return *backend;
}

// The classes this module registered, with the instance they were registered under.
struct OwnClasses {
  HINSTANCE module = nullptr;
  std::vector<const wchar_t*> names;
  // The module's unload runs this: a class left registered would point at a window procedure
  // that is gone, and a later load of the module could not register its own under that name.
  ~OwnClasses() { UnregisterOwnClasses(); }
};

OwnClasses& Registered() {
  static OwnClasses classes;
  return classes;
}

constexpr const wchar_t* FormClass = L"TQevForm";

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

} // namespace

const wchar_t* OwnClassOf(ControlKind kind) {
  switch (kind) {
  case ControlKind::Form:
    return FormClass;
  case ControlKind::HostLayout:
    return L"TQevLayout";
  case ControlKind::Image:
    return L"TImage";
  case ControlKind::PaintBox:
    return L"TPaintBox";
  case ControlKind::ScrollBox:
    return L"TScrollBox";
  default:
    return nullptr; // a common control of the system
  }
}

bool RegisterOwnClasses(HINSTANCE module) {
  OwnClasses& classes = Registered();
  if (!classes.names.empty()) {
    return true;
  }
  classes.module = module;
  for (ControlKind kind : {ControlKind::Form, ControlKind::HostLayout, ControlKind::Image,
                           ControlKind::PaintBox, ControlKind::ScrollBox}) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = ControlWindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = OwnClassOf(kind);
    if (RegisterClassExW(&windowClass) == 0) {
      UnregisterOwnClasses();
      return false;
    }
    classes.names.push_back(OwnClassOf(kind));
  }
  return true;
}

void UnregisterOwnClasses() {
  OwnClasses& classes = Registered();
  for (const wchar_t* name : classes.names) {
    UnregisterClassW(name, classes.module);
  }
  classes.names.clear();
}

Win32Backend* RunningBackend() {
  return TheBackend().get();
}

Win32Backend::Win32Backend() : fModule(ThisModule()) {
  // The property service and the folder dialog are COM objects of the UI thread's apartment; a
  // host that started COM its own way keeps its choice.
  fComStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES |
                   ICC_DATE_CLASSES | ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);
  RegisterOwnClasses(fModule);
  fAccessibility = std::make_unique<AccessibilityBridge>();
}

Win32Backend::~Win32Backend() {
  fAccessibility.reset();
  UnregisterOwnClasses();
  if (fComStarted) {
    ::CoUninitialize();
  }
}

std::unique_ptr<FormPeer> Win32Backend::CreateFormPeer(Form& form) {
  return std::make_unique<Win32FormPeer>(*this, form);
}

namespace {

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED && start != 0) {
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  }
  return 0;
}

} // namespace

std::optional<std::string> Win32Backend::BrowseForFolder(Form* owner, std::string_view title,
                                                         std::string_view start) {
  const std::wstring wideTitle = WideFromUtf8(title);
  const std::wstring wideStart = WideFromUtf8(start);
  BROWSEINFOW info{};
  info.hwndOwner = owner != nullptr && owner->Peer() != nullptr
                       ? reinterpret_cast<HWND>(owner->Peer()->NativeHandle())
                       : nullptr;
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = wideStart.empty() ? 0 : reinterpret_cast<LPARAM>(wideStart.c_str());
  // The dialog's modal loop is the system's: the runtime's posted wake-ups go on being served.
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) {
    return std::nullopt;
  }
  wchar_t path[MAX_PATH] = {};
  const bool found = SHGetPathFromIDListW(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (!found) {
    return std::nullopt;
  }
  return Utf8FromWide(path);
}

namespace {

// The visible items below `item` into the system's menu `menu`, submenus nested; each command
// number is an index into `items`, from 1.
void FillSystemMenu(HMENU menu, MenuItem& item, std::vector<MenuItem*>& items) {
  for (int i = 0; i < item.Count(); ++i) {
    MenuItem& child = item.Item(i);
    if (!child.Visible) {
      continue;
    }
    if (child.Caption == "-") {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const UINT state =
        (child.Enabled ? MF_ENABLED : MF_GRAYED) | (child.Checked ? MF_CHECKED : MF_UNCHECKED);
    if (child.Count() > 0) {
      HMENU inner = CreatePopupMenu();
      FillSystemMenu(inner, child, items);
      AppendMenuW(menu, MF_POPUP | MF_STRING | state, reinterpret_cast<UINT_PTR>(inner),
                  WideFromUtf8(child.Caption).c_str());
      continue;
    }
    items.push_back(&child);
    AppendMenuW(menu, MF_STRING | state, items.size(), WideFromUtf8(child.DisplayText()).c_str());
  }
}

} // namespace

void Win32Backend::ShowPopupMenu(PopupMenu& menu, int x, int y) {
  HMENU shown = CreatePopupMenu();
  if (shown == nullptr) {
    return;
  }
  std::vector<MenuItem*> items;
  FillSystemMenu(shown, menu, items);
  // The menu belongs to the window in front, as a context menu of its focused control does; the
  // system's own menu loop reads it to screen readers as a menu.
  HWND owner = GetActiveWindow();
  if (owner != nullptr) {
    SetForegroundWindow(owner);
  }
  const UINT command =
      items.empty()
          ? 0
          : static_cast<UINT>(TrackPopupMenu(shown, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                             x, y, 0, owner, nullptr));
  DestroyMenu(shown);
  if (command >= 1 && command <= items.size()) {
    items[command - 1]->Click();
  }
}

Rect Win32Backend::WorkArea() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    return {};
  }
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

namespace {
int gUsers = 0;
}

Win32Backend* StartBackend(std::string* error) {
  std::unique_ptr<Win32Backend>& backend = TheBackend();
  if (!backend) {
    try {
      backend = std::make_unique<Win32Backend>();
    } catch (const std::exception& e) {
      if (error != nullptr) {
        *error = e.what();
      }
      return nullptr;
    }
  }
  ++gUsers;
  return backend.get();
}

void StopBackend() {
  if (gUsers > 0 && --gUsers == 0) {
    TheBackend().reset();
  }
}

} // namespace qev::platform::ui::win32
