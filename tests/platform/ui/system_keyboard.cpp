// The keyboard of the display the control layer runs on; the simulated window system's here, the
// real displays' in the system files beside this one.
#include "tests/platform/ui/system_keyboard.h"

#include "platform/ui/backend.h"
#include "platform/ui/hotkeys.h"
#include "platform/ui/shortcuts.h"
#include "platform/win_sim.h"

#include <stdexcept>
#include <string>

namespace qev::platform::ui::testing {

// The real displays' keyboards (system_keyboard.posix.cpp, system_keyboard.win32.cpp): null for a
// display that has none.
std::unique_ptr<SystemKeyboard> DisplayKeyboard(std::string_view backend);

namespace {

constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkCapital = 0x14, VkNumLock = 0x90;

class SimKeyboard final : public SystemKeyboard {
public:
  explicit SimKeyboard(SimWindowSystem& windows) : fWindows(windows) {}
  ~SimKeyboard() override {
    if (fOther != nullptr) {
      fWindows.DestroyWindow(fOther);
    }
  }

  void FocusAnotherProgram() override { fWindows.SetFocus(Other()); }
  void Press(int shortCut) override {
    const int modifierKeys[][2] = {{ScCtrl, VkControl}, {ScShift, VkShift}, {ScAlt, VkMenu}};
    for (const auto& [bit, key] : modifierKeys) {
      if ((shortCut & bit) != 0) {
        fWindows.InjectKey(key, true);
      }
    }
    fWindows.InjectKey(shortCut & 0xFF, true);
    fWindows.InjectKey(shortCut & 0xFF, false);
    for (const auto& [bit, key] : modifierKeys) {
      if ((shortCut & bit) != 0) {
        fWindows.InjectKey(key, false);
      }
    }
  }
  void ToggleLocks() override {
    for (const int key : {VkCapital, VkNumLock}) {
      fWindows.InjectKey(key, true);
      fWindows.InjectKey(key, false);
    }
  }
  bool HoldElsewhere(int shortCut) override {
    return fWindows.RegisterHotKey(Other(), ++fHeld, HotKeyModifiersOf(shortCut),
                                   static_cast<unsigned>(shortCut & 0xFF));
  }
  bool Deliver(const std::function<bool()>& done) override {
    // Every key waits in the queue already: one run handles all there is to handle.
    fWindows.RunUntilIdle();
    return done();
  }

private:
  Hwnd Other() {
    if (fOther == nullptr) {
      fOther = fWindows.CreateWindowOfClass("OtherProgram", "Another program", nullptr);
    }
    return fOther;
  }

  SimWindowSystem& fWindows;
  Hwnd fOther = nullptr;
  int fHeld = 0;
};

} // namespace

std::unique_ptr<SystemKeyboard> SystemKeyboard::ForDisplay() {
  if (const UiBackend* backend = ActiveBackend()) {
    if (auto keyboard = DisplayKeyboard(backend->Name())) {
      return keyboard;
    }
    throw std::runtime_error("no keyboard for the display " + std::string(backend->Name()));
  }
  auto* sim = dynamic_cast<SimWindowSystem*>(&platform::Windows());
  if (sim == nullptr) {
    throw std::runtime_error("headless keys need the simulated window system");
  }
  return std::make_unique<SimKeyboard>(*sim);
}

} // namespace qev::platform::ui::testing
