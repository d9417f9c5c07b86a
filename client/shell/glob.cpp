// The client's globals (glob.h): the library's state, the open-interface list, and the making
// and freeing of the process-wide objects in their fixed order.
#include "client/shell/glob.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/audio_recorder.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/glob.canvas.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/ui/webview.h"

#include <algorithm>

namespace qev::client {

namespace {

// Reports a step to the hook in GlobalsSetup; without a hook the step passes silently.
void Trace(std::string_view step) {
  if (GlobalsSetup().Trace) {
    GlobalsSetup().Trace(step);
  }
}

// For use only while the settings exist: it dereferences Globals().App without a test. Code that
// may run before InitGlobals has made the settings, or after DoneGlobals has freed them, goes
// through FindAppParam instead.
TConfigParam& AppParam(std::u16string_view section, std::u16string_view name) {
  return Globals().App->get(section).Get(name);
}

// The settings of the section accessibility and the host's folder, as speech reads them.
class TAppSpeechSettings final : public TSpeechSettings {
public:
  int32_t SpeechModeSetting() override {
    return AppParam(u"accessibility", u"speech_mode").GetValue().AsInteger();
  }
  bool JawsWindowSetting() override {
    return AppParam(u"accessibility", u"jfw_hwnd").GetValue().AsBoolean();
  }
  bool BlindMode() override {
    return AppParam(u"accessibility", u"blind_mode").GetValue().AsBoolean();
  }
  std::string ProgramFolder() override { return common::Utf16ToUtf8(TDirs.App); }
};

// Holds no values of its own; each question reads the current setting. Speech therefore sees a
// changed setting at once, but the object must be withdrawn before App is freed.
TAppSpeechSettings gSpeechSettings;

// Step 7: the cache of another client version goes, once per version change.
void CheckVersion() {
  TConfigParam& version = AppParam(u"init", u"version");
  if (static_cast<uint32_t>(version.GetValue().AsInt64()) == ClientVersionNumber) {
    return;
  }
  // The cache goes before the new number is saved. If the client ends between the two, the old
  // number is still stored and the next start deletes the cache again; the other way round, an old
  // cache could survive under the new number.
  DeleteFolder(TDirs.Cache);
  version.SetValue(Variant(static_cast<int64_t>(ClientVersionNumber)));
  Globals().App->Save();
}

// Step 8: a file the last run could not delete (the old installer, say). A file that stays
// locked is left for the next start, bounded on the clock, so that it cannot hang this one.
void DeletePendingFile() {
  TConfigParam& setting = AppParam(u"init", u"deletefile");
  const std::u16string file = setting.GetValue().ToText();
  TShellSystem& system = ShellSystem();
  if (file.empty() || !system.FileExists(file)) {
    return;
  }
  platform::Clock& clock = platform::Windows().GetClock();
  const platform::TimePoint deadline = clock.Now() + DeleteFileRetryBound;
  // Nothing ever signals this condition, so waiting on it is a plain pause, taken on the
  // platform's clock rather than on the system's.
  std::mutex lock;
  std::condition_variable never;
  for (;;) {
    // The first attempt comes before any look at the deadline, so each start tries at least once.
    // Success is judged by the file being gone, not by what the deletion reports.
    system.DeleteFile(file);
    if (!system.FileExists(file)) {
      setting.SetValue(Variant(std::u16string()));
      Globals().App->Save();
      return;
    }
    if (clock.Now() >= deadline) {
      WriteLog(u"The file " + file + u" could not be deleted; another start will try again.");
      return;
    }
    std::unique_lock held(lock);
    // The pause is cut off at the deadline, after which one last attempt follows. With a bound of
    // 10 and a pause of 4, the attempts would fall at about 0, 4, 8 and 10. Waking early merely
    // brings the next attempt forward.
    clock.WaitUntil(held, never, std::min(deadline, clock.Now() + DeleteFileRetryPause));
  }
}

// Swallows whatever the step throws and logs it, so that one failing object does not keep
// DoneGlobals from freeing the rest. The trace is written after a failure too, so it marks the
// order of the steps and not their success.
void FreeStep(std::string_view name, const std::function<void()>& free) {
  try {
    free();
  } catch (...) {
    WriteLogUtf8("DoneGlobals: freeing " + std::string(name) + " failed.");
  }
  Trace("freed " + std::string(name));
}

// An object that was never made, or is already freed, is skipped without a trace. The reset
// empties the global pointer before the destructor runs, so code called from that destructor finds
// null there.
template <typename T> void FreeObject(std::string_view name, std::unique_ptr<T>& object) {
  if (object) {
    FreeStep(name, [&] { object.reset(); });
  }
}

} // namespace

// Gives null when the settings, the section or the parameter is missing, and creates nothing on
// the way.
TConfigParam* FindAppParam(std::u16string_view section, std::u16string_view name) {
  TConfigManager* app = Globals().App.get();
  TConfigSection* found = app != nullptr ? app->Find(section) : nullptr;
  return found != nullptr ? found->Find(name) : nullptr;
}

// Answers false in every doubtful case: no settings yet, an unknown name, or a value that throws
// when read as a boolean.
bool AppSettingOn(std::u16string_view section, std::u16string_view name) {
  TConfigParam* param = FindAppParam(section, name);
  if (param == nullptr)
    return false;
  try {
    return param->GetValue().AsBoolean();
  } catch (...) {
    return false;
  }
}

TLibraryState& Library() {
  static TLibraryState state;
  return state;
}

// Made on first use. The objects inside are meant to go in the order DoneGlobals gives them, not
// with the destruction of this static at the end of the process.
TClientGlobals& Globals() {
  static TClientGlobals globals;
  return globals;
}

TGlobalsSetup& GlobalsSetup() {
  static TGlobalsSetup setup;
  return setup;
}

platform::ui::UiRuntime* ClientUi() {
  return GlobalsSetup().Ui;
}

uint32_t NextInterfaceNumber() {
  // The counter at the interface's creation, the first being 0; then it goes up.
  return Library().InterfaceCounter++;
}

namespace {
uint64_t OpenInterfacesChanges = 0;
} // namespace

// Whoever remembers this number can tell by comparing it later whether the list may have changed,
// without walking it.
uint64_t OpenInterfacesGeneration() {
  return OpenInterfacesChanges;
}

void OpenInterfaceChanged() {
  ++OpenInterfacesChanges;
}

// The count goes up even when there is no list to add to. The ID is read once here, so a later
// change of it does not reach the entry.
void AddOpenInterface(TShellInterface& interf) {
  ++OpenInterfacesChanges;
  if (Globals().Interfaces) {
    Globals().Interfaces->emplace_back(interf.FullID(), &interf);
  }
}

void RemoveOpenInterface(const TShellInterface& interf) {
  TOpenInterfaceList* list = Globals().Interfaces.get();
  if (list == nullptr) {
    return;
  }
  // Matches by address, not by ID, and the count moves only when an entry was really removed. An
  // interface that CloseAllInterfaces has already taken off the list therefore does not count
  // twice.
  if (std::erase_if(*list, [&](const auto& entry) { return entry.second == &interf; }) > 0) {
    ++OpenInterfacesChanges;
  }
}

// Returns the interfaces with the newest first. The result is a copy, so the list may change while
// a caller walks it, but the pointers do not keep an interface alive.
std::vector<TShellInterface*> OpenInterfaces() {
  std::vector<TShellInterface*> open;
  if (const TOpenInterfaceList* list = Globals().Interfaces.get()) {
    for (auto entry = list->rbegin(); entry != list->rend(); ++entry) {
      open.push_back(static_cast<TShellInterface*>(entry->second));
    }
  }
  return open;
}

bool AnyInterfaceFormVisible() {
  return std::ranges::any_of(OpenInterfaces(), [](TShellInterface* interf) {
    // The qualified call asks the base form itself and bypasses any override of Visible.
    return interf->Form() != nullptr && interf->Form()->platform::ui::Form::Visible();
  });
}

// An interface that is being destroyed counts as gone, so callers need only test for null.
TShellMainInterface* LiveMainInterface() {
  TShellMainInterface* main = Globals().MainInterface;
  return main != nullptr && !main->Destroying() ? main : nullptr;
}

// Makes the global objects in a fixed order in which later steps use earlier ones. A second call
// does nothing until DoneGlobals has run. GlobalsSetup must already hold the toolkit's runtime,
// since speech and the web view dereference it.
void InitGlobals(TMainForm& form) {
  TLibraryState& library = Library();
  if (library.GlobalsMade) {
    return;
  }
  TClientGlobals& globals = Globals();
  TGlobalsSetup& setup = GlobalsSetup();
  THtScriptParser& engine = GetScriptGlobal();

  // 1. COM has no counterpart here. The device's numbers are read anew for each start.
  library.Device = ReadThisDevice();
  // CloseAllInterfaces leaves Closing set, so without this reset a second start in the same
  // process could never close its interfaces.
  library.Closing = false;
  library.MainInterfaceClosing = false;
  // 2. The toolkit measures text with the layer's font metrics: no canvas is kept.
  // 3.
  globals.Platform = std::make_unique<TPlatform>();
  // The engine gets a bare pointer while the globals keep the ownership; DoneGlobals clears the
  // name before it frees the object.
  RegisterObject(engine, u"platform", globals.Platform.get());
  Trace("made Platform");
  // 4.
  globals.Painter = std::make_unique<TPainter>();
  Trace("made Painter");
  globals.Audio = std::make_unique<TAudioManager>(platform::Windows().GetClock(), TDirs.App);
  RegisterObject(engine, u"gAudio", globals.Audio.get());
  Trace("made Audio");
  // 5.
  // The language reads two of the settings (development.lang_overload, init.translit_symbols):
  // the manager is made first so that the language knows where it lies.
  globals.App = std::make_unique<TConfigManager>(u"app");
  RegisterObject(engine, u"conf", globals.App.get());
  Trace("made App");
  globals.Lang = std::make_unique<TCustomLang>(TLangPlace{TDirs.Lng, globals.App.get()});
  Trace("made Lang");
  // 6.
  RegisterAppConfig(*globals.App, *globals.Lang);
  globals.App->Load(false);
  SetSpeechSettings(&gSpeechSettings);
  InstallSettingsShell(true);
  form.doHostChanged(AppParam(u"init", u"host"));
  Trace("loaded app.ini");
  // 7. and 8.
  CheckVersion();
  Trace("checked the version");
  DeletePendingFile();
  Trace("deleted the pending file");
  // 9.
  globals.Recorder = std::make_unique<TAudioRecorder>(
      static_cast<float>(AppParam(u"init", u"audiodevice_in_volume").GetValue().AsDouble()));
  Trace("made Recorder");
  // 10.
  library.LastLogin = AppParam(u"init", u"lastauth").GetValue().ToText();
  // 11.
  TConfigParam& language = AppParam(u"init", u"language");
  // Done before the change handler is bound below, so selecting the stored language does not run
  // doLanguageChanged.
  globals.Lang->SelectLanguage(language.GetValue().AsInteger());
  CurrentLanguageCode = globals.Lang->ID();
  // Only the address of this variable is used, as the handler's identity; its value has no
  // meaning.
  static const char languageHandler = 0;
  language.OnChanged = TParamNotifyEvent(
      [](TConfigParam& param) {
        if (TMainForm* main = Library().MainForm) {
          main->doLanguageChanged(param);
        }
      },
      &languageHandler);
  Trace("selected the language");
  // 12.
  globals.Audio->SetVolume(AppParam(u"init", u"audiodevice_out_volume").GetValue().AsDouble());
  // 13.
  globals.Me = std::make_unique<TUser>(true);
  globals.Me->SetLang(globals.Lang->ID());
  globals.Me->SetVersion(ClientVersionNumber);
  RegisterObject(engine, u"Me", globals.Me.get());
  Trace("made Me");
  // 14.
  globals.Speech = std::make_unique<TSpeech>(*setup.Ui);
  globals.Speech->Init();
  SetClientSpeech(globals.Speech.get());
  Trace("made Speech");
  // 15.
  globals.Session = setup.MakeSession ? setup.MakeSession() : MakeSessionThread();
  globals.Session->Start();
  Trace("started the session");
  // 16.
  globals.Interfaces = std::make_unique<TOpenInterfaceList>();
  Trace("made the open-interface list");
  // 17. Server pushes reach the main interface through the shell's session host.
  if (setup.MakeMainInterface) {
    // The open-interface list must exist by now: AddOpenInterface drops an interface when there is
    // no list, and CloseAllInterfaces would then never meet it.
    globals.MainInterface = setup.MakeMainInterface(form);
  }
  Trace("made the main interface");
  // 18.
  StartClientWebView(*setup.Ui);
  Trace("started the web view loader");
  // 19.
  library.GlobalsMade = true;
}

// Ends the session first and then frees the open interfaces, the newest first. Closing works as a
// latch, so a call that comes in while interfaces are being freed, or the later one from
// DoneGlobals, returns at once.
void CloseAllInterfaces() {
  TLibraryState& library = Library();
  if (library.Closing) {
    return;
  }
  library.Closing = true;
  TClientGlobals& globals = Globals();
  // The session is owned and joined here: its thread must not outlive the client's start.
  if (globals.Session) {
    if (!globals.Session->Terminated()) {
      // Signing off needs a session that still runs, hence before Stop. A session that has already
      // ended is only freed.
      globals.Session->SignOff();
      globals.Session->Stop();
    }
    FreeObject("Session", globals.Session);
  }
  TOpenInterfaceList* list = globals.Interfaces.get();
  if (list == nullptr) {
    return;
  }
  // The list is read anew in each round, because freeing one interface may add or remove others.
  while (!list->empty()) {
    auto* interf = static_cast<TShellInterface*>(list->back().second);
    // The entry leaves the list before its interface is freed. One whose freeing throws is thus
    // not met again, and the loop comes to an end.
    list->pop_back();
    ++OpenInterfacesChanges;
    // Cleared before the interface is freed, so that LiveMainInterface gives null from here on and
    // not a dying object.
    if (interf == globals.MainInterface) {
      globals.MainInterface = nullptr;
    }
    if (interf->Destroying()) {
      continue;
    }
    try {
      interf->Free();
    } catch (...) {
      // One interface that cannot be freed must not keep the others open.
      WriteLog(u"CloseAllInterfaces: an interface could not be freed.");
    }
  }
  Trace("closed the interfaces");
}

void DoneGlobals() {
  TLibraryState& library = Library();
  if (!library.GlobalsMade) {
    return;
  }
  // Cleared first, so that a nested call returns at once and InitGlobals can run again afterwards.
  library.GlobalsMade = false;
  TClientGlobals& globals = Globals();
  THtScriptParser& engine = GetScriptGlobal();
  // The interfaces go while the objects they may use still exist.
  CloseAllInterfaces();
  globals.MainInterface = nullptr;
  // The script name is emptied before the object is freed, so that no script reaches a dead
  // object; the other registered names follow the same pattern.
  engine.SetObj(u"Me", nullptr);
  FreeObject("Me", globals.Me);
  FreeObject("Recorder", globals.Recorder);
  engine.SetObj(u"gAudio", nullptr);
  FreeObject("Audio", globals.Audio);
  FreeObject("Painter", globals.Painter);
  // The language holds a pointer to the settings and therefore has to go before App.
  FreeObject("Lang", globals.Lang);
  SetClientSpeech(nullptr);
  FreeObject("Speech", globals.Speech);
  // The speech settings read through Globals().App without a test, so they are withdrawn before
  // App is freed.
  SetSpeechSettings(nullptr);
  InstallSettingsShell(false);
  engine.SetObj(u"conf", nullptr);
  FreeObject("App", globals.App);
  engine.SetObj(u"platform", nullptr);
  FreeObject("Platform", globals.Platform);
  FreeObject("the open-interface list", globals.Interfaces);
  // The web view loader started with the globals; its engines go with them.
  FreeStep("the web view loader", [] { StopClientWebView(); });
}

} // namespace qev::client
