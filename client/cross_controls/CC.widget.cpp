// The owner rule, captions and focus as every widget has them.
#include "client/cross_controls/CC.widget.h"

#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "platform/ui/fontmetrics.h"

namespace qev::client {

// Finds the native control that may parent a new widget, then covers what widgets have in common:
// translated captions, script routines as events, focus, layout margins, menus and minimum sizes.
// NeedsEventHooks answers whether a control has something to detect, an answer that fits the
// `hook` argument of HookGraphicEvents. The functions keep no state of their own; they work on the
// control passed in.
platform::ui::Control& WidgetNativeParent(TObject* aOwner, const char16_t* ownerError) {
  // Graphic controls have no window of their own and cannot parent another control.
  if (auto* owner = dynamic_cast<TControl*>(aOwner); owner && owner->Obj()) {
    const auto kind = owner->Obj()->Kind();
    if (kind != platform::ui::ControlKind::Image && kind != platform::ui::ControlKind::PaintBox)
      return *owner->Obj();
  }
  // Reached for a null owner, one that is no TControl, one without a native control, and the two
  // graphic kinds. No return follows, so this call must not come back.
  RaiseScriptError(ownerError);
}

std::u16string WidgetTranslate(const TControl& control, const std::u16string& key) {
  return control.Interf() ? control.Interf()->Translate(key) : key;
}

TScriptEvent WidgetEventOf(const Variant& value) {
  TScriptEvent event;
  TObject* o = value.IsEmptyOrNull() ? nullptr : VarToObject(value);
  // Nil, or an object that is not a script routine, leaves the event unassigned.
  if (auto* f = dynamic_cast<TScriptFunc*>(o))
    event.Set(f, f->Owner);
  return event;
}

void WidgetSetFocus(TControl& control) {
  platform::ui::Form* form = control.Interf() ? control.Interf()->InterfForm() : nullptr;
  if (form && form->Visible() && control.Obj() && control.Obj()->Showing())
    control.Obj()->SetFocus();
}

void PlaceWidgetRelative(TControl& control) {
  control.SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    control.SetMargin(edge, 1);
}

// Null when there is still no menu after EnsurePopupMenu, so callers check the result.
TMenuItemList* WidgetMenuItems(TControl& control) {
  control.EnsurePopupMenu();
  return control.PopupMenu() ? &control.PopupMenu()->Items() : nullptr;
}

} // namespace qev::client

namespace qev::client {

// A sample 40 wide with an extraWidth of 10 gives a minimum width of 50. The height comes from the
// font size alone, whatever the sample.
void MeasureCaption(TControl& control, const std::u16string& sample, int fontSize, int extraWidth,
                    int extraHeight) {
  const auto& metrics = platform::ui::DefaultFontMetrics();
  control.SetMinWidth(metrics.TextWidth(common::Utf16ToUtf8(sample), fontSize) + extraWidth);
  control.SetMinHeight(metrics.TextHeight(fontSize) + extraHeight);
}

bool NeedsEventHooks(const TControl& control) {
  return control.onClick.Assigned() || control.onStartLongClick.Assigned() ||
         control.onDoubleClick.Assigned() || control.PopupMenu();
}

} // namespace qev::client

namespace qev::client {

void HookGraphicEvents(TControl& control, bool hook) {
  control.HookNativeEvents(hook);
  platform::ui::Control* obj = control.Obj();
  if (!obj)
    return;
  // Cleared after HookNativeEvents, so that no key handler set by that call stays.
  obj->OnKey = nullptr;
  if (hook)
    return;
  // The handler holds the control by reference and must not run after the control is gone.
  obj->OnMouse = [&control](platform::ui::Control&, const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Up)
      control.objClick();
  };
}

} // namespace qev::client
