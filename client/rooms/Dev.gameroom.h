// The development package of a game room (kind folder "rgam"): a chat room's package whose test
// clients open as game rooms, with a "start" item that starts the game as the room's manager
// would, so that one person can play every side.
#pragma once

#include "client/rooms/Dev.chatroom.h"

namespace qev::client {

// What the "start" item asks of a game window: whether its game has started, and to start it
// as the room manager starts it. The game room's window implements it; a window without it has
// no game to start.
class TDevGameStart {
public:
  virtual ~TDevGameStart() = default;
  virtual bool isStart() = 0;
  virtual void StartGame() = 0;
};

class TGameRoomDev : public TChatRoomDev {
public:
  TGameRoomDev(TGuiInterf* aInterf, std::u16string aName);
  std::u16string ClassName() const override { return u"TGameRoomDev"; }
  std::u16string GetKind() const override { return u"rgam"; }
  void FillMenu() override;
  void ConnectClient() override;
  // The "start" item's click: starts the game through the serving window while the room is
  // running and its game has not started; otherwise the item goes disabled.
  void StartClick();

private:
  // The room runs and its game has not started.
  bool CanStart() const;
};

void RegisterGameRoomDevScript(THtScriptParser& engine);

} // namespace qev::client
