// Routing of the menu commands' hot keys to the main window.
#include "client/cross_controls/cc.menus.hotkeys.h"

#include "client/cross_controls/cc.menus.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"

namespace qev::client {

namespace {

std::uintptr_t OwnerId(const THotKeyRouter* router) {
  return reinterpret_cast<std::uintptr_t>(router);
}

} // namespace

THotKeyRouter::~THotKeyRouter() {
  fUi.RemoveQueued(this);
}

bool THotKeyRouter::RegisterHotKey(uint16_t atom, int modifiers, int virtualKey) {
  const int shortCut = JoinShortCut({virtualKey, modifiers});
  if ((shortCut & 0xFF) == 0)
    return false;
  return fRegistry.Register(OwnerId(this), atom, shortCut, [this, atom] {
    // The report reaches the main window as a message: after the key's own event.
    fUi.Queue(
        [this, atom] {
          if (OnHotKey)
            OnHotKey(atom);
        },
        this);
  });
}

void THotKeyRouter::UnregisterHotKey(uint16_t atom) {
  fRegistry.Unregister(OwnerId(this), atom);
}

void THotKeyRouter::Attach(platform::ui::Form& window) {
  window.HotKeys = &fRegistry;
}

} // namespace qev::client
