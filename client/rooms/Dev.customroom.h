// The development package of a room (kind folder "rcus" and the kinds built on it): besides the
// program's files it reads the room's include units and language texts, and its "development"
// submenu opens further windows of the package as test clients, each another local user served
// by the package's first window.
#pragma once

#include "client/shell/Dev.custom.h"

#include <string>

namespace qev::client {

class TCustomRoomInterf;
class THtScriptParser;
class TMainInterf;
class TMenuItem;

class TCustomRoomDev : public TCustomDev {
public:
  TCustomRoomDev(TGuiInterf* aInterf, std::u16string aName);
  std::u16string ClassName() const override { return u"TCustomRoomDev"; }

  bool Load() override;
  std::u16string GetKind() const override { return u"rcus"; }
  void FillMenu() override;
  // Opens one more window of this package as a test client of the serving window.
  virtual void ConnectClient();

  // The room window that owns this package; nil for one a script made.
  TCustomRoomInterf* RoomInterf() const;

protected:
  TCustomRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind);
  // The main interface's opener of this kind: the window it made, nil when it made none.
  using TRoomOpener = TGuiInterf* (*)(TMainInterf& main, const std::u16string& name,
                                      int64_t serverId);
  void ConnectThrough(TRoomOpener open);
  // Adds an item of the submenu whose key and click run `run` after the key's own message.
  TMenuItem* AddMenuItem(const std::u16string& name, const std::u16string& shortCut,
                         void (*run)(TCustomRoomDev& dev));
};

// The package of a window of the room kind ("rcus", "ruse", "rcha", "rgam"); nil for another.
std::unique_ptr<TCustomRoomDev> NewRoomDev(std::u16string_view kind, TGuiInterf* interf,
                                           std::u16string name);

void RegisterCustomRoomDevScript(THtScriptParser& engine);

} // namespace qev::client
