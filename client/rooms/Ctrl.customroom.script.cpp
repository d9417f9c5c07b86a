// The room control as room programs see it: TRequestIntercept (a request the program serves),
// TCustomRoomCtrl with its members and "for u in control", and the rooms' SetTimeout, whose
// timers in a served room run inside a step of the serving side and never outlive their room.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/scriptargs.h"
#include "client/services/userinfo.h"

namespace qev::client {

namespace {

// An array hands over its items, empty or null hands over none, and a single value becomes a list
// of one. Scripts may therefore write one room id, request parameter or file name without wrapping
// it in an array: 7 gives {7}, null gives {}.
std::vector<Variant> ArgumentList(const Variant& value) {
  if (value.IsArray())
    return value.RawArray().Items;
  if (value.IsEmptyOrNull())
    return {};
  return {value};
}

// Nil covers three cases alike: no value, a value that is no object, and an object of another
// class. Callers must decide what nil means to them; sendRoomConfigNotification, for one, takes it
// as a step without a sender.
TUser* UserArgument(const Variant& value) {
  return value.IsObject() ? dynamic_cast<TUser*>(VarToObject(value)) : nullptr;
}

// Serves the intercept's members that take an index or give back an object. A result of false
// tells the caller that the member, or its argument count, is not served here.
bool InterceptMember(THtScriptParser&, TObject* instance, const std::u16string& member,
                     TSlot* slots, int count, Variant& result) {
  auto* intercept = dynamic_cast<TRequestIntercept*>(instance);
  if (!intercept)
    return false;
  std::u16string name = LowerAscii(member);
  // None of the members below can be assigned, so an assignment is turned down before any of them
  // is looked at.
  if (RoomAssignedName(name))
    return false;
  TScriptArgs args(slots, count);
  if ((name == u"params" || name == u"getparam") && count == 1) {
    const int64_t index = args[0].AsInt64();
    const auto& params = intercept->Params();
    // The index is compared as 64 bits before it is narrowed, so a negative or huge one cannot
    // wrap into range. With two parameters, 0 and 1 give a value, while -1 and 2 give an empty
    // variant and no error.
    result = index >= 0 && index < static_cast<int64_t>(params.size())
                 ? params[static_cast<size_t>(index)]
                 : Variant();
  } else if (name == u"control") {
    // Nil for an intercept the program created itself, and after ForgetControl.
    result = ObjectToVar(intercept->Control());
  } else if (name == u"user") {
    result = ObjectToVar(intercept->User());
  } else {
    return false;
  }
  return true;
}

// Serves the control's members whose arguments are optional, untyped or indexed. Name and argument
// count must both match, so a known name with a wrong count falls through to false just as an
// unknown one does.
bool RoomCtrlMember(THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* slots,
                    int count, Variant& result) {
  auto* control = dynamic_cast<TCustomRoomCtrl*>(instance);
  if (!control)
    return false;
  std::u16string name = LowerAscii(member);
  TScriptArgs args(slots, count);
  if (RoomAssignedName(name)) {
    // relatedRooms is the one member assigned through this handler; the writable plain properties
    // have their setters in the registration below.
    if (name != u"relatedrooms")
      return false;
    // Assignment replaces the whole list: an array {7, 9} leaves both ids, a bare 7 leaves one,
    // and null leaves the list empty.
    control->relatedRooms.clear();
    for (const Variant& id : ArgumentList(args.Last()))
      control->relatedRooms.push_back(static_cast<uint32_t>(id.AsInt64()));
    return true;
  }
  auto text = [&](int i) { return args[i].ToText(); };
  if (name == u"roomrequest" && count >= 2) {
    result =
        control->roomRequest(static_cast<uint32_t>(args[0].AsInt64()), text(1), args[2], args[3]);
  } else if (name == u"copynotificationsfrom" && count == 1) {
  } else if (name == u"sendroomconfignotification" && count <= 3) {
    // Flags left out count as true, so a call with a sender alone pushes the changed parts to
    // everyone. The returned text is then empty; only a call with the second argument false gets
    // the "c=", "p=" and "t=" parts back.
    result = control->sendRoomConfigNotification(
        UserArgument(args[0]), count < 2 || args[1].AsBoolean(), count < 3 || args[2].AsBoolean());
  } else if (name == u"requestintercept" && count == 1) {
    result = ObjectToVar(control->requestIntercept(text(0)));
  } else if (name == u"activeuser" && count == 0) {
    result = ObjectToVar(control->getActiveUser());
  } else if (name == u"users" && count == 1) {
    result = ObjectToVar(control->getUser(args[0].AsInteger()));
  } else if (name == u"finduserbyname" && count == 1) {
    result = ObjectToVar(control->findUserByName(text(0)));
  } else if (name == u"finduserbyid" && count == 1) {
    result = ObjectToVar(control->findUserByID(static_cast<uint32_t>(args[0].AsInt64())));
  } else if (name == u"titlebylang" && count == 1) {
    result = control->titleByLang(args[0]);
  } else if (name == u"descriptionbylang" && count == 1) {
    result = control->descriptionByLang(args[0]);
  } else if (name == u"getallusernames" && count <= 1) {
    result = control->getAllUserNames(count == 1 ? text(0) : std::u16string());
  } else if (name == u"userpropertieschanged" && count >= 1 && count <= 5) {
    // A rank that is not given is passed on as -1, not as an empty value.
    result = control->userPropertiesChanged(text(0), args[1], count >= 3 ? args[2] : Variant(-1),
                                            args[3], args[4]);
  } else if (name == u"sendnotification" && count == 3) {
    // The control puts its id before the request: name "chat", request "hi" and server id 12
    // become the line "chat=12|hi". In a served room under a development package with a main
    // interface, each user gets a separate line with the user's own key in place of 12.
    control->sendNotification(text(0), text(1), text(2));
  } else if (name == u"commandexecute" && count == 1) {
    control->commandExecute(text(0));
  } else if (name == u"room" && count == 0) {
    result = ObjectToVar(control->Room());
  } else if ((name == u"base" || name == u"custom") && count == 0) {
    TCustomRoomConfig* room = control->Room();
    // The two names open the room's "i__" and "c__" sections. get() needs a room to work on, so a
    // control without one answers nil.
    result = ObjectToVar(room ? &room->get(name == u"base" ? u"i__" : u"c__") : nullptr);
  } else {
    return false;
  }
  return true;
}

// A room's script timer: it runs its procedure only while the room that started it exists, and,
// when it was started inside a trusted step of a served room, inside the window's timer hook.
// One per procedure and program, so that a new timer replaces the pending one of the same
// procedure and the timer list names the procedure itself.
class TRoomTimerProc : public TScriptFunc {
public:
  TRoomTimerProc(THtScriptParser& engine, TScriptFunc& target)
      : TScriptFunc(true), fTarget(HandleOfObject(&target)) {
    SetName(target.Name);
    Owner = &engine;
    ParamCount = -1;
    // The lambda keeps this object's address, so the object must not move. RoomTimerProcOf holds
    // it through a unique_ptr, which keeps the address fixed while the engine's list grows.
    MagicFunc = [this](THtScriptParser& sender, TSlot*, int, Variant&) { Fire(sender); };
  }
  // Compares through the handle, not a stored address: once the target is destroyed the handle
  // gives nil, and a new function that happens to sit at the old address is not mistaken for it.
  bool Targets(const TScriptFunc& target) const { return ObjectOfHandle(fTarget) == &target; }
  // Each new start overwrites both values. If a procedure is started inside a trusted step and
  // again outside one, it runs unhooked, as the last start decides.
  void Arm(const TObject& host, bool hooked) {
    fHost = HandleOfObject(&host);
    fHooked = hooked;
  }

private:
  // Target and host are looked up again when the timer fires, because either may have gone during
  // the wait; the timer then passes without effect.
  void Fire(THtScriptParser& sender) {
    auto* target = dynamic_cast<TScriptFunc*>(ObjectOfHandle(fTarget));
    auto* host = dynamic_cast<TRoomHost*>(ObjectOfHandle(fHost));
    if (!target || !host)
      return;
    if (!fHooked) {
      sender.RunFunction(*target, {});
      return;
    }
    // The hook is told before and after the procedure, the same true-then-false pair that
    // ServedTimerStep expects.
    host->timeOutEvent(sender, true);
    try {
      sender.RunFunction(*target, {});
    } catch (...) {
      // The closing call must also be made when the procedure raises. With ServedTimerStep behind
      // the hook, the room would otherwise stay in trusted mode and marked as updating after the
      // error.
      host->timeOutEvent(sender, false);
      throw;
    }
    host->timeOutEvent(sender, false);
  }

  uint32_t fTarget;
  // Set by Arm, which has to run before the timer is queued; the constructor knows only the
  // target.
  uint32_t fHost = 0;
  bool fHooked = false;
};

// Finds the wrapper of this procedure or makes one. The engine owns it, so starting the same
// procedure a hundred times still leaves one wrapper, and the returned reference stays valid when
// further functions are added.
TRoomTimerProc& RoomTimerProcOf(THtScriptParser& engine, TScriptFunc& target) {
  for (auto& func : engine.AnonymousFunctions)
    if (auto* proc = dynamic_cast<TRoomTimerProc*>(func.get()); proc && proc->Targets(target))
      return *proc;
  engine.AnonymousFunctions.push_back(std::make_unique<TRoomTimerProc>(engine, target));
  // The cast needs no check: the last element is the wrapper pushed on the line above.
  return static_cast<TRoomTimerProc&>(*engine.AnonymousFunctions.back());
}

// Stands in for the general SetTimeout. A program whose "self" is no room host, or a call with
// fewer than two arguments, goes on to DoSetTimeout unchanged.
void RoomSetTimeout(THtScriptParser& engine, TSlot* args, int count, Variant& result) {
  TObject* self = engine.GetObj(u"self");
  auto* host = dynamic_cast<TRoomHost*>(self);
  if (!host || count < 2) {
    DoSetTimeout(engine, args, count, result);
    return;
  }
  TScriptArgs arguments(args, count);
  // Arguments are counted from the end: the delay is last and the procedure is just before it.
  // With three arguments, indexes 1 and 2 are read and index 0 is ignored.
  auto* target = dynamic_cast<TScriptFunc*>(VarToObjectChecked(arguments[count - 2]));
  // The code below dereferences target, so it relies on RuntimeError not returning.
  if (!target)
    engine.RuntimeError(
        u"Invalid class typecast: the first argument of SetTimeout is not a routine");
  TCustomRoomConfig* room = host->Room();
  // Decided when the timer is started, not when it fires. A hooked procedure runs in trusted mode
  // under ServedTimerStep, so a timer that starts itself again from there stays hooked.
  const bool hooked = room && room->isServer() && room->ChangeMode() == ChangeModeTrusted;
  TRoomTimerProc& proc = RoomTimerProcOf(engine, *target);
  // Armed before it is queued, so the entry never carries the host or hook setting of an earlier
  // start.
  proc.Arm(*self, hooked);
  THtAsync& entry = AsyncQueueOf(engine).AddTimer(&proc, arguments[count - 1].AsInteger());
  result = ObjectToVar(&entry);
}

} // namespace

// The two calls belong together: the first opens the step and the second closes and publishes it.
// Without a room both do nothing.
void ServedTimerStep(TCustomRoomCtrl& control, bool before) {
  TCustomRoomConfig* room = control.Room();
  if (!room)
    return;
  if (before) {
    // Old change marks are cleared first because the closing call sends only what is marked as
    // changed; anything left over would go out as part of this timer's step.
    room->resetChanged();
    room->SetChangeMode(ChangeModeTrusted);
    room->SetUpdating(true);
    return;
  }
  // The empty key means that no participant made this step. It is counted while the room is still
  // trusted and updating, before both are taken back.
  control.UserSynchronized(u"", false);
  room->SetUpdating(false);
  room->SetChangeMode(ChangeModeLocal);
  // Sent last, so that the pushes carry the new step number. With no sender, the sender field is
  // "*" and no participant is left out as the one who already knows the change.
  control.sendRoomConfigNotification(nullptr, true, true);
}

// Brings back the timers of a saved state. A list "deal/500|next/2000" queues two wrappers, for
// 500 and 2000 ms, provided the program declares both procedures. The wrappers bear their
// procedure's name, which is why a saved list leads back to the procedures.
void RestoreRoomTimers(THtScriptParser& engine, TObject& host, const std::u16string& list) {
  THtAsyncQueue& queue = AsyncQueueOf(engine);
  queue.SetList(list, [&](TScriptFunc& target, int milliseconds) {
    TRoomTimerProc& proc = RoomTimerProcOf(engine, target);
    // Hooked without asking for the change mode, since the room need not be inside a trusted step
    // while its state is being read.
    proc.Arm(host, true);
    queue.AddTimer(&proc, milliseconds);
  });
}

void RegisterCustomRoomCtrlScript(THtScriptParser& engine) {
  engine.RegisterMagic(u"SetTimeout", -1, RoomSetTimeout,
                       u"function SetTimeout(AFunction: procedure; TimeOut: integer): THtAsync");

  // An intercept made by a script has no control. Scripts can write Response but only read Data,
  // so a handler gives its answer through Response.
  RegisterScriptClass<TRequestIntercept>(u"TRequestIntercept", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TRequestIntercept>(nullptr); })
      .Property(u"countParams", u"integer",
                [](TRequestIntercept& i) { return int32_t{i.countParams()}; })
      .Property(
          u"Response", u"string", [](TRequestIntercept& i) { return i.Response; },
          [](TRequestIntercept& i, std::u16string text) { i.Response = std::move(text); })
      .Property(u"Data", u"string", [](TRequestIntercept& i) { return i.Data; })
      .Event(u"onRequest", &TRequestIntercept::onRequest)
      .Handler(InterceptMember);

  using C = TCustomRoomCtrl;
  // A control made by a script is offline, has server id 0 and no room, so its Room is nil and
  // sendRoomConfigNotification returns an empty text.
  RegisterScriptClass<C>(u"TCustomRoomCtrl", engine)
      .Constructor(u"Create()", [] { return std::make_unique<C>(crmOffline, u"", 0u, nullptr); })
      .Method(u"testing(aIndex: string): boolean",
              [](C&, std::u16string index) { return C::Testing(index); })
      .Property(u"ID", u"cardinal", [](C& c) { return int64_t{c.serverID()}; })
      .Property(u"Name", u"string", [](C& c) { return c.InterfIDStr(); })
      .Property(
          u"CloseWhenAllUsersLeave", u"boolean", [](C& c) { return c.CloseWhenAllUsersLeave; },
          [](C& c, bool v) { c.CloseWhenAllUsersLeave = v; })
      .Property(u"countUsers", u"integer", [](C& c) { return int32_t{c.countUsers()}; })
      .Property(u"countVisibleUsers", u"integer",
                [](C& c) { return int32_t{c.countVisibleUsers()}; })
      .Property(u"Lang", u"string", [](C& c) { return c.Lang(); })
      .Event(u"onInitialized", &C::onInitialized)
      .Event(u"onUnserialized", &C::onUnserialized)
      .Event(u"onSynchronized", &C::onSynchronized)
      .Event(u"onDone", &C::onDone)
      .Event(u"onUserConnect", &C::onUserConnect)
      .Event(u"onUserDisconnect", &C::onUserDisconnect)
      .Property(
          u"Thread", u"TObject", [](C& c) { return c.Thread(); },
          [](C& c, TObject* thread) { c.setThread(thread); })
      .Property(u"CRM", u"integer", [](C& c) { return int32_t{c.CRM()}; })
      .Property(
          u"serverID", u"cardinal", [](C& c) { return int64_t{c.serverID()}; },
          [](C& c, int64_t id) { c.setServerID(static_cast<uint32_t>(id)); })
      .Property(u"Room", u"TCustomRoomConfig", [](C& c) { return c.Room(); })
      .Property(u"interfInitialized", u"boolean", [](C& c) { return c.interfInitialized(); })
      .Property(
          u"lastSynch", u"double", [](C& c) { return c.lastSynch; },
          [](C& c, double when) { c.lastSynch = when; })
      .Property(
          u"autoUpdateLastSynch", u"boolean", [](C& c) { return c.autoUpdateLastSynch; },
          [](C& c, bool v) { c.autoUpdateLastSynch = v; })
      .Method(u"Clear()", [](C& c) { c.Clear(); })
      .Method(u"ClearScriptEvents()", [](C& c) { c.ClearScriptEvents(); })
      .Method(u"setManager(aValue: cardinal)",
              [](C& c, int64_t id) { c.setManager(static_cast<uint32_t>(id)); })
      .Method(u"start()", [](C& c) { c.start(); })
      .Method(u"Done(afterrestart: boolean; started: boolean)",
              [](C& c, bool afterrestart, bool started) { c.Done(afterrestart, started); })
      .Method(u"Prepare()", [](C& c) { c.Prepare(); })
      .Method(u"serializeData(): string", [](C& c) { return c.serializeData(); })
      .Method(u"unserializeData(s: string)", [](C& c, std::u16string s) { c.unserializeData(s); })
      .Method(u"getIncludeFiles(aName: string): variant",
              [](C& c, std::u16string name) {
                std::vector<Variant> files;
                for (auto& file : c.getIncludeFiles(name))
                  files.emplace_back(std::move(file));
                return ArrayValue(std::move(files));
              })
      .Method(u"includeExists(aFN: string; files: variant): integer",
              [](C&, std::u16string fileName, Variant files) {
                // Takes the array that getIncludeFiles returns, or a single file name.
                std::vector<std::u16string> names;
                for (const Variant& file : ArgumentList(files))
                  names.push_back(file.ToText());
                return int32_t{C::includeExists(fileName, names)};
              })
      .Method(u"getUser(aIndex: integer): TUser", [](C& c, int32_t i) { return c.getUser(i); })
      .Method(u"getActiveUser(): TUser", [](C& c) { return c.getActiveUser(); })
      .RawMethod(u"userConnect(n: string; u: TUser; aPrivate: string; aPublic: string; "
                 u"aControl: boolean): TUser",
                 [](THtScriptParser& engine, const TScriptFunc&, TObject* instance, TSlot* slots,
                    int count, Variant& result) {
                   // A raw method, because handing over the user needs the engine itself, which
                   // the typed methods here do not receive.
                   auto* c = dynamic_cast<C*>(instance);
                   TScriptArgs args(slots, count);
                   TUser* u = UserArgument(args[1]);
                   // Checked before the user is taken from the engine, so that a malformed call
                   // leaves the user with the program.
                   if (!c || count < 5)
                     engine.RuntimeError(u"userConnect: a control, a key, a user, two texts and "
                                         u"a flag expected");
                   // The control keeps what it lists: only a user the program made can be
                   // handed over.
                   std::unique_ptr<TObject> owned = u ? engine.TakeObject(u) : nullptr;
                   // TakeObject gave nothing although there is a user, so the engine does not own
                   // it. Listing it anyway would leave one object with two owners.
                   if (u && !owned)
                     engine.RuntimeError(u"userConnect: the user belongs to another owner");
                   // The object is the same one that UserArgument already found to be a TUser, so
                   // the static cast holds. Without a user this pointer is null and is passed on
                   // as such.
                   std::unique_ptr<TUser> user(static_cast<TUser*>(owned.release()));
                   // The program no longer owns the user it passed in and should go on with the
                   // returned one, which is the user the control lists.
                   result = ObjectToVar(c->userConnect(args[0].ToText(), std::move(user),
                                                       args[2].ToText(), args[3].ToText(),
                                                       args[4].AsBoolean()));
                 })
      .Method(u"userDisconnect(u: variant)",
              [](C& c, Variant u) {
                // Accepts a user or a key: what is not a user is read as key text, and an empty or
                // null value is ignored.
                if (TUser* user = UserArgument(u))
                  c.userDisconnect(user);
                else if (!u.IsEmptyOrNull())
                  c.userDisconnect(u.ToText());
              })
      .Method(u"userDestroy(u: TUser): boolean", [](C& c, TUser* u) { return c.userDestroy(u); })
      .Method(u"initUserParams(u: TUser; aPrivate: string; aPublic: string)",
              [](C& c, TUser* u, std::u16string priv, std::u16string pub) {
                // The control takes a reference, so a nil user must stop here. deinitUserParams
                // and userDone guard in the same way, the former answering false.
                if (u)
                  c.initUserParams(*u, priv, pub);
              })
      .Method(u"deinitUserParams(u: TUser): boolean",
              [](C& c, TUser* u) { return u && c.deinitUserParams(*u); })
      .Method(u"setThread(aThread: TObject)", [](C& c, TObject* t) { c.setThread(t); })
      .Method(u"requestProcessing(aLang: string; aName: string; aParams: variant; aUser: string; "
              u"aData: string): string",
              [](C& c, std::u16string lang, std::u16string name, Variant params,
                 std::u16string user, std::u16string data) {
                // A bare value becomes the only parameter and null means none, so a script can
                // pass 5 where the control expects a list.
                return c.requestProcessing(lang, name, ArgumentList(params), user, data);
              })
      .Method(u"findUserByName(aName: string): TUser",
              [](C& c, std::u16string key) { return c.findUserByName(key); })
      .Method(u"findUserByID(uid: cardinal): TUser",
              [](C& c, int64_t id) { return c.findUserByID(static_cast<uint32_t>(id)); })
      .Method(u"indexOfUser(aUser: TUser; skipInv: boolean): integer",
              [](C& c, TUser* u, bool skip) { return int32_t{c.indexOfUser(u, skip)}; })
      .Method(u"userDone(u: TUser)",
              [](C& c, TUser* u) {
                if (u)
                  c.userDone(*u);
              })
      .Method(u"getUserName(u: TUser): string", [](C& c, TUser* u) { return c.getUserName(u); })
      .Method(
          u"sendNotification(aUsers: string; aNotification: string)",
          [](C& c, std::u16string users, std::u16string line) { c.sendNotification(users, line); })
      .Method(u"sendNotification(aUsers: string; aNotification: string; aRequest: string)",
              [](C& c, std::u16string users, std::u16string name, std::u16string request) {
                c.sendNotification(users, name, request);
              })
      .Method(
          u"UserSynchronized(aUser: string; aProhibitUpdateLastSynch: boolean): TUser",
          [](C& c, std::u16string key, bool prohibit) { return c.UserSynchronized(key, prohibit); })
      .Method(u"doneSynchronized(aParam: boolean)", [](C& c, bool v) { c.doneSynchronized(v); })
      .Method(u"Log(s: string)", [](C& c, std::u16string s) { c.Log(s); })
      .Method(u"ExtractNotifications(s: string)",
              [](C& c, std::u16string s) { c.ExtractNotifications(s); })
      .Method(u"updateLastSynch(aUpdate: boolean; aProhibit: boolean)",
              [](C& c, bool update, bool prohibit) { c.updateLastSynch(update, prohibit); })
      .Method(u"checkDowntime(): boolean", [](C& c) { return c.checkDowntime(); })
      .Method(u"setServerID(aValue: cardinal)",
              [](C& c, int64_t id) { c.setServerID(static_cast<uint32_t>(id)); })
      .Handler(RoomCtrlMember)
      .Enumerator<TUserEnumerator>();
}

} // namespace qev::client
