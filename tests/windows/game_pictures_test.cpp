// Game panels drawn by the Windows display backend: a hand of cards, a chess board with pieces
// and a cup of dice in one game window, shown by the system and read back from the window's
// screen, against the same window's picture drawn headless. Where the system's own controls
// stand (labels, buttons) the system draws them its own way; everything else is our painting.
#include "client/games/exPanel.board.h"
#include "client/games/exPanel.cards.h"
#include "client/games/exPanel.dice.h"
#include "client/games/gameEngine.chess.engine.h"
#include "client/rooms/Room.custom.h"
#include "client/shell/glob.h"
#include "platform/ui/backend.h"
#include "platform/ui/canvas.h"
#include "platform/ui/render.h"
#include "platform/ui/win32_backend.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/games/fixture_chessmen.h"
#include "tests/client/games/card_fixture_faces.h"
#include "tests/client/games/card_panel_settings.h"
#include "tests/client/games/cards_plain_table.h"
#include "tests/client/games/dice_sheet.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/windows/win32_display_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::Bitmap;
using platform::ui::Control;
using platform::ui::Rect;
using platform::ui::TurnTheLoop;

// The Windows backend runs from before the window's form is made until after it is gone.
struct Win32Started {
  Win32Started() {
    platform::ui::ChooseBackend(platform::ui::BackendChoice::Win32);
    Started = platform::ui::ActiveBackend() != nullptr &&
              platform::ui::ActiveBackend()->Name() == "win32";
  }
  ~Win32Started() { platform::ui::StopBackend(); }
  bool Started;
};

// The window's client area as the screen shows it, 0xRRGGBB by pixel.
std::vector<std::uint32_t> ScreenOf(HWND window, int width, int height) {
  const platform::ui::MemoryPicture picture(window, width, height);
  HDC screen = GetDC(window);
  BitBlt(picture.Context(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] = picture.Rgb(x, y);
  return pixels;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        8) {
      return false;
    }
  }
  return true;
}

class GamePictures : public ::testing::Test {
protected:
  GamePictures() {
    UseCardPanelSettings();
    fRoom.Texts = {{u"hand", u"hand"},
                   {u"out_of", u"%d of %d"},
                   {u"selected", u"chosen"},
                   {u"num_of_cards", u"%d cards"},
                   {u"hidden_card", u"face down"},
                   {u"no_cards", u"empty"},
                   {u"board", u"Board"},
                   {u"cup", u"dice"},
                   {u"unknown", u"blank"}};
    fMakers.CardsExPanel = &MakeCardsExPanel;
  }
  ~GamePictures() override {
    fRoom.Clear();
    Globals().App.reset();
    std::filesystem::remove_all(fSheet);
  }

  // A hand of five cards, one turned and one chosen.
  void Hand(Rect at) {
    fCards.Data.Width = 20;
    fCards.Data.Height = 28;
    TVariantDynArray values;
    for (int v = cvAce; v <= cvKing; ++v)
      values.emplace_back(int32_t{v});
    fCards.Deal(values, 1);
    TCardsExDataItem& hand = *fCards.Sets[1];
    hand.SetEngine(std::make_unique<TFixtureFaces>(&hand));
    hand.selectMode = true;
    auto& panel =
        dynamic_cast<TCardsExPanel&>(AddCardsExPanel(fRoom, fMakers, &hand, u"hand", vmList));
    panel.setBounds(at.left, at.top, at.width, at.height);
    for (int i = 0; i < 5; ++i)
      hand.Put(fCards.Sets[0]->Get(-1), true, -1);
    hand.Get(1)->SetRotation(90);
    hand.Get(3)->Setselected(true);
    panel.Update(false);
  }

  // A chess board in its start position with square pieces of the test's own.
  void Board(Rect at) {
    fBoard = dynamic_cast<TBoardExDataItem*>(fBoardData.Add(fBoardParam, false));
    fBoard->chessGameEngine(chess_kind_traditional, nullptr);
    fBoard->selectMode = true;
    auto made = std::make_unique<TBoardExPanel>(&fRoom, u"board", fBoard, btNone, 0);
    TBoardExPanel& panel = *made;
    fRoom.addChild(*made.release());
    panel.Obj()->SetBounds(at);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (y < 2 || y > 5)
          panel.ItemAt(x, y)->SetPictureSource(y < 2 ? fBlack.get() : fWhite.get());
    fBoard->get(4, 6)->Setselected(true);
  }

  // Three dice from the tests' sheet.
  void Dice(Rect at) {
    fSheet = WriteSheet();
    fDice = std::make_unique<TSheetDice>(fSheet);
    fDice->Setanimationmode(amDisable);
    TConfigParam& param =
        fDiceRoom.get(u"c__").addGlobalParam(u"cup", cpExData, fDice.get(), false);
    auto& set = dynamic_cast<TDiceExDataItem&>(*param.Obj());
    fCup = &set;
    {
      TChangeModeScope trusted(fDiceRoom, ChangeModeTrusted);
      for (uint8_t value : {2, 5, 6})
        set.add(value, dvPoints);
    }
    fDice->registerParams();
    fDice->Done();
    fDice->UpdateData();
    auto made = std::make_unique<TDiceExPanel>(&fRoom, u"cup", &set);
    TDiceExPanel& panel = *made;
    fRoom.addChild(panel);
    made.release();
    panel.setBounds(at.left, at.top, at.width, at.height);
    panel.Update(false);
  }

  static constexpr int Width = 400, Height = 300;
  static constexpr Rect HandArea{0, 0, 200, 60}, BoardArea{210, 0, 160, 160},
                        DiceArea{0, 170, 200, 80};

  // The three panels in the shown window, painted.
  void Show() {
    fRoom.Obj()->SetBounds({0, 0, Width, Height});
    Hand(HandArea);
    Board(BoardArea);
    Dice(DiceArea);
    fWindow.Form.ShowWindow();
    TurnTheLoop();
    auto& peer = *static_cast<platform::ui::win32::Win32FormPeer*>(fWindow.Form.Peer());
    fShown = peer.WindowOf(fWindow.Form);
    ASSERT_NE(fShown, nullptr);
    RedrawWindow(fShown, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    TurnTheLoop();
  }
  std::vector<std::uint32_t> Screen() const { return ScreenOf(fShown, Width, Height); }
  static Rect InForm(const Control& control) {
    Rect at = control.Bounds();
    for (const Control* c = control.Parent(); c != nullptr && c->Parent() != nullptr;
         c = c->Parent()) {
      at.left += c->Bounds().left;
      at.top += c->Bounds().top;
    }
    return at;
  }

  // Each panel's area of the screen against the headless picture: a picture of several colours
  // there, and the same on the screen but for a few pixels. The system's own controls draw
  // themselves their own way: their areas are left out.
  void ExpectScreenMatches() {
    const std::vector<std::uint32_t> screen = Screen();
    platform::ui::PaintedAreas painted;
    const std::unique_ptr<Bitmap> headless = platform::ui::RenderForm(fWindow.Form, &painted);
    std::vector<bool> ours(screen.size(), true);
    for (const auto& [control, area] : painted) {
      if (platform::ui::win32::OwnClassOf(control->Kind()) != nullptr) {
        continue;
      }
      for (int y = area.top; y < area.top + area.height; ++y)
        for (int x = area.left; x < area.left + area.width; ++x)
          ours[static_cast<std::size_t>(y) * Width + x] = false;
    }
    const struct {
      const char* what;
      Rect area;
    } panels[] = {{"hand", HandArea}, {"board", BoardArea}, {"dice", DiceArea}};
    for (const auto& panel : panels) {
      SCOPED_TRACE(panel.what);
      std::set<std::uint32_t> colours;
      int compared = 0, differing = 0;
      for (int y = panel.area.top; y < panel.area.top + panel.area.height; ++y) {
        for (int x = panel.area.left; x < panel.area.left + panel.area.width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * Width + x;
          if (!ours[at]) {
            continue;
          }
          const std::uint32_t drawn = headless->Pixel(x, y) & 0xFFFFFFu;
          colours.insert(drawn);
          ++compared;
          differing += Near(drawn, screen[at]) ? 0 : 1;
        }
      }
      EXPECT_GE(colours.size(), 3u) << "the headless picture shows the panel";
      EXPECT_GT(compared, panel.area.width * panel.area.height / 2);
      EXPECT_LE(differing, compared / 100) << differing << " of " << compared << " pixels differ";
    }
    if (HasFailure()) {
      // Both pictures, to look at.
      Bitmap shown(Width, Height);
      std::vector<std::uint32_t> argb(screen);
      for (std::uint32_t& pixel : argb)
        pixel |= 0xFF000000u;
      shown.FromArgb(argb);
      const std::string folder = ::testing::TempDir();
      shown.SavePng(folder + "game_pictures_screen.png");
      headless->SavePng(folder + "game_pictures_headless.png");
      ADD_FAILURE() << "the pictures are in " << folder << "game_pictures_{screen,headless}.png";
    }
  }

  Win32Started fBackend;
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TPanelMakers fMakers;
  TPlainCardTable fCards{3};
  TConfigParam fBoardParam{nullptr, u"board", cpExData, Variant()};
  TBoardExData fBoardData{nullptr, u"chess"};
  TBoardExDataItem* fBoard = nullptr;
  TCustomRoomConfig fDiceRoom{nullptr, u"room"};
  std::filesystem::path fSheet;
  std::unique_ptr<TSheetDice> fDice;
  TDiceExDataItem* fCup = nullptr;
  HWND fShown = nullptr;
  TBitMapImageRef fWhite = FixturePiece(true), fBlack = FixturePiece(false);
};

TEST_F(GamePictures, CardsABoardAndDiceLookOnTheScreenAsTheyDoHeadless) {
  ASSERT_TRUE(fBackend.Started) << platform::ui::BackendError();
  Show();
  ExpectScreenMatches();
  // The dice keep their last picture between paints: what the screen shows of each.
  const std::vector<std::uint32_t> screen = Screen();
  TDiceExDataItem& cup = *fCup;
  for (int i = 0; i < cup.Count(); ++i) {
    SCOPED_TRACE(i);
    TQevLayout& die = cup.get(i)->item()->Layout();
    ASSERT_TRUE(die.CachedBuffer());
    const Bitmap* kept = die.CachedBitmap();
    ASSERT_NE(kept, nullptr) << "painted through the kept picture";
    const Rect at = InForm(die);
    ASSERT_EQ(kept->Width(), at.width);
    int differing = 0;
    for (int y = 0; y < at.height; ++y)
      for (int x = 0; x < at.width; ++x)
        differing += Near(kept->Pixel(x, y) & 0xFFFFFFu,
                          screen[static_cast<std::size_t>(at.top + y) * Width + at.left + x])
                         ? 0
                         : 1;
    EXPECT_LE(differing, at.width * at.height / 100);
  }
}

// A card chosen after the window was shown is painted again at the loop's next turn.
TEST_F(GamePictures, AChangeIsPaintedAtTheLoopsNextTurn) {
  ASSERT_TRUE(fBackend.Started) << platform::ui::BackendError();
  Show();
  const std::vector<std::uint32_t> before = Screen();
  fCards.Sets[1]->Get(0)->Setselected(true);
  TurnTheLoop();
  ExpectScreenMatches();
  EXPECT_NE(Screen(), before) << "the chosen card looks chosen";
}

} // namespace
} // namespace qev::client
