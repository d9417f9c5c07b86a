// Cards in a room's data: the card code and its widths, what a card reads and shows, building a
// deck, moving, shuffling, sorting, revealing and hiding cards in sets, and the picture of a set
// as a pile, pixel for pixel.
#include "client/games/exData.cards.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.custom.globals.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"
#include "tests/client/games/card_fixture_faces.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/games/script_console.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/common/golden_file.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

// Drawing text loads fontconfig, which keeps its caches until the process ends; the leak checker
// of the sanitizer build would count them.
extern "C" const char* __lsan_default_suppressions() {
  // One suppression per line: a leak whose allocation stack contains a frame from a module
  // matching this name is left out of the report, while leaks from other code still fail the run.
  return "leak:libfontconfig.so";
}

namespace qev::client {
namespace {

void RegisterCardScripts() {
  // The function-local static runs its initialiser once per process, so every test that needs the
  // card scripts can call this function without registering them twice.
  static const bool registered = [] {
    testing::RegisterWithGameData(&RegisterCardsExDataScript);
    return true;
  }();
  (void)registered;
}

// Unwraps an array of variants into plain integers, so that a whole set can be compared in one
// assertion and a failure prints the numbers.
std::vector<int64_t> Codes(const TVariantDynArray& array) {
  std::vector<int64_t> codes;
  for (const Variant& v : array)
    codes.push_back(v.AsInt64());
  return codes;
}

using testing::ErrorOf;
using testing::TFixtureFaces;

// Builds one element of the list that AddSet takes. Without suits it is the bare value, which
// AddSet expands to all four suits; with suits it is an array holding the value first and the
// suits after it, so the king of hearts is [12, 3].
Variant Entry(int value, std::initializer_list<int> suits = {}) {
  if (suits.size() == 0)
    return Variant(int32_t{value});
  std::vector<Variant> items{Variant(int32_t{value})};
  for (int s : suits)
    items.emplace_back(int32_t{s});
  return ArrayValue(items);
}

// Card data over a room's sections, served here: the data keeps its master array of faces and a
// status. Sets are built while the room trusts every change, as when the room program prepares
// its parameters; Start activates them.
class Cards : public ::testing::Test {
protected:
  // The two parameters must exist before InitConfig, which receives them, and registerParams runs
  // once the data knows both. The faces live in section s__ and the status in c__, next to the
  // sets, which matters to tests that delete a section.
  Cards() {
    fMaster = &fRoom.get(u"s__").addGlobalParam(u"e__cards", cpDynArr, u"");
    fStatus = &fRoom.get(u"c__").addGlobalParam(u"e__cards", cpUInt64, uint64_t{0});
    fData->InitConfig(fMaster, fStatus);
    fData->registerParams();
  }
  // Registers a set as a parameter of section c__ bound to fData, and returns the item found
  // behind that parameter. A private set also gets a second array of the same name in section
  // t__0, which holds the faces while the public array may show indexes alone.
  TCardsExDataItem& AddSet(const char16_t* name, bool privateData = false) {
    TConfigParam& param =
        fRoom.get(u"c__").addGlobalParam(name, cpExData, fData.get(), privateData);
    // The cast to a reference throws std::bad_cast if the parameter carries some other kind of
    // item, so a wrong set-up stops here instead of handing back a null pointer.
    auto& set = dynamic_cast<TCardsExDataItem&>(*static_cast<TCustomExDataItem*>(param.Obj()));
    if (privateData)
      set.SetPrivateParam(fRoom.get(u"t__0").addGlobalParam(name, cpDynArr, u""));
    return set;
  }
  // Runs f while the scope object holds the room in trusted mode. The scope ends on return and
  // also when f throws, so a test that expects an error doesn't leave the mode switched on.
  void Trusted(const std::function<void()>& f) {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    f();
  }
  // Creates the set named "deck" and fills it in trusted mode, but doesn't call Done: the data is
  // still in its building phase, and a test that needs the finished state calls Done itself after
  // adding its other sets.
  TCardsExDataItem& Deck(const TVariantDynArray& valueSuits, uint8_t count = 1) {
    TCardsExDataItem& deck = AddSet(u"deck");
    Trusted([&] { deck.AddSet(valueSuits, count); });
    return deck;
  }
  // Thirteen bare values, 0 for the ace to 12 for the king. Each expands to four suits, which
  // gives 52 cards; the joker, 13, is left out.
  static TVariantDynArray Standard() {
    TVariantDynArray values;
    for (int v = cvAce; v <= cvKing; ++v)
      values.emplace_back(int32_t{v});
    return values;
  }
  // (value, suit) of each card of the set, in array order, from the cards themselves.
  static std::vector<std::pair<int64_t, int64_t>> Faces(const TCardsExDataItem& set) {
    // Values and suits are read through the card objects, so face-down cards show their real faces
    // here too. An entry that names no card yields -9 for both, a number no card can have.
    std::vector<std::pair<int64_t, int64_t>> faces;
    for (int i = 0; i < set.GetLength(); ++i) {
      const TCard* card = set.Get(i);
      faces.emplace_back(card ? card->Value() : -9, card ? card->Suit() : -9);
    }
    return faces;
  }
  // Every card lies in exactly the set and position whose entry names it, and its global index
  // is its place in the data.
  void ExpectConsistent(const std::vector<TCardsExDataItem*>& sets) {
    // Counts how often each global index turns up over all the given sets, so a card lying in two
    // places counts 2. The list must include every set that owns cards: a card owned by a set left
    // out would count 0 and fail the last loop.
    std::map<int, int> seen;
    for (TCardsExDataItem* set : sets) {
      const TVariantDynArray pub = set->PublicArray();
      const TVariantDynArray priv = set->PrivateArray();
      // A set without a private parameter has no second array to keep in step, so the lengths are
      // compared just for private sets.
      if (set->PrivateParam() != nullptr) {
        EXPECT_EQ(priv.size(), pub.size()) << common::Utf16ToUtf8(set->name());
      }
      for (size_t i = 0; i < pub.size(); ++i) {
        const int g = fData->IndexOf(pub[i].AsInt64());
        ++seen[g];
        TCard* card = fData->pGetCard(g);
        // A fatal assertion leaves this helper but not the test that called it, which goes on
        // after the call.
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->globalIndex(), g);
        EXPECT_EQ(card->owner(), set);
        EXPECT_EQ(card->Index(), static_cast<int>(i));
        // Guards the sets without a private array, and a private array that is too short, whose
        // length mismatch has been reported above.
        if (i < priv.size()) {
          EXPECT_EQ(fData->IndexOf(priv[i].AsInt64()), g);
        }
      }
    }
    // The opposite direction: starting from the cards finds one that claims an owner though no
    // array names it. Reading seen[g] for an unseen card creates a 0, which is right for a card
    // that has been deleted from its set.
    for (int g = 0; g < fData->CardCount(); ++g) {
      EXPECT_EQ(seen[g], fData->pGetCard(g)->owner() != nullptr ? 1 : 0) << "card " << g;
      EXPECT_EQ(fData->pGetCard(g)->globalIndex(), g);
    }
  }

  // Declared before fData and therefore destroyed after it, so the parameters that the data was
  // given outlive the data.
  TCustomRoomConfig fRoom{nullptr, u"room"};
  // Both pointers refer to parameters inside fRoom's sections and own nothing.
  TConfigParam* fMaster = nullptr;
  TConfigParam* fStatus = nullptr;
  std::unique_ptr<TCardsExData> fData = std::make_unique<TCardsExData>(nullptr, u"cards");
};

// --- The card code -------------------------------------------------------------------------------

TEST(CardCode, FieldsLieWhereTheWidthsPutThemAndMasksHoldAtMost32Bits) {
  // Widths of 6, 4 and 2 bits take 12 of the 62 bits shared by the fields, which leaves 50 for the
  // data. The mask of the data field still stops at 32 bits.
  TCardsExData data(nullptr, u"cards", 6, 4, 2);
  EXPECT_EQ(data.numBitsOfData(), 50);
  EXPECT_EQ(data.MaskIndex(), 63u);
  EXPECT_EQ(data.MaskValue(), 15u);
  EXPECT_EQ(data.MaskSuit(), 3u);
  EXPECT_EQ(data.MaskData(), 0xFFFFFFFFu);
  // From the lowest bit up, the code holds index, defined bit, value, suit and data: 5 + 64 + 12 *
  // 128 + 3 * 2048 = 7749. The face drops the index and the defined bit, which leaves 12 + 3 * 16
  // = 60.
  const int64_t king = data.EncodeCard(5, true, cvKing, csHeart, 0);
  EXPECT_EQ(king, 7749);
  EXPECT_EQ(data.FaceOf(king), 60);
  EXPECT_EQ(data.IndexOf(king), 5);
  EXPECT_TRUE(data.DefinedOf(king));
  // For a face-down card the value and suit passed in are dropped, so the code gives away nothing
  // but the index.
  EXPECT_EQ(data.EncodeCard(5, false, cvKing, csHeart, 0), 5);
  // A data field above bit 31 of the code keeps all its bits.
  const int64_t high = data.EncodeCard(5, true, cvKing, csHeart, int64_t{1} << 20);
  // The data starts at bit 6 + 1 + 4 + 2 = 13, so bit 20 of the data is bit 33 of the code.
  // Arithmetic in 32 bits anywhere on the way would lose it.
  EXPECT_EQ(high, 7749 + (int64_t{1} << 33));
  EXPECT_EQ(static_cast<uint64_t>(data.FaceOf(high)) >> 6, uint64_t{1} << 20);
  // Fields are cut to their masks; a data field to 32 bits; bit 63 is never set.
  EXPECT_EQ(data.EncodeCard(64 + 5, true, 16 + cvKing, 4 + csHeart, 0), 7749);
  // In the face the data starts above value and suit, at bit 6, and a data of -1 reads back as 32
  // set bits and no more.
  EXPECT_EQ(data.FaceOf(data.EncodeCard(0, true, 0, 0, -1)) >> 6, int64_t{0xFFFFFFFF});
  // With every field full, the code uses 13 + 32 = 45 bits, so it can't turn negative.
  EXPECT_GE(data.EncodeCard(-1, true, -1, -1, -1), 0);
}

TEST(CardCode, WidthsAboveSixtyTwoBitsRaiseWithTheirSum) {
  // The three widths may add up to 62 at most. The sum must be formed in something wider than the
  // 8-bit arguments: 200 + 60 + 2 would wrap to 6 and pass, while the message has to say 262.
  const std::string error = "An invalid number of total bits was requested: ";
  const struct {
    uint8_t index, value, suit;
    std::string error;
    int dataBits;
  } cases[] = {
      {20, 20, 20, "", 2},
      {30, 20, 20, error + "70", 0},
      {200, 60, 2, error + "262", 0},
      {0, 0, 0, "", 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.index});
    // The constructor and SetWidths both have to refuse the same widths, so each case goes through
    // both.
    EXPECT_EQ(ErrorOf([&] { TCardsExData data(nullptr, u"cards", c.index, c.value, c.suit); }),
              c.error);
    TCardsExData data(nullptr, u"cards");
    EXPECT_EQ(ErrorOf([&] { data.SetWidths(c.index, c.value, c.suit); }), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(data.numBitsOfData(), c.dataBits);
    }
  }
  // A refused width stays stored; the masks keep the last good widths.
  TCardsExData data(nullptr, u"cards");
  // A width of 60 would fit by itself; it is the value and suit widths already stored that take
  // the sum past 62. The mask of 63 afterwards still belongs to an index of 6 bits.
  EXPECT_NE(ErrorOf([&] { data.SetnumBitsOfIndex(60); }), "");
  EXPECT_EQ(data.numBitsOfIndex(), 60);
  EXPECT_EQ(data.MaskIndex(), 63u);
}

TEST(CardCode, RotationKeepsWholeQuarterTurnsAndAFullTurn) {
  // Angles are cut towards zero to a quarter turn, so -89 becomes 0, and whole turns are taken
  // off: 1000 - 720 = 280 becomes 270. A positive whole turn stays 360 rather than 0, which is why
  // 720 gives 360 while -360 gives 0.
  const std::pair<int, int> cases[] = {{450, 90},   {-450, -90},  {360, 360}, {45, 0},
                                       {-360, 0},   {720, 360},   {-89, 0},   {-270, -270},
                                       {1000, 270}, {-1000, -270}};
  TCardsExData data(nullptr, u"cards");
  TCard card(data, nullptr);
  for (const auto& [given, stored] : cases) {
    card.SetRotation(given);
    EXPECT_EQ(card.Rotation(), stored) << given;
  }
}

// --- Building a deck -----------------------------------------------------------------------------

TEST_F(Cards, AStandardDeckComesFaceDownInEntryOrderWithItsWidths) {
  TCardsExDataItem& deck = Deck(Standard());
  EXPECT_EQ(deck.GetLength(), 52);
  // The widths follow from the deck: the last index, 51, needs 6 bits, the king's 12 needs 4 and
  // the greatest suit, 3, needs 2.
  EXPECT_EQ(fData->numBitsOfIndex(), 6);
  EXPECT_EQ(fData->numBitsOfValue(), 4);
  EXPECT_EQ(fData->numBitsOfSuit(), 2);
  const auto faces = Faces(deck);
  // Suits run fastest, so position 51 holds value 51 / 4 = 12 and suit 51 % 4 = 3, the king of
  // hearts.
  for (int i = 0; i < 52; ++i)
    EXPECT_EQ(faces[static_cast<size_t>(i)], std::make_pair(int64_t{i / 4}, int64_t{i % 4})) << i;
  std::vector<int64_t> indexes(52);
  std::iota(indexes.begin(), indexes.end(), 0);
  EXPECT_EQ(Codes(deck.PublicArray()), indexes) << "face down: the global index alone";
  // The master array keeps the face even though the deck shows indexes alone. With 4 bits for the
  // value, the suit counts 16.
  EXPECT_EQ(Codes(fMaster->GetValue().RawArray().Items)[51], 12 + 3 * 16);
  EXPECT_EQ(fData->Deck(), &deck);
}

TEST_F(Cards, AJokerAndAnAceOfHeartsTwiceMakeTenCards) {
  // One ace and four jokers make five cards, and the count of 2 repeats the whole list in order
  // instead of doubling each card. Indexes up to 9 take 4 bits, and so does the joker's 13.
  TCardsExDataItem& deck = Deck({Entry(cvAce, {csHeart}), Entry(cvJoker)}, 2);
  EXPECT_EQ(fData->numBitsOfIndex(), 4);
  EXPECT_EQ(fData->numBitsOfValue(), 4);
  EXPECT_EQ(fData->numBitsOfSuit(), 2);
  using F = std::pair<int64_t, int64_t>;
  const std::vector<F> once{{0, 3}, {13, 0}, {13, 1}, {13, 2}, {13, 3}};
  std::vector<F> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Faces(deck), twice);
}

TEST_F(Cards, DeckWidthsHoldTheGreatestValueAndSuit) {
  // The index widths expected here are even: two cards could do with 1 bit and get 2, eight could
  // do with 3 and get 4. Value widths are exact, with 1 bit for a greatest value of 1 and 3 bits
  // for 4, and a field whose greatest number is 0 takes no bits at all.
  const struct {
    const char* what;
    TVariantDynArray valueSuits;
    int index, value, suit;
  } cases[] = {
      {"a greatest value of 1", {Entry(cvAce), Entry(cvTwo)}, 4, 1, 2},
      {"a greatest value of 4", {Entry(cvFive, {csSpade})}, 0, 3, 0},
      {"one suit only", {Entry(cvKing, {csHeart})}, 0, 4, 2},
      {"only aces", {Entry(cvAce)}, 2, 0, 2},
      {"an empty entry is skipped", {ArrayValue({}), Entry(cvTen, {csClub, csDiamond})}, 2, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh data, because cards of an earlier case would raise the count and
    // widen the index.
    fData = std::make_unique<TCardsExData>(nullptr, u"cards");
    // Removes the deck of the previous case so that the name can be registered again. The status
    // parameter lives in the same section, which is why InitConfig gets null for it and fStatus
    // isn't used again in this test.
    fRoom.DeleteSection(u"c__");
    fData->InitConfig(fMaster, nullptr);
    fData->registerParams();
    // The master array is in another section and survives the deletion, so the faces of the
    // previous case have to be cleared by hand.
    Trusted([&] { fMaster->SetValue(ArrayValue({})); });
    TCardsExDataItem& deck = Deck(c.valueSuits);
    EXPECT_EQ(fData->numBitsOfIndex(), c.index);
    EXPECT_EQ(fData->numBitsOfValue(), c.value);
    EXPECT_EQ(fData->numBitsOfSuit(), c.suit);
    // Every card reads back the value and suit it was made with.
    size_t position = 0;
    // Expands the entries the way AddSet is expected to: an empty array is skipped, a value
    // without suits stands for all four, and position moves on by one for each card, not for each
    // entry.
    for (const Variant& entry : c.valueSuits) {
      if (entry.IsArray() && entry.RawArray().Items.empty())
        continue;
      // The conditional yields a temporary array in both cases, and binding it to a const
      // reference keeps it alive to the end of the loop body.
      const auto& items = entry.IsArray() ? entry.RawArray().Items : TVariantDynArray{entry};
      std::vector<int> suits;
      // Item 0 is the value, so the suits start at 1.
      for (size_t i = 1; i < items.size(); ++i)
        suits.push_back(items[i].AsInteger());
      if (suits.empty())
        suits = {0, 1, 2, 3};
      for (int suit : suits) {
        const TCard* card = deck.Get(static_cast<int>(position++));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->Value(), items[0].AsInteger());
        EXPECT_EQ(card->Suit(), suit);
      }
    }
  }
}

// The first and last cases begin with a valid ace. Finding no cards afterwards shows that the
// whole list is checked before the first card is made, so a refused call needs no undoing.
TEST_F(Cards, AddSetRefusesValuesAndSuitsOutOfRangeBeforeAddingAnything) {
  TCardsExDataItem& deck = AddSet(u"deck");
  const struct {
    TVariantDynArray valueSuits;
    std::string error;
  } cases[] = {
      {{Entry(cvAce), Entry(14)}, "TCardValue: out range"},
      {{Entry(-1)}, "TCardValue: out range"},
      {{Entry(cvAce), Entry(cvTwo, {csHeart + 1})}, "TCardSuit: out range"},
  };
  for (const auto& c : cases)
    Trusted([&] { EXPECT_EQ(ErrorOf([&] { deck.AddSet(c.valueSuits); }), c.error); });
  EXPECT_EQ(fData->CardCount(), 0);
  EXPECT_EQ(deck.GetLength(), 0);
  Trusted([&] { deck.AddSet(Standard(), 0); });
  EXPECT_EQ(deck.GetLength(), 0) << "a count of 0 adds nothing";
}

// Done ends the building. From then on Add answers null rather than raising, and the four aces
// stay as they were.
TEST_F(Cards, CardsAreAddedOnlyWhileTheDeckIsBuilt) {
  TCardsExDataItem& deck = Deck({Entry(cvAce)});
  fData->Done();
  EXPECT_TRUE(fData->GetInitialized());
  EXPECT_EQ(deck.Add(true, 1, 1, 0), nullptr);
  EXPECT_EQ(deck.GetLength(), 4);
  EXPECT_EQ(fStatus->GetValue().AsInt64(), int64_t{exdata_status_deck_creation});
}

// --- Reading sets --------------------------------------------------------------------------------

TEST_F(Cards, CountFindAndGetWithoutCardsOrWithEntriesThatNameNoCard) {
  TCardsExDataItem& table = AddSet(u"table");
  // Raw codes are written straight into the parameter, past Put, to get entries for which no card
  // exists yet.
  Trusted([&] { table.Param()->SetValue(ArrayValue({Variant(int64_t{3}), Variant(int64_t{9})})); });
  EXPECT_EQ(table.Count(-1, -1, -1, 0), 2) << "the length, even when the data has no cards";
  EXPECT_EQ(table.Find(), nullptr);
  EXPECT_EQ(table.Get(0), nullptr);

  TCardsExDataItem& deck = Deck(Standard());
  ASSERT_EQ(fData->CardCount(), 52);
  // Entries naming cards beyond the known ones, and one that is no number at all.
  Trusted([&] {
    // With a 6-bit index, 60 and 61 are well-formed codes but lie beyond the last card, 51. The
    // third entry is real: card 7 has value 7 / 4 = 1 and suit 7 % 4 = 3.
    table.Param()->SetValue(
        ArrayValue({Variant(int64_t{60}), Variant(u"x"),
                    Variant(fData->EncodeCard(7, true, 1, 3, 0)), Variant(int64_t{61})}));
  });
  // Entries received from the serving side are the codes' digits.
  TCardsExDataItem& received = AddSet(u"received");
  Trusted([&] {
    // Text made of digits alone is read as a code. "9x" must fail as a whole, since reading just
    // its leading 9 would name card 9.
    received.Param()->SetValue(ArrayValue(
        {Variant(IntToText(fData->EncodeCard(7, true, 1, 3, 0))), Variant(u"-3"), Variant(u"9x")}));
  });
  EXPECT_EQ(received.Get(0), fData->pGetCard(7));
  EXPECT_EQ(received.Get(0)->Value(), 1);
  EXPECT_EQ(received.Get(1), nullptr) << "a negative text names no card";
  EXPECT_EQ(received.Get(2), nullptr);
  EXPECT_EQ(table.Get(0), nullptr);
  EXPECT_EQ(table.Get(1), nullptr);
  EXPECT_EQ(table.Get(-1), nullptr);
  EXPECT_EQ(table.Get(2), fData->pGetCard(7));
  EXPECT_EQ(table.Get(4), nullptr);
  EXPECT_EQ(table.Count(1), 1);
  // The last argument is the position to start from. Of the three entries from position 1 on, just
  // card 7 counts, while the unfiltered count from 0 above gave the plain length.
  EXPECT_EQ(table.Count(-1, -1, -1, 1), 1) << "only entries that name a card are counted";
  EXPECT_EQ(table.Find(1, 3), fData->pGetCard(7));
  EXPECT_EQ(table.Find(-1, -1, -1, 3), nullptr);
  // A shuffle leaves them where they are, and publishing passes them by.
  auto texts = [&] {
    // Compared as text because the array mixes numbers with a string, which has no integer to
    // read.
    std::vector<std::u16string> all;
    for (const Variant& v : table.PublicArray())
      all.push_back(v.ToText());
    return all;
  };
  const auto before = texts();
  Trusted([&] {
    table.Shuffle(false);
    // Card 7 already shows its face, so there is nothing to publish; hiding it then does change
    // the set and cuts its code down to the bare index 7.
    EXPECT_FALSE(table.publish());
    EXPECT_TRUE(table.depublish());
  });
  EXPECT_EQ(texts(), (std::vector<std::u16string>{u"60", u"x", u"7", u"61"}));
  EXPECT_EQ(before[1], u"x");
  EXPECT_EQ(deck.Count(cvKing), 4);
  EXPECT_EQ(deck.Find(cvKing, csDiamond)->globalIndex(), 50);
  // The kings are at positions 48 to 51, so a count that starts at 50 finds two of them.
  EXPECT_EQ(deck.Count(cvKing, -1, -1, 50), 2);
  EXPECT_EQ(deck.Count(-1, -1, 0, 0), 52);
  // A position of -1 stands for the last card, while 52, one past the end, gives null.
  EXPECT_EQ(deck.Get(-1)->globalIndex(), 51);
  EXPECT_EQ(deck.Get(52), nullptr);
}

// --- Moving --------------------------------------------------------------------------------------

TEST_F(Cards, PutMovesACardBetweenSetsAndKeepsItsOwnerHistory) {
  TCardsExDataItem& deck = Deck(Standard());
  TCardsExDataItem& table = AddSet(u"table");
  TCardsExDataItem& discard = AddSet(u"discard");
  fData->Done();
  std::vector<std::string> events;
  // The handler belongs to the set a card is taken from and must fire once per move; it writes to
  // a local list, which outlives the moves below.
  deck.onGet.SetNative([&] { events.push_back("get from deck"); });

  TCard* king = deck.Get(-1);
  EXPECT_EQ(table.Put(king, true, -1), king);
  EXPECT_EQ(events, std::vector<std::string>{"get from deck"});
  EXPECT_EQ(king->owner(), &table);
  EXPECT_EQ(king->prevowner(), &deck);
  EXPECT_EQ(king->Index(), 0);
  EXPECT_TRUE(king->GetDefined());
  // The same king as 7749 in the code test, with index 51 in place of 5: the index sits in the
  // lowest bits, so exchanging it is a plain subtraction and addition.
  EXPECT_EQ(Codes(table.PublicArray()), std::vector<int64_t>{7749 - 5 + 51});
  EXPECT_EQ(deck.GetLength(), 51);
  // Each move shifts the history by one: the owner becomes prevowner and the old prevowner becomes
  // ownerBeforePrevious.
  EXPECT_EQ(discard.Put(king, false, 0), king);
  EXPECT_EQ(king->prevowner(), &table);
  EXPECT_EQ(king->ownerBeforePrevious(), &deck);
  EXPECT_FALSE(king->GetDefined());
  EXPECT_EQ(king->Value(), cvKing) << "the master array still knows the face";
  EXPECT_EQ(table.Put(king), king);
  EXPECT_EQ(king->prevowner(), &discard);

  // Putting a card where it already lies changes nothing.
  const std::vector<int64_t> before = Codes(deck.PublicArray());
  const uint32_t steps = deck.Param()->stepCounter();
  TCard* first = deck.Get(0);
  // The null result means that nothing moved. The call asks for face up, yet the card stays face
  // down, since the defined argument counts for nothing when the place is unchanged.
  EXPECT_EQ(deck.Put(first, true, 0), nullptr);
  EXPECT_EQ(deck.Put(deck.Get(-1), true, -1), nullptr);
  EXPECT_EQ(Codes(deck.PublicArray()), before);
  EXPECT_EQ(deck.Param()->stepCounter(), steps);
  ExpectConsistent({&deck, &table, &discard});
}

TEST_F(Cards, PutInsideTheSameSetMovesTheCardWithoutCopyingIt) {
  TCardsExDataItem& deck = Deck({Entry(cvAce)});
  fData->Done();
  TCard* spade = deck.Get(0);
  // The position counts in the array without the moved card: taking 0 out of 0, 1, 2, 3 leaves 1,
  // 2, 3, and inserting at 2 gives 1, 2, 0, 3.
  EXPECT_EQ(deck.Put(spade, false, 2), spade);
  EXPECT_EQ(deck.GetLength(), 4);
  EXPECT_EQ(Codes(deck.PublicArray()), (std::vector<int64_t>{1, 2, 0, 3}));
  EXPECT_EQ(deck.Put(spade, false, -1), spade);
  EXPECT_EQ(Codes(deck.PublicArray()), (std::vector<int64_t>{1, 2, 3, 0}));
  EXPECT_EQ(deck.Put(spade, false, 99), nullptr) << "a place past the end is the end";
  ExpectConsistent({&deck});
}

TEST_F(Cards, PutOfAWholeSetKeepsTheOrderAndPutAllCardsGathersEverySet) {
  TCardsExDataItem& deck = Deck({Entry(cvAce), Entry(cvTwo)});
  TCardsExDataItem& north = AddSet(u"north");
  TCardsExDataItem& south = AddSet(u"south");
  fData->Done();
  // Taking the first card three times sends 0, 1 and 2 north in that order, which leaves 3 as the
  // next to go south.
  for (int i = 0; i < 3; ++i)
    north.Put(deck.Get(0), false, -1);
  south.Put(deck.Get(0), true, -1);
  // The whole set goes in front of card 3 in its own order. Inserting card after card at position
  // 0 would give 2, 1, 0, 3 instead.
  south.Put(&north, true, 0);
  EXPECT_EQ(Codes(south.PublicArray()).size(), 4u);
  std::vector<int> order;
  for (int i = 0; i < south.GetLength(); ++i)
    order.push_back(south.Get(i)->globalIndex());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(north.GetLength(), 0);
  // Collects the four cards from south and keeps the four that never left the deck, which makes
  // eight.
  deck.putAllCards(false, -1);
  EXPECT_EQ(deck.GetLength(), 8);
  EXPECT_EQ(south.GetLength(), 0);
  ExpectConsistent({&deck, &north, &south});
}

TEST_F(Cards, APrivateHandKeepsFacesInItsPrivateArrayAndShowsOnlyIndexes) {
  TCardsExDataItem& deck = Deck(Standard());
  TCardsExDataItem& hand = AddSet(u"hand", true);
  fData->Done();
  TCard* king = deck.Get(-1);
  // The one move writes two codes: the bare index for everybody and the full face in the private
  // array.
  hand.Put(king, true, -1);
  EXPECT_EQ(Codes(hand.PublicArray()), std::vector<int64_t>{51});
  EXPECT_EQ(Codes(hand.PrivateArray()),
            std::vector<int64_t>{fData->EncodeCard(51, true, 12, 3, 0)});
  EXPECT_TRUE(king->GetDefined());
  EXPECT_FALSE(hand.publish()) << "my own hand, all face up: nothing to publish";
  EXPECT_FALSE(king->publish());
  // A card put face down keeps its face in the private array with the defined bit clear;
  // publishing shows it to everybody, face up in both arrays.
  TCard* other = deck.Get(-1);
  hand.Put(other, false, -1);
  const int64_t otherUp = fData->EncodeCard(50, true, 12, 2, 0);
  // The defined bit sits just above the index. Card 50 face up is 50 + 64 + 12 * 128 + 2 * 2048 =
  // 5746, and without the 64 the private entry is 5682: hidden, but with value and suit still in
  // it.
  EXPECT_EQ(Codes(hand.PrivateArray())[1], otherUp - (1 << fData->numBitsOfIndex()));
  EXPECT_FALSE(other->GetDefined());
  EXPECT_EQ(other->caption(), u"hidden_card");
  EXPECT_TRUE(hand.publish());
  EXPECT_EQ(Codes(hand.PublicArray()), (std::vector<int64_t>{51, otherUp}));
  EXPECT_EQ(Codes(hand.PrivateArray())[1], otherUp);
  EXPECT_FALSE(hand.publish());
  // The result tells whether anything changed, so hiding the hand a second time returns false.
  EXPECT_TRUE(hand.depublish());
  EXPECT_EQ(Codes(hand.PublicArray()), (std::vector<int64_t>{51, 50}));
  EXPECT_EQ(Codes(hand.PrivateArray())[1], otherUp) << "hiding leaves the private array alone";
  EXPECT_FALSE(hand.depublish());
}

TEST_F(Cards, SetCardDefinedRefusesPositionsOutsideTheArray) {
  TCardsExDataItem& deck = Deck({Entry(cvAce)});
  fData->Done();
  const std::string error = "TCardsExDataItem.setCardDefined: Index out of bounds ";
  EXPECT_EQ(ErrorOf([&] { deck.SetCardDefined(4, true, -1); }), error + "4");
  EXPECT_EQ(ErrorOf([&] { deck.SetCardDefined(-1, true, -1); }), error + "-1");
  // The -1 stands for no face given, so this call sets a bit in the public code and leaves the
  // face bits at 0: 3 + 4 = 7 with a 2-bit index.
  deck.SetCardDefined(3, true, -1);
  EXPECT_TRUE(deck.Get(3)->GetDefined());
  EXPECT_EQ(Codes(deck.PublicArray())[3], 3 + (1 << fData->numBitsOfIndex()))
      << "the defined bit alone, no face given";
  // The card's own setter takes the face from the data and writes it along with the bit. Card 2 is
  // the ace of diamonds, so its code is 2 + 4 + 2 * 8 = 22, the value field having no width in a
  // deck of aces.
  deck.Get(2)->SetDefined(true);
  EXPECT_EQ(Codes(deck.PublicArray())[2], fData->EncodeCard(2, true, 0, 2, 0));
}

TEST_F(Cards, TheDataSetterRewritesEveryArrayButStepsNoCounter) {
  TCardsExDataItem& deck = Deck({Entry(cvAce)});
  fData->Done();
  deck.SetCardDefined(1, true, -1);
  TCard* card = deck.Get(1);
  // Read after SetCardDefined, so that just the two SetData calls lie between this reading and the
  // last check.
  const uint32_t steps = deck.Param()->stepCounter();
  card->SetData(int64_t{1} << 20);
  EXPECT_EQ(card->GetData(), int64_t{1} << 20);
  EXPECT_EQ(card->Value(), cvAce);
  EXPECT_EQ(card->Suit(), csClub);
  EXPECT_EQ(Codes(deck.PublicArray())[1], fData->EncodeCard(1, true, 0, 1, int64_t{1} << 20));
  // The master array stores faces without index or defined bit, so the expected number is the face
  // part of the public code.
  EXPECT_EQ(Codes(fMaster->GetValue().RawArray().Items)[1],
            fData->FaceOf(fData->EncodeCard(1, true, 0, 1, int64_t{1} << 20)));
  // The data of a face-down card goes into the master array, where the card reads it back, but not
  // into the public code, which remains the bare index 0.
  deck.Get(0)->SetData(7);
  EXPECT_EQ(Codes(deck.PublicArray())[0], 0) << "a face-down card stays hidden";
  EXPECT_EQ(deck.Get(0)->GetData(), 7);
  EXPECT_EQ(deck.Param()->stepCounter(), steps);
}

// --- Shuffling -----------------------------------------------------------------------------------

TEST_F(Cards, ShuffleMarksTheStatusEvenWithNothingToShuffle) {
  // The status is set back to deck creation before each shuffle, so the number checked comes from
  // that one call: 3 by default, and 7 when the creation status is asked for as well. Sets of one
  // card or none must mark it too.
  const struct {
    const char16_t* set;
    int cards;
    bool createStatus;
    uint64_t status;
  } cases[] = {{u"one", 1, false, 3},
               {u"single", 1, true, 7},
               {u"none", 0, true, 7},
               {u"eight", 8, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    TCardsExDataItem& deck = AddSet(c.set);
    Trusted([&] {
      for (int i = 0; i < c.cards; ++i)
        deck.Add(false, i, 0, 0);
      fStatus->SetValue(Variant::OfInt(varUInt64, exdata_status_deck_creation));
    });
    const std::vector<int64_t> before = Codes(deck.PublicArray());
    Trusted([&] { deck.Shuffle(c.createStatus); });
    EXPECT_EQ(static_cast<uint64_t>(fStatus->GetValue().AsInt64()), c.status);
    // Even the eight shuffled cards leave the set's array as it was: they are face down, and
    // shuffling moves the faces behind the indexes.
    EXPECT_EQ(Codes(deck.PublicArray()), before);
  }
  EXPECT_EQ(exData_status_deck_shuffle, exdata_status_shuffle);
}

TEST_F(Cards, AShuffleMovesFacesAndCardsButNotTheIndexesOfAFaceDownDeck) {
  // A fixed seed makes every run draw the same orders, so the check that the faces changed can't
  // fail by chance.
  ProcessRandom().Seed(69);
  TCardsExDataItem& deck = Deck(Standard(), 2);
  TCardsExDataItem& hand = AddSet(u"hand", true);
  fData->Done();
  for (int i = 0; i < 5; ++i)
    hand.Put(deck.Get(0), true, -1);
  // One face-up card in an otherwise hidden deck: its public code contains a face, which has to be
  // rewritten when the shuffle puts another face at that index.
  deck.Get(10)->SetDefined(true);
  // The addresses of the card objects, remembered to show that a shuffle moves the objects to new
  // indexes and doesn't replace them.
  std::vector<TCard*> objects;
  for (int g = 0; g < fData->CardCount(); ++g)
    objects.push_back(fData->pGetCard(g));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int64_t> before = Codes(deck.PublicArray());
    auto faces = Codes(fMaster->GetValue().RawArray().Items);
    deck.Shuffle(false);
    // Each set is shuffled within itself. The hand's private codes contain faces and have to
    // follow the master array, which the loop further down checks card by card.
    hand.Shuffle(false);
    const std::vector<int64_t> after = Codes(deck.PublicArray());
    // Face-down entries keep their index; the one face-up entry shows the face now there.
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(fData->IndexOf(after[i]), fData->IndexOf(before[i]));
      if (fData->DefinedOf(after[i])) {
        EXPECT_EQ(fData->FaceOf(after[i]),
                  Codes(fMaster->GetValue().RawArray().Items)[static_cast<size_t>(
                      fData->IndexOf(after[i]))]);
      }
    }
    auto shuffled = Codes(fMaster->GetValue().RawArray().Items);
    EXPECT_NE(shuffled, faces);
    // Sorted lists are compared rather than std::set, because two packs hold every face twice and
    // a lost duplicate has to show.
    std::sort(faces.begin(), faces.end());
    std::vector<int64_t> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, faces) << "the faces are a permutation of the old ones";
    // Each card object carries its face: the same objects, each at its new global index.
    std::set<TCard*> now;
    for (int g = 0; g < fData->CardCount(); ++g)
      now.insert(fData->pGetCard(g));
    EXPECT_EQ(now, std::set<TCard*>(objects.begin(), objects.end()));
    for (int i = 0; i < hand.GetLength(); ++i) {
      const TCard* card = hand.Get(i);
      const int64_t code = Codes(hand.PrivateArray())[static_cast<size_t>(i)];
      EXPECT_EQ(fData->FaceOf(code), shuffled[static_cast<size_t>(card->globalIndex())]);
    }
    ExpectConsistent({&deck, &hand});
  }
}

// The orders a shuffle of n cards leaves, counted over many shuffles: every order comes out, as
// often as the others within what chance allows (chi-square far below its 0.1% bound).
TEST_F(Cards, ShufflesOfTwoThreeAndFourCardsReachEveryOrderEvenly) {
  ProcessRandom().Seed(2026);
  const struct {
    int cards;
    int shuffles;
    double bound; // chi-square at 0.1% for (n! - 1) degrees of freedom
  } cases[] = {{2, 200, 10.83}, {3, 240, 20.52}, {4, 480, 49.73}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    fData = std::make_unique<TCardsExData>(nullptr, u"cards");
    fData->InitConfig(fMaster, nullptr);
    fData->registerParams();
    // This test keeps section c__, so the sets of the earlier cases are still there and each case
    // needs a name of its own.
    TCardsExDataItem& deck = AddSet(c.cards == 2 ? u"two" : c.cards == 3 ? u"three" : u"four");
    Trusted([&] {
      // The new data shares the master parameter with the previous case, whose faces must go
      // before new cards are added.
      fMaster->SetValue(ArrayValue({}));
      for (int i = 0; i < c.cards; ++i)
        deck.Add(true, i, 0, 0);
    });
    std::map<std::vector<int64_t>, int> seen;
    for (int s = 0; s < c.shuffles; ++s) {
      Trusted([&] { deck.Shuffle(false); });
      // The order of the faces in the master array is the outcome that is counted.
      ++seen[Codes(fMaster->GetValue().RawArray().Items)];
    }
    int orders = 1;
    for (int k = 2; k <= c.cards; ++k)
      orders *= k;
    EXPECT_EQ(static_cast<int>(seen.size()), orders);
    // With 480 shuffles of four cards, each of the 24 orders is expected 20 times; for three cards
    // it is 240 / 6 = 40, and for two 200 / 2 = 100.
    const double expected = static_cast<double>(c.shuffles) / orders;
    double chi = 0;
    for (const auto& [order, count] : seen)
      chi += (count - expected) * (count - expected) / expected;
    // An order that never came up has no entry in the map. Its term would be (0 - expected)^2 /
    // expected, which is just expected, so it is added here for each missing order.
    chi += (orders - static_cast<int>(seen.size())) * expected;
    EXPECT_LT(chi, c.bound);
  }
}

// --- Sorting -------------------------------------------------------------------------------------

TEST_F(Cards, SortOrdersByTheRoomsFunctionAndRefusesOneThatNeverEnds) {
  ProcessRandom().Seed(7);
  TCardsExDataItem& deck = Deck(Standard());
  TCardsExDataItem& single = AddSet(u"single");
  fData->Done();
  single.Put(deck.Get(0), true, -1);
  // Turns every card face up, so that the shuffle and the sorts below have to carry codes with
  // faces and not bare indexes.
  for (int i = 0; i < deck.GetLength(); ++i)
    deck.SetCardDefined(i, true, -1);
  deck.Shuffle(false);
  int calls = 0;
  // The function answers whether a and b have to be exchanged, not whether a comes first: true for
  // a greater than b therefore gives ascending order.
  auto ascending = [&](TCard& a, TCard& b) {
    ++calls;
    return a.Value() > b.Value();
  };
  single.sort(ascending);
  EXPECT_EQ(calls, 0) << "one card: nothing to compare";
  deck.sort(ascending);
  for (int i = 1; i < deck.GetLength(); ++i)
    EXPECT_LE(deck.Get(i - 1)->Value(), deck.Get(i)->Value());
  ExpectConsistent({&deck, &single});

  const std::vector<int64_t> before = Codes(deck.PublicArray());
  int asked = 0;
  const std::string error = ErrorOf([&] {
    // Always asking for an exchange describes no order at all, and a sort that trusted the answer
    // would never end.
    deck.sort([&](TCard&, TCard&) {
      ++asked;
      return true;
    });
  });
  EXPECT_NE(error, "");
  // Exchanging neighbours sorts 51 cards in at most 51 * 50 / 2 = 1275 exchanges, the case of a
  // fully reversed set. The 1276th request proves that the function is inconsistent, and the sort
  // gives up there.
  EXPECT_EQ(asked, 51 * 50 / 2 + 1) << "stopped at the first exchange no order needs";
  EXPECT_EQ(Codes(deck.PublicArray()), before) << "the set is left as it was";
  ExpectConsistent({&deck, &single});
}

// --- Random runs ---------------------------------------------------------------------------------

TEST_F(Cards, RandomMovesKeepEachCardInOneSetAndTheArraysInStep) {
  // The fixed seed makes the run repeatable, so the step number reported at the end leads back to
  // the same failure.
  ProcessRandom().Seed(4242);
  TCardsExDataItem& deck = Deck(Standard());
  TCardsExDataItem& hand = AddSet(u"hand", true);
  TCardsExDataItem& table = AddSet(u"table");
  fData->Done();
  std::vector<TCardsExDataItem*> sets{&deck, &hand, &table};
  for (int step = 0; step < 400; ++step) {
    TCardsExDataItem& from = *sets[ProcessRandom().Below(3)];
    TCardsExDataItem& to = *sets[ProcessRandom().Below(3)];
    const int length = from.GetLength();
    // Deleted cards don't come back, so a set can run empty during the run, and Below needs a
    // range with something in it.
    if (length == 0)
      continue;
    TCard* card = from.Get(static_cast<int>(ProcessRandom().Below(static_cast<uint32_t>(length))));
    switch (ProcessRandom().Below(5)) {
    case 0:
      // The position runs from -1, meaning the end, up to the length of the target, so both ends
      // are tried. Source and target may be the same set, which covers moves within a set.
      to.Put(card, ProcessRandom().Below(2) == 1,
             static_cast<int>(ProcessRandom().Below(static_cast<uint32_t>(to.GetLength() + 2))) -
                 1);
      break;
    case 1:
      from.sort([](TCard& a, TCard& b) { return a.globalIndex() > b.globalIndex(); });
      break;
    case 2:
      from.publish();
      break;
    case 3:
      from.depublish();
      break;
    default:
      // A deleted card stays in the data without an owner, and ExpectConsistent then expects it in
      // no array.
      from.Delete(card, true);
      break;
    }
    ExpectConsistent(sets);
    // Stops at the first step that breaks the rules, before later moves bury the cause under
    // further failures.
    if (HasFailure())
      FAIL() << "at step " << step;
  }
}

// --- Captions ------------------------------------------------------------------------------------

TEST_F(Cards, CaptionsHideFaceDownCardsAndTheRoomsFunctionCanAskForTheStandardName) {
  TCardsExDataItem& deck = Deck(Standard());
  fData->Done();
  TCard* king = deck.Get(-1);
  EXPECT_EQ(king->caption(), u"hidden_card");
  THtScriptParser parser(u"function name(c: TCard; g: integer; item: boolean): string;"
                         u"begin result := 'the ' + c.caption(g) + ' ' + inttostr(g); end;");
  RegisterCardScripts();
  parser.Run();
  TScriptFunc* func = parser.FindFunction(u"name");
  ASSERT_NE(func, nullptr);
  // The script itself calls c.caption. That inner call has to give the standard name and not come
  // back to this function, or it would never return.
  fData->onGetCardCaption.Set(func, &parser);
  EXPECT_EQ(king->caption(), u"hidden_card") << "face down, whatever the room's function says";
  deck.SetCardDefined(51, true, -1);
  // The standard name is value and suit, 12/3 for the king of hearts, and the script puts its own
  // words and the group number around it.
  EXPECT_EQ(king->caption(1), u"the 12/3 1");
}

// --- Scripts -------------------------------------------------------------------------------------

TEST_F(Cards, ScriptsBuildMoveSortAndWalkSetsThroughTheirMembers) {
  // Must come before the parser runs, because the script text uses the card types and constants.
  RegisterCardScripts();
  // The script's deck has six cards: the king of hearts at 0, the four twos at 1 to 4 and the ace
  // of spades at 5. This explains the counts 6 and 4, and the global index 3 of the two of
  // diamonds.
  TCardsExDataItem& deck = AddSet(u"deck");
  TCardsExDataItem& hand = AddSet(u"hand");
  testing::TScriptConsoleLines console;
  THtScriptParser parser(
      u"var c: TCard; s: string;"
      u"function byValue(a, b: TCard): boolean; begin result := a.Value < b.Value; end;"
      u"function always(a, b: TCard): boolean; begin result := true; end;"
      u"procedure build; begin deck.addset([[cvKing, csHeart], cvTwo, [cvAce, csSpade]]);"
      u"  console.log(deck.count(), deck.count(cvTwo), data.numBitsOfValue); end;"
      u"procedure play; begin"
      u"  hand.put(deck.get(0)); hand.put(deck.get(), false); hand.put(deck.find(cvTwo, "
      u"csDiamond));"
      u"  hand.sort(@byValue); s := '';"
      u"  for c in hand do s := s + c.caption + ';';"
      u"  console.log(s, hand.get(0).owner = hand, hand.get(0).prevowner = deck);"
      u"  c := hand.get(1); c.defined := true; console.log(c.caption, c.Index, c.globalIndex);"
      u"  c.Rotation := 450; console.log(c.Rotation, data.get(0).Value, "
      u"exData_status_deck_shuffle);"
      u"  hand.sort(@always); end;");
  parser.InstanceDebugger = &console;
  parser.SetObj(u"deck", &deck);
  parser.SetObj(u"hand", &hand);
  parser.SetObj(u"data", fData.get());
  std::string error;
  try {
    parser.Run();
    // Adding cards is done in trusted mode and before Done; play then runs as an ordinary change,
    // as it would in a running room.
    Trusted([&] { parser.RunFunction(u"build", {}); });
    fData->Done();
    parser.RunFunction(u"play", {});
  } catch (const std::exception& e) {
    // The last statement of play is meant to fail. Keeping its message in a string lets the test
    // go on to check the lines printed before it.
    error = e.what();
  }
  // Highest value first: the function asks for an exchange while the first is lower.
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"6 4 4", "12/3;1/2;hidden_card; True True",
                                                     "1/2 1 3", "90 12 2"}));
  EXPECT_NE(error.find("the order function asks for more exchanges"), std::string::npos) << error;
}

// --- The pile picture ----------------------------------------------------------------------------

// The pixels of a picture as two letters each, one pair per colour in the order the colours
// first appear.
std::string PixelDump(const std::string& title, const TBitMapImage& picture) {
  // With 62 symbols, colour number n is written as the pair for n / 62 and n % 62: the first
  // colour is aa, the 62nd is a9 and the 63rd is ba. That names 3844 colours before a pair comes
  // round again.
  static const std::string Symbols =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::map<uint32_t, std::string> codes;
  std::ostringstream rows;
  std::ostringstream palette;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t argb = picture.Obj().Argb(x, y);
      // Taken before the insertion, so it is the number a new colour will get. For a known colour
      // emplace changes nothing and returns the pair it already has.
      const size_t n = codes.size();
      auto [it, added] =
          codes.emplace(argb, std::string{Symbols[n / Symbols.size() % Symbols.size()],
                                          Symbols[n % Symbols.size()]});
      if (added) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", argb);
        palette << (n % 8 == 0 ? "\n" : " ") << it->second << "=" << hex;
      }
      rows << it->second;
    }
    rows << "\n";
  }
  return "== " + title + " (" + std::to_string(picture.Width()) + "x" +
         std::to_string(picture.Height()) + ")" + palette.str() + "\n" + rows.str();
}

TEST_F(Cards, ThePileShowsItsCountEdgesAndTopCardPixelForPixel) {
  common::testing::TTempFolder folder("cards_pile_");
  {
    // The back is drawn in two colours, so that edge and middle can be told apart in the dump. The
    // block ends the bitmap's life once the file is written, and the pile then loads it by name
    // from the image folder.
    platform::ui::Bitmap back(20, 28);
    platform::ui::Canvas canvas(back);
    canvas.FillRect({0, 0, 20, 28}, 0x2040C0);
    canvas.FillRect({3, 3, 14, 22}, 0xE0E0E0);
    ASSERT_TRUE(back.SavePng((folder.Path() / "back.png").string()));
  }
  fData->Width = 20;
  fData->Height = 28;
  fData->cardBackName = u"back.png";
  fData->Images().SetFolder(common::Utf8ToUtf16(folder.Path().string()));
  // Six cards, just enough for the largest pile. Taken from the end, they put the king of spades
  // at the bottom of the pile and the seven of spades on top.
  TCardsExDataItem& deck = Deck({Entry(cvSeven), Entry(cvKing, {csHeart, csSpade})});
  TCardsExDataItem& pile = AddSet(u"pile");
  pile.SetEngine(std::make_unique<TFixtureFaces>(&pile));
  fData->Done();
  std::string dump;
  auto render = [&](const std::string& title) {
    // The picture is 30 pixels larger than the card each way, which leaves room for the edges of
    // the cards beneath and for the count.
    TBitMapImage picture(DefaultMediaClock(), fData->Width + 30, fData->Height + 30);
    TPainter painter;
    picture.Modify(
        painter, [&](TPainter& p) { pile.PaintItem(p); }, true, &pile);
    dump += PixelDump(title, picture);
  };
  render("no cards");
  for (int count : {1, 2, 6}) {
    // The pile grows from one round to the next instead of being rebuilt, so the pictures for 2
    // and 6 cards contain the cards of the smaller piles.
    while (pile.GetLength() < count)
      pile.Put(deck.Get(-1), false, -1);
    render(std::to_string(count) + " face down");
    pile.Get(-1)->SetDefined(true);
    render(std::to_string(count) + " face up");
    // The top card is turned back so that the next, larger pile starts with every card face down,
    // as its title says.
    pile.Get(-1)->SetDefined(false);
  }
  common::testing::ExpectMatchesGoldenFile(dump, "exData.cards_pile.txt");

  TBitMapImage* image = pile.GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 50);
  EXPECT_EQ(image->Height(), 58);
  // The image is stored under its size, the set's name and its number of cards. None of these
  // changes when another card comes on top, which is the case checked next.
  EXPECT_TRUE(fData->Images().Exists(u"50x58:pile#6"));

  // Another card on top, face up, with the count unchanged: the picture shows the new top card,
  // as a fresh paint does, not the one painted before.
  pile.Get(-1)->SetDefined(true);
  const std::string before = PixelDump("top", *pile.GetImage());
  TCard* bottom = pile.Get(0);
  // If the two cards had the same face, equal pictures would prove nothing, so the test ends here
  // in that case.
  ASSERT_NE(std::pair(bottom->Value(), bottom->Suit()),
            std::pair(pile.Get(-1)->Value(), pile.Get(-1)->Suit()));
  pile.Get(-1)->SetDefined(false);
  // Moving the bottom card to the end keeps the count at 6 and with it the name of the stored
  // image.
  pile.Put(bottom, false, -1);
  bottom->SetDefined(true);
  ASSERT_EQ(pile.GetLength(), 6);
  const std::string after = PixelDump("top", *pile.GetImage());
  EXPECT_NE(after, before);
  // Painted directly from the pile without going through GetImage, which gives an independent
  // picture to compare with.
  TBitMapImage fresh(DefaultMediaClock(), fData->Width + 30, fData->Height + 30);
  TPainter painter;
  fresh.Modify(
      painter, [&](TPainter& p) { pile.PaintItem(p); }, true, &pile);
  EXPECT_EQ(after, PixelDump("top", fresh));
}

// --- In a room window ----------------------------------------------------------------------------

// A panel that shows a set: it makes an item per card and remembers nothing else.
class TStubCardsPanel final : public TCardsPanelView {
public:
  void DataItemGone() override {}
  void SetDrawImageMode(TDrawImageMode) override {}
  void SetBackgroundColor(int32_t) override {}
  TFocusableMode FocusableMode() const override { return fmEnableForAll; }
  void SetFocusableMode(TFocusableMode) override {}
  TCardView* AddCard(TCard&) override { return nullptr; }
  void RemoveCard(TCard&) override {}
  std::u16string Caption() const override { return u"deck"; }
  TCard* FocusedCard() const override { return nullptr; }
  void SetFocus() override {}
};

class CardsInARoom : public testing::RoomWindowTest {};

TEST_F(CardsInARoom, AFailingSortInsideTheRoomsCycleCancelsItAndLeavesTheSetAsItWas) {
  RegisterCardScripts();
  TCustomRoomInterf& room = StartOffline(testing::OfflinePackage(testing::ScoreProgram));
  // The room takes ownership of the data through the unique_ptr; the reference serves the test for
  // as long as the room is open.
  auto& data = dynamic_cast<TCardsExData&>(
      room.AddExData(std::make_unique<TCardsExData>(&room, u"cards", 6, 4, 2)));
  room.registerExDataParams();
  TConfigParam& param = room.Room()->get(u"c__").addGlobalParam(u"deck", cpExData, &data, false);
  auto& deck = *dynamic_cast<TCardsExDataItem*>(param.Obj());
  {
    // The block ends trusted mode before Done, so the sorts further down run under the room's
    // ordinary rules.
    TChangeModeScope trusted(*room.Room(), ChangeModeTrusted);
    deck.AddSet({Entry(cvAce), Entry(cvTwo)});
  }
  data.Done();
  data.UpdateData();
  Drain();
  TStubCardsPanel panel;
  deck.setExPanel(&panel);
  const std::vector<int64_t> before = Codes(deck.PublicArray());
  // Without a room window the same order function raises an error to the caller. Here the room's
  // cycle catches it, so ErrorOf has nothing to report, and the unchanged array shows that no
  // half-sorted state was left behind.
  EXPECT_EQ(ErrorOf([&] { deck.sort([](TCard&, TCard&) { return true; }); }), "")
      << "inside the cycle the error cancels it and goes no further";
  EXPECT_EQ(Codes(deck.PublicArray()), before);
  EXPECT_FALSE(room.Room()->Updating()) << "the room's batch is closed again";
  // A move in the same cycle goes through.
  deck.sort([](TCard& a, TCard& b) { return a.globalIndex() < b.globalIndex(); });
  EXPECT_EQ(deck.Get(0)->globalIndex(), 7);
  // The panel is a local object that the set knows by pointer, so the link is cut before the room
  // closes and the panel goes out of scope.
  deck.setExPanel(nullptr);
  room.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client
