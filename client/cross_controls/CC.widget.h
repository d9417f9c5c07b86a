// What every widget over one native control shares: the owner rule that finds its native parent,
// the interface's language for captions, and the events scripts assign.
#pragma once

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"

#include <memory>
#include <string>

namespace qev::client {

// The owner's windowed native control; anything else is refused with `ownerError`.
platform::ui::Control& WidgetNativeParent(TObject* aOwner, const char16_t* ownerError);
// The interface language's text for a key (the key itself without an interface).
std::u16string WidgetTranslate(const TControl& control, const std::u16string& key);
// A script routine (or nil) as an event.
TScriptEvent WidgetEventOf(const Variant& value);
// Gives the native focus when the interface's form shows and the control can take it.
void WidgetSetFocus(TControl& control);
// Positioned by the layout among its siblings, with a margin of 1 on every side.
void PlaceWidgetRelative(TControl& control);
// The script menu's items, made on first use, for widgets whose keys and mouse stay their own:
// no hooks and no click timer.
TMenuItemList* WidgetMenuItems(TControl& control);
// The factories of the widgets a container's member handler makes (addlistview, addtextedit,
// ...), for RegisterContainerScript. Of the build that has the canvas: the lists draw on it.
THandlerFactories WidgetFactories();

} // namespace qev::client

namespace qev::client {

// The widget's minimum sizes from a sample text measured at its font size, plus the extras;
// the maximum height then follows the minimum.
void MeasureCaption(TControl& control, const std::u16string& sample, int fontSize, int extraWidth,
                    int extraHeight);
// Hooks mouse and keys to the detector while a click, double-click or long-click handler or the
// menu exists.
bool NeedsEventHooks(const TControl& control);

} // namespace qev::client

namespace qev::client {

// Appends a widget made with the container as its owner, which owns it from then on.
template <typename T> T& AppendWidget(TContainer& container, std::unique_ptr<T> made) {
  T& widget = *made;
  container.addChild(widget);
  made.release();
  return widget;
}
// Graphic controls reach the detector by the mouse only: hooked, every event; unhooked, their
// release still reports the click.
void HookGraphicEvents(TControl& control, bool hook);

} // namespace qev::client
