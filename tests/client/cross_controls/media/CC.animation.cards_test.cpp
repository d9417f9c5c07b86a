// Card animation requests: deal staggering, chained moves, the way through the deck while a set
// is made, a flip in place, corrections placed at once, and requests for senders that are not
// cards.
#include "client/cross_controls/CC.animation.h"
#include "tests/client/cross_controls/media/card_stubs.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using namespace testing;

struct CardTable : TAnimationScene {
  CardTable() {
    Set.Deck = &DeckPanel;
    DeckItem = new TStubAnimItem(DeckPanel, u"deckitem", {0, 0, 40, 60}, {0, 0, 40, 60});
    for (int i = 0; i < 4; ++i) {
      Places.push_back(new TStubAnimItem(Hand, u"place", {i * 50, 0, 40, 60}, {0, 0, 40, 60}));
      Cards.push_back(std::make_unique<TStubCard>(Set, Clock()));
    }
  }
  int StartsAfter(const TAnimation& a, platform::TimePoint from) const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(a.fStart - from).count());
  }

  TStubCardSet Set;
  TStubCardPanel& DeckPanel = *new TStubCardPanel(Interf, u"deck", {300, 10, 60, 80}, true);
  TStubCardPanel& Hand = *new TStubCardPanel(Interf, u"hand", {0, 200, 300, 80}, false);
  TStubAnimItem* DeckItem = nullptr;
  std::vector<TStubAnimItem*> Places;
  std::vector<std::unique_ptr<TStubCard>> Cards;
};

TEST(CardAnimationTest, FourCardsDealtFromTheDeckStartFiftyMillisecondsApart) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  for (int i = 0; i < 4; ++i) {
    manager.setSource(table.Cards[i].get(), table.DeckItem, nullptr);
    manager.setDestination(table.Cards[i].get(), table.Places[i]);
  }
  const platform::TimePoint now = table.Clock().Now();
  manager.Prepare();
  ASSERT_EQ(manager.Items().size(), 4u);
  std::vector<int> starts;
  for (const auto& a : manager.Items()) {
    starts.push_back(table.StartsAfter(*a, now));
    EXPECT_TRUE(a->fFromDeck);
    EXPECT_EQ(a->fDuration, 250);
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 50, 100, 150}));
  EXPECT_EQ(table.DeckPanel.Count(), 1); // the deck's item is not the animation's to free
  // The first card begins with the pick sound, and its own item is hidden meanwhile.
  manager.Tick();
  EXPECT_EQ(table.Set.Sounds, std::vector<TCardSound>{TCardSound::Pick});
  EXPECT_TRUE(table.Cards[0]->Hidden);
  EXPECT_FALSE(table.Cards[1]->Hidden);
  // Ghosts fly from the deck's item to each place (positions in the container).
  const TAnimation& first = *manager.Items()[0];
  EXPECT_EQ(first.fFromLeft, 300);
  EXPECT_EQ(first.fFromTop, 10);
  EXPECT_EQ(manager.Items()[3]->fToLeft, 150);
  EXPECT_EQ(manager.Items()[3]->fToTop, 200);
}

TEST(CardAnimationTest, ALaterMoveOfAnArmedCardIsChainedAndStartsWhereTheFirstEnds) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  TStubCard& card = *table.Cards[0];
  TAnimation* first = manager.setSource(&card, table.DeckItem, nullptr);
  manager.setDestination(&card, table.Places[0]);
  manager.Prepare();
  // The card's old item, handed over without a picture: the animation frees it when done with it.
  auto* old = new TStubAnimItem(table.Hand, u"old", {0, 0, 40, 60}, {0, 0, 40, 60});
  TAnimation* second = manager.setSource(&card, old, nullptr);
  EXPECT_TRUE(second->fOwnsSource);
  ASSERT_NE(second, first);
  EXPECT_EQ(first->fNext.get(), second);
  EXPECT_EQ(manager.setDestination(&card, table.Places[3]), second);
  EXPECT_EQ(manager.senderExists(&card, 0), true);
  manager.Tick();
  table.Clock().Advance(250ms);
  manager.Tick(); // the first ends and hands its ghost's place on
  ASSERT_EQ(manager.Items().size(), 1u);
  EXPECT_EQ(manager.Items()[0].get(), second);
  EXPECT_TRUE(second->fPrepared);
  EXPECT_EQ(second->fFromLeft, 0);
  EXPECT_EQ(second->fFromTop, 200);
  EXPECT_EQ(second->fToLeft, 150);
  EXPECT_EQ(table.Hand.Count(), 4); // the old item went
}

TEST(CardAnimationTest, ACardPlacedWhileItsSetIsMadeGoesThroughTheDeck) {
  CardTable table;
  table.Set.StatusValue = CardSetCreating;
  TAnimationManager& manager = table.Manager();
  TStubCard& card = *table.Cards[1];
  TAnimation* toDeck = manager.setSource(&card, table.Places[0], nullptr);
  toDeck->fOwnsSource = false;
  manager.fDelayForDeck = 70;
  TAnimation* fromDeck = manager.setDestination(&card, table.Places[2]);
  ASSERT_NE(fromDeck, toDeck);
  EXPECT_EQ(manager.fDelayForDeck, 0);
  EXPECT_EQ(toDeck->fDestination, table.DeckItem);
  EXPECT_TRUE(toDeck->fToDeck);
  EXPECT_FALSE(toDeck->fFromDeck);
  EXPECT_EQ(toDeck->fNext.get(), fromDeck);
  EXPECT_EQ(fromDeck->fSource, table.DeckItem);
  EXPECT_TRUE(fromDeck->fFromDeck);
  EXPECT_EQ(fromDeck->fDestination, table.Places[2]);
}

TEST(CardAnimationTest, AFaceDownCardTurnedUpFlipsInPlaceWithTheTurnSound) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  TStubCard& card = *table.Cards[0];
  card.ItemControl = table.Places[1];
  card.Stored = card.Defined = true; // now face up; it was face down
  TAnimation* flip = manager.setDefined(&card, false);
  manager.Prepare();
  ASSERT_TRUE(flip->fPrepared);
  EXPECT_EQ(flip->fFromLeft, flip->fToLeft);
  EXPECT_EQ(flip->fFromTop, flip->fToTop);
  manager.Tick();
  EXPECT_TRUE(flip->fEffect);
  EXPECT_EQ(table.Set.Sounds, std::vector<TCardSound>{TCardSound::Turn});
  const TBitMapImage* back = flip->fImage.get();
  table.Clock().Advance(100ms); // p = 0.4: a 60-high card squeezed to 12
  manager.Tick();
  EXPECT_EQ(flip->fMover->Obj()->Bounds().height, 12);
  EXPECT_EQ(flip->fImage.get(), back);
  table.Clock().Advance(25ms); // p = 0.5: the face shows from now on
  manager.Tick();
  EXPECT_NE(flip->fImage.get(), back);
  EXPECT_EQ(flip->fNextImage, nullptr);
  table.Clock().Advance(125ms);
  manager.Tick();
  EXPECT_TRUE(manager.Items().empty());
  EXPECT_FALSE(card.Hidden);
}

TEST(CardAnimationTest, CorrectionsWithoutAnAnimationArePlacedAtOnce) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  TStubCard& card = *table.Cards[0];
  EXPECT_EQ(manager.CORRECTBounds(&card, table.Places[0], 5.9, 6, 30, 40), nullptr);
  EXPECT_EQ(table.Places[0]->Obj()->Bounds(), (platform::ui::Rect{5, 6, 30, 40}));
  // With a correcting animation the values become its target and final bounds.
  card.ItemControl = table.Places[1];
  TAnimation* correcting = manager.changeBounds(&card, -1, -1, -1, -1);
  ASSERT_TRUE(correcting->fCorrecting);
  EXPECT_EQ(manager.CORRECTBounds(&card, table.Places[1], 70, 1, 40, 60), correcting);
  EXPECT_EQ(correcting->fFinalLeft, 70);
  EXPECT_EQ(correcting->fToLeft, 70);
  EXPECT_EQ(table.Places[1]->Obj()->Bounds().left, 50); // not yet
}

TEST(CardAnimationTest, SenderExistsAndSendersThatAreNoCards) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  TStubCard& card = *table.Cards[0];
  manager.setDestination(&card, table.Places[0]);
  EXPECT_FALSE(manager.senderExists(&card, 1));
  EXPECT_TRUE(manager.senderExists(&card, 2));
  EXPECT_TRUE(manager.senderExists(&card, 0));
  EXPECT_FALSE(manager.senderExists(table.Cards[1].get(), 0));
  // Another object is not read as a card: no animation, nothing found.
  TObject notACard;
  EXPECT_EQ(manager.setSource(&notACard, table.DeckItem, nullptr), nullptr);
  EXPECT_EQ(manager.setDestination(&notACard, table.Places[0]), nullptr);
  EXPECT_EQ(manager.setDefined(&notACard, true), nullptr);
  EXPECT_EQ(manager.setRotation(&notACard, 90), nullptr);
  EXPECT_EQ(manager.changeBounds(&notACard, 1, 1, 1, 1), nullptr);
  EXPECT_EQ(manager.setFocus(&notACard), nullptr);
  EXPECT_FALSE(manager.senderExists(&notACard, 0));
  EXPECT_EQ(manager.Items().size(), 1u);
  // Prepare drops what cannot be shown: a destination without a source, a rotation of a card
  // without a face change.
  manager.setRotation(table.Cards[2].get(), 0);
  EXPECT_EQ(manager.Items().size(), 2u);
  // A card's old item handed over to a move that never gets an end goes with the move instead
  // of staying in its panel.
  auto* old = new TStubAnimItem(table.Hand, u"old", {0, 0, 40, 60}, {0, 0, 40, 60});
  manager.setSource(table.Cards[3].get(), old, nullptr);
  EXPECT_EQ(table.Hand.Count(), 5);
  manager.Prepare();
  EXPECT_TRUE(manager.Items().empty());
  EXPECT_EQ(table.Hand.Count(), 4);
}

TEST(CardAnimationTest, CardsToPlayersAndATurnedCardRedrawnAtItsNewRotation) {
  CardTable table;
  TAnimationManager& manager = table.Manager();
  TStubPlayer me(true, 0, 2), left(false, 0, 2), right(false, 1, 2);
  struct Case {
    TStubPlayer* Player;
    int Left, Top;
  };
  // The user's own player: the bottom middle less half a card; others across the top.
  for (const Case& c : {Case{&me, 180, 240}, Case{&left, 0, 0}, Case{&right, 200, 0}}) {
    TStubCard card(table.Set, table.Clock());
    manager.setSource(&card, table.DeckItem, nullptr);
    TAnimation* a = manager.setDestination(&card, nullptr);
    a->SetDestinationPlayer(c.Player);
    manager.Prepare();
    ASSERT_TRUE(a->fPrepared);
    EXPECT_EQ(a->fToLeft, c.Left);
    EXPECT_EQ(a->fToTop, c.Top);
    manager.Stop();
  }
  // A card that changes hands is heard moving.
  table.Set.Sounds.clear();
  TStubCard& card = *table.Cards[0];
  card.ItemControl = table.Places[0];
  manager.setSource(&card, table.Places[1], card.Face.get())->SetSourcePlayer(&left);
  manager.setDestination(&card, table.Places[0])->SetDestinationPlayer(&me);
  // ... and turned by 90 degrees on the way, it is drawn so at the end.
  card.RotationValue = 90;
  manager.setRotation(&card, 90);
  manager.Prepare();
  manager.Tick();
  EXPECT_EQ(table.Set.Sounds, std::vector<TCardSound>{TCardSound::Move});
  table.Clock().Advance(250ms);
  manager.Tick();
  EXPECT_EQ(card.DrawnRotation, 90);
  EXPECT_EQ(table.Places[1]->Obj() != nullptr, true); // given with a picture: not owned
}

} // namespace
} // namespace qev::client
