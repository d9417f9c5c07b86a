// The standard card tables in a stand-in game window: the panel trees of the default and compact
// tables (names, view modes, captions, styles) kept as golden dumps, where the compact table puts
// the piles, who takes the focus, and the window turning between landscape and portrait with
// every panel kept.
#include "client/cross_controls/cc.scrollbox.h"
#include "client/games/Interf.gameroom.cards.h"
#include "client/games/exPanel.cards.h"
#include "client/rooms/Interf.gameroom.h"
#include "common/utf.h"
#include "platform/ui/render.h"
#include "tests/client/games/card_fixture_faces.h"
#include "tests/client/games/card_table_fixture.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/games/golden_picture.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/common/golden_file.h"
#include "tests/common/temp_folder.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::client {
namespace {

using namespace qev::client::testing;

const char* DirectionName(TFlexDirection d) {
  static const char* const names[] = {"column", "column-reverse", "row", "row-reverse"};
  return names[static_cast<int>(d)];
}
const char* AlignName(TAlign a) {
  static const char* const names[] = {"auto",    "flex-start", "center",        "flex-end",
                                      "stretch", "baseline",   "space-between", "space-around"};
  return names[static_cast<int>(a)];
}
const char* JustifyName(TJustify j) {
  static const char* const names[] = {"flex-start",    "center",       "flex-end",
                                      "space-between", "space-around", "space-evenly"};
  return names[static_cast<int>(j)];
}
const char* WrapName(TWrap w) {
  static const char* const names[] = {"no-wrap", "wrap", "wrap-reverse"};
  return names[static_cast<int>(w)];
}
const char* ViewModeName(TCardsExPanelViewMode m) {
  static const char* const names[] = {"vmNone", "vmDeck", "vmPlayer", "vmList", "vmCombinet"};
  return names[static_cast<int>(m)];
}

// The style of a node where it differs from a new node's.
std::string StyleOf(const TFlexBox& box) {
  const std::unique_ptr<TFlexBox> plain = TFlexBox::Create();
  std::ostringstream out;
  const auto differs = [&](const char* name, auto get, auto show) {
    if ((box.*get)() != ((*plain).*get)())
      out << " " << name << "=" << show((box.*get)());
  };
  const auto number = [](float v) {
    std::ostringstream n;
    n << v;
    return n.str();
  };
  differs("direction", &TFlexBox::GetFlexDirection, DirectionName);
  differs("wrap", &TFlexBox::GetFlexWrap, WrapName);
  differs("grow", &TFlexBox::GetFlexGrow, number);
  differs("shrink", &TFlexBox::GetFlexShrink, number);
  differs("justify", &TFlexBox::GetJustifyContent, JustifyName);
  differs("align-items", &TFlexBox::GetAlignItems, AlignName);
  differs("align-content", &TFlexBox::GetAlignContent, AlignName);
  differs("align-self", &TFlexBox::GetAlignSelf, AlignName);
  differs("min-width", &TFlexBox::GetMinWidth, number);
  differs("max-width", &TFlexBox::GetMaxWidth, number);
  differs("min-height", &TFlexBox::GetMinHeight, number);
  differs("max-height", &TFlexBox::GetMaxHeight, number);
  return out.str();
}

// One line per panel, indented by depth: name, kind, caption, states and style. The items inside
// card panels are the panels' own business and are left out.
void DumpTree(const TContainer& container, const TCustomControl* focus, int depth,
              std::ostringstream& out) {
  for (int i = 0; i < container.Count(); ++i) {
    auto* control = dynamic_cast<TControl*>(container.Child(i));
    if (control == nullptr)
      continue;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << U8(control->Name());
    auto* cards = dynamic_cast<TCardsExPanel*>(control);
    if (cards != nullptr) {
      out << " [" << ViewModeName(cards->ViewMode()) << "] \"" << U8(cards->Caption()) << "\"";
      if (cards->FocusableMode() == fmDisableForAll)
        out << " unfocusable";
    } else if (dynamic_cast<TScrollBox*>(control) != nullptr) {
      out << " [scroll box]";
    }
    if (!control->Visible())
      out << " hidden";
    if (control->GetAutosize())
      out << " auto-size";
    if (control == focus)
      out << " FOCUS";
    out << StyleOf(*control->FlexBox()) << "\n";
    if (auto* inner = dynamic_cast<TContainer*>(control); inner != nullptr && cards == nullptr)
      DumpTree(*inner, focus, depth + 1, out);
  }
}

// Every control of the tree, card panels' items left out.
void Collect(const TContainer& container, std::vector<const TCustomControl*>& controls) {
  for (int i = 0; i < container.Count(); ++i) {
    const TCustomControl* child = container.Child(i);
    controls.push_back(child);
    if (auto* inner = dynamic_cast<const TContainer*>(child);
        inner != nullptr && dynamic_cast<const TCardsExPanel*>(child) == nullptr)
      Collect(*inner, controls);
  }
}

// Every control whose box the window's layout gives, against its native window. Card items are
// placed by their panel, and a control the layout gives no area keeps its window as it was.
void ExpectPlacedAsLaidOut(const TContainer& container) {
  for (int i = 0; i < container.Count(); ++i) {
    auto* control = dynamic_cast<TControl*>(container.Child(i));
    if (control == nullptr || !control->Visible())
      continue;
    const TFlexBox& box = *control->FlexBox();
    if (box.GetPositionType() != TPositionType::Absolute && box.LayoutWidth() > 0 &&
        box.LayoutHeight() > 0) {
      const platform::ui::Rect placed = control->Obj()->Bounds();
      const auto whole = [](float v) { return static_cast<int>(std::trunc(v)); };
      EXPECT_EQ((std::array{placed.left, placed.top, placed.width, placed.height}),
                (std::array{whole(box.LayoutLeft()), whole(box.LayoutTop()),
                            whole(box.LayoutWidth()), whole(box.LayoutHeight())}))
          << U8(control->Name());
    }
    if (auto* inner = dynamic_cast<TContainer*>(control))
      ExpectPlacedAsLaidOut(*inner);
  }
}

class CardTables : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static const bool registered = [] {
      RegisterGameRoomScripts();
      return true;
    }();
    (void)registered;
  }

  // A new room and window; the table is built by the test.
  void Make(const TCardTableSetup& setup, bool teamParamsInside = false) {
    // The panels go before the room whose parameters their seats show.
    fTableWindow.reset();
    fRoomWindow.reset();
    fWindow.reset();
    fTable = std::make_unique<TCardTableRoom>(setup);
    fWindow = std::make_unique<TStubWindow>();
    fRoomWindow = std::make_unique<TGameWindowStub>(*fWindow);
    for (const auto& [key, text] :
         {std::pair{u"card_out", u"Discard pile"}, std::pair{u"card_deck", u"Deck"},
          std::pair{u"on_table", u"On the table"}, std::pair{u"my_cards", u"My cards"},
          std::pair{u"team_name1", u"Red team"}, std::pair{u"team_name2", u"Blue team"}})
      fRoomWindow->Texts[key] = text;
    fTableWindow = std::make_unique<TTableWindowStub>(*fRoomWindow, fTable->Room());
    fTableWindow->TeamParamsInside = teamParamsInside;
  }
  void Build(const TCardTableSetup& setup, uint8_t sgi, bool teamParamsInside = false) {
    Make(setup, teamParamsInside);
    BuildStandardCardTable(*fTableWindow, sgi);
  }
  // The same room and window, the table built again.
  void Rebuild(uint8_t sgi) {
    fRoomWindow->Clear();
    fTableWindow->Focus = nullptr;
    BuildStandardCardTable(*fTableWindow, sgi);
  }
  std::string Dump() {
    std::ostringstream out;
    out << U8(fRoomWindow->Name()) << StyleOf(*fRoomWindow->FlexBox()) << "\n";
    DumpTree(*fRoomWindow, fTableWindow->Focus, 1, out);
    return out.str();
  }
  // The names of a container's children in order.
  std::vector<std::string> Children(std::u16string_view name) {
    std::vector<std::string> names;
    auto* container = dynamic_cast<TContainer*>(fRoomWindow->find(name));
    for (int i = 0; container != nullptr && i < container->Count(); ++i)
      names.push_back(U8(dynamic_cast<TControl*>(container->Child(i))->Name()));
    return names;
  }
  std::string FocusName() {
    auto* focus = dynamic_cast<TControl*>(fTableWindow->Focus);
    return focus != nullptr ? U8(focus->Name()) : "none";
  }

  // The room goes last: the panels of seats show its parameters.
  std::unique_ptr<TCardTableRoom> fTable;
  std::unique_ptr<TStubWindow> fWindow;
  std::unique_ptr<TGameWindowStub> fRoomWindow;
  std::unique_ptr<TTableWindowStub> fTableWindow;
};

TEST_F(CardTables, TheDefaultTableShowsTeamsOrTheirPlayersAsTheTeamParamsSwitchSays) {
  const struct {
    bool teamParamsInside;
    const char* golden;
  } cases[] = {
      {false, "golden/card_table_default_teams.txt"},
      {true, "golden/card_table_default_team_players.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    Build({.Seats = 4, .Teams = 2, .MySeat = 0, .OthersCardsVisible = true}, sgiCardsDefault,
          c.teamParamsInside);
    common::testing::ExpectMatchesGoldenFile(Dump(), c.golden);
  }
}

TEST_F(CardTables, TheDefaultTableOfPlayersWithoutTeamsShowsNoOneElsesHandWhenHandsAreHidden) {
  Build({.Seats = 4, .MySeat = 2}, sgiCardsDefault);
  common::testing::ExpectMatchesGoldenFile(Dump(), "golden/card_table_default_players.txt");
}

TEST_F(CardTables, TheCompactTablePutsThePilesAfterTheFirstSeatForThreeEntriesElseAfterAll) {
  const struct {
    int seats;
    std::vector<std::string> table;
  } cases[] = {
      // My own seat has no panel in the table: the first panel is the next seat's.
      {3, {"player1", "out", "deck", "player2", "center"}},
      {4, {"player1", "player2", "player3", "out", "deck", "center"}},
      {6, {"player1", "out", "deck", "player2", "player3", "player4", "player5", "center"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seats);
    Build({.Seats = c.seats, .MySeat = 0}, sgiCardsCompact);
    EXPECT_EQ(Children(u"table"), c.table);
    EXPECT_EQ(Children(u"footer"), (std::vector<std::string>{"my_player", "mycards", "sidebar"}));
    EXPECT_EQ(FocusName(), "mycards");
  }
  Build({.Seats = 4, .MySeat = 0, .OthersCardsVisible = true}, sgiCardsCompact);
  common::testing::ExpectMatchesGoldenFile(Dump(), "golden/card_table_compact.txt");
}

TEST_F(CardTables, AViewerHasNoHandAndTheDiscardPileTakesTheFocusOnceTheGameRuns) {
  const struct {
    uint8_t sgi;
    bool started;
    bool withCenter;
    const char* focus;
  } cases[] = {
      {sgiCardsDefault, false, false, "none"}, {sgiCardsDefault, true, false, "out"},
      {sgiCardsDefault, true, true, "none"},   {sgiCardsCompact, false, false, "none"},
      {sgiCardsCompact, true, false, "out"},   {sgiCardsCompact, true, true, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sgi) + (c.started ? " started" : " waiting") +
                 (c.withCenter ? " with center" : ""));
    Make({.Seats = 4, .MySeat = -1, .WithCenter = c.withCenter});
    fTable->Room().SetIsStartDone(c.started);
    BuildStandardCardTable(*fTableWindow, c.sgi);
    // The default table keeps the cards on the table in its footer.
    EXPECT_EQ(fRoomWindow->find(u"footer") != nullptr, c.sgi == sgiCardsDefault && c.withCenter);
    EXPECT_EQ(FocusName(), c.focus);
  }
  // Without a discard pile the deck takes the focus.
  Make({.Seats = 4, .MySeat = -1, .WithCenter = false});
  fTable->Room().SetIsStartDone(true);
  fTable->Room().get(u"c__").Get(u"out").setVisible(false);
  BuildStandardCardTable(*fTableWindow, sgiCardsDefault);
  EXPECT_EQ(FocusName(), "deck");
}

TEST_F(CardTables, HiddenPilesAreLeftOutWhileHiddenCardsOnTheTableAreShown) {
  Build({.Seats = 2, .MySeat = 0}, sgiCardsDefault);
  fTable->Room().get(u"c__").Get(u"deck").setVisible(false);
  fTable->Room().get(u"c__").Get(u"out").setVisible(false);
  fTable->Room().get(u"c__").Get(u"center").setVisible(false);
  for (uint8_t sgi : {sgiCardsDefault, sgiCardsCompact}) {
    SCOPED_TRACE(sgi);
    Rebuild(sgi);
    auto* table = dynamic_cast<TContainer*>(fRoomWindow->find(u"table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->find(u"sidebar"), nullptr);
    EXPECT_EQ(table->find(u"out"), nullptr);
    EXPECT_EQ(table->find(u"deck"), nullptr);
    auto* footer = dynamic_cast<TContainer*>(fRoomWindow->find(u"footer"));
    TContainer* centerOwner = sgi == sgiCardsDefault ? footer : table;
    ASSERT_NE(centerOwner, nullptr);
    EXPECT_NE(centerOwner->find(u"center"), nullptr);
  }
}

TEST_F(CardTables, ASeatWithoutAHandGetsNoPanelInEitherTable) {
  // A fifth seat made after the room program gave the seats their hands.
  Make({.Seats = 4, .MySeat = 0});
  fTable->Game.SetSeats(5);
  ASSERT_NE(fTable->Room().PlayerByRealIndex(4), nullptr);
  for (uint8_t sgi : {sgiCardsDefault, sgiCardsCompact}) {
    SCOPED_TRACE(sgi);
    Rebuild(sgi);
    auto* table = dynamic_cast<TContainer*>(fRoomWindow->find(u"table"));
    ASSERT_NE(table, nullptr);
    auto* seats =
        sgi == sgiCardsDefault ? dynamic_cast<TContainer*>(table->find(u"players")) : table;
    ASSERT_NE(seats, nullptr);
    EXPECT_NE(seats->find(u"player3"), nullptr);
    EXPECT_EQ(seats->find(u"player4"), nullptr);
    EXPECT_EQ(FocusName(), "mycards");
  }
}

TEST_F(CardTables, TurningTheWindowRestylesEveryPanelOfTheTableWithoutMakingNewOnes) {
  const struct {
    uint8_t sgi;
    const char* portrait;
  } cases[] = {
      {sgiCardsDefault, "golden/card_table_default_teams_portrait.txt"},
      {sgiCardsCompact, "golden/card_table_compact_teams_portrait.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portrait);
    // Teams whose players keep their own parameters: each seat has its panel and hands shown.
    Build({.Seats = 4, .Teams = 2, .MySeat = 0, .OthersCardsVisible = true}, c.sgi, true);
    const std::string landscape = Dump();
    std::vector<const TCustomControl*> before;
    Collect(*fRoomWindow, before);

    fTableWindow->Turn(false);
    common::testing::ExpectMatchesGoldenFile(Dump(), c.portrait);
    std::vector<const TCustomControl*> after;
    Collect(*fRoomWindow, after);
    EXPECT_EQ(after, before);

    // Back in landscape every panel is as the table built in landscape made it.
    fTableWindow->Turn(true);
    EXPECT_EQ(Dump(), landscape);
  }
}

TEST_F(CardTables, FourPlayersTablesLookTheSameInLandscapeAndTurnedToPortraitPixelForPixel) {
  common::testing::TTempFolder folder("card_tables_");
  {
    platform::ui::Bitmap back(TableCardWidth, TableCardHeight);
    platform::ui::Canvas canvas(back);
    canvas.FillRect({0, 0, TableCardWidth, TableCardHeight}, 0x2040C0);
    canvas.FillRect({3, 3, TableCardWidth - 6, TableCardHeight - 6}, 0xE0E0E0);
    ASSERT_TRUE(back.SavePng((folder.Path() / "back.png").string()));
  }
  for (uint8_t sgi : {sgiCardsDefault, sgiCardsCompact}) {
    const std::string name = sgi == sgiCardsDefault ? "default" : "compact";
    SCOPED_TRACE(name);
    Make({.Seats = 4, .MySeat = 0, .OthersCardsVisible = true});
    TCardsExData& data = fTable->Data;
    data.cardBackName = u"back.png";
    data.Images().SetFolder(common::Utf8ToUtf16(folder.Path().string()));
    // The table at rest: the dealt cards lie in their places at once instead of flying there.
    data.Setanimationmode(amDisable);
    for (TCardsExDataItem* set : {fTable->Deck, fTable->Out, fTable->Center})
      set->SetEngine(std::make_unique<TFixtureFaces>(set));
    for (TCardsExDataItem* hand : fTable->Hands)
      hand->SetEngine(std::make_unique<TFixtureFaces>(hand));
    fTableWindow->Width = 400;
    BuildStandardCardTable(*fTableWindow, sgi);
    fTable->Deal();
    for (const bool landscape : {true, false}) {
      const platform::ui::Rect bounds =
          landscape ? platform::ui::Rect{0, 0, 400, 300} : platform::ui::Rect{0, 0, 300, 400};
      fWindow->Form.SetBounds(bounds);
      fWindow->Host.SetBounds(bounds);
      fRoomWindow->Obj()->SetBounds(bounds);
      fTableWindow->Width = bounds.width;
      fTableWindow->Turn(landscape);
      // As after a synchronisation: the window laid out, then its game data panels updated.
      fRoomWindow->Realign();
      fRoomWindow->updateExPanels();
      const std::unique_ptr<platform::ui::Bitmap> picture = platform::ui::RenderForm(fWindow->Form);
      ExpectPictureMatches(*picture, "golden/card_table_" + name +
                                         (landscape ? "_landscape" : "_portrait") + ".png");
    }
  }
}

TEST_F(CardTables, PanelsUpdatedAfterTheWindowWasLaidOutPlaceEveryControlOfTheTableAgain) {
  for (uint8_t sgi : {sgiCardsDefault, sgiCardsCompact}) {
    SCOPED_TRACE(sgi == sgiCardsDefault ? "default" : "compact");
    Make({.Seats = 4, .MySeat = 0, .OthersCardsVisible = true});
    BuildStandardCardTable(*fTableWindow, sgi);
    const platform::ui::Rect bounds{0, 0, 400, 300};
    fWindow->Form.SetBounds(bounds);
    fWindow->Host.SetBounds(bounds);
    fRoomWindow->Obj()->SetBounds(bounds);
    // Laid out while the seats' items are still without their texts, whose sizes the update
    // then gives them: the seats grow and push the hands and the piles aside.
    fRoomWindow->Realign();
    fTable->Deal();
    fRoomWindow->updateExPanels();
    ExpectPlacedAsLaidOut(*fRoomWindow);
  }
}

class CardTablesInAGameWindow : public GameWindowTest {};

TEST_F(CardTablesInAGameWindow, TheWindowsScriptMethodBuildsTheTableAndItsTurnRestylesIt) {
  RegisterStandardCardTables(GetScriptGlobal());
  TGameRoomInterf& window = OpenOffline();
  // The race has no cards: the compact table is its bare "table".
  window.buildStandardGameInterface(sgiCardsCompact);
  TControl* table = window.find(u"table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(window.find(u"footer"), nullptr);
  ASSERT_TRUE(window.onOrientation.Assigned());
  table->FlexBox()->SetFlexGrow(0);
  window.orientationChanged();
  EXPECT_EQ(table->FlexBox()->GetFlexGrow(), window.Orientation() == omLandscape ? 4.0f : 2.0f);
  EXPECT_EQ(window.find(u"table"), table);
}

} // namespace
} // namespace qev::client
