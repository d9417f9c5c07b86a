// The main window's interface: its first screen, the connection's steps, the status line and the
// caption, audio, keys and the rooms' calls into it.
#include "client/shell/Interf.main.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/speech_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/rating.h"
#include "client/services/request.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "client/shell/main.h"
#include "client/shell/mirel_form.h"
#include "client/shell/reamanager.h"
#include "common/utf.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/ui/runtime.h"
#include "platform/ui/statusbar.h"
#include "platform/win.h"

#include <filesystem>

namespace qev::client {

namespace {

// The overload with an error code does not throw: a path that cannot be examined counts as a
// missing file.
bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A cached main package may run at once while the session connects only when its data, as the
// service last sent it, names the user ("$ni$" with a value).
bool NamesUser(std::u16string_view data) {
  // An absent value and one made of blanks alone are treated alike: neither names a user.
  const std::optional<std::u16string_view> name = DataValue(data, u"$ni$");
  return name && !TrimmedView(*name).empty();
}

// The hook lives in a function's static, so it is built at its first use and does not depend on
// the order in which globals are initialised.
std::function<void(TAltAuthSetup&)>& AltAuthSetupHook() {
  static std::function<void(TAltAuthSetup&)> hook;
  return hook;
}

// Removal and lookup of a key both go through here, so they name the same file. The login is
// reduced by LoginDigits first, so different spellings with the same digits meet in one file, and
// the device's number keeps devices apart.
std::filesystem::path KeyFilePath(TShellSession& session, std::u16string_view userName) {
  return session.AuthKeyFolder() /
         KeyFileName(LoginDigits(common::Utf16ToUtf8(userName)), session.DeviceFileNumber());
}

} // namespace

// --- The outside sign-in ----------------------------------------------------------------------

class TMainInterf::TAltAuthLink final : public TAltAuthOwner {
public:
  // The window owns this link through fAltAuth and drops it in its destructor, so the reference
  // does not outlive the window.
  TAltAuthLink(TMainInterf& main, TAltAuthSetup setup)
      : TAltAuthOwner(std::move(setup)), fMain(main) {}
  void StartWindow(const std::string& name, const std::vector<std::string>& params) override {
    TVariantDynArray values;
    for (const std::string& param : params)
      values.emplace_back(common::Utf8ToUtf16(param));
    fMain.Start(common::Utf8ToUtf16(name), values);
  }
  void AnnounceInfo(const std::string& text) override {
    // Reaches the running screen by the name of a script routine rather than through an event.
    fMain.Call(u"announceInfo", TVariantDynArray{Variant(common::Utf8ToUtf16(text))});
  }

private:
  TMainInterf& fMain;
};

// --- The shell's seam -------------------------------------------------------------------------

// The open-interface list holds the window itself; the shell's globals reach it through this.
class TMainInterf::TShellLink final : public TShellMainInterface {
public:
  // The link belongs to the window it refers to and goes with it, so a pointer to it must not be
  // kept past the window's life.
  explicit TShellLink(TMainInterf& main) : fMain(main) {}
  std::u16string IDText() const override { return fMain.IDText(); }
  bool Destroying() const override { return fMain.Destroying(); }
  // The main window is no room, whatever screen it shows.
  std::optional<int64_t> RoomID() const override { return std::nullopt; }
  std::u16string FullID() const override { return fMain.FullID(); }
  TMirelForm* Form() const override { return fMain.Form(); }
  void SetForm(TMirelForm* form) override { fMain.SetForm(form); }
  void Close(bool force) override { fMain.Close(force); }
  bool Initialized() const override { return fMain.Initialized(); }
  void Relayout() override { fMain.Relayout(); }
  bool ShortCut(int code, const std::u16string& text) override {
    return fMain.ShortCut(code, text);
  }
  void RunPendingReady() override { fMain.RunPendingReady(); }
  void TitleUpdate() override { fMain.TitleUpdate(); }
  bool StatusBarClick(int panel) override { return fMain.StatusBarClick(panel); }
  // The window is freed through the open-interface list, never through its link.
  void Free() override {}
  void ShowInterface() override { fMain.ShowInterface(); }
  void HideInterface() override { fMain.HideInterface(); }
  void StartScreen(const std::u16string& name) override { fMain.StartScreen(name); }
  bool BetsAllowed() const override { return fMain.BetsAllowed(); }
  void ApplyAudio() override { fMain.ReinitAudio(); }
  void Push(const std::string& from, const std::string& payload) override {
    fMain.Push(from, payload);
  }
  TXMPPPresence GetPresence() override { return fMain.GetPresence(); }
  void FirstReply(const std::string& reply) override { fMain.FirstReply(reply); }
  std::string FirstRequestValidator() override { return fMain.FirstRequestValidator(); }
  // Scripts get the window itself, because the link is not an object they know.
  TObject* ScriptObject() override { return &fMain; }
  void StartWindow(const std::u16string& name, const std::vector<std::u16string>& params) override {
    TVariantDynArray values;
    for (const std::u16string& param : params)
      values.emplace_back(param);
    fMain.Start(name, values);
  }
  // The lifetime is passed on in its packed form; Announcement takes it apart.
  void Announce(const std::u16string& text, int32_t lifetime) override {
    fMain.Announcement(text, lifetime, false);
  }
  void ConnectionFailed() override {
    if (fMain.OnFailure.Assigned())
      fMain.OnFailure.AsNotifyEvent(fMain);
  }
  std::u16string Translate(const std::u16string& key) override { return fMain.Translate(key); }
  bool PackagePending() const override { return fMain.PackagePending(); }
  bool DisconnectExpected() const override { return fMain.ExpectDisconnect(); }

private:
  TMainInterf& fMain;
};

TShellMainInterface& TMainInterf::Link() {
  return *fShellLink;
}

// --- Creation ---------------------------------------------------------------------------------

TMainInterf::TMainInterf(TMainForm& form, TObject* aOwner)
    : TGuiInterf(form, u"mwnd_" + Library().MainInterfaceName, aOwner), fMainForm(form),
      fShellLink(std::make_unique<TShellLink>(*this)) {
  // This and the fields below are set before ChooseFirstScreen, which can start a screen or run a
  // cached package before the constructor has ended.
  ClearApplicationUpdate();
  fAutostart = true;
  if (TConfigParam* filters = FindAppParam(u"init", u"friendfilters")) {
    try {
      SetfriendFilters(filters->GetValue().AsInt64());
    } catch (...) {
      // A setting that is not a number leaves every filter off.
    }
  }
  fRating = std::make_unique<TRating>();
  // The handler captures this window, so the destructor has to clear it: the user object belongs
  // to the globals and is not freed with the window.
  if (TUser* me = Globals().Me.get())
    me->onInvisibleChanged = TUserNotifyEvent{[this](TObject&) { InvisibleChanged(); }, this};
  // Any window's language-constants item opens the languages dialog through the main window.
  LanguagesDialogOpener() = [this](const TVariantDynArray& params) {
    startDialog(u"languages", params, static_cast<int>(params.size()));
  };
  ChooseFirstScreen();
  RegisterUrlScheme();
}

TShellMainInterface* MakeMainInterf(TMainForm& form) {
  // The caller gets the link and not the window, and must not delete it: the window owns the link.
  return &(new TMainInterf(form))->Link();
}

TMainInterf::~TMainInterf() {
  // A destructor that lets an exception out ends the program, so a failure is written to the log
  // instead.
  try {
    // The global is cleared only if it still points at this window's link, so a link put there by
    // someone else stays.
    if (Globals().MainInterface == fShellLink.get())
      Globals().MainInterface = nullptr;
    LanguagesDialogOpener() = nullptr;
    // The sign-in's callbacks capture this window, and so do the step's timer and the queued steps
    // below. All of them go before the members they use.
    fAltAuth.reset();
    if (fStepTimer != 0)
      Ui().KillTimer(fStepTimer);
    // The address of fStepTimer is the tag the steps are queued under, so this removes them all
    // without holding a handle to each.
    Ui().RemoveQueued(&fStepTimer);
    fRating.reset();
    fReaManager.reset();
    if (TUser* me = Globals().Me.get())
      me->onInvisibleChanged = TUserNotifyEvent{};
  } catch (...) {
    WriteLog(u"TMainInterf: the main window could not be torn down.");
  }
}

TReaManager* TMainInterf::ReaperManager() {
  // Made when first asked for, owned by the window and freed with it.
  if (!fReaManager)
    fReaManager = std::make_unique<TReaManager>(this);
  return fReaManager.get();
}

bool TMainInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TMainInterf") || TGuiInterf::InheritsFrom(className);
}

// There are four ways to begin, tried in this order: the offline screen, the cached main package,
// the wait screen with a sign-in by the stored key, and the login screen. The two in the middle
// need a stored key whose number reaches LastingKeyNumber.
void TMainInterf::ChooseFirstScreen() {
  if (AppSetting(u"init", u"offline", false)) {
    if (TUser* me = Globals().Me.get()) {
      // Offline there is no service to say who the user is, so a fixed identity with an ordinary
      // user's role stands in.
      me->SetID(1);
      const uint16_t groups[] = {1};
      me->SetRatingGroups(groups, 0);
      me->SetRole(ROLE_USER);
    }
    StartScreen(u"offline");
    return;
  }
  TShellSession* session = Globals().Session.get();
  const std::string lastLogin = common::Utf16ToUtf8(Library().LastLogin);
  // The order of the tests matters: the session is checked before its key folder is used. A true
  // value therefore also promises a session, on which the Login call below relies.
  const bool lastingKey = session != nullptr && !lastLogin.empty() &&
                          ReadAuthKey(session->AuthKeyFolder(), LoginDigits(lastLogin),
                                      session->DeviceFileNumber()) >= LastingKeyNumber;
  // Both cache files must exist; one without the other counts as no cache.
  const bool cached = FileExists(Packages().CacheFile(InterfIDStr(), u"cin")) &&
                      FileExists(Packages().CacheFile(InterfIDStr(), u"cda"));
  if (lastingKey && cached) {
    const std::u16string digest = Packages().LoadCachedPackage(u"main");
    // Loading may succeed and still not be enough: when the data names no user, the code goes on
    // to the wait screen and the wait screen takes over from the cached package.
    if (digest != NoDigest && NamesUser(PackageState().LastData)) {
      SetIWM(iwmOnline);
      return;
    }
  }
  if (lastingKey) {
    // The wait screen goes up before the sign-in starts, so it is in place when the first answer
    // comes.
    StartScreen(u"wait");
    session->Login(lastLogin, 0, {});
    return;
  }
  StartScreen(u"login");
}

void TMainInterf::RegisterUrlScheme() {
  try {
    // The user's own part of the registry is used, which needs no administrator's rights.
    platform::UserRegistry* registry =
        ShellSystem().Registry(TRegistryHive::CurrentUser, TRegistryView::Default);
    if (registry == nullptr)
      return;
    // Only what differs is written: a start that finds the links in place writes nothing.
    const auto put = [registry](const std::string& key, std::string_view name,
                                const std::string& value) {
      // True means the value is in place, whether it was there already or has just been written,
      // so the calls can be chained and the first failure stops the rest.
      return registry->ReadString(key, name) == value || registry->WriteString(key, name, value);
    };
    const std::string key = "Software\\Classes\\qev";
    const std::string command = key + "\\shell\\open\\command";
    if (!registry->OpenOrCreateKey(key) || !put(key, "", "URL:qevAr") ||
        !put(key, "URL Protocol", "") || !registry->OpenOrCreateKey(command))
      return;
    // Windows puts the link where %1 stands. A program at C:\My Apps\a.exe gives "C:\My
    // Apps\a.exe" "%1"; the quotes keep a path with blanks in one piece.
    put(command, "", "\"" + platform::ProgramFile() + "\" \"%1\"");
  } catch (...) {
    // The client works without its links.
  }
}

bool TMainInterf::LoadSource(const std::u16string& aName, bool aReset) {
  // The load frees the script before: it goes under the name it was loaded with.
  struct TLoaded {
    // The new name is stored as the function is left, also after an exception. Until then
    // FreeScript, which runs within the load, still compares against the name of the screen that
    // is going.
    ~TLoaded() { fName = fNext; }
    std::u16string& fName;
    const std::u16string& fNext;
  } loaded{fLoadedScript, aName};
  try {
    return TGuiInterf::LoadSource(aName, aReset);
  } catch (const std::exception& error) {
    return SourceLacked(error.what());
  }
}

bool TMainInterf::SourceLacked(const std::string& error) {
  // A built-in screen the library lacks: the window stays up with nothing to run.
  WriteLogUtf8(common::Utf16ToUtf8(InterfIDStr()) + ": " + error);
  SetSource(u"");
  return false;
}

void TMainInterf::ClearApplicationUpdate() {
  fUpdater = TUpdater{};
}

// --- Starting and showing ---------------------------------------------------------------------

void TMainInterf::Start(const std::u16string& aName, const TVariantDynArray& aparams) {
  // The rooms close before the new screen starts, and live and prepared content is dropped, so
  // nothing of the previous screen is carried over. The form's pointer to the friend list is
  // cleared for the same reason.
  CloseAllRooms();
  fAutostart = true;
  ClearLiveAndPrepared();
  fMainForm.fFriendList = nullptr;
  TGuiInterf::Start(aName, aparams);
}

void TMainInterf::PrepareWindow() {
  TGuiInterf::PrepareWindow();
  fICS = icsInitialization;
  if (LoadSource(scriptName(), true))
    SetICS(icsPreCompile);
  else
    Close(false);
}

void TMainInterf::BindScriptGlobals(THtScriptParser& aParser) {
  // The name self is bound first, so it is there for whatever the base class binds after it.
  aParser.SetObj(u"self", this);
  TGuiInterf::BindScriptGlobals(aParser);
  // Other screens keep the parameters they were started with; main gets those of the program's
  // start.
  if (scriptName() != u"main")
    return;
  // The text is cut at carriage returns. "a\rb" gives two parameters, and "a\r" gives "a" and an
  // empty one, because the loop still runs when start equals the length. An empty text gives none
  // at all.
  TVariantDynArray params;
  const std::u16string& text = Library().StartParameters;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(u'\r', start);
    if (end == std::u16string::npos)
      end = text.size();
    params.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  fparams = std::move(params);
}

bool TMainInterf::NeedsSignedInUser() const {
  // Screens such as login or wait are meant for users who are not signed in, so they are not held
  // back.
  if (IWM() != iwmOnline || (scriptName() != u"main" && scriptName() != u"frozen"))
    return false;
  TShellSession* session = Globals().Session.get();
  // The friend list is there once the main window's script has made it. Together with a session
  // that is connecting but not authorized, it marks a main window without a user.
  return fMainForm.fFriendList != nullptr && session != nullptr && session->IsConnecting() &&
         !session->IsAuthorized();
}

void TMainInterf::ShowInterface() {
  // Showing the window activates it, and the main window's activation shows the interface: that
  // second show inside the first would run the screen's show handler twice (its announcement
  // said twice, its focus set twice).
  if (fInShowInterface)
    return;
  // The flag is lowered by the destructor of the local below, so each way out, an exception
  // included, lets the next show through.
  fInShowInterface = true;
  struct TShown {
    bool& flag;
    ~TShown() { flag = false; }
  } shown{fInShowInterface};
  // A session without a key (the phone step's, which only earns the number its code) gets the
  // service's main window too, but nobody signed in may use it: it is not shown, and its friend
  // list takes no focus, while the reconnect brings the code step. A reader would otherwise say
  // "Friends" between the phone step and the code step.
  if (NeedsSignedInUser()) {
    // This calls the outermost base directly and so skips the show of TGuiInterf, which the normal
    // path below uses.
    if (GetinterfInitialized())
      TCustomInterf::ShowInterface();
    titleUpdate();
    // The wish has to be noted first: with a session present, reconnect() acts only if the wish is
    // set and the session is online. If it does not act now, Activate tries again later.
    fReconnectWanted = true;
    reconnect();
    return;
  }
  TGuiInterf::ShowInterface();
  // The window's caption says the user's state: a screen that gives way to the main window once
  // the service has answered (the wait screen) came up while the state was still offline.
  titleUpdate();
  if (IWM() != iwmOnline)
    return;
  if (scriptName() != u"main" && scriptName() != u"frozen")
    return;
  // The rest belongs to the automatic start: an invisible user hears the reminder sound, then the
  // offline games begin.
  if (!fAutostart)
    return;
  if (TUser* me = Globals().Me.get(); me != nullptr && me->Invisible())
    if (TSoundRef sound = Audio().Sounds(u"cap_on.ogg"))
      sound->Play();
  StartOfflineGames();
}

void TMainInterf::Show() {
  // While a download window is open, the main window does not push itself in front of it.
  if (DownloadWindowOpen())
    return;
  // The qualified call asks the platform form itself and goes past any override in the classes
  // between. A hidden form is just shown; bringing to the front is for one already visible.
  if (!fMainForm.platform::ui::Form::Visible()) {
    fMainForm.Show();
    return;
  }
  try {
    ShellSystem().BringToFront(fMainForm);
  } catch (...) {
    // The window stays where it is.
  }
}

void TMainInterf::Close(bool /*aBeSureToClose*/) {
  // The flag goes up first, because SessionStep looks at it and then neither retries nor starts a
  // new session while the client goes down.
  Library().MainInterfaceClosing = true;
  // Windows already destroyed are passed over, since they may stay in the list for a while.
  for (TShellInterface* open : OpenInterfaces())
    if (auto* gui = dynamic_cast<TGuiInterf*>(open); gui != nullptr && !gui->Destroyed())
      gui->Hide();
  // The base class decides whether the close goes through; the form is closed only if the
  // interface is then being destroyed.
  TGuiInterf::Close(false);
  // The window goes with its interface, and with it the client.
  if (Destroying())
    fMainForm.Close();
}

void TMainInterf::Activate() {
  // The sounds are set up again before the base class handles the activation.
  ReinitAudio();
  TGuiInterf::Activate();
  TShellSession* session = Globals().Session.get();
  // A wanted reconnect is queued here when there is no session or it is not online, the case of an
  // existing session that reconnect() turns down.
  if (fReconnectWanted && (session == nullptr || session->GetReadyState() != rsOnline))
    QueueSessionStep(TSessionEnd::Reconnect, false);
}

void TMainInterf::ReinitAudio() {
  if (!Library().GlobalsMade)
    return;
  // Full volume applies when the setting is missing or is not a number.
  double volume = 1;
  if (TConfigParam* param = FindAppParam(u"init", u"audiodevice_out_volume")) {
    try {
      volume = param->GetValue().AsDouble();
    } catch (...) {
    }
  }
  // The shared manager and each window's own manager are separate, so both have to be emptied and
  // given the volume.
  if (TAudioManager* sounds = Globals().Audio.get()) {
    sounds->Clear();
    sounds->SetVolume(volume);
  }
  for (TShellInterface* open : OpenInterfaces())
    if (auto* gui = dynamic_cast<TGuiInterf*>(open)) {
      gui->Audio().Clear();
      gui->Audio().SetVolume(volume);
    }
}

void TMainInterf::DoRequestReply(TRequestStatus status, const std::u16string& method,
                                 const std::u16string& data) {
  TShellSession* session = Globals().Session.get();
  // Rooms that are waiting come first: StartPendingRooms is called on each success while online,
  // and only if it starts none does the automatic start of offline games get its turn.
  if (status == rsSuccess && session != nullptr && session->GetReadyState() == rsOnline &&
      !StartPendingRooms() && fAutostart)
    StartOfflineGames();
  // The base class sees the reply whatever its status, after the rooms have had their chance.
  TGuiInterf::DoRequestReply(status, method, data);
}

void TMainInterf::FreeScript() {
  // The handler for rating changes comes from the script that is about to go. Left in place, the
  // next change would call into a freed script.
  if (TUser* me = Globals().Me.get())
    me->ClearOnRatingChanged();
  // The form holds bare pointers to these lists. They are cleared before the base class frees the
  // script, so the form is not left pointing at objects that are gone.
  fMainForm.fFriendList = nullptr;
  fMainForm.fDialogList = nullptr;
  fMainForm.fNotificationList = nullptr;
  fMainForm.fGameList = nullptr;
  // The update stays announced only to the screens that show or act on it.
  // (By now a start has named the next screen: the one going is the one last loaded.)
  if (!fLoadedScript.empty() && fLoadedScript != u"updater" && fLoadedScript != u"main" &&
      fLoadedScript != u"frozen")
    ClearApplicationUpdate();
  TGuiInterf::FreeScript();
}

void TMainInterf::ClearEvents() {
  // Called as the script's handlers are dropped; the event this class adds on top of the base's
  // has to be cleared as well.
  TGuiInterf::ClearEvents();
  onNotification.Clear();
}

bool TMainInterf::BetsAllowed() const {
  TShellSession* session = Globals().Session.get();
  // Without a session the answer is no, just as the fee below is then zero.
  return session != nullptr && session->SessionValues().BetsAllowed;
}

int64_t TMainInterf::GameFee() const {
  TShellSession* session = Globals().Session.get();
  return session != nullptr ? session->SessionValues().GameFee : 0;
}

bool TMainInterf::Logged() const {
  TShellSession* session = Globals().Session.get();
  // A session that has been told to stop no longer counts, even if it is still connecting.
  return session != nullptr && !session->Terminated() && session->IsConnecting();
}

// --- Connection -------------------------------------------------------------------------------

void TMainInterf::login(const std::u16string& aLogin, uint32_t key) {
  // The mode changes to online even when there is no session to sign in with.
  SetIWM(iwmOnline);
  if (TShellSession* session = Globals().Session.get())
    session->Login(common::Utf16ToUtf8(aLogin), key, {});
}

bool TMainInterf::reconnect() {
  TShellSession* session = Globals().Session.get();
  // The result says whether a step was queued. With no session one is queued at once. With a
  // session it must be online and a reconnect must have been asked for; otherwise nothing happens
  // and ReconnectCommand tells the user the state instead.
  if (session == nullptr || (session->GetReadyState() == rsOnline && fReconnectWanted)) {
    QueueSessionStep(TSessionEnd::Reconnect, false);
    return true;
  }
  return false;
}

void TMainInterf::ReconnectCommand() {
  // A reconnect that is not needed does nothing: the user hears the connection's state instead
  // of silence. One that goes is heard as the connection comes back.
  if (!reconnect())
    Say(TrimStr(GetSubtitle()), 0);
}

void TMainInterf::Logout() {
  CloseAllRooms();
  fAutostart = true;
  // A logout is the user's own wish, so a disconnect announced earlier no longer matters. The
  // session itself is ended later, by the queued step.
  fExpectDisconnect = false;
  QueueSessionStep(TSessionEnd::Logout, false);
}

void TMainInterf::QueueSessionStep(TSessionEnd which, bool pause) {
  if (!pause) {
    // The tag lets the destructor take back a step that has not yet run.
    Ui().Queue([this, which] { SessionStep(which); }, &fStepTimer);
    return;
  }
  // The old session's thread takes its time to end: the step looks again after a pause, so the
  // UI thread sleeps meanwhile instead of turning its queue over and over.
  if (fStepTimer != 0)
    Ui().KillTimer(fStepTimer);
  fStepTimer = Ui().SetTimer(SessionEndPoll, [this, which] {
    // The timer repeats until it is killed, so it is stopped before the step. The field is zeroed
    // first as well, because SessionStep may set a new timer, and zeroing afterwards would lose
    // its number.
    Ui().KillTimer(fStepTimer);
    fStepTimer = 0;
    SessionStep(which);
  });
}

void TMainInterf::LeaveSession(TShellSession& session) {
  // A guest has no friends whose state would change, so no sound is played.
  if (session.CurrentLogin() != GuestAccount)
    PlayFriendStatusSound(ShellClientContext(), psOffline);
  session.ClearFriendList();
}

void TMainInterf::MakeSession() {
  TGlobalsSetup& setup = GlobalsSetup();
  // The setup may supply its own way to make a session; otherwise the usual thread is made. It is
  // started here, so callers can go straight on to Login.
  Globals().Session = setup.MakeSession ? setup.MakeSession() : MakeSessionThread();
  Globals().Session->Start();
}

// Replaces the session over several passes without blocking the UI thread. The first pass stops
// the live session, later ones wait until it is offline, and the last one frees it and makes the
// new one. Each pass but the last queues the next.
void TMainInterf::SessionStep(TSessionEnd which) {
  // During shutdown the chain ends here, and no new session is made.
  if (Library().Closing || Library().MainInterfaceClosing)
    return;
  TShellSession* session = Globals().Session.get();
  if (session != nullptr && !session->Terminated()) {
    if (which == TSessionEnd::Reconnect) {
      // The login is remembered now because the session that knows it will be gone by the last
      // pass. A logout keeps no login and marks the data as not received.
      DeleteCacheFiles();
      LeaveSession(*session);
      fRememberedLogin = session->CurrentLogin();
    } else {
      SetDataReceived(false);
      LeaveSession(*session);
    }
    // Stop only asks the session to end. The next pass finds it terminated, skips this block and
    // goes on to check its state.
    session->Stop();
    QueueSessionStep(which, true);
    return;
  }
  // Freeing the session while it is not yet offline would mean waiting for its thread, so the step
  // comes back after a pause.
  if (session != nullptr && session->GetReadyState() != rsOffline) {
    QueueSessionStep(which, true);
    return;
  }
  // The old session has ended (or there was none): a new one takes its place.
  Globals().Session.reset();
  if (which == TSessionEnd::Reconnect) {
    ClearLiveAndPrepared();
    MakeSession();
    // Taking the value empties the field, so a login is used for one reconnect. It is empty when
    // no live session was found on the first pass, and the last login known to the library is then
    // used.
    std::string login = std::exchange(fRememberedLogin, {});
    if (login.empty())
      login = common::Utf16ToUtf8(Library().LastLogin);
    Globals().Session->Login(login, 0, {});
    return;
  }
  // After a logout the new session gets no login; it waits for the one the login screen supplies.
  MakeSession();
  StartScreen(u"login");
}

// --- Sign-in ----------------------------------------------------------------------------------

void SetAltAuthSetupHook(std::function<void(TAltAuthSetup& setup)> adjust) {
  // The hook is read when a window first builds its sign-in, so setting it later does not change a
  // sign-in that exists.
  AltAuthSetupHook() = std::move(adjust);
}

void TMainInterf::altauth(TAltAuthMode mode, TAltAuthEvent onAddress, TAltAuthEvent onError) {
  // Built on the first call and kept for later ones, which then bring just a new mode and new
  // handlers.
  if (!fAltAuth) {
    TAltAuthSetup setup;
    setup.Ui = &Ui();
    // The same service as the session's and the downloads': init.host moves all of them.
    const std::u16string prefix = u"https://" + std::u16string(BuiltInHostName);
    setup.Endpoint =
        common::Utf16ToUtf8(ApplyHostOverride(prefix + u"/aa", Globals().App.get(), prefix));
    // The outside sign-in saves the key the session reads, and names this device as it does.
    setup.DeviceNumber = ThisDevice().Number;
    setup.DeviceFileNumber = ThisDevice().FileNumber;
    // A live session knows best which folder and numbers it uses, so its values replace those of
    // the device. Without one the key folder keeps its default.
    if (TShellSession* session = Globals().Session.get()) {
      setup.KeyFolder = session->AuthKeyFolder();
      setup.DeviceNumber = session->DeviceNumber();
      setup.DeviceFileNumber = session->DeviceFileNumber();
    }
    setup.ClientClosing = [] { return Library().Closing; };
    setup.SetLastLogin = [](const std::string& login) {
      Library().LastLogin = common::Utf8ToUtf16(login);
    };
    setup.Login = [](const std::string& login, uint32_t key, const std::string& resource) {
      // The session is looked up when the sign-in finishes, not captured now, because a reconnect
      // in between replaces it.
      if (TShellSession* session = Globals().Session.get())
        session->Login(login, key, resource);
    };
    // Asked only while this window holds the sign-in (it detaches it as it goes).
    setup.Translate = [this](const std::string& key) {
      return common::Utf16ToUtf8(Translate(common::Utf8ToUtf16(key)));
    };
    // The hook comes last so that it can change any of the fields filled in above.
    if (const auto& hook = AltAuthSetupHook())
      hook(setup);
    fAltAuth = std::make_unique<TAltAuthLink>(*this, std::move(setup));
  }
  fAltAuth->altauth(mode, std::move(onAddress), std::move(onError));
}

bool TMainInterf::SaveAuthKey(const std::u16string& value) {
  TShellSession* session = Globals().Session.get();
  // False means either that there is no session or that it could not save the key.
  return session != nullptr && session->SaveAuthKey(common::Utf16ToUtf8(value));
}

bool TMainInterf::RemoveAuthKey(const std::u16string& userName) {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr)
    return false;
  std::error_code ec;
  // The error code keeps a failure from throwing. The result is false as well when there was no
  // file to remove.
  const bool removed = std::filesystem::remove(KeyFilePath(*session, userName), ec);
  const std::u16string cache =
      JoinPathU(TDirs.Cache,
                UserCacheSubPath(ShellClientContext(),
                                 common::Utf8ToUtf16(LoginDigits(common::Utf16ToUtf8(userName)))));
  // The user's cache goes even if there was no key, and a failure here does not change the result,
  // which speaks of the key alone.
  std::filesystem::remove_all(ToFsPath(cache), ec);
  return removed;
}

bool TMainInterf::authKeyExists(const std::u16string& userName) {
  TShellSession* session = Globals().Session.get();
  return session != nullptr && FileExists(KeyFilePath(*session, userName));
}

// --- Pushes -----------------------------------------------------------------------------------

void TMainInterf::SetunreadNotifications(uint32_t value) {
  if (value == fUnreadNotifications)
    return;
  // The new value is stored before the event, so a handler that reads it sees the new count. An
  // unchanged value raises no event.
  fUnreadNotifications = value;
  if (onNotification.Assigned())
    onNotification.AsNotifyEvent(*this);
}

void TMainInterf::GeneralConfigChanged() {
  if (onGeneralConfigChanged.Assigned())
    onGeneralConfigChanged.Call({});
}

void TMainInterf::InvisibleChanged() {
  // The user's state may change while the globals are still being made, when sounds and session
  // cannot be relied on.
  if (!Library().GlobalsMade)
    return;
  const TUser* me = Globals().Me.get();
  // The sound tells of the new state, and then the session is asked to send the changed presence.
  if (TSoundRef sound =
          Audio().Sounds(me != nullptr && me->Invisible() ? u"cap_on.ogg" : u"cap_off.ogg"))
    sound->Play();
  if (TShellSession* session = Globals().Session.get())
    session->QueueUpdatePresence();
}

// --- The status line and the caption ----------------------------------------------------------

std::u16string TMainInterf::StatusText(int index) const {
  const auto& panels = fMainForm.statusBar().Panels();
  // The sign is tested first, since a negative index cast to size_t would become a huge number. A
  // panel that does not exist reads as empty, and writing to one does nothing.
  if (index < 0 || static_cast<size_t>(index) >= panels.size())
    return {};
  return common::Utf8ToUtf16(panels[static_cast<size_t>(index)].Text);
}

void TMainInterf::SetStatusText(int index, const std::u16string& text) {
  const auto& panels = fMainForm.statusBar().Panels();
  if (index < 0 || static_cast<size_t>(index) >= panels.size())
    return;
  fMainForm.statusBar().SetPanelText(index, common::Utf16ToUtf8(text));
}

void TMainInterf::Announcement(const std::u16string& aText, int32_t aLifetime,
                               bool /*aInterrupt*/) {
  if (aText.empty())
    return;
  // Two numbers share the lifetime: the low 16 bits say how long the text is shown, the high 16
  // bits how long speech is delayed. 32771000 is 500 * 65536 + 3000, so it shows for 3000 after a
  // delay of 500, and the timer runs for 3500. The unsigned type keeps the shift free of a sign.
  const auto packed = static_cast<uint32_t>(aLifetime);
  const auto shown = static_cast<int32_t>(packed & 0xFFFF);
  const auto delay = static_cast<int32_t>(packed >> 16);
  if (shown != 0) {
    // The panel's text is saved once for a run of announcements. A second one that arrives while
    // the first is up would otherwise save the first as the text to go back to.
    if (!fStatusSaved) {
      SetPendingAnnouncement(StatusText(1));
      fStatusSaved = true;
    }
    startAnnouncementTimer(shown + delay);
  } else {
    // A shown time of zero means the text stays: no timer will take it away, not even one left
    // from an earlier announcement.
    stopAnnouncementTimer();
  }
  const std::u16string text = Translate(aText);
  Say(text, delay);
  SetStatusText(1, text);
}

void TMainInterf::Say(const std::u16string& text, int32_t delay) {
  if (text.empty() || Muted())
    return;
  if (TSpeech* speech = ClientSpeech()) {
    // The previous speech is cut off, so the newest text is heard at once and does not queue
    // behind older ones.
    speech->Cancel();
    speech->Text(text, false, delay);
  }
}

void TMainInterf::CreateAnnounceMenu() {
  // The base class does nothing when the menu exists, so this remembers whether it did; a second
  // call would otherwise add the status bar item twice.
  const bool existed = AnnounceMenu() != nullptr;
  TGuiInterf::CreateAnnounceMenu();
  TMenuItemList* announce = AnnounceMenu();
  if (announce == nullptr || existed)
    return;
  TMenuItem* item = announce->addItem(u"announce_statusbar", u"f2", true, false);
  if (platform::ui::Action* action = item->NativeAction()) {
    // After the key's own message, as a menu command's click runs.
    action->OnExecute = [this](platform::ui::Action&) {
      Ui().Queue([this] { AnnounceStatusBar(); }, this);
    };
  }
  // The base class leaves the list hidden, as it may be empty. Now it has an item.
  announce->SetVisible(true);
}

void TMainInterf::AnnounceStatusBar() {
  // Blank panels are left out, commas included: "Online", "" and "Rated" are read as "Online,
  // Rated".
  std::u16string text;
  for (const auto& panel : fMainForm.statusBar().Panels()) {
    const std::u16string shown = TrimStr(common::Utf8ToUtf16(panel.Text));
    if (shown.empty())
      continue;
    if (!text.empty())
      text += u", ";
    text += shown;
  }
  // A status bar with nothing in it: what the window's title says of the connection.
  Say(text.empty() ? TrimStr(GetSubtitle()) : text, 0);
}

void TMainInterf::clearAnnouncement() {
  // Panel 1 gets back the text saved by Announcement, and the lowered flag lets the next
  // announcement save afresh. This happens before the base class clears its own part.
  if (fStatusSaved) {
    fStatusSaved = false;
    SetStatusText(1, PendingAnnouncement());
  }
  TGuiInterf::clearAnnouncement();
}

TMenuItemList* TMainInterf::Menu() {
  return &WindowMenu().Items();
}

void TMainInterf::titleUpdate() {
  TGuiInterf::titleUpdate();
  TShellSession* session = Globals().Session.get();
  if (session == nullptr || !AppSetting(u"init", u"debug", false))
    return;
  // In debug mode the caption the base class has set gets the session's cluster in front, so
  // "Title" on cluster a becomes "[a] Title".
  fMainForm.Caption(u"[" + common::Utf8ToUtf16(session->Cluster()) + u"] " + fMainForm.Caption());
}

std::u16string TMainInterf::GetCaptionText() {
  std::u16string own = TGuiInterf::GetCaptionText();
  // A screen without a caption of its own shows the application's title.
  return own.empty() ? GetAppTitle(ShellClientContext()) : own;
}

// The first text that applies wins: the screen's own subtitle, the invisible state, the offline
// mode, the presence of a signed-in user and last the stage the connection has reached.
std::u16string TMainInterf::GetSubtitle() {
  const std::u16string own = TrimStr(TGuiInterf::GetSubtitle());
  TShellSession* session = Globals().Session.get();
  if (!own.empty() || session == nullptr || AppSetting(u"init", u"offline", false))
    return own;
  const TUser* me = Globals().Me.get();
  if (me != nullptr && me->Invisible())
    return Translate(u"userstatus_invisible");
  if (IWM() == iwmOffline)
    return Translate(u"userstatus_offline");
  if (me != nullptr && me->Role() > ROLE_UNAUTHORIZE) {
    const TXMPPPresence presence = session->CurrentPresence();
    // A role above ROLE_UNAUTHORIZE means the service has accepted the user, so a presence that
    // still reads offline is shown as online.
    return presence != psOffline ? GetUserStatusText(ShellClientContext(), presence)
                                 : Translate(u"userstatus_online");
  }
  switch (session->GetReadyState()) {
  case rsConnecting:
    return Translate(u"connect");
  case rsAuthorization:
  // Being online without a role yet means the sign-in is not finished, so this state shares its
  // text with the authorization.
  case rsOnline:
    return Translate(u"authorize");
  default:
    return Translate(u"userstatus_offline");
  }
}

void TMainInterf::Realign() {
  TGuiInterf::Realign();
  platform::ui::StatusBar& bar = fMainForm.statusBar();
  const size_t count = bar.Panels().size();
  // Without panels the division below would be by zero.
  if (count == 0)
    return;
  // The panels share the width equally in whole pixels: 1000 over 3 panels gives 333 each, and the
  // last pixel stays unused.
  const int width = fMainForm.Bounds().width / static_cast<int>(count);
  bar.SetPanelWidths(std::vector<int>(count, width));
}

// --- What rooms call --------------------------------------------------------------------------

void TMainInterf::UpdateMe(const std::u16string& record) {
  TUser* me = Globals().Me.get();
  if (me == nullptr)
    return;
  // The old values are taken now because Unserialize overwrites them, and the comparisons below
  // need both.
  const uint32_t id = me->ID();
  const uint16_t rank = me->Rank();
  const uint32_t growth = me->growthRate();
  try {
    me->Unserialize(record);
  } catch (const std::exception& error) {
    WriteLogUtf8(std::string("UpdateMe: ") + error.what());
    // A record that cannot be read ends the update here, so it is not passed on to the rooms.
    return;
  }
  // Another user's record means the open rooms belong to someone else, so they are closed rather
  // than updated. An old ID of 0 means no user was known before, and the update goes on.
  if (id != 0 && me->ID() != id) {
    CloseAllRooms();
    return;
  }
  // The handler runs when rank or growth rate differs, and not for each record that arrives.
  if ((me->Rank() != rank || me->growthRate() != growth) && me->OnRankChanged())
    me->OnRankChanged().fHandler(*me);
  for (TShellInterface* open : OpenInterfaces()) {
    auto* gui = dynamic_cast<TGuiInterf*>(open);
    // Rooms keep user objects of their own, so the same record has to be applied in each. Windows
    // being destroyed and windows that are no room are passed over.
    TMainRoomView* room = gui != nullptr && !gui->Destroyed() ? RoomViewOf(*open) : nullptr;
    if (room == nullptr)
      continue;
    // The room's own user is preferred; if the ID differs, the one among its connected users is
    // taken, and a room that has neither is skipped.
    TUser* user = room->RoomMe();
    if (user == nullptr || user->ID() != me->ID())
      user = room->ConnectedUser(me->ID());
    if (user == nullptr)
      continue;
    // The record is guarded for each room, so a failure in one does not keep the others from being
    // updated.
    try {
      user->Unserialize(record);
    } catch (const std::exception& error) {
      WriteLogUtf8(std::string("UpdateMe: ") + error.what());
    }
  }
}

void TMainInterf::CloseWaitingRooms(TGuiInterf* except) {
  // While the automatic start is on, waiting rooms are left open.
  if (fAutostart)
    return;
  for (TShellInterface* open : OpenInterfaces()) {
    TMainRoomView* room = RoomViewOf(*open);
    // A room stays open if it is the excepted one, has no number from the server, was restored
    // from a save, or has reached rmPlaying or a later mode. What remains are the server's rooms
    // where play has not begun.
    if (room == nullptr || open == except || room->ServerRoomId() == 0 ||
        room->RestoredFromSave() || room->RoomMode() >= rmPlaying)
      continue;
    open->Close(true);
  }
}

void TMainInterf::CloseAllRooms() {
  // The list is last first: the rooms close from the end.
  for (TShellInterface* open : OpenInterfaces())
    if (RoomViewOf(*open) != nullptr)
      open->Close(true);
}

} // namespace qev::client
