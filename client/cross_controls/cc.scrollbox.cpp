// The scroll box: construction over the native scroll box, the vertical bar that appears when a
// child reaches outside, colours, focusability and its script side.
#include "client/cross_controls/cc.scrollbox.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/scrollbox.h"

namespace qev::client {

TScrollBox::TScrollBox(TObject* aOwner, std::u16string aName)
    : TContainer(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidScrollBoxOwnerError);
  auto& box = parent.OwnerForm().Add<platform::ui::ScrollBox>(parent);
  SetObj(&box);
  box.SetTabStop(false);
  // Inside another scroll box or a TQevLayout the box takes over the parent's colour. Elsewhere it
  // gets the system face colour, which GetbackgroundColor recognises and does not report as a
  // colour of the box.
  if (parent.Kind() == platform::ui::ControlKind::ScrollBox ||
      dynamic_cast<TQevLayout*>(&parent) != nullptr)
    box.SetColor(parent.Color());
  else
    box.SetColor(SystemFaceColor);
  // Both bars start hidden. UpdateBounds shows the vertical one when a child needs it, while the
  // horizontal one changes only through its property.
  box.HorzScrollBar.Visible = false;
  box.VertScrollBar.Visible = false;
  box.AutoScroll = true;
  SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  // One unit on each side keeps left and right equal, so the padding difference used by
  // UpdateBounds starts at 0.
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    FlexBox()->SetPadding(edge, 1);
  FlexBox()->SetOverflow(TOverflow::Scroll);
  TCustomControl::SetParent(&parent);
}

bool TScrollBox::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TScrollBox") || TContainer::InheritsFrom(className);
}

// The cast is unchecked and relies on the constructor having set a ScrollBox as the native object.
// Setting another kind of control there would break every method that uses Box.
platform::ui::ScrollBox& TScrollBox::Box() const {
  return *static_cast<platform::ui::ScrollBox*>(Obj());
}

bool TScrollBox::GetFocusable() {
  return Box().TabStop();
}

// Focusable is the native tab stop and has no copy here. The constructor turns it off.
void TScrollBox::SetFocusable(bool value) {
  Box().SetTabStop(value);
}

void TScrollBox::setFocus() {
  WidgetSetFocus(*this);
}

// After the container's layout, looks for the first visible child that reaches outside the box and
// then shows the vertical bar. The result turns false in that case, because the children were
// placed before the right padding grew.
bool TScrollBox::UpdateBounds() {
  bool result = TContainer::UpdateBounds();
  if (!result || !Visible() || Count() == 0)
    return result;
  platform::ui::ScrollBox& box = Box();
  // Equal paddings, as the box starts with, leave the bottoms as they are.
  const double d = FlexBox()->GetPadding(TEdge::Left) - FlexBox()->GetPadding(TEdge::Right);
  const int height = box.Bounds().height;
  // The loop does not run once the bar is visible, so the bar's width is added to the padding only
  // once. Nothing here hides the bar again when the children fit.
  for (int i = 0; i < Count() && !box.VertScrollBar.Visible; ++i) {
    const platform::ui::Control* child = Child(i)->Obj();
    if (!child || !child->Visible())
      continue;
    const platform::ui::Rect b = child->Bounds();
    // With height 200 and d 0, a child at top 150 with height 60 ends at 210 and brings up the
    // bar, while one with height 50 ends exactly at 200 and does not. A negative top counts as
    // outside too.
    if (b.top < 0 || height < b.top + b.height - d) {
      box.VertScrollBar.Visible = true;
      box.VertScrollBar.Size = ScrollBarSize;
      FlexBox()->SetPadding(TEdge::Right, FlexBox()->GetPadding(TEdge::Right) +
                                              static_cast<float>(ScrollBarSize));
      result = false;
    }
  }
  return result;
}

// A system colour is answered by the container. Any other is matched to the nearest palette index,
// so a native colour outside the palette reads back as an approximation.
int32_t TScrollBox::GetbackgroundColor() {
  const TPlatformColor native = Box().Color();
  return IsSystemColor(native) ? TContainer::GetbackgroundColor() : NearestColorIndex(native);
}

// Valid indexes run from 0 to ColorCount - 1, and anything else resets the box to the system face
// colour.
void TScrollBox::SetbackgroundColor(int32_t value) {
  Box().SetColor(value >= 0 && value < ColorCount ? ColorByIndex(value) : SystemFaceColor);
}

bool TScrollBox::autoScroll() const {
  return Box().AutoScroll;
}

void TScrollBox::SetautoScroll(bool value) {
  Box().AutoScroll = value;
}

bool TScrollBox::horzScrollBarVisible() const {
  return Box().HorzScrollBar.Visible;
}

void TScrollBox::SethorzScrollBarVisible(bool value) {
  Box().HorzScrollBar.Visible = value;
}

bool TScrollBox::vertScrollBarVisible() const {
  return Box().VertScrollBar.Visible;
}

// Showing the bar this way leaves the right padding alone and also stops UpdateBounds from looking
// for children that reach outside.
void TScrollBox::SetvertScrollBarVisible(bool value) {
  Box().VertScrollBar.Visible = value;
}

// A child without a native control is ignored.
void TScrollBox::ScrollInView(const TCustomControl& child) {
  if (child.Obj())
    Box().ScrollInView(*child.Obj());
}

void RegisterScrollBoxScript(THtScriptParser& engine) {
  RegisterScriptClass<TScrollBox, TContainer>(u"TScrollBox", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TScrollBox>(owner, std::move(name));
                   })
      .Property(
          u"backgroundColor", u"TColor", [](TScrollBox& s) { return s.GetbackgroundColor(); },
          [](TScrollBox& s, int32_t v) { s.SetbackgroundColor(v); })
      .Property(
          u"autoScroll", u"boolean", [](TScrollBox& s) { return s.autoScroll(); },
          [](TScrollBox& s, bool v) { s.SetautoScroll(v); })
      .Property(
          u"horzScrollBarVisible", u"boolean",
          [](TScrollBox& s) { return s.horzScrollBarVisible(); },
          [](TScrollBox& s, bool v) { s.SethorzScrollBarVisible(v); })
      .Property(
          u"vertScrollBarVisible", u"boolean",
          [](TScrollBox& s) { return s.vertScrollBarVisible(); },
          [](TScrollBox& s, bool v) { s.SetvertScrollBarVisible(v); });
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addScrollBox(aName: string=''): TContainer",
              [](TContainer& c, std::u16string name) -> TContainer* {
                // The container is passed as the owner of the new box, and AppendWidget takes over
                // the unique_ptr. The script gets only a plain pointer, typed as TContainer.
                return &AppendWidget(c, std::make_unique<TScrollBox>(&c, std::move(name)));
              });
}

} // namespace qev::client
