// What the settings store reads of the rooms and the client shell, which sit above it: a room
// interface (its synchronisation steps, script, language, menu and connection events) and the
// shell's application settings and main interface. The rooms and the shell implement these.
#pragma once

#include "client/services/userinfo.h"

#include <functional>
#include <string>
#include <vector>

namespace qev::client {

class TConfigManager;
class TContainer;
class THtScriptParser;
class TMenuItemList;

// A room interface as its settings store sees it.
class TSettingsRoom : public TUserRoom {
public:
  // The interface's script, which runs the format functions of room parameters.
  virtual THtScriptParser* Script() = 0;
  // A text through the room language's transliteration.
  virtual std::u16string Translit(const std::u16string& text) = 0;
  // The interface as a container for the settings panel; nil when it is none.
  virtual TContainer* AsContainer() = 0;
  virtual bool IsGameRoom() const = 0;
  virtual bool HasDevelopmentPackage() const = 0;
  // The interface's id text, the parameter of its cached "info" dialog.
  virtual std::u16string InterfID() const = 0;
  // The interface's menu (its actions); nil when it has none.
  virtual TMenuItemList* Menu() = 0;
  // The interface's onOffline and onOnline events; the sender is the interface.
  virtual void SetConnectionEvents(std::function<void(TContainer& sender)> onOffline,
                                   std::function<void(TContainer& sender)> onOnline) = 0;
  // The game room's rules command.
  virtual void Rules() = 0;
};

// The client shell as the settings read it.
class TSettingsShell {
public:
  virtual ~TSettingsShell() = default;
  // The application settings ("app"); nil before they exist.
  virtual TConfigManager* AppSettings() = 0;
  // The main interface's script; nil while there is no main interface.
  virtual THtScriptParser* MainScript() = 0;
  // The client language's text of key in the plural form for number.
  virtual std::u16string GetNum(const std::u16string& key, int gender, int number) = 0;
  // Whether the main interface's package cache holds the dialog (and, with checkData, its data
  // for the parameters).
  virtual bool cacheDialogExists(const std::u16string& name, bool checkData, int count,
                                 const std::vector<Variant>& params) = 0;
};

// The shell this process runs; set by the shell when its main interface exists, nil otherwise.
extern TSettingsShell* SettingsShell;

// The Boolean application setting section.name; false without a shell, settings or parameter.
bool AppSettingBool(std::u16string_view section, std::u16string_view name);

} // namespace qev::client
