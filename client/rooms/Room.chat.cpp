/*
 * Hands the shared query procedure a chat room's changer in place of the user room's, and
 * registers both chat types for scripts on top of their user room bases.
 */
#include "client/rooms/Room.chat.h"

#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

void TChatRoomConfig::ChangeQuery(TConfigParam& param, bool& allow) {
  ChangeQueryWith<TChatRoomChanger>(param, allow);
}

void RegisterChatRoomConfigScript(THtScriptParser& engine) {
  // Scripts reach the custom room's members through its generic handler; without that class
  // registered, a null handler is passed instead.
  TScriptClass* custom = HostClassOf(engine, typeid(TCustomRoomConfig));
  RegisterScriptClass<TChatRoomConfig, TUserRoomConfig>(u"TChatRoomConfig", engine)
      .Constructor(u"Create(aStrID : String)",
                   [](std::u16string id) { return std::make_unique<TChatRoomConfig>(nullptr, id); })
      .Handler(custom ? custom->GenericHandler : nullptr);
  RegisterScriptClass<TChatRoomChanger, TUserRoomChanger>(u"TChatRoomChanger", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TChatRoomChanger>(nullptr, nullptr); });
}

} // namespace qev::client
