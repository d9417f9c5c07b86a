// Card panels in a stand-in game window: what a pile's counter says, a hand read card by card
// with its selection and places, the current card when a card leaves the hand, the focus rules,
// clicks handed to the room program on the UI queue, and the room program's say in where a card
// lies.
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/colors.h"
#include "client/games/exPanel.cards.h"
#include "client/games/gameEngine.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "platform/ui/render.h"
#include "tests/client/games/card_fixture_faces.h"
#include "tests/client/games/card_panel_settings.h"
#include "tests/client/games/cards_plain_table.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/client/games/golden_picture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;
using Said = std::vector<std::string>;

std::string CardText(const std::u16string& text) {
  return common::Utf16ToUtf8(text);
}

// A deck of 52 face down in the first set, the kings on top (12/3, 12/2, ...); the other sets
// empty.
class CardsPanel : public ::testing::Test {
protected:
  CardsPanel() {
    UseCardPanelSettings();
    fRoom.Texts = {{u"hand", u"hand"},
                   {u"pile", u"pile"},
                   {u"out_of", u"%d of %d"},
                   {u"selected", u"[chosen m|chosen f|chosen]"},
                   {u"no_cards", u"empty"},
                   {u"num_of_cards", u"%d [card|cards]"},
                   {u"hidden_card", u"face down"}};
    fMakers.CardsExPanel = &MakeCardsExPanel;
    NewTable();
  }
  ~CardsPanel() override {
    fRoom.Clear();
    Globals().App.reset();
  }
  void NewTable() {
    fRoom.Clear();
    fTable = std::make_unique<TPlainCardTable>(3);
    TVariantDynArray values;
    for (int v = cvAce; v <= cvKing; ++v)
      values.emplace_back(int32_t{v});
    fTable->Deal(values, 1);
  }
  TCardsExDataItem& Deck() { return *fTable->Sets[0]; }
  TCardsExDataItem& Hand() { return *fTable->Sets[1]; }
  TCardsExDataItem& Out() { return *fTable->Sets[2]; }
  // The deck's top card into the set, face up or down.
  TCard* Deal(TCardsExDataItem& set, bool faceUp = true) {
    return set.Put(Deck().Get(-1), faceUp, -1);
  }
  TCardsExPanel& Panel(TCardsExDataItem& set, TCardsExPanelViewMode mode,
                       const std::u16string& name = u"hand") {
    auto& panel = dynamic_cast<TCardsExPanel&>(AddCardsExPanel(fRoom, fMakers, &set, name, mode));
    panel.Update(false);
    return panel;
  }
  void Setting(const char16_t* name, bool on) {
    FindAppParam(u"games", name)->SetValue(Variant(on));
  }
  void Key(int key) {
    fWindow.Form.Key(key, KeyPhase::Down, 0);
    fWindow.Form.Key(key, KeyPhase::Up, 0);
  }
  // The move of the card at `position` as a participant receives it: the serving side's arrays
  // of both sets, then the reconciliation.
  void ReceiveMove(TCardsExDataItem& from, int position, TCardsExDataItem& to) {
    VarArray rest = from.Param()->GetValue().RawArray();
    const Variant toValue = to.Param()->GetValue();
    VarArray more = toValue.IsArray() ? toValue.RawArray() : VarArray{};
    more.Items.push_back(rest.Items[static_cast<size_t>(position)]);
    rest.Items.erase(rest.Items.begin() + position);
    fTable->Receive(from, Variant::OfArray(std::move(rest)));
    fTable->Receive(to, Variant::OfArray(std::move(more)));
    fTable->Data.UpdateData();
  }
  static TCardsExItem& ItemOf(TCard* card) { return dynamic_cast<TCardsExItem&>(*card->control()); }
  static platform::ui::Rect BoundsOf(TCard* card) { return ItemOf(card).Obj()->Bounds(); }
  // The hand's cards as its items read them, in the panel's order.
  static std::vector<std::string> Read(TCardsExPanel& panel) {
    std::vector<std::string> read;
    for (int i = 0; i < panel.Count(); ++i)
      read.push_back(CardText(panel.Item(i)->Caption()));
    return read;
  }

  std::unique_ptr<TPlainCardTable> fTable;
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TPanelMakers fMakers;
  TTranscript fHeard{fWindow, fRoom};
};

TEST_F(CardsPanel, APilesCounterSaysHowManyCardsItHoldsAndTheTopCardWhenFaceUp) {
  const struct {
    const char* what;
    std::vector<bool> faceUp; // dealt in order: the last is the top card
    std::string caption;
  } cases[] = {
      {"no card", {}, "empty"},
      {"face down", {false, false, false}, "3 cards"},
      {"one card face up", {true}, "12/3"},
      {"top card face up", {false, false, false, false, true}, "11/3 + 4 cards"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewTable();
    TCardsExPanel& pile = Panel(Hand(), vmDeck, u"pile");
    ASSERT_NE(pile.CounterItem(), nullptr) << "a pile has its counter from the start";
    for (bool up : c.faceUp)
      Deal(Hand(), up);
    pile.Update(false);
    EXPECT_EQ(pile.Count(), 1) << "every card of a pile is shown by its counter";
    EXPECT_EQ(CardText(pile.CounterItem()->Name()), "g__0");
    EXPECT_EQ(pile.CounterItem()->DataValue(), static_cast<int>(c.faceUp.size()));
    EXPECT_EQ(CardText(pile.CounterItem()->Caption()), c.caption);
    EXPECT_EQ(pile.CounterItem()->getPositionText(), u"");
  }
  // Cards that leave the pile are counted off.
  TCardsExPanel& pile = *dynamic_cast<TCardsExPanel*>(fRoom.Child(0));
  Out().Put(Hand().Get(-1), true, -1);
  pile.Update(false);
  EXPECT_EQ(CardText(pile.CounterItem()->Caption()), "4 cards");
  // A pile emptied by the room program makes a new counter for the next card.
  pile.Clear();
  EXPECT_EQ(pile.CounterItem(), nullptr);
  EXPECT_EQ(Hand().Get(0)->control(), nullptr);
  Deal(Hand(), false);
  ASSERT_NE(pile.CounterItem(), nullptr);
  EXPECT_EQ(pile.CounterItem()->DataValue(), 1);
}

TEST_F(CardsPanel, AHandIsReadCardByCardWithItsSelectionAndPlaces) {
  TCardsExPanel& hand = Panel(Hand(), vmList);
  for (int i = 0; i < 3; ++i)
    Deal(Hand());
  Hand().selectMode = true;
  Hand().Get(1)->Setselected(true);
  hand.Update(false);
  EXPECT_EQ(Read(hand), (std::vector<std::string>{"12/3", "chosen 12/2", "12/1"}));
  EXPECT_EQ(CardText(hand.Item(0)->Name()), "b__51");

  TStubWidget& before = AddWidget(fRoom, u"before");
  before.setFocus();
  fHeard.Heard();
  hand.Obj()->SetFocus();
  Key(platform::ui::VkRight);
  Key(platform::ui::VkEnd);
  // Entering names the group and the card with its place (a screen reader takes a group of list
  // items for layout and names none); the walk names the cards.
  EXPECT_EQ(fHeard.Heard(), (Said{"focus: hand", "focus: hand:_12/3_1_of_3", "focus: _chosen_12/2",
                                  "focus: _12/1"}));
  EXPECT_EQ(CardText(hand.Item(1)->getPositionText()), "2 of 3");

  // The empty hand says so, entered as one sentence with its name.
  for (int i = 0; i < 3; ++i)
    Out().Put(Hand().Get(0), true, -1);
  hand.Update(false);
  EXPECT_EQ(hand.Count(), 0);
  EXPECT_EQ(CardText(hand.Description()), "empty");
  before.setFocus();
  fHeard.Heard();
  hand.Obj()->SetFocus();
  EXPECT_EQ(fHeard.Heard(), (Said{"focus: hand:_empty"}));
}

TEST_F(CardsPanel, AHandsItemsFollowTheOrderOfItsCards) {
  TCardsExPanel& hand = Panel(Hand(), vmList);
  for (int i = 0; i < 4; ++i)
    Deal(Hand());
  hand.Update(false);
  EXPECT_EQ(Read(hand), (std::vector<std::string>{"12/3", "12/2", "12/1", "12/0"}));
  // The last card moved to the front of the set: every item from the first one out of place on
  // is brought forward in order.
  Hand().Put(Hand().Get(-1), true, 0);
  hand.Update(false);
  EXPECT_EQ(Read(hand), (std::vector<std::string>{"12/0", "12/3", "12/2", "12/1"}));
  EXPECT_EQ(CardText(hand.Item(0)->getPositionText()), "1 of 4");
}

TEST_F(CardsPanel, ASeatTakesAnotherSetsCardsAndTheFirstSetsCardsLetGo) {
  TCardsExPanel& panel = Panel(Hand(), vmList);
  Deal(Hand());
  panel.Update(false);
  panel.SetDeckItem(&Out());
  EXPECT_EQ(panel.ViewMode(), vmCombinet);
  EXPECT_EQ(panel.DataItem(), &Out());
  EXPECT_EQ(Hand().Get(0)->control(), nullptr);
  EXPECT_EQ(Hand().Panel(), nullptr);
  Deal(Out());
  ASSERT_NE(Out().Get(0)->control(), nullptr);
  EXPECT_EQ(&ItemOf(Out().Get(0)).Panel(), &panel);
  EXPECT_FALSE(ItemOf(Out().Get(0)).GetFocusable()) << "only a list makes its cards stops";
}

TEST_F(CardsPanel, ACardLeavingTheHandMovesTheCurrentCardOnlyWhenItWasTheCurrentOne) {
  // Five cards 12/3, 12/2, 12/1, 12/0, 11/3; the current card is the one at `current`, the card at
  // `leaving` goes out.
  const struct {
    const char* what;
    int current, leaving;
    std::string after;
  } cases[] = {
      {"the focused middle card: the next one", 2, 2, "12/0"},
      {"the last card: the previous one", 4, 4, "12/0"},
      {"the first card: the next one", 0, 0, "12/2"},
      {"another card: the place is kept", 2, 0, "12/1"},
  };
  // Laid here, or received as a participant receives a move: both sets' arrays from the serving
  // side, the hand's without the card before its item goes.
  for (bool received : {false, true}) {
    for (bool autofocus : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (autofocus ? ", autofocus" : "") +
                     (received ? ", received" : ""));
        NewTable();
        Setting(u"autofocus_after_dropping_card", autofocus);
        TCardsExPanel& hand = Panel(Hand(), vmList);
        for (int i = 0; i < 5; ++i)
          Deal(Hand());
        hand.Update(false);
        TCardsExItem& current = ItemOf(Hand().Get(c.current));
        current.setFocus();
        fHeard.Heard();
        if (received)
          ReceiveMove(Hand(), c.leaving, Out());
        else
          Out().Put(Hand().Get(c.leaving), true, -1);
        ASSERT_NE(hand.CurrentItem(), nullptr);
        EXPECT_EQ(CardText(hand.CurrentItem()->Caption()), c.after);
        EXPECT_EQ(hand.Count(), 4);
        const Said heard = fHeard.Heard();
        // The focus stays in the hand: the card that took the focus's place gets it, whatever the
        // setting (at once with it, through the panel without); a focus on another card stays.
        const bool moved = c.current == c.leaving;
        EXPECT_EQ(heard.size(), moved ? (autofocus ? 1u : 2u) : 0u)
            << ::testing::PrintToString(heard);
        if (moved) {
          ASSERT_FALSE(heard.empty());
          EXPECT_TRUE(heard.back().starts_with("focus: " + c.after)) << heard.back();
        }
      }
    }
  }
}

TEST_F(CardsPanel, TheLastCardLeavingAFocusedHandLeavesTheFocusOnThePanel) {
  Setting(u"autofocus_after_dropping_card", true);
  TCardsExPanel& hand = Panel(Hand(), vmList);
  Deal(Hand());
  hand.Update(false);
  ItemOf(Hand().Get(0)).setFocus();
  Out().Put(Hand().Get(0), true, -1);
  EXPECT_EQ(hand.CurrentItem(), nullptr);
  EXPECT_EQ(fRoom.Focus, &hand);
}

TEST_F(CardsPanel, APileGivesUpTheFocusDuringPlayOnlyWhenAreasAreLimited) {
  TCardsExPanel& pile = Panel(Deck(), vmDeck, u"pile");
  TCardsExPanel& hand = Panel(Hand(), vmList);
  EXPECT_EQ(pile.FocusableMode(), fmDisableForPlayer);
  EXPECT_EQ(hand.FocusableMode(), fmEnableForAll);
  // Outside a game room there is no game that runs: both stay focusable.
  Setting(u"limit_focused_areas", true);
  EXPECT_TRUE(pile.GetFocusable());
  EXPECT_TRUE(hand.GetFocusable());
  Deck().Setfocusablemode(fmDisableForAll);
  EXPECT_FALSE(pile.GetFocusable());
  // A panel with no view of its own is never a stop.
  TCardsExPanel& none = Panel(Out(), vmNone, u"out");
  EXPECT_FALSE(none.GetFocusable());
}

TEST_F(CardsPanel, DroppingACardGivesTheFocusBackToItsPanelWhenTheSettingIsOn) {
  TCardsExPanel& hand = Panel(Hand(), vmList);
  TStubWidget& before = AddWidget(fRoom, u"before");
  for (bool on : {false, true}) {
    Setting(u"autofocus_after_dropping_card", on);
    before.setFocus();
    fHeard.Heard();
    hand.ClearAccessibleName();
    EXPECT_EQ(fHeard.Heard().size(), on ? 1u : 0u);
    // The hand keeps its name for when it has the focus itself: never a bare "panel".
    EXPECT_FALSE(hand.Caption().empty());
    EXPECT_EQ(hand.Obj()->Accessible().name, common::Utf16ToUtf8(hand.Caption()));
  }
}

TEST_F(CardsPanel, ClicksReachTheRoomProgramFromTheQueueAndALongClickSelects) {
  std::vector<std::string> clicked;
  Hand().onClick.SetNativeArgs([&](const std::vector<Variant>& args) {
    auto* card = dynamic_cast<TCard*>(VarToObject(args.at(0)));
    clicked.push_back(card != nullptr ? CardText(card->caption()) : "nil");
  });
  Hand().selectMode = true;
  TCardsExPanel& hand = Panel(Hand(), vmList);
  Deal(Hand());
  Deal(Hand());
  hand.Update(false);
  TCardsExItem& second = ItemOf(Hand().Get(1));
  second.Click();
  EXPECT_EQ(hand.CurrentItem(), &second);
  EXPECT_TRUE(clicked.empty()) << "not before the click's own handling is over";
  fWindow.Process();
  EXPECT_EQ(clicked, (std::vector<std::string>{"12/2"}));

  for (bool selected : {true, false}) {
    second.LongClick();
    EXPECT_EQ(Hand().Get(1)->selected(), selected);
  }
  EXPECT_FALSE(Hand().Get(0)->selected());

  // A click whose event is taken away before the queue runs reaches nobody.
  second.Click();
  Hand().onClick.Clear();
  fWindow.Process();
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(CardsPanel, AClickOnAPileNamesItsTopCardAtOnce) {
  std::vector<std::string> clicked;
  Hand().onClick.SetNativeArgs([&](const std::vector<Variant>& args) {
    auto* card = dynamic_cast<TCard*>(VarToObject(args.at(0)));
    clicked.push_back(card != nullptr ? CardText(card->caption()) : "nil");
  });
  TCardsExPanel& pile = Panel(Hand(), vmDeck, u"pile");
  pile.CounterItem()->Click();
  Deal(Hand());
  pile.CounterItem()->Click();
  EXPECT_EQ(clicked, (std::vector<std::string>{"nil", "12/3"}));
}

TEST_F(CardsPanel, TheRoomProgramMovesACardAndATurnedCardThatCannotFitStopsTheLayout) {
  RegisterWithGameData(&RegisterCardsExDataScript);
  THtScriptParser parser(u"procedure lower(var b: variant); begin b[2] := b[2] + 7; end;");
  parser.Run();
  TScriptFunc* func = parser.FindFunction(u"lower");
  ASSERT_NE(func, nullptr);
  TCardsExPanel& hand = Panel(Hand(), vmList);
  hand.setBounds(0, 0, 300, 100);
  fTable->Data.Width = 100;
  fTable->Data.Height = 100;
  for (int i = 0; i < 5; ++i)
    Deal(Hand());
  hand.LayoutCards();
  EXPECT_EQ(BoundsOf(Hand().Get(3)).left, 150);
  EXPECT_EQ(BoundsOf(Hand().Get(3)).top, 0);
  Hand().onChangeBounds.Set(func, &parser);
  hand.LayoutCards();
  EXPECT_EQ(BoundsOf(Hand().Get(3)).left, 150);
  EXPECT_EQ(BoundsOf(Hand().Get(3)).top, 7);

  fTable->Data.Height = 150;
  Hand().Get(2)->SetRotation(90);
  hand.setBounds(0, 0, 300, 80);
  EXPECT_EQ(ErrorOf([&] { hand.LayoutCards(); }), "Unable to rotate card #1!");
  Hand().SetdrawImageMode(dimStretch);
  hand.setBounds(0, 0, 300, 200);
  EXPECT_EQ(ErrorOf([&] { hand.LayoutCards(); }), "Unable to rotate card #2!");
  Hand().SetdrawImageMode(dimCenter);
  hand.LayoutCards();
  EXPECT_EQ(BoundsOf(Hand().Get(2)).width, 200) << "a turned card is as wide as the panel is high";
}

TEST_F(CardsPanel, ASpreadHandWithTurnedCardsLooksTheSame) {
  fWindow.Form.SetBounds({0, 0, 120, 40});
  fWindow.Host.SetBounds({0, 0, 120, 40});
  fRoom.Obj()->SetBounds({0, 0, 120, 40});
  fTable->Data.Width = 20;
  fTable->Data.Height = 28;
  Hand().SetEngine(std::make_unique<TFixtureFaces>(&Hand()));
  Hand().selectMode = true;
  TCardsExPanel& hand = Panel(Hand(), vmList);
  hand.setBounds(0, 0, 120, 40);
  for (int i = 0; i < 8; ++i)
    Deal(Hand());
  Hand().Get(2)->SetRotation(90);
  Hand().Get(5)->SetRotation(180);
  Hand().Get(6)->Setselected(true);
  hand.Update(false);
  const std::unique_ptr<platform::ui::Bitmap> picture = platform::ui::RenderForm(fWindow.Form);
  ExpectPictureMatches(*picture, "golden/cards_spread_hand.png");
}

} // namespace
} // namespace qev::client
