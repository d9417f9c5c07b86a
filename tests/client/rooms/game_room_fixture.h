// A game room's data in a stand-in window, refereed by a stand-in control: the window notes the
// sounds, announcements and queued work the data asks of it (texts come back as their keys with
// gender and argument, so that a test reads which text was chosen), and the control keeps the
// result lists and answers the start query as the test says.
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.game.h"
#include "tests/client/rooms/room_host_stub.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

class TGameStubHost : public TStubRoomHost, public TGameRoomHost {
public:
  std::u16string GameText(std::u16string_view key, int gender) override {
    return std::u16string(key) + u"/" + IntToText(gender);
  }
  std::u16string GameNumText(std::u16string_view key, int, int number) override {
    return std::u16string(key) + u":" + IntToText(number);
  }
  std::u16string GameFormat(std::u16string_view key, int gender,
                            const std::u16string& arg) override {
    return GameText(key, gender) + u"(" + arg + u")";
  }
  bool PlayerPrivateExists() override { return PrivatePlayers; }
  bool GiveUpHookExists() override { return GiveUpHook; }
  bool MainGameIsFee() override { return Fee; }
  void QueueGameStart() override { Calls.push_back("queue start"); }
  void RefreshTitle() override { Calls.push_back("title"); }
  void PlaySound(std::u16string_view name) override {
    Calls.push_back("sound " + U8(std::u16string(name)));
  }
  void Announce(const std::u16string& text, int displayMs, int delayMs) override {
    Calls.push_back("say " + U8(text) + " " + std::to_string(displayMs) + "/" +
                    std::to_string(delayMs));
  }
  void OfferAcceptDraw(bool offered) override {
    Calls.push_back(offered ? "offer accept" : "withdraw accept");
  }
  bool SoundsActive() override { return Sounds; }

  bool PrivatePlayers = false;
  bool GiveUpHook = false;
  bool Fee = false;
  bool Sounds = true;
};

class TRefereeCtrl : public TCustomRoomCtrl, public TGameRoomReferee {
public:
  using TCustomRoomCtrl::TCustomRoomCtrl;
  bool BotsWhenActivated() const override { return WhenActivated; }
  bool HasStartQuery() const override { return static_cast<bool>(OnStartQuery); }
  void StartQuery(TGameRoomChanger& changer) override { OnStartQuery(changer); }
  bool HasOverHandler() const override { return OverHandler; }
  void RunOver() override { ++OverRuns; }
  bool ResultsEmpty() const override { return Losing.empty() && Eliminated.empty(); }
  void ClearResults() override {
    Losing.clear();
    Eliminated.clear();
  }
  void AddLosingPlayer(TPlayer& p) override { Losing.push_back(p.realIndex() + 1); }
  void AddEliminatedPlayer(TPlayer& p) override { Eliminated.push_back(p.realIndex() + 1); }

  bool WhenActivated = false;
  bool OverHandler = false;
  int OverRuns = 0;
  std::function<void(TGameRoomChanger&)> OnStartQuery;
  std::vector<int> Losing, Eliminated;
};

// A game room of `seats` seats whose window's user is 1 and whose manager is user 1; the seats'
// users are bots (id 0) until the test seats someone.
struct TGameRoom {
  explicit TGameRoom(int seats = 4, TControlRequestMode crm = crmOffline,
                     bool privatePlayers = false, bool fee = false) {
    Host.PrivatePlayers = privatePlayers;
    Host.Fee = fee;
    Host.Me = std::make_unique<TUser>(true);
    Host.Me->SetID(1);
    Host.Me->SetRoomInterf(&Host);
    Room = std::make_unique<TGameRoomConfig>(&Host, u"rgam_table");
    Host.RoomConfig = Room.get();
    Control = std::make_unique<TRefereeCtrl>(crm, u"rgam_table", 7, Room.get());
    {
      TChangeModeScope trusted(*Room, ChangeModeTrusted);
      Control->start();
      Room->SetManager(1);
    }
    SetSeats(seats);
  }
  void Trusted(std::u16string_view section, std::u16string_view name, const Variant& value) {
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Room->get(section).Get(name).SetValue(value);
  }
  void SetSeats(int n) { Trusted(u"i__", u"countplayers", Variant(int32_t{n})); }
  void Seat(int n, uint32_t id) {
    Trusted(u"p__" + IntToText(n), u"id", Variant::OfInt(varLongWord, id));
  }
  // The game started as the serving side starts it.
  void StartGame() {
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Room->Start();
  }
  TUser& User(uint32_t id) {
    for (auto& u : Users)
      if (u->ID() == id)
        return *u;
    Users.push_back(std::make_unique<TUser>(id == 1));
    Users.back()->SetID(id);
    return *Users.back();
  }
  // Offers the change as a request of `user` (0: nobody); the refusal text, "" when it took,
  // or "refused" for a silent refusal.
  std::string Change(std::u16string_view section, std::u16string_view name, const Variant& value,
                     uint32_t user) {
    TConfigParam& param = Room->get(section).Get(name);
    TChangeModeScope scope(*Room, ChangeModeRequest, user ? &User(user) : nullptr);
    Room->resetAllowed();
    try {
      param.SetValue(value);
    } catch (const EConfigError& e) {
      return e.what();
    }
    return param.GetValue().ToText() == value.ToText() ? "" : "refused";
  }
  TPlayer& P(int realIndex) { return *Room->PlayerByRealIndex(realIndex); }
  // The players' seat positions in turn order, suspended ones after "|".
  std::string Order() {
    std::string text;
    const int active = Room->countPlayers(false, 0);
    for (int i = 0; i < static_cast<int>(Room->Players().size()); ++i) {
      if (i == active)
        text += "|";
      TPlayer* p = Room->pGetPlayer(i);
      text += p ? std::to_string(p->realIndex()) : "?";
    }
    return text;
  }

  TGameStubHost Host;
  std::unique_ptr<TGameRoomConfig> Room;
  std::unique_ptr<TRefereeCtrl> Control;
  std::vector<std::unique_ptr<TUser>> Users;
};

} // namespace qev::client::testing
