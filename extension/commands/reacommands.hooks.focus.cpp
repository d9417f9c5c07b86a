// The focus hook: what screen readers hear when the focus moves in REAPER — roles for REAPER's
// main views and untitled dialogs, the accessible name that carried spoken text handed over
// between main views, and combined names for the buttons of REAPER's virtual-window dialogs.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.hooks.h"
#include "extension/dialogs/accessibility.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"

#include <memory>

namespace qev::ext {

namespace {

platform::HookHandle gFocusHook = nullptr;
std::unique_ptr<platform::AccessibleProperties> gProperties;

// What a 50-character text buffer takes: at most 49 bytes, never half a character.
std::string WindowText(platform::Hwnd window) {
  std::string text = platform::Windows().GetWindowName(window);
  if (text.size() > 49) {
    std::size_t end = 49;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    text.resize(end);
  }
  return text;
}

void NameButtonOfVirtualWindow(platform::Hwnd window) {
  const platform::Hwnd host = FindVirtWndDlgHost(window);
  if (host == nullptr) {
    return;
  }
  const std::string group = WindowText(platform::Windows().FirstChildWindow(host));
  const std::string own = WindowText(window);
  if (!group.empty() && !own.empty()) {
    (void)gProperties->SetName(window, group + ": " + own);
  }
}

} // namespace

void InstallFocusHook() {
  if (gFocusHook != nullptr) {
    return;
  }
  gProperties = CoCAccPropServices::Create();
  gFocusHook = platform::Windows().SetFocusEventHook([](platform::Hwnd window) {
    try {
      FocusEventProc(window);
    } catch (...) {
    }
  });
  NameUntitledDialogs(MainHwnd);
}

void RemoveFocusHook() {
  if (gFocusHook != nullptr) {
    (void)platform::Windows().Unhook(gFocusHook);
    gFocusHook = nullptr;
  }
  gProperties.reset();
}

bool FocusHookInstalled() {
  return gFocusHook != nullptr;
}

void SetAccessibleRole(platform::Hwnd window, std::int32_t role) {
  if (gProperties) {
    (void)gProperties->SetRole(window, role);
  }
}

platform::Hwnd FindVirtWndDlgHost(platform::Hwnd window) {
  platform::WindowSystem& windows = platform::Windows();
  if (window == nullptr || windows.GetWindowClass(window) != "Button") {
    return nullptr;
  }
  const platform::Hwnd label = windows.GetPreviousSibling(window);
  if (label == nullptr || windows.GetWindowClass(label) != "Static") {
    return nullptr;
  }
  const platform::Hwnd host = windows.GetParentWindow(label);
  return host != nullptr && windows.GetWindowClass(host) == "REAPERVirtWndDlgHost" ? host : nullptr;
}

void FocusEventProc(platform::Hwnd window) {
  if (!gProperties) {
    return;
  }
  const bool mainView = IsReaperMainView(window);
  if (mainView) {
    SetAccessibleRole(window, platform::RolePane);
  }
  if (SpeechNameWindow != nullptr && SpeechNameWindow != window) {
    const platform::Hwnd previous = SpeechNameWindow;
    // The old spoken text must not be read again as that window's name.
    const bool previousMainView = IsReaperMainView(previous);
    if (previousMainView) {
      (void)gProperties->SetName(previous, " ");
    } else {
      (void)gProperties->ClearName(previous);
    }
    if (previousMainView && mainView) {
      SpeakByAccessibleName(LastSpeechNameText());
    } else {
      SpeechNameWindow = nullptr;
    }
  }
  NameButtonOfVirtualWindow(window);
}

void NameUntitledDialogs(platform::Hwnd window) {
  if (window == nullptr || !gProperties) {
    return;
  }
  platform::WindowSystem& windows = platform::Windows();
  SetAccessibleRole(window, window == MainHwnd ? platform::RoleClient : platform::RoleGrouping);
  if (windows.GetWindowName(window).empty()) {
    (void)gProperties->SetName(window, "");
  }
  for (platform::Hwnd child = windows.FindChildOfClass(window, nullptr, "#32770"); child != nullptr;
       child = windows.FindChildOfClass(window, child, "#32770")) {
    NameUntitledDialogs(child);
  }
}

} // namespace qev::ext
