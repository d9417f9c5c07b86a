// A game room served in this process, as an offline window or the managing window of a
// development room serves it, on the stand-in room window and its virtual clock: seats are given
// to users and bots, users enter, and the manager's step starts the game. The room program, when
// a test needs one, is a small script whose routines the test names.
#pragma once

#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/Room.user.h"
#include "client/scripter/htscriptparse.h"
#include "tests/client/rooms/game_room_fixture.h"
#include "tests/client/rooms/room_host_stub.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The room classes up to the game room's control, registered once per test program.
inline void RegisterGameRoomCtrlScripts() {
  static const bool registered = [] {
    RegisterGameRoomScripts();
    RegisterGameRoomCtrlScript(GetScriptGlobal());
    return true;
  }();
  (void)registered;
}

// The stand-in window with what a game window adds: whether the package has a turn routine, and
// a record of what the control asks of it.
class TStubGameHost : public TStubRoomHost, public TGameRoomCtrlHost, public TGameRoomHost {
public:
  bool TurnRoutineExists() override { return TurnRoutine; }
  void AnnounceGameState() override { Calls.push_back("announce"); }
  void OfflineSynchronized() override { Calls.push_back("window onSynchronized"); }
  void GameUserAdded(TUser& u) override { Calls.push_back("added " + std::to_string(u.ID())); }
  void GameUserRemoved(TUser& u) override { Calls.push_back("removed " + std::to_string(u.ID())); }
  bool PlayerPrivateExists() override { return PrivatePlayers; }
  bool TurnRoutine = false;
  bool PrivatePlayers = false;
};

// Bet, rank and bank are the service's; a room program that wants them here registers them.
struct TBetParams {
  bool Present = false;
  bool Fee = false;
};

struct TServedGame {
  explicit TServedGame(TControlRequestMode crm = crmOffline, std::u16string id = u"rgam_table",
                       TBetParams bets = {}, bool privateSeats = false) {
    RegisterGameRoomCtrlScripts();
    Host.InterfID = id;
    Host.PrivatePlayers = privateSeats;
    Host.Manager = true;
    Room = std::make_unique<TGameRoomConfig>(&Host, id);
    Host.RoomConfig = Room.get();
    if (bets.Present)
      Room->OnPrepareBaseParams.SetNative([room = Room.get(), fee = bets.Fee] {
        TConfigSection& base = room->get(u"i__");
        for (const char16_t* name : {u"bet", u"rank", u"bank"})
          if (!base.Find(name))
            room->SetQuery(base.addGlobalParam(name, cpUint, uint32_t{0}),
                           TCustomRoomConfig::TRoomQuery::allowChange);
        if (fee && !base.Find(u"fee"))
          room->SetQuery(base.addGlobalParam(u"fee", cpBool, true),
                         TCustomRoomConfig::TRoomQuery::allowChange);
      });
    Room->setAllowedCountPlayers({2, 3, 4});
    // A package's private seat parameter: the seat's hand.
    if (privateSeats)
      Room->OnPreparePlayerPrivateParams.SetNative([room = Room.get()] {
        for (int i = 0; i < room->SectionCount(); ++i)
          if (TConfigSection& section = room->Section(i);
              section.Name().starts_with(u"t__") && !section.Find(u"hand"))
            section.addGlobalParam(u"hand", cpStr, u"");
      });
    Control = std::make_unique<TGameRoomCtrl>(crm, id, 7, Room.get());
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Control->start();
  }
  ~TServedGame() { Control.reset(); }

  std::u16string Request(const std::u16string& user, const std::u16string& name,
                         std::vector<Variant> params = {}) {
    return Control->requestProcessing(u"en", name, params, user, u"");
  }
  std::u16string Request(uint32_t user, const std::u16string& name,
                         std::vector<Variant> params = {}) {
    return Request(IntToText(user), name, std::move(params));
  }
  void Enter(uint32_t id) { Request(id, u"get", {Variant(UserRecord(id)), Variant(u"open")}); }
  // Seats in order: a user id, or 0 for a bot; the first user manages the room.
  void Seat(const std::vector<uint32_t>& ids) {
    TForcedMode forced(*Room);
    const Variant count(static_cast<int32_t>(ids.size()));
    Room->get(u"i__").Get(u"countplayers").SetValue(count);
    // Every seat in the turn order, as the manager's start would put them.
    Room->get(u"c__").Get(u"countplayers").SetValue(count);
    forced.End();
    TForcedMode seats(*Room);
    for (size_t n = 0; n < ids.size(); ++n)
      Room->PlayerByRealIndex(static_cast<int>(n))
          ->PublicSection()
          ->Get(u"id")
          .SetValue(Variant::OfInt(varLongWord, ids[n]));
    for (uint32_t id : ids)
      if (id != 0) {
        Room->SetManager(id);
        break;
      }
    seats.End();
    Room->resetChanged();
  }
  // The manager's step that starts the game.
  std::u16string StartBy(uint32_t manager) {
    return Request(manager, u"synch",
                   {Variant(u"{rgam_table,[{i__,[{started,true}]}]}."), Variant(u"synchd"),
                    Variant(UIntToText(CustomStepId(*Room)))});
  }
  // A step of a participant that changes nothing but ends its turn.
  std::u16string Step(uint32_t user) {
    return Request(user, u"synch",
                   {Variant(u"{rgam_table,[]}."), Variant(u"synchd"),
                    Variant(UIntToText(CustomStepId(*Room)))});
  }
  void Pass(std::chrono::milliseconds span) { Host.Sim.Clock().Advance(span); }
  int64_t Custom(const char16_t* name) { return Room->get(u"c__").Get(name).GetValue().AsInt64(); }
  TPlayer& Player(int realIndex) { return *Room->PlayerByRealIndex(realIndex); }
  void SetSeat(int realIndex, const char16_t* name, const Variant& value) {
    TForcedMode forced(*Room);
    Player(realIndex).PublicSection()->Get(name).SetValue(value);
    forced.End();
  }
  int64_t SeatValue(int realIndex, const char16_t* name) {
    return Player(realIndex).PublicSection()->Get(name).GetValue().AsInt64();
  }
  bool SeatFlag(int realIndex, const char16_t* name) {
    return Player(realIndex).PublicSection()->Get(name).GetValue().AsBoolean();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : Host.Calls)
      if (call.starts_with("command "))
        commands.push_back(call.substr(8));
    return commands;
  }
  std::vector<std::string> Flushed() {
    Host.RunFor(PushFlushIntervalMs);
    std::vector<std::string> pushes;
    pushes.swap(Host.Pushes);
    return pushes;
  }
  // The room program: `text` compiled and run, and the control's bot routine `bot` when named.
  void Program(const std::u16string& text, const std::u16string& bot = u"") {
    Script = std::make_unique<THtScriptParser>(text);
    Script->Compile();
    Script->Run();
    Host.Script = Script.get();
    if (!bot.empty()) {
      Control->onBot.Set(Script->FindFunction(bot), Script.get());
      Control->SetBotScript(true);
    }
  }

  TStubGameHost Host;
  std::unique_ptr<TGameRoomConfig> Room;
  std::unique_ptr<TGameRoomCtrl> Control;
  std::unique_ptr<THtScriptParser> Script;
};

} // namespace qev::client::testing
