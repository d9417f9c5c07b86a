// The check box for scripts: its constructor, the member checked, methods and properties.
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Gives scripts the check box in two ways: a handler that answers a member by its name, and a
// table that maps the remaining members to C++ calls. The handler takes only reads and writes of
// the checked state; whatever else reaches it goes on to CustomControlScriptHandler. Registration
// installs the handler together with the table.
bool CheckBoxScriptHandler(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
  if (auto* box = dynamic_cast<TCheckBox*>(instance)) {
    const std::u16string name = LowerName(TrimStr(member));
    if (name == u"checked") {
      result = Variant(box->Checked());
      return true;
    }
    // An assignment arrives under the member's name with __set appended, and the new value is the
    // last argument. SetChecked stays silent, so a script that writes the state does not trigger
    // its own onClick.
    if (name == u"checked__set") {
      box->SetChecked(TScriptArgs(args, count).Last().AsBoolean());
      return true;
    }
  }
  // Also reached when the instance is null or no check box, because the cast then yields null.
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

} // namespace

// Each signature string has to agree with its lambda in the order and types of the parameters:
// Create takes owner, name and state in both.
void RegisterCheckBoxScript(THtScriptParser& engine) {
  RegisterScriptClass<TCheckBox, TControl>(u"TCheckBox", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string; aChecked: boolean)",
                   [](TObject* owner, std::u16string name, bool checked) {
                     return std::make_unique<TCheckBox>(owner, std::move(name), checked);
                   })
      .Handler(CheckBoxScriptHandler)
      .Method(u"setFocus()", [](TCheckBox& c) { c.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TCheckBox& c) { return c.Menu(); })
      .Method(u"Click()", [](TCheckBox& c) { c.Click(); })
      .Property(
          u"backgroundColor", u"TColor", [](TCheckBox& c) { return c.GetbackgroundColor(); },
          [](TCheckBox& c, int32_t v) { c.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TCheckBox& c) { return c.GetfontSize(); },
          [](TCheckBox& c, int32_t v) { c.SetfontSize(v); })
      .Property(
          u"Caption", u"string", [](TCheckBox& c) { return c.Caption(); },
          [](TCheckBox& c, std::u16string v) { c.SetCaption(v); })
      .Property(
          u"Autosize", u"boolean", [](TCheckBox& c) { return c.GetAutosize(); },
          [](TCheckBox& c, bool v) { c.SetAutosize(v); })
      .Property(
          u"onDoubleClick", u"variant",
          [](TCheckBox& c) -> TObject* { return c.onDoubleClick.Func(); },
          [](TCheckBox& c, Variant v) { c.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TCheckBox& c) -> TObject* { return c.onStartLongClick.Func(); },
          [](TCheckBox& c, Variant v) { c.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TCheckBox::onStopLongClick);
}

} // namespace qev::client
