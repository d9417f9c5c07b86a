/*
 * Creates the public section of each user registered with a room, and makes the user room's data
 * and changer available to scripts. A section passes from the room to the user, then to the
 * program's hook, and only then is prepared and given the default query.
 */
#include "client/rooms/Room.user.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/userinfo.h"

namespace qev::client {

std::u16string TUserRoomConfig::PublicSectionName(uint32_t userId) {
  return u"u__" + IntToText(userId);
}

void TUserRoomConfig::ChangeQuery(TConfigParam& param, bool& allow) {
  ChangeQueryWith<TUserRoomChanger>(param, allow);
}

TConfigSection& TUserRoomConfig::registerUserPublicParams(TUser& u) {
  TConfigSection& section = get(PublicSectionName(u.ID()));
  // Bound before the hook runs, so the program can already reach the section through the user.
  u.SetPublicSection(&section);
  if (OnPrepareUserPublicParams.Assigned())
    OnPrepareUserPublicParams.AsNotifyEvent(section);
  // Must follow the hook, which is where the program defines the parameters.
  section.Prepare();
  DefaultQuery(section, TRoomQuery::owner);
  return section;
}

void RegisterUserRoomConfigScript(THtScriptParser& engine) {
  TScriptClass* custom = HostClassOf(engine, typeid(TCustomRoomConfig));
  RegisterScriptClass<TUserRoomConfig, TCustomRoomConfig>(u"TUserRoomConfig", engine)
      .Constructor(u"Create(aStrID : String)",
                   [](std::u16string id) { return std::make_unique<TUserRoomConfig>(nullptr, id); })
      .Event(u"OnPrepareUserPublicParams", &TUserRoomConfig::OnPrepareUserPublicParams)
      .Handler(custom ? custom->GenericHandler : nullptr);
  RegisterScriptClass<TUserRoomChanger, TCustomRoomChanger>(u"TUserRoomChanger", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TUserRoomChanger>(nullptr, nullptr); });
}

} // namespace qev::client
