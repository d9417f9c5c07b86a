// Step one of every key event: the held-key bookkeeping of the command system's press logic.
#include "extension/dialogs/keyboardhook.h"

#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"

#include <algorithm>

namespace qev::ext {

TPressKeys PressKeys;

namespace {

TKeyReleaseHandler* gReleaseHandler = nullptr;
platform::HookHandle gHook = nullptr;

void KeyDown(std::uint16_t key) {
  if (std::find(PressKeys.HeldKeys.begin(), PressKeys.HeldKeys.end(), key) ==
      PressKeys.HeldKeys.end()) {
    PressKeys.PressArmed = false;
    ++PressKeys.HeldKeyCount;
    PressKeys.HeldKeys.push_back(key);
  }
  ScreenreaderInterruptNext();
}

void KeyUp() {
  if (PressKeys.HeldKeyCount > 0) {
    --PressKeys.HeldKeyCount;
  } else if (gReleaseHandler != nullptr) {
    gReleaseHandler->CancelKeychain();
  }
  PressKeys.KeysReleased = true;
  PressKeys.PressArmed = false;
  if (gReleaseHandler != nullptr) {
    gReleaseHandler->KeysReleased();
  }
  PressKeys.ArmedKeyCount = 0;
  // Any key-up forgets every held key. The count goes with the list: keeping it would let keys
  // that overlap (one released while another is still down and repeating) leave it above what is
  // held, and every later long press would wait for keys that are already up.
  PressKeys.HeldKeys.clear();
  PressKeys.HeldKeyCount = 0;
}

bool gContextSwitched = false;

constexpr std::uint32_t WmRButtonDown = 0x0204;
constexpr std::uint32_t WmRButtonUp = 0x0205;
constexpr platform::WParam MkRButton = 0x0002;

// REAPER's cursor context; -1 when REAPER does not tell it.
int CursorContext() {
  if (ReaperApi.GetCursorContext == nullptr) {
    return -1;
  }
  return reinterpret_cast<int (*)()>(ReaperApi.GetCursorContext)();
}

// The Applications key over REAPER's own windows while no dialog takes keys.
bool ApplicationsKey(bool down, platform::LParam flags) {
  platform::WindowSystem& windows = platform::Windows();
  const platform::Hwnd focus = windows.GetFocus();
  if (IsReaperMainView(focus)) {
    if (down) {
      if (CursorContext() == 0 && ReaperApi.SetCursorContext != nullptr) {
        ReaperApi.SetCursorContext(1, nullptr);
        gContextSwitched = true;
      }
      return true;
    }
    if (gContextSwitched && ReaperApi.SetCursorContext != nullptr) {
      ReaperApi.SetCursorContext(0, nullptr);
      gContextSwitched = false;
    }
    say::Stop();
    const platform::Message message{MainHwnd, platform::WmKeyDown, AppsContextMenuCommand, flags};
    try {
      DialogHost().TranslateAccelerator(DialogHost().SectionMain(), message);
    } catch (...) {
      // REAPER not taking the key leaves it as it is
    }
    return true;
  }
  if (down && windows.GetWindowClass(focus) == "SysListView32") {
    // The list's own context menu, at its focused item, as a right click there opens it.
    int x = 0;
    int y = 0;
    if (DialogHost().FocusedListItemPoint(focus, x, y)) {
      const platform::LParam point = static_cast<platform::LParam>(
          (static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
      windows.PostWindowMessage(focus, WmRButtonDown, MkRButton, point);
      windows.PostWindowMessage(focus, WmRButtonUp, 0, point);
    }
    return true;
  }
  return false;
}

} // namespace

void SetKeyReleaseHandler(TKeyReleaseHandler* handler) {
  gReleaseHandler = handler;
}

bool KeyboardHookProc(platform::WParam virtualKey, platform::LParam flags) {
  const bool down = (flags & platform::KeyFlagReleased) == 0;
  if (down) {
    KeyDown(static_cast<std::uint16_t>(virtualKey));
  } else {
    KeyUp();
  }
  const auto key = static_cast<std::uint16_t>(virtualKey);
  if (IsVirtualDialogActive() && DialogKeyDown(key, flags, down)) {
    return true;
  }
  const TModifiers m = ReadModifiers();
  if (key == vk::Down && m.Alt &&
      platform::Windows().GetWindowClass(platform::Windows().GetFocus()) == "ComboBox") {
    if (down) {
      DialogHost().ShowComboBoxDialog(platform::Windows().GetFocus());
    }
    return true;
  }
  if (key == vk::Apps) {
    return ApplicationsKey(down, flags);
  }
  return false;
}

void InstallKeyboardHook() {
  if (gHook != nullptr) {
    return;
  }
  gHook = platform::Windows().SetKeyboardHook(&KeyboardHookProc, PluginInstance);
  // REAPER's input boxes step the dialogs aside while they are open.
  SuspendVirtualDialogs = &SuspendDialogKeys;
  ResumeVirtualDialogs = &ResumeDialogKeys;
}

void RemoveKeyboardHook() {
  if (gHook != nullptr) {
    platform::Windows().Unhook(gHook);
    gHook = nullptr;
  }
  PressKeys = TPressKeys{};
  CancelAllDialogs();
}

bool KeyboardHookInstalled() {
  return gHook != nullptr;
}

} // namespace qev::ext
