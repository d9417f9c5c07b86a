// The real session behind TShellSession, and the shell as the session thread's host and as the
// client its routines look up (TClientContext).
#include "client/shell/glob.session.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.values.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/glob.h"
#include "client/shell/glob.system.h"
#include "client/shell/main.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"
#include "platform/tls_transport.h"
#include "platform/ui/runtime.h"

#include <algorithm>

namespace qev::client {

namespace {

// How long a friend's message stays on the status line of the window that told it.
constexpr int32_t FriendMessageLifetime = 5000;

// "Alice: <text>" in the client's language.
std::u16string FriendMessageText(const std::u16string& from, const std::u16string& text) {
  // The two values fill the pattern's `{s}` places in this order, sender first: "Alice" and
  // "hello" under the built-in pattern give "Alice: hello". The built-in pattern serves while the
  // language object does not exist.
  VarArray values;
  values.Items = {Variant(from), Variant(text)};
  TCustomLang* lang = Globals().Lang.get();
  try {
    return FormatValues(lang != nullptr ? lang->Get(u"_app_friend_message", 0, false)
                                        : std::u16string(u"{s}: {s}"),
                        values);
  } catch (const std::exception&) {
    // A translation whose placeholders do not fit: the friend is still heard.
    return from + u": " + text;
  }
}

// Keeps no state of its own: each method looks up the globals, the library state or the main
// interface when it is called. That lets one host serve every session, and calls that come before
// the globals are made or after they are freed get a neutral answer (an empty text, false, null)
// or do nothing. A new method should look things up the same way and keep no pointer between
// calls.
class TShellHost final : public TSessionHost {
  // Calls `event` on each open interface from the index `from` on that is not being destroyed,
  // over a copy of the list: a script may open or close windows from its event.
  static void TellOpenInterfaces(void (TShellInterface::*event)(), size_t from) {
    if (Globals().Interfaces == nullptr)
      return;
    const TOpenInterfaceList open = *Globals().Interfaces;
    for (size_t at = from; at < open.size(); ++at) {
      auto* interf = dynamic_cast<TShellInterface*>(open[at].second);
      if (interf == nullptr || interf->Destroying() || !StillOpen(interf))
        continue;
      try {
        (interf->*event)();
      } catch (const std::exception& error) {
        WriteLogUtf8(std::string("Session event\r") + error.what());
      }
    }
  }
  // Searches the list as it stands now, not the copy the caller walks, so an interface that left
  // during an earlier event is not found. The list itself may be gone by then, which counts as not
  // open.
  static bool StillOpen(const TShellInterface* interf) {
    if (Globals().Interfaces == nullptr)
      return false;
    const TOpenInterfaceList& now = *Globals().Interfaces;
    return std::any_of(now.begin(), now.end(),
                       [interf](const auto& entry) { return entry.second == interf; });
  }

public:
  // Without a UI runtime the call runs at once on the caller's thread. WantedPresence and
  // Invisible hand in lambdas that write to their own locals by reference, so the call must be
  // finished when this returns; it cannot be turned into a queued call.
  void Synchronize(const std::function<void()>& call) override {
    platform::ui::UiRuntime* ui = ClientUi();
    if (ui == nullptr) {
      call();
      return;
    }
    ui->Synchronize(call);
  }
  void ProcessPending() override {
    if (platform::ui::UiRuntime* ui = ClientUi()) {
      // The condition holds from the start, so there is no result to wait for: the wait is made
      // for the pending work the runtime handles on the way.
      ui->WaitFor([] { return true; });
    }
  }
  bool ServeUntil(const std::function<bool()>& done) override {
    platform::ui::UiRuntime* ui = ClientUi();
    // False without a runtime too, and `done` is then not asked even once; a caller cannot take
    // false to mean that the condition was tested.
    return ui != nullptr && ui->WaitFor(done);
  }
  void WakeServing() override {
    if (platform::ui::UiRuntime* ui = ClientUi()) {
      ui->Wake();
    }
  }
  void Push(const std::string& from, const std::string& payload) override {
    // A push that arrives while no main interface is alive is dropped, not kept for a later one.
    if (TShellMainInterface* main = LiveMainInterface()) {
      main->Push(from, payload);
    }
  }
  // A sign-in begins with the main window's package; without a main window there is none.
  std::string FirstRequestPath() override {
    if (LiveMainInterface() == nullptr) {
      return {};
    }
    // A main interface named "main" gives "mwnd/main". The empty path above is how the caller
    // learns that there is no package to ask for.
    return "mwnd/" + common::Utf16ToUtf8(Library().MainInterfaceName);
  }
  // The order is fixed: device number, platform, client version, the "wind" entry, then the start
  // parameters. With device 42 and a bias of 7 the fourth entry is "wind/42/7". The version is
  // written out here apart from ClientVersionText and ClientVersionNumber, so a new version has to
  // be entered in each place.
  std::vector<std::string> FirstRequestParams() override {
    const std::string device = std::to_string(ShellClientContext().DeviceNumber());
    std::vector<std::string> params = {device, "win32", "1.1.0.2",
                                       "wind/" + device + "/" +
                                           std::to_string(TCustomInterf::getBias())};
    const std::string start = common::Utf16ToUtf8(Library().StartParameters);
    // Splits at each carriage return and keeps empty pieces, so later parameters hold their
    // positions: "a\rb" adds "a" and "b", "a\r" adds "a" and an empty one. The `<=` is what lets
    // that last empty piece through, and the test for an empty text keeps a start without
    // parameters from adding one.
    for (size_t from = 0; !start.empty() && from <= start.size();) {
      size_t end = start.find('\r', from);
      if (end == std::string::npos) {
        end = start.size();
      }
      params.push_back(start.substr(from, end - from));
      from = end + 1;
    }
    return params;
  }
  // The login signed in last is what the next start signs in with: it is stored at once.
  void SetLastLogin(const std::string& login) override {
    // Set before the setting is looked up, so LastLogin answers with the new login even when there
    // are no settings to store it in.
    Library().LastLogin = common::Utf8ToUtf16(login);
    TConfigParam* setting = FindAppParam(u"init", u"lastauth");
    // An unchanged login ends here, which spares writing the settings file at every sign-in of the
    // same user. A parameter that was found also means the settings object exists, which the save
    // below relies on.
    if (setting == nullptr || setting->GetValue().ToText() == Library().LastLogin) {
      return;
    }
    setting->SetValue(Variant(Library().LastLogin));
    Globals().App->Save();
  }
  std::string LastLogin() override { return common::Utf16ToUtf8(Library().LastLogin); }
  // Without a user object the answer is false and silent. A record that is refused and one that
  // raises end alike: a beep and false, with no exception passed on to the session.
  bool UserRecord(const std::string& record) override {
    TUser* me = Globals().Me.get();
    if (me == nullptr)
      return false;
    bool read = false;
    try {
      read = me->Unserialize(common::Utf8ToUtf16(record));
    } catch (const std::exception&) {
      // A record the user model cannot read: the user hears it, the reply goes on.
    }
    if (!read)
      ShellSystem().Beep();
    return read;
  }
  std::string FirstRequestValidator() override {
    TShellMainInterface* main = LiveMainInterface();
    return main != nullptr ? main->FirstRequestValidator() : std::string();
  }
  // The main window takes the reply; every other open window hears that the session is there.
  void FirstReply(const std::string& reply) override {
    if (TShellMainInterface* main = LiveMainInterface()) {
      // Taking the reply runs the main interface's own code, which may end with it closed. `main`
      // is therefore not used after this call; the interface is looked up again for the title.
      main->FirstReply(reply);
      // The reply's session lines made the user who signed in: the title says so, not that
      // the window still signs in.
      if (TShellMainInterface* after = LiveMainInterface()) {
        after->TitleUpdate();
      }
    }
    // Starts at index 1 to pass over the list's first entry, the main interface's place, since it
    // has just had the reply itself.
    TellOpenInterfaces(&TShellInterface::SessionOnline, 1);
  }
  void ShowMessageErr(const std::string& text) override {
    // The qualifier is needed: inside the class the bare name finds this method and hides the free
    // function that shows the box.
    client::ShowMessageErr(common::Utf8ToUtf16(text));
    KeyboardBackAfterBox(nullptr);
  }
  void StartWindow(const std::string& name, const std::vector<std::string>& params) override {
    TShellMainInterface* main = LiveMainInterface();
    if (main == nullptr)
      return;
    std::vector<std::u16string> texts;
    for (const std::string& param : params)
      texts.push_back(common::Utf8ToUtf16(param));
    main->StartWindow(common::Utf8ToUtf16(name), texts);
  }
  // Goes to the main interface whatever window is in front, unlike FriendMessage, which looks for
  // the front window first.
  void AnnounceFriend(const std::u16string& text, int32_t lifetime) override {
    if (TShellMainInterface* main = LiveMainInterface())
      main->Announce(text, lifetime);
  }
  // Told as the window in front tells its own news (a room, a dialog or the main window); by the
  // main window when none of the client's windows is in front.
  void FriendMessage(const std::u16string& from, const std::u16string& text) override {
    const std::u16string spoken = FriendMessageText(from, text);
    const TMirelForm* front = TMirelForm::ActiveForm();
    // The main form is left out of the search because its interface is reached through Announce
    // below. The same fallback serves when the front form belongs to no open interface, or to one
    // that is being destroyed, so the message still reaches the main window if there is one.
    if (front != nullptr && front != Library().MainForm) {
      for (TShellInterface* open : OpenInterfaces()) {
        auto* interf = dynamic_cast<TCustomInterf*>(open);
        if (interf != nullptr && !interf->Destroying() && open->Form() == front) {
          interf->Announcement(spoken, FriendMessageLifetime, false);
          return;
        }
      }
    }
    if (TShellMainInterface* main = LiveMainInterface())
      main->Announce(spoken, FriendMessageLifetime);
  }
  void RefreshTitle() override {
    if (TShellMainInterface* main = LiveMainInterface())
      main->TitleUpdate();
  }
  void OnFailure() override {
    if (TShellMainInterface* main = LiveMainInterface())
      main->ConnectionFailed();
  }
  // Every open window's script hears that the session went; one that raises does not keep the
  // others from hearing it.
  void SessionOffline() override { TellOpenInterfaces(&TShellInterface::SessionOffline, 0); }
  bool CacheFixed() override {
    TShellMainInterface* main = LiveMainInterface();
    return main != nullptr && main->DisconnectExpected();
  }
  bool PackagePending() override {
    TShellMainInterface* main = LiveMainInterface();
    return main != nullptr && main->PackagePending();
  }
  // The key itself comes back when there is no main interface to translate it, so the caller has
  // some text to show.
  std::u16string MainTranslate(const std::u16string& key) override {
    TShellMainInterface* main = LiveMainInterface();
    return main != nullptr ? main->Translate(key) : key;
  }
  // A sign-in went through: the count of failed attempts starts again.
  void AfterLogin() override {
    TConfigParam* attempts = FindAppParam(u"init", u"attempts");
    // Both are tested because both are used: the parameter takes the zero, and the settings object
    // writes it out at once.
    if (attempts == nullptr || Globals().App == nullptr)
      return;
    attempts->SetValue(Variant(0));
    Globals().App->Save();
  }
  std::string UserName() override {
    TUser* me = Globals().Me.get();
    return me != nullptr ? common::Utf16ToUtf8(me->GetName()) : std::string();
  }
  void PlaySound(const std::string& name) override {
    if (TAudioManager* sounds = Globals().Audio.get()) {
      sounds->Sounds(common::Utf8ToUtf16(name))->Play();
    }
  }
  bool ClientClosing() override { return Library().Closing; }
  bool MainWindowClosing() override {
    // A modal result other than zero means the form has been told to close, though it still
    // exists. No form at all counts as not closing; ClientClosing reads the library's own flag
    // instead, and the two can differ.
    const TMainForm* form = Library().MainForm;
    return form != nullptr && form->ModalResult() != 0;
  }
  std::string LanguageCode() override { return common::Utf16ToUtf8(CurrentLanguageCode); }
  bool Offline() override {
    // A missing setting reads as online.
    const TConfigParam* offline = FindAppParam(u"init", u"offline");
    return offline != nullptr && offline->GetValue().AsBoolean();
  }
  TClientContext* Client() override { return &ShellClientContext(); }
  bool HasMainInterface() override { return LiveMainInterface() != nullptr; }
  bool MainWindowVisible() override {
    const TMainForm* form = Library().MainForm;
    // The qualified call takes Form's own Visible, without virtual dispatch and past any member of
    // that name in the classes between.
    return form != nullptr && form->platform::ui::Form::Visible();
  }
  bool MainWindowActive() override {
    const TMirelForm* form = Library().MainForm;
    return form != nullptr && TMirelForm::ActiveForm() == form;
  }
  int FriendFilters() override {
    // The mask keeps the lowest five bits: a stored 37 (32 + 4 + 1) gives 5. Without the setting
    // the result is 0, no filter set.
    const TConfigParam* filters = FindAppParam(u"init", u"friendfilters");
    // Only the five flags are filters; the setting may hold more bits.
    return filters != nullptr ? static_cast<int>(filters->GetValue().AsInt64() & 0x1F) : 0;
  }
  // Null in two cases: there is no main form, or the form has no list yet.
  // TSessionThread::RefreshFriendList relies on this to skip a pass.
  TListView* FriendList() override {
    TMainForm* form = Library().MainForm;
    return form != nullptr ? form->fFriendList : nullptr;
  }
  // The session thread asks these as it sends the presence: the windows are read on the UI
  // thread.
  TXMPPPresence WantedPresence() override {
    // The answer when no main interface is alive: the lambda then leaves it as it is.
    TXMPPPresence presence = psChat;
    Synchronize([&presence] {
      if (TShellMainInterface* main = LiveMainInterface()) {
        presence = main->GetPresence();
      }
    });
    return presence;
  }
  bool Invisible() override {
    // Without a user object the answer stays false, so the user counts as visible.
    bool invisible = false;
    Synchronize([&invisible] {
      const TUser* me = Globals().Me.get();
      invisible = me != nullptr && me->Invisible();
    });
    return invisible;
  }
  uint8_t UserRole() override {
    const TUser* me = Globals().Me.get();
    return me != nullptr ? me->Role() : ROLE_UNAUTHORIZE;
  }
  // A role that comes while there is no user object is lost; UserRole goes on answering
  // ROLE_UNAUTHORIZE.
  void SetUserRole(uint8_t role) override {
    if (TUser* me = Globals().Me.get()) {
      me->SetRole(role);
    }
  }
  bool ClientStarted() override { return Library().GlobalsMade; }
  // With a runtime the call waits under its tag, and RemoveQueued can take it back. Without one it
  // runs before Queue returns, on the caller's thread, and the tag has no effect, so a caller must
  // not hold anything the call itself needs.
  void Queue(std::function<void()> call, const void* tag) override {
    if (platform::ui::UiRuntime* ui = ClientUi()) {
      ui->Queue(std::move(call), tag);
      return;
    }
    call();
  }
  void RemoveQueued(const void* tag) override {
    if (platform::ui::UiRuntime* ui = ClientUi()) {
      ui->RemoveQueued(tag);
    }
  }
};

// Like the host, it keeps nothing and reads the current state at each call. The pointers it gives
// are borrowed from the globals: null while the object does not exist, and not to be kept past
// DoneGlobals. The device number needs no globals, since ThisDevice reads it at first use.
class TShellContext final : public TClientContext {
public:
  std::u16string LastLogin() const override { return Library().LastLogin; }
  std::u16string DataRoot() const override { return TDirs.Data; }
  std::u16string DevelopmentFolder() const override { return TDirs.Dev; }
  uint32_t DeviceNumber() const override { return ThisDevice().Number; }
  TCustomLang* Language() const override { return Globals().Lang.get(); }
  std::vector<std::string> SharedFriends() const override {
    TShellSession* session = Globals().Session.get();
    return session != nullptr ? session->SessionValues().SharedFriends : std::vector<std::string>();
  }
  const TOpenInterfaceList* Interfaces() const override { return Globals().Interfaces.get(); }
  TAudioManager* Sounds() const override { return Globals().Audio.get(); }
};

// Joins the shell's session interface to the request object, which does the work; most methods
// only pass on. What this class adds is the stopped flag, the device numbers, the folder of the
// saved keys, and the questions it puts to the host about presence and the friend list.
class TSessionThread final : public TShellSession {
public:
  // The numbers are copied out before the setup is moved into the request. That order comes from
  // the fields' declaration, not from this list: with fRequest declared above fDevice, they would
  // be read from a setup already moved away.
  explicit TSessionThread(TRequestSetup setup)
      : fDevice{setup.DeviceNumber, setup.DeviceFileNumber}, fRequest(std::move(setup)) {}

  void Start() override { fRequest.Start(); }
  // The flag goes up before the request is stopped, so that anything asking Terminated during the
  // stop already hears true. Start does not lower it: a stopped session object stays terminated.
  void Stop() override {
    fStopped = true;
    fRequest.Stop();
  }
  void SignOff() override { fRequest.SignOff(); }
  bool Terminated() const override { return fStopped; }
  bool SendRequest(const void* holdBack, uint64_t ownerId, TRequestEvent reply,
                   const std::string& path, const std::string& request,
                   const std::string& validatorExtra, const std::vector<std::string>& params,
                   TGetInterfaceEvent preprocess) override {
    return fRequest.SendRequest(holdBack, ownerId, std::move(reply), path, request, validatorExtra,
                                params, std::move(preprocess));
  }
  void CancelRequests(uint64_t ownerId) override { fRequest.CancelRequests(ownerId); }
  void Login(const std::string& login, uint32_t key, const std::string& resource) override {
    fRequest.Login(login, key, resource);
  }
  // Folder, current login and device file number together name the saved key. SaveAuthKey uses the
  // same three, so a key is found again only under the login and the device number it was saved
  // with; change both methods together.
  uint32_t ReadAuthKey() override {
    return client::ReadAuthKey(AuthKeyFolder(), fRequest.CurrentLogin(), fDevice.FileNumber);
  }
  bool SaveAuthKey(const std::string& keyText) override {
    return client::SaveAuthKey(AuthKeyFolder(), fRequest.CurrentLogin(), fDevice.FileNumber,
                               keyText);
  }
  uint32_t DeviceNumber() const override { return fDevice.Number; }
  int32_t DeviceFileNumber() const override { return fDevice.FileNumber; }
  TXMPPReadyState GetReadyState() override { return fRequest.GetReadyState(); }
  bool IsAuthorized() override { return fRequest.IsAuthorized(); }
  bool IsConnecting() override { return fRequest.IsConnecting(); }
  std::string CurrentLogin() override { return fRequest.CurrentLogin(); }
  const TSessionValues& SessionValues() override { return fRequest.SessionValues(); }
  std::string ApplySessionLines(const std::string& text, bool save) override {
    return fRequest.ParseSessionInfo(text, save);
  }
  void QueueUpdatePresence() override { fRequest.QueueUpdatePresence(); }
  // Read from TDirs at each call, while the request holds the copy of the same folder that
  // MakeSessionThread gave it.
  std::filesystem::path AuthKeyFolder() const override { return ToFsPath(TDirs.Auth); }
  std::string TakeRoomsToOpen() override { return fRequest.TakeRoomsToOpen(); }
  std::string Cluster() override { return fRequest.GetCluster(); }
  // Only a session that is online asks for the wanted presence. That question is answered on the
  // UI thread through Synchronize, so the caller may have to wait for it; in every other state
  // psOffline comes back without that.
  TXMPPPresence CurrentPresence() override {
    return fRequest.GetReadyState() == rsOnline ? ShellSessionHost().WantedPresence() : psOffline;
  }
  std::optional<TRosterInfo> FindRosterByName(const std::string& name) override {
    return fRequest.FindRosterByName(name);
  }
  std::optional<TRosterInfo> FindRosterByItem(int64_t item) override {
    return fRequest.FindRosterByItem(item);
  }
  // A pass fills the main window's friend list. Without one it has nothing to fill, and the UI
  // thread need not wait for the session thread to say so: the main interface's creation asks
  // for a pass before its script has made the list.
  void RefreshFriendList() override {
    if (ShellSessionHost().FriendList() != nullptr)
      fRequest.RefreshFriendList();
  }
  void ClearFriendList() override { fRequest.ClearFriendList(); }
  bool RenameFriend(const std::string& jid, const std::string& name) override {
    return fRequest.RenameFriend(jid, name);
  }
  bool RemoveFriend(const std::string& jid) override { return fRequest.RemoveFriend(jid); }
  bool BlockFriend(const std::string& jid) override { return fRequest.BlockFriend(jid); }
  bool UnblockFriend(const std::string& jid) override { return fRequest.UnblockFriend(jid); }
  bool ReloadRoster() override { return fRequest.ReloadRoster(); }
  std::vector<TRosterInfo> Friends() override { return fRequest.Friends(); }
  bool SendChatMessage(const std::string& jid, const std::string& text) override {
    return fRequest.SendChatMessage(jid, text);
  }
  // Borrowed: the request is a member and ends with this session object.
  TRequest* Request() override { return &fRequest; }

private:
  // Must stay declared above fRequest, as the constructor fills it from the setup before moving
  // that on.
  const TDeviceNumbers fDevice;
  TRequest fRequest;
  bool fStopped = false;
};

} // namespace

// Made at the first call and kept to the end of the process, so the pointer a session holds in its
// setup outlives the session.
TSessionHost& ShellSessionHost() {
  static TShellHost host;
  return host;
}

TClientContext& ShellClientContext() {
  static TShellContext context;
  return context;
}

// The ordinary connection: a TLS transport and this machine's device numbers. The overload it ends
// in fills in the rest, so what every session needs belongs there and not here.
std::unique_ptr<TShellSession> MakeSessionThread() {
  TRequestSetup connection;
  connection.MakeTransport = [] { return platform::CreateTlsTransport({}); };
  connection.DeviceNumber = ThisDevice().Number;
  connection.DeviceFileNumber = ThisDevice().FileNumber;
  return MakeSessionThread(std::move(connection));
}

// Host, clock, translation and both folders are set here over whatever the caller put in them. The
// transport and the device numbers stay the caller's, and so does a host override that is not
// empty.
std::unique_ptr<TShellSession> MakeSessionThread(TRequestSetup connection) {
  TRequestSetup setup = std::move(connection);
  setup.Host = &ShellSessionHost();
  setup.Clock = &platform::Windows().GetClock();
  // Captures nothing and looks the language up at each call, so it follows a language object made
  // or freed after the session. Without one the key itself is the text.
  setup.Translate = [](std::string_view key) {
    TCustomLang* lang = Globals().Lang.get();
    return lang != nullptr ? common::Utf16ToUtf8(lang->Get(common::Utf8ToUtf16(key), 0, false))
                           : std::string(key);
  };
  const TConfigParam* host = FindAppParam(u"init", u"host");
  // The caller's override wins over the host setting, which is read only when the caller named
  // none.
  if (host != nullptr && setup.HostOverride.empty()) {
    setup.HostOverride = common::Utf16ToUtf8(host->GetValue().ToText());
  }
  // Copies of the folders as they are now: InitDirs must have run before, and a later change of
  // TDirs does not reach this setup.
  setup.KeyFolder = ToFsPath(TDirs.Auth);
  setup.DataFolder = ToFsPath(TDirs.Data);
  return std::make_unique<TSessionThread>(std::move(setup));
}

} // namespace qev::client
