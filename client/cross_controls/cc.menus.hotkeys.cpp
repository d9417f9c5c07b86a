// Routing of the menu commands' hot keys: the display's registrations for the main window and
// their reports to the menus.
#include "client/cross_controls/cc.menus.hotkeys.h"

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.system.h"
#include "platform/ui/hotkeys.h"
#include "platform/ui/shortcuts.h"

#include <string>

namespace qev::client {

THotKeyRouter::THotKeyRouter(platform::ui::Form& mainWindow) : fWindow(mainWindow) {}

THotKeyRouter::~THotKeyRouter() = default;

bool THotKeyRouter::RegisterHotKey(uint16_t atom, int modifiers, int virtualKey,
                                   TCustomMenu& menu) {
  if (atom == 0) {
    return false;
  }
  const int shortCut = JoinShortCut({virtualKey, modifiers});
  const std::string keys = platform::ui::ShortCutToText(shortCut);
  const std::string command = fAtoms.Name(atom);
  // Two commands of one name share an atom; the display would report both under it, and the
  // first one's release would take the second one's key too.
  if (fMenus.contains(atom)) {
    WriteLogUtf8("The hot key " + keys + " of " + command +
                 " was not registered: another command holds its atom");
    return false;
  }
  if (!fHotKeys) {
    fHotKeys =
        std::make_unique<platform::ui::WindowHotKeys>(fWindow, [this](int id) { Report(id); });
  }
  const platform::ui::HotKeyStatus status = fHotKeys->Register(atom, shortCut);
  if (status != platform::ui::HotKeyStatus::Registered) {
    WriteLogUtf8("The hot key " + keys + " of " + command +
                 " was not registered: " + std::string(platform::ui::HotKeyStatusText(status)));
    return false;
  }
  fMenus[atom] = &menu;
  return true;
}

void THotKeyRouter::UnregisterHotKey(uint16_t atom) {
  if (fMenus.erase(atom) > 0 && fHotKeys) {
    fHotKeys->Unregister(atom);
  }
}

void THotKeyRouter::Report(int atom) {
  const auto found = fMenus.find(static_cast<uint16_t>(atom));
  if (found != fMenus.end()) {
    found->second->ApplyHotKey(found->first);
  }
}

} // namespace qev::client
