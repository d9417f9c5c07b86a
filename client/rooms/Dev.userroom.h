// The development package of a user room (kind folder "ruse"): a custom room's package whose
// test clients open as user rooms.
#pragma once

#include "client/rooms/Dev.customroom.h"

namespace qev::client {

class TUserRoomDev : public TCustomRoomDev {
public:
  TUserRoomDev(TGuiInterf* aInterf, std::u16string aName);
  std::u16string ClassName() const override { return u"TUserRoomDev"; }
  std::u16string GetKind() const override { return u"ruse"; }
  void ConnectClient() override;

protected:
  TUserRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind);
};

void RegisterUserRoomDevScript(THtScriptParser& engine);

} // namespace qev::client
