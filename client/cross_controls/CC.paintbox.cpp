// The paint box: construction with its rectangle, onPaint, clicks by the mouse; and its script
// side.
#include "client/cross_controls/CC.paintbox.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/paintbox.h"

namespace qev::client {

// Wraps a native paint box so that scripts can draw on it and react to the mouse. The constructor
// creates the box on the form of the owner's native parent and routes its paint notification to
// the script's onPaint; the destructor cuts that route again. The mouse hooks depend on which
// script events and menu are present, so they are worked out anew when a menu is requested.
// Registration adds the class itself and a container method that creates one in place.
TPaintBox::TPaintBox(TObject* aOwner, std::u16string aName, bool aVisible, int32_t aLeft,
                     int32_t aTop, int32_t aWidth, int32_t aHeight)
    : TControl(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidPaintBoxOwnerError);
  auto& box = parent.OwnerForm().Add<platform::ui::PaintBox>(parent);
  // Box() casts the stored control without checking it, so this must be the PaintBox itself and
  // must be set before anything below uses it.
  SetObj(&box);
  SetVisible(aVisible);
  box.OnPaint = [this](platform::ui::Control&) { onPaint.AsNotifyEvent(*this); };
  // A virtual call in a constructor runs this class's version, so an override in a derived class
  // is not reached here.
  UpdateEventHooks();
  // The rectangle counts only as a whole: (0, 0, 100, 50) is placed absolutely, while (10, 10,
  // 100, 0) and the default of four times -1 leave the placing to the layout.
  if (aLeft >= 0 && aTop >= 0 && aWidth > 0 && aHeight > 0)
    setBounds(aLeft, aTop, aWidth, aHeight);
  else
    SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    SetMargin(edge, 0);
  TCustomControl::SetParent(&parent);
}

TPaintBox::~TPaintBox() {
  // The callback holds a bare this pointer. A native box that outlives the wrapper would otherwise
  // paint through a destroyed object.
  if (Obj())
    Obj()->OnPaint = nullptr;
}

bool TPaintBox::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TPaintBox") || TControl::InheritsFrom(className);
}

platform::ui::PaintBox& TPaintBox::Box() const {
  return *static_cast<platform::ui::PaintBox*>(Obj());
}

int32_t TPaintBox::GetbackgroundColor() {
  return NearestColorIndex(Box().Color());
}

void TPaintBox::SetbackgroundColor(int32_t value) {
  Box().SetColor(ColorByIndex(value));
}

TMenuItemList* TPaintBox::Menu() {
  // The menu must exist before the hooks are worked out, because its presence is one of their
  // conditions.
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

void TPaintBox::UpdateEventHooks() {
  // Any one of the three is enough. A handler for onStopLongClick alone does not count.
  HookGraphicEvents(*this, onStartLongClick.Assigned() || onDoubleClick.Assigned() ||
                               PopupMenu() != nullptr);
}

void RegisterPaintBoxScript(THtScriptParser& engine) {
  // The canvas has no script members of its own yet.
  RegisterScriptClass<TPaintCanvas>(u"TCanvas", engine);
  RegisterScriptClass<TPaintBox, TControl>(u"TPaintBox", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TPaintBox>(owner, std::move(name));
                   })
      .Method(u"Menu(): TMenuItemList", [](TPaintBox& p) { return p.Menu(); })
      .Property(
          u"backgroundColor", u"TColor", [](TPaintBox& p) { return p.GetbackgroundColor(); },
          [](TPaintBox& p, int32_t v) { p.SetbackgroundColor(v); })
      .Property(u"Canvas", u"TCanvas", [](TPaintBox& p) -> TObject* { return p.Canvas(); })
      .Event(u"onPaint", &TPaintBox::onPaint)
      .Property(
          u"onDoubleClick", u"variant",
          [](TPaintBox& p) -> TObject* { return p.onDoubleClick.Func(); },
          [](TPaintBox& p, Variant v) { p.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TPaintBox& p) -> TObject* { return p.onStartLongClick.Func(); },
          [](TPaintBox& p, Variant v) { p.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TPaintBox::onStopLongClick);
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addPaintBox(aName: String=''; const aVisible: boolean=true; const aLeft: "
              u"integer = -1; const aTop: integer = -1; const aWidth: integer = -1; const "
              u"aHeight: integer = -1): TPaintBox",
              [](TContainer& c, std::u16string name, bool visible, int32_t left, int32_t top,
                 int32_t width, int32_t height) -> TPaintBox* {
                // The script defaults equal those of the constructor, so addPaintBox() without
                // arguments gives a visible, unnamed box placed by the layout.
                return &AppendWidget(c, std::make_unique<TPaintBox>(&c, std::move(name), visible,
                                                                    left, top, width, height));
              });
}

} // namespace qev::client
