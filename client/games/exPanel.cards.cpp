// Card panels and their items: the items each view mode makes (a pile's counter, a seat's
// parameters, a hand's cards), what each item says (its caption and its place), the order of a
// hand's items, the current item when a card leaves, the focus rules and the clicks handed to
// the room program on the UI queue.
#include "client/games/exPanel.cards.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.langtext.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/rooms/GameWindowHost.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.controls.h"
#include "client/services/lang.h"
#include "client/shell/glob.h"
#include "common/scoped_flag.h"

#include <algorithm>

namespace qev::client {

namespace {

// A language text of the control's window in that form (0 male .. 3 plural).
std::u16string LangText(TControl& control, const std::u16string& aKey, int aForm) {
  auto* interf = dynamic_cast<TCustomInterf*>(control.Interf());
  if (interf != nullptr && interf->Lang() != nullptr)
    return interf->Lang()->Get(aKey, aForm, false);
  const std::u16string text =
      control.Interf() != nullptr ? control.Interf()->Translate(aKey) : aKey;
  return GenderStr(text, aForm, nullptr, TDeclension::english);
}

// A language text that counts: its number form chosen for aNumber.
std::u16string NumText(TControl& control, const std::u16string& aKey, int aForm, int aNumber) {
  auto* interf = dynamic_cast<TCustomInterf*>(control.Interf());
  if (interf != nullptr && interf->Lang() != nullptr)
    return interf->Lang()->GetNum(aKey, aForm, aNumber);
  const std::u16string text =
      control.Interf() != nullptr ? control.Interf()->Translate(aKey) : aKey;
  return GenderNum(text, aForm, aNumber, nullptr, TDeclension::english);
}

std::u16string OutOf(TControl& control, int aPlace, int aCount) {
  VarArray place;
  place.Items = {Variant(int32_t{aPlace}), Variant(int32_t{aCount})};
  try {
    return FormatValues(LangText(control, u"out_of", g_male), place);
  } catch (const std::exception&) {
    return {}; // a language text that does not take two numbers
  }
}

// Outside a game room always; in one while its game is active.
bool GameAllowsFocus(const TCustomExDataItem* set) {
  if (set == nullptr)
    return true;
  const auto* game = dynamic_cast<const TGameActivity*>(set->Owner().Owner());
  return game == nullptr || game->isGameActive();
}

bool AutofocusAfterDropping() {
  return AppSettingOn(u"games", u"autofocus_after_dropping_card");
}

// The card is face down as its set shows it here.
bool FaceDown(const TCard& card) {
  bool defined = false;
  card.ReadCode(defined);
  return !defined;
}

TCardsExItem* CounterOf(TControl* aPanel) {
  auto* panel = dynamic_cast<TCardsExPanel*>(aPanel);
  return panel != nullptr ? panel->CounterItem() : nullptr;
}

} // namespace

// --- TCardsExItem ------------------------------------------------------------------------------

TCardsExItem::TCardsExItem(TCardsExPanel& aPanel, TCard* aCard, std::u16string aName)
    : TCustomExItem(aPanel, std::move(aName)), fCardHandle(aCard ? HandleOfObject(aCard) : 0) {
  clearSpacing();
  Layout().SetCachedBuffer(true);
  TCardsExDataItem* set = aPanel.CardsItem();
  if (set != nullptr) {
    fCardWidth = set->CardsData().Width;
    fCardHeight = set->CardsData().Height;
  }
  const TCardsExPanelViewMode mode = aPanel.ViewMode();
  if (aPanel.IsPile()) {
    fCardWidth += CardsCounterMargin;
    fCardHeight += CardsCounterMargin;
    SetMinWidth(fCardWidth);
    SetMaxWidth(fCardWidth);
    SetMinHeight(fCardHeight);
    SetMaxHeight(fCardHeight);
  } else if (aPanel.IsList() && aCard != nullptr) {
    SetPositionType(static_cast<int32_t>(TPositionType::Absolute));
    SetFocusable(mode == vmList);
  }
  if (set == nullptr || mode == vmPlayer || mode == vmCombinet)
    return;
  if (set->onClick.Assigned())
    onClick.SetNative([this] { Clicked(); });
  if (set->onStartLongClick.Assigned() || set->selectMode)
    onStartLongClick.SetNative([this] { LongClickStarted(); });
  if (set->onStopLongClick.Assigned())
    onStopLongClick.SetNative([this] { StopLongClick(); });
  UpdateEventHooks();
}

TCardsExItem::~TCardsExItem() {
  // The room's animations let go of the item: a flight toward it or a move of it ends here.
  if (TContainer* room = AnimationRoom(*this); room != nullptr && room->AnimationManager())
    room->AnimationManager()->RemoveControl(*this);
  if (TCard* card = Card(); card != nullptr && card->control() == this) {
    card->SetControl(nullptr);
    card->SetHidden(false);
  }
  if (!fIsCounter)
    return;
  if (CardsPanel().fCounter == this)
    CardsPanel().fCounter = nullptr;
  // The cards of a pile all point at its counter.
  if (TCardsExDataItem* set = CardsPanel().CardsItem()) {
    const TCardsExData& data = set->CardsData();
    for (int i = 0; i < data.CardCount(); ++i)
      if (TCard* card = data.pGetCard(i); card != nullptr && card->control() == this)
        card->SetControl(nullptr);
  }
}

bool TCardsExItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCardsExItem") || TCustomExItem::InheritsFrom(className);
}

TCardsExPanel& TCardsExItem::CardsPanel() const {
  return static_cast<TCardsExPanel&>(Panel());
}

TCard* TCardsExItem::Card() const {
  return fCardHandle != 0 ? dynamic_cast<TCard*>(ObjectOfHandle(fCardHandle)) : nullptr;
}

void TCardsExItem::SetCard(TCard* aCard) {
  fCardHandle = aCard != nullptr ? HandleOfObject(aCard) : 0;
}

TConfigParam* TCardsExItem::ShownParam() const {
  return fIsParam ? dynamic_cast<TConfigParam*>(BoundParam()) : nullptr;
}

bool TCardsExItem::Focused() const {
  return Obj() != nullptr && Obj()->Focused();
}

void TCardsExItem::Repaint() {
  // A card turned over or around shows its new picture; an unchanged one keeps its copy.
  if (TCard* card = Card(); card != nullptr && !card->Hidden())
    card->UpdateImage(false);
  if (Obj() != nullptr)
    Layout().Invalidate();
}

void TCardsExItem::setFocus() {
  TCardsExPanel& panel = CardsPanel();
  TCard* card = Card();
  TAnimation* flight = card != nullptr ? card->Animation().Flight() : nullptr;
  if (card != nullptr && (card->Hidden() || flight != nullptr)) {
    // The card is on its way here: the item becomes current, and the flight's end focuses it.
    panel.SetCurrentItem(this);
    if (flight != nullptr)
      flight->fManager.setFocus(&card->Animation());
    return;
  }
  if (!Visible() || !Enabled() || !GameAllowsFocus(panel.DataItem()))
    return;
  TCustomExItem::setFocus();
}

void TCardsExItem::contextPopup() {
  TCardsExPanel& panel = CardsPanel();
  panel.SetCurrentItem(this);
  TCardsExDataItem* set = panel.CardsItem();
  if (TCard* card = Card(); card != nullptr && set != nullptr && set->onFocusChanged.Assigned())
    set->onFocusChanged.Call({ObjectToVar(card)});
  TCustomExItem::contextPopup();
}

void TCardsExItem::update() {
  TCardsExPanel& panel = CardsPanel();
  if (fRefreshing || panel.DataUpdating())
    return;
  const common::ScopedFlag updating(fRefreshing, true);
  TCardsExDataItem* set = panel.CardsItem();
  TCard* card = Card();
  std::u16string prefix;
  if (card != nullptr && set != nullptr && set->selectMode && card->selected())
    prefix = LangText(*this, u"selected", g_neuter) + u" ";
  if (fIsCounter && set != nullptr) {
    const TBitMapImage* pile = set->ItemImage();
    if (pile == nullptr || pile != PictureSourceOf()) {
      SetPictureSource(pile);
      SetPicture(pile != nullptr ? pile->Copy() : nullptr);
    }
  }
  TConfigParam* param = ShownParam();
  std::u16string caption;
  THtScriptParser* script = panel.InterfScript();
  if (TScriptFunc* func = onGetCaption.Func(); func != nullptr && script != nullptr) {
    TObject* subject = param != nullptr  ? static_cast<TObject*>(param)
                       : card != nullptr ? static_cast<TObject*>(card)
                                         : static_cast<TObject*>(this);
    caption = prefix + script->RunFunction(*func, {ObjectToVar(subject)}).ToText();
  } else if (param != nullptr) {
    caption = ParamCaption(prefix);
  } else if (card != nullptr) {
    caption = prefix + getDefaultCaption();
  } else if (fIsCounter) {
    caption = CounterCaption();
  } else {
    caption = LangText(*this, u"no_data_to_show", g_male);
  }
  SetCaption(caption);
}

std::u16string TCardsExItem::CounterCaption() {
  const int count = fDataValue;
  if (count <= 0)
    return LangText(*this, u"no_cards", g_male);
  TCardsExDataItem* set = CardsPanel().CardsItem();
  TCard* top = set != nullptr ? set->Get(-1) : nullptr;
  if (top == nullptr || FaceDown(*top))
    return NumText(*this, u"num_of_cards", g_female, count);
  if (count == 1)
    return top->caption(g_male, true);
  return top->caption(g_male, true) + u" + " + NumText(*this, u"num_of_cards", g_female, count - 1);
}

std::u16string TCardsExItem::ParamCaption(const std::u16string& aPrefix) {
  TConfigParam& param = *ShownParam();
  auto* player = dynamic_cast<TPlayer*>(param.GetPlayer());
  if (param.Name() == u"name" && player != nullptr)
    return PlayerCaption(*player);
  if (param.onFormatValue.Assigned()) {
    // Until the item has its picture the caption only reserves the width of the value.
    if (!HasPicture())
      return u"***" + std::u16string(param.formattedValue(-1, true).size(), u'*') + u"***";
    return aPrefix + param.formattedValue(-1, false);
  }
  if (param.ParamType() == cpExData) {
    if (auto* cards = dynamic_cast<TCardsExDataItem*>(param.Obj())) {
      const int count = cards->GetLength();
      return count == 0 ? LangText(*this, u"no_cards", g_male)
                        : NumText(*this, u"num_of_cards", g_female, count);
    }
  }
  return aPrefix + param.formattedValue();
}

std::u16string TCardsExItem::PlayerCaption(TPlayer& aPlayer) {
  bool asObject = false;
  // A player in a team of a room of several teams is spoken in the team's form.
  if (aPlayer.Room() == nullptr || aPlayer.PublicSection() == nullptr ||
      aPlayer.SeatParam(u"team", asObject) == nullptr || aPlayer.teamGender() != g_plural)
    return aPlayer.Name();
  const std::u16string teamName = LangText(*this, u"team_name" + IntToText(aPlayer.team()), g_male);
  const auto* interf = dynamic_cast<const TGameRoomInterf*>(Interf());
  if (interf != nullptr && interf->IndividualTeamParams())
    return aPlayer.Name() + u" " + teamName;
  return teamName;
}

std::u16string TCardsExItem::getPositionText() {
  if (fIsCounter)
    return {};
  TCardsExPanel& panel = CardsPanel();
  if (Card() != nullptr)
    return OutOf(*this, panel.indexOf(this) + 1, panel.Count());
  int focusable = 0;
  for (int i = 0; i < panel.Count(); ++i)
    if (TCustomExItem* item = panel.Item(i);
        item != nullptr && item->Visible() && item->GetFocusable())
      ++focusable;
  return OutOf(*this, panel.indexOf(this), focusable);
}

void TCardsExItem::Paint(platform::ui::Canvas& canvas) {
  TCard* card = Card();
  if (card == nullptr) {
    TCustomExItem::Paint(canvas);
    return;
  }
  if (TBitMapImageRef picture = Picture())
    DrawImage(picture.get(), &canvas, card->selected());
}

std::u16string TCardsExItem::getDefaultCaption() {
  if (TCard* card = Card())
    return card->caption(g_male, true);
  return TCustomExItem::getDefaultCaption();
}

void TCardsExItem::ToggleSelected() {
  TCustomExItem::ToggleSelected();
  if (TCard* card = Card())
    card->Setselected(!card->selected());
}

bool TCardsExItem::isMoving() const {
  if (!TCustomExItem::isMoving())
    return false;
  const TCard* card = Card();
  return card == nullptr || card->Hidden();
}

void TCardsExItem::QueueSetEvent(TScriptEvent TCustomExDataItem::*aEvent) {
  TCardsExDataItem* set = CardsPanel().CardsItem();
  if (set == nullptr || Interf() == nullptr)
    return;
  // Set and card may be gone by the time the queue runs: both are looked up by their handles.
  const uint32_t setHandle = HandleOfObject(set);
  const uint32_t cardHandle = fCardHandle;
  Interf()->Ui().Queue([setHandle, cardHandle, aEvent] {
    auto* owner = dynamic_cast<TCardsExDataItem*>(ObjectOfHandle(setHandle));
    auto* card = dynamic_cast<TCard*>(ObjectOfHandle(cardHandle));
    if (owner == nullptr || card == nullptr)
      return;
    const TScriptEvent& event = owner->*aEvent;
    if (event.Assigned())
      event.Call({ObjectToVar(card)});
  });
}

void TCardsExItem::Clicked() {
  TCardsExPanel& panel = CardsPanel();
  TCardsExDataItem* set = panel.CardsItem();
  if (panel.IsPile()) {
    if (set != nullptr && set->onClick.Assigned())
      set->onClick.Call({ObjectToVar(set->Get(-1))});
    return;
  }
  if (Card() == nullptr)
    return;
  panel.SetCurrentItem(this);
  panel.ClearAccessibleName();
  QueueSetEvent(&TCustomExDataItem::onClick);
}

void TCardsExItem::LongClickStarted() {
  TCardsExPanel& panel = CardsPanel();
  panel.SetCurrentItem(this);
  TCard* card = Card();
  TCardsExDataItem* set = card != nullptr ? card->owner() : nullptr;
  if (set == nullptr)
    return;
  if (set->onStartLongClick.Assigned()) {
    panel.ClearAccessibleName();
    QueueSetEvent(&TCustomExDataItem::onStartLongClick);
    return;
  }
  if (set->selectMode && set->SelectByClick)
    ToggleSelected();
}

void TCardsExItem::StopLongClick() {
  TCardsExPanel& panel = CardsPanel();
  panel.SetCurrentItem(this);
  if (Card() == nullptr)
    return;
  panel.ClearAccessibleName();
  QueueSetEvent(&TCustomExDataItem::onStopLongClick);
}

void TCardsExItem::MakeParamItem(TConfigParam& aParam, bool aFocusable) {
  fIsParam = true;
  fTextItem = true;
  SetFocusable(aFocusable);
  TParamControl::Bind(aParam, *this);
  if (aParam.OnVisualization)
    aParam.OnVisualization(aParam, *this);
}

// --- TCardsExPanel ------------------------------------------------------------------------------

TCardsExPanel::TCardsExPanel(TObject* aOwner, std::u16string aName, TCardsExDataItem* aData,
                             TCardsExPanelViewMode aViewMode)
    : TCustomExPanel(aOwner, std::move(aName), aData, aViewMode != vmPlayer), fViewMode(aViewMode) {
  SetFocusable(aViewMode != vmNone);
  if (aViewMode != vmList)
    fFocusableMode = fmDisableForPlayer;
  if (IsPile() && aData != nullptr) {
    const TCardsExData& data = aData->CardsData();
    SetMinWidth(data.Width + CardsCounterMargin);
    SetMaxWidth(data.Width + CardsCounterMargin);
    SetMinHeight(data.Height + CardsCounterMargin);
    SetMaxHeight(data.Height + CardsCounterMargin);
  }
  if (aViewMode == vmList && aData != nullptr) {
    onClick.SetNative([this] {
      if (TCardsExDataItem* set = CardsItem(); set != nullptr && set->onClick.Assigned())
        set->onClick.Call({Variant(static_cast<TObject*>(nullptr))});
    });
    UpdateEventHooks();
  }
  if (aViewMode == vmPlayer)
    fDrawImageMode = dimCenterFloat;
}

TCardsExPanel::~TCardsExPanel() {
  // The items go while the panel is whole: they let go of their cards.
  Clear();
}

bool TCardsExPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCardsExPanel") || TCustomExPanel::InheritsFrom(className);
}

bool TCardsExPanel::Live() const {
  TCardsExDataItem* set = CardsItem();
  return set != nullptr && set->Active() && set->CardsData().GetInitialized();
}

void TCardsExPanel::SetDeckItem(TCardsExDataItem* aSet) {
  fViewMode = vmCombinet;
  TCardsExDataItem* old = CardsItem();
  // The cards of the set shown before keep no item of this panel.
  if (old != nullptr && old != aSet && old->Panel() == static_cast<TCustomExPanel*>(this))
    old->setExPanel(nullptr);
  SetDataItem(aSet, true);
}

void TCardsExPanel::DataItemGone() {
  for (int i = 0; i < Count(); ++i)
    if (auto* item = dynamic_cast<TCardsExItem*>(Child(i)))
      if (TCard* card = item->Card(); card != nullptr && card->control() == item)
        card->SetControl(nullptr);
  TCustomExPanel::DataItemGone();
}

TCardView* TCardsExPanel::AddCard(TCard& aCard) {
  return AddCard(&aCard, false);
}

void TCardsExPanel::AddCard(TObject* aCard, bool aAnimate) {
  AddCard(dynamic_cast<TCard*>(aCard), aAnimate);
}

TCardsExItem* TCardsExPanel::AddCard(TCard* aCard, bool aMakeCurrent) {
  TCardsExItem* result = nullptr;
  switch (fViewMode) {
  case vmPlayer:
    result = AddSeatItems();
    break;
  case vmList:
  case vmCombinet:
    if (aCard != nullptr)
      result = AddListItem(*aCard);
    break;
  case vmNone:
  case vmDeck:
    result = AddCounter(aCard);
    break;
  }
  if (aMakeCurrent && fViewMode != vmCombinet && result != nullptr && CurrentItem() == nullptr) {
    SetCurrentItem(result);
    if (Interf() != nullptr && Interf()->FocusControl() == this)
      Interf()->SetSoftFocusControl(result);
  }
  return result;
}

TCardsExItem* TCardsExPanel::AddSeatItems() {
  if (Count() > 0)
    return dynamic_cast<TCardsExItem*>(FirstFocusable());
  TCardsExDataItem* set = CardsItem();
  TConfigParam* own = set != nullptr ? set->Param() : nullptr;
  auto* player = own != nullptr ? dynamic_cast<TPlayer*>(own->GetPlayer()) : nullptr;
  TCardsExItem* result = nullptr;
  if (player != nullptr) {
    fPlayer = player;
    SetCaption(player->Name());
    TConfigSection* section = player->PublicSection();
    for (int i = 0; section != nullptr && i < section->Count(); ++i) {
      TConfigParam& param = section->Param(i);
      const bool isName = param.Name() == u"name";
      // The seat's own set is shown (its number of cards) whether or not the room shows the
      // parameter, unless the table shows the cards themselves: a seat of nothing but the
      // player's name would read as a placeholder.
      const bool ownCount = &param == own && !set->CardsData().playerCardsVisible;
      if (!param.Visible() && !isName && !ownCount && !(Count() == 0 && &param == own))
        continue;
      if (param.ParamType() >= cpPlayer && param.ParamType() != cpExData)
        continue;
      auto made = std::make_unique<TCardsExItem>(*this, nullptr, u"p__" + IntToText(Count()));
      TCardsExItem& item = *made;
      addChild(item);
      made.release(); // the panel owns its items
      item.MakeParamItem(param, !isName);
      if (!isName && result == nullptr)
        result = &item;
    }
    SetDataItem(nullptr, false);
    fParamOffset = Count();
  }
  if (result == nullptr) {
    const int n = Count();
    auto made = std::make_unique<TCardsExItem>(*this, nullptr, u"b__" + IntToText(n));
    result = made.get();
    addChild(*made);
    made.release();
    fParamOffset = n + 1;
  }
  return result;
}

TCardsExItem* TCardsExPanel::AddListItem(TCard& aCard) {
  if (auto* existing = dynamic_cast<TCardsExItem*>(aCard.control());
      existing != nullptr && &existing->Panel() == this)
    return existing;
  auto made =
      std::make_unique<TCardsExItem>(*this, &aCard, u"b__" + IntToText(aCard.globalIndex()));
  TCardsExItem& item = *made;
  addChild(item);
  made.release(); // the panel owns its items
  TAnimationManager* animations = FlightHere(aCard);
  aCard.SetControl(&item);
  TCardAnimation& sender = aCard.Animation();
  if (animations != nullptr && animations->senderExists(&sender, 1)) {
    // The flight draws the card when it sets off and shows the item when it lands; the hand's
    // player tells a card passed between seats from one put down in place.
    animations->setDestination(&sender, &item)->SetDestinationPlayer(SeatOf(aCard.owner()));
    return &item;
  }
  aCard.UpdateImage(false);
  return &item;
}

TAnimationManager* TCardsExPanel::FlightHere(TCard& aCard) {
  if (aCard.control() != nullptr)
    return nullptr;
  TCardAnimation& sender = aCard.Animation();
  TAnimationManager* animations = sender.Animations(true);
  // A card that left a spread hand is on its way already.
  if (animations == nullptr || animations->senderExists(&sender, 1))
    return animations;
  TCardsExDataItem* previous = aCard.prevowner();
  auto* from = previous != nullptr ? dynamic_cast<TCardsExPanel*>(previous->Panel()) : nullptr;
  if (from != nullptr && !from->IsPile())
    return animations;
  if (previous != nullptr) {
    // From a pile or a set shown nowhere, showing the side it showed there.
    const bool wasUp = aCard.LastDefined();
    const TBitMapImageRef picture = wasUp ? aCard.UpdateImage(true) : aCard.GetBackImage();
    MeasureForFlight(CounterOf(from), picture);
    animations->setSource(&sender, from, picture.get())->SetDefined(wasUp);
    return animations;
  }
  // A card new to the table leaves the main deck face down and turns over on its way.
  const TBitMapImageRef back = aCard.GetBackImage();
  auto* deck = dynamic_cast<TControl*>(sender.MainDeckPanel());
  MeasureForFlight(CounterOf(deck), back);
  animations->setSource(&sender, deck, back.get())->SetDefined(false);
  return animations;
}

TCardsExItem* TCardsExPanel::AddCounter(TCard* aCard) {
  if (fCounter == nullptr) {
    auto made = std::make_unique<TCardsExItem>(*this, nullptr, u"g__0");
    fCounter = made.get();
    fCounter->fIsCounter = true;
    // The counter stands in the middle of its pile.
    fCounter->SetAlignSelf(static_cast<int32_t>(TAlign::Center));
    addChild(*made);
    made.release();
  }
  if (aCard != nullptr) {
    fCounter->SetDataValue(fCounter->DataValue() + 1);
    aCard->SetControl(fCounter);
    // A card on its way lands on the pile.
    TCardAnimation& sender = aCard->Animation();
    if (TAnimationManager* animations = sender.Animations(false);
        animations != nullptr && animations->senderExists(&sender, 1)) {
      MeasureForFlight(fCounter, aCard->GetBackImage());
      animations->setDestination(&sender, fCounter);
    }
  }
  return fCounter;
}

TCardsExItem* TCardsExPanel::ItemOfCard(const TCard& aCard) const {
  auto* item = dynamic_cast<TCardsExItem*>(aCard.control());
  return item != nullptr && &item->Panel() == this ? item : nullptr;
}

TCard* TCardsExPanel::FocusedCard() const {
  auto* item = dynamic_cast<TCardsExItem*>(CurrentItem());
  return item != nullptr ? item->Card() : nullptr;
}

void TCardsExPanel::OrderItems() {
  TCardsExDataItem* set = CardsItem();
  std::vector<TCard*> cards;
  for (int i = 0, n = set->GetLength(); i < n; ++i)
    if (TCard* card = set->Get(i))
      cards.push_back(card);
  std::stable_sort(cards.begin(), cards.end(),
                   [](const TCard* a, const TCard* b) { return a->Index() < b->Index(); });
  bool inPlace = true;
  for (TCard* card : cards) {
    TCardsExItem* item = ItemOfCard(*card);
    if (item == nullptr)
      continue;
    if (inPlace && indexOf(item) == card->Index() + fParamOffset)
      continue;
    inPlace = false;
    item->bringToFront();
  }
}

void TCardsExPanel::Update(bool aStartAnimation) {
  TCardsExDataItem* set = CardsItem();
  const bool ready = set != nullptr && !set->Owner().Updating();
  if (ready && !fPanelUpdating && IsList()) {
    const common::ScopedFlag updating(fPanelUpdating, true);
    OrderItems();
    LayoutCards();
    if (fViewMode == vmCombinet)
      for (int i = 0; i < fParamOffset && i < Count(); ++i)
        if (auto* item = dynamic_cast<TCardsExItem*>(Child(0));
            item != nullptr && item->IsParamItem())
          item->bringToFront();
  }
  TCustomExPanel::Update(aStartAnimation);
  if (!ready)
    return;
  if (set->GetLength() > 0) {
    // The group that was empty is named by its caption again.
    if (!Description().empty())
      SetAccessibleName(Caption(), false);
    SetDescription({});
    return;
  }
  if (fViewMode == vmList) {
    const std::u16string empty = LangText(*this, u"no_cards", g_male);
    SetDescription(empty);
    // One sentence with the group's name ("On the table: no cards"), set anew so that the
    // screen reader hears the change.
    SetAccessibleName(Caption().empty() ? empty : Caption() + u": " + empty, true);
  }
}

TCardsExItem* TCardsExPanel::NextCurrentAfter(const TCard& aCard) const {
  TCardsExDataItem* set = CardsItem();
  const int n = set->GetLength();
  if (n == 0)
    return nullptr;
  const TCardView* own = aCard.control();
  const int position = aCard.Index();
  // A card the player laid leaves its set's arrays before its item goes, whenever the arrays come
  // from the serving side: the card that followed it then already stands at its place.
  const int following = set->Get(position) == &aCard ? position + 1 : position;
  for (TCard* candidate : {set->Get(following), set->Get(position - 1), set->Get(n - 1)}) {
    if (candidate == nullptr || candidate == &aCard || candidate->control() == own)
      continue;
    if (TCardsExItem* item = ItemOfCard(*candidate))
      return item;
  }
  return nullptr;
}

void TCardsExPanel::RemoveCardItem(TCard& aCard) {
  TCardsExItem* item = ItemOfCard(aCard);
  if (item == nullptr)
    return;
  const bool live = Live();
  TCustomControl* focused = Interf() != nullptr ? Interf()->FocusControl() : nullptr;
  const bool focusInside =
      live && (focused == this || (CurrentItem() != nullptr && focused == CurrentItem()) ||
               (Obj() != nullptr && CurrentItem() != nullptr && CurrentItem()->Obj() != nullptr &&
                CurrentItem()->Obj()->Focused()));
  const bool wasCurrent = CurrentItem() == item;
  TCardsExItem* next = nullptr;
  if (IsList() && live && wasCurrent)
    next = NextCurrentAfter(aCard);
  TCardAnimation& sender = aCard.Animation();
  TAnimationManager* animations = live ? sender.Animations(true) : nullptr;
  if (item == fCounter) {
    // The card leaves the pile with the picture it shows there.
    if (animations != nullptr) {
      const TBitMapImageRef picture = aCard.UpdateImage(true);
      MeasureForFlight(fCounter, picture);
      animations->setSource(&sender, fCounter, picture.get());
    }
    aCard.SetControl(nullptr);
    if (live)
      fCounter->SetDataValue(std::max(fCounter->DataValue() - 1, 0));
    return;
  }
  aCard.SetControl(nullptr);
  if (fViewMode == vmPlayer)
    return;
  if (animations != nullptr) {
    // The flight takes the item's picture and frees the item when it sets off; until then the
    // item stands aside, hidden and without its card.
    MeasureForFlight(item, aCard.GetBackImage());
    animations->setSource(&sender, item, nullptr)->SetSourcePlayer(SeatOf(aCard.owner()));
    item->SetCard(nullptr);
    item->SetFocusable(false);
    item->SetVisible(false);
  } else {
    std::unique_ptr<TCustomControl> gone(item);
    gone.reset();
  }
  if (!IsList() || !live || !wasCurrent)
    return;
  SetCurrentItem(next);
  if (!focusInside)
    return;
  // The focus stays in the hand the card left, never falling to whatever control comes next:
  // on the card that took its place with the setting, through the panel (which hands it to its
  // current card) without it or when no card is left.
  if (next != nullptr && AutofocusAfterDropping()) {
    next->setFocus();
    return;
  }
  const common::ScopedFlag refocusing(fRefocusing, true);
  setFocus();
}

bool TCardsExPanel::GetFocusable() {
  return fViewMode != vmNone && FocusableDuringPlay(fFocusableMode, DataItem());
}

void TCardsExPanel::setFocus() {
  if (!Visible() || !Enabled() || Obj() == nullptr || Obj()->Focused() ||
      !GameAllowsFocus(DataItem()))
    return;
  TCustomExPanel::setFocus();
}

void TCardsExPanel::ClearAccessibleName() {
  if (AutofocusAfterDropping()) {
    const common::ScopedFlag refocusing(fRefocusing, true);
    setFocus();
  }
  KeepGroupName();
}

std::u16string TCardsExPanel::EntryContext() {
  // A screen reader takes a group whose elements are list items for layout and never names it:
  // the element read as the focus enters says which group it is in ("My cards: ...").
  return fRefocusing ? std::u16string() : Caption();
}

} // namespace qev::client
