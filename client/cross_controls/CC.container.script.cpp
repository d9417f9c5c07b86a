// The script side of containers and panels: the layout constants, TContainer with its member
// handler (children by name, find, flexorder and flexpriority lists) and methods, and TPanel.
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"

namespace qev::client {

namespace {

// The arguments of a flexorder call as a list: one argument is a list itself (an array as it
// is, null as an empty list, anything else as a list of one); more are the list.
std::vector<Variant> OrderItems(const TScriptArgs& args) {
  std::vector<Variant> items;
  if (args.Count() == 1) {
    const Variant& only = args[0];
    // The items are returned as a copy, so flexorder([a, b]) and flexorder(a, b) end up as the
    // same two-item list.
    if (only.IsArray())
      return only.RawArray().Items;
    if (only.IsNull())
      return items;
    items.push_back(only);
    return items;
  }
  for (int i = 0; i < args.Count(); ++i)
    items.push_back(args[i]);
  return items;
}

// Serves flexorder and flexpriority in three ways: an assignment stores the container's own value,
// a call without arguments reads it, and a call with arguments goes to the children's list setter.
// field and priority have to name the same property, as both calls in ContainerScriptHandler do.
bool OrderMember(TContainer& box, bool assign, const TScriptArgs& args,
                 int32_t TCustomControl::*field, bool priority, Variant& result) {
  if (assign) {
    box.*field = args.Last().AsInteger();
    return true;
  }
  // This has to come before OrderItems, which would turn a call without arguments into an empty
  // list and so make a read into a write.
  if (args.Count() == 0) {
    result = Variant(box.*field);
    return true;
  }
  if (priority)
    box.setFlexPriorityList(OrderItems(args));
  else
    box.setFlexOrderList(OrderItems(args));
  result = Variant();
  return true;
}

} // namespace

// Resolves a member in a fixed order: child name, find, widget factory, flex lists, and last the
// handler of plain controls. A child called find or flexorder therefore wins over the built-in
// member.
bool ContainerScriptHandler(THtScriptParser& sender, TObject* instance,
                            const std::u16string& member, TSlot* args, int count, Variant& result,
                            const THandlerFactories& factories) {
  auto* box = dynamic_cast<TContainer*>(instance);
  if (!box)
    return CustomControlScriptHandler(sender, instance, member, args, count, result);
  // The lookups use a trimmed lower-case copy, so factory keys have to be lower case to be found.
  // member stays untouched because the control's handler is given it in its original form.
  std::u16string name = LowerName(TrimStr(member));
  const bool assign = StripSetterSuffix(name);
  const TScriptArgs a(args, count);
  // A child's name hides every other member of its container.
  if (TControl* child = box->find(name)) {
    // An assignment to a child's name counts as handled but changes neither the child nor result.
    if (!assign)
      result = ObjectToVar(child);
    return true;
  }
  if (name == u"find" && !assign) {
    // Without an argument the answer is a null object reference; with several, the last one is the
    // name looked up.
    result = ObjectToVar(a.Count() > 0 ? box->find(a.Last().ToText()) : nullptr);
    return true;
  }
  // An assignment to a factory's name makes nothing and goes on to the checks below. With
  // LongestForm 3, a call with five arguments hands the maker the last three.
  if (const auto factory = factories.find(name); factory != factories.end() && !assign) {
    result = factory->second.Make(*box, a.LastOnes(factory->second.LongestForm));
    return true;
  }
  if (name == u"flexorder")
    return OrderMember(*box, assign, a, &TCustomControl::fFlexOrder, false, result);
  if (name == u"flexpriority")
    return OrderMember(*box, assign, a, &TCustomControl::fFlexPriority, true, result);
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

// The items go in first and the index is set exactly once afterwards, so it refers to the new
// items. With no items the widget is not touched at all.
void FillItems(TFillableList& list, const std::vector<Variant>& items, int itemIndex,
               const std::function<std::u16string(const std::u16string&)>& translate,
               TIndexAt indexAt) {
  if (items.empty())
    return;
  list.BeginUpdate();
  for (const Variant& item : items)
    list.AddItem(translate ? translate(item.ToText()) : item.ToText());
  // Only negative values change: -1 becomes 0, while 2 stays 2.
  const int index = itemIndex < 0 ? 0 : itemIndex;
  if (indexAt == TIndexAt::BeforeEndUpdate)
    list.SetItemIndex(index);
  list.EndUpdate();
  if (indexAt == TIndexAt::AfterEndUpdate)
    list.SetItemIndex(index);
}

void RegisterContainerScript(THtScriptParser& engine, THandlerFactories factories) {
  // The properties below pass these enumerations as plain integers and cast them to the layout
  // types, so the script values have to agree with TFlexDirection, TAlign, TJustify and TWrap.
  RegisterEnum(engine, {u"fdColumn", u"fdColumnReverse", u"fdRow", u"fdRowReverse"});
  RegisterEnum(engine, {u"alAuto", u"alFlexStart", u"alCenter", u"alFlexEnd", u"alStretch",
                        u"alBaseline", u"alSpaceBetween", u"alSpaceAround"});
  RegisterEnum(engine, {u"jcFlexStart", u"jcCenter", u"jcFlexEnd", u"jcSpaceBetween",
                        u"jcSpaceAround", u"jcSpaceEvenly"});
  RegisterEnum(engine, {u"fwDisable", u"fwEnable", u"fwReverse"});

  auto box = RegisterScriptClass<TContainer, TControl>(u"TContainer", engine);
  box.Constructor(u"Create(aOwner: TObject)",
                  [](TObject* owner) { return std::make_unique<TContainer>(owner, u""); })
      .Handler([table = std::make_shared<const THandlerFactories>(std::move(factories))](
                   THtScriptParser& sender, TObject* instance, const std::u16string& member,
                   TSlot* args, int count, Variant& result) {
        // Copies of the handler share one const factory map, which outlives the parameter it was
        // moved from.
        return ContainerScriptHandler(sender, instance, member, args, count, result, *table);
      })
      .Method(u"Clear()", [](TContainer& c) { c.Clear(); })
      .Method(u"Delete(child: TCustomControl)",
              [](TContainer& c, TCustomControl* child) { c.Delete(child); })
      .Method(u"indexOf(o: TCustomControl): integer",
              [](TContainer& c, TCustomControl* o) { return int32_t{c.indexOf(o)}; })
      .Method(u"childrens(aIndex: integer): TCustomControl",
              [](TContainer& c, int32_t index) -> TCustomControl* {
                // Child does not check its index and dereferences the child list, which may not
                // exist. Count is 0 then, so this test turns down even index 0 before Child runs.
                if (index < 0 || index >= c.Count())
                  RaiseScriptError(u"Argument out of range");
                return c.Child(index);
              })
      .Method(u"Realign()", [](TContainer& c) { c.Realign(); })
      .Property(u"Count", u"integer", [](TContainer& c) { return int32_t{c.Count()}; })
      .Property(
          u"FlexDirection", u"integer",
          [](TContainer& c) { return static_cast<int32_t>(c.FlexBox()->GetFlexDirection()); },
          [](TContainer& c, int32_t v) {
            c.FlexBox()->SetFlexDirection(static_cast<TFlexDirection>(v));
          })
      .Property(
          u"FlexWrap", u"integer",
          [](TContainer& c) { return static_cast<int32_t>(c.FlexBox()->GetFlexWrap()); },
          [](TContainer& c, int32_t v) { c.FlexBox()->SetFlexWrap(static_cast<TWrap>(v)); })
      .Property(
          u"JustifyContent", u"integer",
          [](TContainer& c) { return static_cast<int32_t>(c.FlexBox()->GetJustifyContent()); },
          [](TContainer& c, int32_t v) {
            c.FlexBox()->SetJustifyContent(static_cast<TJustify>(v));
          })
      .Property(
          u"AlignItems", u"integer",
          [](TContainer& c) { return static_cast<int32_t>(c.FlexBox()->GetAlignItems()); },
          [](TContainer& c, int32_t v) { c.FlexBox()->SetAlignItems(static_cast<TAlign>(v)); })
      .Property(
          u"AlignContent", u"integer",
          [](TContainer& c) { return static_cast<int32_t>(c.FlexBox()->GetAlignContent()); },
          [](TContainer& c, int32_t v) { c.FlexBox()->SetAlignContent(static_cast<TAlign>(v)); });
  const std::pair<const char16_t*, TEdge> paddings[] = {
      {u"PaddingLeft", TEdge::Left},   {u"PaddingRight", TEdge::Right},
      {u"PaddingTop", TEdge::Top},     {u"PaddingBottom", TEdge::Bottom},
      {u"PaddingStart", TEdge::Start}, {u"PaddingStop", TEdge::Stop}};
  for (const auto& padding : paddings) {
    const TEdge edge = padding.second; // a plain variable: lambdas capture it
    // A script's double is narrowed to float on its way to the flex box, so 0.1 arrives as the
    // nearest float and may read back slightly different.
    box.Property(
        std::u16string(padding.first), u"double",
        [edge](TContainer& c) { return double{c.FlexBox()->GetPadding(edge)}; },
        [edge](TContainer& c, double v) { c.FlexBox()->SetPadding(edge, static_cast<float>(v)); });
  }
}

// Registers TPanel with TContainer as its base. Caption can be assigned but reads as an empty
// string whatever was set; Focused has a getter only.
void RegisterPanelScript(THtScriptParser& engine) {
  RegisterScriptClass<TPanel, TContainer>(u"TPanel", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TPanel>(owner, std::move(name));
                   })
      .Property(
          u"Caption", u"string", [](TPanel&) { return std::u16string(); },
          [](TPanel& p, std::u16string v) { p.SetCaption(v); })
      .Property(
          u"backgroundColor", u"integer", [](TPanel& p) { return p.GetbackgroundColor(); },
          [](TPanel& p, int32_t v) { p.SetbackgroundColor(v); })
      .Property(u"Focused", u"boolean", [](TPanel& p) { return p.GetFocused(); });
}

} // namespace qev::client
