// The script side of the control base: the classes TCustomControl and TControl, their generic
// member handler (enabled, visible, focusable, autosize, focused, flexorder, flexpriority,
// setbounds) and their published properties.
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"

namespace qev::client {

namespace {

// Returns the instance as a TControl or raises a script error. dynamic_cast gives null for a null
// instance as well as for one of another class, so both end in the same error and the returned
// reference is bound to a real object.
TControl& AsControl(TObject* instance) {
  auto* control = dynamic_cast<TControl*>(instance);
  if (!control)
    RaiseScriptError(u"Invalid class typecast");
  return *control;
}

// The same check one class lower, for members that a bare TCustomControl has too, such as
// flexorder.
TCustomControl& AsCustomControl(TObject* instance) {
  auto* control = dynamic_cast<TCustomControl*>(instance);
  if (!control)
    RaiseScriptError(u"Invalid class typecast");
  return *control;
}

// setbounds needs its four numbers: a call with fewer would read whatever lies below them.
void SetBoundsMember(TControl& control, const TScriptArgs& args) {
  if (args.Count() < 4)
    RaiseScriptError(u"setbounds needs four numbers: left, top, width and height");
  // Takes the four topmost arguments, so a call with five values ignores the first. With 10, 20,
  // 300 and 40 the control gets left 10, top 20, width 300 and height 40.
  const TScriptArgs last = args.LastOnes(4);
  control.setBounds(last[0].AsDouble(), last[1].AsDouble(), last[2].AsDouble(), last[3].AsDouble());
}

} // namespace

// Tells an assignment from a read by the end of the member name and cuts that end off in place.
// The comparison is case-sensitive, so the caller lowers the name first. "visible__set" becomes
// "visible" and gives true; "visible" stays as it is and gives false.
bool StripSetterSuffix(std::u16string& name) {
  constexpr std::u16string_view suffix = u"__set";
  if (!name.ends_with(suffix))
    return false;
  name.resize(name.size() - suffix.size());
  return true;
}

// Serves the members that are found by name at run time, not through the registered properties.
// The name is lowered, its setter suffix becomes the assign flag, and the rest is looked up first
// in the flag table and then in the chain below. The result is true when the member was handled,
// with a read leaving its value in result, and false when the name is unknown here.
bool CustomControlScriptHandler(THtScriptParser&, TObject* instance, const std::u16string& member,
                                TSlot* args, int count, Variant& result) {
  // Lowering comes before the suffix test and the comparisons, which all use lower-case text.
  // "FlexOrder__SET" thus arrives as "flexorder" with assign true.
  std::u16string name = LowerName(member);
  const bool assign = StripSetterSuffix(name);
  const TScriptArgs a(args, count);
  // The value of an assignment is the last argument; the branches that read or call leave it
  // unused.
  const Variant& value = a.Last();
  struct TFlagMember {
    const char16_t* name;
    bool (*get)(TControl&);
    void (*set)(TControl&, bool);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and one static table
  // serves all calls. They go through the control's getters and setters, so an override such as
  // TLabel's GetAutosize is the one that answers. A new boolean member needs just a row here, with
  // its name in lower case.
  static const TFlagMember flags[] = {
      {u"enabled", [](TControl& c) { return c.Enabled(); },
       [](TControl& c, bool v) { c.SetEnabled(v); }},
      {u"visible", [](TControl& c) { return c.Visible(); },
       [](TControl& c, bool v) { c.SetVisible(v); }},
      {u"focusable", [](TControl& c) { return c.GetFocusable(); },
       [](TControl& c, bool v) { c.SetFocusable(v); }},
      {u"autosize", [](TControl& c) { return c.GetAutosize(); },
       [](TControl& c, bool v) { c.SetAutosize(v); }},
  };
  for (const TFlagMember& flag : flags) {
    if (name != flag.name)
      continue;
    // The cast waits until the name has matched, so an unknown member is answered with false and
    // not with a typecast error. The four flags need a TControl: on a bare TCustomControl, asking
    // for "enabled" raises the script error.
    TControl& c = AsControl(instance);
    if (assign)
      flag.set(c, value.AsBoolean());
    else
      result = Variant(flag.get(c));
    return true;
  }
  // The assign flag is not looked at here, so both forms of the name give the current state and
  // the focus does not move.
  if (name == u"focused") {
    result = Variant(AsControl(instance).GetFocused());
  } else if (name == u"flexorder") {
    // The flex order and priority are fields of TCustomControl, so the wider cast is enough and
    // these two work on controls that are not a TControl.
    TCustomControl& c = AsCustomControl(instance);
    if (assign)
      c.fFlexOrder = value.AsInteger();
    else
      result = Variant(c.fFlexOrder);
  } else if (name == u"flexpriority") {
    TCustomControl& c = AsCustomControl(instance);
    if (assign)
      c.fFlexPriority = value.AsInteger();
    else
      result = Variant(c.fFlexPriority);
  } else if (name == u"setbounds" && !assign) {
    // Reached for a call and not for an assignment: "setbounds__set" falls through to the false
    // below. The call hands back an empty Variant.
    SetBoundsMember(AsControl(instance), a);
    result = Variant();
  } else {
    // Nothing has been changed at this point and result is untouched, so the caller can treat the
    // member as not found.
    return false;
  }
  return true;
}

namespace {

// Publishes a double property from a pair of member functions. The lambdas copy the two pointers,
// so they stay valid after this call returns. The getter must be const to fit the parameter type.
template <typename B>
void FloatProperty(B& builder, const std::u16string& name, double (TCustomControl::*get)() const,
                   void (TCustomControl::*set)(double)) {
  builder.Property(
      name, u"double", [get](TCustomControl& c) { return (c.*get)(); },
      [set](TCustomControl& c, double v) { (c.*set)(v); });
}

// Margins share one getter and one setter that take the edge, so the edge is captured by value and
// becomes part of the property.
template <typename B> void MarginProperty(B& builder, const std::u16string& name, TEdge edge) {
  builder.Property(
      name, u"double", [edge](TCustomControl& c) { return c.Margin(edge); },
      [edge](TCustomControl& c, double v) { c.SetMargin(edge, v); });
}

} // namespace

// Registers TCustomControl first and then TControl, which names it as its base. The members given
// here work beside CustomControlScriptHandler: setEnabled and setVisible are methods here, while
// the enabled and visible names are answered by the handler.
void RegisterControlScript(THtScriptParser& engine) {
  // The builder is kept in a variable because the helper calls after the chain go on adding
  // properties to the same class.
  auto custom = RegisterScriptClass<TCustomControl>(u"TCustomControl", engine);
  custom
      .Constructor(u"Create(aOwner: TObject)",
                   [](TObject* owner) { return std::make_unique<TCustomControl>(owner); })
      .Handler(CustomControlScriptHandler)
      .Method(u"setEnabled(aValue: Boolean)", [](TCustomControl& c, bool v) { c.SetEnabled(v); })
      .Method(u"setVisible(aValue: Boolean)", [](TCustomControl& c, bool v) { c.SetVisible(v); })
      .Method(u"Owner(): TCustomControl", [](TCustomControl& c) { return c.Owner(); })
      .Method(u"getSelf(): TCustomControl", [](TCustomControl& c) { return &c; })
      .Method(u"UpdateSize()", [](TCustomControl& c) { c.UpdateSize(); })
      .Method(u"SetParent(aParent: TObject)",
              [](TCustomControl& c, TObject* target) {
                // A target that is null or not a container is passed over without an error, and
                // the control keeps the parent it has.
                if (auto* box = dynamic_cast<TContainer*>(target))
                  c.SetParent(box);
              })
      .Method(u"setOwner(aValue: TCustomControl)",
              [](TCustomControl& c, TCustomControl* v) { c.setOwner(v); })
      .Property(
          u"Data", u"variant", [](TCustomControl& c) { return c.fData; },
          [](TCustomControl& c, Variant v) { c.fData = std::move(v); })
      .Property(u"CalculatedWidth", u"double",
                [](TCustomControl& c) { return c.CalculatedWidth(); })
      .Property(u"CalculatedHeight", u"double",
                [](TCustomControl& c) { return c.CalculatedHeight(); })
      .Property(
          u"Width", u"double", [](TCustomControl& c) { return c.GetWidth(); },
          [](TCustomControl& c, double v) { c.SetWidth(v); })
      .Property(
          u"Height", u"double", [](TCustomControl& c) { return c.GetHeight(); },
          [](TCustomControl& c, double v) { c.SetHeight(v); })
      .Property(
          u"PositionType", u"integer", [](TCustomControl& c) { return c.PositionType(); },
          [](TCustomControl& c, int32_t v) { c.SetPositionType(v); })
      .Property(
          u"AlignSelf", u"integer", [](TCustomControl& c) { return c.AlignSelf(); },
          [](TCustomControl& c, int32_t v) { c.SetAlignSelf(v); })
      .Property(
          u"Direction", u"integer", [](TCustomControl& c) { return c.Direction(); },
          [](TCustomControl& c, int32_t v) { c.SetDirection(v); })
      .Property(u"Initialized", u"boolean", [](TCustomControl& c) { return c.Initialized(); })
      .Property(
          u"fontSize", u"integer", [](TCustomControl& c) { return c.GetfontSize(); },
          [](TCustomControl& c, int32_t v) { c.SetfontSize(v); });
  // These properties share the shape of a const double getter and a double setter, so they go
  // through the helper. Width and Height are written out above with their GetWidth and GetHeight
  // calls.
  FloatProperty(custom, u"Left", &TCustomControl::Left, &TCustomControl::SetLeft);
  FloatProperty(custom, u"Top", &TCustomControl::Top, &TCustomControl::SetTop);
  FloatProperty(custom, u"FlexGrow", &TCustomControl::FlexGrow, &TCustomControl::SetFlexGrow);
  FloatProperty(custom, u"FlexShrink", &TCustomControl::FlexShrink, &TCustomControl::SetFlexShrink);
  FloatProperty(custom, u"FlexBasis", &TCustomControl::FlexBasis, &TCustomControl::SetFlexBasis);
  FloatProperty(custom, u"MinWidth", &TCustomControl::MinWidth, &TCustomControl::SetMinWidth);
  FloatProperty(custom, u"MaxWidth", &TCustomControl::MaxWidth, &TCustomControl::SetMaxWidth);
  FloatProperty(custom, u"MinHeight", &TCustomControl::MinHeight, &TCustomControl::SetMinHeight);
  FloatProperty(custom, u"MaxHeight", &TCustomControl::MaxHeight, &TCustomControl::SetMaxHeight);
  // Start and Stop are published as edges of their own beside Left and Right; which value is read
  // or set depends on the TEdge captured here.
  MarginProperty(custom, u"MarginLeft", TEdge::Left);
  MarginProperty(custom, u"MarginRight", TEdge::Right);
  MarginProperty(custom, u"MarginTop", TEdge::Top);
  MarginProperty(custom, u"MarginBottom", TEdge::Bottom);
  MarginProperty(custom, u"MarginStart", TEdge::Start);
  MarginProperty(custom, u"MarginStop", TEdge::Stop);

  // Adds what TControl has beyond its base. Name has no setter, so scripts can read it but not
  // change it. Description takes a value but reads back as an empty string. onClick reads back as
  // the function object, while a write is turned into an event by WidgetEventOf and goes through
  // SetonClick.
  RegisterScriptClass<TControl, TCustomControl>(u"TControl", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TControl>(owner, std::move(name));
                   })
      .Method(u"Click()", [](TControl& c) { c.Click(); })
      .Method(u"setSize(aWidth, aHeight: integer)",
              [](TControl& c, int32_t w, int32_t h) { c.setSize(w, h); })
      .Property(u"Name", u"string", [](TControl& c) { return c.Name(); })
      .Property(
          u"Description", u"string", [](TControl&) { return std::u16string(); },
          [](TControl& c, std::u16string v) { c.SetDescription(v); })
      .Property(
          u"onClick", u"variant", [](TControl& c) -> TObject* { return c.onClick.Func(); },
          [](TControl& c, Variant v) { c.SetonClick(WidgetEventOf(v)); })
      .Event(u"onDestroy", &TControl::onDestroy);
}

} // namespace qev::client
