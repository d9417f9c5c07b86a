/*
 * Adds the start of a game to a chat room's package and makes the package that fits a room kind.
 * FillMenu and StartClick share the test in CanStart, while the start itself goes to the window of
 * the serving package.
 */
#include "client/rooms/Dev.gameroom.h"

#include "client/cross_controls/cc.menus.h"
#include "client/rooms/Interf.customroom.h"
#include "client/shell/Interf.main.h"

namespace qev::client {

TGameRoomDev::TGameRoomDev(TGuiInterf* aInterf, std::u16string aName)
    : TChatRoomDev(aInterf, std::move(aName), u"rgam") {}

void TGameRoomDev::ConnectClient() {
  ConnectThrough([](TMainInterf& main, const std::u16string& name, int64_t serverId) {
    return main.startGameRoom(name, serverId);
  });
}

bool TGameRoomDev::CanStart() const {
  // It asks this package's own window, even when that is a client and the game will be started on
  // the server's. A window that does not implement TDevGameStart cannot start.
  TCustomRoomInterf* window = RoomInterf();
  auto* game = dynamic_cast<TDevGameStart*>(window);
  return window != nullptr && game != nullptr && window->roomState() == rsDone && !game->isStart();
}

void TGameRoomDev::FillMenu() {
  TChatRoomDev::FillMenu();
  TMenuItem* item = AddMenuItem(u"start", u"alt+shift+ctrl+s", [](TCustomRoomDev& dev) {
    // The cast holds because AddMenuItem passes back the very package that added the item.
    static_cast<TGameRoomDev&>(dev).StartClick();
  });
  item->SetEnabled(CanStart());
}

void TGameRoomDev::StartClick() {
  // The item was enabled when the menu was filled, and the game may have started since. The test
  // is made again, and a stale item is found by its name and disabled.
  if (!CanStart()) {
    if (TMenuItemList* menu = Menu())
      for (int i = 0; i < menu->Count(); ++i)
        if (TCustomMenuItem* item = menu->items(i); item->Name() == u"start")
          item->SetEnabled(false);
    return;
  }
  // The game is the serving window's: a client starts it there, as its manager would.
  TCustomDev* server = Server() != nullptr ? Server() : this;
  if (auto* game = dynamic_cast<TDevGameStart*>(server->Interf()))
    game->StartGame();
}

void RegisterGameRoomDevScript(THtScriptParser& engine) {
  RegisterDevClass<TGameRoomDev, TChatRoomDev>(engine, u"TGameRoomDev");
}

std::unique_ptr<TCustomRoomDev> NewRoomDev(std::u16string_view kind, TGuiInterf* interf,
                                           std::u16string name) {
  // The kinds are known together only here, where the last of them is.
  if (kind == u"rcus")
    return std::make_unique<TCustomRoomDev>(interf, std::move(name));
  if (kind == u"ruse")
    return std::make_unique<TUserRoomDev>(interf, std::move(name));
  if (kind == u"rcha")
    return std::make_unique<TChatRoomDev>(interf, std::move(name));
  if (kind == u"rgam")
    return std::make_unique<TGameRoomDev>(interf, std::move(name));
  // The kinds are compared exactly, so a folder name in another case gives no package either.
  return nullptr;
}

} // namespace qev::client
