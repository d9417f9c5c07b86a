// A room interface for the settings panel: the toolkit's stand-in interface (a panel of its own
// in a window in virtual time) with a menu, and the room's recorded steps.
#pragma once

#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/services/settings_stubs.h"

namespace qev::client::testing {

// A room interface: a panel of its own with a menu, and the room's recorded steps.
class TStubRoomInterf : public TStubInterf, public TStubRoom {
public:
  explicit TStubRoomInterf(TStubWindow& window)
      : TStubInterf(window), fMenu(*this, window.Form.MainMenu(), window.Form) {}
  ~TStubRoomInterf() override { Clear(); }
  TContainer* AsContainer() override { return this; }
  TMenuItemList* Menu() override { return &fMenu.Items(); }
  void ClearMenu() { fMenu.Items().Clear(); }
  TMenuItem* Command(std::u16string_view name) {
    for (int i = 0; i < fMenu.Items().Count(); ++i)
      if (fMenu.Items().items(i)->Name() == name)
        return dynamic_cast<TMenuItem*>(fMenu.Items().items(i));
    return nullptr;
  }

private:
  TMainMenu fMenu;
};

// The settings' script classes, registered once for the whole test program, as the client does.
inline void RegisterSettingsScriptClassesOnce() {
  static const bool registered = [] {
    RegisterConfigScriptClasses(GetScriptGlobal());
    return true;
  }();
  (void)registered;
}

} // namespace qev::client::testing
