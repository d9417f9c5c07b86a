// The label for scripts: its constructor, methods and published properties.
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

// Publishes the label widget to the script engine as a class derived from TControl. Most chained
// calls pair a declaration in script syntax with a lambda that forwards to the C++ object, so the
// declared parameters and the lambda's must agree in order and type. Colours and the alignment
// cross this border as int32_t. accessibilityCaption can be written, but reading it gives an empty
// string. onDoubleClick and onStartLongClick read back as their function object and are written
// through WidgetEventOf and a setter, while onStopLongClick is bound straight to its field.
void RegisterLabelScript(THtScriptParser& engine) {
  RegisterScriptClass<TLabel, TControl>(u"TLabel", engine)
      // Scripts give no aWordWrap: their labels measure their text and keep to one line.
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     // The false is the word-wrap argument; a script that wants wrapping sets the
                     // wordWrap property after construction.
                     return std::make_unique<TLabel>(owner, std::move(name), false);
                   })
      .Method(u"setFocus()", [](TLabel& l) { l.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TLabel& l) { return l.Menu(); })
      .Method(u"Announcement(aText: String=''; aLifetime: integer=0; aInterupt: Boolean=false)",
              [](TLabel& l, std::u16string text, int32_t lifetime, bool interrupt) {
                // The defaults for text, lifetime and interrupt stand only in the declaration
                // string above. The lambda has none of its own, so it relies on being handed all
                // three values, in that order.
                l.Announcement(text, lifetime, interrupt);
              })
      .Property(
          u"accessibilityCaption", u"string", [](TLabel&) { return std::u16string(); },
          [](TLabel& l, std::u16string v) { l.SetaccessibilityCaption(v); })
      .Property(
          u"Color", u"TColor", [](TLabel& l) { return l.GetColor(); },
          [](TLabel& l, int32_t v) { l.SetColor(v); })
      .Property(
          u"backgroundColor", u"TColor", [](TLabel& l) { return l.GetbackgroundColor(); },
          [](TLabel& l, int32_t v) { l.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TLabel& l) { return l.GetfontSize(); },
          [](TLabel& l, int32_t v) { l.SetfontSize(v); })
      .Property(
          u"Caption", u"string", [](TLabel& l) { return l.Caption(); },
          [](TLabel& l, std::u16string v) { l.SetCaption(v); })
      .Property(
          u"textAlign", u"TTextAlign",
          [](TLabel& l) { return static_cast<int32_t>(l.TextAlign()); },
          [](TLabel& l, int32_t v) { l.SetTextAlign(v); })
      .Property(
          u"focusControl", u"TControl", [](TLabel& l) { return l.FocusControl(); },
          [](TLabel& l, TControl* v) { l.SetFocusControl(v); })
      .Property(
          u"wordWrap", u"boolean", [](TLabel& l) { return l.WordWrap(); },
          [](TLabel& l, bool v) { l.SetWordWrap(v); })
      .Property(
          u"autoSize", u"boolean", [](TLabel& l) { return l.GetAutosize(); },
          [](TLabel& l, bool v) { l.SetAutosize(v); })
      .Property(
          u"onDoubleClick", u"variant",
          [](TLabel& l) -> TObject* { return l.onDoubleClick.Func(); },
          [](TLabel& l, Variant v) { l.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TLabel& l) -> TObject* { return l.onStartLongClick.Func(); },
          [](TLabel& l, Variant v) { l.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TLabel::onStopLongClick);
}

} // namespace qev::client
