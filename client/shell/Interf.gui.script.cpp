// What scripts see of a window: the class with its methods, properties and member handler, and
// the names the window's unit registers (the service's address prefix, the orientation enum,
// checksynchronize and sleep).
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/request.reply.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"

#include <condition_variable>
#include <mutex>

namespace qev::client {

namespace {

// The milliseconds a script asks a wait for; anything but a non-negative number waits not at
// all (a script's slip must not freeze the window).
std::chrono::milliseconds WaitArgument(const Variant& value) {
  // Text is refused even when it spells a number, so "250" in quotes waits not at all, while 250
  // and 250.0 both count.
  if (!value.IsOrdinal() && !value.IsFloat())
    return std::chrono::milliseconds{0};
  try {
    const double ms = value.AsDouble();
    // The test is written as a negation so that a NaN ends here too: NaN > 0 is false, and so is
    // NaN <= 0, which would let it through to the cast.
    if (!(ms > 0))
      return std::chrono::milliseconds{0};
    // One day, 86,400,000 ms, is the ceiling. It keeps the cast below within int64_t even for
    // infinity. The cast drops the fraction, so 0.5 becomes 0, which sleep treats as no wait, and
    // 250.9 becomes 250.
    constexpr double Longest = 24.0 * 3600 * 1000;
    return std::chrono::milliseconds{static_cast<int64_t>(ms < Longest ? ms : Longest)};
  } catch (...) {
    return std::chrono::milliseconds{0};
  }
}

// A script routine passed as an argument; nil for anything else.
TScriptFunc* RoutineArgument(const Variant& value) {
  if (!value.IsObject())
    return nullptr;
  // The cast gives null for an object of another class, so the callers have one case to handle for
  // an object that is no routine and for a value that is no object.
  return dynamic_cast<TScriptFunc*>(VarToObject(value));
}

// Runs a routine once through a temporary event, so it goes the way the window's own events go.
// The event is bound to the parser that owns the routine, which need not be the one making the
// call.
bool CallRoutine(TScriptFunc* func, std::vector<Variant> args) {
  TScriptEvent event;
  event.Set(func, func != nullptr ? func->Owner : nullptr);
  return event.Call(args);
}

// Resolves the members whose argument count varies. The name must come in lower case and without
// its setter suffix. A result of false means no member fits the name with this number of
// arguments, and the caller then asks the base handler; result is written only where true is
// returned.
bool GuiMember(TGuiInterf& interf, const std::u16string& name, bool setter,
               const TScriptArgs& args, Variant& result) {
  const int count = args.Count();
  if (setter) {
    if (name == u"needcachesave" && count == 1) {
      interf.SetCacheSaveNeeded(args[0].AsBoolean());
      result = Variant();
      return true;
    }
    // A write to another name stops here, so an assignment to something like sendrequest cannot
    // run as a call further down.
    return false;
  }
  // The argument count picks the formatter, not the name: either name with two arguments formats
  // rank and points, and with one it formats a rating given as text.
  if ((name == u"formatpoints" || name == u"formatrating") && (count == 1 || count == 2)) {
    result = count == 2 ? Variant(interf.FormatPoints(args[0].AsInt64(), args[1].AsInt64()))
                        : Variant(interf.FormatRating(args[0].ToText()));
    return true;
  }
  // The arguments are the request's name, its parameters, the routine for the reply and the flag
  // about failures, each optional after the first. The script gets back what SendRequest returns.
  if (name == u"sendrequest" && count >= 1 && count <= 4) {
    TVariantDynArray params;
    // A single value may stand in for an array: passing 5 sends a list of one item, the text "5".
    // Array items go on as they are, without being turned into text.
    if (count >= 2)
      params = args[1].IsArray() ? args[1].RawArray().Items : TVariantDynArray{args[1].ToText()};
    std::function<void(TRequestReply&)> handler;
    if (count >= 3) {
      // A third argument that is no routine leaves the handler empty, and the request is still
      // sent.
      if (TScriptFunc* func = RoutineArgument(args[2])) {
        // The handler is a std::function, which must be copyable, and it can run after this call
        // has returned. Sharing the event keeps it alive for as long as a copy of the handler
        // exists.
        auto event = std::make_shared<TScriptEvent>();
        event->Set(func, func->Owner);
        handler = [event](TRequestReply& reply) { event->Call({ObjectToVar(&reply)}); };
      }
    }
    const bool failures = count == 4 && args[3].AsBoolean();
    result = Variant(interf.SendRequest(args[0].ToText(), params, failures, std::move(handler)));
    return true;
  }
  if (name == u"selectdirectory" && count >= 1 && count <= 3) {
    TScriptFunc* func = RoutineArgument(args[0]);
    // SelectDirectory runs the handler before it returns, so the bare pointer is not held beyond
    // this call. When no folder is chosen the routine is not run at all.
    interf.SelectDirectory(
        [func](const std::u16string& folder) { CallRoutine(func, {Variant(folder)}); },
        count >= 2 ? args[1].ToText() : std::u16string(),
        count >= 3 ? args[2].ToText() : std::u16string());
    result = Variant();
    return true;
  }
  if (name == u"downloadfile" && (count == 2 || count == 3)) {
    // The first argument is passed on as null when it is no routine; the call is made all the
    // same.
    interf.downloadFile(RoutineArgument(args[0]), args[1].ToText(),
                        count == 3 ? args[2].ToText() : std::u16string());
    result = Variant();
    return true;
  }
  // Without an argument the script gets the window's audio manager itself, with one it gets the
  // sound of that name.
  if (name == u"audio" && count <= 1) {
    if (count == 0)
      result = ObjectToVar(&interf.Audio());
    else
      result = ObjectToVar(interf.Audio().Sounds(args[0].ToText()).get());
    return true;
  }
  // The names below are plain reads. With arguments they are not taken here and go on to the base
  // handler.
  if (count != 0)
    return false;
  if (name == u"isdestructible") {
    result = Variant(interf.isDestructible());
    return true;
  }
  if (name == u"formisactive") {
    result = Variant(interf.formIsActive());
    return true;
  }
  if (name == u"formisvisible") {
    result = Variant(interf.formIsVisible());
    return true;
  }
  // The read half of the member whose write is handled at the top; the setter flag tells the two
  // apart.
  if (name == u"needcachesave") {
    result = Variant(interf.CacheSaveNeeded());
    return true;
  }
  return false;
}

} // namespace

// The entry the engine calls for members of a window. Names match without regard to case or
// surrounding blanks. Whatever GuiMember does not take goes to the base class's handler, as does
// an instance of another class.
bool GuiInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                            const std::u16string& member, TSlot* args, int count,
                            Variant& result) {
  if (auto* interf = dynamic_cast<TGuiInterf*>(instance)) {
    std::u16string name = LowerName(TrimStr(member));
    // This both reports the suffix and removes it from name, so it has to run before the name is
    // compared.
    const bool setter = StripSetterSuffix(name);
    if (GuiMember(*interf, name, setter, TScriptArgs(args, count), result))
      return true;
  }
  // The base handler gets the member as the script wrote it, not the lowered and stripped copy.
  return CustomInterfScriptHandler(sender, instance, member, args, count, result);
}

// Run once for an engine before scripts that use these names are compiled there: it adds the
// constants, the two free routines and the two classes.
void RegisterGuiInterfScript(THtScriptParser& engine) {
  engine.SetConst(u"_http", Variant(std::u16string(u"https://")));
  RegisterEnum(engine, {u"omUnknown", u"omPortrait", u"omLandscape"});
  engine.RegisterMagic(u"checksynchronize", 1, [](THtScriptParser&, TSlot* args, int count,
                                                  Variant&) {
    platform::ui::UiRuntime* ui = ClientUi();
    if (ui == nullptr)
      return;
    // The queue runs here; the free of the calling window waits for its script to return.
    (void)WaitArgument(count == 1 ? args[0].Get() : Variant());
    // Handlers that were waiting run inside this call, in the middle of the script that made it,
    // so that script may find state changed when it goes on. The argument does not make the call
    // wait.
    ui->ProcessMessages();
  });
  engine.RegisterMagic(u"sleep", 1, [](THtScriptParser&, TSlot* args, int count, Variant&) {
    platform::ui::UiRuntime* ui = ClientUi();
    const std::chrono::milliseconds wait = WaitArgument(count == 1 ? args[0].Get() : Variant());
    // A missing, negative or non-numeric argument has become zero by now and returns at once.
    if (ui == nullptr || wait.count() == 0)
      return;
    // The UI thread is meant to stand still here: nothing else of the client runs meanwhile.
    platform::Clock& clock = ui->GetClock();
    // The end is fixed once, before the loop. For sleep(250), a wake after 100 ms goes round again
    // and waits the remaining 150 ms, not another 250.
    const platform::TimePoint deadline = clock.Now() + wait;
    // Nothing signals this pair; it exists because the clock's wait takes a lock and a condition
    // variable. Both are local, so no other thread can hold them.
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    // A condition variable may wake early for no reason, so the time is checked again after each
    // wait.
    while (clock.Now() < deadline)
      clock.WaitUntil(lock, wake, deadline);
  });

  // The script can create an empty roster item, but the properties have getters alone, so it
  // cannot fill one in. Presence is handed over as its number.
  RegisterScriptClass<TRosterItem>(u"TRoster", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TRosterItem>(); })
      .Property(u"Name", u"string", [](TRosterItem& item) { return item.Name; })
      .Property(u"JID", u"string", [](TRosterItem& item) { return item.JID; })
      .Property(u"Status", u"string", [](TRosterItem& item) { return item.Status; })
      .Property(u"Presence", u"integer",
                [](TRosterItem& item) { return static_cast<int32_t>(item.Presence); });

  // Members with a fixed signature are declared below. Those with a varying number of arguments
  // are left to the handler, since a declaration fixes the count. TCustomInterf is named as the
  // base so that its declared members apply here as well.
  RegisterScriptClass<TGuiInterf, TCustomInterf>(u"TGuiInterf", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     // The window takes its form by reference, so a null owner and an object that
                     // is no form both end in a script error before anything is built.
                     auto* form = dynamic_cast<TMirelForm*>(owner);
                     if (form == nullptr)
                       RaiseScriptError(u"TGuiInterf: the owner must be a window");
                     return std::make_unique<TGuiInterf>(*form, std::move(name));
                   })
      .Handler(&GuiInterfScriptHandler)
      .Method(u"showMessageYesNo(msg: string; proc: TEvent)",
              [](TGuiInterf& interf, std::u16string msg, TObject* proc) {
                // The box blocks until it is answered, and the routine gets the answer afterwards
                // as its argument: 1 for yes, 0 otherwise. The method itself returns nothing to
                // the script.
                const int answer = interf.showMessageYesNo(msg);
                CallRoutine(dynamic_cast<TScriptFunc*>(proc), {Variant(int32_t{answer})});
              })
      .Method(u"showMessageYesNoCancel(msg: string; proc: TEvent)",
              [](TGuiInterf& interf, std::u16string msg, TObject* proc) {
                // As above, with a third answer: 1 for yes, 0 for no and -1 for anything else.
                const int answer = interf.showMessageYesNoCancel(msg);
                CallRoutine(dynamic_cast<TScriptFunc*>(proc), {Variant(int32_t{answer})});
              })
      .Method(u"setKeepScreenOn(aValue: boolean)",
              [](TGuiInterf& interf, bool value) { interf.SetKeepScreenOn(value); })
      .Method(u"Realign()", [](TGuiInterf& interf) { interf.Realign(); })
      .Method(u"Hide()", [](TGuiInterf& interf) { interf.Hide(); })
      .Method(u"titleUpdate()", [](TGuiInterf& interf) { interf.titleUpdate(); })
      .Method(u"showMessage(msg: string)",
              [](TGuiInterf& interf, std::u16string msg) { interf.showMessage(msg); })
      .Method(u"showMessageErr(msg: string)",
              [](TGuiInterf& interf, std::u16string msg) { interf.showMessageErr(msg); })
      .Method(u"orientationChanged()", [](TGuiInterf& interf) { interf.orientationChanged(); })
      .Property(u"orientation", u"integer",
                [](TGuiInterf& interf) { return int32_t{interf.Orientation()}; })
      .Property(
          u"Data", u"string", [](TGuiInterf& interf) { return interf.Data(); },
          [](TGuiInterf& interf, std::u16string value) { interf.SetData(std::move(value)); })
      .Property(
          u"Title", u"string", [](TGuiInterf& interf) { return interf.Title(); },
          [](TGuiInterf& interf, std::u16string value) { interf.SetTitle(value); })
      .Property(
          u"Subtitle", u"string", [](TGuiInterf& interf) { return interf.GetSubtitle(); },
          [](TGuiInterf& interf, std::u16string value) { interf.SetSubtitle(value); })
      .Property(u"uniqueID", u"string", [](TGuiInterf& interf) { return interf.uniqueID(); })
      .Property(
          u"InterfCacheEnabled", u"boolean",
          [](TGuiInterf& interf) { return interf.InterfCacheEnabled(); },
          [](TGuiInterf& interf, bool value) { interf.SetInterfCacheEnabled(value); })
      .Property(
          u"dataCacheEnabled", u"boolean",
          [](TGuiInterf& interf) { return interf.dataCacheEnabled(); },
          [](TGuiInterf& interf, bool value) { interf.SetdataCacheEnabled(value); })
      .Method(u"applicationUpdateExists(): boolean",
              [](TGuiInterf& interf) { return interf.applicationUpdateExists(); })
      .Method(u"applicationUpdate()", [](TGuiInterf& interf) { interf.applicationUpdate(); })
      .Property(
          u"FocusControl", u"TCustomControl",
          [](TGuiInterf& interf) -> TObject* { return interf.FocusControl(); },
          [](TGuiInterf& interf, TObject* control) {
            // An object that is no control arrives as null here, the same as when the script
            // assigns nil.
            interf.SetFocusControl(dynamic_cast<TCustomControl*>(control));
          })
      .Property(u"announceMenu", u"TMenuItemList",
                [](TGuiInterf& interf) -> TObject* { return interf.AnnounceMenu(); })
      .Event(u"OnData", &TGuiInterf::OnData)
      .Event(u"onSaveCacheData", &TGuiInterf::onSaveCacheData)
      .Event(u"OnInitialized", &TGuiInterf::OnInitialized)
      .Event(u"OnShow", &TGuiInterf::OnShow)
      .Event(u"OnFailure", &TGuiInterf::OnFailure)
      .Event(u"onOffline", &TGuiInterf::onOffline)
      .Event(u"onOnline", &TGuiInterf::onOnline)
      .Event(u"onOrientation", &TGuiInterf::onOrientation)
      .Event(u"onShowKeyboard", &TGuiInterf::onShowKeyboard)
      .Event(u"onHideKeyboard", &TGuiInterf::onHideKeyboard)
      .Event(u"onCreateAnnounceMenu", &TGuiInterf::onCreateAnnounceMenu)
      .Event(u"statusBarOnClick", &TGuiInterf::statusBarOnClick)
      .Event(u"onShortCut", &TGuiInterf::onShortCut);
}

} // namespace qev::client
