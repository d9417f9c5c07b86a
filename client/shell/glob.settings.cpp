// The shell as the settings read it: the application settings, the main interface's script, the
// language's plural forms and the main interface's package cache, for as long as the globals
// live. Without it every Boolean application setting a room reads would be off.
#include "client/services/config_manager.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/lang.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"

namespace qev::client {

namespace {

TMainInterf* LiveMain() {
  return dynamic_cast<TMainInterf*>(LiveMainInterface());
}

class TGlobalsSettingsShell final : public TSettingsShell {
public:
  TConfigManager* AppSettings() override { return Globals().App.get(); }
  THtScriptParser* MainScript() override {
    TMainInterf* main = LiveMain();
    return main != nullptr ? main->Scripter() : nullptr;
  }
  std::u16string GetNum(const std::u16string& key, int gender, int number) override {
    TCustomLang* lang = Globals().Lang.get();
    return lang != nullptr ? lang->GetNum(key, gender, number) : key;
  }
  bool cacheDialogExists(const std::u16string& name, bool checkData, int count,
                         const std::vector<Variant>& params) override {
    TMainInterf* main = LiveMain();
    return main != nullptr && main->cacheDialogExists(name, checkData, count, params);
  }
};

TGlobalsSettingsShell gGlobalsSettingsShell;

} // namespace

void InstallSettingsShell(bool installed) {
  SettingsShell = installed ? &gGlobalsSettingsShell : nullptr;
}

} // namespace qev::client
