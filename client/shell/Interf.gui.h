// The script-driven window of the client: an interface bound to one form that takes its script
// package from the service (or from the cache of an earlier reply), runs it, and gives the script
// its own sounds, pictures, texts and language view, a caption, message boxes, requests with
// their replies, shortcuts, a status line with its history and the window's orientation. The
// main window, dialogs and rooms derive from it; one interface window is shown at a time.
#pragma once

#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/memini.h"
#include "client/services/request.h"
#include "client/services/xmpp.types.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/Interf.gui.packages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qev::platform::ui {
class MenuItem;
}

namespace qev::client {

// The last element of an address's path ("/" and "\\" both separate; a query or fragment is no
// part of it): the name a downloaded file is stored under, still to be cleaned.
std::u16string LastPathElement(const std::u16string& url);

class TAudioManager;
class TCustomMenu;
class TMenuItemList;
class TImageManager;
class TTextManager;
class TRequestReply;

enum TInterfaceOrientationMode : uint8_t { omUnknown, omPortrait, omLandscape };

// The user id of a package that was built for nobody signed in.
inline constexpr uint32_t NotAuthenticatedUser = 0xFFFFFFFFu;
// The menu-bar item that opens the window's language constants.
inline constexpr const char* LanguageConstantsCaption = "language_constants";
// How many texts the status line's history keeps.
inline constexpr size_t StatusHistoryLimit = 10;

class TGuiInterf : public TCustomInterf {
public:
  TGuiInterf(TMirelForm& form, std::u16string aName, TObject* aOwner = nullptr);
  ~TGuiInterf() override;
  std::u16string ClassName() const override { return u"TGuiInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Its own operations ---
  virtual void ClientDevelopmentStart() {}
  virtual void Hide();
  // Queues a request of this interface; the handler gets the reply object. False when no
  // session took it, and when a window that outlived its sign-in closes instead.
  virtual bool SendRequest(const std::u16string& request, const TVariantDynArray& params,
                           bool deliverFailures, std::function<void(TRequestReply&)> handler);
  virtual void Deactivate();
  virtual void Activate();
  virtual void titleUpdate();
  virtual void StatusBarMouseDown(bool leftButton);
  virtual void StatusBarMouseUp();
  virtual void ResetMenuItems();
  virtual void SetUser(uint32_t userId) { fUserId = userId; }
  // The reply of the interface's "get" request.
  virtual void DoRequestReply(TRequestStatus status, const std::u16string& method,
                              const std::u16string& data);
  virtual void PackageReceived();
  virtual void PrepareWindow();
  virtual void CreateAnnounceMenu();
  virtual std::u16string GetuniqueID() const { return InterfIDStr() + fParamsKey; }
  virtual std::u16string GetCaptionText();
  virtual void SetTitle(const std::u16string& text);
  virtual std::u16string GetSubtitle();
  virtual void SetSubtitle(const std::u16string& text);
  // A window being replaced leaves its form to the new one: its close does not hide it.
  virtual void SetReplacing(bool value) {
    fReplacing = value;
    SetIsDeferredDestruction(value);
  }

  // --- What it overrides ---
  double GetWidth() override;
  double GetHeight() override;
  void setFocus() override;
  void Clear() override;
  void Realign() override;
  void Close(bool aBeSureToClose) override;
  void Restart(const TVariantDynArray& aparams) override;
  void ClearCaches() override;
  void showMessage(const std::u16string& msg) override;
  void showMessageErr(const std::u16string& msg) override;
  void ProcessState() override;
  bool LoadSource(const std::u16string& aName, bool aReset) override;
  // The script's text is a built-in one the client lacks (`error` says which): LoadSource's
  // result. Here it throws ETextResourceError, as reading the text would.
  virtual bool SourceLacked(const std::string& error);
  void BindScriptGlobals(THtScriptParser& aParser) override;
  void InterfaceRun(std::unique_ptr<THtScriptParser> aParser, bool aNotify) override;
  void RestartScript() override;
  void ShowInterface() override;
  void ScheduleReady() override;
  void DoInitialized() override;
  void FreeScript() override;
  void ClearEvents() override;
  void SetscriptName(const std::u16string& aValue) override;
  bool ShortCut(int code, const std::u16string& text) override {
    return HandleShortCut(code, text);
  }
  // A muted window's labels do not speak.
  bool Deactivated() const override { return fMuted; }
  void TitleUpdate() override { titleUpdate(); }
  void SessionOffline() override;
  void SessionOnline() override;
  std::u16string Title() const override;

  // --- Window services ---
  // Question boxes: 1 for Yes, 0 for No, -1 for Cancel or a closed box.
  int showMessageYesNo(const std::u16string& msg);
  int showMessageYesNoCancel(const std::u16string& msg);
  // The script's shortcut handler decides; false when it has none or gives nothing.
  bool HandleShortCut(int code, const std::u16string& text);
  void AddStatusHistory(const std::u16string& text);
  void ClearStatusHistory();
  const std::vector<std::u16string>& StatusHistory() const { return fStatusHistory; }
  // The position of the walk back through the history (-1: none).
  int StatusHistoryIndex() const { return fStatusHistoryIndex; }
  void SetStatusHistoryIndex(int index) { fStatusHistoryIndex = index; }
  // The menu item of that walk, shown while the history holds more than one text.
  void SetHistoryItem(platform::ui::MenuItem* item) { fHistoryItem = item; }
  // The left button went down on the status bar.
  bool StatusLeftDown() const { return fStatusLeftDown; }
  // Points with their rank (the points' last three digits and their unit's words), or a rating
  // given as text, in the interface's language.
  std::u16string FormatPoints(int64_t rank, int64_t points);
  std::u16string FormatRating(const std::u16string& ratingText);
  // The folder the user picks; the handler runs only when one was chosen.
  void SelectDirectory(const std::function<void(const std::u16string&)>& handler,
                       const std::u16string& caption, const std::u16string& start);
  void orientationChanged();
  // Whether the window gets the item that opens its language constants, after its first run.
  bool LanguageConstantsItemWanted() const;

  // --- Properties ---
  TAudioManager& Audio() const { return *fAudio; }
  TImageManager& Image() const { return *fImage; }
  TTextManager& Text() const { return *fText; }
  TTextManager* InterfTexts() override { return fText.get(); }
  const std::u16string& Data() const { return fPackage.Data; }
  void SetData(std::u16string value) { fPackage.Data = std::move(value); }
  std::u16string uniqueID() const { return GetuniqueID(); }
  const std::u16string& ParamsKey() const { return fParamsKey; }
  void SetParamsKey(std::u16string key) { fParamsKey = std::move(key); }
  TInterfaceOrientationMode Orientation() const { return fOrientation; }
  TCustomControl* FocusControl() override;
  void SetFocusControl(TCustomControl* control);
  const std::u16string& ContentFolder() const { return fContentFolder; }
  void SetContentFolder(std::u16string folder) { fContentFolder = std::move(folder); }
  const std::u16string& LoginAtCreation() const { return fLoginAtCreation; }
  uint32_t UserId() const { return fUserId; }
  TMemIniFile& WindowSettings() { return fWindowSettings; }
  TStringList& LanguageConstants() { return fLanguageConstants; }
  TGuiInterf* ReplacedInterface() const { return fReplaced; }
  void SetReplacedInterface(TGuiInterf* interf) { fReplaced = interf; }
  TMenuItemList* AnnounceMenu() const { return fAnnounceMenu; }
  // Frees the announcement menu, so that CreateAnnounceMenu makes it anew with what it holds now.
  void DropAnnounceMenu();
  platform::ui::MenuItem* LanguageConstantsItem() const { return fLangItem; }

  // Flags. Those that choose between a cached and a new package live in the package state, which
  // the package code changes as replies come.
  bool WindowPrepared() const { return fWindowPrepared; }
  bool Prepared() const { return fPackage.Prepared; }
  bool Live() const { return fLive; }
  // The window forgets that its package ran live and was prepared: the next one starts anew.
  void ClearLiveAndPrepared() {
    fLive = false;
    fPackage.Prepared = false;
  }
  bool FromCache() const { return fPackage.FromCache; }
  void SetFromCache(bool value) { fPackage.FromCache = value; }
  bool NewData() const { return fPackage.NewData; }
  void SetNewData(bool value) { fPackage.NewData = value; }
  bool PackagePending() const { return fPackage.PackagePending; }
  void SetPackagePending(bool value) { fPackage.PackagePending = value; }
  bool DataReceived() const { return fPackage.DataReceived; }
  // The window's data as the service last sent it (what its data cache keeps).
  const std::u16string& LastData() const { return fPackage.LastData; }
  void SetDataReceived(bool value) { fPackage.DataReceived = value; }
  bool CacheSaveNeeded() const { return fPackage.CacheSaveNeeded; }
  void SetCacheSaveNeeded(bool value) { fPackage.CacheSaveNeeded = value; }
  bool Replacing() const { return fReplacing; }
  bool Registered() const { return fRegistered; }
  void SetRegistered(bool value) { fRegistered = value; }
  bool BeSureToClose() const { return fBeSureToClose; }
  bool Muted() const { return fMuted; }
  bool KeepScreenOn() const { return fKeepScreenOn; }
  void SetKeepScreenOn(bool value) { fKeepScreenOn = value; }
  bool InterfCacheEnabled() const { return fPackage.InterfCacheEnabled; }
  void SetInterfCacheEnabled(bool value) { fPackage.InterfCacheEnabled = value; }
  bool dataCacheEnabled() const { return fPackage.DataCacheEnabled; }
  void SetdataCacheEnabled(bool value);
  // The window may go now: being replaced, a package waits, or destroyed.
  bool isDestructible() const { return fReplacing || fPackage.PackagePending || Destroyed(); }
  bool formIsVisible() const;
  bool formIsActive() const;
  // The package, its cache and the update record as the replies left them.
  TPackageState& PackageState() { return fPackage; }
  const TPackageState& PackageState() const { return fPackage; }
  TPackages& Packages() { return *fPackages; }

  // --- Events the script sets ---
  TScriptEvent OnData, onSaveCacheData, OnInitialized, OnShow, OnFailure, onOffline, onOnline,
      onOrientation, onShowKeyboard, onHideKeyboard, onCreateAnnounceMenu, statusBarOnClick,
      onShortCut;

  // --- The package and its cache ---
  // Asks the service for the window's package, naming the cached one by its digest ("*" for
  // none); the reply passes through ParsePackage before DoRequestReply sees it.
  bool SendPackageRequest(const TVariantDynArray& params, const std::u16string& digest);
  void SavePackageCache();
  void DeleteCacheFiles();
  void SaveDataCache(const std::u16string& data);
  void LoadLanguageConstants();
  void ShareLanguageConstants(bool shared);
  virtual std::u16string RequestPath() const;
  bool InstallPackage(const std::u16string& archive);
  bool GetScriptUnit(const std::u16string& unitName, std::u16string& text) override;

  // --- The development package (dialogs and rooms own theirs) ---
  // A window running a package from the user's disk: its replies never raise OnData.
  virtual bool HasDevelopmentPackage() const { return false; }
  // A window that serves its room itself runs the package with the serving texts, cached apart
  // from the participants' copy (TPackageHost::ServesItself).
  virtual bool ServesOwnRoom() const { return false; }
  // Hands the package the window's "development" submenu, nil when the window's menu items are
  // forgotten.
  virtual void SetDevelopmentMenu(TMenuItemList* menu) { (void)menu; }
  TMenuItemList* DevelopmentMenu() const { return fDevelopmentMenu; }

  // --- Seams of the main interface and the updater ---
  // A content archive could not be had: the main window signs out, any other closes.
  virtual void GiveUpArchive() { Close(false); }
  // The online main window found an update newer in its first two parts: true when the
  // updater took over.
  virtual bool StartApplicationUpdate() { return false; }
  // The application's update is the main window's record: any other window has none to offer.
  // Asked by another window to install it, the main window fetches and runs it, that window
  // hidden meanwhile.
  virtual bool applicationUpdateExists() { return false; }
  virtual void applicationUpdate();
  // Every "get" reply of the main window clears the application update record first; the
  // session lines of the reply then announce an update again or not.
  virtual void ClearApplicationUpdate() {}
  virtual void ReadApplicationUpdate(const TSessionValues& values) { (void)values; }
  // The download of a content archive, an installer or a script's file into the target file;
  // the client's modal download window unless one is set (tests set theirs).
  using TArchiveDownload = std::function<bool(TGuiInterf& interf, const std::u16string& url,
                                              const std::u16string& target)>;
  static void SetArchiveDownload(TArchiveDownload download);
  // Runs that download with the download window counted open meanwhile; the window's caption is
  // the language text `captionKey` (empty: the synchronizer's), `size` the size expected (0: not
  // known). True when the file arrived.
  static bool RunDownload(TGuiInterf& interf, const std::u16string& url,
                          const std::u16string& target, const std::u16string& captionKey,
                          uint32_t size);
  // A script's download of `address` into the temporary folder, under `fileName` or else the
  // address's last path element, both cleaned as deleteTempFile cleans; the handler then gets
  // the file's path. Nothing without a handler or a name left.
  void downloadFile(TScriptFunc* handler, const std::u16string& address,
                    const std::u16string& fileName);
  static bool DownloadWindowOpen();
  static void SetDownloadWindowOpen(bool open);

  // The cancel of the open download window (set while one runs): the window then closes through
  // the failed download.
  static std::function<void()>& DownloadCancel();
  // Opens the "languages" dialog with its parameters; the main interface sets it.
  static std::function<void(const TVariantDynArray&)>& LanguagesDialogOpener();
  void OpenLanguageConstants();

  // The open interface with that unique id; nil when none.
  static TGuiInterf* FindInterface(const std::u16string& uniqueId);
  // The open interfaces whose window is visible.
  static int CountVisibleForms();
  // Brings the game data up to date (every item counted as changed with `resetChanged`) and
  // repaints the data panels when any item changed.
  static void RefreshExData(TGuiInterf& interf, bool resetChanged);
  // Starts the animations a room prepared, once the room runs and the user allows animations.
  static void StartInterfaceAnimations(TGuiInterf& interf);
  static bool HasAnimationManager(const TCustomControl* control);
  // Lays the window out again after its animations were stopped, without a sound meanwhile.
  void RealignSilently();

protected:
  // The window's menu over the form's menu bar and action list, made on first use.
  TCustomMenu& WindowMenu();

private:
  class TPackageLink;
  void DownloadArchive();
  // Loads the package's program and sends the window on to compile it.
  void CompilePackage();
  bool Online() const { return IWM() == iwmOnline; }
  int ShowBox(const std::u16string& msg, int icon, int buttons);

  // Frees the window's script menu and the items added to the window's menu bar.
  void FreeScriptMenu();

  TInterfaceOrientationMode fOrientation = omLandscape;
  std::unique_ptr<TCustomMenu> fMenu;
  TMenuItemList* fAnnounceMenu = nullptr;
  TMenuItemList* fDevelopmentMenu = nullptr;
  platform::ui::MenuItem* fLangItem = nullptr;
  platform::ui::MenuItem* fHistoryItem = nullptr;
  std::vector<std::u16string> fStatusHistory;
  int fStatusHistoryIndex = -1;
  std::unique_ptr<TAudioManager> fAudio;
  std::unique_ptr<TImageManager> fImage;
  std::unique_ptr<TTextManager> fText;
  TStringList fLanguageConstants;
  TMemIniFile fWindowSettings;
  std::u16string fContentFolder;
  std::u16string fParamsKey;
  std::u16string fTitle, fSubtitle;
  TPackageState fPackage;
  std::unique_ptr<TPackageLink> fPackageLink;
  std::unique_ptr<TPackages> fPackages;
  uint32_t fUserId = 0;
  std::u16string fLoginAtCreation;
  TGuiInterf* fReplaced = nullptr;

  bool fWindowPrepared = false;
  bool fLive = false;
  bool fReplacing = false;
  bool fRegistered = true;
  bool fBeSureToClose = false;
  bool fStatusLeftDown = false;
  bool fMuted = false;
  bool fKeepScreenOn = false;
  bool fTearingDown = false;
};

// A friend as scripts read it: a copy of the roster entry, which the session thread owns.
class TRosterItem : public TObject {
public:
  std::u16string ClassName() const override { return u"TRoster"; }
  std::u16string Name, JID, Status;
  TXMPPPresence Presence = psOffline;
};

// The member handler of TGuiInterf's script class; other members go to the interface base's.
bool GuiInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                            const std::u16string& member, TSlot* args, int count, Variant& result);
// The class, its methods and members, the orientation enum, checksynchronize, sleep and TRoster.
void RegisterGuiInterfScript(THtScriptParser& engine);

} // namespace qev::client
