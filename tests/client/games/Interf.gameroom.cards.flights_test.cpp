// Cards flying between the players of a card table, in virtual time: a card passed from one
// player to another is moved between their seats (not thrown), a card dealt to or taken from a
// seat whose cards no panel shows flies to or from that seat, and nothing flies without
// animations.
#include "client/games/exPanel.cards.animation.h"
#include "client/games/exPanel.cards.h"
#include "client/rooms/Room.game.h"
#include "tests/client/games/card_flight_support.h"
#include "tests/client/games/card_panel_settings.h"
#include "tests/client/games/card_table_fixture.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using namespace std::chrono_literals;
using platform::ui::Rect;

// Four players, the user in seat 0: a deck pile at (300, 10), the user's hand along the bottom
// and seat 1's hand at the top; seats 2 and 3 show no cards. A window of 400 x 300, moves of
// 200 ms.
class SeatFlights : public ::testing::Test {
protected:
  SeatFlights() {
    UseCardPanelSettings();
    fMakers.CardsExPanel = &MakeCardsExPanel;
    fRoom.Obj()->SetBounds({0, 0, 400, 300});
    WriteCardBack(fFolder.Path(), TableCardWidth, TableCardHeight);
    Data().animationDuration = 200;
    Data().Images().SetFolder(common::Utf8ToUtf16(fFolder.Path().string()));
    fDeckPanel = &Panel(*fTable.Deck, vmDeck, {300, 10, 70, 90});
    fDeckPanel->CounterItem()->setBounds(15, 15, TableCardWidth, TableCardHeight);
    fMyPanel = &Panel(*fTable.Hands[0], vmList, {0, 200, 300, 80});
    fOtherPanel = &Panel(*fTable.Hands[1], vmList, {0, 0, 300, 80});
  }
  ~SeatFlights() override {
    fRoom.Clear();
    Globals().App.reset();
  }
  TCardsExData& Data() { return fTable.Data; }
  TCardsExDataItem& Hand(int seat) { return *fTable.Hands[static_cast<size_t>(seat)]; }
  TPlayer* PlayerOf(int seat) { return dynamic_cast<TPlayer*>(Hand(seat).GetPlayer()); }
  TCardsExPanel& Panel(TCardsExDataItem& set, TCardsExPanelViewMode mode, Rect bounds) {
    return ShowSet(fRoom, fMakers, set, mode, bounds);
  }
  void AnimationsOn(bool on) { Data().cardBackName = on ? u"back.png" : u""; }
  TCard* Move(TCard* card, TCardsExDataItem& to) {
    TChangeModeScope trusted(fTable.Room(), ChangeModeTrusted);
    return to.Put(card, true, -1);
  }
  TCard* Deal(TCardsExDataItem& to) { return Move(fTable.Deck->Get(-1), to); }
  TAnimationManager* Settle() { return SettleFlights(fRoom, {fMyPanel, fOtherPanel}); }
  void Tick(TAnimationManager& manager, std::chrono::milliseconds after) {
    TickAfter(fWindow, manager, after);
  }
  // The player a flight's seat stands for; nil without a seat.
  static TPlayer* SeatPlayer(const TAnimationPlayer* seat) {
    const auto* known = dynamic_cast<const TSeatAnimation*>(seat);
    return known != nullptr ? known->Player() : nullptr;
  }
  static Rect Frame(const TAnimation& flight) { return FlightFrame(flight); }
  static Rect End(const TAnimation& flight) {
    return {flight.fToLeft, flight.fToTop, flight.fToWidth, flight.fToHeight};
  }

  common::testing::TTempFolder fFolder{"seat_flights_"};
  TCardTableRoom fTable{TCardTableSetup{}};
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TPanelMakers fMakers;
  TCardsExPanel* fDeckPanel = nullptr;
  TCardsExPanel* fMyPanel = nullptr;
  TCardsExPanel* fOtherPanel = nullptr;
};

// The seats a flight names decide its sound: two different seats make a move between players,
// which sounds "move" as it sets off and is not thrown where it lands.
TEST_F(SeatFlights, ACardPassedBetweenPlayersNamesBothSeats) {
  ASSERT_NE(PlayerOf(0), nullptr);
  ASSERT_NE(PlayerOf(1), nullptr);
  ASSERT_TRUE(PlayerOf(0)->isMe());
  const struct {
    const char* what;
    int from, to;
  } cases[] = {
      {"from another player's hand into mine", 1, 0},
      {"from my hand into another player's", 0, 1},
      {"from a seat that shows no cards into my hand", 2, 0},
      {"from my hand to a seat that shows no cards", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimationsOn(false);
    TCard* card = Deal(Hand(c.from));
    Settle();
    AnimationsOn(true);
    Move(card, Hand(c.to));
    TAnimationManager* manager = Settle();
    ASSERT_NE(manager, nullptr);
    const TAnimation* flight = manager->FindAnimation(&card->Animation());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(SeatPlayer(flight->fSourcePlayer), PlayerOf(c.from));
    EXPECT_EQ(SeatPlayer(flight->fDestinationPlayer), PlayerOf(c.to));
    EXPECT_NE(flight->fSourcePlayer, flight->fDestinationPlayer);
    Tick(*manager, 0ms);
    Tick(*manager, 200ms);
    EXPECT_EQ(manager->FindAnimation(&card->Animation()), nullptr);
    EXPECT_FALSE(card->Hidden());
    EXPECT_EQ(card->owner(), &Hand(c.to));
  }
}

TEST_F(SeatFlights, OneSeatStandsForItsPlayerInEverySetAndAPileForNobody) {
  TConfigSection& seat = *PlayerOf(1)->PublicSection();
  auto* tricks = dynamic_cast<TCardsExDataItem*>(static_cast<TCustomExDataItem*>(
      seat.addGlobalParam(u"tricks", cpExData, &Data(), false).Obj()));
  ASSERT_NE(tricks, nullptr);
  EXPECT_EQ(SeatOf(tricks), SeatOf(&Hand(1)));
  EXPECT_NE(SeatOf(&Hand(1)), SeatOf(&Hand(2)));
  EXPECT_EQ(SeatOf(fTable.Deck), nullptr);

  AnimationsOn(false);
  TCard* card = Deal(Hand(1));
  Settle();
  AnimationsOn(true);
  Move(card, *fTable.Deck);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  const TAnimation* flight = manager->FindAnimation(&card->Animation());
  ASSERT_NE(flight, nullptr) << "it flies from the hand onto the deck";
  EXPECT_EQ(SeatPlayer(flight->fSourcePlayer), PlayerOf(1));
  EXPECT_EQ(flight->fDestinationPlayer, nullptr) << "put down, not passed on";
}

// The others' seats share the top of the window in seat order (seats 1 to 3 in thirds of 400);
// the user's own is at the bottom, in the middle.
TEST_F(SeatFlights, ACardDealtToASeatThatShowsNoCardsFliesThereAndIsNotLeftHidden) {
  AnimationsOn(true);
  TCard* card = Deal(Hand(2));
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Items().size(), 1u);
  const TAnimation& flight = *manager->Items()[0];
  EXPECT_EQ(SeatPlayer(flight.fDestinationPlayer), PlayerOf(2));
  EXPECT_EQ(End(flight), (Rect{133, 0, TableCardWidth, TableCardHeight}));

  manager->Tick();
  ASSERT_NE(flight.fMover, nullptr);
  EXPECT_EQ(Frame(flight), (Rect{315, 25, TableCardWidth, TableCardHeight}))
      << "it sets off from the deck's card";
  EXPECT_TRUE(card->Hidden());
  Tick(*manager, 100ms);
  EXPECT_LT(Frame(flight).left, 315);
  EXPECT_GT(Frame(flight).left, 133);
  Tick(*manager, 100ms);
  EXPECT_TRUE(manager->Items().empty());
  EXPECT_FALSE(card->Hidden());
  EXPECT_EQ(card->owner(), &Hand(2));
  EXPECT_EQ(card->control(), nullptr) << "the seat shows no cards";
}

TEST_F(SeatFlights, ACardPassedBetweenTwoSeatsThatShowNoCardsFliesFromOneToTheOther) {
  AnimationsOn(false);
  TCard* card = Deal(Hand(2));
  AnimationsOn(true);
  Move(card, Hand(3));
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Items().size(), 1u);
  const TAnimation& flight = *manager->Items()[0];
  EXPECT_EQ(End(flight), (Rect{266, 0, TableCardWidth, TableCardHeight}))
      << "a card's size: nothing on the table gives one";
  manager->Tick();
  EXPECT_EQ(Frame(flight), (Rect{133, 0, TableCardWidth, TableCardHeight}));
  Tick(*manager, 200ms);
  EXPECT_TRUE(manager->Items().empty());
  EXPECT_FALSE(card->Hidden());
}

TEST_F(SeatFlights, NothingFliesToOrFromASeatWithoutAnimationsOrWhenTheHandsAreOpen) {
  const struct {
    const char* what;
    bool backPicture;
    TAnimationMode mode;
    bool handsOpen;
  } cases[] = {
      {"no card back", false, amAuto, false},
      {"animations disabled", true, amDisable, false},
      {"every player's hand shown openly", true, amAuto, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimationsOn(c.backPicture);
    Data().Setanimationmode(c.mode);
    Data().playerCardsVisible = c.handsOpen;
    TCard* card = Deal(Hand(2));
    Move(card, Hand(3));
    const TAnimationManager* manager = Settle();
    EXPECT_TRUE(manager == nullptr || manager->FindAnimation(&card->Animation()) == nullptr);
    EXPECT_EQ(card->owner(), &Hand(3));
    EXPECT_FALSE(card->Hidden());
  }
}

} // namespace
} // namespace qev::client
