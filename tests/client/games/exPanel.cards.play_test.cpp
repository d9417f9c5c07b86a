// Card panels in a game room whose game runs: with the client setting that limits the focused
// areas, a pile closed to players is skipped while this client's player plays, and a hand stays a
// focus stop.
#include "client/cross_controls/CC.container.factories.h"
#include "client/games/exPanel.cards.h"
#include "client/shell/glob.h"
#include "tests/client/rooms/game_play_fixture.h"

#include <gtest/gtest.h>
#include <memory>

// Drawing text loads fontconfig, which keeps its caches until the process ends; the leak checker
// of the sanitizer build would count them (in every test of this program that draws text).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so";
}

namespace qev::client {
namespace {

using namespace qev::client::testing;

class CardsInPlay : public GamePlayTest {
protected:
  CardsInPlay() : fWindow(OpenNoting(PlainGameTexts)) {
    StartGame(fWindow, {{1, u"me"}, {2, u"other"}});
    fData = std::make_unique<TCardsExData>(&fWindow, u"cards");
    TConfigSection& common = fWindow.Game()->get(u"c__");
    for (const char16_t* name : {u"deck", u"hand"})
      fSets.push_back(dynamic_cast<TCardsExDataItem*>(static_cast<TCustomExDataItem*>(
          common.addGlobalParam(name, cpExData, fData.get(), false).Obj())));
    fPile = std::make_unique<TCardsExPanel>(&fWindow, u"deck", fSets[0], vmDeck);
    fHand = std::make_unique<TCardsExPanel>(&fWindow, u"hand", fSets[1], vmList);
  }
  ~CardsInPlay() override {
    fPile.reset();
    fHand.reset();
    fData.reset();
  }
  void Limit(bool on) { FindAppParam(u"games", u"limit_focused_areas")->SetValue(Variant(on)); }
  void Lose() {
    TChangeModeScope trusted(*fWindow.Game(), ChangeModeTrusted);
    fWindow.Game()->myPlayer()->PublicSection()->Get(u"loss").SetValue(Variant(true));
  }

  TNotingGameRoom& fWindow;
  std::unique_ptr<TCardsExData> fData;
  std::vector<TCardsExDataItem*> fSets;
  std::unique_ptr<TCardsExPanel> fPile, fHand;
};

TEST_F(CardsInPlay, APileIsSkippedWhileThisClientsPlayerPlaysAndAHandStaysAStop) {
  ASSERT_TRUE(fWindow.Game()->isStarted());
  ASSERT_NE(fWindow.Game()->myPlayer(), nullptr);
  Limit(false);
  EXPECT_TRUE(fPile->GetFocusable()) << "no limit: every panel is a stop";
  Limit(true);
  EXPECT_FALSE(fPile->GetFocusable());
  EXPECT_TRUE(fHand->GetFocusable());
  Lose();
  EXPECT_TRUE(fPile->GetFocusable()) << "a player who lost reads the whole table";
}

TEST_F(CardsInPlay, ASeatShowsItsPlayersParametersAndPlacesThemAfterTheName) {
  TConfigSection& seat = fWindow.Game()->get(u"p__1");
  TConfigParam& score = seat.addGlobalParam(u"score", cpInt, int32_t{3});
  score.setVisible(true);
  // A value with a formatting routine of the host: its text is the plain value.
  score.onFormatValue.SetNative([] {});
  auto* set = dynamic_cast<TCardsExDataItem*>(static_cast<TCustomExDataItem*>(
      seat.addGlobalParam(u"cards", cpExData, fData.get(), false).Obj()));
  TPanelMakers makers;
  makers.CardsExPanel = &MakeCardsExPanel;
  auto& panel = dynamic_cast<TCardsExPanel&>(AddCardsExPanel(fWindow, makers, set, u"", vmPlayer));
  panel.Update(false);
  ASSERT_NE(panel.Player(), nullptr);
  EXPECT_EQ(panel.Caption(), panel.Player()->Name());
  EXPECT_EQ(panel.DataItem(), nullptr) << "a seat is not the set's panel";
  EXPECT_EQ(panel.ParamOffset(), panel.Count());
  // The name heads the seat and is no stop; then the visible score, and the set's own parameter,
  // hidden by the room but told as the player's number of cards: a seat of nothing but the name
  // would read as a placeholder.
  std::vector<std::string> seen;
  for (int i = 0; i < panel.Count(); ++i) {
    auto& item = dynamic_cast<TCardsExItem&>(*panel.Item(i));
    ASSERT_NE(item.ShownParam(), nullptr);
    seen.push_back(common::Utf16ToUtf8(item.Name() + u" " + item.ShownParam()->Name() + u" " +
                                       item.Caption()) +
                   (item.GetFocusable() ? " stop" : ""));
  }
  // A formatted value reserves its width with stars until its item has a picture.
  EXPECT_EQ(seen, (std::vector<std::string>{"p__0 name other:", "p__1 score ******* stop",
                                            "p__2 cards no cards stop"}));
  panel.Update(false);
  EXPECT_EQ(common::Utf16ToUtf8(panel.Item(1)->Caption()), "3");
}

} // namespace
} // namespace qev::client
