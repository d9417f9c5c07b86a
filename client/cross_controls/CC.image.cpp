// The image: construction, clicks by the mouse, its kept caption; and its script side.
#include "client/cross_controls/CC.image.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

// Creates the native image under the owner's native control and sets it up for layout with no
// margins. SetObj comes right after the creation, before the event hooks and the layout settings.
// A name that is not empty also serves as the first caption, after translation.
TImage::TImage(TObject* aOwner, std::u16string aName) : TControl(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidImageOwnerError);
  SetObj(&parent.OwnerForm().AddControl(parent, platform::ui::ControlKind::Image));
  UpdateEventHooks();
  SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    SetMargin(edge, 0);
  TCustomControl::SetParent(&parent);
  if (!Name().empty())
    SetCaption(WidgetTranslate(*this, Name()));
}

bool TImage::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TImage") || TControl::InheritsFrom(className);
}

// The popup menu is created before the hooks are updated, because UpdateEventHooks tests
// PopupMenu(). In the other order the hooks would still be set as for an image without a menu.
TMenuItemList* TImage::Menu() {
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

// The flag is true when a long click, a double click or the popup menu needs watching. An assigned
// onClick alone leaves it false.
void TImage::UpdateEventHooks() {
  HookGraphicEvents(*this, onStartLongClick.Assigned() || onDoubleClick.Assigned() ||
                               PopupMenu() != nullptr);
}

// The double click and the start of the long click have setters of their own, since
// UpdateEventHooks depends on them. The end of the long click is not tested there and is
// registered as a plain event.
void RegisterImageScript(THtScriptParser& engine) {
  RegisterScriptClass<TImage, TControl>(u"TImage", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TImage>(owner, std::move(name));
                   })
      .Method(u"Menu(): TMenuItemList", [](TImage& i) { return i.Menu(); })
      .Property(
          u"Caption", u"string", [](TImage& i) { return i.Caption(); },
          [](TImage& i, std::u16string v) { i.SetCaption(v); })
      .Property(
          u"onDoubleClick", u"variant",
          [](TImage& i) -> TObject* { return i.onDoubleClick.Func(); },
          [](TImage& i, Variant v) { i.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TImage& i) -> TObject* { return i.onStartLongClick.Func(); },
          [](TImage& i, Variant v) { i.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TImage::onStopLongClick);
  // The container owns the image made here, and the script gets a pointer to it.
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addImage(aName: String=''): TImage",
              [](TContainer& c, std::u16string name) -> TImage* {
                return &AppendWidget(c, std::make_unique<TImage>(&c, std::move(name)));
              });
}

} // namespace qev::client
