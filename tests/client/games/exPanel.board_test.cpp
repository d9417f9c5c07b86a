// Board panels in a stand-in game window: the walk of the arrows with Home, End, PageUp and
// PageDown, diagonals with Alt and Ctrl, under each rotation, past squares that take no focus,
// with the blanks of repeated edges (keys in, speech out); the border strips per rotation; and
// the picture of a chess board at the four rotations compared pixel for pixel.
#include "client/cross_controls/CC.labelet.h"
#include "client/games/exPanel.board.h"
#include "client/games/gameEngine.chess.engine.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"
#include "platform/ui/render.h"
#include "tests/client/games/fixture_chessmen.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/client/games/golden_picture.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;
using namespace platform::ui;

using Said = std::vector<std::string>;

// A chess board in its start position, shown by a board panel of the given border and rotation.
class BoardPanelTest : public ::testing::Test {
protected:
  // RepeatCounter is not a member of the fixture, so a count left by an earlier test would add
  // blanks to the first speech of the next one; it goes back to 1 before anything is focused.
  BoardPanelTest() {
    RepeatCounter = 1;
    fRoom.Texts[u"board"] = u"Board";
    fBoard = dynamic_cast<TBoardExDataItem*>(fData.Add(fParam, false));
    fBoard->chessGameEngine(chess_kind_traditional, nullptr);
  }

  // Ownership passes to the room through addChild, and fPanel only points at the newest panel. An
  // earlier panel stays in the room unless the test calls fRoom.Clear() first. In 120 x 120 a
  // chess border leaves 100 for the squares, so the step is 12.5 pixels.
  TBoardExPanel& MakePanel(TBorderType border, int32_t rotation) {
    auto made = std::make_unique<TBoardExPanel>(&fRoom, u"board", fBoard, border, rotation);
    fPanel = made.get();
    fRoom.addChild(*made.release());
    fPanel->Obj()->SetBounds({0, 0, 120, 120});
    return *fPanel;
  }
  // Focuses the square at x, y and forgets what was heard so far.
  void Start(int x, int y) {
    // The order matters: setFocus is itself heard and may touch the counter, so the counter is
    // reset and the transcript emptied only after it.
    fPanel->ItemAt(x, y)->setFocus();
    RepeatCounter = 1;
    fTranscript.Heard();
  }
  void Key(int key, int modifiers = 0) {
    fWindow.Form.Key(key, KeyPhase::Down, modifiers);
    fWindow.Form.Key(key, KeyPhase::Up, modifiers);
  }
  std::vector<std::string> Heard() { return fTranscript.Heard(); }
  // Gives the position text, such as "F1", or "none" when there is no current item or it is not a
  // board item, as the cast then yields null.
  std::string Current() {
    auto* item = dynamic_cast<TBoardExItem*>(fPanel->CurrentItem());
    return item ? common::Utf16ToUtf8(item->getPositionText()) : "none";
  }

  // Members are built from the top down: the room needs the window, and the transcript needs both.
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TTranscript fTranscript{fWindow, fRoom};
  TConfigParam fParam{nullptr, u"board", cpExData, Variant()};
  TBoardExData fData{nullptr, u"chess"};
  TBoardExDataItem* fBoard = nullptr;
  TBoardExPanel* fPanel = nullptr;
};

TEST_F(BoardPanelTest, EdgesRepeatWithOneMoreBlankAndAMoveGoesBackToOne) {
  MakePanel(btChess, 0);
  // Columns run from 0 for file A to 7 for H and rows from 0 for rank 8 to 7 for rank 1, so (7, 6)
  // is h2.
  Start(7, 6);
  Key(VkRight);
  Key(VkRight);
  Key(VkLeft);
  Key(VkLeft);
  // An underscore stands for a blank. Each refused key beeps and repeats the square with one blank
  // more, two and then three. The first move away still carries the three; only the move after it
  // is back to one.
  EXPECT_EQ(Heard(), (Said{"beep", "say: __white_pawn_H2", "beep", "say: ___white_pawn_H2",
                           "focus: ___white_pawn_G2", "focus: _white_pawn_F2"}));
  Key(VkDown);
  Key(VkDown);
  Key(VkDown);
  EXPECT_EQ(Heard(), (Said{"focus: _white_bishop_F1", "beep", "say: __white_bishop_F1", "beep",
                           "say: ___white_bishop_F1"}));
  EXPECT_EQ(Current(), "F1");
}

TEST_F(BoardPanelTest, KeysToTheEdgeAndAlongDiagonals) {
  MakePanel(btChess, 0);
  // Home and End run along the row, PageUp and PageDown along the column. Alt turns an arrow an
  // eighth clockwise and Ctrl an eighth the other way: from e4, Down with Alt goes down and left
  // to d3, with Ctrl down and right to f3. Ctrl with End therefore runs up and right, from a1 to
  // h8.
  const struct {
    int x, y, key, modifiers;
    const char* heard;
  } cases[] = {
      {0, 6, VkEnd, 0, "focus: _white_pawn_H2"},
      {0, 6, VkHome, 0, "beep"},
      {3, 4, VkNext, 0, "focus: _white_queen_D1"},
      {3, 4, VkPrior, 0, "focus: _black_queen_D8"},
      {0, 0, VkRight, ScAlt, "focus: _black_pawn_B7"},
      {0, 7, VkEnd, ScCtrl, "focus: _black_rook_H8"},
      {7, 0, VkHome, ScCtrl, "focus: _white_rook_A1"},
      {4, 4, VkDown, ScAlt, "focus: _D3"},
      {4, 4, VkDown, ScCtrl, "focus: _F3"},
      {4, 4, VkUp, ScAlt, "focus: _F5"},
      {4, 4, VkUp, ScCtrl, "focus: _D5"},
      {4, 4, VkLeft, ScAlt, "focus: _D5"},
      {4, 4, VkLeft, ScCtrl, "focus: _D3"},
      {0, 0, VkLeft, ScAlt, "beep"},
  };
  for (const auto& c : cases) {
    Start(c.x, c.y);
    Key(c.key, c.modifiers);
    // Only the first entry is compared, because a refused key is heard as a beep followed by the
    // square said again. The assertion below keeps front() off an empty list.
    const Said heard = Heard();
    ASSERT_FALSE(heard.empty()) << c.x << "," << c.y << " key " << c.key;
    EXPECT_EQ(heard.front(), c.heard) << c.x << "," << c.y << " key " << c.key;
  }
  // Two presses without a new start show that the second diagonal step begins at the square the
  // first one reached: a8, b7, c6.
  Start(0, 0);
  Key(VkRight, ScAlt);
  Key(VkRight, ScAlt);
  EXPECT_EQ(Heard(), (Said{"focus: _black_pawn_B7", "focus: _C6"}));
}

TEST_F(BoardPanelTest, KeysTurnWithTheBoard) {
  // Arrows follow the screen, not the board's coordinates. At 90 degrees a8 stands at the top
  // right, so ranks grow to the right and files downwards: Right from e4 gives e5 and Up gives d4.
  const struct {
    int32_t rotation;
    int key;
    const char* reached; // from e4
  } cases[] = {
      {0, VkRight, "F4"},   {0, VkUp, "E5"},    {90, VkRight, "E5"},  {90, VkUp, "D4"},
      {90, VkDown, "F4"},   {90, VkLeft, "E3"}, {180, VkRight, "D4"}, {180, VkUp, "E3"},
      {270, VkRight, "E3"}, {270, VkUp, "F4"},  {270, VkLeft, "E5"},  {270, VkDown, "D4"},
  };
  for (const auto& c : cases) {
    // The panel is made once, in the first case at rotation 0. The later cases turn the data item
    // and expect the existing panel to follow.
    fBoard->SetRotation(c.rotation);
    if (!fPanel)
      MakePanel(btChess, c.rotation);
    Start(4, 4);
    Key(c.key);
    EXPECT_EQ(Current(), c.reached) << c.rotation << " key " << c.key;
  }
}

TEST_F(BoardPanelTest, SquaresThatTakeNoFocusAreSkippedOrRefuseTheMove) {
  MakePanel(btChess, 0);
  // With b2 closed, Right from a2 must pass over it and land on c2 without a beep.
  fPanel->ItemAt(1, 6)->SetFocusable(false);
  Start(0, 6);
  Key(VkRight);
  EXPECT_EQ(Heard(), (Said{"focus: _white_pawn_C2"}));
  EXPECT_EQ(Current(), "C2");

  // With d2 to h2 closed nothing is left to the right of c2, so both keys are refused. The blanks
  // grow from two to three although the keys differ, as the count belongs to the refusals and not
  // to one key.
  for (int x = 3; x < 8; ++x)
    fPanel->ItemAt(x, 6)->SetFocusable(false);
  Key(VkRight);
  Key(VkEnd);
  EXPECT_EQ(Heard(), (Said{"beep", "say: __white_pawn_C2", "beep", "say: ___white_pawn_C2"}));
  EXPECT_EQ(Current(), "C2");

  // End has to leap the closed squares d2 to g2 to reach h2.
  fPanel->ItemAt(7, 6)->SetFocusable(true);
  Key(VkEnd);
  EXPECT_EQ(Current(), "H2");
  // Now the edge itself is closed and g2 is open, so End must stop one short of the edge instead
  // of being refused.
  fPanel->ItemAt(7, 6)->SetFocusable(false);
  fPanel->ItemAt(6, 6)->SetFocusable(true);
  Start(2, 6);
  Key(VkEnd);
  EXPECT_EQ(Current(), "G2") << "the last square that takes the focus";
}

TEST_F(BoardPanelTest, ShiftAndCtrlAltArrowsArePassedOn) {
  MakePanel(btChess, 0);
  Start(4, 4);
  // Alt or Ctrl alone makes a diagonal, but both together, or Shift, must leave the focus where it
  // is and say nothing, not even a beep.
  Key(VkRight, ScShift);
  Key(VkRight, ScCtrl | ScAlt);
  Key(VkUp, ScShift);
  EXPECT_EQ(Heard(), Said{});
  EXPECT_EQ(Current(), "E4");
}

TEST_F(BoardPanelTest, StripsLabelAndFollowTheRotation) {
  // Label 0 keeps its meaning, file A or rank 8, while the end it stands at changes. The a8 corner
  // fits the 12.5 step: 10 at the near end, and 10 + 7 x 12.5 = 97.5, truncated to 97, at the far
  // one.
  const struct {
    int32_t rotation;
    const char* topFirst;  // caption of the top strip's first label
    bool topFirstAtStart;  // placed at the strip's left end
    const char* leftFirst; // caption of the left strip's first label
    bool leftFirstAtStart; // placed at the strip's top end
    platform::ui::Rect a8;
  } cases[] = {
      {0, "A", true, "8", true, {10, 10, 12, 12}},
      {90, "8", false, "A", true, {97, 10, 12, 12}},
      {180, "A", false, "8", false, {97, 97, 12, 12}},
      {270, "8", true, "A", false, {10, 97, 12, 12}},
  };
  MakePanel(btChess, 0);
  for (const auto& c : cases) {
    fBoard->SetRotation(c.rotation);
    // The strips are fetched again after each turn, so no pointer from before the turn is used.
    TBorderPanel* top = fPanel->Border(TBoardExPanel::bsTop);
    TBorderPanel* left = fPanel->Border(TBoardExPanel::bsLeft);
    ASSERT_TRUE(top && left);
    EXPECT_EQ(common::Utf16ToUtf8(top->Label(0)->Caption()), c.topFirst) << c.rotation;
    EXPECT_EQ(top->Label(0)->Obj()->Bounds().left == 0, c.topFirstAtStart) << c.rotation;
    EXPECT_EQ(common::Utf16ToUtf8(left->Label(0)->Caption()), c.leftFirst) << c.rotation;
    EXPECT_EQ(left->Label(0)->Obj()->Bounds().top == 0, c.leftFirstAtStart) << c.rotation;
    EXPECT_EQ(top->Obj()->Bounds().width, 100) << "the strip runs along the squares";
    const platform::ui::Rect a8 = fPanel->ItemAt(0, 0)->Obj()->Bounds();
    EXPECT_EQ(a8, c.a8) << c.rotation;
  }
  // A panel made turned shows the ranks on its top and bottom.
  TBoardExPanel& turned = MakePanel(btChess, 90);
  EXPECT_FALSE(turned.Border(TBoardExPanel::bsTop)->isColumns);
  EXPECT_FALSE(turned.Border(TBoardExPanel::bsBottom)->isColumns);
  EXPECT_TRUE(turned.Border(TBoardExPanel::bsLeft)->isColumns);
}

TEST_F(BoardPanelTest, OtherBordersAndTheirStrips) {
  const struct {
    TBorderType border;
    bool left, right, top, bottom;
  } cases[] = {
      {btNone, false, false, false, false},
      {btBackgamon, false, false, true, true},
      {btTable, false, false, true, false},
      {btChess, true, true, true, true},
  };
  for (const auto& c : cases) {
    // Each case adds one more panel for the same board item; the checks use the returned
    // reference, so the panels before it do not matter. Only the chess border adds the square's
    // name to the caption.
    TBoardExPanel& panel = MakePanel(c.border, 0);
    EXPECT_EQ(panel.Border(TBoardExPanel::bsLeft) != nullptr, c.left) << int(c.border);
    EXPECT_EQ(panel.Border(TBoardExPanel::bsRight) != nullptr, c.right) << int(c.border);
    EXPECT_EQ(panel.Border(TBoardExPanel::bsTop) != nullptr, c.top) << int(c.border);
    EXPECT_EQ(panel.Border(TBoardExPanel::bsBottom) != nullptr, c.bottom) << int(c.border);
    EXPECT_EQ(common::Utf16ToUtf8(panel.ItemAt(4, 6)->Caption()),
              c.border == btChess ? "white pawn E2" : "white pawn");
  }
}

TEST_F(BoardPanelTest, ASelectedSquareSaysSoFirst) {
  fRoom.Texts[u"selected"] = u"chosen";
  MakePanel(btChess, 0);
  fBoard->selectMode = true;
  TSquare* e2 = fBoard->get(4, 6);
  e2->Setselected(true);
  EXPECT_EQ(common::Utf16ToUtf8(fPanel->ItemAt(4, 6)->Caption()), "chosen white pawn E2");
  // The square stays selected; only the mode is switched off, which shows that the word needs
  // both. update() is called here to build the caption anew, while Setselected above needed no
  // such call.
  fBoard->selectMode = false;
  fPanel->ItemAt(4, 6)->update();
  EXPECT_EQ(common::Utf16ToUtf8(fPanel->ItemAt(4, 6)->Caption()), "white pawn E2");
}

TEST_F(BoardPanelTest, ClicksReachTheScriptAfterwardsWithTheirSquare) {
  MakePanel(btChess, 0);
  std::vector<TObject*> clicked;
  // The handler keeps a reference to the local vector, so no click may be run after the test body
  // ends. An empty argument list is noted as null and stands for a click on the board.
  fBoard->onClick.SetNativeArgs([&](const std::vector<Variant>& args) {
    clicked.push_back(args.empty() ? nullptr : VarToObject(args[0]));
  });
  Start(4, 6);
  Key(VkReturn);
  EXPECT_TRUE(clicked.empty()) << "queued, not run inside the key";
  fWindow.Process();
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], fBoard->get(4, 6));
  // Unlike the Return key, a direct Click() reaches the handler before it returns, so no Process()
  // is needed.
  fPanel->Click();
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[1], nullptr) << "the board itself";
}

TEST_F(BoardPanelTest, TheBoardLooksTheSameAtEachRotation) {
  // Form, host and room get the panel's size, so that the picture holds the board and nothing
  // around it.
  fWindow.Form.SetBounds({0, 0, 120, 120});
  fWindow.Host.SetBounds({0, 0, 120, 120});
  fRoom.Obj()->SetBounds({0, 0, 120, 120});
  fBoard->selectMode = true;
  // These references hold the two pictures for the whole test, while the items are handed plain
  // pointers.
  const TBitMapImageRef white = FixturePiece(true), black = FixturePiece(false);
  for (int32_t rotation : {0, 90, 180, 270}) {
    // The panel of the former rotation must leave the room first, or it would be there when the
    // form is drawn. fPanel is not to be used until MakePanel sets it again.
    fRoom.Clear();
    fBoard->SetRotation(rotation);
    MakePanel(btChess, rotation);
    // The pieces are set by board coordinates, ranks 8 and 7 black and 2 and 1 white, so they turn
    // with the squares.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (y < 2 || y > 5)
          fPanel->ItemAt(x, y)->SetPictureSource(y < 2 ? black.get() : white.get());
    fBoard->get(4, 6)->Setselected(true);
    const std::unique_ptr<Bitmap> picture = RenderForm(fWindow.Form);
    ExpectPictureMatches(*picture, "golden/board_rotation_" + std::to_string(rotation) + ".png");
    // The board item outlives the panel, so the selection is taken back before the next one is
    // made.
    fBoard->get(4, 6)->Setselected(false);
  }
}

} // namespace
} // namespace qev::client
