// Card data in room windows, served here or by the service: the reconciliation after a received
// change (cards moving between sets, cards first seen, indexes that name no card), the order of
// the sets' events, the change query that referees a participant's move, the status, and the
// standard deck engine's pictures, names, menu and picture-set switch.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/games/exData.cards.h"
#include "client/games/gameEngine.cards.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "tests/client/games/script_console.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::client::testing {
namespace {

// A seat of the card table: its public section holds the seated user's id.
class TCardSeat final : public TSettingsPlayer {
public:
  TCardSeat(TConfigSection& publicSection, int index) : fPublic(publicSection), fIndex(index) {}
  int realIndex() const override { return fIndex; }
  std::u16string PlayerName() const override { return u"seat"; }
  TConfigSection* PublicSection() const override { return &fPublic; }

private:
  TConfigSection& fPublic;
  int fIndex;
};

Variant Codes(const std::vector<int64_t>& codes) {
  std::vector<Variant> items;
  for (int64_t code : codes)
    items.emplace_back(code);
  return ArrayValue(items);
}

std::vector<int64_t> CodesOf(const TConfigParam& param) {
  std::vector<int64_t> codes;
  for (const Variant& v : param.GetValue().RawArray().Items)
    codes.push_back(v.AsInt64());
  return codes;
}

TVariantDynArray StandardValues() {
  TVariantDynArray values;
  for (int v = cvAce; v <= cvKing; ++v)
    values.emplace_back(int32_t{v});
  return values;
}

// A card table in a room window: the deck and the centre in the room's common section, and a
// hand named "cards" for each of two seats with the seat's private part; seat 0 is the signed-in
// user 1's (a private hand here), seat 1 user 2's (a foreign hand on a client).
class CardTable : public RoomWindowTest {
protected:
  CardTable() {
    static const bool registered = [] {
      THtScriptParser& engine = GetScriptGlobal();
      RegisterCustomExDataScript(engine);
      RegisterCardsExDataScript(engine);
      RegisterCardsGameEngineScript(engine);
      return true;
    }();
    (void)registered;
  }

  // The data before its deck is built: its parameters registered, its sets added.
  TCardsExData& Open(TControlRequestMode mode, uint8_t indexBits = 6) {
    room = &RoomWindowTest::Open(u"cards", mode == crmOffline ? 0 : 5, mode);
    TCustomRoomConfig& config = *room->Room();
    data = &dynamic_cast<TCardsExData&>(
        room->AddExData(std::make_unique<TCardsExData>(room, u"cards", indexBits, 4, 2)));
    room->registerExDataParams();
    deck = &AddSet(u"c__", u"deck");
    center = &AddSet(u"c__", u"center");
    for (int n = 0; n < 2; ++n) {
      TConfigSection& seat = config.get(u"p__" + IntToText(n));
      TConfigSection& hidden = config.get(u"t__" + IntToText(n));
      seats.push_back(std::make_unique<TCardSeat>(seat, n));
      seat.setPlayer(seats.back().get());
      hidden.setPlayer(seats.back().get());
      {
        TChangeModeScope trusted(config, ChangeModeTrusted);
        seat.addGlobalParam(u"id", cpUint, uint32_t{0}).SetValue(Variant(int64_t{n + 1}));
      }
      TCardsExDataItem& hand = AddSet(seat, u"cards", true);
      hand.SetPrivateParam(hidden.addGlobalParam(u"cards", cpDynArr, u""));
      hands.push_back(&hand);
    }
    return *data;
  }
  // The room program builds its deck while the room prepares its parameters, past the queries.
  void Build(const std::function<void()>& build) {
    TChangeModeScope trusted(*room->Room(), ChangeModeTrusted);
    build();
  }
  // The room ready: the data initialised and reconciled once.
  void Ready() {
    data->Done();
    data->UpdateData();
    Drain();
  }
  // The standard 52 cards, face down on the deck, in a room served here.
  TCardsExData& ServedDeck() {
    Open(crmOffline);
    Build([this] { deck->AddSet(StandardValues(), 1); });
    Ready();
    EXPECT_EQ(deck->GetLength(), 52);
    return *data;
  }
  // A room served here whose deck the standard deck engine built of aValueSuits, ready.
  TCardsGameEngine* DeckEngine(const TVariantDynArray& aValueSuits) {
    Open(crmOffline);
    TCardsGameEngine* engine = nullptr;
    Build([&] {
      engine = dynamic_cast<TCardsGameEngine*>(deck->cardsGameEngine(aValueSuits, 1, cgeCustom));
    });
    Ready();
    return engine;
  }
  // Two cards on the deck, ready.
  void TwoCardDeck(TControlRequestMode mode) {
    Open(mode);
    Build([this] {
      deck->Add();
      deck->Add();
    });
    Ready();
  }
  TCardsExDataItem& AddSet(const char16_t* section, const char16_t* name) {
    return AddSet(room->Room()->get(section), name, false);
  }
  TCardsExDataItem& AddSet(TConfigSection& section, const char16_t* name, bool privateData) {
    TConfigParam& param = section.addGlobalParam(name, cpExData, data, privateData);
    return *dynamic_cast<TCardsExDataItem*>(param.Obj());
  }
  // A change that arrives from the serving side: every array set past the queries, then the
  // room's refresh.
  void Receive(const std::vector<std::pair<TCardsExDataItem*, std::vector<int64_t>>>& arrays) {
    {
      TChangeModeScope trusted(*room->Room(), ChangeModeTrusted);
      for (const auto& [set, codes] : arrays)
        set->Param()->SetValue(Codes(codes));
    }
    data->UpdateData();
  }
  // A participant's change of a set, as a request the room's queries referee; the refusal's
  // text, empty when it was taken.
  std::string Request(TCardsExDataItem& set, const std::vector<int64_t>& codes, uint32_t userId) {
    TUser user(false);
    user.SetID(userId);
    try {
      TChangeModeScope request(*room->Room(), ChangeModeRequest,
                               userId == 1 ? room->User() : &user);
      set.Param()->SetValue(Codes(codes));
    } catch (const EConfigError& e) {
      return e.what();
    }
    return "";
  }
  TMenuItemList* DeckMenu() {
    TMenuItemList* menu = room->Menu();
    for (int i = 0; menu != nullptr && i < menu->Count(); ++i)
      if (menu->items(i)->Name() == u"card_deck")
        return dynamic_cast<TMenuItemList*>(menu->items(i));
    return nullptr;
  }

  TCustomRoomInterf* room = nullptr;
  TCardsExData* data = nullptr;
  TCardsExDataItem* deck = nullptr;
  TCardsExDataItem* center = nullptr;
  std::vector<TCardsExDataItem*> hands;
  std::vector<std::unique_ptr<TCardSeat>> seats;
};

// --- Reconciliation ------------------------------------------------------------------------------

TEST_F(CardTable, ACardMovingBetweenSetsLeavesTheFirstAtOnceAndArrivesFromTheQueue) {
  ServedDeck();
  std::vector<std::string> events;
  for (TCardsExDataItem* set : {deck, center}) {
    const std::string name = common::Utf16ToUtf8(set->name());
    set->onGet.SetNative([&events, name] { events.push_back("get " + name); });
    set->onPut.SetNative([&events, name] { events.push_back("put " + name); });
  }
  TCard& card = *data->pGetCard(51);
  std::vector<int64_t> rest = CodesOf(*deck->Param());
  rest.pop_back();
  const std::vector<int64_t> full = CodesOf(*deck->Param());
  // The sets are reconciled in the order they were added: the deck first, then the centre.
  const struct {
    const char* what;
    std::vector<std::pair<TCardsExDataItem*, std::vector<int64_t>>> change;
    TCardsExDataItem* from;
    TCardsExDataItem* to;
    int position;
  } moves[] = {
      {"to a set reconciled later", {{deck, rest}, {center, {51}}}, deck, center, 0},
      {"to a set reconciled earlier", {{deck, full}, {center, {}}}, center, deck, 51},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    events.clear();
    Receive(m.change);
    const std::string from = "get " + common::Utf16ToUtf8(m.from->name());
    const std::string to = "put " + common::Utf16ToUtf8(m.to->name());
    EXPECT_EQ(events, std::vector<std::string>{from}) << "onPut waits in the queue";
    EXPECT_EQ(card.owner(), m.to);
    EXPECT_EQ(card.prevowner(), m.from);
    EXPECT_EQ(card.Index(), m.position);
    EXPECT_TRUE(card.Attached());
    Drain();
    EXPECT_EQ(events, (std::vector<std::string>{from, to}));
  }
}

TEST_F(CardTable, AQueuedEventAsksAgainWhenItRuns) {
  ServedDeck();
  int puts = 0;
  center->onPut.SetNative([&puts] { ++puts; });
  std::vector<int64_t> rest = CodesOf(*deck->Param());
  rest.pop_back();
  Receive({{deck, rest}, {center, {51}}});
  center->onPut.Clear();
  Drain();
  EXPECT_EQ(puts, 0) << "the event was cleared before its turn came";
}

TEST_F(CardTable, CardsNamedByTheArraysAreMadeUpToTheBoundAndOtherEntriesNameNoCard) {
  // Twenty index bits: a code may name more cards than the client makes.
  Open(crmInternet, 20);
  Build([this] {
    center->Add();
    center->Add();
  });
  Ready();
  const struct {
    const char* what;
    std::vector<int64_t> codes;
    int cards;
    int named; // the card at the last position that names one
  } cases[] = {
      {"a card first seen makes those before it", {0, 1, 5}, 6, 5},
      {"past the bound of cards", {0, 1, 5, MaxCardsOfData}, 6, 5},
      {"far past it", {0, 1, 5, (int64_t{1} << 20) - 1}, 6, 5},
      {"a negative entry", {0, 1, 5, -1}, 6, 5},
      {"the last card the bound allows",
       {0, 1, 5, MaxCardsOfData - 1},
       MaxCardsOfData,
       MaxCardsOfData - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Receive({{center, c.codes}});
    EXPECT_EQ(data->CardCount(), c.cards);
    TCard* card = data->pGetCard(c.named);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->owner(), center);
    EXPECT_EQ(data->pGetCard(2)->owner(), nullptr) << "made on the way, in no set";
    EXPECT_EQ(center->Get(-1) == nullptr, c.codes.back() < 0 || c.codes.back() >= MaxCardsOfData);
  }
}

// A change names a card in a set reconciled earlier than the one still holding it: the card
// leaves the later set, whose arrays are rewritten without it. Where the room refuses that
// rewrite, the reconciliation goes on: both arrays name the card, and the later set keeps it.
TEST_F(CardTable, ARefusedRewriteOfTheSetACardLeavesStopsNoReconciliation) {
  const struct {
    const char* what;
    TControlRequestMode mode;
  } cases[] = {{"served here", crmOffline}, {"on a client", crmInternet}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoCardDeck(c.mode);
    Receive({{deck, {0}}, {center, {1}}});
    int got = 0;
    center->onGet.SetNative([&got] { ++got; });
    // The room program refuses whatever it is asked: the centre's rewrite without the card too.
    data->onMoveQuery.SetNative([] {});
    Receive({{deck, {0, 1}}});
    TCard* card = data->pGetCard(1);
    EXPECT_EQ(card->owner(), center);
    EXPECT_EQ(card->prevowner(), deck);
    EXPECT_EQ(card->Index(), 0);
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(data->Changed()) << "the reconciliation ran to its end";
    EXPECT_EQ(CodesOf(*center->Param()), std::vector<int64_t>{1}) << "the refused rewrite";
    room->Close(true);
    Drain();
  }
}

TEST_F(CardTable, ACardNoArrayNamesAnyMoreLeavesItsSetWithoutBeingFreed) {
  ServedDeck();
  bool got = false;
  deck->onGet.SetNative([&got] { got = true; });
  std::vector<int64_t> rest = CodesOf(*deck->Param());
  rest.pop_back();
  Receive({{deck, rest}});
  TCard* card = data->pGetCard(51);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(got);
  EXPECT_EQ(card->owner(), nullptr);
  EXPECT_EQ(card->prevowner(), deck);
  EXPECT_EQ(card->Index(), -1);
  EXPECT_EQ(data->CardCount(), 52);
}

TEST_F(CardTable, PositionsFollowTheArrayWhenCardsBeforeThemLeave) {
  ServedDeck();
  std::vector<int64_t> codes = CodesOf(*deck->Param());
  codes.erase(codes.begin());
  Receive({{deck, codes}, {center, {0}}});
  for (int position = 0; position < 51; ++position)
    EXPECT_EQ(deck->Get(position)->Index(), position);
}

// --- The status ----------------------------------------------------------------------------------

TEST_F(CardTable, AddingASetMarksTheDeckCreatedAndShufflesAddTheirBits) {
  ServedDeck();
  EXPECT_EQ(data->Status(), exdata_status_deck_creation);
  deck->Shuffle(false);
  EXPECT_EQ(data->Status(), 3u);
  deck->Shuffle(true);
  EXPECT_EQ(data->Status(), 7u);
}

// --- The change query ----------------------------------------------------------------------------

TEST_F(CardTable, TheRoomProgramIsAskedAboutEachCardThatLeavesArrivesOrChangesItsData) {
  ServedDeck();
  TScriptConsoleLines console;
  THtScriptParser program(
      u"procedure Q(m: TCardsExDataMover);"
      u"begin"
      u"  console.log(m.isget, m.isput, m.isdata, m.card.globalIndex, m.newData, m.Allow);"
      u"  if m.card.globalIndex = 9 then m.Error := 'not_this_card' else m.Allow := true;"
      u"end;");
  program.InstanceDebugger = &console;
  program.Compile();
  program.Run();
  data->onMoveQuery.Set(program.FindFunction(u"Q"), &program);
  Receive({{deck, {}}, {center, {0, 1, 2}}});
  const int shift = 6 + 4 + 2 + 1;
  const struct {
    const char* what;
    std::vector<int64_t> codes;
    std::vector<std::string> asked;
    std::string refusal;
  } cases[] = {
      {"one card taken, one put, one given data",
       {1, 2, 3 + (int64_t{5} << shift)},
       {"True False False 0 -1 False", "False True False 3 -1 False", "False False True 3 5 False"},
       ""},
      // Where the room is served the pack is the serving side's: a participant's entry naming
      // no card of it, or a card twice, is refused without a question.
      {"a card beyond the pack is refused unasked", {0, 1, 2, 63}, {}, "error_synchronize_data"},
      {"an entry that is no card code is refused unasked",
       {0, 1, 2, -1},
       {},
       "error_synchronize_data"},
      {"a card named twice is refused unasked", {0, 1, 2, 1}, {}, "error_synchronize_data"},
      {"the program's refusal stands and ends the questions",
       {0, 1, 2, 9, 10},
       {"False True False 9 -1 False"},
       "not_this_card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Receive({{center, {0, 1, 2}}});
    console.Lines.clear();
    const std::string refusal = Request(*center, c.codes, 2);
    EXPECT_EQ(console.Lines, c.asked);
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_EQ(refusal.empty(), c.refusal.empty()) << refusal;
  }
  // The serving side's own change answers for itself: its entries that name no card are not
  // asked about, and stand.
  Receive({{center, {0, 1, 2}}});
  console.Lines.clear();
  EXPECT_EQ(Request(*center, {0, 1, 2, 63}, 1), "");
  EXPECT_TRUE(console.Lines.empty());
}

TEST_F(CardTable, AnotherParticipantsMoveIsRefereedOnlyWhereTheRoomIsServed) {
  const struct {
    const char* what;
    TControlRequestMode mode;
    bool refused;
  } cases[] = {
      {"served here: the unanswered question refuses", crmOffline, true},
      {"on a client the serving side has decided", crmInternet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoCardDeck(c.mode);
    int asked = 0;
    data->onMoveQuery.SetNative([&asked] { ++asked; }); // never answers
    const std::string refusal = Request(*deck, {1}, 2);
    EXPECT_EQ(asked > 0, c.refused);
    EXPECT_EQ(refusal.find("error_synchronize_data") != std::string::npos, c.refused) << refusal;
    EXPECT_EQ(CodesOf(*deck->Param()).size(), c.refused ? 2u : 1u);
    room->Close(true);
    Drain();
  }
}

// --- Sounds --------------------------------------------------------------------------------------

// With animations off and sound effects on, a card put into the hand "cards" is picked up, into
// "center" thrown, into another set thrown when it came from "cards", else moved.
TEST_F(CardTable, ACardArrivingSoundsAsTheSetsItLeavesAndEntersSay) {
  ASSERT_NE(MakeMainInterf(*form), nullptr);
  TMainInterf* main = RoomsMainWindow();
  ASSERT_NE(main, nullptr);
  ServedDeck();
  const struct {
    const char* what;
    TCardsExDataItem* to;
    const char* folder;
    int choices; // sounds numbered 1 .. choices, drawn at random
  } moves[] = {
      {"from the deck into a hand", nullptr, "cards/pick/", 4},
      {"from the hand into the centre", center, "cards/threw/", 8},
      {"from the centre into the deck", deck, "cards/move/", 2},
      {"from the deck into the hand again", nullptr, "cards/pick/", 4},
      {"from the hand into the deck", deck, "cards/threw/", 8},
  };
  TCard& card = *data->pGetCard(0);
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    TCardsExDataItem* to = m.to != nullptr ? m.to : hands[0];
    main->Audio().Clear();
    data->AttachCard(*to, card, to->GetLength());
    const std::vector<std::u16string> played = main->Audio().Keys();
    ASSERT_EQ(played.size(), 1u);
    const std::string name = common::Utf16ToUtf8(LowerAscii(played[0]));
    const std::string folder = m.folder;
    ASSERT_EQ(name.substr(0, folder.size()), folder);
    const int number = std::atoi(name.c_str() + folder.size());
    EXPECT_TRUE(number >= 1 && number <= m.choices) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".ogg");
  }
}

// --- The standard deck engine --------------------------------------------------------------------

TEST(CardPictures, NamesFollowValueAndSuitAndJokersAlternate) {
  const struct {
    int64_t value, suit;
    std::u16string name;
  } cases[] = {
      {cvTen, csClub, u"cards/port/10c.png"},
      {cvAce, csSpade, u"cards/port/01s.png"},
      {cvNine, csDiamond, u"cards/port/09d.png"},
      {cvKing, csHeart, u"cards/port/13h.png"},
      {cvJoker, csSpade, u"cards/port/01joker.png"},
      {cvJoker, csClub, u"cards/port/02joker.png"},
      {cvJoker, csDiamond, u"cards/port/01joker.png"},
      {cvJoker, csHeart, u"cards/port/02joker.png"},
      {cvTwo, 4, u"cards/port/02.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CardPictureName(u"port", c.value, c.suit), c.name);
  EXPECT_EQ(CardBackPictureName(u"nox"), u"cards/nox/back1.png");
}

TEST_F(CardTable, TheDeckEngineBuildsTheDeckAndDressesTheRoom) {
  TCardsGameEngine* engine = DeckEngine(StandardValues());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(deck->GetLength(), 52);
  for (TCardsExDataItem* set : {center, hands[0], hands[1]}) {
    EXPECT_EQ(set->Engine(), engine);
    EXPECT_TRUE(set->EngineShared());
  }
  EXPECT_EQ(room->GetbackgroundColor(), 97);
  EXPECT_EQ(engine->PictureSet(), u"port");
  EXPECT_EQ(data->cardBackName, u"cards/port/back1.png");
  TMenuItemList* menu = DeckMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Count(), 7);
  for (int i = 0; i < menu->Count(); ++i) {
    auto* item = dynamic_cast<TMenuItem*>(menu->items(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), CardPictureSets()[static_cast<size_t>(i)]);
    EXPECT_EQ(item->Checked(), item->Name() == u"port");
  }
  // The game ends once for every set that holds the engine: the menu goes once.
  data->Over();
  EXPECT_EQ(DeckMenu(), nullptr);
  EXPECT_EQ(engine->DeckMenu(), nullptr);
}

// A set made after the engine (a hand that comes with a later seat) shares it too: a card a
// participant first sees there, as the serving side's arrays name it, is named by it.
TEST_F(CardTable, ASetMadeAfterTheDeckEngineSharesItAndNamesItsCards) {
  Open(crmInternet);
  TCardsGameEngine* engine = nullptr;
  Build([&] {
    engine = dynamic_cast<TCardsGameEngine*>(deck->cardsGameEngine(StandardValues(), 1, cgeCustom));
  });
  Ready();
  ASSERT_NE(engine, nullptr);
  TConfigSection& seat = room->Room()->get(u"p__2");
  TCardsExDataItem& late = AddSet(seat, u"cards", false);
  EXPECT_EQ(late.Engine(), engine);
  EXPECT_TRUE(late.EngineShared());
  // The queen (11) of hearts (3), face up, as card 60, which this client has not seen.
  const int64_t queen = data->CodeOf(11 + (3 << 4), true, 60);
  late.Activate();
  data->MarkChanged();
  Receive({{&late, {queen}}});
  TCard* card = late.Get(0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(common::Utf16ToUtf8(card->caption()), "queen hearts");
  // The deck's engine going leaves no set holding it.
  deck->SetEngine(nullptr);
  EXPECT_EQ(late.Engine(), nullptr);
}

// The names are the client's English texts of card_value_... and card_suit_....
TEST_F(CardTable, TheDeckEngineNamesValueThenSuitAndAJokerByItsValueOnly) {
  TCardsGameEngine* engine = DeckEngine({Variant(int32_t{cvQueen}), Variant(int32_t{cvJoker})});
  ASSERT_NE(engine, nullptr);
  deck->publish();
  const struct {
    int position;
    std::u16string name;
  } cases[] = {
      {2, u"queen diamonds"},
      {4, u"joker"},
      {7, u"joker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    TCard* card = deck->Get(c.position);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(common::Utf16ToUtf8(engine->CardCaption(*card, 0)), common::Utf16ToUtf8(c.name));
  }
}

TEST_F(CardTable, SwitchingPictureSetsStoresTheChoiceAndRestartsTheRoomOnlyForANewKnownSet) {
  TCardsGameEngine* engine = DeckEngine(StandardValues());
  ASSERT_NE(engine, nullptr);
  TConfigParam* setting = FindAppParam(u"games", u"set_of_cards_in_deck");
  ASSERT_NE(setting, nullptr);
  const struct {
    const char16_t* name;
    std::string error;
    const char16_t* inUse;
    bool restarts;
  } cases[] = {
      {u"port", "", u"port", false},
      {u"nope", "TCardsGameEngine.SetOfCardInDecks: Invalid value \"nope\"!", u"port", false},
      {u"french", "", u"french", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.name));
    std::string error;
    try {
      engine->SetOfCardInDecks(c.name);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(engine->PictureSet(), c.inUse);
    EXPECT_EQ(data->cardBackName, CardBackPictureName(c.inUse));
    EXPECT_EQ(setting->Enums()->at(static_cast<size_t>(setting->GetValue().AsInt64())), c.inUse);
    EXPECT_EQ(room->ICS() == icsRestart, c.restarts);
  }
  // The choice is in the settings file.
  std::ifstream in(ToFsPath(Globals().App->IniPath()), std::ios::binary);
  const std::string ini{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(ini.find("set_of_cards_in_deck"), std::string::npos) << ini;
}

} // namespace
} // namespace qev::client::testing
