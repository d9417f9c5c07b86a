// Cards flying between card panels on the room's animations, in virtual time: a card dealt from
// the deck to a hand, a card taken from another hand, the turn over on the way, the focus kept
// on a card in flight, a card gliding to its new place in the spread, animations switched off,
// and a panel or the cards freed while a card flies.
#include "client/games/exPanel.cards.h"
#include "client/shell/glob.h"
#include "tests/client/games/card_fixture_faces.h"
#include "tests/client/games/card_flight_support.h"
#include "tests/client/games/card_panel_settings.h"
#include "tests/client/games/cards_plain_table.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using namespace std::chrono_literals;
using platform::ui::Rect;

// A deck of 13 face-down cards in a pile at (300, 10), a hand along the bottom and another
// player's hand at the top; cards of 40 x 60 with a back picture, moves of 200 ms.
class CardFlights : public ::testing::Test {
protected:
  // The deck's counter item lies at (15, 15) in a panel at (300, 10), so cards dealt from it set
  // off at (315, 25). The back picture is written before the image folder is set, and the sets
  // have their engines before cards are dealt.
  CardFlights() {
    UseCardPanelSettings();
    fMakers.CardsExPanel = &MakeCardsExPanel;
    fRoom.Obj()->SetBounds({0, 0, 400, 300});
    WriteCardBack(fFolder.Path(), 40, 60);
    for (TCardsExDataItem* set : fTable.Sets)
      set->SetEngine(std::make_unique<TFixtureFaces>(set));
    TVariantDynArray values;
    // The bound is inclusive, from ace to king, which gives the 13 cards.
    for (int v = cvAce; v <= cvKing; ++v)
      values.emplace_back(int32_t{v});
    fTable.Deal(values, 1);
    Data().Width = 40;
    Data().Height = 60;
    // With moves of 200 ms a tick of 100 ms is exactly half way, which the expected frames below
    // depend on.
    Data().animationDuration = 200;
    Data().Images().SetFolder(common::Utf8ToUtf16(fFolder.Path().string()));
    fDeckPanel = &Panel(Deck(), vmDeck, {300, 10, 70, 90});
    fDeckPanel->CounterItem()->setBounds(15, 15, 40, 60);
    fHandPanel = &Panel(Hand(), vmList, {0, 200, 300, 80});
    fOtherPanel = &Panel(Other(), vmList, {0, 0, 300, 80});
  }
  ~CardFlights() override {
    // The panels go first, while the application object and the card table still exist; the
    // members themselves are destroyed only after this body.
    fRoom.Clear();
    Globals().App.reset();
  }
  TCardsExData& Data() { return fTable.Data; }
  TCardsExDataItem& Deck() { return *fTable.Sets[0]; }
  TCardsExDataItem& Hand() { return *fTable.Sets[1]; }
  TCardsExDataItem& Other() { return *fTable.Sets[2]; }
  TCardsExPanel& Panel(TCardsExDataItem& set, TCardsExPanelViewMode mode, Rect bounds) {
    return ShowSet(fRoom, fMakers, set, mode, bounds);
  }
  // A card back is what lets cards fly: with an empty name they arrive at once. Tests that need
  // cards at rest place them before they call this with true.
  void AnimationsOn(bool on) { Data().cardBackName = on ? u"back.png" : u""; }
  // Returns null when the moves called for no animation, so callers check the result before they
  // tick. Both hand panels must be alive, as their pointers are passed on.
  TAnimationManager* Settle() { return SettleFlights(fRoom, {fHandPanel, fOtherPanel}); }
  void Tick(TAnimationManager& manager, std::chrono::milliseconds after) {
    TickAfter(fWindow, manager, after);
  }
  // Needs a card that has an item now: control() is null once its panel is freed, and that must
  // not be dereferenced. The item is looked up on each call because a card that changes panels
  // gets another one.
  static TCardsExItem& ItemOf(TCard* card) { return dynamic_cast<TCardsExItem&>(*card->control()); }
  static Rect Frame(const TAnimation& flight) { return FlightFrame(flight); }

  common::testing::TTempFolder fFolder{"card_flights_"};
  TPlainCardTable fTable{3};
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TPanelMakers fMakers;
  TCardsExPanel* fDeckPanel = nullptr;
  TCardsExPanel* fHandPanel = nullptr;
  TCardsExPanel* fOtherPanel = nullptr;
};

TEST_F(CardFlights, ACardDealtFromTheDeckFliesToItsPlaceTurningOverAndShowsAtTheEnd) {
  AnimationsOn(true);
  TCard* card = Hand().Put(Deck().Get(-1), true, -1);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Items().size(), 1u);
  // This refers to an entry of the manager's list and is valid only until the flight ends; after
  // the last tick the checks read the card and its item instead.
  const TAnimation& flight = *manager->Items()[0];
  EXPECT_TRUE(flight.fFromDeck);
  EXPECT_EQ(fHandPanel->Count(), 1);
  // The only card of the hand lies in the middle of it (130 of 300), its picture 10 down.
  EXPECT_EQ(ItemOf(card).Obj()->Bounds(), (Rect{130, 0, 40, 80}));

  // The first tick starts the flight at its first frame, and the 100 ms steps count from there.
  manager->Tick();
  ASSERT_NE(flight.fMover, nullptr);
  EXPECT_EQ(Frame(flight), (Rect{315, 25, 40, 60})) << "it sets off from the deck's card";
  EXPECT_FALSE(ItemOf(card).Visible()) << "its own item waits hidden";
  const TBitMapImage* back = flight.fImage.get();
  ASSERT_NE(back, nullptr);
  // Focus asked for while the item is hidden makes it current at once, but the window's focus
  // comes only when the card lands, as the last check shows.
  ItemOf(card).setFocus();
  EXPECT_EQ(fHandPanel->CurrentItem(), &ItemOf(card)) << "a card on its way becomes current";

  Tick(*manager, 100ms);
  // The way leads from (315, 25) to (130, 210), 185 left and 185 down. Half of that is 92.5,
  // truncated to 92 before it is added: 315 - 92 = 223 and 25 + 92 = 117.
  EXPECT_EQ(Frame(flight), (Rect{223, 117, 40, 60})) << "half way";
  EXPECT_NE(flight.fImage.get(), back) << "turned face up from half way";

  Tick(*manager, 100ms);
  EXPECT_TRUE(manager->Items().empty());
  EXPECT_TRUE(ItemOf(card).Visible());
  EXPECT_FALSE(card->Hidden());
  ASSERT_NE(ItemOf(card).Picture(), nullptr);
  EXPECT_EQ(ItemOf(card).PictureSourceOf(), card->GetImage()) << "it shows its face";
  EXPECT_TRUE(ItemOf(card).Obj()->Focused()) << "the focus kept for it lands with it";
}

TEST_F(CardFlights, ACardTakenFromAnotherHandStartsWhereItLayThere) {
  // Animations are still off, so the card lies in the other hand at once, in the middle: (300 -
  // 40) / 2 = 130.
  TCard* card = Other().Put(Deck().Get(-1), true, -1);
  fOtherPanel->LayoutCards();
  EXPECT_EQ(ItemOf(card).Obj()->Bounds(), (Rect{130, 0, 40, 80}));

  AnimationsOn(true);
  Hand().Put(card, true, -1);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Items().size(), 1u);
  const TAnimation& flight = *manager->Items()[0];
  EXPECT_FALSE(flight.fFromDeck);
  // The old item is gone before the first tick, so the starting place has to come from what the
  // flight recorded.
  EXPECT_EQ(fOtherPanel->Count(), 0) << "its old item went when the flight took its picture";
  manager->Tick();
  EXPECT_EQ(Frame(flight), (Rect{130, 10, 40, 60})) << "the picture's place in the old item";
  Tick(*manager, 100ms);
  // The picture is 60 high in an item of 80, hence 10 down. It travels from y = 10 to 200 + 10 =
  // 210, and half way is 110.
  EXPECT_EQ(Frame(flight), (Rect{130, 110, 40, 60}));
  Tick(*manager, 100ms);
  EXPECT_TRUE(manager->Items().empty());
  EXPECT_EQ(&ItemOf(card).Panel(), fHandPanel);
  EXPECT_TRUE(ItemOf(card).Visible());
  EXPECT_EQ(ItemOf(card).Obj()->Bounds(), (Rect{130, 0, 40, 80}));
}

TEST_F(CardFlights, ACardLeftInTheHandGlidesToItsNewPlace) {
  // Put with -1 appends, so this card lies to the right: two cards of 40 in 300 begin at (300 -
  // 80) / 2 = 110 and at 150.
  TCard* leaving = Hand().Put(Deck().Get(-1), true, -1);
  TCard* staying = Hand().Put(Deck().Get(-1), true, -1);
  fHandPanel->LayoutCards();
  EXPECT_EQ(ItemOf(staying).Obj()->Bounds(), (Rect{150, 0, 40, 80}));

  AnimationsOn(true);
  Other().Put(leaving, true, -1);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  // The manager may hold the leaving card's flight as well, so the glide is looked up by its card
  // and not by its place in the list.
  const TAnimation* glide = manager->FindAnimation(&staying->Animation());
  ASSERT_NE(glide, nullptr);
  EXPECT_EQ(ItemOf(staying).Obj()->Bounds().left, 150) << "it has not moved yet";
  manager->Tick();
  Tick(*manager, 100ms);
  // Alone in the hand the card belongs at 130, so it has covered 10 of the 20 pixels from 150.
  EXPECT_EQ(ItemOf(staying).Obj()->Bounds().left, 140) << "half way to the middle";
  EXPECT_TRUE(ItemOf(staying).Visible()) << "the card itself moves";
  Tick(*manager, 100ms);
  EXPECT_EQ(manager->FindAnimation(&staying->Animation()), nullptr);
  EXPECT_EQ(ItemOf(staying).Obj()->Bounds(), (Rect{130, 0, 40, 80}));
}

TEST_F(CardFlights, WithAnimationsOffCardsArriveAtOnce) {
  // Each case has just one reason not to animate: the first lacks the back picture in automatic
  // mode, the second has the picture but is disabled.
  const struct {
    const char* what;
    bool backPicture;
    TAnimationMode mode;
  } cases[] = {
      {"no card back", false, amAuto},
      {"animations disabled", true, amDisable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimationsOn(c.backPicture);
    Data().Setanimationmode(c.mode);
    TCard* card = Hand().Put(Deck().Get(-1), true, -1);
    EXPECT_EQ(Settle(), nullptr) << "no manager is made";
    EXPECT_TRUE(ItemOf(card).Visible());
    EXPECT_FALSE(card->Hidden());
    EXPECT_NE(ItemOf(card).Picture(), nullptr);
    // Moving the card on also empties the hand again, so the second case starts from the same
    // state.
    Other().Put(card, true, -1);
    EXPECT_EQ(Settle(), nullptr);
    EXPECT_EQ(&ItemOf(card).Panel(), fOtherPanel);
    EXPECT_EQ(fHandPanel->Count(), 0);
  }
}

TEST_F(CardFlights, APanelFreedWhileACardFliesToItLeavesTheFlightHarmless) {
  AnimationsOn(true);
  TCard* first = Hand().Put(Deck().Get(-1), true, -1);
  TCard* second = Hand().Put(Deck().Get(-1), true, -1);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  manager->Tick();
  // 60 ms is well short of the 200 ms, so both cards are still on their way when the panel goes.
  Tick(*manager, 60ms);
  EXPECT_TRUE(first->Hidden());
  delete fHandPanel;
  // Cleared so that nothing uses the freed panel; Settle() must not be called from here on, since
  // it reads this pointer.
  fHandPanel = nullptr;
  EXPECT_EQ(first->control(), nullptr);
  EXPECT_FALSE(first->Hidden());
  // Ten ticks of 50 ms run far past the end of the flights, so their landing is also played
  // without a panel to land in.
  for (int i = 0; i < 10; ++i)
    Tick(*manager, 50ms);
  EXPECT_EQ(second->control(), nullptr);
}

TEST_F(CardFlights, CardsFreedInMidFlightEndTheirFlights) {
  AnimationsOn(true);
  Hand().Put(Deck().Get(-1), true, -1);
  TAnimationManager* manager = Settle();
  ASSERT_NE(manager, nullptr);
  manager->Tick();
  Tick(*manager, 60ms);
  ASSERT_EQ(manager->Items().size(), 1u);
  Data().Clear();
  // This makes 110 of the 200 ms, so the flight has not run out by itself: the list can be empty
  // only because the card is gone.
  Tick(*manager, 50ms);
  EXPECT_TRUE(manager->Items().empty()) << "the flight and its ghost went with the card";
}

} // namespace
} // namespace qev::client
