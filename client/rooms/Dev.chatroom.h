// The development package of a chat room (kind folder "rcha"): a user room's package whose test
// clients open as chat rooms.
#pragma once

#include "client/rooms/Dev.userroom.h"

namespace qev::client {

class TChatRoomDev : public TUserRoomDev {
public:
  TChatRoomDev(TGuiInterf* aInterf, std::u16string aName);
  std::u16string ClassName() const override { return u"TChatRoomDev"; }
  std::u16string GetKind() const override { return u"rcha"; }
  void ConnectClient() override;

protected:
  TChatRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind);
};

void RegisterChatRoomDevScript(THtScriptParser& engine);

} // namespace qev::client
