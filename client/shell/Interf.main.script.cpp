// What scripts see of the main window: its constants, the class with its methods and
// properties, and the member handler that opens dialogs and rooms, signs in and answers the
// friend questions.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/request.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.session.h"
#include "client/shell/main.h"
#include "client/shell/reamanager.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// Nil for anything that is not an object, and also for an object that is no script routine, so
// callers need only one test.
TScriptFunc* Routine(const Variant& value) {
  if (!value.IsObject())
    return nullptr;
  return dynamic_cast<TScriptFunc*>(VarToObject(value));
}

// A script routine as the outside sign-in's handler; none for anything else.
TAltAuthEvent AltAuthHandler(const Variant& value) {
  TScriptFunc* func = Routine(value);
  if (func == nullptr)
    return {};
  // Shared, because the returned callable may be copied: all copies then use one event, which
  // lives as long as the last of them. The routine is bound together with its owner, so that it
  // runs on the right script object.
  auto event = std::make_shared<TScriptEvent>();
  event->Set(func, func->Owner);
  return [event](TAltAuth& sender) { event->Call({ObjectToVar(&sender)}); };
}

// The parameters and their count of the openers: (…, parameters, count).
struct TOpenArgs {
  // The defaults stand for arguments the script left out: no parameters, and -1 as the mark that
  // no count was given, which keeps it apart from a count of 0.
  TVariantDynArray Params;
  int Count = -1;
};
// paramsAt is the position of the parameters, with the count right after it. Each is read only if
// the call has it: with paramsAt 1, a call of two arguments gives parameters and leaves the count
// at -1.
TOpenArgs OpenArgs(const TScriptArgs& args, int paramsAt) {
  TOpenArgs open;
  if (args.Count() > paramsAt)
    open.Params = VariantToParams(args[paramsAt]);
  if (args.Count() > paramsAt + 1)
    open.Count = args[paramsAt + 1].AsInteger();
  return open;
}

// A script sees an empty value, not a nil object, when nothing was opened or found.
Variant Interface(TGuiInterf* interf) {
  return interf != nullptr ? ObjectToVar(interf) : Variant();
}

bool SessionIsGuest() {
  TShellSession* session = Globals().Session.get();
  // False without a session, so a client that is not signed in is not taken for the guest account.
  return session != nullptr && session->CurrentLogin() == GuestAccount;
}

// Finds a member by its lower-case name together with its argument count. True means the call was
// handled and result is set; false leaves result alone and lets the caller try the general window
// members. A known name with a wrong count therefore ends as false as well.
bool MainMember(TMainInterf& main, const std::u16string& name, const TScriptArgs& args,
                Variant& result) {
  const int count = args.Count();
  // Reads an argument without checking that it exists, so it may be called only after the count
  // was tested.
  const auto text = [&](int index) { return args[index].ToText(); };
  // All three arguments are optional, but without the first there is no text: the call then does
  // nothing and still counts as handled.
  if (name == u"announcement" && count <= 3) {
    if (count > 0)
      main.Announcement(text(0), count > 1 ? args[1].AsInteger() : 0,
                        count > 2 && args[2].AsBoolean());
    result = Variant();
    return true;
  }
  if (name == u"login" && (count == 1 || count == 2)) {
    main.login(text(0), count == 2 ? static_cast<uint32_t>(args[1].AsInt64()) : 0);
    result = Variant();
    return true;
  }
  if (name == u"altauth" && (count == 2 || count == 3)) {
    // The service knows two providers; any other number names none and is no mode at all.
    const int32_t mode = args[0].AsInteger();
    // Checked before the cast, so that the enumeration never holds a value outside the two known
    // modes. The error stops the script at the call instead of starting a sign-in that cannot
    // work.
    if (mode != amVKId && mode != amSberId)
      RaiseScriptError(u"altauth: no sign-in mode " + text(0));
    // An argument that is no routine gives an empty handler, the same as leaving out the optional
    // third argument.
    main.altauth(static_cast<TAltAuthMode>(mode), AltAuthHandler(args[1]),
                 count == 3 ? AltAuthHandler(args[2]) : TAltAuthEvent{});
    result = Variant();
    return true;
  }
  // Both names take the same arguments, parameters at 1 and count at 2, and differ only in the
  // call made.
  if ((name == u"startdialog" || name == u"finddialog") && count >= 1 && count <= 3) {
    const TOpenArgs open = OpenArgs(args, 1);
    result = Interface(name == u"startdialog" ? main.startDialog(text(0), open.Params, open.Count)
                                              : main.findDialog(text(0), open.Params, open.Count));
    return true;
  }
  if (name == u"cachedialogexists" && count >= 1 && count <= 4) {
    // The parameters start at 2 here, because the flag stands between the name and them. Note that
    // the method below takes the count before the parameters, the reverse of startDialog.
    const TOpenArgs open = OpenArgs(args, 2);
    result = Variant(
        main.cacheDialogExists(text(0), count > 1 && args[1].AsBoolean(), open.Count, open.Params));
    return true;
  }
  if (name == u"cachegameroomexists" && count == 1) {
    result = Variant(main.cacheGameRoomExists(text(0)));
    return true;
  }
  if ((name == u"startgameroom" || name == u"startautoroom" || name == u"startchatroom" ||
       name == u"startuserroom") &&
      (count == 1 || count == 2)) {
    // The id is read at 64 bits and is 0 when the script gives none; all four openers share this
    // rule.
    const int64_t id = count == 2 ? args[1].AsInt64() : 0;
    TGuiInterf* made = nullptr;
    if (name == u"startgameroom")
      made = main.startGameRoom(text(0), id);
    else if (name == u"startautoroom")
      made = main.startAutoRoom(text(0), id);
    else if (name == u"startchatroom")
      made = main.startChatRoom(text(0), id);
    else
      made = main.startUserRoom(text(0), id);
    result = Interface(made);
    return true;
  }
  if (name == u"startcustomroom" && count >= 1 && count <= 4) {
    // The room id takes position 1, so the parameters follow at 2 and their count at 3. This
    // opener, too, takes the count first.
    const TOpenArgs open = OpenArgs(args, 2);
    result = Interface(
        main.startCustomRoom(text(0), count > 1 ? args[1].AsInt64() : 0, open.Count, open.Params));
    return true;
  }
  // These friend questions need exactly one argument; with any other count the name falls through
  // to the tests below.
  if (count == 1) {
    if (name == u"friendexists") {
      result = Variant(main.friendExists(text(0)));
      return true;
    }
    if (name == u"friendsnickname") {
      result = Variant(main.friendsNickname(args[0].AsInteger()));
      return true;
    }
    if (name == u"removefromfriends") {
      result = Variant(main.removeFromFriends(text(0)));
      return true;
    }
    if (name == u"isitpossibletoaddfriends") {
      result = Variant(main.isItPossibleToAddFriends(text(0)));
      return true;
    }
    if (name == u"isfriendblocked") {
      result = Variant(main.isFriendBlocked(text(0)));
      return true;
    }
    if (name == u"addtofriends") {
      result = Variant(main.addToFriends(text(0)));
      return true;
    }
    if (name == u"blockuser") {
      result = Variant(main.blockUser(text(0)));
      return true;
    }
  }
  if (name == u"unblockuser" && (count == 1 || count == 2)) {
    result = Variant(main.unblockUser(text(0)));
    return true;
  }
  // Everything after this takes no arguments, so a call with some is left to the general handler.
  if (count != 0)
    return false;
  // May be nil before sign-in; each use below tests it first and answers false without a session.
  TShellSession* session = Globals().Session.get();
  if (name == u"reaper") {
    result = ObjectToVar(main.ReaperManager());
    return true;
  }
  if (name == u"istester") {
    // The answer is whether the signed-in account is the guest account; nothing else is looked at.
    result = Variant(SessionIsGuest());
    return true;
  }
  if (name == u"isfrozen") {
    result = Variant(session != nullptr && session->SessionValues().Frozen);
    return true;
  }
  if (name == u"issharefriend") {
    // Looks up the last login name stored in the library among the friends the session shares. The
    // session test must stay in front, since it guards the access after it.
    result = Variant(session != nullptr &&
                     InSharedFriends(Library().LastLogin, session->SessionValues().SharedFriends));
    return true;
  }
  if (name == u"anyuserroomvisible") {
    result = Variant(main.anyuserroomvisible());
    return true;
  }
  if (name == u"getofflinegames") {
    result = Variant(main.getofflinegames());
    return true;
  }
  return false;
}

} // namespace

bool MainInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                             const std::u16string& member, TSlot* args, int count,
                             Variant& result) {
  // The cast fails for any other object, nil included, and the call then goes straight to the
  // general handler.
  if (auto* main = dynamic_cast<TMainInterf*>(instance)) {
    // Trimmed and lowered once here, because MainMember compares with lower-case names only: "
    // StartDialog " and "startdialog" are the same member.
    const std::u16string name = LowerName(TrimStr(member));
    if (MainMember(*main, name, TScriptArgs(args, count), result))
      return true;
  }
  // Gets the member as the script wrote it, not the lowered name, and also the calls whose
  // argument count MainMember did not accept.
  return GuiInterfScriptHandler(sender, instance, member, args, count, result);
}

// Makes the constants and the class known to one script engine. The texts in the registrations are
// the declarations scripts see, so a change of name, parameter or type there has to be matched by
// the function beside it, and the other way round.
void RegisterMainInterfScript(THtScriptParser& engine) {
  for (const auto& [name, value] : {std::pair<const char16_t*, int64_t>{u"ffOffline", ffOffline},
                                    {u"ffOnline", ffOnline},
                                    {u"ffSite", ffSite},
                                    {u"ffNoauth", ffNoauth},
                                    {u"ffBlocked", ffBlocked}})
    engine.SetConst(name, Variant(static_cast<int32_t>(value)));
  // Narrowed to 32 bits like the filter constants above, so that scripts see all of them as plain
  // integers.
  engine.SetConst(u"ROOM_OFFLINE", Variant(static_cast<int32_t>(ROOM_OFFLINE)));

  RegisterScriptClass<TMainInterf, TGuiInterf>(u"TMainInterf", engine)
      .Constructor(u"Create(aOwner: TObject)",
                   [](TObject*) -> std::unique_ptr<TMainInterf> {
                     // The constructor is declared but always raises: there is one main window,
                     // and the client makes it. Raising also satisfies the return type, as no
                     // object is ever returned.
                     RaiseScriptError(u"TMainInterf: the client's start makes the main window");
                   })
      .Handler(&MainInterfScriptHandler)
      .Method(u"SaveAuthKey(aValue: string)",
              [](TMainInterf& main, std::u16string value) { main.SaveAuthKey(value); })
      .Method(u"RemoveAuthKey(aUserName: string): boolean",
              [](TMainInterf& main, std::u16string user) { return main.RemoveAuthKey(user); })
      .Method(u"authKeyExists(aUserName: string): boolean",
              [](TMainInterf& main, std::u16string user) { return main.authKeyExists(user); })
      .Method(u"Test()", [](TMainInterf&) {})
      .Method(u"Logout()", [](TMainInterf& main) { main.Logout(); })
      .Method(u"fixCache()", [](TMainInterf& main) { main.fixCache(); })
      .Method(u"reconnect()", [](TMainInterf& main) { main.ReconnectCommand(); })
      .Method(u"ReinitAudio()", [](TMainInterf& main) { main.ReinitAudio(); })
      .Method(u"friendList(aSet: TListView=nil): TListView",
              [](TMainInterf& main, TObject* view) -> TObject* {
                // A nil or an object that is no list view reaches friendList as nil. Unlike the
                // three lists below, the result comes from the main window and is not simply the
                // argument.
                return main.friendList(dynamic_cast<TListView*>(view));
              })
      .Method(u"dialogList(aSet: TListView=nil): TListView",
              [](TMainInterf& main, TObject* view) -> TObject* {
                // Stores the view as the main form's dialog list; the default nil clears the
                // field. The script gets its own argument back, not the view stored before.
                main.MainForm().fDialogList = dynamic_cast<TListView*>(view);
                return view;
              })
      .Method(u"notificationList(aSet: TListView=nil): TListView",
              [](TMainInterf& main, TObject* view) -> TObject* {
                // Follows the same rule as dialogList, with a field of its own, so the two lists
                // can be set and cleared independently.
                main.MainForm().fNotificationList = dynamic_cast<TListView*>(view);
                return view;
              })
      .Method(u"gameList(aSet: TListView=nil): TListView",
              [](TMainInterf& main, TObject* view) -> TObject* {
                // Again, only a real list view is stored, and calling without an argument detaches
                // the current one.
                main.MainForm().fGameList = dynamic_cast<TListView*>(view);
                return view;
              })
      .Method(u"Home()", [](TMainInterf& main) { main.Home(); })
      .Method(u"Show()", [](TMainInterf& main) { main.Show(); })
      .Method(u"Close()", [](TMainInterf& main) { main.Close(false); })
      .Method(u"Settings()", [](TMainInterf&) {})
      .Method(u"Menu(): TMenuItemList", [](TMainInterf& main) -> TObject* { return main.Menu(); })
      .Method(u"getBias(): integer", [](TMainInterf&) { return int32_t{TCustomInterf::getBias()}; })
      .IndexedProperty(
          u"statusbar", u"string", u"integer",
          [](TMainInterf& main, int32_t index) { return main.StatusText(index); },
          [](TMainInterf& main, int32_t index, std::u16string value) {
            // Writes the one panel chosen by the index; the reader above takes the same index, so
            // scripts can read a text back from where they put it.
            main.SetStatusText(index, value);
          })
      .Property(u"betAllowed", u"boolean", [](TMainInterf& main) { return main.BetsAllowed(); })
      .Property(u"gameIsFee", u"int64", [](TMainInterf& main) { return main.GameFee(); })
      .Property(u"Version", u"string", [](TMainInterf& main) { return main.Version(); })
      .Property(u"appVersionStr", u"string", [](TMainInterf& main) { return main.Version(); })
      .Property(u"Logged", u"boolean", [](TMainInterf& main) { return main.Logged(); })
      .Property(
          u"friendFilters", u"int64", [](TMainInterf& main) { return main.friendFilters(); },
          [](TMainInterf& main, int64_t value) { main.SetfriendFilters(value); })
      .Property(
          u"unreadNotifications", u"cardinal",
          [](TMainInterf& main) { return static_cast<int64_t>(main.unreadNotifications()); },
          [](TMainInterf& main, int64_t value) {
            main.SetunreadNotifications(static_cast<uint32_t>(value));
          })
      .Event(u"onNotification", &TMainInterf::onNotification)
      .Event(u"onGeneralConfigChanged", &TMainInterf::onGeneralConfigChanged);
}

} // namespace qev::client
