// The standard card tables: built from the room data (the common sets "deck", "out" and
// "center", each player's "cards" and "team"), with one style set per kind of panel that the
// window's orientation chooses, and the handler that applies the styles again when it turns.
#include "client/games/Interf.gameroom.cards.h"

#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/games/exData.cards.h"
#include "client/games/exPanel.cards.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.game.h"

#include <vector>

namespace qev::client {

namespace {

using enum TTableStyle;

// --- What the tables read of the room ----------------------------------------------------------

// A parameter holding a card set; nil for any other.
TCardsExDataItem* CardSetOf(const TConfigParam* param) {
  // The type is checked before the object is touched, and the cast then turns away extra data that
  // is not a card set. Callers may pass the result of a failed look-up, since null gives null.
  if (param == nullptr || param->ParamType() != cpExData)
    return nullptr;
  return dynamic_cast<TCardsExDataItem*>(param->Obj());
}

// A common card set; the deck and the discard pile count only while visible.
enum class TVisibleOnly : uint8_t { No, Yes };
TCardsExDataItem* CommonSet(const TGameRoomConfig& room, std::u16string_view name,
                            TVisibleOnly visibleOnly) {
  // A missing section and a missing parameter both end as null in CardSetOf, so a room without
  // this set simply gets no panel for it. A hidden parameter is refused only when the caller asks
  // for visible sets.
  const TConfigSection* custom = room.Find(u"c__");
  const TConfigParam* param = custom != nullptr ? custom->Find(name) : nullptr;
  if (visibleOnly == TVisibleOnly::Yes && param != nullptr && !param->Visible())
    return nullptr;
  return CardSetOf(param);
}

// Accepts a null player and a player without a public section, so results of seat look-ups can be
// passed in unchecked. A non-null hand therefore also proves that the player exists, which callers
// rely on before they dereference it.
TCardsExDataItem* HandOf(const TPlayer* player) {
  const TConfigSection* section = player != nullptr ? player->PublicSection() : nullptr;
  return CardSetOf(section != nullptr ? section->Find(u"cards") : nullptr);
}

// The counts an entry of the tables depends on.
struct TTableCounts {
  int Seats = 0;
  int Teams = 0;
  // Entries: seats, or teams where teams hide their players' own parameters.
  int Entries = 0;
  // True when each player keeps an entry of their own although teams exist; the team then shows
  // only in the heading.
  bool TeamParamsInside = false;
};

// With 4 seats in 2 teams, Entries is 2 when individualTeamParams is false and 4 when it is true.
// Without teams it is the seat count in both cases. Building and restyling both count through
// here, so their panel indexes agree.
TTableCounts CountsOf(const TGameRoomConfig& room, bool individualTeamParams) {
  TTableCounts counts;
  counts.Seats = room.seatCount();
  counts.Teams = room.countTeams(false, false);
  counts.TeamParamsInside = individualTeamParams;
  counts.Entries = !individualTeamParams && counts.Teams > 0 ? counts.Teams : counts.Seats;
  return counts;
}

// One player or team entry: its seat, the heading it is read by, and the team it stands for (0
// for a player of its own).
struct TTableEntry {
  // May be null; HandOf then gives no hand, and the builders skip the entry before they use the
  // seat.
  TPlayer* Seat = nullptr;
  std::u16string Heading;
  // Numbered from 1. It also stays 0 for a team member whose own parameters are shown, so 0 does
  // not mean that the player has no team.
  int Team = 0;
};

// Without an interface the key itself is shown as the text.
std::u16string TableText(TContainer& container, const std::u16string& key) {
  TControlInterf* interf = container.Interf();
  return interf != nullptr ? interf->Translate(key) : key;
}

std::u16string TeamName(TContainer& container, int team) {
  return TableText(container, u"team_name" + IntToText(team));
}

// The index i means a seat or a team, depending on the counts. For a team entry, the player at
// seat i only shows that teams are in play; the entry's seat then comes from playerByTeamIndex.
// For example, i = 1 gives the heading of key "team_name2" and Team 2.
TTableEntry EntryOf(TContainer& container, const TGameRoomConfig& room, const TTableCounts& counts,
                    int i) {
  TTableEntry entry;
  TPlayer* player = room.PlayerByRealIndex(i);
  if (counts.Teams > 0 && player != nullptr && player->team() > 0) {
    if (counts.TeamParamsInside) {
      entry.Seat = player;
      entry.Heading = player->Name() + u" " + TeamName(container, player->team());
      return entry;
    }
    entry.Seat = room.playerByTeamIndex(i);
    entry.Heading = TeamName(container, i + 1);
    entry.Team = i + 1;
    return entry;
  }
  entry.Seat = player;
  entry.Heading = player != nullptr ? player->Name() : std::u16string();
  return entry;
}

// Without a set, the card size keeps the defaults of TTableMetrics. That is enough for styles that
// do not read it, but CompactPlayer, CompactMyPlayer and PlayerCards derive sizes from the card
// and need the set.
TTableMetrics MetricsOf(TCardTableWindow& window, const TCardsExDataItem* set) {
  TTableMetrics metrics;
  metrics.Landscape = window.Landscape();
  metrics.WindowWidth = window.TableWidth();
  if (set != nullptr) {
    metrics.CardWidth = set->CardsData().Width;
    metrics.CardHeight = set->CardsData().Height;
  }
  return metrics;
}

// --- Making panels -----------------------------------------------------------------------------

TContainer& CardPanel(TContainer& owner, TCardsExDataItem& set, const std::u16string& name,
                      TCardsExPanelViewMode mode) {
  // Built once, on the first call, and shared by all later card panels.
  static const TPanelMakers makers = [] {
    TPanelMakers m;
    m.CardsExPanel = &MakeCardsExPanel;
    return m;
  }();
  return AddCardsExPanel(owner, makers, &set, name, mode);
}

// A panel of another type is left without a caption, with no error.
void CaptionPanel(TContainer& panel, const std::u16string& caption) {
  if (auto* captioned = dynamic_cast<TPanel*>(&panel))
    captioned->SetCaption(caption);
}

// A panel of the footer that stretches across it: the hand or the cards on the table.
void StretchInFooter(TContainer& panel, float grow, TJustify justify) {
  TFlexBox& box = *panel.FlexBox();
  box.SetFlexGrow(grow);
  box.SetAlignSelf(TAlign::Stretch);
  box.SetJustifyContent(justify);
}

// Each call sets the minimum anew, so the last set passed in decides the height of the footer.
void SetFooterMinHeight(TContainer& footer, const TCardsExDataItem& set) {
  footer.FlexBox()->SetMinHeight(static_cast<float>(set.CardsData().Height));
}

// Gives null for a missing parent, a missing child or a child that is not a container. The
// orientation handlers depend on this, because several panels are built only when their card set
// exists.
TContainer* ChildContainer(const TContainer* parent, const std::u16string& name) {
  return parent != nullptr ? dynamic_cast<TContainer*>(parent->find(name)) : nullptr;
}

void Restyle(TContainer* panel, TTableStyle style, const TTableMetrics& metrics) {
  if (panel != nullptr)
    ApplyTableStyle(*panel, style, metrics);
}

// --- The default table -------------------------------------------------------------------------

// The hands shown beside a seat's panel: the seat's own, or with a team every following seat
// of that team; only others' hands, and only when the card data shows them.
void AddShownHands(TCardTableWindow& window, TContainer& players, const TGameRoomConfig& room,
                   const TTableCounts& counts, const TTableEntry& entry) {
  // entry.Seat must not be null; the caller has already found a hand for it. A player's entry
  // covers one seat. A team's entry runs on to the last seat: with teams 1, 2, 1, 2 and an entry
  // for team 1 at seat 0, seats 0 and 2 pass the team test below.
  const int first = entry.Seat->realIndex();
  const int last = entry.Team > 0 ? counts.Seats - 1 : first;
  for (int k = first; k <= last; ++k) {
    TPlayer* player = room.PlayerByRealIndex(k);
    TCardsExDataItem* hand = HandOf(player);
    // The null test must come first: only a found hand guarantees that `player` can be
    // dereferenced in the tests after it.
    if (hand == nullptr || (entry.Team > 0 && player->team() != entry.Team) ||
        !hand->CardsData().playerCardsVisible || player->isMe())
      continue;
    // The name carries the seat index k, not the entry index, and ApplyDefaultTableStyles finds
    // the panel again by that name.
    TContainer& panel = CardPanel(players, *hand, u"playercards" + IntToText(k), vmList);
    if (auto* cards = dynamic_cast<TCustomExPanel*>(&panel))
      cards->SetFocusableMode(fmDisableForAll);
    CaptionPanel(panel, player->Name());
    ApplyTableStyle(panel, PlayerCards, MetricsOf(window, hand));
  }
}

// Builds a column of "table" (piles and players) and, below it, "footer" (centre cards and own
// hand). The panel names are a contract with ApplyDefaultTableStyles, which keeps no pointers and
// looks each panel up by name; a renamed panel would keep its old style after a turn.
void BuildDefaultTable(TCardTableWindow& window, TGameRoomConfig& room) {
  TContainer& container = window.TableContainer();
  TFlexBox& box = *container.FlexBox();
  box.SetFlexDirection(TFlexDirection::Column);
  box.SetJustifyContent(TJustify::SpaceBetween);
  box.SetAlignItems(TAlign::Stretch);
  TContainer& table = AddPanel(container, u"table", false, true, -1, -1, -1, -1);
  ApplyTableStyle(table, DefaultTable, MetricsOf(window, nullptr));

  // Both piles are looked up before the sidebar is made, so that a room with neither gets no empty
  // sidebar.
  TCardsExDataItem* out = CommonSet(room, u"out", TVisibleOnly::Yes);
  TCardsExDataItem* deck = CommonSet(room, u"deck", TVisibleOnly::Yes);
  TContainer* outPanel = nullptr;
  TContainer* deckPanel = nullptr;
  if (out != nullptr || deck != nullptr) {
    TContainer& sidebar = AddPanel(table, u"sidebar", true, true, -1, -1, -1, -1);
    ApplyTableStyle(sidebar, DefaultSidebar, MetricsOf(window, nullptr));
    if (out != nullptr) {
      outPanel = &CardPanel(sidebar, *out, u"out", vmNone);
      CaptionPanel(*outPanel, TableText(container, u"card_out"));
    }
    if (deck != nullptr) {
      deckPanel = &CardPanel(sidebar, *deck, u"deck", vmDeck);
      CaptionPanel(*deckPanel, TableText(container, u"card_deck"));
    }
  }

  TContainer& players = AppendWidget(table, std::make_unique<TScrollBox>(&table, u"players"));
  ApplyTableStyle(players, PlayersBox, MetricsOf(window, nullptr));
  const TTableCounts counts = CountsOf(room, window.IndividualTeamParams());
  // The first seat decides for the whole box: if it has no "cards" set, no player panels are made
  // at all.
  if (counts.Entries > 0 && HandOf(room.PlayerByRealIndex(0)) != nullptr) {
    for (int i = 0; i < counts.Entries; ++i) {
      const TTableEntry entry = EntryOf(container, room, counts, i);
      TCardsExDataItem* hand = HandOf(entry.Seat);
      // Skipping leaves a gap in the names, for example "player0" then "player2". The later
      // look-up by name passes over such gaps.
      if (hand == nullptr)
        continue;
      TContainer& seat = CardPanel(players, *hand, u"player" + IntToText(i), vmPlayer);
      CaptionPanel(seat, entry.Heading);
      ApplyTableStyle(seat, DefaultPlayer, MetricsOf(window, hand));
      AddShownHands(window, players, room, counts, entry);
    }
  }

  TCardsExDataItem* center = CommonSet(room, u"center", TVisibleOnly::No);
  // Null when there is no own player or no hand, which leaves the footer to the centre cards
  // alone.
  TCardsExDataItem* mine = HandOf(room.myPlayer());
  TContainer* focus = nullptr;
  if (center != nullptr || mine != nullptr) {
    TContainer& footer = AddPanel(container, u"footer", true, true, -1, -1, -1, -1);
    ApplyTableStyle(footer, DefaultFooter, MetricsOf(window, nullptr));
    if (center != nullptr) {
      TContainer& panel = CardPanel(footer, *center, u"center", vmList);
      StretchInFooter(panel, 1, TJustify::Center);
      CaptionPanel(panel, TableText(container, u"on_table"));
      SetFooterMinHeight(footer, *center);
    }
    if (mine != nullptr) {
      TContainer& panel = CardPanel(footer, *mine, u"mycards", vmList);
      StretchInFooter(panel, 1, TJustify::Center);
      CaptionPanel(panel, TableText(container, u"my_cards"));
      // When centre cards are present too, this replaces the minimum set for them, so the height
      // of the own cards counts.
      SetFooterMinHeight(footer, *mine);
      focus = &panel;
    }
  }
  // The own hand has the first claim on the focus. Without it, and with no centre set, a started
  // game focuses the discard pile, or the deck if there is no discard pile. In other cases the
  // focus is left as it was.
  if (focus == nullptr && center == nullptr && room.IsStartDone())
    focus = outPanel != nullptr ? outPanel : deckPanel;
  if (focus != nullptr)
    window.SetTableFocus(*focus);
  // Only the function is handed over, no panel pointers; on a turn it finds the panels afresh.
  window.SetOrientationHandler(&ApplyDefaultTableStyles);
}

// --- The compact table -------------------------------------------------------------------------

void BuildCompactTable(TCardTableWindow& window, TGameRoomConfig& room) {
  // Here the piles, the other players and the centre cards share one wrapping "table", so the
  // order in which panels are added is the order in which they flow. The names must match those
  // that ApplyCompactTableStyles looks for.
  TContainer& container = window.TableContainer();
  TFlexBox& box = *container.FlexBox();
  box.SetFlexDirection(TFlexDirection::Column);
  box.SetFlexGrow(1);
  box.SetAlignItems(TAlign::Stretch);
  TContainer& table = AddPanel(container, u"table", true, true, -1, -1, -1, -1);
  ApplyTableStyle(table, CompactTable, MetricsOf(window, nullptr));

  TContainer* outPanel = nullptr;
  TContainer* deckPanel = nullptr;
  bool pilesAdded = false;
  const auto addPiles = [&] {
    // Set even when neither pile is visible: it records that the piles' turn has passed, so they
    // are never added twice.
    pilesAdded = true;
    if (TCardsExDataItem* out = CommonSet(room, u"out", TVisibleOnly::Yes)) {
      outPanel = &CardPanel(table, *out, u"out", vmNone);
      CaptionPanel(*outPanel, TableText(container, u"card_out"));
    }
    if (TCardsExDataItem* deck = CommonSet(room, u"deck", TVisibleOnly::Yes)) {
      deckPanel = &CardPanel(table, *deck, u"deck", vmDeck);
      CaptionPanel(*deckPanel, TableText(container, u"card_deck"));
    }
  };

  const TTableCounts counts = CountsOf(room, window.IndividualTeamParams());
  // Three entries, or more than five, leave no room for the piles after all of them.
  const bool pilesAfterFirst = counts.Entries > 5 || counts.Entries == 3;
  // Keeps the team of the last entry after the loop; 0 means that the entries stand for players.
  // The footer uses it to decide whether the own player needs a separate panel.
  int lastTeam = 0;
  for (int i = 0; i < counts.Entries; ++i) {
    const TTableEntry entry = EntryOf(container, room, counts, i);
    lastTeam = entry.Team;
    TCardsExDataItem* hand = HandOf(entry.Seat);
    // The own player is skipped here because the footer shows them as "my_player". A team entry
    // stays even when its seat is the own player, since it stands for the whole team. The hand
    // test comes first, so entry.Seat is not null in the second test.
    if (hand == nullptr || (entry.Team == 0 && entry.Seat->isMe()))
      continue;
    TContainer& seat = CardPanel(table, *hand, u"player" + IntToText(i), vmPlayer);
    // Other players' cards are attached only when the card data shows them; the own cards have
    // their own panel in the footer.
    if (hand->CardsData().playerCardsVisible && !entry.Seat->isMe())
      if (auto* cards = dynamic_cast<TCardsExPanel*>(&seat))
        cards->SetDeckItem(hand);
    CaptionPanel(seat, entry.Heading);
    ApplyTableStyle(seat, CompactPlayer, MetricsOf(window, hand));
    // This point is reached only for an entry that got a panel, so the piles follow the first seat
    // shown, not simply entry 0. With 6 entries they come after that seat; with 4 they wait until
    // the loop has ended.
    if (pilesAfterFirst && !pilesAdded)
      addPiles();
  }
  // Also catches the case where the piles were due after the first seat but every entry was
  // skipped.
  if (!pilesAdded)
    addPiles();

  TCardsExDataItem* center = CommonSet(room, u"center", TVisibleOnly::No);
  if (center != nullptr) {
    TContainer& panel = CardPanel(table, *center, u"center", vmList);
    TFlexBox& centerBox = *panel.FlexBox();
    centerBox.SetMinHeight(static_cast<float>(center->CardsData().Height));
    // Keeps room for three cards side by side: a card width of 70 gives a minimum of 210.
    centerBox.SetMinWidth(static_cast<float>(3 * center->CardsData().Width));
    centerBox.SetAlignSelf(TAlign::Stretch);
    centerBox.SetJustifyContent(TJustify::SpaceAround);
    CaptionPanel(panel, TableText(container, u"on_table"));
  }

  TPlayer* me = room.myPlayer();
  TCardsExDataItem* mine = HandOf(me);
  TContainer* focus = nullptr;
  if (mine != nullptr) {
    TContainer& footer = AddPanel(container, u"footer", true, true, -1, -1, -1, -1);
    ApplyTableStyle(footer, CompactFooter, MetricsOf(window, nullptr));
    // With team entries the own player's team already has a panel in the table, so a second one
    // here would repeat it.
    if (lastTeam == 0) {
      TContainer& seat = CardPanel(footer, *mine, u"my_player", vmPlayer);
      std::u16string caption = me->Name();
      // Builds the same "name team" heading that EntryOf gives the other players in this mode.
      if (counts.Teams > 0 && me->team() > 0 && counts.TeamParamsInside)
        caption += u" " + TeamName(container, me->team());
      CaptionPanel(seat, caption);
      ApplyTableStyle(seat, CompactMyPlayer, MetricsOf(window, mine));
    }
    TContainer& panel = CardPanel(footer, *mine, u"mycards", vmList);
    StretchInFooter(panel, 1, TJustify::SpaceAround);
    // CompactMyPlayer and CompactSidebar set a shrink factor of 0, so when the footer is too small
    // it is the hand that gives way, not its neighbours.
    panel.FlexBox()->SetFlexShrink(4);
    CaptionPanel(panel, TableText(container, u"my_cards"));
    focus = &panel;
    SetFooterMinHeight(footer, *mine);
    // Made after the hand so that it follows it in the footer. Nothing is put into it here.
    TContainer& sidebar = AddPanel(footer, u"sidebar", true, false, -1, -1, -1, -1);
    ApplyTableStyle(sidebar, CompactSidebar, MetricsOf(window, nullptr));
  }
  if (focus == nullptr && center == nullptr && room.IsStartDone())
    focus = outPanel != nullptr ? outPanel : deckPanel;
  if (focus != nullptr)
    window.SetTableFocus(*focus);
  window.SetOrientationHandler(&ApplyCompactTableStyles);
}

// --- The game window's side --------------------------------------------------------------------

class TGameRoomCardTable final : public TCardTableWindow {
public:
  // A thin adapter that holds only a reference and owns nothing, so it is cheap to make for a
  // single call. The room window must outlive it.
  explicit TGameRoomCardTable(TGameRoomInterf& interf) : fInterf(interf) {}
  TContainer& TableContainer() override { return fInterf; }
  TGameRoomConfig* TableRoom() const override { return fInterf.Game(); }
  bool IndividualTeamParams() const override { return fInterf.IndividualTeamParams(); }
  bool Landscape() const override { return fInterf.Orientation() == omLandscape; }
  double TableWidth() override { return fInterf.GetWidth(); }
  void SetTableFocus(TCustomControl& control) override { fInterf.SetFocusControl(&control); }
  void SetOrientationHandler(void (*apply)(TCardTableWindow&)) override {
    // The event belongs to the window, so the window outlives the handler.
    fInterf.onOrientation.SetNative([interf = &fInterf, apply] {
      // A new adapter is made on every turn. The one that registered the handler is a local of the
      // build call and is gone by then, which is why the lambda captures the window and not
      // `this`.
      TGameRoomCardTable window(*interf);
      apply(window);
    });
  }

private:
  TGameRoomInterf& fInterf;
};

} // namespace

// Computes a style without touching any control. A field left unset means "leave as it is", so a
// value that one orientation sets must also be set by the other; otherwise it would survive a
// turn. When adding a value inside a landscape branch, give its portrait counterpart too.
TTableStyleValues TableStyleValues(TTableStyle aStyle, const TTableMetrics& aMetrics) {
  const bool landscape = aMetrics.Landscape;
  const auto w = static_cast<float>(aMetrics.CardWidth);
  const auto h = static_cast<float>(aMetrics.CardHeight);
  TTableStyleValues v;
  switch (aStyle) {
  case DefaultTable:
    v.Direction = landscape ? TFlexDirection::Row : TFlexDirection::Column;
    v.Grow = 3;
    v.Shrink = landscape ? 0.0f : 1.0f;
    v.AlignSelf = TAlign::Stretch;
    v.AlignItems = TAlign::Stretch;
    v.Justify = TJustify::SpaceAround;
    break;
  case CompactTable:
    v.Direction = TFlexDirection::Row;
    v.Wrap = TWrap::Wrap;
    v.Grow = landscape ? 4.0f : 2.0f;
    v.Shrink = 0;
    v.Justify = TJustify::SpaceAround;
    v.AlignItems = TAlign::Center;
    break;
  case DefaultSidebar:
    v.Direction = landscape ? TFlexDirection::Column : TFlexDirection::Row;
    v.Grow = 1;
    v.Wrap = TWrap::Wrap;
    v.Justify = TJustify::SpaceAround;
    v.AlignContent = TAlign::SpaceAround;
    break;
  case CompactSidebar:
    v.Direction = TFlexDirection::Row;
    v.Grow = 1;
    v.Shrink = 0;
    v.Wrap = TWrap::Wrap;
    v.Justify = TJustify::SpaceAround;
    v.AlignSelf = TAlign::Stretch;
    break;
  case PlayersBox:
    v.Grow = 3;
    v.Wrap = TWrap::Wrap;
    v.AlignSelf = TAlign::Stretch;
    v.Justify = TJustify::SpaceAround;
    v.AlignItems = TAlign::Center;
    v.AlignContent = TAlign::FlexStart;
    break;
  case DefaultPlayer:
    v.AutoSize = true;
    v.Wrap = TWrap::Wrap;
    v.AlignItems = TAlign::Center;
    v.Justify = TJustify::SpaceAround;
    v.AlignContent = TAlign::FlexStart;
    break;
  case CompactPlayer:
    v.Direction = TFlexDirection::Column;
    v.Wrap = TWrap::Wrap;
    v.Justify = TJustify::FlexEnd;
    v.AlignItems = TAlign::Center;
    // The panel is between 2 and 2.5 cards wide and exactly one card high: a card width of 72
    // gives 144 to 180.
    v.MinWidth = 2 * w;
    v.MaxWidth = 2.5f * w;
    v.MinHeight = v.MaxHeight = h;
    break;
  case CompactMyPlayer:
    v.Shrink = 0;
    v.AlignItems = TAlign::Center;
    if (landscape) {
      v.Direction = TFlexDirection::Column;
      v.Wrap = TWrap::Wrap;
      v.Justify = TJustify::FlexStart;
      v.MinWidth = 2 * w;
      v.MaxWidth = 2.5f * w;
      v.MinHeight = v.MaxHeight = h;
      // The portrait style stretches the panel; turning back gives it the alignment a panel
      // built in landscape has.
      v.AlignSelf = TAlign::Auto;
    } else {
      v.Direction = TFlexDirection::Row;
      v.Wrap = TWrap::NoWrap;
      v.Justify = TJustify::SpaceAround;
      // Written out rather than left unset, so that the landscape limits of 2 and 2.5 card widths
      // do not remain after a turn to portrait.
      v.MinWidth = v.MaxWidth = 0;
      v.AlignSelf = TAlign::Stretch;
      v.MinHeight = v.MaxHeight = 20;
    }
    break;
  case PlayerCards:
    v.Direction = TFlexDirection::Row;
    v.MinHeight = h;
    // An eighth of the window in landscape and a quarter in portrait: a width of 800 gives 100 or
    // 200.
    v.MinWidth = static_cast<float>(aMetrics.WindowWidth * (landscape ? 0.125 : 0.25));
    v.Justify = TJustify::Center;
    break;
  // The two footers differ only in justification: the compact one leaves that property as it is.
  case DefaultFooter:
  case CompactFooter:
    v.Grow = 1;
    v.Shrink = landscape ? 1.0f : 2.0f;
    v.Direction = landscape ? TFlexDirection::Row : TFlexDirection::Column;
    v.AlignSelf = TAlign::Stretch;
    if (aStyle == DefaultFooter)
      v.Justify = TJustify::SpaceAround;
    break;
  }
  return v;
}

// Writes only the fields that the style sets, so it can be applied again on each turn without
// disturbing properties set elsewhere, such as the stretch of the hand panels. The control must
// have a flex box, as it is dereferenced unchecked.
void ApplyTableStyle(TCustomControl& aControl, TTableStyle aStyle, const TTableMetrics& aMetrics) {
  const TTableStyleValues v = TableStyleValues(aStyle, aMetrics);
  TFlexBox& box = *aControl.FlexBox();
  if (v.Direction)
    box.SetFlexDirection(*v.Direction);
  if (v.Wrap)
    box.SetFlexWrap(*v.Wrap);
  if (v.Grow)
    box.SetFlexGrow(*v.Grow);
  if (v.Shrink)
    box.SetFlexShrink(*v.Shrink);
  if (v.Justify)
    box.SetJustifyContent(*v.Justify);
  if (v.AlignItems)
    box.SetAlignItems(*v.AlignItems);
  if (v.AlignContent)
    box.SetAlignContent(*v.AlignContent);
  if (v.AlignSelf)
    box.SetAlignSelf(*v.AlignSelf);
  if (v.MinWidth)
    box.SetMinWidth(*v.MinWidth);
  if (v.MaxWidth)
    box.SetMaxWidth(*v.MaxWidth);
  if (v.MinHeight)
    box.SetMinHeight(*v.MinHeight);
  if (v.MaxHeight)
    box.SetMaxHeight(*v.MaxHeight);
  // Autosize can only be switched on here; applying another style later does not switch it off.
  if (v.AutoSize)
    aControl.SetAutosize(true);
}

// Without a room nothing is built and no orientation handler is set. Every value other than
// sgiCardsCompact gives the default table.
void BuildStandardCardTable(TCardTableWindow& aWindow, uint8_t aSGI) {
  TGameRoomConfig* room = aWindow.TableRoom();
  if (room == nullptr)
    return;
  if (aSGI == sgiCardsCompact)
    BuildCompactTable(aWindow, *room);
  else
    BuildDefaultTable(aWindow, *room);
}

// Runs on a turn and restyles what BuildDefaultTable made, without creating or removing panels.
// The window's metrics are read anew here, which is how the new orientation reaches the styles.
void ApplyDefaultTableStyles(TCardTableWindow& aWindow) {
  TContainer& container = aWindow.TableContainer();
  TContainer* table = ChildContainer(&container, u"table");
  const TTableMetrics plain = MetricsOf(aWindow, nullptr);
  // Comes before the table check because the footer is a child of the container, not of the table,
  // and can be styled without it.
  Restyle(ChildContainer(&container, u"footer"), DefaultFooter, plain);
  if (table == nullptr)
    return;
  ApplyTableStyle(*table, DefaultTable, plain);
  Restyle(ChildContainer(table, u"sidebar"), DefaultSidebar, plain);
  TContainer* players = ChildContainer(table, u"players");
  if (players == nullptr)
    return;
  ApplyTableStyle(*players, PlayersBox, plain);
  const TGameRoomConfig* room = aWindow.TableRoom();
  if (room == nullptr)
    return;
  const TTableCounts counts = CountsOf(*room, aWindow.IndividualTeamParams());
  // The hands of a team's players follow one another by the number of teams in seat order.
  const int step = counts.TeamParamsInside || counts.Teams <= 0 ? 1 : counts.Seats / counts.Teams;
  for (int i = 0; i < counts.Entries; ++i) {
    Restyle(ChildContainer(players, u"player" + IntToText(i)), DefaultPlayer, plain);
    for (int k = i; k < counts.Seats; k += step) {
      // Most hands have no such panel, for example the own one or those the card data hides, so a
      // missing name is normal. The hand is looked up again because PlayerCards takes its minimum
      // height from the card.
      if (TContainer* cards = ChildContainer(players, u"playercards" + IntToText(k)))
        ApplyTableStyle(*cards, PlayerCards,
                        MetricsOf(aWindow, HandOf(room->PlayerByRealIndex(k))));
      if (counts.Entries >= counts.Seats || step <= 0)
        break;
    }
  }
}

// The counterpart of BuildCompactTable for a turn. Table and footer are handled independently, so
// a missing table does not keep the footer from being restyled.
void ApplyCompactTableStyles(TCardTableWindow& aWindow) {
  TContainer& container = aWindow.TableContainer();
  const TTableMetrics plain = MetricsOf(aWindow, nullptr);
  const TGameRoomConfig* room = aWindow.TableRoom();
  if (TContainer* table = ChildContainer(&container, u"table")) {
    ApplyTableStyle(*table, CompactTable, plain);
    if (room != nullptr && HandOf(room->PlayerByRealIndex(0)) != nullptr) {
      const TTableCounts counts = CountsOf(*room, aWindow.IndividualTeamParams());
      for (int i = 0; i < counts.Entries; ++i)
        if (TContainer* seat = ChildContainer(table, u"player" + IntToText(i)))
          ApplyTableStyle(*seat, CompactPlayer,
                          MetricsOf(aWindow, HandOf(EntryOf(container, *room, counts, i).Seat)));
    }
  }
  // The compact footer exists only when there is an own hand, so its absence is a normal end here.
  TContainer* footer = ChildContainer(&container, u"footer");
  if (footer == nullptr)
    return;
  ApplyTableStyle(*footer, CompactFooter, plain);
  // Present only when the table was built without team entries. Its landscape size comes from the
  // card, so the own hand is passed for the metrics.
  if (TContainer* mine = ChildContainer(footer, u"my_player"))
    ApplyTableStyle(*mine, CompactMyPlayer,
                    MetricsOf(aWindow, HandOf(room != nullptr ? room->myPlayer() : nullptr)));
  Restyle(ChildContainer(footer, u"sidebar"), CompactSidebar, plain);
}

void RegisterStandardCardTables(THtScriptParser& /*engine*/) {
  // Installs the builder through which a game window gets its standard table. The adapter lives
  // only for the call; what must last is held by the window's own orientation event.
  SetStandardTableBuilder([](TGameRoomInterf& interf, uint8_t aSGI) {
    TGameRoomCardTable window(interf);
    BuildStandardCardTable(window, aSGI);
  });
}

} // namespace qev::client
