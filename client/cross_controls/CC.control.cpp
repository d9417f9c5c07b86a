// The control base: construction and destruction order, native parenting, moving between
// containers, sizes and flex properties, focus order and announcements. The click detector is in
// CC.control.clicks.cpp, the script binding in CC.control.script.cpp.
#include "client/cross_controls/CC.control.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qev::client {

namespace {

// Turns layout and script lengths into native integer bounds, rounding toward zero: 12.9 gives 12
// and -12.9 gives -12. NaN becomes 0 and values outside the int range are clamped first, because
// casting such a double to int is undefined behaviour.
int Truncated(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return 2147483647;
  if (value <= -2147483648.0)
    return -2147483647 - 1;
  return static_cast<int>(value);
}

float Unset() {
  return FlexUndefined;
}

} // namespace

// --- TCustomControl -------------------------------------------------------------------------

TCustomControl::TCustomControl(TObject* aOwner) {
  // An owner that is null or not a TCustomControl leaves both the owner and the interface null, so
  // later code has to test fInterf. The interface is copied once; changing the owner's afterwards
  // does not reach this control.
  if (auto* owner = dynamic_cast<TCustomControl*>(aOwner)) {
    fOwner = owner;
    fInterf = owner->fInterf;
  }
  // fOwnNode holds the node's lifetime, while fFlexBox is only a pointer to it. After TakeOwnNode
  // the first is empty and the second still points at the node in its new holder, which is how the
  // destructor tells the two states apart.
  fOwnNode = TFlexBox::Create();
  fFlexBox = fOwnNode.get();
}

TCustomControl::~TCustomControl() {
  // A node still attached to the owner's node leaves it (a control freed without TControl's
  // destruction, or before a container took it).
  if (fFlexBox && !fOwnNode && fFlexBox->Parent())
    fFlexBox->Parent()->Remove(fFlexBox);
  fFlexBox = nullptr;
  FreeObj();
}

bool TCustomControl::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomControl") || TObject::InheritsFrom(className);
}

// The field is cleared before anything else happens, so a second call returns at once. That
// matters because TControl's destructor calls this and the base destructor calls it again.
void TCustomControl::FreeObj() {
  if (!fObj)
    return;
  platform::ui::Control* obj = fObj;
  fObj = nullptr;
  obj->SetParent(nullptr);
  // Native windows still under this one belong to other controls (their own children went
  // first): they lose their parent, as the platform's windows do, and live on with their owners.
  while (!obj->Children().empty())
    obj->Children().back()->SetParent(nullptr);
  obj->OwnerForm().Destroy(*obj);
}

void TCustomControl::AdoptNode(std::unique_ptr<TFlexBox> node) {
  fOwnNode = std::move(node);
  fFlexBox = fOwnNode.get();
}

TContainer* TCustomControl::OwnerContainer() const {
  return dynamic_cast<TContainer*>(fOwner);
}

double TCustomControl::GetWidth() {
  return fObj ? fObj->Bounds().width : 0.0;
}

double TCustomControl::GetHeight() {
  return fObj ? fObj->Bounds().height : 0.0;
}

// Passing null is what clears fInitialized and makes the next non-null parent count again. The
// flag is set even when there is no native control yet.
void TCustomControl::SetParent(platform::ui::Control* parent) {
  if (fInitialized && parent)
    return;
  if (fObj)
    fObj->SetParent(parent);
  fInitialized = parent != nullptr;
}

// The style is copied while the old node is still attached to the owner's node; only then are both
// references to it dropped. A node attached anywhere else passes no style on, and the control
// starts in the target with a default one.
void TCustomControl::SetParent(TContainer* target) {
  TContainer* owner = OwnerContainer();
  // Nothing has been changed at this point, so a move without a target, or from an owner without a
  // child list, leaves the control where it was.
  if (!target || !owner || !owner->HasChildList())
    return;
  auto node = TFlexBox::Create();
  if (fFlexBox && fFlexBox->Parent() == owner->FlexBox()) {
    node->CopyStyle(*fFlexBox);
    owner->FlexBox()->Remove(fFlexBox);
  }
  fFlexBox = nullptr;
  fOwnNode.reset();
  owner->Delete(this);
  // The fresh node has to be in place before the target takes the control, since the control has
  // had none since the old one was dropped.
  AdoptNode(std::move(node));
  target->addChild(*this);
  fOwner = target;
  // The first native parent sticks, so without this reset the next call would return early and
  // leave the control under the old container's window. The cast selects the native overload; a
  // bare nullptr would be ambiguous.
  SetParent(static_cast<platform::ui::Control*>(nullptr));
  SetParent(target->Obj());
}

bool TCustomControl::Enabled() const {
  return fObj && fObj->Enabled();
}

void TCustomControl::SetEnabled(bool value) {
  if (fObj && fObj->Enabled() != value)
    fObj->SetEnabled(value);
}

bool TCustomControl::Visible() const {
  return fObj && fObj->Visible();
}

void TCustomControl::SetVisible(bool value) {
  if (fObj && fObj->Visible() != value)
    fObj->SetVisible(value);
  // Always, so that a hidden control takes no room even when the native one was hidden already.
  if (fFlexBox)
    fFlexBox->SetDisplay(value ? TDisplay::Flex : TDisplay::None);
}

double TCustomControl::CalculatedWidth() const {
  return fObj ? fObj->Bounds().width : 0.0;
}

double TCustomControl::CalculatedHeight() const {
  return fObj ? fObj->Bounds().height : 0.0;
}

// Reads all four bounds, replaces the one that the member pointer selects and writes them back, so
// the other three survive. SetWidth(120.7) changes only the width, to 120. Without a native
// control the value is dropped.
void TCustomControl::SetNativeBound(int platform::ui::Rect::*field, double value) {
  if (!fObj)
    return;
  platform::ui::Rect bounds = fObj->Bounds();
  bounds.*field = Truncated(value);
  fObj->SetBounds(bounds);
}

void TCustomControl::SetWidth(double value) {
  SetNativeBound(&platform::ui::Rect::width, value);
}

void TCustomControl::SetHeight(double value) {
  SetNativeBound(&platform::ui::Rect::height, value);
}

double TCustomControl::Left() const {
  return fObj ? fObj->Bounds().left : 0.0;
}

double TCustomControl::Top() const {
  return fObj ? fObj->Bounds().top : 0.0;
}

void TCustomControl::SetLeft(double value) {
  SetNativeBound(&platform::ui::Rect::left, value);
}

void TCustomControl::SetTop(double value) {
  SetNativeBound(&platform::ui::Rect::top, value);
}

// The layout properties of a control that Delete detached (it has no node meanwhile) read as
// unset and ignore writes.
int32_t TCustomControl::PositionType() const {
  return fFlexBox ? static_cast<int32_t>(fFlexBox->GetPositionType()) : 0;
}

void TCustomControl::SetPositionType(int32_t value) {
  if (fFlexBox)
    fFlexBox->SetPositionType(static_cast<TPositionType>(value));
}

double TCustomControl::FlexGrow() const {
  return fFlexBox ? fFlexBox->GetFlexGrow() : 0.0;
}

// A positive grow factor also switches autosizing off through the virtual setter. Zero or a
// negative factor does not switch it back on.
void TCustomControl::SetFlexGrow(double value) {
  if (!fFlexBox)
    return;
  fFlexBox->SetFlexGrow(static_cast<float>(value));
  if (value > 0)
    SetAutosize(false);
}

double TCustomControl::FlexShrink() const {
  return fFlexBox ? fFlexBox->GetFlexShrink() : 0.0;
}

void TCustomControl::SetFlexShrink(double value) {
  if (fFlexBox)
    fFlexBox->SetFlexShrink(static_cast<float>(value));
}

double TCustomControl::FlexBasis() const {
  return fFlexBox ? fFlexBox->GetFlexBasis() : FlexUndefined;
}

void TCustomControl::SetFlexBasis(double value) {
  if (fFlexBox)
    fFlexBox->SetFlexBasis(static_cast<float>(value));
}

// Generates the getter and setter of one size limit. Zero, negative values and NaN all fail the
// test and are stored as undefined, which removes the limit: SetMaxWidth(80) caps at 80,
// SetMaxWidth(0) lifts the cap.
#define QEV_LIMIT_PROPERTY(Name)                                                                  \
  double TCustomControl::Name() const { return fFlexBox ? fFlexBox->Get##Name() : FlexUndefined; } \
  void TCustomControl::Set##Name(double value) {                                                  \
    if (fFlexBox)                                                                                 \
      fFlexBox->Set##Name(value > 0 ? static_cast<float>(value) : Unset());                       \
  }
QEV_LIMIT_PROPERTY(MinWidth)
QEV_LIMIT_PROPERTY(MaxWidth)
QEV_LIMIT_PROPERTY(MinHeight)
QEV_LIMIT_PROPERTY(MaxHeight)
#undef QEV_LIMIT_PROPERTY

double TCustomControl::Margin(TEdge edge) const {
  return fFlexBox ? fFlexBox->GetMargin(edge) : FlexUndefined;
}

// Unlike the size limits, zero is kept here as a real margin; only negative values and NaN make
// the edge undefined.
void TCustomControl::SetMargin(TEdge edge, double value) {
  if (fFlexBox)
    fFlexBox->SetMargin(edge, value >= 0 ? static_cast<float>(value) : Unset());
}

int32_t TCustomControl::AlignSelf() const {
  return fFlexBox ? static_cast<int32_t>(fFlexBox->GetAlignSelf()) : 0;
}

void TCustomControl::SetAlignSelf(int32_t value) {
  if (fFlexBox)
    fFlexBox->SetAlignSelf(static_cast<TAlign>(value));
}

int32_t TCustomControl::Direction() const {
  return fFlexBox ? static_cast<int32_t>(fFlexBox->GetDirection()) : 0;
}

void TCustomControl::SetDirection(int32_t value) {
  if (fFlexBox)
    fFlexBox->SetDirection(static_cast<TDirection>(value));
}

// --- TControl -------------------------------------------------------------------------------

TControl::TControl(TObject* aOwner, std::u16string aName) : TCustomControl(aOwner) {
  SetName(aName);
}

namespace {

// The controls with a pop-up menu by their native controls: the form's keys find the menu of
// the control that has the focus (UI thread only).
std::unordered_map<const platform::ui::Control*, TControl*>& MenuOwners() {
  static std::unordered_map<const platform::ui::Control*, TControl*> owners;
  return owners;
}

} // namespace

TControl::~TControl() {
  // The timers go before the rest, because a callback that holds this pointer must not run on a
  // half-destroyed control.
  fClickTimer.reset();
  stopAnnouncementTimer();
  if (fConfigParam)
    fConfigParam->ControlGone(*this);
  fConfigParam = nullptr;
  // The script handler runs while the control still has its owner, native control, node and menu,
  // so it can still read them.
  onDestroy.AsNotifyEvent(*this);
  // The entry is erased only if it still names this control, as a later control may have
  // registered under the same native address. It goes before the menus do, so that a lookup cannot
  // reach a dying control.
  if (const auto mine = MenuOwners().find(fMenuNative);
      mine != MenuOwners().end() && mine->second == this)
    MenuOwners().erase(mine);
  // The popup menu was built on a reference to the native one and must go first. Leaving both to
  // the members' own destruction would reverse this, since fNativeMenu is declared after fMenu.
  fMenu.reset();
  fNativeMenu.reset();
  if (TContainer* owner = OwnerContainer())
    owner->Delete(this);
  // Own nodes are roots: a node with a parent is attached to the owner's.
  if (TFlexBox* node = FlexBox(); node && node->Parent())
    node->Parent()->Remove(node);
  // With the pointer forgotten, the base destructor skips its own detaching step. A node the
  // control still owns is freed with the members.
  ForgetNode();
  FreeObj();
  if (fInterf && fInterf->FocusControl() == this)
    fInterf->SetSoftFocusControl(fOwner);
}

bool TControl::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TControl") || TCustomControl::InheritsFrom(className);
}

void TControl::SetName(std::u16string_view text) {
  std::u16string name = LowerName(TrimStr(std::u16string(text)));
  if (name != fName)
    fName = std::move(name);
}

void TControl::Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) {
  if (fInterf)
    fInterf->Announcement(aText, aLifetime, aInterupt);
}

// The search can come back to this very control when nothing else qualifies, and setFocus is then
// called on it again. A result that is not a TControl is ignored, having no setFocus.
void TControl::focusNext() {
  if (TCustomControl* next = nextFocusable(this, false, false))
    if (auto* control = dynamic_cast<TControl*>(next))
      control->setFocus();
}

void TControl::focusPrev() {
  if (TCustomControl* prev = prevFocusable(this, false, false))
    if (auto* control = dynamic_cast<TControl*>(prev))
      control->setFocus();
}

// Clears the active control of the whole form, whether or not it is this one.
void TControl::killFocus() {
  if (fInterf)
    if (platform::ui::Form* form = fInterf->InterfForm())
      form->ClearActiveControl();
}

// Pins the size by making both limits equal to it, so setSize(200, 40) leaves the layout no room
// to stretch or shrink the control. A zero dimension sets the native size to 0 but removes the
// limits.
void TControl::setSize(int32_t aWidth, int32_t aHeight) {
  SetWidth(aWidth);
  SetHeight(aHeight);
  SetMinWidth(aWidth);
  SetMinHeight(aHeight);
  SetMaxWidth(aWidth);
  SetMaxHeight(aHeight);
}

// Marking the node absolute makes UpdateBounds leave the control alone from now on; otherwise the
// next layout pass would overwrite these bounds. The coordinates go only to the native control,
// not to the node.
void TControl::setBounds(double aLeft, double aTop, double aWidth, double aHeight) {
  SetPositionType(static_cast<int32_t>(TPositionType::Absolute));
  if (Obj())
    Obj()->SetBounds({Truncated(aLeft), Truncated(aTop), Truncated(aWidth), Truncated(aHeight)});
}

// Copies the computed layout to the native control, truncating each value: a left of 10.8 and a
// width of 99.9 become 10 and 99. Absolute controls keep the bounds they were given. Every path
// here returns true, including those that change nothing.
bool TControl::UpdateBounds() {
  TFlexBox* node = FlexBox();
  if (!node || node->GetPositionType() == TPositionType::Absolute)
    return true;
  const float left = node->LayoutLeft(), top = node->LayoutTop();
  const float width = node->LayoutWidth(), height = node->LayoutHeight();
  if (std::isnan(left) || std::isnan(top) || left < -10000 || top < -10000)
    return true;
  // Written as a negated comparison so that NaN is rejected too; a test for width <= 0 would let
  // it through.
  if (!(width > 0) || !(height > 0))
    return true;
  if (Obj())
    Obj()->SetBounds({Truncated(left), Truncated(top), Truncated(width), Truncated(height)});
  return true;
}

// Asking for the menu also re-evaluates whether the click timer is needed, unless fNoClickTimer is
// set. This version does not create a menu; EnsurePopupMenu does.
TMenuItemList* TControl::Menu() {
  if (!fNoClickTimer)
    updateClickTimer(NeedsClickTimer());
  return fMenu ? &fMenu->Items() : nullptr;
}

// Needs the native control, since that is the key under which the menu is found; without one the
// call does nothing and can be repeated later.
void TControl::EnsurePopupMenu() {
  if (fMenu || !Obj())
    return;
  fNativeMenu = std::make_unique<platform::ui::PopupMenu>();
  fMenu = std::make_unique<TPopupMenu>(*this, fInterf, *fNativeMenu);
  // The key is remembered separately from Obj(), so the destructor looks up the entry made here
  // even if the native control has been replaced meanwhile.
  fMenuNative = Obj();
  MenuOwners()[fMenuNative] = this;
  HookNativeEvents(true);
}

platform::ui::PopupMenu* TControl::NativePopupMenuOf(const platform::ui::Control& native) {
  const auto found = MenuOwners().find(&native);
  return found != MenuOwners().end() ? found->second->NativePopupMenu() : nullptr;
}

namespace {

// A menu whose items are all hidden counts as empty, so ContextMenuFor passes over it.
bool HasItems(const platform::ui::PopupMenu* menu) {
  if (menu == nullptr)
    return false;
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Item(i).Visible)
      return true;
  return false;
}

} // namespace

// Walks from the focused native control up through its parents, stopping short of the form. A menu
// with nothing visible does not end the walk, so an outer control's menu can still be used.
platform::ui::PopupMenu* TControl::ContextMenuFor(platform::ui::Form& form) {
  for (const platform::ui::Control* at = form.FocusedControl(); at != nullptr && at != &form;
       at = at->Parent())
    if (platform::ui::PopupMenu* menu = NativePopupMenuOf(*at); HasItems(menu))
      return menu;
  platform::ui::PopupMenu& window = WindowContextMenu();
  // The shared pop-up is filled from this form's main menu on each call that gets this far, so it
  // should be used before another form asks for its own.
  platform::ui::MirrorMenu(window, form.MainMenu());
  return HasItems(&window) ? &window : nullptr;
}

platform::ui::PopupMenu& TControl::WindowContextMenu() {
  // Only the UI thread opens menus, one at a time.
  static platform::ui::PopupMenu menu;
  return menu;
}

void TControl::clearAnnouncement() {
  fAnnouncement.clear();
  stopAnnouncementTimer();
}

// Restarts the countdown rather than adding a second one: with 5000 running and a call with 2000
// after three seconds, expiry comes two seconds after that call. On expiry the pending text is
// cleared through the virtual clearAnnouncement.
void TControl::startAnnouncementTimer(int32_t milliseconds) {
  if (!fInterf)
    return;
  if (!fAnnouncementTimer) {
    fAnnouncementTimer = std::make_unique<TControlTimer>(fInterf->Ui(), milliseconds, [this] {
      fAnnouncementTimer->Stop();
      clearAnnouncement();
    });
  } else {
    fAnnouncementTimer->Stop();
  }
  fAnnouncementTimer->SetInterval(milliseconds);
  fAnnouncementTimer->Start();
}

// Dropping the timer drops the pending text with it. To extend an announcement, call
// startAnnouncementTimer again, which keeps the text.
void TControl::stopAnnouncementTimer() {
  fAnnouncementTimer.reset();
  fAnnouncement.clear();
}

// A control without its own colour takes its owner's, level by level through the virtual getter,
// until an override answers or the owner is not a TControl.
int32_t TControl::GetColor() {
  if (auto* owner = dynamic_cast<TControl*>(fOwner))
    return owner->GetColor();
  return clrDefault;
}

int32_t TControl::GetbackgroundColor() {
  if (auto* owner = dynamic_cast<TControl*>(fOwner))
    return owner->GetbackgroundColor();
  return clrDefault;
}

// Compares only the owner's direct children. A null obj matches the first child that has no native
// control.
TCustomControl* TControl::findSiblingByObj(const platform::ui::Control* obj) const {
  TContainer* owner = OwnerContainer();
  if (!owner)
    return nullptr;
  for (int i = 0; i < owner->Count(); ++i)
    if (owner->Child(i)->Obj() == obj)
      return owner->Child(i);
  return nullptr;
}

void TControl::bringToFront() {
  if (TContainer* owner = OwnerContainer())
    owner->bringChildToFront(this);
}

// --- Focus order ----------------------------------------------------------------------------

namespace {

// Tells whether a search enters this control instead of treating it as a single stop. An empty
// container is a single stop, so the descent in Search can take a first or last child without
// checking. With stayInside nothing is entered.
bool Descended(TCustomControl* c, bool stayInside) {
  if (stayInside)
    return false;
  auto* container = dynamic_cast<TContainer*>(c);
  if (!container || container->Count() == 0)
    return false;
  const TControlKind kind = c->Kind();
  return kind != TControlKind::GameDataPanel && kind != TControlKind::GameDataItem &&
         kind != TControlKind::TextItem;
}

TContainer* AsContainer(TCustomControl* c) {
  return dynamic_cast<TContainer*>(c);
}

enum class TWay { Next, Prev };

// The searches in progress: a search that would start again from a control it is already
// searching from (a subtree with nothing focusable) gives up instead of recursing without end.
class TFocusSearch {
public:
  TCustomControl* Find(TCustomControl* c, bool stayInside, bool skipClimb, TWay way) {
    if (std::find(fActive.begin(), fActive.end(), c) != fActive.end())
      return nullptr;
    // The list is the path of the current recursion, not a record of all visited controls. An
    // entry leaves when its search ends, so another branch may search from that control again.
    fActive.push_back(c);
    TCustomControl* r = Search(c, stayInside, skipClimb, way);
    fActive.pop_back();
    return r;
  }

private:
  // Carries the search on from the container's own place among its siblings, provided that it sits
  // in a container itself. Getting the container back means the outer search found nothing else,
  // and null then lets the caller wrap around inside.
  TCustomControl* Climb(TContainer* owner, bool stayInside, TWay way) {
    if (stayInside || !AsContainer(owner->Owner()))
      return nullptr;
    TCustomControl* r = Find(owner, stayInside, false, way);
    return r && r != owner ? r : nullptr;
  }

  // Steps through the siblings in the given direction, entering containers on the way, and ends at
  // the starting control. With children A, B, C and Next from B, it tries C, then the containers
  // outside, then A, then B itself.
  TCustomControl* Search(TCustomControl* c, bool stayInside, bool skipClimb, TWay way) {
    TContainer* owner = AsContainer(c->Owner());
    if (!owner)
      return c;
    const int n = owner->Count();
    const int i0 = owner->indexOf(c);
    const bool forward = way == TWay::Next;
    const bool atEnd = forward ? i0 == n - 1 : i0 == 0;
    // At the last child in the search direction the outer containers are tried before wrapping.
    // skipClimb suppresses only this first attempt; the wrap inside the loop climbs regardless.
    if (atEnd && !skipClimb)
      if (TCustomControl* r = Climb(owner, stayInside, way))
        return r;
    if (n <= 0 || i0 < 0)
      return c;
    int i = i0;
    do {
      i += forward ? 1 : -1;
      if (i >= n || i < 0) {
        if (TCustomControl* r = Climb(owner, stayInside, way))
          return r;
        i = forward ? 0 : n - 1;
      }
      TCustomControl* x = owner->Child(i);
      if (!Descended(x, stayInside)) {
        if (TControl::IsFocusable(x))
          return x;
        // In a do-while loop this jumps to the condition, so the walk still ends when it is back
        // at the start.
        continue;
      }
      // Goes down to the first leaf when moving forward and to the last when moving back, so that
      // Prev enters a container from its far end.
      while (Descended(x, stayInside)) {
        TContainer* box = AsContainer(x);
        x = box->Child(forward ? 0 : box->Count() - 1);
      }
      if (TControl::IsFocusable(x))
        return x;
      // The leaf reached cannot take the focus, so the search continues from it inside its own
      // container. For a panel holding a disabled x1 and a usable x2, Next lands on x1 and this
      // call returns x2. Getting x back means nothing was found there.
      if (TCustomControl* r = Find(x, stayInside, false, way); r && r != x)
        return r;
    } while (i != i0);
    // After a full round the starting control is returned even if it cannot take the focus itself,
    // so a non-null result does not prove that it is focusable.
    return c;
  }

  std::vector<TCustomControl*> fActive;
};

} // namespace

// Accepts null and controls without a native control, and answers false for both.
bool TControl::IsFocusable(TCustomControl* c) {
  platform::ui::Control* obj = c ? c->Obj() : nullptr;
  return obj && obj->Enabled() && obj->Visible() && c->GetFocusable();
}

// Each call starts with a fresh search, so the list of active controls is empty and no state
// carries over between calls.
TCustomControl* TControl::nextFocusable(TCustomControl* c, bool stayInside, bool skipClimb) {
  if (!c)
    return nullptr;
  TFocusSearch search;
  return search.Find(c, stayInside, skipClimb, TWay::Next);
}

TCustomControl* TControl::prevFocusable(TCustomControl* c, bool stayInside, bool skipClimb) {
  if (!c)
    return nullptr;
  TFocusSearch search;
  return search.Find(c, stayInside, skipClimb, TWay::Prev);
}

} // namespace qev::client
