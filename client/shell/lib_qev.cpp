// The client library's exports (lib_qev.h): initialisation with the host's folders and callback,
// the start that runs the client's main window on the caller's thread until it closes, and the
// stop before the host frees the library.
#include "client/shell/lib_qev.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/resources/resstore.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/glob.canvas.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/thread.h"
#include "platform/ui/backend.h"
#include "platform/ui/fontload.h"
#include "platform/ui/runtime.h"
#include "platform/win.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace qev::client {

namespace {

struct TLibraryExtras {
  TClientLibraryServices Services;
  // True while a start runs, from its first step to its last: a start called meanwhile (from
  // the host's own messages that the client's loop serves) returns at once.
  bool Running = false;
  TStartReport Report;
};

TLibraryExtras& Extras() {
  static TLibraryExtras extras;
  return extras;
}

// The names of the built-in sign-in screen, the first screen of a start without a saved package,
// lower-case: every identifier (among them the classes it names) and those it looks up as members
// (after a dot). A superset is harmless.
struct TScreenNames {
  std::vector<std::u16string> Identifiers;
  std::vector<std::u16string> Members;
};

TScreenNames SignInScreenNames() {
  TScreenNames names;
  const std::optional<std::string_view> source = FindBuiltInResource("LOGIN_PAS");
  if (!source) {
    return names;
  }
  const std::string_view text = *source;
  const auto isStart = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  const auto isPart = [&isStart](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  for (size_t at = 0; at < text.size();) {
    if (!isStart(text[at]) || (at > 0 && isPart(text[at - 1]))) {
      ++at;
      continue;
    }
    const bool member = at > 0 && text[at - 1] == '.';
    std::u16string name;
    for (; at < text.size() && isPart(text[at]); ++at) {
      const char c = text[at];
      name += static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    (member ? names.Members : names.Identifiers).push_back(std::move(name));
  }
  for (auto* list : {&names.Identifiers, &names.Members}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // The classes of what the main interface binds as the screen's globals, which it names only
  // by those globals.
  for (const char16_t* bound : {u"TMainInterf", u"TLang", u"TAudioManager", u"TImageManager",
                                u"TTextManager", u"TConfigManager", u"TUser", u"TPlatform"}) {
    names.Identifiers.emplace_back(bound);
  }
  return names;
}

// What a first start would spend most of its time on, done by the initialisation on a thread of
// its own: the host loads the library at its own start and the user opens the client later, by
// when the script engine has its library and every unit's names, and the font is loaded. Every
// export waits for the thread first, so the client's own work never runs beside it; a start
// that comes before it has ended only waits longer.
class TPreparation {
public:
  TPreparation() = default;
  TPreparation(const TPreparation&) = delete;
  TPreparation& operator=(const TPreparation&) = delete;

  // Once per process: what it prepares stays. `host` is the thread that initialised the library,
  // which starts the client later.
  void Start(callstack::TStackOwner host) {
    std::lock_guard lock(fLock);
    if (fStarted) {
      return;
    }
    fStarted = true;
    // Without a thread to be had, the start does all of it as before.
    fThread = platform::Thread::Start([host] { Prepare(host); }, platform::WorkerStackSize,
                                      platform::Thread::Ownership::Joinable, "qev-prepare");
  }

  void Await() {
    std::lock_guard lock(fLock);
    fThread.reset();
  }

private:
  static void Prepare(callstack::TStackOwner host) noexcept {
    try {
      // The engine's first use: its library, then the units' registrations handed to it.
      THtScriptGlobal& engine = GetScriptGlobal();
      // The members of the host's classes the first screen uses, which the engine reads at their
      // first look-up.
      const TScreenNames names = SignInScreenNames();
      ReadHostMembersAhead(engine, names.Identifiers, names.Members);
      platform::ui::LoadFont();
      // Where the host's thread's stack ends, which the start's first script call asks.
      callstack::PrepareLowestCallAddress(host);
      PrepareBuiltInLanguageTables();
    } catch (...) {
      // What failed here fails again where the start needs it, and is reported there.
    }
  }

  std::mutex fLock;
  std::unique_ptr<platform::Thread> fThread; // joined when reset
  bool fStarted = false;
};

// Never destroyed: a thread's end may still await it (below), and the stop has joined its thread
// before the host frees the library.
TPreparation& Preparation() {
  static TPreparation* const preparation = new TPreparation;
  return *preparation;
}

// A process that exits without stopping the library destroys its objects while the preparation
// may still use them. The thread that exits destroys its own thread's objects before any of the
// process's, so the thread that initialised the library awaits the preparation there.
struct TPreparationAwaitedAtThreadEnd {
  TPreparationAwaitedAtThreadEnd() = default;
  ~TPreparationAwaitedAtThreadEnd() {
    try {
      Preparation().Await();
    } catch (...) {
      // Joining fails only where there is no thread to join.
    }
  }
  TPreparationAwaitedAtThreadEnd(const TPreparationAwaitedAtThreadEnd&) = delete;
  TPreparationAwaitedAtThreadEnd& operator=(const TPreparationAwaitedAtThreadEnd&) = delete;
};

std::u16string Copied(const char16_t* text) {
  return text != nullptr ? std::u16string(text) : std::u16string();
}

// The refusal before an initialisation goes to the log of the folders the client would choose.
void LogNotInitialised() {
  if (TDirs.Log.empty()) {
    InitDirs(u"", u"", u"", u"");
    SetLogsFolder(TDirs.Log);
  }
  WriteLog(u"Qev library not initialized...");
}

// Threads the client started that may outlive its window: the animation managers'.
bool ClientThreadsRunning() {
  return AnimationManagerCount.load() != 0;
}

// Waits, bounded on the clock, until every thread the client started has ended, handling the
// messages that end them (their end handlers, their synchronous calls).
bool WaitForClientThreads(platform::ui::UiRuntime& ui) {
  platform::Clock& clock = ui.GetClock();
  const platform::TimePoint deadline = clock.Now() + ThreadsEndBound;
  std::mutex lock;
  std::condition_variable never;
  while (ClientThreadsRunning()) {
    ui.ProcessMessages();
    if (!ClientThreadsRunning()) {
      break;
    }
    if (clock.Now() >= deadline) {
      WriteLog(u"Threads of the client were still running when its window closed.");
      return false;
    }
    std::unique_lock held(lock);
    clock.WaitUntil(held, never, std::min(deadline, clock.Now() + std::chrono::milliseconds(10)));
  }
  return true;
}

// The client's run: its UI thread's runtime on the caller's thread, the main form, its loop,
// and everything they made gone before the call returns.
void RunClient() {
  platform::ui::UiRuntime ui(platform::Windows());
  TGlobalsSetup& setup = GlobalsSetup();
  setup.Ui = &ui;
  if (!setup.MakeMainInterface) {
    setup.MakeMainInterface = Extras().Services.MakeMainInterface;
  }
  BindScriptAsync(ui);
  try {
    auto form = std::make_unique<TMainForm>();
    // This build has no main interface yet to show the window: it shows itself.
    if (Globals().MainInterface == nullptr) {
      form->Show();
    }
    form->RunAndShow();
  } catch (const std::exception& error) {
    WriteLogUtf8(std::string("The client stopped: ") + error.what());
  } catch (...) {
    WriteLog(u"The client stopped on an error.");
  }
  DoneGlobals();
  Library().MainForm = nullptr;
  FreeLeftForms();
  StopScriptAsync();
  Extras().Report.ThreadsEnded = WaitForClientThreads(ui);
  FreeLeftForms();
  setup.Ui = nullptr;
}

} // namespace

bool CallHost(int32_t op, std::u16string_view text) {
  const TClientCallback callback = Library().Callback;
  if (callback == nullptr) {
    return false;
  }
  const std::u16string copy(text);
  try {
    return callback(op, copy.c_str());
  } catch (...) {
    return false;
  }
}

bool ClientInitialize(const TClientLibraryServices& services, TClientCallback callback,
                      const char16_t* rootFolder, const char16_t* configFolder,
                      const char16_t* logsFolder, const char16_t* tempFolder) {
  const std::u16string root = Copied(rootFolder);
  const std::u16string config = Copied(configFolder);
  const std::u16string logs = Copied(logsFolder);
  const std::u16string temp = Copied(tempFolder);
  TLibraryState& library = Library();
  try {
    // A second initialisation replaces what the first one's preparation reads.
    Preparation().Await();
  } catch (...) {
    return false;
  }
  library.Callback = callback;
  library.Initialised = false;
  try {
    InitDirs(root, config, logs, temp);
    SetLogsFolder(TDirs.Log);
    TConfigManager::SetDefaultFolder(TDirs.Config);
    Extras().Services = services;
    RegisterUnitsOnFirstUse(Extras().Services);
    thread_local TPreparationAwaitedAtThreadEnd awaitedAtThreadEnd;
    static_cast<void>(awaitedAtThreadEnd);
    Preparation().Start(callstack::CurrentStackOwner());
    library.Initialised = true;
  } catch (...) {
    library.Initialised = false;
  }
  return library.Initialised;
}

namespace {

// The host's command that opened the client is how the user gets back to its main window: one
// hidden by its own "hide", by its close with close_on_back off or behind a room's window comes
// back; one that shows comes to the front. A room's window stays as it is.
void ShowRunningClient() {
  const TLibraryState& library = Library();
  if (library.MainForm == nullptr || library.Closing) {
    return;
  }
  if (library.MainForm->platform::ui::Form::Visible()) {
    library.MainForm->Show();
    return;
  }
  if (TShellMainInterface* main = LiveMainInterface()) {
    main->ShowInterface();
  }
}

} // namespace

bool ClientStart(const char16_t* languageCode, const char16_t* mainInterfaceName,
                 const char16_t* startParameters) {
  const std::u16string language = Copied(languageCode);
  const std::u16string name = Copied(mainInterfaceName);
  const std::u16string parameters = Copied(startParameters);
  try {
    AwaitPreparation();
    TLibraryState& library = Library();
    // The units registered on the first start, before its first window; one that could not
    // register leaves the library as unusable as a failed initialisation.
    if (!library.Initialised || !RegisterUnits(Extras().Services)) {
      LogNotInitialised();
      return false;
    }
    TLibraryExtras& extras = Extras();
    if (extras.Running) {
      ShowRunningClient();
      return true;
    }
    extras.Running = true;
    extras.Report = {};
    if (!language.empty()) {
      DefaultLanguageCode = language;
    }
    library.MainInterfaceName = name;
    library.StartParameters = parameters;
    RunClient();
    extras.Running = false;
    return true;
  } catch (...) {
    Extras().Running = false;
    return false;
  }
}

bool ClientStop() {
  try {
    // The host frees the library next: no thread of it may outlive that.
    AwaitPreparation();
  } catch (...) {
    // Joining fails only where there is no thread to join.
  }
  // Nor may the display this library started: on Linux the Qt application, with its web engine
  // and their threads, would otherwise live on in the host until it exits (and keep what they
  // hold). A start still running keeps its windows, and with them the display.
  if (!Extras().Running) {
    platform::ui::StopBackend();
  }
  return Library().Initialised;
}

void AwaitPreparation() {
  Preparation().Await();
}

const TStartReport& LastStartReport() {
  return Extras().Report;
}

} // namespace qev::client
