#include "client/rooms/Interf.customroom.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/text_manager.h"
#include "client/rooms/Dev.customroom.h"
#include "client/rooms/Interf.customroom.program.h"
#include "client/rooms/customroom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/lang.h"
#include "client/services/request.reply.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace qev::client {

namespace {

uint32_t gRoomWindowCounter = 0;

TMainInterf* MainWindow() {
  return RoomsMainWindow();
}

std::u16string DecimalText(uint64_t value) {
  return common::Utf8ToUtf16(std::to_string(value));
}

// A decimal number filling the whole text; nullopt for anything else.
std::optional<uint64_t> DecimalValue(std::u16string_view text) {
  const std::string digits = common::Utf16ToUtf8(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

} // namespace

std::u16string TNotificationIntercept::params(int aIndex) const {
  if (aIndex < 0 || aIndex >= countParams())
    RaiseScriptError(u"TNotificationIntercept.params: index out of range");
  return fParams[static_cast<size_t>(aIndex)];
}

// What the user records and the settings panel ask of the window, kept apart from the window's
// own operations of the same names.
class TCustomRoomInterf::TUserLink final : public TSettingsRoom {
public:
  explicit TUserLink(TCustomRoomInterf& interf) : fInterf(interf) {}
  bool isUserDone(TUser& user) override {
    // A room program without the hook counts everyone as finished entering.
    THtScriptParser* script = fInterf.Scripter();
    if (script == nullptr || !fInterf.fHooks.UserDoneExists ||
        !script->FindProcedure(RoomHookGetUserDone))
      return true;
    return fInterf.Call(u"___get_user_done", TVariantDynArray{Variant::OfObject(&user)})
        .AsBoolean();
  }
  bool synchPrepare(int step) override { return fInterf.synchPrepare(step != 0); }
  void synchDone(bool flag) override { fInterf.synchDone(flag); }
  void synchCancel(bool restore) override { fInterf.synchCancel(restore); }
  bool canTurn() override { return true; }
  THtScriptParser* Script() override { return fInterf.Scripter(); }
  std::u16string Translit(const std::u16string& text) override { return text; }
  TContainer* AsContainer() override { return &fInterf; }
  bool IsGameRoom() const override { return false; }
  bool HasDevelopmentPackage() const override { return fInterf.fDev != nullptr; }
  std::u16string InterfID() const override { return fInterf.TCustomInterf::InterfIDStr(); }
  // The settings panel's "close" (Escape) goes on the window's own menu: without it a new room's
  // settings could not be left from the keyboard.
  TMenuItemList* Menu() override { return fInterf.Menu(); }
  void SetConnectionEvents(std::function<void(TContainer&)> onOffline,
                           std::function<void(TContainer&)> onOnline) override {
    fOffline = std::move(onOffline);
    fOnline = std::move(onOnline);
  }
  void Rules() override {}

private:
  TCustomRoomInterf& fInterf;
  std::function<void(TContainer&)> fOffline, fOnline;
};

// The window as the main window and the push dispatcher see it.
class TCustomRoomInterf::TViewLink final : public TMainRoomView, public TPushRoom {
public:
  explicit TViewLink(TCustomRoomInterf& w) : fW(w) {}
  TRoomKind RoomKind() const override { return fW.RoomKind(); }
  TRoomMode RoomMode() const override { return fW.RoomMode(); }
  int64_t ServerRoomId() const override { return fW.ServerRoomId(); }
  bool Development() const override { return fW.Development(); }
  bool BaseParamsDone() const override { return fW.BaseParamsDone(); }
  bool OfflineParam() const override { return fW.OfflineParam(); }
  bool RestoredFromSave() const override { return fW.fRestored; }
  TUser* RoomMe() override { return fW.fUser; }
  TUser* ConnectedUser(uint32_t id) override { return fW.ConnectedUser(id); }

  uint32_t ServerID() const override { return fW.fServerID; }
  TRoomKind Kind() const override { return fW.RoomKind(); }
  std::u16string InterfaceID() const override { return fW.InterfaceID(); }
  void managerChanged(uint32_t aID) override { fW.managerChanged(aID); }
  void userConnect(const std::u16string& aKey, std::unique_ptr<TUser> aUser,
                   const std::u16string& aPrivate, const std::u16string& aPublic,
                   bool aControl) override {
    fW.userConnect(aKey, std::move(aUser), aPrivate, aPublic, aControl);
  }
  void userDisconnect(const std::u16string& aKey) override { fW.userDisconnect(aKey); }
  void roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                       const std::u16string& aConf, const std::u16string& aUserPrivate,
                       const std::u16string& aPlayerPrivate, bool aInternal) override {
    fW.roomSynchronize(aID, aSender, aConf, aUserPrivate, aPlayerPrivate, aInternal);
  }
  bool OfflineGame() const override { return fW.IsOfflineGame(); }
  bool GameStarted() const override { return fW.IsGameStarted(); }
  bool MePlaying() const override { return fW.IsMePlaying(); }
  bool MeManager() const override { return fW.IsMeManager(); }
  void GameStarted(const std::u16string& a, const std::u16string& b) override {
    fW.GameStarted(a, b);
  }
  bool HasChatPanel() const override { return fW.HasChatPanel(); }
  void ChatText(const std::u16string& s, const std::u16string& r,
                const std::u16string& t) override {
    fW.ChatText(s, r, t);
  }
  void ChatVoice(const std::u16string& s, const std::u16string& r, bool last, bool isNew,
                 const std::u16string& c) override {
    fW.ChatVoice(s, r, last, isNew, c);
  }
  void Downtime(const std::u16string& aParam) override { fW.Downtime(aParam); }
  TUser* UserByID(uint32_t aID) override { return fW.UserByID(aID); }
  TUser* SignedInUser() override { return fW.fUser; }
  void AllowPlayWhateverQuota() override { fW.AllowPlayWhateverQuota(); }
  bool HasIntercept(std::u16string_view aName) const override { return fW.HasIntercept(aName); }
  bool InterceptHandlerSet(std::u16string_view aName) const override {
    return fW.InterceptHandlerSet(aName);
  }
  void RunIntercept(std::u16string_view aName,
                    std::span<const std::u16string_view> aParams) override {
    fW.RunIntercept(aName, aParams);
  }

private:
  TCustomRoomInterf& fW;
};

TMainRoomView* TCustomRoomInterf::RoomView() const {
  return fViewLink.get();
}

TMainInterf* RoomsMainWindow() {
  for (TShellInterface* open : OpenInterfaces())
    if (auto* main = dynamic_cast<TMainInterf*>(open); main != nullptr && !main->Destroyed())
      return main;
  return nullptr;
}

uint32_t TCustomRoomInterf::RoomWindowCounter() {
  return gRoomWindowCounter;
}

TCustomRoomInterf::TCustomRoomInterf(TControlRequestMode aCRM, const std::u16string& aName,
                                     TMirelForm& aForm, TObject* aOwner, uint32_t aServerID,
                                     const TVariantDynArray& aParams, int aCntGenParams,
                                     TGuiInterf* aDeferredDestruction)
    : TCustomRoomInterf(TKindTag{}, u"rcus", aName, aForm, aOwner, aServerID) {
  EnterRoom(aCRM, aName, aServerID, aParams, aCntGenParams, aDeferredDestruction);
}

TCustomRoomInterf::TCustomRoomInterf(TKindTag, std::u16string_view aKind,
                                     const std::u16string& aName, TMirelForm& aForm,
                                     TObject* aOwner, uint32_t aServerID)
    : TGuiInterf(aForm, std::u16string(aKind) + u"_" + aName + u"_" + DecimalText(aServerID),
                 aOwner != nullptr ? aOwner : &aForm),
      fUserLink(std::make_unique<TUserLink>(*this)), fViewLink(std::make_unique<TViewLink>(*this)),
      fKind(aKind) {
  if (auto* roomForm = dynamic_cast<TDialogForm*>(&aForm)) {
    roomForm->statusBar().OnMouse = [this](platform::ui::Control&,
                                           const platform::ui::MouseEvent& event) {
      if (event.action == platform::ui::MouseAction::Down)
        StatusBarMouseDown(true);
      else if (event.action == platform::ui::MouseAction::Up)
        StatusBarMouseUp();
    };
  }
}

std::unique_ptr<TCustomRoomConfig> TCustomRoomInterf::NewRoom(const std::u16string& aStrID) {
  return std::make_unique<TCustomRoomConfig>(this, aStrID);
}

std::unique_ptr<TCustomRoomCtrl> TCustomRoomInterf::NewControl(TControlRequestMode aCRM,
                                                               const std::u16string& aStrID,
                                                               uint32_t aServerID,
                                                               TCustomRoomConfig* aRoom) {
  return std::make_unique<TCustomRoomCtrl>(aCRM, aStrID, aServerID, aRoom);
}

void TCustomRoomInterf::EnterRoom(TControlRequestMode aCRM, const std::u16string& aName,
                                  uint32_t aServerID, const TVariantDynArray& aParams,
                                  int aCntGenParams, TGuiInterf* aDeferredDestruction) {
  std::u16string name = aName;
  TControlRequestMode mode = aCRM;
  // A development package: served by the package's first window, never by the service.
  if (!name.empty() && name.front() == u'@') {
    name.erase(0, 1);
    mode = crmDevel;
  }
  ParseNameFlags(name);
  const std::u16string kind = fKind;
  fInterfIDStr = kind + u"_" + name;
  fRoom = NewRoom(fInterfIDStr);
  fRoom->OnConfigChanged = [this](TConfigManager&) { RefreshExData(*this, false); };
  fControl = NewControl(mode, fInterfIDStr, aServerID, fRoom.get());
  SetReplacedInterface(aDeferredDestruction);
  start(mode, kind, aCntGenParams, aParams, aServerID, name);
}

TCustomRoomInterf::~TCustomRoomInterf() {
  *fAlive = false;
  if (!Replacing()) {
    if (TShellSession* session = Session(); session != nullptr && !ClientClosing())
      session->CancelRequests(InterfIDNum());
    if (fControl && IWM() == iwmOnline && !fForcedClose && !IsDeferredDestruction() &&
        fCRM != crmOffline && !(fDev && fIsManager)) {
      try {
        SendLeave();
      } catch (...) {
        // Leaving is told once; a session that cannot take it has nothing left to tell.
      }
    }
  }
  // A serving package closes its clients' windows; a client's leaves its server. Both while the
  // windows they name still live.
  fDev.reset();
  try {
    SaveConfigToData();
  } catch (...) {
    // The cached data keeps what it had: the room's settings are asked again next time.
  }
  try {
    FreeRoom();
  } catch (...) {
  }
  if (fUser && fOwnUser.get() != fUser && fControl && fControl->indexOfUser(fUser, false) < 0)
    fUser = nullptr;
  fControl.reset();
  fRoom.reset();
  if (fUser == fOwnUser.get())
    fUser = nullptr;
  fOwnUser.reset();
  // The room's window goes with the room. Left hidden, it would stay among the program's windows
  // (a screen reader lists it, and the focus may land in it once another window closes); a room
  // that another replaces hands its window on. The form goes on a later turn of the loop, after
  // the rest of the interface has let go of it.
  if (TMirelForm* form = Form(); fOwnsForm && form != nullptr && form->Interf() == this &&
                                  !Replacing() && !ClientClosing())
    form->Release();
}

bool TCustomRoomInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomRoomInterf") || TGuiInterf::InheritsFrom(className);
}

void TCustomRoomInterf::ParseNameFlags(std::u16string& aName) {
  fDefChat = true;
  if (const size_t caret = aName.find(u'^'); caret != std::u16string::npos) {
    aName.erase(caret, 1);
    fDefInvisible = true;
  } else {
    const TUser* me = Globals().Me.get();
    fDefInvisible = me != nullptr && me->Invisible();
  }
}

std::u16string TCustomRoomInterf::EntryParam() const {
  // A development window enters as its own local user, whose record the serving window reads.
  if (fCRM == crmDevel && fUser != nullptr)
    return fUser->Serialize();
  std::u16string text = u"hello";
  if (!fDefChat)
    text += u"/cd";
  if (fDefInvisible)
    text += u"/ri";
  return text;
}

void TCustomRoomInterf::start(TControlRequestMode aCRM, const std::u16string& aKind,
                              int aCntGenParams, const TVariantDynArray& aParams,
                              uint32_t aServerID, const std::u16string& aName) {
  fKind = aKind;
  fCRM = aCRM;
  fLastRequest = TCustomInterf::Ui().GetClock().Now();
  fConnected = true;
  fRestored = false;
  fNotifications.clear();
  fIncludes.clear();
  fSyncing = false;
  shouldIncreaseID = false;
  fRoomState = rsNone;
  SetdataCacheEnabled(aCRM == crmOffline);
  fDescription.clear();
  fSynchSaved.Clear();

  fOwnUser = std::make_unique<TUser>(true);
  if (const TUser* me = Globals().Me.get())
    fOwnUser->Unserialize(me->Serialize());
  fOwnUser->SetRoomInterf(fUserLink.get());
  if (fDefInvisible)
    fOwnUser->SetInvisible(true);
  fUser = fOwnUser.get();
  fUserInvolved = false;
  fRoom->SetChangingUser(fUser);

  if (aCRM != crmOffline) {
    fServerID = aServerID;
    fIsManager = aServerID == 0;
    if (aCRM == crmDevel) {
      // Every window of a package is another local user, numbered by the process.
      ++gRoomWindowCounter;
      fOwnUser->SetID(gRoomWindowCounter);
      fOwnUser->SetName(Translate(u"userrole_user") + DecimalText(gRoomWindowCounter));
    }
  } else {
    ++gRoomWindowCounter;
    fServerID = 0;
    fIsManager = true;
  }
  if (TShellSession* session = Session())
    fEntryLogin = session->CurrentLogin();

  std::vector<std::u16string> texts;
  if (aCRM == crmOffline)
    fEntryParams = {Variant(EntryParam()), Variant(u"offline")};
  else if (fServerID == 0)
    fEntryParams = {Variant(EntryParam()), Variant(u"new")};
  else
    fEntryParams = {Variant(EntryParam()), Variant(u"open"), Variant(DecimalText(fServerID))};
  SetParamsKey(BuildParamsKey(aParams, aCntGenParams, &texts));
  for (std::u16string& text : texts)
    fEntryParams.emplace_back(std::move(text));
  fparams = aParams;

  if (aCRM == crmDevel) {
    if (!StartDevelopment(aKind, aName)) {
      WriteLog(fInterfIDStr + u": Can't create development of custom room interface!");
      Close(false);
      return;
    }
    // A test client enters once its server has taken it (ClientDevelopmentStart). It leaves the
    // other waiting rooms open: its server is one of them.
    if (fIsManager) {
      SendEntry(std::u16string(NoDigest));
      if (TMainInterf* main = MainWindow())
        main->CloseWaitingRooms(this);
    }
    return;
  }
  std::u16string validator(NoDigest);
  if (Packages().HasCachedPackage())
    validator = Packages().LoadCachedPackage(u"main");
  fStartedFromCache = FromCache();
  if (aCRM == crmOffline && !fStartedFromCache && !ServiceOnline()) {
    // Only the service has the serving texts the room needs, and none are cached: the window
    // would stay empty.
    showMessageErr(Translate(u"error_connection"));
    Close(false);
    return;
  }
  SendEntry(validator);
  if (TMainInterf* main = MainWindow())
    main->CloseWaitingRooms(this);
}

bool TCustomRoomInterf::ServiceOnline() {
  TShellSession* session = Session();
  return session != nullptr && session->GetReadyState() == rsOnline &&
         !AppSetting(u"init", u"offline", false);
}

bool TCustomRoomInterf::StartDevelopment(const std::u16string& aKind, const std::u16string& aName) {
  fDev = NewRoomDev(aKind, this, aName);
  if (!fDev || !fDev->Load()) {
    // A window that closes for it is nobody's test client.
    fDev.reset();
    return false;
  }
  // The package is there: the window is prepared and its program compiled in the next steps.
  SetICS(icsDownloaded);
  return true;
}

void TCustomRoomInterf::SendEntry(const std::u16string& validator) {
  std::weak_ptr<bool> alive = fAlive;
  auto reply = [this, alive](const TRoomReply& r) {
    if (alive.expired() || Destroyed())
      return;
    EntryReply(r.Status, r.Data, false);
  };
  const bool sent =
      fControl->sendRequest(u"get", fEntryParams, reply, true, nullptr, PackageParser(),
                            validator == NoDigest ? std::u16string() : validator);
  if (sent)
    SetIWM(iwmOnline);
  else
    Close(false);
}

TRoomPackageProc TCustomRoomInterf::PackageParser() {
  std::weak_ptr<bool> alive = fAlive;
  return [this, alive](std::string& data) {
    if (alive.expired() || Destroyed())
      return;
    std::u16string text = common::Utf8ToUtf16(data);
    Packages().ParsePackage(text);
    data = common::Utf16ToUtf8(text);
  };
}

// --- The entry reply --------------------------------------------------------------------------

void TCustomRoomInterf::DoRequestReply(TRequestStatus status, const std::u16string& /*method*/,
                                       const std::u16string& data) {
  EntryReply(status, data, false);
}

void TCustomRoomInterf::EntryReply(TRequestStatus status, const std::u16string& data, bool info) {
  if (data == u"%ignore%")
    return;
  if (status == rsFail || (status == rsSuccess && data.empty())) {
    if (info) {
      fConnected = false;
      return;
    }
    // An offline room that has no program of its own to run cannot open without its package.
    if (status == rsFail && fCRM == crmOffline && !fStartedFromCache)
      showMessageErr(Translate(u"error_connection"));
    Close(false);
    return;
  }
  if (data.starts_with(u"err:")) {
    // Whether the window runs a cached package is what its start found: a reply without a
    // package marks every window that is not yet initialized as running from the cache, and
    // the refusal of a room entered without one would never be shown, nor the window closed.
    if (fStartedFromCache)
      return;
    ClearCaches();
    SetdataCacheEnabled(false);
    if (data.starts_with(u"err:outdated_version_of_app")) {
      // The user is shown what the newer client brings instead of a bare refusal.
      SetCacheSaveNeeded(false);
      if (TMainInterf* main = MainWindow())
        main->startDialog(u"changehistory",
                          {Variant(std::u16string(ClientVersionText)),
                           Variant(u"outdated_version_of_app"), Variant(fInterfIDStr)},
                          -1);
    } else {
      std::u16string message = data.substr(4);
      if (const size_t cr = message.find(u'\r'); cr != std::u16string::npos)
        message.resize(cr);
      showMessageErr(Translate(TrimStr(message)));
    }
    Close(false);
    return;
  }
  std::vector<std::u16string> lines = RoomTextLines(data);
  if (!lines.empty() && lines.front() == u"offline") {
    if (lines.size() > 1)
      TakeTitle(lines[1]);
    if (lines.size() > 2)
      TakeDescription(lines[2]);
    if (NewPackageUnprepared())
      SetICS(icsDownloaded);
    else
      TGuiInterf::DoRequestReply(status, u"get", data);
    titleUpdate();
    return;
  }
  if (lines.size() < 3) {
    Close(false);
    return;
  }
  fCommonConf = TrimStr(lines[0]);
  if (TMainInterf* main = MainWindow(); main != nullptr && IWM() == iwmOnline && !info && !fDev)
    main->UpdateMe(lines[1]);
  TakeTitleAndDescription(lines[2]);
  lines.erase(lines.begin(), lines.begin() + 3);
  if (!info) {
    ReadRoomHeader(fCommonConf);
    if (fServerID == 0) {
      Close(false);
      return;
    }
  }
  ProcessReplyLines(lines, false);
  SetDataReceived(true);
  std::u16string rest;
  for (const std::u16string& line : lines)
    rest += line + u"\r\n";
  SetData(TrimStr(rest));
  if (fDev || GetinterfInitialized()) {
    if (ICS() == icsDone) {
      if (!fInterfInitialized)
        DoInitialized();
      StartRoom();
    }
  } else if (!PackagePending()) {
    // A window whose program ran before its room came (from the cache) starts the room now; one
    // whose newer package still waits starts it once that package runs.
    DoInitialized();
    if (GetinterfInitialized())
      ScheduleReady();
  }
  if (NewPackageUnprepared()) {
    SetICS(icsDownloaded);
    titleUpdate();
    return;
  }
  if (RoomDataMayBeCached() && MeaningfulTerm(fCommonConf)) {
    // What the cached data will remember is the room as the serving side has it now.
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    fRoom->Unserialize(fCommonConf, true);
    fRoom->resetChanged();
  }
  TGuiInterf::DoRequestReply(status, u"get", data);
  titleUpdate();
}

// A newer package came with the reply to a window that already runs its program: the window
// goes back to prepare and compile it before the room goes on.
bool TCustomRoomInterf::NewPackageUnprepared() const {
  return PackagePending() && !Prepared() && ICS() == icsDone;
}

bool TCustomRoomInterf::RoomDataMayBeCached() {
  if (fKind == u"rgam" || !DataReceived() || !dataCacheEnabled() || IWM() != iwmOnline)
    return false;
  TShellSession* session = Session();
  return session != nullptr && MayWriteUserCache(common::Utf8ToUtf16(session->CurrentLogin()),
                                                 ShellClientContext().LastLogin());
}

void TCustomRoomInterf::TakeTitleAndDescription(std::u16string_view line) {
  const size_t bar = line.find(u'|');
  TakeTitle(std::u16string(line.substr(0, bar)));
  if (bar != std::u16string_view::npos)
    TakeDescription(std::u16string(line.substr(bar + 1)));
}

void TCustomRoomInterf::TakeTitle(const std::u16string& title) {
  if (Title().empty())
    SetTitle(TrimStr(title));
}

// A description is taken only when the window can show it: the room's own key, a key of the
// language, or a text to read as it is (a package's own description, as a development folder
// gives it). A word alone that is no key the window knows would be read out as a raw key.
void TCustomRoomInterf::TakeDescription(const std::u16string& description) {
  const std::u16string text = TrimStr(description);
  if (!fDescription.empty() || text.empty())
    return;
  const std::u16string ownKey = fInterfIDStr.substr(fKind.size() + 1) + u"#desc";
  if (text == ownKey || (Lang() != nullptr && Lang()->Exists(text)) ||
      text.find(u' ') != std::u16string::npos)
    fDescription = text;
}

void TCustomRoomInterf::ReadRoomHeader(const std::u16string& term) {
  const std::u16string prefix = u"{" + fInterfIDStr + u",[{i__,[{id,";
  if (!term.starts_with(prefix)) {
    fServerID = 0;
    fIsManager = true;
    return;
  }
  const size_t close = term.find(u'}', prefix.size());
  const std::u16string_view number = std::u16string_view(term).substr(
      prefix.size(), close == std::u16string::npos ? std::u16string::npos : close - prefix.size());
  const std::optional<uint64_t> id = DecimalValue(number);
  fServerID = id && *id <= UINT32_MAX ? static_cast<uint32_t>(*id) : 0;
  // The manager is read from the term before it is applied: the room's data still holds what it
  // had before.
  uint32_t manager = 0;
  const std::u16string mark = u"{manager,";
  if (const size_t at = term.find(mark); at != std::u16string::npos) {
    const size_t end = term.find(u'}', at);
    if (auto value = DecimalValue(std::u16string_view(term).substr(
            at + mark.size(),
            end == std::u16string::npos ? std::u16string::npos : end - at - mark.size())))
      manager = static_cast<uint32_t>(*value);
  }
  fIsManager = (fUser != nullptr && manager != 0 && manager == fUser->ID()) || fServerID == 0 ||
               term.starts_with(prefix + DecimalText(fServerID) + u"},{done,false}");
}

// --- Starting, preparing, running -------------------------------------------------------------

void TCustomRoomInterf::DoInitialized() {
  if (ICS() != icsDone || fInterfInitialized)
    return;
  // The newer package runs first: the window is initialized by its program, not this one.
  if (PackagePending() && !Prepared()) {
    SetICS(icsDownloaded);
    return;
  }
  if (fServerID != 0 && !Prepared() && !DataReceived() && fCRM == crmInternet)
    return;
  TGuiInterf::DoInitialized();
  fInterfInitialized = true;
  if (!fControl->interfInitialized())
    StartRoom();
}

bool TCustomRoomInterf::GetinterfInitialized() const {
  return TGuiInterf::GetinterfInitialized() && fRoomState != rsNone;
}

void TCustomRoomInterf::StartRoom() {
  if (ICS() != icsDone || fControl->interfInitialized())
    return;
  if ((fCRM == crmOffline || fCRM == crmDevel) && fServerID == 0)
    fServerID = gRoomWindowCounter;
  {
    TBatchScope batch(*fRoom);
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    fControl->start();
    fControl->setServerID(fServerID);
    if (fIsManager && fRoom->Manager() == 0 && fUser != nullptr)
      fRoom->SetManager(fUser->ID());
    if (fUser != nullptr && (ServedHere() || fDev) && fOwnUser) {
      // A room served here checks the window's own steps like anyone's: its user must be a
      // participant there, or every step it sends is refused as coming from nobody.
      const std::u16string privateText = fOwnUser->fPrivateText;
      const std::u16string publicText = fOwnUser->fPublicText;
      const std::u16string key = IntToText(fOwnUser->ID());
      fUser = fControl->userConnect(key, std::move(fOwnUser), privateText, publicText, false);
      fUserInvolved = fUser != nullptr;
    } else if (fUser != nullptr) {
      fControl->initUserParams(*fUser, fUser->fPrivateText, fUser->fPublicText);
    }
    // Development windows of one package are told apart by their users.
    if (fDev && fUser != nullptr && fServerID != fUser->ID()) {
      fServerID = fUser->ID();
      // The pushes for this window's user are addressed by it from now on.
      OpenInterfaceChanged();
    }
    if (MeaningfulTerm(fCommonConf))
      fRoom->Unserialize(fCommonConf, true);
    if (MeaningfulTerm(fPrivateConf))
      ApplyPrivate(fPrivateConf);
    if (RestoreOfflineGame()) {
      batch.End();
      titleUpdate();
      return;
    }
    if (fRoom->isDone() && fUser != nullptr && fUserLink->isUserDone(*fUser)) {
      fControl->Prepare();
      batch.End();
      Done();
      titleUpdate();
      return;
    }
    batch.End();
  }
  Prepare();
  titleUpdate();
}

void TCustomRoomInterf::Prepare() {
  if (fRoomState == rsPrepare)
    return;
  fRoomState = rsPrepare;
  // The settings panel stands alone: a room sent back from running loses its menus and controls
  // until its done routine builds them again.
  Hide();
  Menu()->Clear();
  ResetMenuItems();
  Clear();
  titleUpdate();
  synchPrepare(!Prepared());
  fRoom->SetUpdating(false);
  fRoom->Load();
  fRoom->SetUpdating(true);
  fRoom->Visualization(
      *fUserLink, AppSettingBool(u"games", u"default_room_private"),
      // Closed once the key that asked for it has been handled: the panel's handler that runs it
      // goes with the window (which takes back what it queued under its tag).
      [this] {
        TCustomInterf* interf = this;
        TCustomInterf::Ui().Queue([this] { Close(false); }, interf);
      },
      [this] { PanelDone(); });
  {
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    fRoom->SetMode(AppSettingBool(u"games", u"default_room_private") ? rmHidden : rmWaiting);
  }
  if (fDev) {
    AddDevelopmentMenu();
    SetTitle(fDev->GetTitle());
    fDescription = fDev->GetDescription();
  }
  CreateAnnounceMenu();
  if (formIsVisible())
    ShowRoomWindow(false);
  else
    ScheduleReady();
  // The prompt belongs to the settings panel: the status line shows it while the panel does.
  SetStatusText(Translate(u"request_for_additional_parameters"));
  if (!DataReceived()) {
    if (onOffline.Assigned())
      onOffline.AsNotifyEvent(*this);
  } else if (onOnline.Assigned()) {
    onOnline.AsNotifyEvent(*this);
  }
}

void TCustomRoomInterf::PanelDone() {
  TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
  try {
    fRoom->SetUpdating(false);
    const bool wasDone = fRoom->isDone();
    fRoom->get(u"i__").Get(u"done").SetValue(Variant(true));
    synchDone(false);
    if (wasDone && fServerID != 0 && fRoomState == rsPrepare && fUser != nullptr &&
        fUserLink->isUserDone(*fUser)) {
      fControl->userDone(*fUser);
      QueueDone();
    }
  } catch (const std::exception& error) {
    PlayError();
    Announcement(common::Utf8ToUtf16(error.what()), 3000, false);
    fRoom->SetUpdating(true);
    fRoom->resetAllowed();
  }
}

void TCustomRoomInterf::EnterDoneState() {
  // A running room asks the serving side for its state again when the session comes back.
  onOnline.SetNative([this] { Connected(); });
  onOffline.SetNative([this] { Disconnected(); });
  fRoomState = rsDone;
  Hide();
  BuildMenus();
  // The settings panel goes with everything else the window showed: the running room is what
  // the program's done routine builds below.
  Clear();
}

void TCustomRoomInterf::TakeNamesFromProgram() {
  if (std::optional<std::u16string> title = RunTextHook(fHooks.TitleExists, RoomHookGetTitle))
    SetTitle(*title);
  if (std::optional<std::u16string> description =
          RunTextHook(fHooks.DescriptionExists, RoomHookGetDescription))
    fDescription = *description;
}

void TCustomRoomInterf::Done() {
  if (fRoomState == rsDone)
    return;
  EnterDoneState();
  // A participant's room names itself through its program; a room served here keeps what its
  // package or the serving window gave.
  if (!ServedHere())
    TakeNamesFromProgram();
  if (GetstatusBar() == Translate(u"request_for_additional_parameters"))
    SetStatusText(u"");
  if (GetstatusBar().empty())
    SetStatusText(Description());
  {
    TChangeModeScope asUser(*fRoom, ChangeModeRequest);
    if (onDone.Assigned())
      onDone.AsNotifyEvent(*this);
  }
  if (OnData.Assigned())
    OnData.AsNotifyEvent(*this);
  CreateAnnounceMenu();
  // A window its done routine brought up again has had its OnShow, or shows itself.
  if (formIsVisible())
    ShowRoomWindow(OnShow.Assigned() || Prepared());
  else
    ScheduleReady();
  titleUpdate();
  fCommonConf.clear();
  fPrivateConf.clear();
  UpdateManageMenu();
}

void TCustomRoomInterf::ShowRoomWindow(bool aSkipOnShow) {
  Realign();
  if (!aSkipOnShow && OnShow.Assigned())
    OnShow.AsNotifyEvent(*this);
  if (TShellMainInterface* main = LiveMainInterface())
    main->HideInterface();
}

void TCustomRoomInterf::ShowInterface() {
  TGuiInterf::ShowInterface();
  TellAskedState();
}

void TCustomRoomInterf::TellAskedState() {
  if (fStateAsked && formIsVisible() && GetinterfInitialized() && !Destroyed()) {
    fStateAsked = false;
    AnnounceStatusBar();
  }
}

void TCustomRoomInterf::DeferAlive(std::function<void()> step) {
  std::weak_ptr<bool> alive = fAlive;
  Defer([alive, step = std::move(step)] {
    if (!alive.expired())
      step();
  });
}

void TCustomRoomInterf::QueueDone() {
  DeferAlive([this] { Done(); });
}

void TCustomRoomInterf::QueuePrepare() {
  DeferAlive([this] {
    if (fRoomState == rsDone) {
      fRoomState = rsNone;
      Prepare();
    }
  });
}

void TCustomRoomInterf::PackageReceived() {
  if (OfflineParam()) {
    TGuiInterf::PackageReceived();
    return;
  }
  // A newer package of a room at the service: cached, and the program runs again on it.
  SetCacheSaveNeeded(true);
  SetPackagePending(false);
  PackageState().Prepared = true;
  fUpdated = false;
  Restart(fparams);
}

void TCustomRoomInterf::prepareParamsExData(TInterfaceExData& data, bool hasPrivateData) {
  PrepareExDataParams(*fRoom, data, hasPrivateData && ServedHere());
}

void PrepareExDataParams(TCustomRoomConfig& room, TInterfaceExData& data, bool servedPrivateData) {
  const std::u16string name = u"e__" + data.Name();
  TConfigParam* privateData = nullptr;
  if (servedPrivateData)
    privateData = &room.get(u"s__").addGlobalParam(name, cpDynArr, u"");
  TConfigParam& status = room.get(u"c__").addGlobalParam(name, cpUInt64, uint64_t{0});
  data.InitConfig(privateData, &status);
}

bool TCustomRoomInterf::UserFinished(TUser& user) {
  return fUserLink->isUserDone(user);
}

bool TCustomRoomInterf::ServedHere() const {
  return fCRM == crmOffline || (fCRM == crmDevel && fIsManager);
}

// --- Requests for the room's state ------------------------------------------------------------

void TCustomRoomInterf::RequestInfo(bool aSound) {
  if (!fConnected)
    return;
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (aSound && (ICS() != icsDone || now - fLastRequest < RoomInfoDebounce)) {
    PlayError();
    Announcement(Translate(u"please_wait"), 3000, false);
    return;
  }
  fCommonConf.clear();
  fPrivateConf.clear();
  fLastRequest = now;
  if ((fDev && ServedHere()) || (fRoom->get(u"i__").Find(u"offline") != nullptr &&
                                 fRoom->get(u"i__").Get(u"offline").GetValue().AsBoolean())) {
    SetFromCache(true);
    RestartScript();
    return;
  }
  if (aSound) {
    if (TMainInterf* main = MainWindow())
      if (TSoundRef sound = main->Audio().Sounds(u"request.ogg"))
        sound->Play();
    // The sound alone tells a screen reader's user nothing: the room's state is told once the
    // answer is in.
    fStateAsked = true;
  }
  // The reply brings them again, as they are now.
  SetTitle(u"");
  // A package the reply may bring is taken as one that replaces the package the window runs
  // (PackageReceived): the program runs again on it with the room's state, where a window taking
  // it as its first would start the room over, leaving it and showing nothing.
  SetFromCache(true);
  PackageState().Prepared = false;
  fUpdated = false;
  fDescription.clear();
  std::weak_ptr<bool> alive = fAlive;
  const bool sent = fControl->sendRequest(
      u"get", {Variant(EntryParam()), Variant(u"info"), Variant(DecimalText(fServerID))},
      [this, alive](const TRoomReply& r) {
        if (!alive.expired() && !Destroyed())
          InfoReply(r.Status, r.Data);
      },
      true, nullptr, PackageParser(), PackageState().Digest);
  if (!sent)
    RestartScript();
}

void TCustomRoomInterf::InfoReply(TRequestStatus status, const std::u16string& data) {
  if (status == rsWait) {
    fConnected = false;
    return;
  }
  fConnected = true;
  if (status == rsFail) {
    RestartScript();
    return;
  }
  std::vector<std::u16string> lines = RoomTextLines(data);
  if (lines.size() < 3) {
    Close(false);
    return;
  }
  fCommonConf = TrimStr(lines[0]);
  TakeTitleAndDescription(lines[2]);
  lines.erase(lines.begin(), lines.begin() + 3);
  ProcessReplyLines(lines, false);
  ReapplyReceivedConfig();
  TellAskedState();
}

void TCustomRoomInterf::Connected() {
  if (fConnected && DataReceived())
    return;
  if (!fDev) {
    fConnected = true;
    RequestInfo(false);
  }
  titleUpdate();
}

void TCustomRoomInterf::Disconnected() {
  if (!fDev)
    fConnected = false;
  titleUpdate();
  fLastRequest = TCustomInterf::Ui().GetClock().Now();
}

void TCustomRoomInterf::ReapplyReceivedConfig() {
  fRoom->stepSynchReset();
  TBatchScope batch(*fRoom);
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  if (MeaningfulTerm(fCommonConf))
    fRoom->Unserialize(fCommonConf, true);
  if (MeaningfulTerm(fPrivateConf))
    ApplyPrivate(fPrivateConf);
  batch.End();
}

// --- Leaving ----------------------------------------------------------------------------------

void TCustomRoomInterf::SendLeave() {
  TShellSession* session = Session();
  if (fCRM != crmInternet || session == nullptr) {
    fControl->sendRequest(u"out", {Variant(u"user")}, nullptr, false, nullptr, nullptr, u"");
    return;
  }
  // The leave belongs to no window: the window's requests are cancelled once more as the window
  // goes, and a leave still queued then would never reach the service, which would keep the user
  // in the room (and the room open) for good.
  if (session->CurrentLogin() != fEntryLogin)
    return;
  session->SendRequest(nullptr, NoRequestOwner, nullptr, common::Utf16ToUtf8(RequestPath()), "out",
                       {}, {common::Utf16ToUtf8(DecimalText(fServerID)), "user"}, nullptr);
}

void TCustomRoomInterf::SetReplacing(bool value) {
  TGuiInterf::SetReplacing(value);
  if (!value)
    return;
  if (TShellSession* session = Session())
    session->CancelRequests(InterfIDNum());
  if (fControl && IWM() == iwmOnline && fCRM != crmOffline && !(fDev && fIsManager))
    fControl->sendRequest(u"out", {Variant(u"deferreddestruct")}, nullptr, false, nullptr, nullptr,
                          u"");
}

void TCustomRoomInterf::SaveConfigToData() {
  // Game rooms start afresh each time; only the signed-in user's own cache keeps settings.
  if (!fRoom || fKind == u"rgam" || !dataCacheEnabled() || !DataReceived() || IWM() != iwmOnline)
    return;
  TShellSession* session = Session();
  if (session == nullptr ||
      !MayWriteUserCache(common::Utf8ToUtf16(session->CurrentLogin()), Library().LastLogin))
    return;
  std::u16string& data = PackageState().LastData;
  const size_t firstEnd = std::min(data.find_first_of(u"\r\n"), data.size());
  // Only the room's term is replaced: data that begins otherwise (an offline room's "offline")
  // would read as another kind of reply.
  if (!TrimStr(data.substr(0, firstEnd)).starts_with(u"{" + fInterfIDStr + u","))
    return;
  data = fRoom->Serialize(false, false, false, false, true) + data.substr(firstEnd);
}

void TCustomRoomInterf::FreeRoom() {
  fIncludes.clear();
  fNotifications.clear();
}

void TCustomRoomInterf::FreeScript() {
  if (fControl) {
    if (fControl->interfInitialized() && fUser != nullptr && fUser != fOwnUser.get())
      fControl->Clear();
    else if (fUser != nullptr)
      fControl->deinitUserParams(*fUser);
    fControl->ClearScriptEvents();
  }
  TGuiInterf::FreeScript();
}

void TCustomRoomInterf::ClearEvents() {
  if (!Prepared()) {
    fCommonConf.clear();
    fPrivateConf.clear();
    fUserPrivateExists = false;
  }
  onDone.Clear();
  onSynchronized.Clear();
  onSynchDone.Clear();
  TGuiInterf::ClearEvents();
}

void TCustomRoomInterf::ClientDevelopmentStart() {
  TGuiInterf::ClientDevelopmentStart();
  fIsManager = false;
  // Its entry parameters name the server's room: the serving window answers for it.
  SendEntry(std::u16string(NoDigest));
}

void TCustomRoomInterf::SetDevelopmentMenu(TMenuItemList* menu) {
  if (fDev)
    fDev->SetMenu(menu);
}

void TCustomRoomInterf::AddDevelopmentMenu() {
  if (!fDev)
    return;
  // The window made one when it was initialized: the package fills it again.
  TMenuItemList* menu = Menu();
  for (int i = 0; i < menu->Count(); ++i)
    if (auto* list = dynamic_cast<TMenuItemList*>(menu->items(i));
        list != nullptr && list->Name() == u"development") {
      list->Clear();
      SetDevelopmentMenu(list);
      return;
    }
  SetDevelopmentMenu(menu->addList(u"development"));
}

TCustomRoomCtrl* TCustomRoomInterf::ServingControl() {
  TCustomDev* server = fDev ? fDev->Server() : nullptr;
  auto* window = server != nullptr ? dynamic_cast<TCustomRoomInterf*>(server->Interf()) : nullptr;
  return window != nullptr ? window->Control() : nullptr;
}

std::u16string TCustomRoomInterf::PackageTitle() {
  return fDev ? fDev->GetTitle() : Title();
}

std::u16string TCustomRoomInterf::PackageDescription() {
  return fDev ? fDev->GetDescription() : Description();
}

std::u16string TCustomRoomInterf::GetuniqueID() const {
  if (fServerID == 0)
    return TGuiInterf::GetuniqueID();
  std::u16string id = fInterfIDStr + u"_" + DecimalText(fServerID);
  if (MeaningfulTerm(ParamsKey()))
    id += u"_" + ParamsKey();
  return id;
}

// --- The program ------------------------------------------------------------------------------

std::u16string TCustomRoomInterf::BuildProgramText() {
  return BuildRoomProgramText(fIncludes);
}

std::u16string TCustomRoomInterf::GetDescription() {
  if (!GetinterfInitialized())
    return fDescription;
  return RunTextHook(fHooks.DescriptionExists, RoomHookGetDescription).value_or(fDescription);
}

std::optional<std::u16string> TCustomRoomInterf::RunTextHook(bool exists,
                                                             std::u16string_view hook) {
  if (!exists || Scripter() == nullptr || Destroyed() || Scripter()->FindFunction(hook) == nullptr)
    return std::nullopt;
  try {
    return TrimStr(
        Translate(Call(std::u16string(hook), TVariantDynArray{Variant(Language())}).ToText()));
  } catch (const std::exception& error) {
    // A hook that fails leaves the room as the serving side named it.
    WriteLog(fInterfIDStr + u": " + common::Utf8ToUtf16(error.what()));
    return std::nullopt;
  }
}

bool TCustomRoomInterf::LoadSource(const std::u16string& aName, bool aReset) {
  // The base sets the window's sound and picture folders; the program is the room's own,
  // assembled from the package's texts whatever the package's main text says.
  TGuiInterf::LoadSource(aName, aReset);
  fIncludes = fControl ? fControl->getIncludeFiles(scriptName()) : std::vector<std::u16string>{};
  fHooks = {};
  SetSource(RoomProgramSource(BuildProgramText(), scriptName()));
  return true;
}

bool TCustomRoomInterf::GetScriptUnit(const std::u16string& unitName, std::u16string& text) {
  const TRoomProgramTexts program{RoomTextsOf(TGuiInterf::Text()), scriptName(), ServedHere(),
                                  fIncludes};
  if (BuildRoomUnitText(program, unitName, text, &fHooks)) {
    fUserPrivateExists = fHooks.UserPrivateExists;
    return true;
  }
  return TGuiInterf::GetScriptUnit(unitName, text);
}

void TCustomRoomInterf::BindScriptGlobals(THtScriptParser& aParser) {
  TGuiInterf::BindScriptGlobals(aParser);
  if (Destroyed())
    return;
  aParser.SetObj(u"self", static_cast<TGuiInterf*>(this));
  aParser.SetObj(u"control", fControl.get());
  aParser.SetObj(u"room", fRoom.get());
  aParser.SetObj(u"base", &fRoom->get(u"i__"));
  aParser.SetObj(u"custom", &fRoom->get(u"c__"));
  aParser.SetObj(u"server", &fRoom->get(u"s__"));
  aParser.SetObj(u"me", fUser);
  LogRoutineErrors(aParser);
}

bool TCustomRoomInterf::TextExists(std::u16string_view name) {
  TTextManager& store = TGuiInterf::Text();
  const bool prefix = std::exchange(store.fDataPrefix, false);
  const bool exists = store.Exists(name);
  store.fDataPrefix = prefix;
  return exists;
}

std::vector<std::u16string> TCustomRoomInterf::TextNamesStartingWith(std::u16string_view prefix) {
  TTextManager& store = TGuiInterf::Text();
  const bool dataPrefix = std::exchange(store.fDataPrefix, false);
  std::vector<std::u16string> names = store.NamesStartingWith(prefix);
  store.fDataPrefix = dataPrefix;
  for (std::u16string& name : names)
    if (const size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
      name.erase(0, slash + 1);
  return names;
}

void TCustomRoomInterf::ReportScriptError(const std::u16string& tag, const std::u16string& text) {
  fsScriptError(tag, text);
}

// --- Requests and pushes ----------------------------------------------------------------------

TShellSession* TCustomRoomInterf::Session() {
  return Globals().Session.get();
}

std::string TCustomRoomInterf::OpenedLogin() {
  return fEntryLogin;
}

std::u16string TCustomRoomInterf::Language() {
  return LanguageId();
}

bool TCustomRoomInterf::SendRequest(const std::u16string& request,
                                    const std::vector<std::u16string>& params, TRoomReplyProc proc,
                                    bool replyOnFail) {
  TVariantDynArray values{Variant(DecimalText(fServerID))};
  for (const std::u16string& p : params)
    values.emplace_back(p);
  return TGuiInterf::SendRequest(
      request, values, replyOnFail, [proc = std::move(proc)](TRequestReply& reply) {
        if (proc)
          proc(TRoomReply{reply.status(), common::Utf8ToUtf16(reply.ID()),
                          common::Utf8ToUtf16(reply.Data())});
      });
}

bool TCustomRoomInterf::ControlSendRequest(const std::u16string& aReq,
                                           const std::vector<Variant>& aParams,
                                           TRoomReplyProc aProc, bool aReplyOnFail) {
  if (!fControl)
    return false;
  return fControl->sendRequest(aReq, aParams, std::move(aProc), aReplyOnFail, nullptr, nullptr,
                               u"");
}

void TCustomRoomInterf::Push(const std::u16string& line, const std::u16string& /*users*/,
                             const std::u16string& /*sender*/) {
  // A room served here reaches its own window through the dispatcher, as the service would.
  if (TMainInterf* main = MainWindow())
    main->ServerNotification(line);
}

void TCustomRoomInterf::CommandExecute(const std::u16string& command) {
  WriteLog(fInterfIDStr + u": " + command);
}

TNotificationIntercept* TCustomRoomInterf::notificationIntercept(const std::u16string& aSet) {
  const std::u16string name = LangLowerCase(TrimStr(aSet));
  for (auto& [key, intercept] : fNotifications)
    if (key == name)
      return intercept.get();
  fNotifications.emplace_back(name, std::make_unique<TNotificationIntercept>(this));
  return fNotifications.back().second.get();
}

bool TCustomRoomInterf::HasIntercept(std::u16string_view aName) const {
  for (const auto& entry : fNotifications)
    if (entry.first == aName)
      return true;
  return false;
}

bool TCustomRoomInterf::InterceptHandlerSet(std::u16string_view aName) const {
  for (const auto& [key, intercept] : fNotifications)
    if (key == aName)
      return intercept->onRequest.Assigned();
  return false;
}

void TCustomRoomInterf::RunIntercept(std::u16string_view aName,
                                     std::span<const std::u16string_view> aParams) {
  for (auto& [key, intercept] : fNotifications)
    if (key == aName) {
      std::vector<std::u16string> values;
      for (std::u16string_view p : aParams)
        values.emplace_back(p);
      intercept->SetParams(std::move(values));
      intercept->onRequest.AsNotifyEvent(*intercept);
      return;
    }
}

void TCustomRoomInterf::managerChanged(uint32_t aID) {
  // A window whose room is not there (its entry not answered yet, or its program gone while the
  // window closes or starts again) takes the manager with the room's state; set now, the missing
  // parameter would be reported to the user as a fault of the room.
  const TConfigSection* base = fRoom->Find(u"i__");
  if (base == nullptr || base->Find(u"manager") == nullptr)
    return;
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  fRoom->SetManager(aID);
}

void TCustomRoomInterf::userConnect(const std::u16string& aKey, std::unique_ptr<TUser> aUser,
                                    const std::u16string& aPrivate, const std::u16string& aPublic,
                                    bool aControl) {
  fControl->userConnect(aKey, std::move(aUser), aPrivate, aPublic, aControl);
}

void TCustomRoomInterf::userDisconnect(const std::u16string& aKey) {
  fControl->userDisconnect(aKey);
}

TUser* TCustomRoomInterf::UserByID(uint32_t aID) {
  if (fUser != nullptr && fUser->ID() == aID)
    return fUser;
  return fControl->findUserByID(aID);
}

TUser* TCustomRoomInterf::ConnectedUser(uint32_t id) {
  return fControl->findUserByID(id);
}

TUserRoom* TCustomRoomInterf::UserRoom() {
  return fUserLink.get();
}

TRoomMode TCustomRoomInterf::RoomMode() const {
  return fRoom ? fRoom->Mode() : rmNew;
}

bool TCustomRoomInterf::BaseParamsDone() const {
  return fRoom && fRoom->isDone();
}

bool TCustomRoomInterf::OfflineParam() const {
  if (!fRoom)
    return false;
  const TConfigParam* offline = fRoom->get(u"i__").Find(u"offline");
  return offline != nullptr && offline->GetValue().AsBoolean();
}

void TCustomRoomInterf::PlayError() {
  PlayMainSound(u"error.ogg");
}

void TCustomRoomInterf::PlayMainSound(std::u16string_view name) {
  if (TMainInterf* main = MainWindow())
    if (TSoundRef sound = main->Audio().Sounds(std::u16string(name)))
      sound->Play();
}

void TCustomRoomInterf::AnnounceError(const std::u16string& text) {
  PlayError();
  Announcement(Translate(text), 3000 | (1000 << 16), false);
}

void TCustomRoomInterf::ApplyPrivate(const std::u16string& term) {
  if (fUser != nullptr && fUser->PrivateSection() != nullptr)
    fUser->PrivateSection()->UnserializeErlang(term, true);
}

// --- Registration -----------------------------------------------------------------------------

void RegisterCustomRoomConstructor() {
  SetRoomViewQuery([](TShellInterface& interf) -> TMainRoomView* {
    if (auto* room = dynamic_cast<TCustomRoomInterf*>(&interf))
      return room->RoomView();
    return dynamic_cast<TMainRoomView*>(&interf);
  });
  SetRoomConstructor(TRoomKind::Custom, [](const TRoomOpening& opening) -> TGuiInterf* {
    TMirelForm* form = opening.Replaced != nullptr ? opening.Replaced->Form() : nullptr;
    if (form == nullptr)
      form = new TCustomRoomForm();
    auto* room = new TCustomRoomInterf(opening.Mode, opening.Name, *form, nullptr,
                                       static_cast<uint32_t>(opening.RoomId), opening.Params,
                                       opening.Count, opening.Replaced);
    room->OwnForm();
    return room;
  });
}

} // namespace qev::client
