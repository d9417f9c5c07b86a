/*
 * Checks the data of a custom room from outside: who may change which parameter, how a refusal is
 * reported, what a reset keeps, and what the window hears of a change. Each room runs against a
 * stub host that records its calls as strings, so both the calls and their order can be compared.
 * A change is made inside a TChangeModeScope, which sets the mode and the acting user until it
 * ends; in request mode the parameter's query decides, while trusted mode is used to prepare the
 * state a case starts from. Hooks that add parameters are set before the room starts.
 */
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.custom.h"
#include "tests/client/rooms/room_host_stub.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TServedRoom;
using testing::TStubRoomHost;
using testing::U8;

// A served room with a custom parameter "score", a server parameter "secret", user 5 as
// manager and user 6's private section "r__6" holding "hand".
struct TRefereeRoom : TServedRoom {
  TRefereeRoom() {
    Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"score", cpInt, int32_t{0}); };
    Start();
    Room->get(u"s__").addGlobalParam(u"secret", cpInt, int32_t{0});
    Room->DefaultQuery(Room->get(u"s__"), TCustomRoomConfig::TRoomQuery::serverParam);
    TConfigSection& hand = Room->get(u"r__6");
    hand.addGlobalParam(u"hand", cpStr, u"");
    Room->DefaultQuery(hand, TCustomRoomConfig::TRoomQuery::userPrivate);
    // This parameter gets no DefaultQuery call, so a request to change it is refused even when the
    // manager makes it.
    Room->get(u"i__").addGlobalParam(u"unqueried", cpInt, int32_t{0});
    // User 9 is neither the manager nor the holder of a private section, and stands for anyone in
    // the cases.
    for (uint32_t id : {5u, 6u, 9u}) {
      Users.push_back(std::make_unique<TUser>(false));
      Users.back()->SetID(id);
    }
    // Users[1] is user 6, the second id of the loop. The user only points at the section, which
    // belongs to the room.
    Users[1]->SetPrivateSection(&hand);
    // The scope ends with the constructor, so later changes run under the mode that Change gives
    // them.
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Room->SetManager(5);
  }
  // Id 0 matches no entry and gives null, which is how Change acts for nobody.
  TUser* User(uint32_t id) {
    for (auto& u : Users)
      if (u->ID() == id)
        return u.get();
    return nullptr;
  }
  // Offers the change as a participant's request of `user` (0: nobody) would; whether it took.
  bool Change(std::u16string_view section, std::u16string_view name, const Variant& value,
              uint32_t user, uint8_t mode = ChangeModeRequest) {
    // The outcome is read back from the parameter and compared as text. A value the parameter
    // already holds would therefore count as taken even if it was refused, so a case has to offer
    // one that differs from the current value.
    TConfigParam& param = Room->get(section).Get(name);
    TChangeModeScope scope(*Room, mode, User(user));
    // Clears the verdicts left by earlier changes; otherwise AllAllowed would still answer for
    // them and not for this change alone.
    Room->resetAllowed();
    param.SetValue(value);
    return param.GetValue().ToText() == value.ToText();
  }
  std::vector<std::unique_ptr<TUser>> Users;
};

struct TChangeCase {
  const char* what;
  const char16_t* section;
  const char16_t* name;
  Variant value;
  // The id of the user who asks, 0 for nobody.
  uint32_t user;
  bool roomDone;
  // Expected both of the stored value and of the room's AllAllowed, except for the parameter
  // without a query.
  bool allowed;
};

TEST(RoomChangeQueries, DecideEveryChangeOfAParticipant) {
  const TChangeCase cases[] = {
      {"mode by the manager", u"i__", u"mode", Variant(int32_t{2}), 5, false, true},
      {"mode by another participant", u"i__", u"mode", Variant(int32_t{2}), 6, false, false},
      {"common parameter by the manager", u"c__", u"score", Variant(int32_t{4}), 5, false, true},
      {"common parameter by another", u"c__", u"score", Variant(int32_t{4}), 6, false, false},
      {"base parameter by the manager", u"i__", u"view", Variant(u"cards"), 5, false, true},
      {"base parameter of a done room", u"i__", u"view", Variant(u"cards"), 5, true, false},
      {"mode of a done room by the manager", u"i__", u"mode", Variant(int32_t{2}), 5, true, true},
      {"manager handed on by the manager", u"i__", u"manager", Variant(int32_t{6}), 5, false, true},
      {"manager taken by another", u"i__", u"manager", Variant(int32_t{6}), 6, false, false},
      {"step counter by anyone", u"c__", u"id", Variant(int64_t{9}), 9, false, true},
      {"server parameter by anyone", u"s__", u"secret", Variant(int32_t{1}), 9, false, true},
      {"own private parameter", u"r__6", u"hand", Variant(u"ace"), 6, false, true},
      {"another's private parameter", u"r__6", u"hand", Variant(u"ace"), 5, false, false},
      {"own private parameter, room done", u"r__6", u"hand", Variant(u"ace"), 6, true, false},
      {"parameter without a query", u"i__", u"unqueried", Variant(int32_t{1}), 5, false, false},
      {"nobody changing a common one", u"c__", u"score", Variant(int32_t{4}), 0, false, false},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh room, because the trusted change at its end leaves the new value in
    // place.
    TRefereeRoom room;
    if (c.roomDone)
      room.Change(u"i__", u"done", Variant(true), 0, ChangeModeTrusted);
    EXPECT_EQ(room.Change(c.section, c.name, c.value, c.user), c.allowed) << c.what;
    // A parameter without a query is refused without a verdict to count.
    if (std::u16string_view(c.name) != u"unqueried") {
      EXPECT_EQ(room.Room->AllAllowed(), c.allowed) << c.what;
    }
    // Trusted changes pass every query.
    EXPECT_TRUE(room.Change(c.section, c.name, c.value, c.user, ChangeModeTrusted)) << c.what;
  }
}

TEST(RoomChangeQueries, TheRoomIdIsSetOnceButTrustedChangesAlwaysPass) {
  struct {
    uint8_t mode;
    // Whether 5 and then 6 ends up stored. A request sets 5 and is refused 6, so the id stays 5;
    // trusted changes go from 5 to 6.
    bool first, second;
  } const cases[] = {{ChangeModeRequest, true, false}, {ChangeModeTrusted, true, true}};
  for (const auto& c : cases) {
    TServedRoom room;
    room.Control =
        std::make_unique<TCustomRoomCtrl>(crmOffline, u"rcus_table", 0u, room.Room.get());
    room.Start();
    TConfigParam& id = room.Room->get(u"i__").Get(u"id");
    TChangeModeScope scope(*room.Room, c.mode);
    id.SetValue(Variant::OfInt(varLongWord, 5));
    EXPECT_EQ(id.GetValue().AsInt64() == 5, c.first) << int{c.mode};
    id.SetValue(Variant::OfInt(varLongWord, 6));
    EXPECT_EQ(id.GetValue().AsInt64() == 6, c.second) << int{c.mode};
  }
}

TEST(RoomChangeQueries, AManagerCanBeClaimedByAnyoneWhileThereIsNone) {
  TRefereeRoom room;
  // Takes the role away from user 5, leaving 0, which means there is no manager. User 9 may then
  // claim it, and from that moment user 6 is an outsider again.
  room.Change(u"i__", u"manager", Variant(int32_t{0}), 0, ChangeModeTrusted);
  EXPECT_TRUE(room.Change(u"i__", u"manager", Variant(int32_t{9}), 9));
  EXPECT_FALSE(room.Change(u"i__", u"manager", Variant(int32_t{6}), 6));
  EXPECT_EQ(room.Room->Manager(), 9u);
}

TEST(RoomChangeQueries, ARefusalWithoutTextNamesTheParameterAndOneWithTextRaisesIt) {
  TRefereeRoom room;
  // A refusal without a text does not throw: the value stays and the room's last error gets a
  // general key followed by the section and the name of the parameter.
  EXPECT_FALSE(room.Change(u"c__", u"score", Variant(int32_t{4}), 6));
  EXPECT_EQ(U8(room.Room->LastError()), "error_synchronize_data#c__.score");

  TConfigParam& score = room.Room->get(u"c__").Get(u"score");
  score.setAvailableChangeQueryEvent(true);
  struct {
    const char16_t* error;
    bool allowed;
  } const texts[] = {{u"not_your_turn", false}, {u"  ", true}, {u"", true}};
  // User 6 is not the manager, so the default query would refuse each of these; the replacement
  // decides instead. An error text that is empty or all blanks does not count as a refusal.
  for (const auto& t : texts) {
    score.SetOnChangeQuery(TCustomRoomConfig::ChangerQuery(
        t.error, [&t](TCustomRoomChanger& changer) { changer.SetError(t.error); }));
    TChangeModeScope request(*room.Room, ChangeModeRequest, room.User(6));
    // One more than the current value, so every pass offers a real change.
    const int32_t next = score.GetValue().AsInteger() + 1;
    if (t.allowed) {
      EXPECT_NO_THROW(score.SetValue(Variant(next)));
      EXPECT_EQ(score.GetValue().AsInteger(), next);
      continue;
    }
    try {
      score.SetValue(Variant(next));
      ADD_FAILURE() << "a refusal with a text raises it";
    } catch (const EConfigError& e) {
      EXPECT_STREQ(e.what(), "not_your_turn");
    }
    // The text stands alone here, without the section and parameter that follow the general key.
    EXPECT_EQ(U8(room.Room->LastError()), "not_your_turn");
  }
}

TEST(RoomChangeQueries, LockedQueriesCannotBeReplaced) {
  TRefereeRoom room;
  for (auto [section, name] :
       {std::pair{u"i__", u"mode"}, std::pair{u"i__", u"manager"}, std::pair{u"c__", u"id"}}) {
    TConfigParam& param = room.Room->get(section).Get(name);
    // The replacement would allow everything, so a query that could be swapped would open the
    // mode, the manager or the step counter to any participant.
    auto replace = [&] {
      param.SetOnChangeQuery(
          TCustomRoomConfig::ChangerQuery(&param, [](TCustomRoomChanger& c) { c.allow = true; }));
    };
    EXPECT_THROW(replace(), EConfigError) << U8(name);
    // Registering the room again keeps them, unchanged.
    EXPECT_NO_THROW(room.Room->RegisterParams()) << U8(name);
  }
  // The base parameters' own queries are open: a program may set its rules there.
  TConfigParam& view = room.Room->get(u"i__").Get(u"view");
  EXPECT_NO_THROW(view.SetOnChangeQuery(
      TCustomRoomConfig::ChangerQuery(&view, [](TCustomRoomChanger& c) { c.allow = true; })));
}

TEST(RoomData, BetRankAndBankStayTheLastBaseParameters) {
  TServedRoom room;
  // The program adds the names in the order bank, rank, table, bet. Bet, rank and bank still end
  // up last and in that order, while "table" goes ahead of the room's own parameters.
  room.Room->OnBase = [](TConfigSection& base) {
    for (const char16_t* name : {u"bank", u"rank", u"table", u"bet"})
      base.addGlobalParam(name, cpInt, int32_t{0});
  };
  room.Start();
  TConfigSection& base = room.Room->get(u"i__");
  std::string names;
  for (int i = 0; i < base.Count(); ++i)
    names += U8(base.Param(i).Name()) + " ";
  EXPECT_EQ(names, "table id done view mode eternal manager bet rank bank ");
  // The closing bracket is part of the searched text, so nothing may follow the bank in the term.
  EXPECT_NE(room.Term().find("{manager,0},{bet,0},{rank,0},{bank,0}]"), std::string::npos);
}

TEST(RoomData, TheModeTravelsAsItsOrdinalAndShowsByPosition) {
  // The shown text is picked by the mode's position in a list of four and does not follow the
  // enumerator's name: rmWaiting shows "hidden". Modes past the fourth show an empty text, yet
  // their number still goes into the term.
  struct {
    TRoomMode mode;
    const char* shown;
  } const cases[] = {{rmNew, "new"},          {rmWaiting, "hidden"}, {rmPlaying, "waiting"},
                     {rmReplacing, "closed"}, {rmFrozen, ""},        {rmClosed, ""}};
  for (const auto& c : cases) {
    TServedRoom room;
    room.Start();
    TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
    room.Room->SetMode(c.mode);
    TConfigParam& mode = room.Room->get(u"i__").Get(u"mode");
    EXPECT_EQ(room.Room->Mode(), c.mode);
    EXPECT_EQ(U8(mode.formattedValue(-1, false)), c.shown) << int{c.mode};
    EXPECT_NE(room.Term().find("{mode," + std::to_string(int{c.mode}) + "}"), std::string::npos);
  }
}

TEST(RoomData, ASilentResetKeepsTheStepCounterAndFiresNothing) {
  TServedRoom room;
  room.Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"score", cpInt, int32_t{0}); };
  room.Start();
  TConfigSection& custom = room.Room->get(u"c__");
  int events = 0;
  custom.Get(u"score").OnChanged = {[&](TConfigParam&) { ++events; }, &events, {}};
  {
    // This scope closes before the reset, so the local mode checked at the end is not one left
    // over from here.
    TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
    custom.Get(u"id").SetValue(Variant::OfInt(varUInt64, 7));
    custom.Get(u"score").SetValue(Variant(int32_t{3}));
  }
  ASSERT_EQ(events, 1);
  // The score goes from 3 back to 0 without its handler running and without being marked as
  // changed, so the event count stays at 1. The step counter keeps its 7.
  room.Room->resetToDefaultValues();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(CustomStepId(*room.Room), 7u);
  EXPECT_EQ(custom.Get(u"score").GetValue().AsInteger(), 0);
  EXPECT_FALSE(custom.Get(u"score").Changed());
  EXPECT_FALSE(room.Room->Updating());
  EXPECT_EQ(room.Room->ChangeMode(), ChangeModeLocal);
  // The list is compared whole: neither the trusted changes before the reset nor the reset's own
  // writes reached the host in any other way.
  EXPECT_EQ(room.Host.Calls, std::vector<std::string>{"game data cleared"});
}

TEST(RoomData, ChangesOfTheBaseParametersReachTheWindow) {
  struct {
    const char* what;
    bool restored;
    bool entering;
    // The exact calls in order. A room restored from a save does not tell its control that it is
    // done, and one whose own user is still entering queues Prepare instead of Done.
    std::vector<std::string> calls;
  } const cases[] = {
      {"done, own user in", false, false, {"control Done in mode 2", "queue Done"}},
      {"done, restored from a save", true, false, {"queue Done"}},
      {"done, own user still entering", false, true, {"queue Prepare"}},
  };
  for (const auto& c : cases) {
    TServedRoom room;
    room.Start();
    room.Host.Restored = c.restored;
    if (c.entering)
      room.Host.Entering.insert(1);
    TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
    room.Room->get(u"i__").Get(u"done").SetValue(Variant(true));
    EXPECT_EQ(room.Host.Calls, c.calls) << c.what;
  }
  TServedRoom room;
  room.Start();
  TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
  room.Room->SetManager(3);
  room.Room->SetMode(rmPlaying);
  // The change of manager is queued, while the change of mode is passed on directly.
  EXPECT_EQ(room.Host.Calls, (std::vector<std::string>{"queue changeManager", "changeRoomMode"}));
}

TEST(RoomData, ARoomIsServedHereOfflineOrByTheManagerOfADevelopmentRoom) {
  struct {
    TControlRequestMode crm;
    bool manager;
    bool served;
  } const cases[] = {{crmOffline, false, true},
                     {crmDevel, true, true},
                     {crmDevel, false, false},
                     {crmInternet, true, false}};
  // Offline the manager does not matter, in a development room it decides, and over the internet
  // even the manager does not serve.
  for (const auto& c : cases) {
    TServedRoom room(u"rcus_table", c.crm);
    room.Host.Manager = c.manager;
    EXPECT_EQ(room.Room->isServer(), c.served) << int{c.crm} << c.manager;
  }
  TStubRoomHost host;
  // A room without a control serves nothing, and the host offered as one is turned down by its
  // type.
  TCustomRoomConfig alone(&host, u"rcus_alone");
  EXPECT_FALSE(alone.isServer());
  try {
    alone.SetControl(&host);
    ADD_FAILURE() << "only a control is taken";
  } catch (const EConfigError& e) {
    EXPECT_STREQ(e.what(), "Invalid type qevAr control");
  }
}

} // namespace
} // namespace qev::client
