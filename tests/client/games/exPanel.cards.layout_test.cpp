// The spread of a hand without a window: cards side by side and centred when they fit, otherwise
// overlapping with face-down cards squeezed first; reversed directions, turned cards and the two
// errors of a card that cannot be turned; and a seeded sweep over random hands.
#include "client/games/exPanel.cards.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace qev::client {
namespace {

// A default card is face up, unturned and has an item; tests change only the field they are about.
// The count must not be negative, as the cast would turn it into a huge size.
std::vector<TCardSpreadCard> FaceUpCards(int n) {
  return std::vector<TCardSpreadCard>(static_cast<size_t>(n));
}

// Cards and panel height are all 100, so a test that needs a column, a turned card or another size
// changes the returned input before it is spread.
TCardSpreadInput SpreadInRow(std::vector<TCardSpreadCard> cards, double panelWidth,
                             TFlexDirection direction = TFlexDirection::Row) {
  TCardSpreadInput input;
  input.Cards = std::move(cards);
  input.CardWidth = 100;
  input.CardHeight = 100;
  input.PanelWidth = panelWidth;
  input.PanelHeight = 100;
  input.Direction = direction;
  return input;
}

// Gives one start for each placed card, so cards without an item are missing from the list.
std::vector<int> SpreadStarts(const TCardSpread& spread, bool vertical = false) {
  std::vector<int> starts;
  for (const TCardBounds& b : spread.Bounds)
    starts.push_back(vertical ? b.Top : b.Left);
  return starts;
}

TEST(CardSpread, CardsLieSideBySideWhenTheyFitAndOverlapEvenlyWhenNot) {
  // Cards that fit are centred: three in 500 leave 200, half of it in front. Otherwise the step is
  // the room left after one card, shared by the others: (300 - 100) / 4 = 50. Truncation is done
  // on each position and not on the step: 250 / 3 gives 83, 166 and 250, where a step cut to 83
  // would end at 249.
  const struct {
    const char* what;
    int count;
    double length;
    TFlexDirection direction;
    std::vector<int> starts;
  } cases[] = {
      {"five in 300: overlapping by half", 5, 300, TFlexDirection::Row, {0, 50, 100, 150, 200}},
      {"three in 500: centred", 3, 500, TFlexDirection::Row, {100, 200, 300}},
      {"one in 500: centred", 1, 500, TFlexDirection::Row, {200}},
      {"three in 500 reversed", 3, 500, TFlexDirection::RowReverse, {300, 200, 100}},
      {"five in 300 reversed", 5, 300, TFlexDirection::RowReverse, {200, 150, 100, 50, 0}},
      {"five in a column of 300", 5, 300, TFlexDirection::Column, {0, 50, 100, 150, 200}},
      {"three in a reversed column of 500", 3, 500, TFlexDirection::ColumnReverse, {300, 200, 100}},
      {"four in 350: a step of 83.3 truncated", 4, 350, TFlexDirection::Row, {0, 83, 166, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool vertical =
        c.direction == TFlexDirection::Column || c.direction == TFlexDirection::ColumnReverse;
    TCardSpreadInput input = SpreadInRow(FaceUpCards(c.count), c.length, c.direction);
    // SpreadInRow puts the length into the width; a column is measured along the height, so the
    // two change places.
    if (vertical)
      std::swap(input.PanelWidth, input.PanelHeight);
    const TCardSpread spread = SpreadCards(input);
    EXPECT_EQ(spread.Error, TCardSpreadError::None);
    EXPECT_EQ(SpreadStarts(spread, vertical), c.starts);
    // The card fills the panel across the main axis.
    for (const TCardBounds& b : spread.Bounds)
      EXPECT_EQ(vertical ? b.Width : b.Height, 100);
  }
}

TEST(CardSpread, FaceDownCardsAreSqueezedBeforeFaceUpOnes) {
  // Twenty cards in 300: an even step would be 10.5, under a sixth of a card; the ten face-down
  // cards give up space first, a pixel at a time, until the hand fits.
  std::vector<TCardSpreadCard> cards = FaceUpCards(20);
  for (int i = 0; i < 10; ++i)
    cards[static_cast<size_t>(i)].FaceDown = true;
  const TCardSpread spread = SpreadCards(SpreadInRow(cards, 300));
  // Face-down steps begin at 16.67 too and lose whole pixels until the hand fits: after 11 pixels
  // it is still 56.67 + 150 + 100 = 306.67 long, after 12 it is 296.67.
  EXPECT_NEAR(spread.StepDown, 100.0 / 6 - 12, 1e-9);
  EXPECT_NEAR(spread.StepUp, 100.0 / 6, 1e-9);
  // A step belongs to the card it starts from, and the last card needs none: ten face-down and
  // nine face-up steps for twenty cards.
  EXPECT_NEAR(10 * spread.StepDown + 9 * spread.StepUp + 100, 296.67, 0.01);
  ASSERT_EQ(spread.Bounds.size(), 20u);
  EXPECT_EQ(spread.Bounds[1].Left, 4);   // 4.67
  // The sums are truncated, not rounded: 46.67 becomes 46, and the later 63.33 and 196.67 become
  // 63 and 196.
  EXPECT_EQ(spread.Bounds[10].Left, 46); // ten face-down steps
  EXPECT_EQ(spread.Bounds[11].Left, 63); // then face-up steps of 16.67
  EXPECT_EQ(spread.Bounds[19].Left, 196);

  // All face down (or all face up): one even step, nothing squeezed.
  for (bool down : {false, true}) {
    std::vector<TCardSpreadCard> same = FaceUpCards(20);
    for (TCardSpreadCard& card : same)
      card.FaceDown = down;
    const TCardSpread even = SpreadCards(SpreadInRow(same, 300));
    // The even step of 200 / 19 = 10.53 is used although it is under a sixth of a card, as there
    // is no second kind of card to take space from.
    EXPECT_NEAR(even.StepUp, 200.0 / 19, 1e-9);
    EXPECT_EQ(even.StepDown, even.StepUp);
  }
}

TEST(CardSpread, CardsWithoutAnItemTakeNoPlaceButCountForTheStep) {
  std::vector<TCardSpreadCard> cards = FaceUpCards(5);
  // The step stays (300 - 100) / 4 = 50, counted with all five cards, but the next card moves up
  // into the free place, so the spread ends at 250. Positions leads from each placed card back to
  // its index in the hand, which skips 1.
  cards[1].HasItem = false;
  const TCardSpread spread = SpreadCards(SpreadInRow(cards, 300));
  EXPECT_EQ(SpreadStarts(spread), (std::vector<int>{0, 50, 100, 150}));
  EXPECT_EQ(spread.Positions, (std::vector<int>{0, 2, 3, 4}));
}

TEST(CardSpread, TurnedCardsTakeThePanelsHeightOrStopTheLayout) {
  // A quarter turn either way, -270 included, gives the card the panel's height as its width; a
  // half turn changes nothing. In the two error rows the width of 0 is not compared, since only
  // one card is placed.
  const struct {
    const char* what;
    double panelHeight;
    int32_t rotation;
    bool stretched;
    TCardSpreadError error;
    size_t placed;
    int secondWidth;
  } cases[] = {
      {"a half turn keeps the card's width", 150, 180, false, TCardSpreadError::None, 3, 100},
      {"a quarter turn takes the height", 150, 90, false, TCardSpreadError::None, 3, 150},
      {"so does a turn back", 150, -270, false, TCardSpreadError::None, 3, 150},
      {"a card longer than the panel is high", 80, 90, false, TCardSpreadError::CardLongerThanPanel,
       1, 0},
      {"stretched pictures cannot turn", 150, 270, true, TCardSpreadError::StretchedPictures, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCardSpreadInput input = SpreadInRow(FaceUpCards(3), 500);
    // The card is made higher than wide, because a square one would hide the effect of a turn.
    input.CardHeight = 150;
    input.PanelHeight = c.panelHeight;
    input.Stretched = c.stretched;
    input.Cards[1].Rotation = c.rotation;
    const TCardSpread spread = SpreadCards(input);
    EXPECT_EQ(spread.Error, c.error);
    // An assertion and not an expectation, as the check after it reads the second entry.
    ASSERT_EQ(spread.Bounds.size(), c.placed) << "the cards before the turned one are placed";
    if (c.placed > 1)
      EXPECT_EQ(spread.Bounds[1].Width, c.secondWidth);
  }
  EXPECT_EQ(CardSpreadErrorText(TCardSpreadError::CardLongerThanPanel),
            u"Unable to rotate card #1!");
  EXPECT_EQ(CardSpreadErrorText(TCardSpreadError::StretchedPictures), u"Unable to rotate card #2!");
  // A square card turns freely.
  TCardSpreadInput square = SpreadInRow(FaceUpCards(2), 500);
  // The panel is only 50 high for a card of 100, which would stop a quarter turn of an oblong
  // card; with equal sides there is no error.
  square.PanelHeight = 50;
  square.Cards[0].Rotation = 90;
  EXPECT_EQ(SpreadCards(square).Error, TCardSpreadError::None);
}

// No cards, no width and a negative height each give an empty result, so callers must not read the
// first entry without a check.
TEST(CardSpread, APanelWithoutSizeOrCardsPlacesNothing) {
  EXPECT_TRUE(SpreadCards(SpreadInRow(FaceUpCards(0), 300)).Bounds.empty());
  EXPECT_TRUE(SpreadCards(SpreadInRow(FaceUpCards(3), 0)).Bounds.empty());
  TCardSpreadInput flat = SpreadInRow(FaceUpCards(3), 300);
  flat.PanelHeight = -1;
  EXPECT_TRUE(SpreadCards(flat).Bounds.empty());
}

TEST(CardSpread, ASeatSpreadsItsCardsAlongItsWidthWhateverItsDirection) {
  TCardSpreadInput input = SpreadInRow(FaceUpCards(3), 500, TFlexDirection::Column);
  // With this set the length is the width of 500, and three cards start at (500 - 300) / 2 = 100,
  // although the direction is a column.
  input.AlwaysHorizontal = true;
  EXPECT_EQ(SpreadStarts(SpreadCards(input)), (std::vector<int>{100, 200, 300}));
}

TEST(CardSpread, RandomHandsAlwaysEndInOrderWithFaceDownStepsNoLongerThanFaceUpOnes) {
  // A fixed seed makes a failing round come back on the next run with the same standard library;
  // the distributions may give other numbers under another one.
  std::mt19937 random(20261214);
  for (int round = 0; round < 3000; ++round) {
    const int n = std::uniform_int_distribution<int>(0, 120)(random);
    const double card = std::uniform_int_distribution<int>(20, 200)(random);
    // The length is at least one card, so the first card always has room. At the lower end no
    // space is left for steps, the hardest case for the checks below.
    const double length = card + std::uniform_int_distribution<int>(0, 2000)(random);
    std::vector<TCardSpreadCard> cards = FaceUpCards(n);
    // The share of face-down cards is drawn anew for each round, so hands range from nearly all
    // face up to nearly all face down.
    std::bernoulli_distribution faceDown(std::uniform_real_distribution<double>(0, 1)(random));
    for (TCardSpreadCard& c : cards)
      c.FaceDown = faceDown(random);
    TCardSpreadInput input = SpreadInRow(cards, length);
    input.CardWidth = card;
    const TCardSpread spread = SpreadCards(input);
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ": " << n << " cards of " << card << " in " << length);
    ASSERT_EQ(spread.Bounds.size(), static_cast<size_t>(n));
    // An empty hand has no first entry for front() to read.
    if (n == 0)
      continue;
    EXPECT_LE(spread.StepDown, spread.StepUp);
    // However much is squeezed away, the step must stay above zero, or later cards would lie on or
    // before earlier ones.
    EXPECT_GT(spread.StepDown, 0);
    EXPECT_GE(spread.Bounds.front().Left, 0);
    // Equal starts are allowed, because steps of less than a pixel can be truncated to the same
    // position.
    for (size_t i = 1; i < spread.Bounds.size(); ++i)
      ASSERT_GE(spread.Bounds[i].Left, spread.Bounds[i - 1].Left);
  }
}

} // namespace
} // namespace qev::client
