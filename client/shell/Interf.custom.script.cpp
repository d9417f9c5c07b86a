// The script side of the interface base: the class with its constructor, Close() and the member
// handler through which scripts start, restart and call their own interface and read its
// parameters.
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.custom.h"

namespace qev::client {

namespace {

// A start parameter as scripts read it: texts of every kind as the script's own text type.
Variant ParamAsScriptValue(const Variant& value) {
  // Only a text of another string type is rebuilt through ToText. A varUString text and every
  // value that is not a text pass through as they are, so a number keeps its type.
  if (value.IsString() && value.Type() != varUString)
    return Variant(value.ToText());
  return value;
}

// Answers one member by its lower-case name and its argument count, so the caller must lower the
// name first. True means that result is set and the search ends. A known name with another count,
// such as "call" with three arguments, falls through to false and goes on to the panel's handler.
bool InterfMember(TCustomInterf& interf, const std::u16string& name, const TScriptArgs& args,
                  Variant& result) {
  const int count = args.Count();
  if (name == u"start" && (count == 1 || count == 2)) {
    if (count == 1)
      interf.Start(args[0].ToText());
    else
      interf.Start(args[0].ToText(), args[1]);
    result = Variant();
    return true;
  }
  if (name == u"restart" && count <= 1) {
    if (count == 0)
      interf.Restart();
    else
      interf.Restart(args[0]);
    result = Variant();
    return true;
  }
  if (name == u"params" && count == 1) {
    // The index stays 64 bits wide until the range check is done, so a huge value cannot wrap into
    // a valid one. With three parameters 0 to 2 are read, while -1 and 3 give nil.
    const int64_t index = args[0].AsInt64();
    // Outside the parameters a script reads nil rather than whatever lies past them.
    if (index < 0 || index >= interf.countParams()) {
      // Nil is still an answer: returning true here keeps the panel's handler from being asked for
      // "params".
      result = ObjectToVar(nullptr);
      return true;
    }
    result = ParamAsScriptValue(interf.params()[static_cast<size_t>(index)]);
    return true;
  }
  if (name == u"call" && (count == 1 || count == 2)) {
    // With one argument the routine gets an empty array; with two, the second goes on as the
    // script passed it.
    result = count == 1 ? interf.Call(args[0].ToText(), TVariantDynArray{})
                        : interf.Call(args[0].ToText(), args[1]);
    return true;
  }
  if (name == u"destroyed" && count == 0) {
    result = Variant(interf.Destroyed());
    return true;
  }
  if (name == u"lang" && count == 0) {
    result = ObjectToVar(interf.Lang());
    return true;
  }
  return false;
}

// A script routine as the interface's close query; kept whole so that a read gives it back.
struct TScriptCloseQuery {
  TScriptEvent Event;
  // The current canClose goes into the script routine and its answer replaces it. Without a sender
  // the value stays as the caller set it.
  void operator()(TObject* sender, bool& canClose) const {
    if (sender != nullptr)
      canClose = Event.AsCloseQueryEvent(*sender, canClose);
  }
};

} // namespace

// The generic handler behind the registration below: the interface's own members come first, then
// the panel's. False tells the engine that neither knew the member.
bool CustomInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                               const std::u16string& member, TSlot* args, int count,
                               Variant& result) {
  if (auto* interf = dynamic_cast<TCustomInterf*>(instance)) {
    std::u16string name = LowerName(TrimStr(member));
    // A name for which StripSetterSuffix returns true skips InterfMember, whose members are only
    // read or called.
    if (!StripSetterSuffix(name) && InterfMember(*interf, name, TScriptArgs(args, count), result))
      return true;
  }
  // The panel's own members (its children by name, the layout) answer the rest.
  THtScriptParser& engine = GetScriptGlobal();
  // The panel class is looked up in the global engine, whichever parser is calling. The call
  // itself still gets that parser as sender and the member as it was written, not the lowered
  // name.
  TScriptClass* panel = HostClassOf(engine, typeid(TPanel));
  TScriptClass* handler = panel != nullptr ? FindGenericHandlerClass(engine, panel) : nullptr;
  return handler != nullptr &&
         handler->GenericHandler(sender, instance, member, args, count, result);
}

// Declares the class on top of TPanel. Members with a fixed signature are listed here; start,
// restart, params, call, destroyed and lang are resolved by name in InterfMember instead, where
// the argument count picks the form.
void RegisterCustomInterfScript(THtScriptParser& engine) {
  RegisterScriptClass<TCustomInterf, TPanel>(u"TCustomInterf", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TCustomInterf>(owner, std::move(name));
                   })
      .Method(u"Close()", [](TCustomInterf& interf) { interf.Close(false); })
      .Handler(&CustomInterfScriptHandler)
      .Method(u"SetParam(aIndex: integer; aValue: variant)",
              [](TCustomInterf& interf, int32_t index, Variant value) {
                interf.SetParam(index, value);
              })
      .Method(u"getBias(): integer",
              [](TCustomInterf&) { return int32_t{TCustomInterf::getBias()}; })
      .Method(u"findExData(aName: string): TObject",
              [](TCustomInterf& interf, std::u16string name) -> TObject* {
                return interf.findExData(name);
              })
      .Method(u"updateExData(resetchanged: boolean): boolean",
              [](TCustomInterf& interf, bool reset) { return interf.updateExData(reset); })
      .Method(u"overExData()", [](TCustomInterf& interf) { interf.overExData(); })
      .Method(u"registerExDataParams()",
              [](TCustomInterf& interf) { interf.registerExDataParams(); })
      .Method(u"doneExData()", [](TCustomInterf& interf) { interf.doneExData(); })
      .Method(u"exDataClearItems()", [](TCustomInterf& interf) { interf.exDataClearItems(); })
      .Method(u"statusExDataReset()", [](TCustomInterf& interf) { interf.statusExDataReset(); })
      .Method(u"ClearCaches()", [](TCustomInterf& interf) { interf.ClearCaches(); })
      .Property(u"Launches", u"int64",
                [](TCustomInterf& interf) { return int64_t{interf.Launches()}; })
      .Property(u"fullID", u"string", [](TCustomInterf& interf) { return interf.fullID(); })
      .Property(u"isMWND", u"boolean", [](TCustomInterf& interf) { return interf.isMWND(); })
      .Property(u"isMWNDTS", u"boolean", [](TCustomInterf& interf) { return interf.isMWNDTS(); })
      .Property(u"countParams", u"integer",
                [](TCustomInterf& interf) { return int32_t{interf.countParams()}; })
      .Property(u"interfInitialized", u"boolean",
                [](TCustomInterf& interf) { return interf.interfInitialized(); })
      .Property(u"InterfIDNum", u"int64",
                [](TCustomInterf& interf) { return int64_t{interf.InterfIDNum()}; })
      .Property(
          u"OnCloseQuery", u"TObject",
          [](TCustomInterf& interf) -> TObject* {
            // The target is found only when the stored query is a TScriptCloseQuery, so a close
            // query set from C++ code reads as nil.
            const auto* query = interf.OnCloseQuery().target<TScriptCloseQuery>();
            return query != nullptr ? query->Event.Func() : nullptr;
          },
          [](TCustomInterf& interf, Variant value) {
            TScriptCloseQuery query;
            // An empty or null value is sorted out before VarToObject is asked. An object that is
            // not a script function also ends as null, and the query then stays unassigned.
            if (auto* f = dynamic_cast<TScriptFunc*>(value.IsEmptyOrNull() ? nullptr
                                                                           : VarToObject(value)))
              query.Event.Set(f, f->Owner);
            // Assigning nil must leave an empty event, not a callable with no routine behind it,
            // or the interface would seem to have a close query.
            interf.SetOnCloseQuery(query.Event.Assigned() ? TCloseQueryEvent(std::move(query))
                                                          : TCloseQueryEvent());
          })
      .Property(
          u"scriptName", u"string", [](TCustomInterf& interf) { return interf.scriptName(); },
          [](TCustomInterf& interf, std::u16string name) { interf.SetscriptName(name); });
}

} // namespace qev::client
