// The data of a room whose users carry public parameters: one section "u__<user id>" per user,
// defined by the room program and seen by every other user, kept in step like the rest of the
// room. Chat and game rooms are user rooms.
#pragma once

#include "client/rooms/Room.custom.h"

#include <string>
#include <string_view>

namespace qev::client {

// A change of a user room, so that a program's change query can tell the room's kind.
class TUserRoomChanger : public TCustomRoomChanger {
public:
  using TCustomRoomChanger::TCustomRoomChanger;
  std::u16string ClassName() const override { return u"TUserRoomChanger"; }
};

class TUserRoomConfig : public TCustomRoomConfig {
public:
  using TCustomRoomConfig::TCustomRoomConfig;
  std::u16string ClassName() const override { return u"TUserRoomConfig"; }

  void ChangeQuery(TConfigParam& param, bool& allow) override;
  // Gets or makes the user's public section, binds it to the user, lets the program define its
  // parameters and gives each one without a query of its own the room's default query.
  virtual TConfigSection& registerUserPublicParams(TUser& u);

  // Set by the room program: called with a user's new public section.
  TScriptEvent OnPrepareUserPublicParams;

  // The name of a user's public section.
  static std::u16string PublicSectionName(uint32_t userId);

protected:
  // The change query of a user room, handing the parameter's query a changer of type T.
  template <typename TChanger> void ChangeQueryWith(TConfigParam& param, bool& allow) {
    if (ChangeMode() == ChangeModeTrusted || !param.OnChangeQuery()) {
      TCustomRoomConfig::ChangeQuery(param, allow);
      return;
    }
    TChanger changer(this, &param);
    QueryWithChanger(param, allow, changer);
  }
};

class THtScriptParser;
// TUserRoomConfig and TUserRoomChanger; the custom room's data must be registered before.
void RegisterUserRoomConfigScript(THtScriptParser& engine);

} // namespace qev::client
