// The game data panel and its items: construction inside the room's containers, captions and
// their accessible names, the keys of a game table, focus arriving from outside, refresh from the
// data item and the panel's menu.
#include "client/games/exPanel.custom.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/cross_controls/speech_manager.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/services/config_manager.controls.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "client/shell/glob.system.h"
#include "common/scoped_flag.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

using platform::ui::ScAlt;
using platform::ui::ScCtrl;
using platform::ui::ScShift;

int RepeatCounter = 1;

std::u16string RepeatBlanks() {
  return std::u16string(static_cast<size_t>(std::max(RepeatCounter, 0)), u' ');
}

namespace {

constexpr int AnyModifier = ScShift | ScAlt | ScCtrl;

// An element read with its place in its group: "two of hearts 4 of 4".
std::u16string WithPlace(const std::u16string& caption, const std::u16string& place) {
  return place.empty() ? caption : caption + u" " + place;
}

constexpr int TextItemFontSize = 10;

enum class TWalkAxis { Horizontal, Vertical };
// The walking keys: the direction, forward or back, and to the edge (Home, End, PageUp,
// PageDown).
struct TNavigationKey {
  int Key;
  TWalkAxis Direction;
  bool Forward, Edge;
};
constexpr TNavigationKey NavigationKeys[] = {
    {platform::ui::VkLeft, TWalkAxis::Horizontal, false, false},
    {platform::ui::VkRight, TWalkAxis::Horizontal, true, false},
    {platform::ui::VkHome, TWalkAxis::Horizontal, false, true},
    {platform::ui::VkEnd, TWalkAxis::Horizontal, true, true},
    {platform::ui::VkUp, TWalkAxis::Vertical, false, false},
    {platform::ui::VkDown, TWalkAxis::Vertical, true, false},
    {platform::ui::VkPrior, TWalkAxis::Vertical, false, true},
    {platform::ui::VkNext, TWalkAxis::Vertical, true, true},
};

// Routes the native window's keys and focus to the toolkit control.
template <typename C> void RouteNative(C& control, TQevLayout& native) {
  native.OnKey = [&control](platform::ui::Control& c, int& key, platform::ui::KeyPhase phase) {
    const int shift = c.OwnerForm().KeyModifiers();
    if (phase == platform::ui::KeyPhase::Down)
      control.KeyDown(key, shift);
    else
      control.KeyUp(key, shift);
  };
}

// Only the mouse goes to the click detector: the keys of game panels keep their own routes.
void HookMouse(TPanel& control, bool hook) {
  if (!hook) {
    control.Layout().OnMouse = nullptr;
    return;
  }
  control.Layout().OnMouse = [&control](platform::ui::Control&, const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Down) {
      control.objMouseDown(true);
    } else if (e.action == platform::ui::MouseAction::Up) {
      control.objClick();
      control.objMouseUp(true);
    }
  };
}

TScrollBox* EnclosingScrollBox(const TCustomControl& control) {
  for (TCustomControl* c = control.Owner(); c; c = c->Owner())
    if (auto* box = dynamic_cast<TScrollBox*>(c))
      return box;
  return nullptr;
}

TContainer* InterfaceRoot(const TCustomControl& control) {
  return dynamic_cast<TContainer*>(control.Interf());
}

// The widest first text item of the game data panels under `container`.
double WidestTextItem(const TContainer& container) {
  double widest = 0;
  for (int i = 0; i < container.Count(); ++i) {
    TCustomControl* child = container.Child(i);
    auto* box = dynamic_cast<TContainer*>(child);
    if (!box)
      continue;
    if (child->Kind() == TControlKind::GameDataPanel && box->Count() > 0 &&
        box->Child(0)->Kind() == TControlKind::TextItem) {
      const double w = box->Child(0)->MinWidth();
      if (std::isfinite(w) && w < 1e20)
        widest = std::max(widest, w);
      continue;
    }
    widest = std::max(widest, WidestTextItem(*box));
  }
  return widest;
}

// The control of the toolkit under `container` whose native control is `native`; nil when none
// is (the form's own controls).
TCustomControl* ControlOfNative(const TContainer& container, const platform::ui::Control& native) {
  for (int i = 0; i < container.Count(); ++i) {
    TCustomControl* child = container.Child(i);
    if (child->Obj() == &native)
      return child;
    if (auto* box = dynamic_cast<const TContainer*>(child))
      if (TCustomControl* found = ControlOfNative(*box, native))
        return found;
  }
  return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The item

TCustomExItem::TCustomExItem(TCustomExPanel& aPanel, std::u16string aName)
    : TPanel(&aPanel, std::move(aName), true), fPanel(aPanel) {
  TQevLayout& native = Layout();
  native.SetBufferedChildrens(false);
  native.SetCachedBuffer(aPanel.DataItem() && aPanel.DataItem()->CachedBuffer());
  // The panel is the window's one stop; its elements take the focus only from the panel's keys,
  // so Tab from the window's other controls never lands inside it.
  native.SetTabStop(false);
  if (const int32_t color = aPanel.GetbackgroundColor(); color >= 0 && color < ColorCount)
    SetbackgroundColor(color);
  SetAccRole(native, ROLE_SYSTEM_LISTITEM);
  RouteNative(*this, native);
  native.OnFocusIn = [this](TQevControl&) { FocusIn(); };
  native.OnPaint = [this](TQevControl&, Canvas& canvas, TRect) { Paint(canvas); };
}

TCustomExItem::~TCustomExItem() {
  fPanel.ItemGone(*this);
  if (Obj()) {
    Layout().OnKey = nullptr;
    Layout().OnFocusIn = nullptr;
    Layout().OnPaint = nullptr;
    Layout().OnMouse = nullptr;
  }
}

bool TCustomExItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomExItem") || TPanel::InheritsFrom(className);
}

TObject* TCustomExItem::BoundParam() const {
  auto* link = dynamic_cast<TParamControl*>(fConfigParam);
  return link ? link->Param() : nullptr;
}

void TCustomExItem::update() {
  if (fUpdating || fPanel.DataUpdating())
    return;
  const common::ScopedFlag refreshing(fUpdating, true);
  std::u16string caption;
  THtScriptParser* script = fPanel.InterfScript();
  if (TScriptFunc* func = onGetCaption.Func(); func && script) {
    TObject* param = BoundParam();
    caption = script->RunFunction(*func, {ObjectToVar(param ? param : this)}).ToText();
  } else {
    caption = getDefaultCaption();
  }
  SetCaption(caption);
}

std::u16string TCustomExItem::getDefaultCaption() {
  return WidgetTranslate(*this, u"hidden_card");
}

void TCustomExItem::SetCaption(const std::u16string& text) {
  std::u16string caption = text;
  if (!fTextItem) {
    fCaption = std::move(caption);
  } else {
    auto* param = dynamic_cast<TConfigParam*>(BoundParam());
    const bool name = param && SameText(param->Name(), u"name");
    if (name && !caption.empty())
      caption += u':';
    if (caption != fCaption && !fPicture) {
      platform::ui::Bitmap scratch(1, 1);
      platform::ui::Canvas measure(scratch);
      measure.FontSize = TextItemFontSize;
      const std::string utf8 = common::Utf16ToUtf8(caption);
      const int w = measure.TextWidth(utf8) + 2, h = measure.TextHeight() + 2;
      fPicture = std::make_shared<TBitMapImage>(DefaultMediaClock(), w, h);
      double width = w;
      TContainer* root = name ? InterfaceRoot(*this) : nullptr;
      // Every name label takes the widest one's width, this one's included, whichever came
      // first.
      if (root)
        width = std::max(width, WidestTextItem(*root));
      SetMinWidth(width);
      SetMaxWidth(width);
      if (root)
        TContainer::alignExItemWidths(*root, width);
      SetMinHeight(h);
      SetMaxHeight(h);
    }
    fCaption = std::move(caption);
    DrawTextPicture();
    Layout().Invalidate();
  }
  SetAccessibleName(fCaption, fCaption != fAccName && fPanel.fAnnounceNames);
  fAccName = fCaption;
}

void TCustomExItem::SetAccessibleName(const std::u16string& text, bool announce) {
  SetAccName(*Obj(), text, announce);
}

void TCustomExItem::Paint(platform::ui::Canvas& canvas) {
  if (fPicture)
    DrawImage(fPicture.get(), &canvas, false);
}

void TCustomExItem::SetPicture(TBitMapImageRef picture) {
  fPicture = std::move(picture);
  Layout().Invalidate();
}

void TCustomExItem::SetMoving(bool value) {
  if (fMoving == value)
    return;
  fMoving = value;
  Layout().Invalidate();
}

bool TCustomExItem::GetFocusable() {
  return fFocusable && !isMoving();
}

void TCustomExItem::LongClick() {
  if (fPanel.HasMenu()) {
    fPanel.LongClick();
    return;
  }
  TPanel::LongClick();
}

void TCustomExItem::setFocus() {
  // The room program asked for this element: it hears of it even when it was current already.
  fPanel.SetCurrentItem(this, TCustomExPanel::TFocusReport::Always);
  Obj()->SetFocus();
}

void TCustomExItem::KeyDown(int& key, int shift) {
  // Enter belongs to the element itself (its click); the panel walks and acts for all others.
  if (key == platform::ui::VkReturn) {
    TControl::KeyDown(key, shift);
    return;
  }
  fPanel.KeyDown(key, shift);
}

void TCustomExItem::KeyUp(int& key, int shift) {
  if (key == platform::ui::VkReturn) {
    TControl::KeyUp(key, shift);
    return;
  }
  fPanel.KeyUp(key, shift);
}

void TCustomExItem::UpdateEventHooks() {
  HookMouse(*this, NeedsEventHooks(*this) || fPanel.HasMenu());
}

void TCustomExItem::FocusIn() {
  if (fPanel.DataInitialized() && fPanel.GetFocusable() && Interf())
    Interf()->SetSoftFocusControl(&fPanel);
}

// ---------------------------------------------------------------------------------------------
// The panel

TCustomExPanel::TCustomExPanel(TObject* aOwner, std::u16string aName, TCustomExDataItem* aData,
                               bool aBind)
    : TPanel(aOwner, std::move(aName)), fDataItem(aData) {
  if (aBind && aData) {
    aData->setExPanel(this);
    fBound = true;
  }
  fDrawImageMode = aData ? aData->GetdrawImageMode() : dimCenter;
  if (aData && aData->GetbackgroundColor() != ExDataNoBackground)
    SetbackgroundColor(aData->GetbackgroundColor());
  fCaption = Name().empty() ? std::u16string() : WidgetTranslate(*this, Name());
  TQevLayout& native = Layout();
  native.SetTabStop(true);
  SetAccRole(native, ROLE_SYSTEM_GROUPING);
  SetAccName(native, fCaption, false);
  RouteNative(*this, native);
  native.OnFocusIn = [this](TQevControl&) { FocusIn(); };
}

TCustomExPanel::~TCustomExPanel() {
  // The items go while the panel is whole: each tells it that it goes.
  Clear();
  fCurrentItem = nullptr;
  // A bound item tells its panel when it goes or takes another, so it is alive here; an unbound
  // one is not asked at all.
  if (fDataItem && fBound)
    fDataItem->PanelGone(this);
  if (Obj()) {
    Layout().OnKey = nullptr;
    Layout().OnFocusIn = nullptr;
  }
}

bool TCustomExPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomExPanel") || TPanel::InheritsFrom(className);
}

TExPanelHost* TCustomExPanel::Host() const {
  return dynamic_cast<TExPanelHost*>(Interf());
}

THtScriptParser* TCustomExPanel::InterfScript() const {
  if (TExPanelHost* host = Host())
    return host->InterfScript();
  auto* interf = dynamic_cast<TCustomInterf*>(Interf());
  return interf ? interf->Scripter() : nullptr;
}

bool TCustomExPanel::DataUpdating() const {
  return fDataItem && fDataItem->Owner().Updating();
}

bool TCustomExPanel::DataInitialized() const {
  return fDataItem && fDataItem->Owner().GetInitialized();
}

void TCustomExPanel::Beep() {
  if (TExPanelHost* host = Host()) {
    host->Beep();
    return;
  }
  ShellSystem().Beep();
}

void TCustomExPanel::SetDataItem(TCustomExDataItem* aData, bool aBind) {
  if (fDataItem == aData && fBound == (aBind && aData))
    return;
  if (fDataItem && fBound)
    fDataItem->PanelGone(this);
  fDataItem = aData;
  fBound = aBind && aData;
  if (fBound)
    aData->setExPanel(this);
}

bool FocusableDuringPlay(TFocusableMode aMode, const TCustomExDataItem* aData) {
  if (aMode == fmDisableForAll)
    return false;
  if (aMode != fmDisableForPlayer || !AppSettingOn(u"games", u"limit_focused_areas"))
    return true;
  TCustomRoomInterf* room = aData != nullptr ? aData->Owner().RoomOwner() : nullptr;
  const auto* game = room != nullptr ? dynamic_cast<TGameRoomConfig*>(room->Room()) : nullptr;
  if (game == nullptr || !game->isStarted())
    return true;
  const TPlayer* me = game->myPlayer();
  return me == nullptr || me->isLoser();
}

TCustomExItem* TCustomExPanel::Item(int index) const {
  return dynamic_cast<TCustomExItem*>(Child(index));
}

TCustomExItem* TCustomExPanel::FirstFocusable() const {
  for (int i = 0; i < Count(); ++i)
    if (auto* item = Item(i); item && IsFocusable(item))
      return item;
  return nullptr;
}

void TCustomExPanel::ItemGone(TCustomExItem& item) {
  if (fCurrentItem == &item)
    fCurrentItem = nullptr;
}

void TCustomExPanel::FocusChanged(TCustomExItem* item) {
  if (fDataItem && fDataItem->onFocusChanged.Assigned())
    fDataItem->onFocusChanged.Call({ObjectToVar(item)});
}

void TCustomExPanel::SetCurrentItem(TCustomExItem* item, TFocusReport report) {
  if (item == fCurrentItem && report == TFocusReport::WhenChanged)
    return;
  fCurrentItem = item;
  FocusChanged(item);
}

void TCustomExPanel::SetDrawImageMode(TDrawImageMode aMode) {
  fDrawImageMode = aMode;
  for (int i = 0; i < Count(); ++i)
    if (TCustomExItem* item = Item(i))
      item->Layout().Invalidate();
}

void TCustomExPanel::SetCaption(const std::u16string& text) {
  fCaption = text;
  SetAccessibleName(text, true);
}

void TCustomExPanel::SetDescription(const std::u16string& text) {
  fDescription = text;
  SetAccValue(*Obj(), text);
}

void TCustomExPanel::SetAccessibleName(const std::u16string& text, bool announce) {
  SetAccName(*Obj(), text, announce);
}

void TCustomExPanel::ClearAccessibleName() {
  SetAccessibleName({}, false);
}

void TCustomExPanel::KeepGroupName() {
  // A screen reader names no group of list items as its elements take the focus, so the group's
  // name is heard only when the panel itself takes it (a card laid): an empty one was read as a
  // bare "panel".
  SetAccessibleName(fCaption, false);
}

void TCustomExPanel::KeyDown(int& key, int shift) {
  using namespace platform::ui;
  if (key == VkTab && (shift & (ScAlt | ScCtrl))) {
    TPanel::KeyDown(key, shift);
    return;
  }
  const bool walk = key == VkEnd || key == VkHome || key == VkLeft || key == VkRight;
  if (Count() == 0 && walk) {
    key = 0;
    Beep();
    fCurrentItem = nullptr;
    ++RepeatCounter;
    Obj()->SetFocus();
    SetAccessibleName(RepeatBlanks() + WidgetTranslate(*this, u"no_cards"), true);
    return;
  }
  if (key == VkReturn || key == VkSpace) {
    ClearAccessibleName();
    const TCustomExDataItem* data = fCurrentItem ? fCurrentItem->Panel().DataItem() : nullptr;
    if (key == VkSpace && data && data->selectMode && data->SelectByClick) {
      key = 0;
      fCurrentItem->ToggleSelected();
      return;
    }
    if (fCurrentItem) {
      key = 0;
      fCurrentItem->Click();
      return;
    }
    TPanel::KeyDown(key, shift);
    return;
  }
  for (const TNavigationKey& nav : NavigationKeys) {
    if (nav.Key != key)
      continue;
    const bool handled = nav.Direction == TWalkAxis::Horizontal
                             ? NavigateHorizontal(shift, nav.Forward, nav.Edge)
                             : NavigateVertical(shift, nav.Forward, nav.Edge);
    if (handled)
      key = 0;
    else
      TPanel::KeyDown(key, shift);
    return;
  }
  if (key == VkTab) {
    // Tab leaves the panel by the window's own order of its tab stops, in which the panel is one:
    // the toolkit's tree of the window need not hold the window's other controls (a room's chat
    // edit and history are the form's own), and a search of that tree alone came back to the
    // panel.
    key = 0;
    TabOut((shift & ScShift) == 0);
    return;
  }
  TPanel::KeyDown(key, shift);
}

void TCustomExPanel::Edge(TCustomExItem& current) {
  Beep();
  ++RepeatCounter;
  if (!current.GetFocused())
    current.Obj()->SetFocus();
  const std::u16string again =
      RepeatBlanks() + WithPlace(current.Caption(), current.getPositionText());
  current.SetAccessibleName(again, true);
  // A screen reader leaves the new name of the element it is on unsaid (it hears no name change
  // of a list item): the element is told again through the speech, like any announcement.
  if (TSpeech* speech = ClientSpeech()) {
    speech->Cancel();
    speech->Text(again, true, 0);
  }
}

bool TCustomExPanel::NavigateHorizontal(int shift, bool forward, bool edge) {
  if (shift & AnyModifier)
    return false;
  if (!fCurrentItem) {
    if (Count() > 0)
      fCurrentItem = FirstFocusable();
    if (!fCurrentItem)
      return true;
  }
  ClearAccessibleName();
  TCustomExItem* current = fCurrentItem;
  TCustomControl* target = nullptr;
  if (edge && forward) {
    target = Child(Count() - 1);
    if (!IsFocusable(target))
      target = prevFocusable(target, true, true);
  } else if (edge) {
    target = FirstFocusable();
  } else {
    target = forward ? nextFocusable(current, true, true) : prevFocusable(current, true, true);
  }
  auto* item = dynamic_cast<TCustomExItem*>(target);
  const int from = indexOf(current), to = item ? indexOf(item) : -1;
  if (!item || !IsFocusable(item) || to < 0 || (forward ? to <= from : to >= from)) {
    Edge(*current);
    return true;
  }
  item->SetAccessibleName(RepeatBlanks() + item->Caption(), false);
  SetCurrentItem(item);
  item->Obj()->SetFocus();
  RepeatCounter = 1;
  return true;
}

bool TCustomExPanel::FocusBeyond(bool forward) {
  TCustomControl* target =
      forward ? nextFocusable(this, false, false) : prevFocusable(this, false, false);
  auto* control = dynamic_cast<TControl*>(target);
  if (!control || control == this)
    return false;
  control->setFocus();
  if (Interf())
    Interf()->SetSoftFocusControl(control);
  return true;
}

bool TCustomExPanel::NavigateVertical(int shift, bool forward, bool /*edge*/) {
  if (shift & AnyModifier)
    return false;
  FocusBeyond(forward);
  return true;
}

void TCustomExPanel::focusNext() {
  FocusOnward(true);
}

void TCustomExPanel::focusPrev() {
  FocusOnward(false);
}

bool TCustomExPanel::FocusActionButton() {
  // While the action button has something to say, leaving the table goes to it.
  if (TExPanelHost* host = Host(); host && host->ShownActionButton()) {
    host->ShownActionButton()->setFocus();
    return true;
  }
  return false;
}

void TCustomExPanel::TabOut(bool forward) {
  if (FocusActionButton())
    return;
  platform::ui::Form& form = Obj()->OwnerForm();
  form.FocusNextFrom(*Obj(), !forward);
  // A control of the toolkit that the focus went to is where the window comes back to.
  const platform::ui::Control* focused = form.FocusedControl();
  TContainer* root = InterfaceRoot(*this);
  if (focused != nullptr && root != nullptr && Interf() != nullptr)
    if (TCustomControl* control = ControlOfNative(*root, *focused))
      Interf()->SetSoftFocusControl(control);
}

void TCustomExPanel::FocusOnward(bool forward) {
  if (FocusActionButton())
    return;
  if (FocusBeyond(forward))
    return;
  if (forward)
    TPanel::focusNext();
  else
    TPanel::focusPrev();
}

void TCustomExPanel::FocusIn() {
  // A panel that takes no focus is never given it by the window layer, so focus arriving here
  // is always meant for the panel's elements.
  if (fCurrentItem && indexOf(fCurrentItem) < 0)
    fCurrentItem = nullptr;
  if (!fCurrentItem)
    fCurrentItem = FirstFocusable();
  const std::u16string context = EntryContext();
  // A group with nothing in it says so after its name, as one sentence ("My cards: no cards").
  SetAccessibleName(!fCurrentItem && !context.empty() && !fDescription.empty()
                        ? context + u": " + fDescription
                        : fCaption,
                    false);
  if (fCurrentItem) {
    const std::u16string name =
        fKeyboardNavigationMode == knm2D
            ? fCurrentItem->Caption()
            : TrimStr(WithPlace(fCurrentItem->Caption(), TrimStr(fCurrentItem->getPositionText())));
    fCurrentItem->SetAccessibleName(context.empty() ? name : context + u": " + name, false);
    fCurrentItem->Obj()->SetFocus();
  }
  if (DataInitialized() && Interf())
    Interf()->SetSoftFocusControl(this);
  if (TScrollBox* box = EnclosingScrollBox(*this))
    box->ScrollInView(*this);
}

void TCustomExPanel::Update(bool aStartAnimation) {
  if (fUpdating || DataUpdating())
    return;
  const common::ScopedFlag refreshing(fUpdating, true);
  for (int i = 0; i < Count(); ++i)
    if (TCustomExItem* item = Item(i))
      item->update();
  // A panel without data (a player's seat shows parameters, not a set) has nothing to wait for.
  if (fDataItem == nullptr || DataInitialized()) {
    if (TContainer* root = InterfaceRoot(*this); root && root->FlexBox()) {
      // New item sizes can move any control of the window, not only this panel's items: every
      // control is placed again, or the others keep boxes of the layout before.
      // The root keeps the bounds its window gave it.
      const auto placeBelowRoot = [root] {
        for (int i = 0; i < root->Count(); ++i)
          if (!TContainer::placeChildren(*root->Child(i)))
            return false;
        return true;
      };
      root->FlexBox()->CalculateLayout();
      for (int pass = 0; !placeBelowRoot() && pass < MaxExtraLayoutPasses; ++pass)
        root->FlexBox()->CalculateLayout();
    }
  }
  if (fDataItem && fDataItem->Engine())
    fDataItem->Engine()->UpdateData();
  if (!aStartAnimation)
    return;
  if (TExPanelHost* host = Host())
    host->StartInterfaceAnimations();
  else if (auto* gui = dynamic_cast<TGuiInterf*>(Interf()))
    TGuiInterf::StartInterfaceAnimations(*gui);
}

TMenuItemList* TCustomExPanel::Menu() {
  EnsurePopupMenu();
  for (int i = 0; i < Count(); ++i)
    if (TCustomExItem* item = Item(i))
      item->UpdateEventHooks();
  UpdateEventHooks();
  return TPanel::Menu();
}

void TCustomExPanel::UpdateEventHooks() {
  HookMouse(*this, NeedsEventHooks(*this));
}

} // namespace qev::client
