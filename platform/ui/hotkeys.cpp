// A window's system-wide hot keys: the ids it holds, the display's grabber that serves them, and
// the window system's grabber for a form without a window on a display.
#include "platform/ui/hotkeys.h"

#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/shortcuts.h"
#include "platform/win.h"

#include <utility>

namespace qev::platform::ui {

std::string_view HotKeyStatusText(HotKeyStatus status) {
  switch (status) {
  case HotKeyStatus::Registered:
    return "registered";
  case HotKeyStatus::Taken:
    return "another program or window holds it";
  case HotKeyStatus::NotAKey:
    return "it names no key";
  case HotKeyStatus::Unavailable:
    return "the display has no system-wide hot keys";
  }
  return "unknown";
}

// The key in the low byte plays no part: a shortcut with Ctrl and Shift gives 2 | 4 = 6, whatever
// its key.
unsigned HotKeyModifiersOf(int shortCut) {
  unsigned modifiers = 0;
  if ((shortCut & ScAlt) != 0) {
    modifiers |= ModAlt;
  }
  if ((shortCut & ScCtrl) != 0) {
    modifiers |= ModControl;
  }
  if ((shortCut & ScShift) != 0) {
    modifiers |= ModShift;
  }
  return modifiers;
}

WindowHotKeys::WindowHotKeys(Form& window, HotKeyPressed pressed) : fPressed(std::move(pressed)) {
  // Grabbers report to this object instead of calling `pressed` themselves, so that Report can
  // check the id against fHeld first. The captured `this` stays valid because the class can't be
  // copied.
  const HotKeyPressed report = [this](int id) { Report(id); };
  UiBackend* display = ActiveBackend();
  if (display != nullptr && window.Peer() != nullptr) {
    fGrabber = display->CreateHotKeyGrabber(window, report);
  }
  // Also reached when the display gave no grabber. From here on fGrabber is never null, which
  // Register, Unregister and the destructor rely on.
  if (!fGrabber) {
    fGrabber = MakeWindowSystemHotKeys(report);
  }
}

WindowHotKeys::~WindowHotKeys() {
  // Runs while fGrabber is still alive, as members are destroyed after this body.
  for (const auto& [id, shortCut] : fHeld) {
    fGrabber->Release(id, shortCut);
  }
}

HotKeyStatus WindowHotKeys::Register(int id, int shortCut) {
  // Comes before the checks, so a Register that fails leaves the id holding nothing, not its old
  // combination.
  Unregister(id);
  // The low byte must name a key, and no bit beyond it and the modifiers may be set.
  if ((shortCut & 0xFF) == 0 || (shortCut & ~(0xFF | ScModifiers)) != 0) {
    return HotKeyStatus::NotAKey;
  }
  const HotKeyStatus status = fGrabber->Grab(id, shortCut);
  if (status == HotKeyStatus::Registered) {
    // Only a granted combination is recorded, so that fHeld lists just what has to be released.
    fHeld[id] = shortCut;
  }
  return status;
}

void WindowHotKeys::Unregister(int id) {
  const auto held = fHeld.find(id);
  if (held == fHeld.end()) {
    return;
  }
  // Copied out because erasing the entry invalidates `held`. The entry goes before the release, so
  // a report that arrives during it finds the id no longer held.
  const int shortCut = held->second;
  fHeld.erase(held);
  fGrabber->Release(id, shortCut);
}

void WindowHotKeys::Report(int id) const {
  // A report on its way when its key was let go is dropped.
  if (fHeld.contains(id) && fPressed) {
    fPressed(id);
  }
}

namespace {

class WindowSystemHotKeys final : public HotKeyGrabber {
public:
  explicit WindowSystemHotKeys(HotKeyPressed pressed) : fWindows(platform::Windows()) {
    fWindow = fWindows.CreateHiddenWindow(
        "QevHotKeys",
        [pressed = std::move(pressed)](Hwnd, std::uint32_t message, WParam wParam,
                                       LParam) -> LResult {
          if (message == WmHotKey) {
            // The message carries in wParam the id that Grab registered.
            pressed(static_cast<int>(wParam));
          }
          return 0;
        });
  }
  ~WindowSystemHotKeys() override {
    if (fWindow != nullptr) {
      fWindows.DestroyWindow(fWindow);
    }
  }
  WindowSystemHotKeys(const WindowSystemHotKeys&) = delete;
  WindowSystemHotKeys& operator=(const WindowSystemHotKeys&) = delete;

  HotKeyStatus Grab(int id, int shortCut) override {
    // The window could not be created, so there is nothing to register keys for.
    if (fWindow == nullptr) {
      return HotKeyStatus::Unavailable;
    }
    // Modifiers and key are passed apart. A refusal of any kind is answered with Taken.
    return fWindows.RegisterHotKey(fWindow, id, HotKeyModifiersOf(shortCut),
                                   static_cast<unsigned>(shortCut & 0xFF))
               ? HotKeyStatus::Registered
               : HotKeyStatus::Taken;
  }
  // Window and id are enough to find the registration, so the shortcut is ignored.
  void Release(int id, int) override {
    if (fWindow != nullptr) {
      fWindows.UnregisterHotKey(fWindow, id);
    }
  }

private:
  WindowSystem& fWindows;
  Hwnd fWindow = nullptr;
};

} // namespace

std::unique_ptr<HotKeyGrabber> MakeWindowSystemHotKeys(HotKeyPressed pressed) {
  return std::make_unique<WindowSystemHotKeys>(std::move(pressed));
}

} // namespace qev::platform::ui
