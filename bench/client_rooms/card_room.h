// The card room the room benchmarks measure: four seats, four private hands, a deck, a table,
// the tricks and the game's record, about 20 KB as an Erlang term.
#pragma once

#include "tests/client/rooms/room_host_stub.h"

#include <string>
#include <vector>

namespace qev::client::bench {

using qev::client::testing::TServedRoom;

// Card codes: 64-bit values, as card data keeps them.
inline std::vector<Variant> Cards(int first, int count) {
  std::vector<Variant> cards;
  for (int i = 0; i < count; ++i)
    cards.emplace_back(int64_t{0x0101000000000000} + int64_t{first + i} * 0x10001);
  return cards;
}

inline std::u16string Name(const char16_t* stem, int i) {
  return stem + IntToText(i);
}

// The card room's data: base and game counters, a deck and table of card sets, four seats.
inline void RegisterCardRoom(TServedRoom& room) {
  room.Room->OnBase = [](TConfigSection& base) {
    for (const char16_t* name : {u"bet", u"rank", u"bank"})
      base.addGlobalParam(name, cpInt, int32_t{0});
  };
  room.Room->OnCustom = [](TConfigSection& custom) {
    for (const char16_t* name : {u"status", u"activeplayer", u"timeout", u"giveup", u"round",
                                 u"trump", u"dealer", u"lead"})
      custom.addGlobalParam(name, cpInt, int32_t{0});
    for (const char16_t* data : {u"e__deck", u"e__table", u"e__hands", u"e__tricks"})
      custom.addGlobalParam(data, cpUInt64, uint64_t{0});
    custom.addGlobalParam(u"deck", cpDynArr, Cards(0, 52));
    custom.addGlobalParam(u"table", cpDynArr, Cards(0, 4));
    // Every card played, with where it came from and went, and the bids: a game's record.
    custom.addGlobalParam(u"history", cpDynArr, Cards(0, 300));
    for (int trick = 0; trick < 13; ++trick)
      custom.addGlobalParam(Name(u"trick", trick), cpDynArr, Cards(trick * 4, 4));
    for (int seat = 0; seat < 4; ++seat) {
      TConfigSection& player = custom.Owner()->get(Name(u"p__", seat));
      for (const char16_t* name : {u"id", u"index", u"draw", u"loss", u"winn", u"hurry", u"points",
                                   u"bid", u"tricks", u"penalty", u"bonus", u"ready"})
        player.addGlobalParam(name, cpInt, int32_t{seat});
      player.addGlobalParam(u"name", cpStr, u"Player of seat " + IntToText(seat));
      player.addGlobalParam(u"played", cpDynArr, Cards(seat * 13, 13));
      player.addGlobalParam(u"taken", cpDynArr, Cards(0, 52));
    }
  };
  room.Room->OnServer = [](TConfigSection& server) {
    server.addGlobalParam(u"e__deck", cpDynArr, Cards(0, 52));
  };
  room.Host.PrivateHook = true;
  // The four players (users 2 to 5) hold hands; watchers have nothing private.
  room.Ctrl().OnInitUser = [&room](TUser& u) {
    if (TConfigSection* hand = u.ID() <= 5 ? u.PrivateSection() : nullptr) {
      hand->addGlobalParam(u"hand", cpDynArr, Cards(static_cast<int>(u.ID()) * 13, 13));
      hand->addGlobalParam(u"sorted", cpBool, false);
      room.Room->DefaultQuery(*hand, TCustomRoomConfig::TRoomQuery::userPrivate);
    }
  };
}

} // namespace qev::client::bench
