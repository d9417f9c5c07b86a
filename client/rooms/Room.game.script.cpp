// The game room data as room programs see it: the room with its players (walked by "for .. in"
// in turn order), each player with its seat's parameters as members, and the changer that a
// program's change query of a game room receives.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/RoomHost.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/services/userinfo.h"

namespace qev::client {

namespace {

// Gives null for an empty, null or non-object value and for an object of another class, so callers
// can pass the result on without telling these cases apart.
TPlayer* PlayerArg(const Variant& value) {
  if (value.IsEmptyOrNull() || !value.IsObject())
    return nullptr;
  return dynamic_cast<TPlayer*>(VarToObject(value));
}

// The turn-order walk of a script: (), (aFrom), (aFrom, aSkip), (aFrom, aSkip, aInsideTeam).
Variant TurnStep(TGameRoomConfig& room, bool next, TScriptArgs a) {
  // Missing arguments fall back to no start player, skip 0 and team 0, so a script's nextplayer(p,
  // 2) walks from p with skip 2 and team 0.
  TPlayer* from = a.Count() > 0 ? PlayerArg(a[0]) : nullptr;
  const int skip = a.Count() > 1 ? a[1].AsInteger() : 0;
  // The team is narrowed to eight bits, so only -128 to 127 arrive unchanged; 256 would arrive as
  // 0.
  const auto team = static_cast<int8_t>(a.Count() > 2 ? a[2].AsInteger() : 0);
  return ObjectToVar(next ? room.nextPlayer(from, skip, team) : room.prevPlayer(from, skip, team));
}

// Compares against lower-case names, so the caller must fold the case first. True means the name
// was dealt with here, even when result is left untouched as for assignments and resetresults;
// false lets GameRoomHandler try the chat room's handler. For an assignment the new value is the
// last argument.
bool GameRoomMember(TGameRoomConfig& room, std::u16string name, bool assign, TScriptArgs a,
                    Variant& result) {
  if (assign) {
    if (name == u"countteams") {
      room.get(u"i__").Get(u"countteams").SetValue(Variant(a.Last().AsInteger()));
    } else if (name == u"statusnumbits") {
      room.setStatusNumBits(a.Last().AsInteger());
    } else if (name == u"allowedcountplayers") {
      // A script may give one number or an array: 4 becomes the list {4}, and an array of 2 and 4
      // becomes {2, 4}. An empty array gives an empty list, which is still handed to the room.
      const Variant& v = a.Last();
      std::vector<uint32_t> counts;
      if (v.IsArray())
        for (const Variant& item : v.RawArray().Items)
          counts.push_back(static_cast<uint32_t>(item.AsInt64()));
      else
        counts.push_back(static_cast<uint32_t>(v.AsInt64()));
      room.setAllowedCountPlayers(std::move(counts));
    } else {
      // Leaving here keeps an assignment away from the read names below, so assigning to "over",
      // for example, never calls room.Over().
      return false;
    }
    return true;
  }
  if (name == u"players") {
    // Without an argument the index is -1, not 0, so the call is not taken for a request for the
    // first player.
    result = ObjectToVar(room.pGetPlayer(a.Count() > 0 ? a[0].AsInteger() : -1));
  } else if (name == u"over") {
    result = room.Over();
  } else if (name == u"isover") {
    result = room.isOver();
  } else if (name == u"isstart") {
    result = room.IsStartDone();
  } else if (name == u"nextplayer" || name == u"prevplayer") {
    result = TurnStep(room, name == u"nextplayer", a);
  } else if (name == u"playerbyid") {
    result = ObjectToVar(room.PlayerByID(static_cast<uint32_t>(a.Count() ? a[0].AsInt64() : 0)));
  } else if (name == u"playerbyrealindex") {
    result = ObjectToVar(room.PlayerByRealIndex(a.Count() ? a[0].AsInteger() : -1));
  } else if (name == u"playerbyteamindex") {
    result = ObjectToVar(room.playerByTeamIndex(a.Count() ? a[0].AsInteger() : -1));
  } else if (name == u"countplayers") {
    // The first argument is a flag and the second a number, with false and 0 when missing. The
    // braces fix the integer type the Variant receives and stop compiling if the count's type ever
    // becomes one that int32_t cannot hold.
    result = int32_t{room.countPlayers(a.Count() > 0 && a[0].AsBoolean(),
                                       a.Count() > 1 ? a[1].AsInteger() : 0)};
  } else if (name == u"countteams") {
    result = int32_t{room.countTeams(a.Count() > 0 && a[0].AsBoolean(),
                                     a.Count() > 1 && a[1].AsBoolean())};
  } else if (name == u"resetresults") {
    // This one is called for its effect only; result keeps whatever the caller put there.
    room.resetResults();
  } else if (name == u"statusnumbits") {
    result = room.statusNumBits();
  } else if (name == u"statusmask") {
    result = static_cast<int64_t>(room.statusMask());
  } else if (name == u"isdraw") {
    result = room.isAllDraw();
  } else {
    return false;
  }
  return true;
}

// Builds the handler for the game room class: the names of GameRoomMember come first, so they win
// over equal names of the chat room. The chat handler is captured by value and lives as long as
// the returned handler; an empty one is allowed and simply means that an unknown name is not
// handled.
TGenericHandler GameRoomHandler(TGenericHandler chatHandler) {
  return [chatHandler](THtScriptParser& engine, TObject* instance, const std::u16string& member,
                       TSlot* args, int count, Variant& result) {
    // The cast also yields null for a null instance. In both cases the chat handler is not asked.
    auto* room = dynamic_cast<TGameRoomConfig*>(instance);
    if (!room)
      return false;
    std::u16string name = LowerAscii(member);
    const bool assign = RoomAssignedName(name);
    if (GameRoomMember(*room, name, assign, TScriptArgs(args, count), result))
      return true;
    // Passes the member as the script wrote it, not the local copy, because that copy has been
    // folded to lower case and gone through RoomAssignedName.
    return chatHandler && chatHandler(engine, instance, member, args, count, result);
  };
}

// A seat's parameter given a value by a script: one synchronisation step of the room, made only
// while the local player may move (or outside a game room); a failed step is cancelled and does
// not reach the script.
void StoreSeatParam(TPlayer& player, TConfigParam& param, const Variant& value, bool flag) {
  TGameRoomConfig* room = player.Room();
  // The turn is checked on the room that manages the parameter, while the synchronisation below
  // belongs to the player's room. A parameter whose manager is no game room has no turn check.
  auto* owner = dynamic_cast<TGameRoomConfig*>(param.Manager());
  if (owner && !owner->canTurn())
    return;
  TRoomHost* host = room ? room->Interf() : nullptr;
  TUserRoom* synch = host ? host->UserRoom() : nullptr;
  // When the step cannot be prepared, the value is not stored at all. With no host or no user room
  // there is no step, and the value is stored directly.
  if (synch && !synch->synchPrepare(1))
    return;
  // synchDone sits inside the try as well, so an exception from either the store or the completion
  // cancels the prepared step.
  try {
    UserParamAccess().Store(param, value);
    if (synch)
      synch->synchDone(flag);
  } catch (const std::exception&) {
    if (synch)
      synch->synchCancel(true);
  }
}

// Looks a name up in two stages: on a read, the fixed names of a player come first and hide seat
// parameters of the same name; after that the seat's parameters are searched. An assignment skips
// the first stage, so it can reach a seat parameter only.
bool PlayerMember(TPlayer& player, std::u16string name, bool assign, TScriptArgs a,
                  Variant& result) {
  if (!assign) {
    if (name == u"teamplayer") {
      result = ObjectToVar(player.teamPlayer());
      return true;
    }
    if (name == u"issuspend" || name == u"isbot" || name == u"isloser" || name == u"iswinner") {
      result = name == u"issuspend" ? player.isSuspend()
               : name == u"isbot"   ? player.isBot()
               : name == u"isloser" ? player.isLoser()
                                    : player.isWinner();
      return true;
    }
    // A missing argument counts as false, so suspend() equals suspend(false, false).
    auto flag = [&a](int i) { return a.Count() > i && a[i].AsBoolean(); };
    if (name == u"suspend") {
      result = player.suspend(flag(0), flag(1));
      return true;
    }
    if (name == u"winner") {
      result = player.winner(flag(0));
      return true;
    }
    if (name == u"restore") {
      result = player.restore(a.Count() > 0 ? a[0].AsInteger() : -1);
      return true;
    }
    if (name == u"makebot") {
      result = player.makebot(flag(0));
      return true;
    }
    if (name == u"giveup") {
      result = player.giveup();
      return true;
    }
    // These are the published properties.
    if (name == u"name" || name == u"gender" || name == u"teamgender" || name == u"id" ||
        name == u"index" || name == u"isme")
      return false;
    // A missing section, or no SectionObject function to wrap it for the script, ends the lookup
    // with false; the seat's parameters are not searched for these two names.
    if (name == u"private" || name == u"public") {
      TConfigSection* section =
          name == u"private" ? player.PrivateSection() : player.PublicSection();
      if (!section || !UserParamAccess().SectionObject)
        return false;
      result = UserParamAccess().SectionObject(*section);
      return true;
    }
  }
  // SeatParam finds the parameter and reports through asObject whether a read should hand out an
  // object instead of the plain value.
  bool asObject = false;
  TConfigParam* param = player.SeatParam(name, asObject);
  if (!param)
    return false;
  const TUserParamAccess& access = UserParamAccess();
  if (assign) {
    // An assignment stores directly, without the turn check and synchronisation step of
    // StoreSeatParam, and an exception from it goes on to the caller.
    access.Store(*param, a.Last());
    return true;
  }
  // Calling a parameter with a value sets it: score(5, true) stores 5 and hands true to synchDone,
  // while score(5) hands false. For cpExData the arguments are no new value; they go to Extract
  // below.
  if (a.Count() > 0 && param->ParamType() != cpExData)
    StoreSeatParam(player, *param, a[0], a.Count() >= 2 && a[1].AsBoolean());
  // Read after the store, so the script gets the parameter's present value even when the store was
  // refused.
  result = asObject ? access.AsObject(*param) : access.Extract(*param, a.Slots(), a.Count());
  return true;
}

// Has no further handler to fall back on, so false from PlayerMember is the final answer here.
// Unlike the room's handler it also trims spaces around the name.
bool PlayerHandler(THtScriptParser&, TObject* instance, const std::u16string& member,
                   TSlot* args, int count, Variant& result) {
  auto* player = dynamic_cast<TPlayer*>(instance);
  if (!player)
    return false;
  std::u16string name = LowerAscii(TrimStr(member));
  const bool assign = RoomAssignedName(name);
  return PlayerMember(*player, name, assign, TScriptArgs(args, count), result);
}

// An instance that is no game room changer, or a name not listed here, goes on to the custom
// handler, unlike GameRoomHandler, which stops at a wrong instance.
TGenericHandler GameChangerHandler(TGenericHandler customHandler) {
  return [customHandler](THtScriptParser& engine, TObject* instance, const std::u16string& member,
                         TSlot* args, int count, Variant& result) {
    auto* changer = dynamic_cast<TGameRoomChanger*>(instance);
    if (changer) {
      std::u16string name = LowerAscii(member);
      if (name == u"isactive") {
        result = changer->isActive();
        return true;
      }
      if (name == u"issuspend") {
        result = changer->isSuspend();
        return true;
      }
      if (name == u"playeris") {
        // Without an argument, or with one that is no player, playeris receives null.
        result = changer->playeris(count > 0 ? PlayerArg(TScriptArgs(args, count)[0]) : nullptr);
        return true;
      }
    }
    return customHandler && customHandler(engine, instance, member, args, count, result);
  };
}

} // namespace

// Ties the classes to the handlers above. The base handlers are looked up and copied at this
// moment, so the base classes have to be registered earlier; otherwise the lookup gives null and
// their dynamic names are not reached through these handlers.
void RegisterGameRoomConfigScript(THtScriptParser& engine) {
  // Cardinal values such as ID travel as int64_t, since 3000000000 would not fit into int32_t.
  RegisterScriptClass<TPlayer>(u"TPlayer", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TPlayer>(nullptr, nullptr, nullptr); })
      .Property(u"gender", u"integer", [](TPlayer& p) { return int32_t{p.gender()}; })
      .Property(u"isMe", u"boolean", [](TPlayer& p) { return p.isMe(); })
      .Property(u"ID", u"cardinal", [](TPlayer& p) { return int64_t{p.ID()}; })
      .Property(u"Index", u"integer", [](TPlayer& p) { return int32_t{p.Index()}; })
      .Property(u"realIndex", u"integer", [](TPlayer& p) { return int32_t{p.realIndex()}; })
      .Property(u"Name", u"string", [](TPlayer& p) { return p.Name(); })
      .Property(u"teamGender", u"integer", [](TPlayer& p) { return int32_t{p.teamGender()}; })
      .Handler(PlayerHandler);

  TScriptClass* chat = HostClassOf(engine, typeid(TChatRoomConfig));
  RegisterScriptClass<TGameRoomConfig, TChatRoomConfig>(u"TGameRoomConfig", engine)
      .Constructor(u"Create(aStrID : String)",
                   [](std::u16string id) { return std::make_unique<TGameRoomConfig>(nullptr, id); })
      .Enumerator<TPlayerEnumerator>()
      .Method(u"myPlayer: TPlayer", [](TGameRoomConfig& r) { return r.myPlayer(); })
      .Method(u"offline(): Boolean", [](TGameRoomConfig& r) { return r.offline(); })
      .Method(u"chat(): Boolean", [](TGameRoomConfig& r) { return r.chat(); })
      .Method(u"Start(): Boolean", [](TGameRoomConfig& r) { return r.Start(); })
      .Method(u"Over(): Boolean", [](TGameRoomConfig& r) { return r.Over(); })
      .Method(u"registerUserPublicParams(u: TUser): TConfigSection",
              [](TGameRoomConfig& r, TUser* u) -> TConfigSection* {
                // The room's method takes a reference, so a nil user is answered with nil before
                // it is dereferenced.
                return u ? &r.registerUserPublicParams(*u) : nullptr;
              })
      .Method(u"PlayerByID(aID: Cardinal): TPlayer",
              [](TGameRoomConfig& r, int64_t id) { return r.PlayerByID(static_cast<uint32_t>(id)); })
      .Method(u"PlayerByRealIndex(i: Integer): TPlayer",
              [](TGameRoomConfig& r, int32_t i) { return r.PlayerByRealIndex(i); })
      .Method(u"playerByTeamIndex(i: Integer): TPlayer",
              [](TGameRoomConfig& r, int32_t i) { return r.playerByTeamIndex(i); })
      .Method(u"pGetPlayer(i: Integer): TPlayer",
              [](TGameRoomConfig& r, int32_t i) { return r.pGetPlayer(i); })
      .Method(u"isAllDraw(): Boolean", [](TGameRoomConfig& r) { return r.isAllDraw(); })
      .Method(u"resetToDefaultValues()", [](TGameRoomConfig& r) { r.resetToDefaultValues(); })
      .Method(u"clearPlayers()", [](TGameRoomConfig& r) { r.clearPlayers(); })
      .Method(u"canPlay(u: TUser; checkresourceonly: Boolean): Boolean",
              [](TGameRoomConfig& r, TUser* u, bool only) { return u && r.canPlay(*u, only); })
      .Method(u"doStatusChanged()", [](TGameRoomConfig& r) { r.doStatusChanged(); })
      .Method(u"canTurn(): Boolean", [](TGameRoomConfig& r) { return r.canTurn(); })
      .Property(u"isFee", u"boolean", [](TGameRoomConfig& r) { return r.isFee(); })
      .Property(
          u"Status", u"int64", [](TGameRoomConfig& r) { return r.Status(); },
          [](TGameRoomConfig& r, int64_t v) { r.SetStatus(v); })
      .Property(
          u"isStart", u"boolean", [](TGameRoomConfig& r) { return r.isStarted(); },
          [](TGameRoomConfig& r, bool v) { r.setStarted(v); })
      .Property(u"isOver", u"boolean", [](TGameRoomConfig& r) { return r.isOver(); })
      .Property(u"maxCountPlayers", u"cardinal",
                [](TGameRoomConfig& r) { return int64_t{r.maxCountPlayers()}; })
      .Event(u"OnPreparePlayerPrivateParams", &TGameRoomConfig::OnPreparePlayerPrivateParams)
      .Event(u"OnPreparePlayerPublicParams", &TGameRoomConfig::OnPreparePlayerPublicParams)
      .Event(u"onStatusChangeQuery", &TGameRoomConfig::onStatusChangeQuery)
      .Event(u"onActivePlayerChangeQuery", &TGameRoomConfig::onActivePlayerChangeQuery)
      .Event(u"onPlayerSuspendQuery", &TGameRoomConfig::onPlayerSuspendQuery)
      .Event(u"onPlayerSuspended", &TGameRoomConfig::onPlayerSuspended)
      .Event(u"onPlayerRestored", &TGameRoomConfig::onPlayerRestored)
      .Event(u"onPlayerGiveUp", &TGameRoomConfig::onPlayerGiveUp)
      .Event(u"onPlayerTurn", &TGameRoomConfig::onPlayerTurn)
      .Event(u"onStatusChanged", &TGameRoomConfig::onStatusChanged)
      .Handler(GameRoomHandler(chat ? chat->GenericHandler : nullptr));

  // The fallback is the custom room changer's handler, although the direct base named in the
  // registration is TChatRoomChanger.
  TScriptClass* custom = HostClassOf(engine, typeid(TCustomRoomChanger));
  RegisterScriptClass<TGameRoomChanger, TChatRoomChanger>(u"TGameRoomChanger", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TGameRoomChanger>(nullptr, nullptr); })
      .Handler(GameChangerHandler(custom ? custom->GenericHandler : nullptr));
}

} // namespace qev::client
