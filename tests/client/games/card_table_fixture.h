// A card game's room for the standard tables: a game room's data of some seats, optionally in
// teams, with a 52-card deck to deal from, a discard pile, the cards on the table and a hand per
// seat, shown in a stand-in game window that answers what a table asks of its window. The tables'
// tests and benchmark start from it.
#pragma once

#include "client/games/Interf.gameroom.cards.h"
#include "client/games/exData.cards.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/client/rooms/game_room_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The window side of a table: the stand-in game window, its orientation and width, the focus a
// table gives and the orientation handler it leaves.
class TTableWindowStub final : public TCardTableWindow {
public:
  TTableWindowStub(TGameWindowStub& window, TGameRoomConfig& room) : fWindow(window), fRoom(room) {}
  TContainer& TableContainer() override { return fWindow; }
  TGameRoomConfig* TableRoom() const override { return &fRoom; }
  bool IndividualTeamParams() const override { return TeamParamsInside; }
  bool Landscape() const override { return IsLandscape; }
  double TableWidth() override { return Width; }
  void SetTableFocus(TCustomControl& control) override { Focus = &control; }
  void SetOrientationHandler(void (*apply)(TCardTableWindow&)) override { Handler = apply; }
  // The window turns: the handler the table left runs.
  void Turn(bool landscape) {
    IsLandscape = landscape;
    if (Handler != nullptr)
      Handler(*this);
  }

  bool TeamParamsInside = false;
  bool IsLandscape = true;
  double Width = 400;
  TCustomControl* Focus = nullptr;
  void (*Handler)(TCardTableWindow&) = nullptr;

private:
  TGameWindowStub& fWindow;
  TGameRoomConfig& fRoom;
};

struct TCardTableSetup {
  int Seats = 4;
  int Teams = 0;
  // The local user's seat; -1 for a viewer.
  int MySeat = 0;
  bool OthersCardsVisible = false;
  bool WithCenter = true;
};

// Card width and height of the fixture's card data.
inline constexpr int TableCardWidth = 20;
inline constexpr int TableCardHeight = 28;

class TCardTableRoom {
public:
  explicit TCardTableRoom(const TCardTableSetup& setup) : Game(setup.Seats) {
    static const char16_t* const Names[] = {u"Ann", u"Bob", u"Cid", u"Dee", u"Eve", u"Fay"};
    if (setup.Teams > 0)
      Game.Trusted(u"i__", u"countteams", Variant(int32_t{setup.Teams}));
    for (int n = 0; n < setup.Seats; ++n) {
      Game.Seat(n, n == setup.MySeat ? 1u : static_cast<uint32_t>(n + 2));
      Game.Trusted(u"p__" + IntToText(n), u"name", Variant(std::u16string(Names[n % 6])));
    }
    TGameRoomConfig& room = *Game.Room;
    Data.InitConfig(&room.get(u"s__").addGlobalParam(u"e__cards", cpDynArr, u""),
                    &room.get(u"c__").addGlobalParam(u"e__cards", cpUInt64, uint64_t{0}));
    Data.registerParams();
    Data.Width = TableCardWidth;
    Data.Height = TableCardHeight;
    Data.playerCardsVisible = setup.OthersCardsVisible;
    // The piles count only while visible, as room programs make them.
    Deck = AddSet(room.get(u"c__"), u"deck");
    Deck->Param()->setVisible(true);
    Out = AddSet(room.get(u"c__"), u"out");
    Out->Param()->setVisible(true);
    if (setup.WithCenter)
      Center = AddSet(room.get(u"c__"), u"center");
    for (int n = 0; n < setup.Seats; ++n)
      Hands.push_back(AddSet(room.get(u"p__" + IntToText(n)), u"cards"));
    TChangeModeScope trusted(room, ChangeModeTrusted);
    TVariantDynArray standard;
    for (int32_t v = cvAce; v <= cvKing; ++v)
      standard.emplace_back(v);
    Deck->AddSet(standard, 1);
    Data.Done();
  }
  // Face up from the top of the deck: the hands in rounds, one card to the discard pile and two
  // to the table. Panels shown by then get an item per card they receive.
  void Deal(int cardsPerHand = 5) {
    TChangeModeScope trusted(Room(), ChangeModeTrusted);
    for (int round = 0; round < cardsPerHand; ++round)
      for (TCardsExDataItem* hand : Hands)
        hand->Put(Deck->Get(-1), true);
    Out->Put(Deck->Get(-1), true);
    if (Center != nullptr)
      for (int i = 0; i < 2; ++i)
        Center->Put(Deck->Get(-1), true);
  }
  TGameRoomConfig& Room() { return *Game.Room; }

  TGameDataRoom Game;
  TCardsExData Data{nullptr, u"cards"};
  TCardsExDataItem* Deck = nullptr;
  TCardsExDataItem* Out = nullptr;
  TCardsExDataItem* Center = nullptr;
  std::vector<TCardsExDataItem*> Hands;

private:
  TCardsExDataItem* AddSet(TConfigSection& section, const char16_t* name) {
    TConfigParam& param = section.addGlobalParam(name, cpExData, &Data, false);
    return dynamic_cast<TCardsExDataItem*>(param.Obj());
  }
};

} // namespace qev::client::testing
