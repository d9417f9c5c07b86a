// The main window's side of the menu commands' hot keys: registrations under global atoms in the
// process's hot-key registry, which every client window consults first, and the report of a
// pressed combination to the main window, which hands its atom to the menus' ApplyHotKey. The
// keys are the client's own: they work in its windows, never system-wide.
#pragma once

#include "client/cross_controls/CC.control.interf.h"
#include "platform/ui/atoms.h"
#include "platform/ui/shortcuts.h"

#include <functional>

namespace qev::platform::ui {
class Form;
class UiRuntime;
} // namespace qev::platform::ui

namespace qev::client {

class THotKeyRouter : public THotKeyWindow {
public:
  explicit THotKeyRouter(platform::ui::UiRuntime& ui) : fUi(ui) {}
  ~THotKeyRouter() override;
  THotKeyRouter(const THotKeyRouter&) = delete;
  THotKeyRouter& operator=(const THotKeyRouter&) = delete;

  platform::ui::AtomTable& Atoms() override { return fAtoms; }
  bool RegisterHotKey(uint16_t atom, int modifiers, int virtualKey) override;
  void UnregisterHotKey(uint16_t atom) override;

  // A client window whose keys reach the hot keys.
  void Attach(platform::ui::Form& window);
  platform::ui::HotKeyRegistry& Registry() { return fRegistry; }
  // The main window's handling of a report: runs on the UI thread after the key's own event.
  std::function<void(uint16_t atom)> OnHotKey;

private:
  platform::ui::UiRuntime& fUi;
  platform::ui::AtomTable fAtoms;
  platform::ui::HotKeyRegistry fRegistry;
};

} // namespace qev::client
