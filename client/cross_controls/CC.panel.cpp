// The panel: construction over a TQevLayout, its caption, colour, focus, spacing and growth to
// fit its children.
#include "client/cross_controls/CC.panel.h"

#include "client/cross_controls/colors.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/scripter/htscriptparse.errors.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

// Builds panels over a native TQevLayout and keeps their look, focus and size. Both constructors
// meet in Construct, one with the native control found through a script owner, the other with a
// native parent given directly. Most members then act on the layout through Obj() or Layout(),
// which need Construct to have stored it. Growth to fit the children takes place in UpdateBounds,
// after the container has done its own placing.
platform::ui::Control& NativeParentOf(TObject* aOwner) {
  if (auto* owner = dynamic_cast<TCustomControl*>(aOwner); owner && owner->Obj())
    return *owner->Obj();
  RaiseScriptError(InvalidPanelOwnerError);
}

} // namespace

TPanel::TPanel(TObject* aOwner, std::u16string aName, bool aTransparent, bool aVisible,
               int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight)
    : TContainer(aOwner, std::move(aName)) {
  // A bad owner raises its script error while the arguments are evaluated, before any native
  // layout has been created.
  Construct(NativeParentOf(aOwner), aTransparent, aVisible, aLeft, aTop, aWidth, aHeight);
}

TPanel::TPanel(platform::ui::Control& nativeParent, std::u16string aName, bool aTransparent,
               bool aVisible)
    : TContainer(nullptr, std::move(aName)) {
  // There is no script owner here, and the four -1 values select relative placing in Construct.
  Construct(nativeParent, aTransparent, aVisible, -1, -1, -1, -1);
}

void TPanel::Construct(platform::ui::Control& parent, bool aTransparent, bool aVisible,
                       int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
  auto& layout = parent.OwnerForm().Add<TQevLayout>(parent);
  SetObj(&layout);
  SetVisible(aVisible);
  layout.SetBufferedChildrens(aVisible);
  // On a scroll box or another layout the panel takes over the parent's colour and blends in; on
  // any other parent it starts with the system face colour.
  if (parent.Kind() == platform::ui::ControlKind::ScrollBox ||
      dynamic_cast<TQevLayout*>(&parent) != nullptr)
    layout.SetColor(parent.Color());
  else
    layout.SetColor(SystemFaceColor);
  layout.SetParentBackground(aTransparent);
  // One unusable value discards the whole rectangle: (0, 0, 1, 1) is placed as given, (0, 0, 0,
  // 20) becomes relative.
  if (aLeft < 0 || aTop < 0 || aWidth < 1 || aHeight < 1)
    SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  else
    setBounds(aLeft, aTop, aWidth, aHeight);
  if (aTransparent) {
    clearSpacing();
  } else {
    const double border = layout.InnerBorder();
    SetMargin(TEdge::Top, border);
    SetMargin(TEdge::Right, border);
    SetMargin(TEdge::Bottom, border);
    SetMargin(TEdge::Left, border);
  }
  TCustomControl::SetParent(&parent);
}

bool TPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TPanel") || TContainer::InheritsFrom(className);
}

TQevLayout& TPanel::Layout() const {
  return *static_cast<TQevLayout*>(Obj());
}

void TPanel::clearSpacing() {
  // Spacing comes from three places, the layout's inner border, the outer margins and the flex
  // padding; leaving one out would keep a visible gap.
  Layout().SetInnerBorder(0);
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    SetMargin(edge, 0);
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    FlexBox()->SetPadding(edge, 0);
}

bool TPanel::GetFocusable() {
  return Obj()->TabStop();
}

void TPanel::SetFocusable(bool value) {
  Obj()->SetTabStop(value);
}

bool TPanel::GetAutosize() {
  return fAutosize;
}

void TPanel::SetAutosize(bool value) {
  // Only the flag changes here; growth waits for the next UpdateBounds. Switching it off does not
  // lift the size limits an earlier growth has set.
  fAutosize = value;
}

void TPanel::setFocus() {
  TContainer::setFocus();
  platform::ui::Form* form = fInterf ? fInterf->InterfForm() : nullptr;
  if (form && form->Visible() && Obj()->Showing())
    Obj()->SetFocus();
}

bool TPanel::GetFocused() {
  return Obj()->Focused();
}

int32_t TPanel::GetbackgroundColor() {
  const TPlatformColor native = Obj()->Color();
  // Only an exact match counts, and the lowest index wins if two are equal. A colour outside the
  // palette falls back to the container's answer.
  for (int i = 0; i < ColorCount; ++i)
    if (ColorByIndex(i) == native)
      return i;
  return TContainer::GetbackgroundColor();
}

void TPanel::SetbackgroundColor(int32_t color) {
  Obj()->SetColor(color >= 0 && color < ColorCount ? ColorByIndex(color) : SystemFaceColor);
  Layout().Invalidate();
}

void TPanel::SetCaption(const std::u16string& text) {
  // The caption is set for accessibility only; nothing here draws it.
  SetAccRole(*Obj(), GroupingRole);
  SetAccName(*Obj(), text, false);
}

bool TPanel::UpdateBounds() {
  const bool placed = TContainer::UpdateBounds();
  if (!GetAutosize() || !Visible() || Count() == 0)
    return placed;
  const platform::ui::Rect own = Obj()->Bounds();
  // Starting from the panel's own size means it can grow but never shrink here. Child positions
  // are relative to the panel: at 100 by 50, a child at left 80 with width 60 and bottom 40 gives
  // 140 by 50.
  double w = own.width, h = own.height;
  for (int i = 0; i < Count(); ++i) {
    platform::ui::Control* child = Child(i)->Obj();
    if (!child || !child->Visible())
      continue;
    const platform::ui::Rect b = child->Bounds();
    w = std::max(w, static_cast<double>(b.left) + b.width);
    h = std::max(h, static_cast<double>(b.top) + b.height);
  }
  const int wi = static_cast<int>(std::trunc(w)), hi = static_cast<int>(std::trunc(h));
  // When no child sticks out, the size is left alone, so a panel that has already grown does not
  // set its bounds again on each pass.
  if (own.width >= wi && own.height >= hi)
    return placed;
  Obj()->SetBounds({own.left, own.top, wi, hi});
  // Equal minimum and maximum pin the new size, so that a later layout pass keeps it instead of
  // pulling the panel back.
  SetMinWidth(wi);
  SetMaxWidth(wi);
  SetMinHeight(hi);
  SetMaxHeight(hi);
  return false;
}

} // namespace qev::client
