// The deferred start of the command system: the start timer whose first tick completes the start
// once REAPER's loop runs and whose later ticks recompile, the compile thread the static class
// keeps, and the window that receives what the compile thread hands to REAPER's UI thread.
#include "extension/commands/reacommands.startup.h"

#include "extension/commands/reacommands.documentation.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/section_main.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.log.h"
#include "extension/host/host_replacements.h"
#include "extension/host/language.h"
#include "extension/host/qev_client.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "platform/thread.h"

#include <mutex>
#include <utility>
#include <vector>

namespace qev::ext {

bool TSectionCommon::PublishAfterCompile = false;

namespace {

constexpr std::uintptr_t StartTimerId = 1;
// Private to the command system's own window.
constexpr std::uint32_t MsgPublish = 0x0400 + 1;
constexpr std::uint32_t MsgReports = 0x0400 + 2;
constexpr std::uint32_t MsgCompileFromSources = 0x0400 + 3;
constexpr std::uint32_t MsgDocumentation = 0x0400 + 4;
constexpr std::uint32_t MsgUpload = 0x0400 + 5;

// A report of the compile thread waiting for the UI thread.
struct TPostedReport {
  bool IsMessageBox = false;
  std::string Text;
  std::string Title;
  bool DeveloperMode = false;
};

struct TStartState {
  std::atomic<platform::Hwnd> Window{nullptr};
  bool Started = false;
  std::unique_ptr<TThreadCompiler> Compiler;
  std::unique_ptr<TPeakInspector> Inspector;
  std::unique_ptr<platform::Thread> UpdateCheck;          // the start's check, joined at unload
  std::vector<std::unique_ptr<platform::Thread>> Workers; // the user's checks and uploads
  std::mutex Lock; // guards Settings and Posted, which the compile thread reads and appends to
  TBuildSettings Settings;
  std::vector<TPostedReport> Posted;
};

TStartState& State() {
  static TStartState state;
  return state;
}

void Post(std::uint32_t message) {
  if (const platform::Hwnd window = State().Window.load()) {
    (void)platform::Windows().PostWindowMessage(window, message, 0, 0);
  }
}

void PostReport(TPostedReport report) {
  {
    const std::lock_guard lock(State().Lock);
    State().Posted.push_back(std::move(report));
  }
  Post(MsgReports);
}

void ShowPostedReports() {
  std::vector<TPostedReport> posted;
  {
    const std::lock_guard lock(State().Lock);
    posted.swap(State().Posted);
  }
  for (const TPostedReport& report : posted) {
    if (report.IsMessageBox) {
      (void)reaper_calls::ShowMessageBox(report.Text, report.Title, 1);
    } else if (report.DeveloperMode) {
      (void)reaper_calls::ShowMessageBox(report.Text, LoadedLangText("_app_error"), 0);
    } else {
      say::text(report.Text);
    }
  }
}

const TBuildReports& Reports() {
  static const TBuildReports reports = [] {
    TBuildReports made;
    made.Report = [](const std::string& report, bool developerMode) {
      PostReport({false, report, {}, developerMode});
    };
    made.MessageBox = [](const std::string& text, const std::string& title) {
      PostReport({true, text, title, false});
    };
    made.RequestRecompile = [] { Post(MsgCompileFromSources); };
    return made;
  }();
  return reports;
}

bool SettingOn(std::string_view key) {
  if (!conf || !conf->SectionExists("main")) {
    return false;
  }
  const TConfigParam* param = conf->Sections("main").ParamByName(key);
  return param != nullptr && ValueAsBool(param->Value());
}

// UI thread: what the next build reads.
void TakeBuildSettings() {
  TBuildSettings settings;
  settings.DeveloperMode = DeveloperMode;
  settings.OptimizeDefinition = SettingOn("optimize_definition");
  if (lang) {
    settings.LanguageCode = lang->ID;
  }
  settings.Dirs = TDirs;
  settings.Keymap = TSectionCommon::IndexToNameKeymap(-1);
  const std::lock_guard lock(State().Lock);
  State().Settings = std::move(settings);
}

TCompilerOptions CompilerOptions() {
  TCompilerOptions options;
  options.Build = [](TCompileSet& set) {
    TBuildSettings settings;
    {
      const std::lock_guard lock(State().Lock);
      settings = State().Settings;
    }
    return BuildAlgorithmSet(set, settings, Reports());
  };
  options.SecondPass = [](TCompileSet&) {
    // The menu is made anew only now that a new set is in force: a compile that fails keeps the
    // menu of the set that stays.
    reaper::CreateMainMenu();
    BuildSectionMain(true);
    BuildSectionMidiEditor(true);
    BuildSectionMIDIEventList(true);
    BuildSectionMIDIInline(true);
    BuildSectionMediaExplorer(true);
    BuildSectionVirtualDialogs(true);
    LoadEtcFolders(true);
  };
  options.PostPublish = [] { Post(MsgPublish); };
  // The pages name the commands of the set in force, which REAPER's thread alone may read: the
  // worker hands the writing over, ahead of the compiled message it posts next.
  options.WriteDocumentation = [] { Post(MsgDocumentation); };
  // The upload reads the settings and REAPER's bindings: REAPER's thread does it.
  options.Upload = [] { Post(MsgUpload); };
  options.PostCompiled = [] {
    if (MainHwnd != nullptr) {
      (void)platform::Windows().PostWindowMessage(MainHwnd, MsgAlgorithmsCompiled, 0, 0);
    }
  };
  return options;
}

void WritePublishedDocumentation() {
  TDocumentationOptions options;
  const sections::TByReference published(true);
  {
    const std::lock_guard lock(State().Lock);
    options.DeveloperMode = State().Settings.DeveloperMode;
    options.Algorithms = State().Settings.Dirs.Algorithms;
    options.Base = State().Settings.Dirs.Base;
    options.Keymap = State().Settings.Keymap;
    options.Language = State().Settings.LanguageCode;
  }
  options.Sections = &published;
  (void)WriteDocumentation(options);
}

platform::LResult OnWindowMessage(platform::Hwnd, std::uint32_t message, platform::WParam,
                                  platform::LParam) {
  try {
    switch (message) {
    case MsgPublish:
      if (State().Compiler) {
        State().Compiler->OnPublishMessage();
      }
      break;
    case MsgReports:
      ShowPostedReports();
      break;
    case MsgDocumentation:
      WritePublishedDocumentation();
      break;
    case MsgUpload:
      TSectionCommon::PublishAlgorithms();
      break;
    case MsgCompileFromSources:
      DeveloperMode = true;
      TSectionCommon::ReloadAlgorithms();
      break;
    default:
      break;
    }
  } catch (...) {
  }
  return 0;
}

void EnableStartTimer() {
  if (const platform::Hwnd window = State().Window.load()) {
    platform::Windows().SetTimer(window, StartTimerId, std::chrono::milliseconds(1),
                                 [](platform::Hwnd, std::uintptr_t) {
                                   try {
                                     TSectionCommon::OnStartTimer();
                                   } catch (...) {
                                   }
                                 });
  }
}

template <typename Proc> Proc HostFunction(const char* name) {
  return ReaperApi.plugin_getapi != nullptr ? reinterpret_cast<Proc>(ReaperApi.plugin_getapi(name))
                                            : nullptr;
}

// The inspector reads the peaks the message hook keeps for the speech timer, so that it reports
// only peaks above those still waiting to be spoken. Without it the rest of the start still runs.
void StartPeakInspector() {
  const TStartOutside& outside = StartOutside();
  TPeakInspector::TOptions options;
  options.Audio = outside.Audio;
  if (options.Audio == nullptr) {
    if (const auto host = HostFunction<THostAudioOutputProc>(HostAudioOutputFunction)) {
      options.Audio = host();
    }
  }
  options.StartThread = outside.InspectorThread;
  options.ExtensionEnabled = &ExtensionEnabled;
  options.PendingLeft = &TSectionCommon::PendingPeakLeft;
  options.PendingRight = &TSectionCommon::PendingPeakRight;
  try {
    State().Inspector = TPeakInspector::Create(ReaperApi, options);
  } catch (const std::exception& e) {
    writelog(std::string("The peak inspector did not start: ") + e.what());
  }
}

std::string UpdateCheckRequest(const TUpdateCheckValues& values) {
  return "last_check_update_app=" + values.LastAppCheck +
         "\ncheck_updates_app=" + std::to_string(values.AppMode) +
         "\nlast_check_update_alg=" + values.LastAlgCheck +
         "\ncheck_updates_alg=" + std::to_string(values.AlgMode) +
         "\nalg_version=" + values.AlgVersion + "\nkeymap_version=" + values.KeymapVersion + "\n";
}

void CheckUpdatesOnStart() {
  const TUpdateCheckValues values = CurrentUpdateCheckValues();
  if (const TStartOutside& outside = StartOutside(); outside.CheckUpdates) {
    outside.CheckUpdates(values);
  } else if (const auto host = HostFunction<THostUpdateCheckProc>(HostUpdateCheckFunction)) {
    host(UpdateCheckRequest(values).c_str());
  } else {
    State().UpdateCheck = CheckUpdatesAuto(values);
  }
}

} // namespace

TThreadCompiler* CompileThread() {
  return State().Compiler.get();
}

TStartOutside& StartOutside() {
  static TStartOutside outside;
  return outside;
}

TPeakInspector* PeakInspector() {
  return State().Inspector.get();
}

void TSectionCommon::InitStart() {
  CommandState.TopLevel = true;
  if (!DeveloperMode && platform::FolderExists(TDirs.Algorithms) &&
      !platform::FileExists(platform::JoinPath(TDirs.Base, "qev.algorithms"))) {
    DeveloperMode = true;
  }
  PublishAfterCompile = false;
  CommandState.AlgorithmsReady = false;
  TStartState& state = State();
  state.Started = false;
  if (state.Window.load() == nullptr) {
    state.Window = platform::Windows().CreateHiddenWindow("qev start", &OnWindowMessage);
  }
  reaper::Initialize();
  CommandState.PassList.clear();
  EnableStartTimer();
}

void TSectionCommon::OnStartTimer() {
  TStartState& state = State();
  if (const platform::Hwnd window = state.Window.load()) {
    platform::Windows().KillTimer(window, StartTimerId);
  }
  if (!state.Started) {
    state.Started = true;
    // Without the focus hook (no accessibility services) the rest of the start still runs.
    try {
      InstallHooks();
    } catch (const std::exception& e) {
      writelog(std::string("InstallHooks: ") + e.what());
    }
    // The keymap settings were registered after qev.ini was first read: they get their values now.
    LoadKeymaps(true, nullptr);
    MidiEditor::SetDefaults();
    StartPeakInspector();
    // The MIDI editor state fills its seams of the model and registers its settings.
    MidiEditor::Initialize();
    StartCompile();
    CheckUpdatesOnStart();
    (void)Client::Load();
    return;
  }
  StartCompile();
}

void TSectionCommon::StartCompile() {
  TPressTimers::ResetPressState();
  ClearInitializedEvents();
  if (conf) {
    (void)conf->Load(true);
  }
  ReloadKeymapSettings();
  RegisterVirtualDialogsSection();
  TakeBuildSettings();
  TStartState& state = State();
  if (!state.Compiler) {
    state.Compiler = std::make_unique<TThreadCompiler>(CompilerOptions());
    state.Compiler->SetDialogActive(!DialogStack().empty());
  }
  state.Compiler->Start(std::exchange(PublishAfterCompile, false));
}

void TSectionCommon::ReloadAlgorithms() {
  TStartState& state = State();
  if (state.Compiler && state.Compiler->Running()) {
    RegisterVirtualDialogsSection();
    TakeBuildSettings();
    state.Compiler->Start(std::exchange(PublishAfterCompile, false));
    return;
  }
  EnableStartTimer();
  MidiEditor::Reset();
}

bool TSectionCommon::CompileRunning() {
  return State().Compiler && State().Compiler->Running();
}

void TSectionCommon::StopCompileThread() {
  TStartState& state = State();
  if (state.Compiler) {
    state.Compiler->Shutdown();
    state.Compiler.reset();
  }
}

void TSectionCommon::FinalizeStart() {
  TStartState& state = State();
  StopCompileThread();
  if (const platform::Hwnd window = state.Window.exchange(nullptr)) {
    platform::Windows().KillTimer(window, StartTimerId);
    platform::Windows().DestroyWindow(window);
  }
  state.Started = false;
  {
    const std::lock_guard lock(state.Lock);
    state.Posted.clear();
  }
  reaper::FreeMainMenu();
  // Their threads end (they watch the unloading flag) and are joined before the window their
  // messages go to and the library go.
  state.Inspector.reset();
  state.UpdateCheck.reset();
  state.Workers.clear();
}

void ConnectClientServices() {
  TClientServices& services = ClientServices();
  // The client's REAPER installation manager runs REAPER's actions by name or number in the main
  // section, as REAPER's own action (the command hooks let it pass); a name REAPER does not know
  // runs nothing and answers false.
  services.CommandExecuteByName = [](const std::string& command) {
    TSection* main = sections::Main(true);
    if (main == nullptr || CommandNameToId(command, main) == 0) {
      return false;
    }
    return main->CommandExecuteByName(command, true, nullptr, -1, -1, -1, true);
  };
  services.ReloadAlgorithms = &TSectionCommon::ReloadAlgorithms;
  services.CompileRunning = &TSectionCommon::CompileRunning;
}

void DisconnectClientServices() {
  ClientServices() = {};
}

void TSectionCommon::KeepWorker(std::unique_ptr<platform::Thread> worker) {
  if (worker) {
    State().Workers.push_back(std::move(worker));
  }
}

} // namespace qev::ext
