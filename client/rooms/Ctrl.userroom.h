// The serving side of a user room: every user who joins gets a public section when the room
// program defines one (a game room always gives one).
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.user.h"

namespace qev::client {

class TUserRoomCtrl : public TCustomRoomCtrl {
public:
  // Without room data of its own making it makes a user room's.
  TUserRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName, uint32_t aServerID,
                TCustomRoomConfig* aRoom);
  std::u16string ClassName() const override { return u"TUserRoomCtrl"; }

  // The public parameters of a joining user, then its private ones as any room gives them.
  void initUserParams(TUser& u, const std::u16string& aPrivate,
                      const std::u16string& aPublic) override;

protected:
  // A game room's control gives every user a public section, whatever the program defines.
  virtual bool EveryUserPublic() const { return false; }
};

class THtScriptParser;
void RegisterUserRoomCtrlScript(THtScriptParser& engine);

} // namespace qev::client
