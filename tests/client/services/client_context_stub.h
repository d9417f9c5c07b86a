// The client around the lookups and the friend list: its last login, folders, device number, a
// small two-language table, the session's shared-friend list, open interfaces and a sound cache.
#pragma once

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/services/config_manager.h"
#include "client/services/funcs.lookups.h"
#include "client/services/lang.h"
#include "platform/clock.h"
#include "tests/client/services/shell_stubs.h"
#include "tests/common/temp_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The Russian table holds four of the eleven English keys, so a test that selects ru can look up a
// key such as _app_userstatus_away that it lacks. The byte order mark stands before LANGS alone.
inline std::map<std::string, std::string> StatusTextResources() {
  const std::string bom = "\xEF\xBB\xBF";
  return {
      {"LANGS", bom + "en=English\r\nru=Русский\r\n"},
      {"LANG_EN", "[English]\r\n_app_title=Demo\r\n_app_userstatus_away=away\r\n"
                  "_app_userstatus_online=online\r\n_app_userstatus_wait=busy\r\n"
                  "_app_userstatus_play=playing\r\n_app_userstatus_onsite=on the site\r\n"
                  "_app_userstatus_offline=offline\r\n_app_subscribe_to=asked\r\n"
                  "_app_subscribe_from=asks you\r\n_app_subscribe_remove=removed\r\n"
                  "_app_subscribe_noauthd=not a friend\r\n"},
      {"LANG_RU", "[Русский]\r\n_app_title=Демо\r\n_app_userstatus_online=в сети\r\n"
                  "_app_userstatus_offline=не в сети\r\n_app_subscribe_to=запрошен\r\n"},
      {"LANG_RU_LAT", "я=ya\r\n"},
  };
}

class TTestClient : public TClientContext {
public:
  // The default folder is static state of TConfigManager, so two of these clients alive at once
  // would overwrite each other's folder.
  TTestClient() {
    TConfigManager::SetDefaultFolder(FromFsPath(fTemp.Path()));
    fApp.get(u"development").addLocalParam(u"lang_overload", cpBool, false);
    fApp.get(u"init").addLocalParam(u"translit_symbols", cpBool, false);
    // The table gets a pointer to fApp, with both switches already registered. fApp is declared
    // before fLanguage, so it is built earlier and destroyed later.
    fLanguage =
        std::make_unique<TCustomLang>(TLangPlace{FromFsPath(fTemp.Path() / "langs"), &fApp});
    Select(u"en");
  }
  // The body runs before the members are destroyed, so the static folder is reset while fTemp
  // still exists.
  ~TTestClient() override { TConfigManager::SetDefaultFolder(u""); }

  // The index goes on unchecked, so pass a code that LANGS lists: en or ru.
  void Select(std::u16string_view code) { fLanguage->SelectLanguage(fLanguage->IndexOfCode(code)); }

  std::u16string LastLogin() const override { return lastLogin; }
  std::u16string DataRoot() const override { return dataRoot; }
  std::u16string DevelopmentFolder() const override { return developmentFolder; }
  uint32_t DeviceNumber() const override { return deviceNumber; }
  TCustomLang* Language() const override { return fLanguage.get(); }
  std::vector<std::string> SharedFriends() const override { return sharedFriends; }
  // Null means that no list was set, which differs from a list that is empty. The pointer leads
  // into the optional and dies when that is reset.
  const TOpenInterfaceList* Interfaces() const override {
    return interfaces ? &*interfaces : nullptr;
  }
  TAudioManager* Sounds() const override { return &fSounds; }
  TAudioManager& SoundCache() { return fSounds; }
  TCustomLang& Lang() { return *fLanguage; }
  const std::filesystem::path& Temp() const { return fTemp.Path(); }

  std::u16string lastLogin;
  std::u16string dataRoot = u"root";
  std::u16string developmentFolder;
  uint32_t deviceNumber = 7;
  std::vector<std::string> sharedFriends;
  std::optional<TOpenInterfaceList> interfaces;

private:
  common::testing::TTempFolder fTemp{"qev_client_"};
  TFixtureStore fStore{StatusTextResources()};
  TConfigManager fApp{u"app"};
  std::unique_ptr<TCustomLang> fLanguage;
  platform::ManualClock fClock;
  // Mutable because Sounds() is const yet hands out a changeable cache.
  mutable TAudioManager fSounds{fClock, u""};
};

} // namespace qev::client::testing
