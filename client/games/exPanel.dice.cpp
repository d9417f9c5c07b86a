// Dice panels and die pictures: the panel and its items (names, captions, places, clicks, the
// focus), the cell of the die sheet a die shows and its scaling, the picture the room program
// gives instead, and the roll animation on a timer of the UI thread.
#include "client/games/exPanel.dice.h"

#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.langtext.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/lang.h"
#include "client/shell/glob.h"

#include <algorithm>
#include <limits>

namespace qev::client {

namespace {

// The UI thread the die's animation runs on: its item's window, else its data's.
platform::ui::UiRuntime* UiOf(const TDice& die) {
  if (die.item() != nullptr && die.item()->Interf() != nullptr)
    return &die.item()->Interf()->Ui();
  if (TCustomInterf* owner = die.Data().Owner())
    return &owner->Ui();
  // With neither window there is no UI thread to run a timer on, and StartRollAnimation then
  // returns false without starting.
  return nullptr;
}

TBitMapImageRef DieSheet(const TDiceExData& data) {
  TImageManager* images = data.Images();
  if (images == nullptr)
    return nullptr;
  try {
    return images->items(u"dice/white.png");
  } catch (const EImageError&) {
    return nullptr; // a package without the sheet shows its dice without pictures
  }
}

} // namespace

// --- Die pictures ----------------------------------------------------------------------------

TDieCell DieCellOf(TDiceVariety aVariety, uint64_t aCode, bool aRolling, int aTicks) {
  const bool selected = diecode::Selected(aCode);
  const int rollTop = DieSheetRollRow * DieSheetCell;
  // Selection wins over rolling, and both win over the face. The frames lie at top 5 * 112 = 560:
  // a selected die is fixed at column 2 (left 224), while a rolling die with 10 ticks left shows
  // column 10 % 6 = 4 (left 448), then column 3 at 9 ticks, so the frames run backwards as the
  // count falls.
  if (selected || aRolling) {
    // Without the max, a negative count would give a negative remainder, and so a cell left of the
    // sheet.
    const int column = selected ? 2 : std::max(aTicks, 0) % 6;
    return {true, column * DieSheetCell, rollTop};
  }
  const uint8_t value = diecode::Value(aCode);
  // A code that says the die rolls has no face to show even when aRolling is false, so it gets the
  // same still frame as a selected die.
  if (value == diecode::Rolls)
    return {true, 2 * DieSheetCell, rollTop};
  // No face: its cell would lie left of the sheet; the die stays a blank square.
  if (value < 1 || value > 6 || aVariety >= dvCustom)
    return {};
  // The column is the face less one and the row is the variety's ordinal: face 3 of the variety
  // with ordinal 1 gives left 2 * 112 = 224 and top 112.
  return {true, (value - 1) * DieSheetCell, aVariety * DieSheetCell};
}

// Scales by picking the nearest lower source pixel with integer division. At size 56, target row
// 10 reads cell row 10 * 112 / 56 = 20; at size 224, rows 10 and 11 both read cell row 5. As x and
// y stay below size, the offset never passes 111 and no neighbouring cell is touched.
TPicture16 DrawDieCell(const TPicture16& sheet, const TDieCell& cell, int size) {
  TPicture16 square = TPicture16::Blank(size, size);
  if (!cell.Drawn)
    return square;
  for (int y = 0; y < size; ++y) {
    const int sy = cell.Top + y * DieSheetCell / size;
    if (sy < 0 || sy >= sheet.Height)
      continue;
    for (int x = 0; x < size; ++x) {
      const int sx = cell.Left + x * DieSheetCell / size;
      if (sx < 0 || sx >= sheet.Width)
        continue;
      std::copy_n(sheet.At(sx, sy), 4, square.At(x, y));
    }
  }
  return square;
}

TObject* TDice::ItemObject() const {
  return fItem;
}

// Asks the script's onGetImage for a picture and hands the result, or null, to DrawDie. With
// aForce the handler runs even for a die without an item, but its picture is then dropped and null
// is returned.
TBitMapImage* TDice::UpdateImage(bool aForce) {
  if (fItem == nullptr && !aForce)
    return nullptr;
  TBitMapImage* picture = nullptr;
  if (TScriptFunc* func = fData.onGetImage.Func(); func != nullptr && func->Owner != nullptr) {
    std::vector<Variant> params{ObjectToVar(this)};
    try {
      picture =
          dynamic_cast<TBitMapImage*>(VarToObject(func->Owner->RunVarFunction(*func, params)));
    } catch (const std::exception&) {
      picture = nullptr; // the script's error is its own; the die is drawn from the sheet
    }
  }
  // Tested again after the script has run: with aForce the item may have been missing from the
  // start, and a handler that frees the item clears this pointer through the item's destructor.
  if (fItem == nullptr)
    return nullptr;
  DrawDie(picture);
  return picture;
}

void TDice::DrawDie(TBitMapImage* aPicture) {
  if (fItem == nullptr)
    return;
  // A dvCustom die never falls back to the sheet: without a script picture its item is left with
  // none. Other varieties come here only when the script supplied a picture.
  if (fVariety == dvCustom || aPicture != nullptr) {
    // The source is compared by address only, so the same script picture is not copied again on
    // each update while the item still holds its copy.
    if (aPicture != nullptr && aPicture == fItem->PictureSourceOf() && fItem->Picture())
      return;
    fItem->SetPictureSource(aPicture);
    fItem->SetPicture(aPicture != nullptr ? aPicture->Copy() : nullptr);
    return;
  }
  // A picture already in place is kept even if the die's code has changed since, so a new face
  // appears only after DropPicture.
  if (fItem->Picture())
    return;
  const TBitMapImageRef sheet = DieSheet(fData);
  if (!sheet)
    return;
  // A size of zero or less is drawn as 1, and one above MaxPictureSide is cut to that limit.
  const int size = std::clamp(fData.Size(), 1, MaxPictureSide);
  fItem->SetPicture(std::make_shared<TBitMapImage>(
      DefaultMediaClock(),
      DrawDieCell(sheet->Obj(), DieCellOf(fVariety, Code(), Rolling(), fTicks), size)));
}

void TDice::DropPicture() {
  if (fItem == nullptr)
    return;
  fItem->SetPictureSource(nullptr);
  fItem->SetPicture(nullptr);
}

// Dropping first is what forces the drawing, because UpdateImage alone leaves an existing sheet
// picture as it is. The script's onGetImage is asked again on each call, which during a roll means
// on each timer tick.
void TDice::Redraw() {
  DropPicture();
  UpdateImage(false);
}

// Returns true only when this call started the timer. During a running roll it merely replaces the
// remaining count, and a duration of zero or less leaves that count alone. A duration of 600 gives
// 600 / 150 + 1 = 5 ticks; RollTick counts them down to 0 and stops on the sixth call.
bool TDice::StartRollAnimation(int aMilliseconds) {
  if (fRollTimer) {
    if (aMilliseconds > 0)
      fTicks = aMilliseconds / RollTickMs + 1;
    return false;
  }
  platform::ui::UiRuntime* ui = UiOf(*this);
  if (ui == nullptr)
    return false;
  // The callback captures this, which holds because the die owns the timer and its destructor
  // resets it.
  fRollTimer = std::make_unique<TControlTimer>(*ui, RollTimerInterval, [this] { RollTick(); });
  // Until the face arrives and gives it a duration.
  fTicks = aMilliseconds > 0 ? aMilliseconds / RollTickMs + 1 : std::numeric_limits<int>::max();
  fRollTimer->Start();
  // Comes after fTicks is set, since the first frame is chosen from it: 5 ticks start at column 5,
  // the open-ended maximum at 2147483647 % 6 = 1.
  Redraw();
  return true;
}

void TDice::RollTick() {
  if (fTicks <= 0)
    StopRollAnimation();
  else
    --fTicks;
  // Also needed after the stop, so that the last roll frame is replaced by a picture drawn without
  // the timer.
  Redraw();
}

void TDice::StopRollAnimation() {
  // The timer's tick runs from a copy: it may free its own timer.
  fRollTimer.reset();
}

// The timer goes first because its tick uses this die. Clearing the item's pointer mirrors what
// the item's destructor does for the die, so either of the two may be freed first.
TDice::~TDice() {
  StopRollAnimation();
  if (fItem != nullptr)
    fItem->DieGone();
}

// --- What the die asks of its item -----------------------------------------------------------

bool TDice::IsCurrentItem() const {
  return fItem != nullptr && fItem->Panel().CurrentItem() == fItem;
}

bool TDice::focused() const {
  return fItem != nullptr && fItem->GetFocused();
}

void TDice::setFocus() {
  if (fItem != nullptr)
    fItem->setFocus();
}

void TDice::update() {
  UpdateImage(false);
  if (fItem != nullptr)
    fItem->update();
}

// Raises the panel flag that ClearAccessibleName lowers again when a die is clicked.
void TDice::AnnounceChange() {
  if (fItem != nullptr)
    fItem->Panel().fAnnounceNames = true;
}

std::u16string TDice::ItemText(const std::u16string& aKey) const {
  return fItem != nullptr ? fItem->LangText(aKey, g_male) : std::u16string();
}

void TDice::GiveItemBackground() {
  if (fItem != nullptr)
    fItem->SetbackgroundColor(fBackgroundColor);
}

// --- TDiceExItem -----------------------------------------------------------------------------

TDiceExItem::TDiceExItem(TDiceExPanel& aPanel, std::u16string aName, TDice* aDie)
    : TCustomExItem(aPanel, std::move(aName)), fDie(aDie) {
  clearSpacing();
  Layout().SetCachedBuffer(true);
  SetFocusable(true);
  TDiceExDataItem* set = aPanel.DiceItem();
  if (set == nullptr)
    return;
  // Equal minimum and maximum pin the item to a square with the side the set gives its dice.
  const double size = set->DiceData().Size();
  SetMinWidth(size);
  SetMaxWidth(size);
  SetMinHeight(size);
  SetMaxHeight(size);
  // Which handlers the item gets is settled once, here: an event assigned to the set later does
  // not add one to an existing item, while one removed later is caught by the Assigned check in
  // QueueSetEvent.
  if (set->onClick.Assigned())
    onClick.SetNative([this] { Clicked(); });
  // selectMode alone is enough, because a long click can toggle the selection without any script
  // handler.
  if (set->onStartLongClick.Assigned() || set->selectMode)
    onStartLongClick.SetNative([this] { LongClickStarted(); });
  if (set->onStopLongClick.Assigned())
    onStopLongClick.SetNative([this] { LongClickStopped(); });
  UpdateEventHooks();
}

TDiceExItem::~TDiceExItem() {
  if (fDie != nullptr)
    fDie->SetItem(nullptr);
}

bool TDiceExItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TDiceExItem") || TCustomExItem::InheritsFrom(className);
}

// Uses the interface's language object when there is one. Otherwise the translated text, or the
// bare key when the item has no interface, goes through GenderStr with the English declension to
// pick the form.
std::u16string TDiceExItem::LangText(const std::u16string& aKey, int aForm) const {
  auto* interf = dynamic_cast<TCustomInterf*>(Interf());
  if (interf != nullptr && interf->Lang() != nullptr)
    return interf->Lang()->Get(aKey, aForm, false);
  const std::u16string text = Interf() != nullptr ? Interf()->Translate(aKey) : aKey;
  return GenderStr(text, aForm, nullptr, TDeclension::english);
}

void TDiceExItem::SetDescription(const std::u16string& text) {
  SetAccDescription(*Obj(), text, false);
}

void TDiceExItem::update() {
  if (Panel().DataUpdating())
    return;
  SetCaption(getDefaultCaption());
}

std::u16string TDiceExItem::getPositionText() {
  VarArray place;
  // One is added to the index so that the places read aloud start at 1: the first of two dice
  // passes 1 and 2.
  place.Items = {Variant(int32_t{Panel().indexOf(this) + 1}), Variant(int32_t{Panel().Count()})};
  try {
    return FormatValues(LangText(u"out_of", g_male), place);
  } catch (const std::exception&) {
    return {}; // a language text that does not take two numbers
  }
}

// Draws only the picture stored earlier and makes none itself, so a change to the die must go
// through UpdateImage or Redraw before it can be seen. An item whose die is gone paints as its
// base class does.
void TDiceExItem::Paint(platform::ui::Canvas& canvas) {
  if (fDie == nullptr) {
    TCustomExItem::Paint(canvas);
    return;
  }
  if (TBitMapImageRef picture = Picture())
    DrawImage(picture.get(), &canvas, fDie->selected());
}

std::u16string TDiceExItem::getDefaultCaption() {
  if (fDie == nullptr)
    return {};
  const TDiceExDataItem& set = fDie->Owner();
  std::u16string prefix;
  // The selected mark is spoken only in a set with selectMode; in other sets the caption is the
  // die's own, whatever its mark.
  if (set.selectMode && fDie->selected())
    prefix = LangText(u"selected", g_neuter) + u" ";
  return prefix + fDie->caption(g_male);
}

void TDiceExItem::ToggleSelected() {
  TCustomExItem::ToggleSelected();
  if (fDie != nullptr)
    fDie->SetSelected(!fDie->selected());
}

// The event is passed as a member pointer and read from the die's set when the queue runs. A
// handler replaced in the meantime is therefore the one called, and a removed one is skipped.
void TDiceExItem::QueueSetEvent(TScriptEvent TDiceExDataItem::*aEvent) {
  if (fDie == nullptr || Interf() == nullptr)
    return;
  // The die may be gone by the time the queue runs: it is looked up by its handle then.
  const uint32_t handle = HandleOfObject(fDie);
  Interf()->Ui().Queue([handle, aEvent] {
    auto* die = dynamic_cast<TDice*>(ObjectOfHandle(handle));
    if (die == nullptr)
      return;
    const TScriptEvent& event = die->Owner().*aEvent;
    if (event.Assigned())
      event.Call({ObjectToVar(die)});
  });
}

void TDiceExItem::Clicked() {
  // The current item moves before the event is queued, so the move is already done when the
  // script's handler runs.
  Panel().SetCurrentItem(this);
  Panel().ClearAccessibleName();
  QueueSetEvent(&TDiceExDataItem::onClick);
}

void TDiceExItem::LongClickStarted() {
  Panel().SetCurrentItem(this);
  if (fDie == nullptr)
    return;
  const TDiceExDataItem& set = fDie->Owner();
  // A script handler takes the long click over completely. Only without one does the die toggle,
  // and then both selectMode and SelectByClick must be set; they are read at each press, so
  // changing them affects existing items.
  if (set.onStartLongClick.Assigned()) {
    Panel().ClearAccessibleName();
    QueueSetEvent(&TDiceExDataItem::onStartLongClick);
    return;
  }
  if (set.selectMode && set.SelectByClick)
    ToggleSelected();
}

void TDiceExItem::LongClickStopped() {
  Panel().SetCurrentItem(this);
  Panel().ClearAccessibleName();
  QueueSetEvent(&TDiceExDataItem::onStopLongClick);
}

// --- TDiceExPanel ----------------------------------------------------------------------------

TDiceExPanel::TDiceExPanel(TObject* aOwner, std::u16string aName, TDiceExDataItem* aData)
    : TCustomExPanel(aOwner, std::move(aName), aData, true) {
  if (aData != nullptr) {
    for (int i = 0; i < aData->Count(); ++i) {
      TDice* die = aData->get(i);
      if (die == nullptr)
        continue;
      // Names follow the index in the set, not the number of items made: with an empty place at
      // index 1 of three, the items are d_0 and d_2.
      auto made = std::make_unique<TDiceExItem>(*this, u"d_" + IntToText(i), die);
      TDiceExItem& item = *made;
      // The link must precede UpdateImage, which returns at once for a die without an item. Until
      // release() the unique_ptr owns the item, so an exception frees it and its destructor
      // unlinks the die.
      die->SetItem(&item);
      if (die->backgroundColor() != ExDataNoBackground)
        item.SetbackgroundColor(die->backgroundColor());
      die->UpdateImage(false);
      addChild(item);
      made.release(); // the panel owns its items
    }
    // A click on the panel itself calls the set's onClick directly, not through the queue, with a
    // null object in place of a die; a script handler has to expect that.
    onClick.SetNative([this] {
      if (TDiceExDataItem* set = DiceItem(); set != nullptr && set->onClick.Assigned())
        set->onClick.Call({Variant(static_cast<TObject*>(nullptr))});
    });
    UpdateEventHooks();
  }
  SetFocusable(true);
  // Only a named group of two or more dice gets a caption, in the plural form. EntryContext
  // returns this caption, so a panel with a single die has no group name set here to announce.
  if (!Name().empty() && aData != nullptr && aData->Count() > 1 && Interf() != nullptr) {
    auto* interf = dynamic_cast<TCustomInterf*>(Interf());
    const std::u16string text =
        interf != nullptr && interf->Lang() != nullptr
            ? interf->Lang()->Get(Name(), g_plural, false)
            : GenderStr(Interf()->Translate(Name()), g_plural, nullptr, TDeclension::english);
    SetCaption(text);
  }
}

bool TDiceExPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TDiceExPanel") || TCustomExPanel::InheritsFrom(className);
}

bool TDiceExPanel::GetFocusable() {
  return FocusableDuringPlay(fFocusableMode, DiceItem());
}

void TDiceExPanel::ClearAccessibleName() {
  fAnnounceNames = false;
  KeepGroupName();
}

std::u16string TDiceExPanel::EntryContext() {
  // Like a hand of cards, a group of dice is a group of list items that a screen reader never
  // names: the die read as the focus enters says which group it is in ("Dice: one 1 of 2").
  return Caption();
}

std::unique_ptr<TContainer> MakeDiceExPanel(TContainer& owner, const std::u16string& name,
                                            TObject* data) {
  auto* set = dynamic_cast<TDiceExDataItem*>(data);
  if (data != nullptr && set == nullptr)
    RaiseScriptError(u"Invalid aData parameter for TDiceExPanel constructor!");
  return std::make_unique<TDiceExPanel>(&owner, name, set);
}

void RegisterDiceExPanelScript(THtScriptParser& engine) {
  // The class is registered so that scripts can use items they are handed, but its Create raises
  // an error, as the panel's constructor makes one item for each die.
  RegisterScriptClass<TDiceExItem, TCustomExItem>(u"TDiceExItem", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TDiceExItem: an item is made by its dice panel");
                      })
      .Property(
          u"focusable", u"boolean", [](TDiceExItem& i) { return i.GetFocusable(); },
          [](TDiceExItem& i, bool value) { i.SetFocusable(value); });
  RegisterScriptClass<TDiceExPanel, TCustomExPanel>(u"TDiceExPanel", engine)
      .RawConstructor(
          u"Create(aOwner: TObject; aName: string; aData: TDiceExDataItem)",
          [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
             Variant& result) {
            const TScriptArgs args(slots, count);
            auto* owner =
                dynamic_cast<TContainer*>(args[0].IsEmptyOrNull() ? nullptr : VarToObject(args[0]));
            // The owner is checked before the panel is made, since both the maker and addChild
            // dereference it.
            if (owner == nullptr || owner->Obj() == nullptr)
              RaiseScriptError(InvalidPanelOwnerError);
            std::unique_ptr<TContainer> made = MakeDiceExPanel(
                *owner, args[1].ToText(), args[2].IsEmptyOrNull() ? nullptr : VarToObject(args[2]));
            // The reference is taken while made still holds the panel; after release() the pointer
            // is empty, and the result is built from this reference.
            TContainer& panel = *made;
            owner->addChild(panel);
            made.release(); // the container owns its children
            result = ObjectToVar(&panel);
          });
}

} // namespace qev::client
