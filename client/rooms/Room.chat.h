// The data of a chat room: a user room's, whose change queries receive a chat room's changer.
#pragma once

#include "client/rooms/Room.user.h"

namespace qev::client {

class TChatRoomChanger : public TUserRoomChanger {
public:
  using TUserRoomChanger::TUserRoomChanger;
  std::u16string ClassName() const override { return u"TChatRoomChanger"; }
};

class TChatRoomConfig : public TUserRoomConfig {
public:
  using TUserRoomConfig::TUserRoomConfig;
  std::u16string ClassName() const override { return u"TChatRoomConfig"; }
  void ChangeQuery(TConfigParam& param, bool& allow) override;
};

class THtScriptParser;
// TChatRoomConfig and TChatRoomChanger; the user room's data must be registered before.
void RegisterChatRoomConfigScript(THtScriptParser& engine);

} // namespace qev::client
