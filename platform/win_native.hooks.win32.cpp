// The native window system's hooks: WH_GETMESSAGE and WH_KEYBOARD on the calling (UI) thread and
// the WinEvent focus hook. The system calls a hook procedure with no context of ours, so each
// installed hook gets a slot with procedures of its own (one per slot and kind, made by a
// template); the slot holds the handler.
#include "platform/win_native.h"

#include <array>
#include <mutex>
#include <utility>
#include <windows.h>

namespace qev::platform {

namespace {

// More hooks than the extension and the client ever hold at once.
constexpr std::size_t SlotCount = 16;

enum class HookKind { GetMessage, Keyboard, FocusEvent };

struct Slot {
  bool used = false;
  HookKind kind = HookKind::GetMessage;
  std::uintptr_t id = 0;
  HHOOK windowsHook = nullptr;
  HWINEVENTHOOK eventHook = nullptr;
  GetMessageHookProc getMessage;
  KeyboardHookProc keyboard;
  FocusEventProc focusEvent;
};

std::mutex gHooksLock;
std::array<Slot, SlotCount> gSlots;
std::uintptr_t gNextHookId = 1;

template <typename Proc> Proc HandlerOf(std::size_t slot, Proc Slot::*field) {
  std::lock_guard lock(gHooksLock);
  return gSlots[slot].used ? gSlots[slot].*field : Proc();
}

LRESULT OnGetMessage(std::size_t slot, int code, WPARAM wParam, LPARAM lParam) {
  // PM_NOREMOVE is a look at the queue, not a take: the handler sees each message once.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    const GetMessageHookProc handler = HandlerOf(slot, &Slot::getMessage);
    if (handler && msg->message != WM_NULL) {
      Message message{reinterpret_cast<Hwnd>(msg->hwnd), msg->message, msg->wParam, msg->lParam};
      native::RunGuarded("message hook", [&] { handler(message); });
      msg->hwnd = reinterpret_cast<HWND>(message.hwnd);
      msg->message = message.message;
      msg->wParam = message.wParam;
      msg->lParam = message.lParam;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT OnKeyboard(std::size_t slot, int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const KeyboardHookProc handler = HandlerOf(slot, &Slot::keyboard);
    bool swallowed = false;
    if (handler) {
      native::RunGuarded("keyboard hook", [&] { swallowed = handler(wParam, lParam); });
    }
    if (swallowed) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void OnFocusEvent(std::size_t slot, DWORD event, HWND window) {
  if (event != EVENT_OBJECT_FOCUS) {
    return;
  }
  const FocusEventProc handler = HandlerOf(slot, &Slot::focusEvent);
  if (handler) {
    native::RunGuarded("focus event hook", [&] { handler(reinterpret_cast<Hwnd>(window)); });
  }
}

template <std::size_t I> LRESULT CALLBACK GetMessageSlot(int code, WPARAM wParam, LPARAM lParam) {
  return OnGetMessage(I, code, wParam, lParam);
}
template <std::size_t I> LRESULT CALLBACK KeyboardSlot(int code, WPARAM wParam, LPARAM lParam) {
  return OnKeyboard(I, code, wParam, lParam);
}
template <std::size_t I>
void CALLBACK FocusEventSlot(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD, DWORD) {
  OnFocusEvent(I, event, window);
}

template <std::size_t... I> constexpr auto GetMessageProcs(std::index_sequence<I...>) {
  return std::array<HOOKPROC, sizeof...(I)>{&GetMessageSlot<I>...};
}
template <std::size_t... I> constexpr auto KeyboardProcs(std::index_sequence<I...>) {
  return std::array<HOOKPROC, sizeof...(I)>{&KeyboardSlot<I>...};
}
template <std::size_t... I> constexpr auto FocusEventProcs(std::index_sequence<I...>) {
  return std::array<WINEVENTPROC, sizeof...(I)>{&FocusEventSlot<I>...};
}
constexpr auto SlotIndexes = std::make_index_sequence<SlotCount>{};
constexpr auto GetMessageProcTable = GetMessageProcs(SlotIndexes);
constexpr auto KeyboardProcTable = KeyboardProcs(SlotIndexes);
constexpr auto FocusEventProcTable = FocusEventProcs(SlotIndexes);

// Takes a free slot for a hook about to be installed; SlotCount when all are taken.
std::size_t ReserveSlot(Slot slot) {
  std::lock_guard lock(gHooksLock);
  for (std::size_t i = 0; i < SlotCount; ++i) {
    if (!gSlots[i].used) {
      slot.used = true;
      slot.id = gNextHookId++;
      gSlots[i] = std::move(slot);
      return i;
    }
  }
  return SlotCount;
}

HookHandle Installed(std::size_t slot, HHOOK windowsHook, HWINEVENTHOOK eventHook) {
  std::lock_guard lock(gHooksLock);
  if (windowsHook == nullptr && eventHook == nullptr) {
    gSlots[slot] = Slot{};
    return nullptr;
  }
  gSlots[slot].windowsHook = windowsHook;
  gSlots[slot].eventHook = eventHook;
  return reinterpret_cast<HookHandle>(gSlots[slot].id);
}

// Reserves a slot for a handler (none for an empty one) and installs the system's hook for it.
template <typename InstallInSlot> HookHandle Install(Slot handler, InstallInSlot install) {
  if (!handler.getMessage && !handler.keyboard && !handler.focusEvent) {
    return nullptr;
  }
  const std::size_t slot = ReserveSlot(std::move(handler));
  return slot == SlotCount ? nullptr : install(slot);
}

HINSTANCE HookModule(ModuleHandle module) {
  return reinterpret_cast<HINSTANCE>(module != nullptr ? module : native::OwnModule());
}

// A hook of the window manager's (WH_GETMESSAGE, WH_KEYBOARD) on the calling thread.
HookHandle InstallWindowsHook(Slot handler, int kind, const std::array<HOOKPROC, SlotCount>& procs,
                              ModuleHandle module) {
  return Install(std::move(handler), [&](std::size_t slot) {
    HHOOK hook = SetWindowsHookExW(kind, procs[slot], HookModule(module), GetCurrentThreadId());
    return Installed(slot, hook, nullptr);
  });
}

} // namespace

HookHandle NativeWindowSystem::SetGetMessageHook(GetMessageHookProc proc, ModuleHandle module) {
  Slot handler;
  handler.kind = HookKind::GetMessage;
  handler.getMessage = std::move(proc);
  return InstallWindowsHook(std::move(handler), WH_GETMESSAGE, GetMessageProcTable, module);
}

HookHandle NativeWindowSystem::SetKeyboardHook(KeyboardHookProc proc, ModuleHandle module) {
  Slot handler;
  handler.kind = HookKind::Keyboard;
  handler.keyboard = std::move(proc);
  return InstallWindowsHook(std::move(handler), WH_KEYBOARD, KeyboardProcTable, module);
}

HookHandle NativeWindowSystem::SetFocusEventHook(FocusEventProc proc) {
  Slot handler;
  handler.kind = HookKind::FocusEvent;
  handler.focusEvent = std::move(proc);
  // In context: the system calls the procedure on the UI thread as the focus moves, not later
  // through the queue.
  return Install(std::move(handler), [&](std::size_t slot) {
    return Installed(slot, nullptr,
                     SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, HookModule(nullptr),
                                     FocusEventProcTable[slot], 0, GetCurrentThreadId(),
                                     WINEVENT_INCONTEXT));
  });
}

bool NativeWindowSystem::Unhook(HookHandle hook) {
  HHOOK windowsHook = nullptr;
  HWINEVENTHOOK eventHook = nullptr;
  {
    std::lock_guard lock(gHooksLock);
    const auto id = reinterpret_cast<std::uintptr_t>(hook);
    Slot* found = nullptr;
    for (Slot& slot : gSlots) {
      if (slot.used && slot.id == id) {
        found = &slot;
      }
    }
    if (hook == nullptr || found == nullptr) {
      return false;
    }
    windowsHook = found->windowsHook;
    eventHook = found->eventHook;
    *found = Slot{};
  }
  if (eventHook != nullptr) {
    return UnhookWinEvent(eventHook) != FALSE;
  }
  return UnhookWindowsHookEx(windowsHook) != FALSE;
}

} // namespace qev::platform
