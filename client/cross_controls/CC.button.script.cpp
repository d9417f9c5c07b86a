// The button for scripts, and the container's addButton and addCheckBox.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

// Binds script names to the native classes through small lambdas that forward to the C++
// accessors. Buttons and check boxes are made either by a script constructor or by the container's
// factory methods, which also join the new control to the container. The double-click and
// long-click-start handlers go through their setters, while the long-click stop is bound straight
// to its event field. The accessibility caption can be set, but a script always reads it back as
// an empty string.
void RegisterButtonScript(THtScriptParser& engine) {
  RegisterScriptClass<TButton, TControl>(u"TButton", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TButton>(owner, std::move(name));
                   })
      .Method(u"setFocus()", [](TButton& b) { b.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TButton& b) { return b.Menu(); })
      .Property(
          u"accessibilityCaption", u"string", [](TButton&) { return std::u16string(); },
          [](TButton& b, std::u16string v) { b.SetaccessibilityCaption(v); })
      .Property(
          u"backgroundColor", u"TColor", [](TButton& b) { return b.GetbackgroundColor(); },
          [](TButton& b, int32_t v) { b.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TButton& b) { return b.GetfontSize(); },
          [](TButton& b, int32_t v) { b.SetfontSize(v); })
      .Property(
          u"Caption", u"string", [](TButton& b) { return b.Caption(); },
          [](TButton& b, std::u16string v) { b.SetCaption(v); })
      .Property(
          u"Cancel", u"boolean", [](TButton& b) { return b.Cancel(); },
          [](TButton& b, bool v) { b.SetCancel(v); })
      .Property(
          u"Default", u"boolean", [](TButton& b) { return b.Default(); },
          [](TButton& b, bool v) { b.SetDefault(v); })
      .Property(
          u"Autosize", u"boolean", [](TButton& b) { return b.GetAutosize(); },
          [](TButton& b, bool v) { b.SetAutosize(v); })
      .Property(
          u"onDoubleClick", u"variant",
          [](TButton& b) -> TObject* { return b.onDoubleClick.Func(); },
          [](TButton& b, Variant v) { b.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TButton& b) -> TObject* { return b.onStartLongClick.Func(); },
          [](TButton& b, Variant v) { b.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TButton::onStopLongClick);
}

// Adds the two factory methods to the script class of the container; each returns a plain pointer
// that the script does not own.
void RegisterButtonFactories(THtScriptParser& engine) {
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addButton(aName: String=''; aEnabled: boolean=true): TButton",
              [](TContainer& c, std::u16string name, bool enabled) -> TButton* {
                // The unique pointer holds the button until addChild has returned, so an exception
                // on the way frees it instead of leaking it.
                auto made = std::make_unique<TButton>(&c, std::move(name));
                TButton& button = *made;
                c.addChild(button);
                made.release(); // the container owns its children
                // The constructor takes no enabled state, so it is applied afterwards, once the
                // button belongs to its container.
                button.SetEnabled(enabled);
                return &button;
              })
      .Method(u"addCheckBox(aName: String=''; aChecked: Boolean=false): TCheckBox",
              [](TContainer& c, std::u16string name, bool checked) -> TCheckBox* {
                // Same hand-over as for the button, but the checked state goes in through the
                // constructor, so nothing remains to be set after the box has joined.
                auto made = std::make_unique<TCheckBox>(&c, std::move(name), checked);
                TCheckBox& box = *made;
                c.addChild(box);
                made.release(); // the container owns its children
                return &box;
              });
}

} // namespace qev::client
