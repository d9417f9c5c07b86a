// Card panels in a game room whose game runs: with the client setting that limits the focused
// areas, a pile closed to players is skipped while this client's player plays, and a hand stays a
// focus stop.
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

} // namespace
} // namespace qev::client
