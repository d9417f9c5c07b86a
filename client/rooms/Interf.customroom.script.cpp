// The room window and its notification intercepts for room programs.
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.customroom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/request.reply.h"
#include "client/services/scriptargs.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The reply handler of a room request made by a program: its routine gets the reply object.
TRoomReplyProc ScriptReplyProc(const Variant& routine) {
  // Anything but a script routine gives an empty handler, so the request is sent without one.
  if (!routine.IsObject())
    return nullptr;
  auto* func = dynamic_cast<TScriptFunc*>(VarToObject(routine));
  if (func == nullptr)
    return nullptr;
  // The event is shared because the returned handler can be copied and runs after this function
  // has ended; the copies keep the routine's event alive together.
  auto event = std::make_shared<TScriptEvent>();
  event->Set(func, func->Owner);
  return [event](const TRoomReply& reply) {
    // The reply object lives on the stack of this call. The program may use it inside its routine,
    // but it is gone once the handler returns.
    TRequestReply object(true, [event](TRequestReply& r) { event->Call({ObjectToVar(&r)}); });
    object.DoReply(reply.Status, common::Utf16ToUtf8(reply.ID), common::Utf16ToUtf8(reply.Data));
  };
}

// A request parameter that is not an array becomes a one-element array of its text.
std::vector<Variant> RequestParams(const Variant& value) {
  // The items of an array keep their own types; a single value is turned into text first.
  if (value.IsArray())
    return value.RawArray().Items;
  return {Variant(value.ToText())};
}

// Serves the room's calls that take a varying number of arguments. It returns false if the object
// is no room. A name it does not know, or a known name with a count outside its limits, goes on to
// GuiInterfScriptHandler: synchdone with two arguments ends there, for instance.
bool RoomInterfMember(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                      TSlot* slots, int count, Variant& result) {
  auto* room = dynamic_cast<TCustomRoomInterf*>(instance);
  if (room == nullptr)
    return false;
  // The lowered copy is used for matching here; the handler of the base window still gets the name
  // as the program wrote it.
  std::u16string name = LowerAscii(member);
  // Names that RoomAssignedName accepts are handed on before the calls below are tried, so a
  // branch added below for such a name would not be reached.
  if (RoomAssignedName(name))
    return GuiInterfScriptHandler(sender, instance, member, slots, count, result);
  TScriptArgs args(slots, count);
  // The count is tested before each argument is read, so a left-out trailing argument takes its
  // default: no parameters, no handler, false. The request name is fixed here, which puts the
  // arguments one place earlier than in sendrequest.
  if (name == u"getserverstr" && count <= 3) {
    result = Variant(room->ControlSendRequest(
        u"getserverstr", count >= 1 ? RequestParams(args[0]) : std::vector<Variant>{},
        count >= 2 ? ScriptReplyProc(args[1]) : nullptr, count >= 3 && args[2].AsBoolean()));
  } else if (name == u"sendrequest" && count >= 1 && count <= 4) {
    result = Variant(room->ControlSendRequest(
        args[0].ToText(), count >= 2 ? RequestParams(args[1]) : std::vector<Variant>{},
        count >= 3 ? ScriptReplyProc(args[2]) : nullptr, count >= 4 && args[3].AsBoolean()));
  } else if (name == u"announcement" && count <= 3) {
    // Without a text, the status text an earlier timed announcement saved comes back.
    room->Announcement(count >= 1 ? args[0].ToText() : std::u16string(),
                       count >= 2 ? args[1].AsInteger() : 0, count >= 3 && args[2].AsBoolean());
    // The call has no value of its own, so the result is cleared rather than left as it came in.
    result = Variant();
  } else if (name == u"synchprepare" && count <= 2) {
    // Left-out flags count as true here, while synchdone below takes a left-out flag as false. A
    // bare synchprepare therefore resets the change marks and turns updating on.
    result = Variant(room->ScriptSynchPrepare(count < 1 || args[0].AsBoolean(),
                                              count < 2 || args[1].AsBoolean()));
  } else if (name == u"synchdone" && count <= 1) {
    result = Variant(room->ScriptSynchDone(count >= 1 && args[0].AsBoolean()));
  } else {
    return GuiInterfScriptHandler(sender, instance, member, slots, count, result);
  }
  return true;
}

} // namespace

// Makes the room and its intercept known to a program's engine. Members with a fixed signature are
// declared one by one; those that RoomInterfMember serves are reached through the handler at the
// end. A property given one function can be read but has no setter.
void RegisterCustomRoomInterfScript(THtScriptParser& engine) {
  RegisterScriptClass<TNotificationIntercept>(u"TNotificationIntercept", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TNotificationIntercept>(nullptr); })
      .Method(u"Interface: TCustomRoomInterf",
              [](TNotificationIntercept& i) -> TObject* {
                return static_cast<TGuiInterf*>(i.Interface());
              })
      .Method(u"params(aIndex: Integer): string",
              [](TNotificationIntercept& i, int32_t index) { return i.params(index); })
      .Method(u"countParams: integer",
              [](TNotificationIntercept& i) { return int32_t{i.countParams()}; })
      .Event(u"onRequest", &TNotificationIntercept::onRequest);

  using R = TCustomRoomInterf;
  RegisterScriptClass<R, TGuiInterf>(u"TCustomRoomInterf", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<R> {
                     // The lambda must return a room but has no return statement, so it relies on
                     // RaiseScriptError throwing.
                     RaiseScriptError(u"TCustomRoomInterf: rooms are opened by the main window");
                   })
      .Method(u"getBias(): integer", [](R&) { return int32_t{TCustomInterf::getBias()}; })
      .Method(u"synchCancel(showerror: boolean=true): boolean",
              [](R& r, bool showerror) { return r.synchCancel(showerror); })
      .Method(u"Syncing(): boolean", [](R& r) { return r.Syncing(); })
      .Method(u"notificationIntercept(aSet: String): TNotificationIntercept",
              [](R& r, std::u16string set) -> TObject* { return r.notificationIntercept(set); })
      .Property(
          u"ShouldIncreaseID", u"boolean", [](R& r) { return r.shouldIncreaseID; },
          [](R& r, bool v) { r.shouldIncreaseID = v; })
      .Method(u"clearStatusBar(): string", [](R& r) { return r.clearStatusBar(); })
      .Method(u"Menu(): TMenuItemList", [](R& r) -> TObject* { return r.Menu(); })
      .Property(u"statusBar", u"string", [](R& r) { return r.GetstatusBar(); })
      .Property(u"manageMenu", u"TMenuItemList", [](R& r) -> TObject* { return r.manageMenu(); })
      .Property(u"isManager", u"boolean", [](R& r) { return r.isManager(); })
      .Property(u"ServerID", u"cardinal", [](R& r) { return int64_t{r.ServerID()}; })
      .Event(u"onDone", &R::onDone)
      .Event(u"onSynchronized", &R::onSynchronized)
      .Event(u"onSynchDone", &R::onSynchDone)
      .Handler(&RoomInterfMember);
  RegisterCustomRoomConstructor();
}

// Takes the routine's name from the first line of the exception stack, up to " [". A first line
// "OnMove [12]" gives "OnMove"; a line without the bracket is taken whole, and an empty stack
// gives "script".
std::u16string FailedRoutine(const THtScriptParser& engine) {
  const std::u16string_view stack = engine.ExceptionStack;
  const std::u16string_view first = stack.substr(0, stack.find_first_of(u"\r\n"));
  std::u16string name = TrimStr(first.substr(0, first.find(u" [")));
  return name.empty() ? std::u16string(u"script") : name;
}

// Sends the errors of this parser's routines to the log, as the interface id, the routine and the
// message. Assigning OnError replaces the handler that was set there before.
void TCustomRoomInterf::LogRoutineErrors(THtScriptParser& aParser) {
  // The handler keeps a handle instead of the window's address, because the parser may report an
  // error after the window is gone. The handle is looked up at each error, and nothing is logged
  // when it no longer leads to a room.
  HostStateOf(aParser).OnError = [window = HandleOfObject(this)](THtScriptParser& engine,
                                                                 const std::u16string& message) {
    if (auto* room = dynamic_cast<TCustomRoomInterf*>(ObjectOfHandle(window)))
      WriteLog(room->InterfIDStr() + u": " + FailedRoutine(engine) + u": " + TrimStr(message));
  };
}

} // namespace qev::client
