// A key in a game data panel of 108 cards (two decks with jokers), as the window's keyboard
// delivers it: the step to the next card with its spoken name, and the beep and announcement at
// the panel's edge. Target: a key under 5 µs. And an arrow key in a 10 x 8 board panel with
// chess borders. Target: under 10 µs.
#include "client/games/exPanel.board.h"
#include "client/games/exPanel.custom.h"
#include "client/games/gameEngine.chess.engine.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev::client;
using namespace qev::client::testing;
using qev::platform::ui::KeyPhase;

constexpr int Cards = 108;

class Card : public TCustomExItem {
public:
  Card(TCustomExPanel& panel, int index) : TCustomExItem(panel, u"card") {
    SetCaption(u"card " + std::u16string(1, static_cast<char16_t>(u'A' + index % 26)));
  }
  std::u16string getPositionText() override { return u"108 of 108"; }
};

class GameWindow : public TStubInterf, public TExPanelHost {
public:
  using TStubInterf::TStubInterf;
  void Beep() override { ++Beeps; }
  TControl* ShownActionButton() override { return nullptr; }
  void StartInterfaceAnimations() override {}
  THtScriptParser* InterfScript() override { return nullptr; }
  int Beeps = 0;
};

template <typename T> T& Appended(TContainer& owner, std::unique_ptr<T> made) {
  T& result = *made;
  owner.addChild(result);
  made.release(); // the container owns its children
  return result;
}

struct Table {
  Table() {
    panel = &Appended(room, std::make_unique<TCustomExPanel>(&room, u"hand", nullptr, false));
    for (int i = 0; i < Cards; ++i)
      Appended(*panel, std::make_unique<Card>(*panel, i)).Obj()->SetBounds({i, 0, 20, 30});
    panel->Obj()->SetFocus();
  }
  void Key(int key) {
    window.Form.Key(key, KeyPhase::Down);
    window.Form.Key(key, KeyPhase::Up);
  }

  TStubWindow window;
  GameWindow room{window};
  TCustomExPanel* panel = nullptr;
};

// Right through the hand; Home from its last card.
void GamePanelKeyRightIn108(benchmark::State& state) {
  Table t;
  int64_t homes = 0;
  for (auto _ : state) {
    const bool last = t.panel->CurrentItem() == t.panel->Item(Cards - 1);
    homes += last ? 1 : 0;
    t.Key(last ? qev::platform::ui::VkHome : qev::platform::ui::VkRight);
  }
  if (state.iterations() > Cards && homes == 0)
    state.SkipWithError("the keys never walked the hand");
}
BENCHMARK(GamePanelKeyRightIn108);

// Right on the last card: the beep and the announcement with its position.
void GamePanelKeyAtTheEdgeOf108(benchmark::State& state) {
  Table t;
  t.Key(qev::platform::ui::VkEnd);
  for (auto _ : state) {
    RepeatCounter = 1;
    t.Key(qev::platform::ui::VkRight);
  }
  if (t.room.Beeps == 0)
    state.SkipWithError("no beep at the edge");
}
BENCHMARK(GamePanelKeyAtTheEdgeOf108);

// A 10 x 8 chess board in a board panel with its borders.
struct Board {
  Board() {
    item = dynamic_cast<TBoardExDataItem*>(data.Add(param, false));
    item->chessGameEngine(chess_kind_capablanca, nullptr);
    panel = &Appended(room, std::make_unique<TBoardExPanel>(&room, u"board", item, btChess, 0));
    panel->setSize(300, 240);
    panel->ItemAt(0, 0)->setFocus();
  }
  void Key(int key) {
    window.Form.Key(key, KeyPhase::Down);
    window.Form.Key(key, KeyPhase::Up);
  }

  TStubWindow window;
  GameWindow room{window};
  TConfigParam param{nullptr, u"board", cpExData, Variant()};
  TBoardExData data{nullptr, u"chess"};
  TBoardExDataItem* item = nullptr;
  TBoardExPanel* panel = nullptr;
};

// Right along the back row and Left back: one step with its spoken name per key.
void BoardPanelArrowIn10x8(benchmark::State& state) {
  Board b;
  bool forward = true;
  int64_t turns = 0;
  for (auto _ : state) {
    const int x = dynamic_cast<TBoardExItem*>(b.panel->CurrentItem())->Square()->X();
    if (x == 9 || x == 0) {
      turns += forward != (x == 0) ? 1 : 0;
      forward = x == 0;
    }
    b.Key(forward ? qev::platform::ui::VkRight : qev::platform::ui::VkLeft);
  }
  if (b.room.Beeps != 0)
    state.SkipWithError("a key met the edge");
  if (state.iterations() > 20 && turns == 0)
    state.SkipWithError("the keys never walked the row");
}
BENCHMARK(BoardPanelArrowIn10x8);

} // namespace
