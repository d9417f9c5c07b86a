// The main window's side of the menu commands' hot keys: registrations with the display under
// global atoms, for the main window, and the report of a pressed combination, whichever window
// has the focus (the client's or another program's), handed to the ApplyHotKey of the menu that
// registered it.
#pragma once

#include "client/cross_controls/CC.control.interf.h"
#include "platform/ui/atoms.h"

#include <cstdint>
#include <map>
#include <memory>

namespace qev::platform::ui {
class Form;
class WindowHotKeys;
} // namespace qev::platform::ui

namespace qev::client {

class TCustomMenu;

class THotKeyRouter final : public THotKeyWindow {
public:
  // `mainWindow` must outlive the router.
  explicit THotKeyRouter(platform::ui::Form& mainWindow);
  ~THotKeyRouter() override;
  THotKeyRouter(const THotKeyRouter&) = delete;
  THotKeyRouter& operator=(const THotKeyRouter&) = delete;

  platform::ui::AtomTable& Atoms() override { return fAtoms; }
  bool RegisterHotKey(uint16_t atom, int modifiers, int virtualKey, TCustomMenu& menu) override;
  void UnregisterHotKey(uint16_t atom) override;
  bool Registered(uint16_t atom) const { return fMenus.contains(atom); }

private:
  void Report(int atom);

  platform::ui::Form& fWindow;
  platform::ui::AtomTable fAtoms;
  std::map<uint16_t, TCustomMenu*> fMenus;
  // Made at the first registration: a client whose menus have no hot keys asks nothing of the
  // display.
  std::unique_ptr<platform::ui::WindowHotKeys> fHotKeys;
};

} // namespace qev::client
