// The package-driven window: its life from the first reply to the shown window, its replies and
// requests, and its teardown.
#include "client/shell/Interf.gui.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/downloader.h"
#include "client/services/funcs.lookups.h"
#include "client/services/rating.h"
#include "client/services/request.reply.h"
#include "client/services/userinfo.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "client/shell/mirel_form.h"
#include "common/scoped_flag.h"
#include "common/utf.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace qev::client {

namespace {

// One hook for the whole process, kept in a function-local static so that it exists at first use.
// While it is empty, RunDownload opens the modal window.
TGuiInterf::TArchiveDownload& ArchiveDownload() {
  static TGuiInterf::TArchiveDownload download;
  return download;
}

// Shared by all interfaces, which is how a second window learns in DownloadArchive that a download
// is already running.
bool& DownloadWindowFlag() {
  static bool open = false;
  return open;
}

std::string Utf8(std::u16string_view text) {
  return common::Utf16ToUtf8(text);
}

// The request parameters as the service reads them: an empty text stands for 0.
std::vector<std::string> ParamTexts(const TVariantDynArray& params) {
  // The order of the parameters is kept and none is dropped: an empty text followed by 5 becomes
  // "0", "5".
  std::vector<std::string> texts;
  texts.reserve(params.size());
  for (const Variant& param : params) {
    std::string text = Utf8(param.ToText());
    texts.push_back(text.empty() ? std::string("0") : std::move(text));
  }
  return texts;
}

// The client's modal download window over the archive's address; its cancel stays reachable
// for a Close of the window while it runs.
bool DownloadInModalWindow(const std::u16string& url, const std::u16string& target,
                           const std::u16string& captionKey, uint32_t size) {
  // Without a UI runtime no window can run, which counts as a failed download.
  platform::ui::UiRuntime* ui = ClientUi();
  if (ui == nullptr)
    return false;
  TDownloaderSetup setup;
  setup.Ui = ui;
  setup.Language = Globals().Lang.get();
  setup.AppSettings = Globals().App.get();
  // The prefix ends at the host: the path's "/" stays when init.host takes its place.
  setup.ServiceWebPrefix = u"https://" + std::u16string(BuiltInHostName);
  // The authority the session trusts through this system's TLS library is trusted here too: the
  // web client otherwise knows only its own bundle, and a service whose authority the user named
  // this way would have its content refused.
  if (const char* authority = std::getenv("SSL_CERT_FILE"); authority != nullptr && *authority)
    setup.CaFile = authority;
  THSH record;
  record.url = Utf8(url);
  record.size = size;
  TDownloaderForm window(setup, captionKey, Utf8(target), record);
  // The cancel refers to the window on this stack frame, so it must be gone before the window is.
  // The guard is declared after the window and therefore destroyed first, also when RunModal
  // throws.
  TGuiInterf::DownloadCancel() = [&window] { window.Cancel(); };
  struct TForgetCancel {
    ~TForgetCancel() { TGuiInterf::DownloadCancel() = nullptr; }
  } forget;
  // Any modal result but mrOk, a cancel included, is a failed download.
  return ui->RunModal(window) == mrOk;
}

} // namespace

// --- The package code -----------------------------------------------------------------------

// The window as its package code sees it.
class TGuiInterf::TPackageLink final : public TPackageHost {
public:
  // The interface makes the link in its constructor and keeps it in fPackageLink; the link itself
  // owns nothing and must not be used beyond the interface's life.
  explicit TPackageLink(TGuiInterf& interf) : fInterf(interf) {}

  std::u16string InterfaceID() const override { return fInterf.InterfIDStr(); }
  std::u16string UniqueID() const override { return fInterf.uniqueID(); }
  std::u16string ScriptName() const override { return fInterf.scriptName(); }
  void SetScriptName(const std::u16string& name) override { fInterf.SetscriptName(name); }
  TTextManager& Texts() override { return *fInterf.fText; }
  bool IsMainWindow() const override { return fInterf.isMWND(); }
  // A development package keeps its "@" in the id; it is never cached.
  bool IsDevelopment() const override {
    return fInterf.InterfIDStr().find(u'@') != std::u16string::npos;
  }
  bool ServesItself() const override { return fInterf.ServesOwnRoom(); }
  bool Initialized() const override { return fInterf.GetinterfInitialized(); }
  bool Online() const override { return fInterf.Online(); }
  bool Live() const override { return fInterf.fLive; }
  bool GlobalsUp() const override { return Globals().Lang != nullptr; }
  bool HasSession() const override { return Globals().Session != nullptr; }
  std::u16string SessionLogin() const override {
    TShellSession* session = Globals().Session.get();
    return session != nullptr ? common::Utf8ToUtf16(session->CurrentLogin()) : std::u16string();
  }
  std::u16string LastLogin() const override { return ShellClientContext().LastLogin(); }
  std::filesystem::path UserCacheFolder() const override {
    return ToFsPath(JoinPathU(TDirs.Cache, UserCacheSubPath(ShellClientContext(), u"")));
  }
  std::filesystem::path ContentRoot() const override {
    return ToFsPath(JoinPathU(TDirs.Data, u"content"));
  }
  void ApplySessionLines(std::u16string& data, bool fromCache) override {
    if (TShellSession* session = Globals().Session.get()) {
      // The session rewrites the data in place. Its second argument is true only for data that did
      // not come from the cache.
      data = common::Utf8ToUtf16(session->ApplySessionLines(Utf8(data), !fromCache));
      fInterf.ReadApplicationUpdate(session->SessionValues());
    }
    if (const TUser* me = Globals().Me.get())
      fInterf.SetUser(me->ID());
  }
  void RequestReply(const std::u16string& method, const std::u16string& data) override {
    // Data from the package code is passed on as a success, so it cannot take the rsFail branch
    // that closes the window.
    fInterf.DoRequestReply(rsSuccess, method, data);
  }
  void SetCreationState(TInterfaceCreationState state, bool queueStep) override {
    // With queueStep the change goes through SetICS. Without it only the field is written, and
    // nothing else happens at this point.
    if (queueStep)
      fInterf.SetICS(state);
    else
      fInterf.fICS = state;
  }
  void PackageReceived() override { fInterf.PackageReceived(); }
  void ClearApplicationUpdate() override { fInterf.ClearApplicationUpdate(); }
  bool SaveCacheDataHandler(TStringList& lines) override {
    // False tells the package code that no script handler took part and that the lines are
    // unchanged.
    if (!fInterf.onSaveCacheData.Assigned())
      return false;
    fInterf.onSaveCacheData.AsNotifyEvent(lines);
    return true;
  }
  void ClearMediaCaches() override {
    fInterf.fAudio->Clear();
    fInterf.fImage->Clear();
  }
  void RestartScript() override {
    // The parameters are copied first, so that Restart does not work on a reference into the very
    // list it may replace.
    const TVariantDynArray params = fInterf.params();
    fInterf.Restart(params);
  }
  void RunScriptKeepingState() override {
    // The source is loaded without a reset and run again in place, whereas RestartScript above
    // goes through Restart with the parameters.
    fInterf.LoadSource(fInterf.scriptName(), false);
    fInterf.compileAndRun(true);
  }
  void Log(const std::u16string& text) override { WriteLog(fInterf.InterfIDStr() + u": " + text); }
  // Only a failed archive closes the window from here: the main window signs out instead.
  void Close() override { fInterf.GiveUpArchive(); }
  void Wait(int ms) override {
    // Another program holding a file of the content folder: the UI thread waits on the clock.
    platform::Clock& clock = fInterf.Ui().GetClock();
    const platform::TimePoint deadline = clock.Now() + std::chrono::milliseconds(ms);
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    // Nothing ever notifies the condition variable, and a wait may still end early, so the clock
    // is asked again until the deadline has passed.
    while (clock.Now() < deadline)
      clock.WaitUntil(lock, wake, deadline);
  }

private:
  TGuiInterf& fInterf;
};

// Asks the service for the package with a "get". The answer is handled in two callbacks:
// preprocess lets the package code parse and rewrite the raw data, and reply hands the result to
// DoRequestReply. The return value tells only whether the request was accepted, not how it ended.
bool TGuiInterf::SendPackageRequest(const TVariantDynArray& params, const std::u16string& digest) {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr)
    return false;
  TRequestEvent reply = [this](TRequestStatus status, const std::string& /*id*/,
                               const std::string& data) {
    // A cancel while the window is torn down answers too: nothing is left to tell.
    if (fTearingDown || Destroyed())
      return;
    DoRequestReply(status, u"get", common::Utf8ToUtf16(data));
  };
  TGetInterfaceEvent preprocess = [this](std::string& data) {
    if (fTearingDown || Destroyed())
      return;
    // ParsePackage changes the text in place. It is written back so that the session goes on with
    // what the parser left, not with the whole package.
    std::u16string text = common::Utf8ToUtf16(data);
    fPackages->ParsePackage(text);
    data = Utf8(text);
  };
  // NoDigest is an internal mark and is sent as an empty text; any other digest is sent as it is.
  return session->SendRequest(this, InterfIDNum(), std::move(reply), Utf8(RequestPath()), "get",
                              digest == NoDigest ? std::string() : Utf8(digest), ParamTexts(params),
                              std::move(preprocess));
}

void TGuiInterf::SavePackageCache() {
  fPackages->SavePackageCache();
}

void TGuiInterf::DeleteCacheFiles() {
  fPackages->DeleteCacheFiles();
}

void TGuiInterf::SaveDataCache(const std::u16string& data) {
  fPackages->SaveDataCache(data);
}

void TGuiInterf::LoadLanguageConstants() {
  // The old constants are withdrawn before the list is cleared, because ShareLanguageConstants
  // walks that list. In the other order their texts would stay in the language view with no record
  // of them.
  ShareLanguageConstants(false);
  fLanguageConstants.Clear();
  // The qualified name reaches the free function; the plain one would find this method and
  // recurse.
  for (const std::u16string& constant : qev::client::LoadLanguageConstants(*fText))
    fLanguageConstants.Add(constant);
  ShareLanguageConstants(true);
}

// The window's language view reads the interface's texts: the package's constants are put there
// while its script runs (an empty text counts as none).
void TGuiInterf::ShareLanguageConstants(bool shared) {
  for (int i = 0; i < fLanguageConstants.Count(); ++i) {
    const std::u16string constant = fLanguageConstants.Get(i);
    // The first "=" separates key and text: "title=a=b" sets "title" to "a=b". A line without "="
    // is skipped.
    const size_t eq = constant.find(u'=');
    if (eq != std::u16string::npos)
      SetLangText(constant.substr(0, eq), shared ? constant.substr(eq + 1) : std::u16string());
  }
}

std::u16string TGuiInterf::RequestPath() const {
  return InterfaceRequestPath(InterfIDStr());
}

bool TGuiInterf::InstallPackage(const std::u16string& archive) {
  return fPackages->InstallPackage(ToFsPath(archive));
}

bool TGuiInterf::GetScriptUnit(const std::u16string& unitName, std::u16string& text) {
  // Qualified for the same reason as in LoadLanguageConstants: the member of the same name would
  // hide the free function.
  return qev::client::GetScriptUnit(*fText, unitName, text);
}

// --- Creation and destruction -------------------------------------------------------------

TGuiInterf::TGuiInterf(TMirelForm& form, std::u16string aName, TObject* aOwner)
    : TCustomInterf(aOwner != nullptr ? aOwner : &form, std::move(aName)) {
  // A dialog opens in the orientation the main window has at its creation.
  if (!form.IsMainForm()) {
    // This window is not in the list yet, so it cannot find itself. Without an open main window
    // fOrientation keeps its initial value.
    for (TShellInterface* open : OpenInterfaces())
      if (auto* gui = dynamic_cast<TGuiInterf*>(open); gui != nullptr && gui->isMWND())
        fOrientation = gui->Orientation();
  }
  AddOpenInterface(*this);
  fForm = &form;
  form.setInterf(this);
  // Called from a constructor, this runs TGuiInterf's own ClearEvents, whatever class is being
  // built on top of it.
  ClearEvents();
  fContentFolder = JoinPathU(JoinPathU(TDirs.Data, u"content"), InterfIDStr());
  // Kept for SendRequest, which compares it with the login of the moment before it sends for any
  // window but the main one.
  if (TShellSession* session = Globals().Session.get())
    fLoginAtCreation = common::Utf8ToUtf16(session->CurrentLogin());
  fAudio = std::make_unique<TAudioManager>(Ui().GetClock(), TDirs.App);
  if (TConfigParam* volume = FindAppParam(u"init", u"audiodevice_out_volume")) {
    try {
      fAudio->SetVolume(volume->GetValue().AsDouble());
    } catch (...) {
      // A volume that is not a number leaves the store at full volume.
    }
  }
  fImage = std::make_unique<TImageManager>(Ui().GetClock());
  fText = std::make_unique<TTextManager>();
  // The link must exist before TPackages, which is built on it and on the window's package record.
  fPackageLink = std::make_unique<TPackageLink>(*this);
  fPackages = std::make_unique<TPackages>(*fPackageLink, fPackage);
  // Requests an earlier interface of the same owner left queued would answer this one.
  if (TShellSession* session = Globals().Session.get(); session != nullptr && !Library().Closing)
    session->CancelRequests(InterfIDNum());
}

TGuiInterf::~TGuiInterf() {
  // Raised before anything else, because cancelling the requests below can call the reply
  // handlers, and they test this flag.
  fTearingDown = true;
  // Nothing may leave a destructor: each step is kept to itself.
  try {
    // The callbacks of SendPackageRequest hold a plain pointer to this window, so its requests are
    // cancelled while the object still stands.
    if (fRegistered && !Library().Closing)
      if (TShellSession* session = Globals().Session.get())
        session->CancelRequests(InterfIDNum());
    // The replaced window is normally closed in InterfaceRun. If this one never got that far, it
    // closes its predecessor here.
    if (fReplaced != nullptr) {
      fReplaced->Close(false);
      fReplaced = nullptr;
    }
    // A window that ends before icsDone leaves no caches behind, so a package that failed to start
    // is not loaded from them next time. A replacement or a package still pending keeps them.
    if (ICS() != icsDone && !fReplacing && !fPackage.PackagePending) {
      // The package that was to be cached never ran: the user hears that the window failed.
      if (fPackage.CacheSaveNeeded && Globals().Audio)
        if (TSoundRef sound = Globals().Audio->Sounds(u"error.ogg"))
          sound->Play();
      ClearCaches();
    }
    // Must come before fForm is cleared, since freeing the script hides the window through it.
    FreeScript();
  } catch (const std::exception& error) {
    WriteLogUtf8(std::string("TGuiInterf: the window could not be torn down: ") + error.what());
  } catch (...) {
    WriteLog(u"TGuiInterf: the window could not be torn down.");
  }
  // A local copy, because the form is still to be hidden after the member has been cleared.
  TMirelForm* form = fForm;
  // The form may already belong to another interface; only a form that still points here is
  // released.
  if (!fReplacing && form != nullptr && form->Interf() == this)
    form->setInterf(nullptr);
  fForm = nullptr;
  // The main form stays up, as does a form that a replacing interface goes on using.
  if (!fReplacing && !Library().Closing && form != nullptr && !form->IsMainForm())
    form->Hide();
  // The presence names the rooms open: it goes again without this window. Queued, it leaves
  // once the window is gone.
  if (Globals().Lang != nullptr && !Library().Closing)
    if (TShellSession* session = Globals().Session.get())
      session->QueueUpdatePresence();
}

bool TGuiInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TGuiInterf") || TCustomInterf::InheritsFrom(className);
}

// --- The creation state -------------------------------------------------------------------

void TGuiInterf::ProcessState() {
  if (Destroyed())
    return;
  // The usual path is icsDownloaded twice: the first pass prepares the window and sets
  // icsDownloaded again, the second finds fWindowPrepared and compiles. icsInitialized puts the
  // archive download before it. Other states are left to the base class.
  switch (ICS()) {
  case icsInitialized:
    DownloadArchive();
    return;
  case icsDownloaded:
    // PackageReceived has prepared this package already, and whoever called it carries on from
    // there; a late step must not prepare or compile it again.
    if (fPackage.Prepared)
      return;
    if (fPackage.PackagePending) {
      // The handler belongs to the script of the package being replaced and must not write its
      // data into the new package's cache. The save runs while PackagePending is still set, as
      // PackageReceived clears it.
      onSaveCacheData.Clear();
      if (Online())
        SavePackageCache();
      PackageReceived();
      // The package taken over replaces the one the window was about to run, or runs anew.
      if (!Destroyed() && ICS() == icsDownloaded)
        CompilePackage();
      return;
    }
    if (fWindowPrepared) {
      CompilePackage();
      return;
    }
    // PrepareWindow runs under its own state, and icsDownloaded is set again only if it succeeds.
    // On an exception the cache files go too, so the next start does not meet the same package
    // there.
    SetICS(icsPrepareWindow);
    try {
      PrepareWindow();
    } catch (const std::exception& error) {
      WriteLogUtf8(error.what());
      DeleteCacheFiles();
      Close(false);
      return;
    }
    // A prepared window goes on to compile its package.
    SetICS(icsDownloaded);
    return;
  default:
    TCustomInterf::ProcessState();
    return;
  }
}

void TGuiInterf::CompilePackage() {
  // Without an authenticated user no script is loaded: the message is shown and the state goes
  // straight to icsDone. If there is no language object, the text key itself is shown.
  if (fUserId == NotAuthenticatedUser) {
    std::u16string text = u"_app_error_authentication";
    if (TCustomLang* lang = Globals().Lang.get())
      text = lang->Get(text, 0, false);
    showMessage(text);
    SetICS(icsDone);
    return;
  }
  // LoadSource can throw when the source lacks a resource, so icsPreCompile is reached only with a
  // loaded source.
  SetICS(icsCompiling);
  LoadSource(scriptName(), true);
  SetICS(icsPreCompile);
}

void TGuiInterf::DownloadArchive() {
  // Only one download window can be open in the process. A window that comes second gives its
  // archive up instead of waiting.
  if (DownloadWindowFlag()) {
    GiveUpArchive();
    return;
  }
  SetICS(icsDownloading);
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::path content = ToFsPath(fContentFolder);
  // Only an empty content folder is removed; one with files is left for the installation. Errors
  // from these file steps are ignored, and a real obstacle shows when the download or the
  // installation fails.
  if (fs::is_directory(content, ignored) && fs::is_empty(content, ignored))
    fs::remove(content, ignored);
  fs::create_directories(ToFsPath(TDirs.Temp), ignored);
  const std::u16string url = common::Utf8ToUtf16(fPackage.Record.url);
  // The archive keeps the last part of its address as its name: "files/pack.zip?v=2" is stored as
  // "pack.zip" in the temp folder.
  const std::u16string target = JoinPathU(TDirs.Temp, LastPathElement(url));
  TMirelForm* form = fForm;
  const bool hideOwn = form != nullptr && !isMWND();
  if (hideOwn)
    form->Hide();
  TShellMainInterface* main = isMWND() ? nullptr : LiveMainInterface();
  // Noted before the main window is hidden, since afterwards it could no longer be told whether it
  // had been visible.
  const bool mainShowed = main != nullptr && main->Form() != nullptr && main->Form()->Visible();
  if (main != nullptr)
    main->HideInterface();
  // Returns only when the download has ended. Messages run meanwhile, so windows can close or be
  // replaced; what follows therefore checks again.
  const bool downloaded = RunDownload(*this, url, target, u"", 0);
  // The windows are hidden only while the download runs. An archive that cannot be installed
  // gives up through the package code, and the window that gives up does not show: the main
  // window comes back, or the user would be left in no window at all. An installed one shows its
  // window again, the script having run on.
  if (downloaded && InstallPackage(target)) {
    // InstallPackage can lead to a closed window, and one that is not initialized yet is shown
    // later through ScheduleReady. ShowInterface also keeps the main window hidden for a dialog.
    if (hideOwn && !Destroyed() && GetinterfInitialized())
      ShowInterface();
    return;
  }
  // A failed installation has already given up through the package code; doing it here as well
  // would do it twice.
  if (!downloaded)
    GiveUpArchive();
  // The main window is looked up afresh, as the earlier pointer may have died during the modal
  // download.
  if (TShellMainInterface* back = mainShowed ? LiveMainInterface() : nullptr)
    back->ShowInterface();
}

// Turns the pending package into the current one. CacheSaveNeeded makes DoInitialized store it,
// and Prepared makes later icsDownloaded steps in ProcessState return at once.
void TGuiInterf::PackageReceived() {
  fPackage.CacheSaveNeeded = true;
  fPackage.PackagePending = false;
  fPackage.Prepared = true;
  PrepareWindow();
}

void TGuiInterf::PrepareWindow() {
  fWindowPrepared = true;
  // Emptied first, so that a package without main.ini does not inherit the settings of the one
  // before.
  fWindowSettings.SetText({});
  if (fText->Exists(u"main.ini")) {
    const common::ScopedFlag plainNames(fText->fDataPrefix, false);
    fWindowSettings.SetText(Utf8(fText->items(u"main.ini").GetText()));
  }
  if (fForm == nullptr)
    return;
  platform::ui::Rect bounds = fForm->Bounds();
  const auto read = [this](std::u16string_view key, int fallback) {
    const std::optional<std::u16string> text = fWindowSettings.ReadString(u"window", key);
    if (!text)
      return fallback;
    const std::string value = Utf8(TrimStr(*text));
    int number = 0;
    // The whole text must be a number: "640" is taken, while "640px" stops before its end and
    // keeps the fallback, as do a missing key and a number too large for an int.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc{} && end == value.data() + value.size() ? number : fallback;
  };
  bounds.width = read(u"width", bounds.width);
  bounds.height = read(u"height", bounds.height);
  fForm->SetBounds(bounds);
  // The bounds are read back from the form, which may have adjusted them. A square window counts
  // as portrait; a wider one leaves fOrientation as it was.
  if (fForm->Bounds().height >= fForm->Bounds().width)
    fOrientation = omPortrait;
}

bool TGuiInterf::LoadSource(const std::u16string& aName, bool aReset) {
  // The base class loads first; its result counts only if the window's own texts have no source of
  // that name.
  const bool base = TCustomInterf::LoadSource(aName, aReset);
  fAudio->SetSndFolder(JoinPathU(fContentFolder, u"snd"));
  const std::u16string img = JoinPathU(fContentFolder, u"img");
  std::error_code ignored;
  // The image folder is switched only if it exists, whereas the sound folder is set in any case.
  if (std::filesystem::is_directory(ToFsPath(img), ignored))
    fImage->SetFolder(img);
  // Offline, the next "get" must not name a package it may no longer be asked for.
  if (!Online())
    fPackage.Digest.clear();
  const common::ScopedFlag plainNames(fText->fDataPrefix, false);
  // An empty name stands for the main script: "" gives "main.pas", "info" gives "info.pas".
  const std::u16string name = aName.empty() ? u"main.pas" : aName + u".pas";
  if (fText->Exists(name)) {
    // Asked first, not caught: the first exception of a process costs the client's first start
    // more than all else its main interface does before its loop.
    if (const std::string lacked = fText->LackedResource(name); !lacked.empty())
      return SourceLacked(lacked);
    SetSource(fText->Text(name));
    return true;
  }
  return base;
}

bool TGuiInterf::SourceLacked(const std::string& error) {
  // This never returns. The bool result type only lets LoadSource end on it like on any other
  // outcome.
  throw ETextResourceError(error);
}

void TGuiInterf::BindScriptGlobals(THtScriptParser& aParser) {
  FreeScriptMenu();
  TCustomInterf::BindScriptGlobals(aParser);
  // The parser gets plain pointers. The window keeps ownership of the audio, image and text
  // managers, so the script must be freed before they are.
  aParser.SetObj(u"self", this);
  aParser.SetObj(u"Lang", Lang());
  aParser.SetObj(u"Audio", fAudio.get());
  aParser.SetObj(u"Image", fImage.get());
  aParser.SetObj(u"Text", fText.get());
  LoadLanguageConstants();
}

void TGuiInterf::InterfaceRun(std::unique_ptr<THtScriptParser> aParser, bool aNotify) {
  // The replaced window closes only once there is a parser to take its place; without one it
  // stays. The member is cleared before Close, so the destructor cannot close the same window
  // again.
  if (aParser && fReplaced != nullptr) {
    TGuiInterf* replaced = fReplaced;
    fReplaced = nullptr;
    replaced->Close(false);
  }
  TCustomInterf::InterfaceRun(std::move(aParser), aNotify);
  // No script is left after the run, so the cached package is dropped rather than started again
  // next time.
  if (!Scripter())
    ClearCaches();
}

void TGuiInterf::ShowInterface() {
  // A window that is not initialized ignores the call; ScheduleReady arranges for it to come again
  // when the window is ready.
  if (!GetinterfInitialized())
    return;
  TCustomInterf::ShowInterface();
  // A game room repaints its data as its own synchronisation steps end.
  if (!InterfIDStr().starts_with(u"rgam"))
    RefreshExData(*this, false);
  Realign();
  SetVisible(true);
  // The qualified call asks the platform form itself and not TMirelForm's own Visible. A form that
  // is visible but not yet activated is shown as well.
  if (fForm != nullptr && (!fForm->platform::ui::Form::Visible() || !fForm->Activated()))
    fForm->Show();
  // A script handler takes the place of the default: with OnShow assigned, the focus is the
  // script's business.
  if (OnShow.Assigned())
    OnShow.AsNotifyEvent(*this);
  else
    setFocus();
  // Done last, so the main window disappears only after this one is up.
  if (!isMWND())
    if (TShellMainInterface* main = LiveMainInterface())
      main->HideInterface();
}

void TGuiInterf::ScheduleReady() {
  TCustomInterf::ScheduleReady();
  // ShowInterface does nothing before initialization, so an early call is put off to the ready
  // event instead of being lost.
  if (GetinterfInitialized())
    ShowInterface();
  else
    SetOnReady([this](TObject*) { ShowInterface(); });
}

void TGuiInterf::DoInitialized() {
  // A package that arrived during the start goes back to icsDownloaded, where ProcessState takes
  // it over. Nothing below has run yet, so no handler of the outgoing script is called.
  if (fPackage.PackagePending && !fPackage.Prepared) {
    SetICS(icsDownloaded);
    return;
  }
  if (Online() && isMWND() && StartApplicationUpdate())
    return;
  TCustomInterf::DoInitialized();
  // The menus, the cache save and OnInitialized belong to the first pass only. Later calls skip to
  // the OnData part below.
  if (!fInterfInitialized) {
    fInterfInitialized = true;
    ResetMenuItems();
    CreateAnnounceMenu();
    // HasDevelopmentPackage decides on the extra submenu. An existing fMenu is reused, because the
    // announce menu above may already have made it.
    if (HasDevelopmentPackage() && fForm != nullptr) {
      if (!fMenu)
        fMenu = std::make_unique<TCustomMenu>(this, &fForm->MainMenu(), fForm);
      fDevelopmentMenu = fMenu->Items().addList(u"development");
      SetDevelopmentMenu(fDevelopmentMenu);
    }
    if (LanguageConstantsItemWanted() && fForm != nullptr) {
      platform::ui::MenuItem& item = fForm->MainMenu().Add(
          LanguageConstantsCaption, platform::ui::TextToShortCut("shift+ctrl+l"));
      // Every desktop window system shows several windows: the item works by its key alone.
      item.Visible = false;
      item.OnClick = [this](platform::ui::MenuItem&) { OpenLanguageConstants(); };
      // The item lives in the form's main menu; the member only points to it.
      fLangItem = &item;
    }
    if (Online() && (fPackage.PackagePending || fPackage.CacheSaveNeeded))
      SavePackageCache();
    if (OnInitialized.Assigned())
      OnInitialized.AsNotifyEvent(*this);
  }
  // Outside the first-pass block, so data that arrives later is announced too. The launch is
  // counted even if the script has no OnData handler.
  if ((fPackage.FromCache || fPackage.NewData) && !fPackage.PackagePending) {
    if (OnData.Assigned())
      OnData.AsNotifyEvent(*this);
    ++fLaunches;
  }
}

void TGuiInterf::applicationUpdate() {
  for (TShellInterface* open : OpenInterfaces()) {
    auto* main = dynamic_cast<TGuiInterf*>(open);
    // Skipping this window keeps the call from recursing into itself. The update is passed to the
    // first other live main window, after this one has hidden; if there is none, nothing happens.
    if (main == nullptr || main == this || !main->isMWND() || main->Destroyed())
      continue;
    Hide();
    main->applicationUpdate();
    return;
  }
}

void TGuiInterf::OpenLanguageConstants() {
  // The dialog needs both a live main window and a registered opener; a beep is the only answer
  // otherwise.
  if (LiveMainInterface() == nullptr || !LanguagesDialogOpener()) {
    ShellSystem().Beep();
    return;
  }
  TVariantDynArray params{Variant(InterfIDStr())};
  // For "dlgs_info" the first parameter goes along, giving two values instead of one. The this->
  // is needed because the local params hides the method.
  if (InterfIDStr() == u"dlgs_info" && countParams() > 0)
    params.push_back(this->params()[0]);
  LanguagesDialogOpener()(params);
}

std::function<void(const TVariantDynArray&)>& TGuiInterf::LanguagesDialogOpener() {
  static std::function<void(const TVariantDynArray&)> opener;
  return opener;
}

// The item is offered only online, with "lang_overload" on, "offline" off and a user other than
// the guest signed in. A window whose first parameter is the text "dlgs_languages" or "app" does
// not get it.
bool TGuiInterf::LanguageConstantsItemWanted() const {
  if (!Online() || AppSettingOn(u"init", u"offline") ||
      !AppSettingOn(u"development", u"lang_overload"))
    return false;
  TShellSession* session = Globals().Session.get();
  if (session == nullptr || session->CurrentLogin() == GuestAccount)
    return false;
  if (countParams() > 0) {
    const Variant& first = params()[0];
    if (first.IsString() && (first.ToText() == u"dlgs_languages" || first.ToText() == u"app"))
      return false;
  }
  return true;
}

void TGuiInterf::DoRequestReply(TRequestStatus status, const std::u16string& /*method*/,
                                const std::u16string& /*data*/) {
  // A failed reply closes the window whatever state it is in.
  if (status == rsFail) {
    Close(false);
    return;
  }
  // Before the window is up a successful reply does nothing here: DoInitialized tests the same
  // FromCache and NewData flags later and raises OnData then. Raising it earlier would reach a
  // script that is not ready.
  const bool ready = !fPackage.PackagePending && ICS() == icsDone && GetinterfInitialized();
  if (ready && !HasDevelopmentPackage() && (fPackage.FromCache || fPackage.NewData)) {
    if (OnData.Assigned())
      OnData.AsNotifyEvent(*this);
    ++fLaunches;
  }
  // Raised after OnData, so the script has its data when it hears that it is online. SessionOnline
  // raises the same event when the session itself comes back.
  if (ready && fPackage.DataReceived && onOnline.Assigned())
    onOnline.AsNotifyEvent(*this);
}

void TGuiInterf::SessionOffline() {
  if (!Destroyed() && onOffline.Assigned())
    onOffline.AsNotifyEvent(*this);
}

void TGuiInterf::SessionOnline() {
  if (!Destroyed() && onOnline.Assigned())
    onOnline.AsNotifyEvent(*this);
}

void TGuiInterf::FreeScript() {
  // During a replacement the form stays visible for the interface that takes over.
  if (!fReplacing)
    Hide();
  // The last data is saved while the script still exists, because onSaveCacheData may call it for
  // the lines to store.
  if (fPackage.DataReceived)
    SaveDataCache(fPackage.LastData);
  // The mark survives only if a package is still pending or waiting to be cached; otherwise the
  // next script starts without received data.
  fPackage.DataReceived = fPackage.PackagePending || fPackage.CacheSaveNeeded;
  TCustomInterf::FreeScript();
  // Withdrawn after the script is gone, so it has its texts to the end, and before the list is
  // cleared, which is needed to find them.
  ShareLanguageConstants(false);
  fLanguageConstants.Clear();
}

void TGuiInterf::ClearEvents() {
  TCustomInterf::ClearEvents();
  // Every script event of this class belongs in this list. One left out would keep calling into
  // the old script after a restart.
  for (TScriptEvent* event :
       {&OnData, &onSaveCacheData, &OnInitialized, &OnShow, &OnFailure, &onOffline, &onOnline,
        &onOrientation, &onShowKeyboard, &onHideKeyboard, &onCreateAnnounceMenu, &statusBarOnClick,
        &onShortCut})
    event->Clear();
  fLive = fPackage.Prepared;
  ResetMenuItems();
}

void TGuiInterf::RestartScript() {
  Hide();
  FreeScriptMenu();
  // OnClose is raised before ClearEvents, while the handlers of the ending script are still in
  // place.
  if (OnClose())
    OnClose()(this);
  ClearEvents();
  fAudio->Clear();
  fImage->Clear();
  TCustomInterf::RestartScript();
}

void TGuiInterf::Restart(const TVariantDynArray& aparams) {
  // Saved before the base class restarts, since the restart replaces the run this data belongs to.
  if (fPackage.DataReceived)
    SaveDataCache(fPackage.LastData);
  TCustomInterf::Restart(aparams);
}

void TGuiInterf::ClearCaches() {
  TCustomInterf::ClearCaches();
  // Files and memory go together. If the digest stayed, the next "get" could name a package whose
  // files no longer exist.
  DeleteCacheFiles();
  fPackage.Source.clear();
  fPackage.KeptText.clear();
  fPackage.Digest.clear();
}

void TGuiInterf::SetscriptName(const std::u16string& aValue) {
  if (aValue == scriptName())
    return;
  TCustomInterf::SetscriptName(aValue);
  // These two script names switch the window to iwmOnline; any other name leaves the mode alone.
  if (aValue == u"main" || aValue == u"frozen")
    SetIWM(iwmOnline);
}

void TGuiInterf::SetdataCacheEnabled(bool value) {
  // Turning the cache on for data that did not come from it marks that data as new, and so
  // DoInitialized or DoRequestReply raises OnData for it. Setting true twice changes nothing
  // further.
  if (value && !fPackage.DataCacheEnabled && !fPackage.FromCache)
    fPackage.NewData = true;
  fPackage.DataCacheEnabled = value;
}

// --- Closing and requests -----------------------------------------------------------------

void TGuiInterf::Close(bool aBeSureToClose) {
  // The wish is kept in the member because the base class is passed false in every case.
  fBeSureToClose = aBeSureToClose;
  // The flag says that some window is downloading, the state that it is this one. The modal loop
  // still runs inside DownloadArchive, so only the cancel is triggered, and that method gives up
  // when RunDownload returns. With a download hook in use the cancel is empty and the window
  // closes normally.
  if (DownloadWindowFlag() && ICS() == icsDownloading && DownloadCancel()) {
    // The window closes through the failed download.
    DownloadCancel()();
    return;
  }
  TCustomInterf::Close(false);
}

std::function<void()>& TGuiInterf::DownloadCancel() {
  static std::function<void()> cancel;
  return cancel;
}

bool TGuiInterf::SendRequest(const std::u16string& request, const TVariantDynArray& params,
                             bool deliverFailures, std::function<void(TRequestReply&)> handler) {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr)
    return false;
  // A window made for another sign-in must not speak for the user signed in now.
  if (!isMWND() && Utf8(fLoginAtCreation) != session->CurrentLogin()) {
    // The request is not sent at all: the window closes and the caller gets false. The main window
    // is exempt from this check.
    Close(true);
    return false;
  }
  TRequestEvent callback;
  // Without a handler the callback stays empty and the request goes out with nobody waiting for
  // its answer.
  if (handler)
    callback = TRequestReply::Callback(
        std::make_unique<TRequestReply>(deliverFailures, std::move(handler)));
  // A refused request drops the callback, and with it the reply object it holds.
  return session->SendRequest(this, InterfIDNum(), std::move(callback), Utf8(RequestPath()),
                              Utf8(request), {}, ParamTexts(params), nullptr);
}

// --- The window -----------------------------------------------------------------------------

void TGuiInterf::Hide() {
  if (fForm != nullptr)
    fForm->Hide();
}

double TGuiInterf::GetWidth() {
  // The value passes through float, which is exact for whole numbers up to 16777216. Without an
  // object the size is 0.
  return static_cast<float>(Obj() != nullptr ? Obj()->Bounds().width : 0);
}

double TGuiInterf::GetHeight() {
  return static_cast<float>(Obj() != nullptr ? Obj()->Bounds().height : 0);
}

void TGuiInterf::setFocus() {
  TCustomControl* control = FocusControl();
  // The focus moves only to an enabled, visible TControl; in any other case it stays where it is.
  if (auto* focusable = dynamic_cast<TControl*>(control);
      focusable != nullptr && focusable->Enabled() && focusable->Visible())
    focusable->setFocus();
}

void TGuiInterf::Clear() {
  TPanel::Clear();
  // The remembered first control may be one of the children just cleared, so the form must forget
  // it.
  if (fForm != nullptr)
    fForm->setSoftFirstControl(nullptr);
}

void TGuiInterf::Realign() {
  if (fForm != nullptr)
    fForm->Realign();
  TPanel::Realign();
}

TCustomControl* TGuiInterf::FocusControl() {
  return fForm != nullptr ? fForm->FirstControl() : nullptr;
}

void TGuiInterf::SetFocusControl(TCustomControl* control) {
  if (fForm == nullptr)
    return;
  // A hidden form only notes the control for later; a visible one takes it over at once.
  if (fForm->platform::ui::Form::Visible())
    fForm->SetFirstControl(control);
  else
    fForm->setSoftFirstControl(control);
}

bool TGuiInterf::formIsVisible() const {
  return fForm != nullptr && fForm->platform::ui::Form::Visible();
}

bool TGuiInterf::formIsActive() const {
  return formIsVisible() && TMirelForm::ActiveForm() == fForm;
}

void TGuiInterf::Deactivate() {
  // Switched off before the clearing, so no new sound can start in between. Activate does not
  // bring the cleared sounds back.
  fAudio->fActive = false;
  fAudio->Clear();
  fMuted = true;
}

void TGuiInterf::Activate() {
  fMuted = false;
  fAudio->fActive = true;
}

void TGuiInterf::orientationChanged() {
  if (onOrientation.Assigned())
    onOrientation.AsNotifyEvent(*this);
}

void TGuiInterf::SetTitle(const std::u16string& text) {
  // Stored as given and translated only in GetCaptionText, so each titleUpdate uses the language
  // of that moment. The subtitle works the same way.
  fTitle = text;
  titleUpdate();
}

std::u16string TGuiInterf::Title() const {
  return fTitle;
}

std::u16string TGuiInterf::GetSubtitle() {
  return fSubtitle.empty() || Lang() == nullptr ? fSubtitle : Lang()->Get(fSubtitle, 0, false);
}

void TGuiInterf::SetSubtitle(const std::u16string& text) {
  fSubtitle = text;
  titleUpdate();
}

std::u16string TGuiInterf::GetCaptionText() {
  if (!fTitle.empty())
    return Lang() != nullptr ? Lang()->Get(fTitle, 0, false) : fTitle;
  return {};
}

void TGuiInterf::titleUpdate() {
  if (fForm == nullptr)
    return;
  std::u16string caption = TrimStr(GetCaptionText());
  const std::u16string subtitle = TrimStr(GetSubtitle());
  // A title "Room" with the subtitle "12" gives "Room 12"; an empty subtitle adds no trailing
  // blank.
  if (!subtitle.empty())
    caption += u" " + subtitle;
  fForm->Caption(caption);
}

// --- Static lookups -------------------------------------------------------------------------

void TGuiInterf::SetArchiveDownload(TArchiveDownload download) {
  // An empty function brings the modal window back into use.
  ArchiveDownload() = std::move(download);
}

std::u16string LastPathElement(const std::u16string& url) {
  // The query is cut off first, as it may hold slashes of its own: "files/pack.zip?p=a/b" must
  // give "pack.zip", not "b". An address ending in a slash gives an empty name.
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool TGuiInterf::RunDownload(TGuiInterf& interf, const std::u16string& url,
                             const std::u16string& target, const std::u16string& captionKey,
                             uint32_t size) {
  DownloadWindowFlag() = true;
  // The guard clears the flag on every way out, exceptions included; a flag left set would make
  // each later download give up.
  struct TCloseFlag {
    ~TCloseFlag() { DownloadWindowFlag() = false; }
  } closeFlag;
  TFrame frame(interf);
  // An installed hook replaces the modal window completely, and the caption key and size are not
  // passed to it.
  if (ArchiveDownload())
    return ArchiveDownload()(interf, url, target);
  return DownloadInModalWindow(url, target, captionKey, size);
}

bool TGuiInterf::DownloadWindowOpen() {
  return DownloadWindowFlag();
}

void TGuiInterf::SetDownloadWindowOpen(bool open) {
  DownloadWindowFlag() = open;
}

// Returns the first open window with this id, or null. The pointer is not owned and is valid only
// as long as that window is open.
TGuiInterf* TGuiInterf::FindInterface(const std::u16string& uniqueId) {
  for (TShellInterface* open : OpenInterfaces())
    if (auto* gui = dynamic_cast<TGuiInterf*>(open); gui != nullptr && gui->uniqueID() == uniqueId)
      return gui;
  return nullptr;
}

void TGuiInterf::RefreshExData(TGuiInterf& interf, bool resetChanged) {
  // The panels are rebuilt only when updateExData returns true.
  if (interf.updateExData(resetChanged))
    interf.updateExPanels();
}

void TGuiInterf::StartInterfaceAnimations(TGuiInterf& interf) {
  // Users who have switched animations off in the accessibility settings get none, and a window
  // still starting is skipped.
  if (!interf.GetinterfInitialized() || AppSettingOn(u"accessibility", u"prohibit_animation"))
    return;
  if (auto* manager = dynamic_cast<TAnimationManager*>(interf.AnimationManager()))
    manager->Prepare().Start();
}

bool TGuiInterf::HasAnimationManager(const TCustomControl* control) {
  const auto* container = dynamic_cast<const TContainer*>(control);
  return container != nullptr && container->AnimationManager() != nullptr;
}

void TGuiInterf::RealignSilently() {
  // Running animations are stopped before the layout changes under them. Sound stays off through
  // the panel update as well, until the scope ends.
  StopAnimations();
  const common::ScopedFlag silent(fAudio->fActive, false);
  Realign();
  updateExPanels();
}

int TGuiInterf::CountVisibleForms() {
  int count = 0;
  for (TShellInterface* open : OpenInterfaces())
    if (auto* gui = dynamic_cast<TGuiInterf*>(open); gui != nullptr && gui->formIsVisible())
      ++count;
  return count;
}

} // namespace qev::client
