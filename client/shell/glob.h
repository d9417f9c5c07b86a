// The client library's process-wide state: its folders, the shared enumerations and records of
// the shell and the rooms, the library's flags, the open-interface list, and the order in which
// the client's global objects are made when the main window is created and freed when it closes.
// Everything here runs on the client's UI thread, the thread that called the exports.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "client/services/funcs.lookups.h"
#include "client/services/request.h"
#include "client/services/xmpp.types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
class WebEngines;
} // namespace qev::platform::ui

namespace qev::client {

class TAudioManager;
class TAudioRecorder;
class TConfigManager;
class TCustomLang;
class TMainForm;
class TMirelForm;
class TPainter;
class TPlatform;
class TShellMainInterface;
class TShellSession;
class TShellSystem;
class TSpeech;
class TUser;

// --- Shared types of the shell and the rooms ---------------------------------------------------

enum TInterfaceCreationState : uint8_t {
  icsCreate,
  icsLogin,
  icsInitialization,
  icsInitialized,
  icsDownloading,
  icsDownloaded,
  icsPrepareWindow,
  icsPreCompile,
  icsCompiling,
  icsCompiled,
  icsDone,
  icsRestart,
  icsStart
};
enum TInterfaceWorkingMode : uint8_t { iwmOffline, iwmOnline };
enum TControlRequestMode : uint8_t { crmOffline, crmDevel, crmInternet };
enum TRoomMode : uint8_t {
  rmNew,
  rmWaiting,
  rmPlaying,
  rmHidden,
  rmSuspended,
  rmReplacing,
  rmFrozen,
  rmClosed
};
// TKeyboardType lives with the text edit that stores it (client/cross_controls/CC.textedit.h)
// and THSH with the downloader that fetches it (client/services/downloader.h): both are below
// the shell.

// The application update record the session fills from its replies.
struct TUpdater {
  bool Exists = false;
  bool NoSilent = false;
  std::u16string version;
  std::u16string url;
  uint32_t size = 0;
};

using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TVariantDynArray = std::vector<Variant>;

// The client's version and its number (VersionToInt of the text).
inline constexpr std::u16string_view ClientVersionText = u"1.1.0.2";
inline constexpr uint32_t ClientVersionNumber = 16842754;

// The folder named after the service below the user's application-data and temporary folders,
// and the service's host name that `_host` falls back to.
inline constexpr std::u16string_view ServiceFolderName = u"qevAr";
inline constexpr std::u16string_view BuiltInHostName = u"qevar.example";

// --- Folders ------------------------------------------------------------------------------------

struct TDirsRecord {
  std::u16string App;    // the host program's folder
  std::u16string Data;   // the client's data root
  std::u16string Config; // app.ini and the other settings files
  std::u16string Temp;
  std::u16string Log;
  std::u16string SND;   // App\sounds
  std::u16string Dev;   // development packages
  std::u16string Cache; // the interface package cache
  std::u16string Lng;   // language override files
  std::u16string Auth;  // saved sign-in keys, the REAPER installation list
};
extern TDirsRecord TDirs;

// The system's folders TDirs starts from: the host program's folder, the user's
// application-data folder (roaming; $XDG_CONFIG_HOME here) and the temporary folder.
struct TSystemFolders {
  std::u16string Program;
  std::u16string ApplicationData;
  std::u16string Temp;
};
TSystemFolders SystemFolders();

// Fills TDirs: empty folders given become the defaults below the system's folders.
void InitDirs(std::u16string_view root, std::u16string_view config, std::u16string_view logs,
              std::u16string_view temp, const TSystemFolders& system = SystemFolders());

// A file name a script or the service gave, made safe to join to the temporary folder: every
// "..", "\", "/" and ":" goes, so that no name leads out of it. Empty when nothing is left, and
// for a name holding a control character.
std::u16string CleanTempFileName(std::u16string name);

// --- Open interfaces
// ------------------------------------------------------------------------------

// An open script-driven interface as the shell's windows and globals use it. The interface base
// implements it; until it exists, tests fill it with a recording stand-in.
class TShellInterface : public TOpenInterface {
public:
  // The key in the open-interface list: the id text, "_" and the numeric id.
  virtual std::u16string FullID() const = 0;
  // The window that shows it; nil once detached.
  virtual TMirelForm* Form() const = 0;
  virtual void SetForm(TMirelForm* form) = 0;
  // Its close; `force` skips its close query. A close that goes through frees the window too.
  virtual void Close(bool force) = 0;
  virtual bool Initialized() const = 0;
  // Lays its content out again (the window's size changed).
  virtual void Relayout() = 0;
  // The script's onShortCut with the shortcut code and its text: true when it took the key.
  virtual bool ShortCut(int code, const std::u16string& text) = 0;
  // The ready handler the interface holds for the window's first show, when it holds one.
  virtual void RunPendingReady() = 0;
  // Renews the window's caption.
  virtual void TitleUpdate() = 0;
  // The script's statusBarOnClick with the panel; false when the script set none.
  virtual bool StatusBarClick(int panel) = 0;
  // The session went offline after it had been ready, or came online again with data: the
  // script's onOffline or onOnline event.
  virtual void SessionOffline() {}
  virtual void SessionOnline() {}
  // Frees the interface. May raise: CloseAllInterfaces goes on with the next one.
  virtual void Free() { delete this; }
};

// The main interface as the shell's globals and windows use it.
class TShellMainInterface : public TShellInterface {
public:
  // Shows its window (the main window comes back).
  virtual void ShowInterface() = 0;
  // Hides its window instead of closing it (close_on_back off).
  virtual void HideInterface() = 0;
  // Starts the screen of that name: "offline" or "login".
  virtual void StartScreen(const std::u16string& name) = 0;
  virtual bool BetsAllowed() const = 0;
  // Applies the audio devices and the volume to every interface.
  virtual void ApplyAudio() = 0;
  // A server push, on the UI thread (the push dispatcher).
  virtual void Push(const std::string& from, const std::string& payload) = 0;
  // The presence the session publishes for the user (the rooms open decide it).
  virtual TXMPPPresence GetPresence() { return psChat; }
  // The reply to a sign-in's first request (the main package), its session lines applied.
  virtual void FirstReply(const std::string& /*reply*/) {}
  // The validator extra of that request: the digest of the cached main package, or none.
  virtual std::string FirstRequestValidator() { return {}; }
  // What scripts reach as the main window (the script functions qevAr() and main()).
  virtual TObject* ScriptObject() { return dynamic_cast<TObject*>(this); }
  // What the session asks of the main window: a window started by name with its parameters (the
  // sign-in screen after an error), an announcement, the script's OnFailure event, the text of a
  // key in the window's language, its package still loading, and whether the script said that a
  // loss of the connection is expected (fixCache).
  virtual void StartWindow(const std::u16string& /*name*/,
                           const std::vector<std::u16string>& /*params*/) {}
  virtual void Announce(const std::u16string& /*text*/, int32_t /*lifetime*/) {}
  virtual void ConnectionFailed() {}
  virtual std::u16string Translate(const std::u16string& key) { return key; }
  virtual bool PackagePending() const { return false; }
  virtual bool DisconnectExpected() const { return false; }
};

// Makes the main interface on the main form and its main panel; it enters the open-interface
// list itself (AddOpenInterface). None: the build has no main interface yet.
using TMainInterfaceFactory = std::function<TShellMainInterface*(TMainForm& form)>;
// Makes the session (InitGlobals step 15); none: the real session thread.
using TSessionFactory = std::function<std::unique_ptr<TShellSession>()>;

// --- The library's state
// --------------------------------------------------------------------------

using TClientCallback = bool (*)(int32_t op, const char16_t* text);

struct TLibraryState {
  TClientCallback Callback = nullptr;
  bool Initialised = false;
  std::u16string MainInterfaceName;
  std::u16string StartParameters;
  TMainForm* MainForm = nullptr; // exists only while the client's start runs
  bool GlobalsMade = false;
  bool Closing = false;
  bool MainInterfaceClosing = false;
  std::u16string LastLogin;
  uint32_t InterfaceCounter = 0;
  // Read from the machine at each start of the client (InitGlobals), or at their first use.
  std::optional<TDeviceNumbers> Device;
};
TLibraryState& Library();

// This machine's numbers, from its identity (TShellSystem::MachineIdentity); where the system
// keeps none, from an identity made at the first start and kept in the user's registry.
TDeviceNumbers ReadThisDevice();
// The numbers the client holds: Library().Device, read once when not yet read.
const TDeviceNumbers& ThisDevice();

// The process-wide objects, each owned here from InitGlobals to DoneGlobals.
struct TClientGlobals {
  std::unique_ptr<TPlatform> Platform;
  std::unique_ptr<TPainter> Painter;
  std::unique_ptr<TAudioManager> Audio;
  std::unique_ptr<TCustomLang> Lang;
  std::unique_ptr<TConfigManager> App;
  std::unique_ptr<TAudioRecorder> Recorder;
  std::unique_ptr<TUser> Me;
  std::unique_ptr<TSpeech> Speech;
  std::unique_ptr<TShellSession> Session;
  std::unique_ptr<TOpenInterfaceList> Interfaces;
  TShellMainInterface* MainInterface = nullptr; // owned through the open-interface list
  std::unique_ptr<platform::ui::WebEngines> WebEngines;
};
TClientGlobals& Globals();

// What the globals are made with: the UI thread's runtime, the session and the main interface
// (the seams tests fill), and the system's services.
struct TGlobalsSetup {
  platform::ui::UiRuntime* Ui = nullptr;
  TSessionFactory MakeSession;
  TMainInterfaceFactory MakeMainInterface;
  // A name for each step of InitGlobals and each free of DoneGlobals as it happens ("made
  // Platform", "freed Me", ...): what a test watches.
  std::function<void(std::string_view step)> Trace;
};
TGlobalsSetup& GlobalsSetup();
// The client's UI thread while it runs; nil otherwise.
platform::ui::UiRuntime* ClientUi();

// The open-interface list: an interface enters it under its full id as it is made, and leaves it
// as it is freed. The interface counter gives every new interface its number.
uint32_t NextInterfaceNumber();
void AddOpenInterface(TShellInterface& interf);
void RemoveOpenInterface(const TShellInterface& interf);
// The open interfaces, last first; empty without a list.
std::vector<TShellInterface*> OpenInterfaces();
// Changes whenever an interface enters or leaves the list, and whenever a listed interface's
// window is torn down or made anew while it stays listed: what keeps an index of it knows when to
// build it again.
uint64_t OpenInterfacesGeneration();
// A listed interface's window was torn down or made anew.
void OpenInterfaceChanged();
// Some open interface's window is visible.
bool AnyInterfaceFormVisible();
// The main interface when it exists and is not being destroyed.
TShellMainInterface* LiveMainInterface();

// A parameter of the application settings; nil without them (before the globals are made).
class TConfigParam;
TConfigParam* FindAppParam(std::u16string_view section, std::u16string_view name);
// An on/off setting of the application; off when it is missing or does not read as a Boolean.
bool AppSettingOn(std::u16string_view section, std::u16string_view name);

// --- The globals' life ------------------------------------------------------------------------

// Makes the shell what the settings read (SettingsShell: the application settings, the main
// interface's script, the language, the package cache), or takes it away: set from the loading of
// app.ini to the free of the settings.
void InstallSettingsShell(bool installed);

// Declares the schema of app.ini into the manager and binds the main form's handlers.
bool RegisterAppConfig(TConfigManager& conf, TCustomLang& lang);
// Makes the process-wide objects (only when not made); the main form's creation calls it.
void InitGlobals(TMainForm& form);
// Frees them (only when made); the main form's close calls it. Saves no settings.
void DoneGlobals();
// Stops the session and frees every open interface, at most once per InitGlobals.
void CloseAllInterfaces();

// How long a start may try to delete the file init.deletefile names while it still exists, and
// how long it waits between tries (on the clock).
inline constexpr std::chrono::milliseconds DeleteFileRetryBound{1000};
inline constexpr std::chrono::milliseconds DeleteFileRetryPause{50};

} // namespace qev::client
