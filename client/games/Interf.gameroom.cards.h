// The two standard card tables a card game's program may ask its window for: the discard pile,
// the deck, a panel per player or team, the cards on the table and the local player's hand, laid
// out for the window's orientation, and laid out again (the same panels) when the window turns.
#pragma once

#include "client/cross_controls/flexbox.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qev::client {

class TCardsExDataItem;
class TContainer;
class TCustomControl;
class TGameRoomConfig;
class TGameRoomInterf;
class THtScriptParser;
class TPlayer;

// What a table asks of the window it is built in. The game window answers through an adapter;
// tests answer with a stand-in.
class TCardTableWindow {
public:
  virtual ~TCardTableWindow() = default;
  // The window's own container: the tables are built into it.
  virtual TContainer& TableContainer() = 0;
  virtual TGameRoomConfig* TableRoom() const = 0;
  // The window shows the players' own parameters inside their teams.
  virtual bool IndividualTeamParams() const = 0;
  virtual bool Landscape() const = 0;
  virtual double TableWidth() = 0;
  virtual void SetTableFocus(TCustomControl& control) = 0;
  // From now on the window's orientation change runs `apply` with this window.
  virtual void SetOrientationHandler(void (*apply)(TCardTableWindow&)) = 0;
};

// The style sets of the tables' panels.
enum class TTableStyle : uint8_t {
  DefaultTable,
  CompactTable,
  DefaultSidebar,
  CompactSidebar,
  PlayersBox,
  DefaultPlayer,
  CompactPlayer,
  CompactMyPlayer,
  PlayerCards,
  DefaultFooter,
  CompactFooter
};

// What the style sets depend on: the orientation, the card size of the set a panel shows and
// the window's width.
struct TTableMetrics {
  bool Landscape = true;
  double CardWidth = 0;
  double CardHeight = 0;
  double WindowWidth = 0;
};

// The flex properties a style set gives; those left empty it does not touch.
struct TTableStyleValues {
  std::optional<TFlexDirection> Direction;
  std::optional<TWrap> Wrap;
  std::optional<float> Grow, Shrink;
  std::optional<TJustify> Justify;
  std::optional<TAlign> AlignItems, AlignContent, AlignSelf;
  std::optional<float> MinWidth, MaxWidth, MinHeight, MaxHeight;
  bool AutoSize = false;
};

TTableStyleValues TableStyleValues(TTableStyle aStyle, const TTableMetrics& aMetrics);
void ApplyTableStyle(TCustomControl& aControl, TTableStyle aStyle, const TTableMetrics& aMetrics);

// Builds the compact table for sgiCardsCompact and the default table for any other value.
void BuildStandardCardTable(TCardTableWindow& aWindow, uint8_t aSGI);
// The orientation handlers: the styles of each table applied again to the panels it has.
void ApplyDefaultTableStyles(TCardTableWindow& aWindow);
void ApplyCompactTableStyles(TCardTableWindow& aWindow);

// The game window's side: its buildStandardGameInterface builds these tables from now on.
void RegisterStandardCardTables(THtScriptParser& engine);

} // namespace qev::client
