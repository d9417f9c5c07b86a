// The entry point, start-up and shutdown of the extension.
#include "extension/host/reaper_qev.h"

#include <cstdlib>

namespace qev::ext {

platform::ModuleHandle PluginInstance = nullptr;
platform::Hwnd MainHwnd = nullptr;
platform::MutexHandle InstanceMutex = nullptr;
std::atomic<bool> Unloading{false};

namespace {

// Until the command system is wired in, REAPER's commands are not the extension's.
bool HookCommandNotHandled(int, int) {
  return false;
}
bool HookCommand2NotHandled(KbdSectionInfo*, int, int, int, int, platform::Hwnd) {
  return false;
}
int ToggleActionNotHandled(int) {
  return -1;
}

void* AsRegistered(auto function) {
  return reinterpret_cast<void*>(function);
}

void Run(const std::function<void()>& step) {
  if (step) {
    step();
  }
}

// A failing shutdown step must not keep the later ones from releasing what they hold.
void RunGuarded(const std::function<void()>& step) noexcept {
  try {
    Run(step);
  } catch (...) {
  }
}

void ReleaseInstanceMutex() noexcept {
  if (InstanceMutex != nullptr) {
    platform::Windows().CloseNamedMutex(InstanceMutex);
    InstanceMutex = nullptr;
  }
}

void Unload(const TEntryServices& services) noexcept {
  RunGuarded(services.RemoveHooks);
  RunGuarded(services.RemoveKeyboardHook);
  PluginShutdown(services);
  ReleaseInstanceMutex();
}

const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

} // namespace

std::string InstanceMutexName() {
  return std::string("DorvaneForReaper_") + QevPlatform;
}

void RegisterApiFunction(const TReaperPluginInfo& rec, void* direct, void* vararg,
                         const char* definition, std::string_view name) {
  if (rec.Register == nullptr) {
    return;
  }
  const std::string key(name);
  rec.Register(("API_" + key).c_str(), direct);
  rec.Register(("APIvararg_" + key).c_str(), vararg);
  rec.Register(("APIdef_" + key).c_str(), const_cast<char*>(definition));
}

namespace {

THookCommandProc HookCommandOf(const TEntryServices& services) {
  return services.HookCommand != nullptr ? services.HookCommand : &HookCommandNotHandled;
}
THookCommand2Proc HookCommand2Of(const TEntryServices& services) {
  return services.HookCommand2 != nullptr ? services.HookCommand2 : &HookCommand2NotHandled;
}
TToggleActionProc ToggleActionOf(const TEntryServices& services) {
  return services.ToggleAction != nullptr ? services.ToggleAction : &ToggleActionNotHandled;
}

// Takes back every registration start-up makes ("-" before a key unregisters it), for a load that
// fails after registering: REAPER must not keep pointers into a library it is about to free.
void UnregisterAll(const TReaperPluginInfo& rec, const TEntryServices& services) noexcept {
  if (rec.Register == nullptr) {
    return;
  }
  try {
    for (const TApiFunction& function : services.ApiFunctions) {
      rec.Register(("-API_" + function.Name).c_str(), function.Direct);
      rec.Register(("-APIvararg_" + function.Name).c_str(), function.Vararg);
      rec.Register(("-APIdef_" + function.Name).c_str(), const_cast<char*>(function.Definition));
    }
    rec.Register("-hookcommand", AsRegistered(HookCommandOf(services)));
    rec.Register("-hookcommand2", AsRegistered(HookCommand2Of(services)));
    rec.Register("-toggleaction", AsRegistered(ToggleActionOf(services)));
  } catch (...) {
  }
}

} // namespace

void PluginStartup(const TReaperPluginInfo& rec, const TEntryServices& services) {
  std::srand(platform::TickCount(platform::Windows().GetClock()));
  FillDirs(TDirs, TextOrEmpty(ReaperApi.GetExePath()), TextOrEmpty(ReaperApi.GetResourcePath()));
  // The settings live in the folder an update may have been swapping: it is made whole first.
  RecoverInterruptedSwap(TDirs.Root);
  Run(services.CreateMidiHook);
  Run(services.CreateLang);
  Run(services.RegisterSettings);
  if (services.GetAlgorithmsPath) {
    const std::string setting = RedirectAlgorithmFolders(TDirs, services.GetAlgorithmsPath());
    if (services.SetAlgorithmsPath) {
      services.SetAlgorithmsPath(setting);
    }
  }
  Run(services.LoadLanguageList);
  if (services.LoadSettings) {
    services.LoadSettings(rec);
  }
  Run(services.InitLanguage);
  Run(services.InitCommandSystem);
  for (const TApiFunction& function : services.ApiFunctions) {
    RegisterApiFunction(rec, function.Direct, function.Vararg, function.Definition, function.Name);
  }
  if (rec.Register != nullptr) {
    rec.Register("hookcommand", AsRegistered(HookCommandOf(services)));
    rec.Register("hookcommand2", AsRegistered(HookCommand2Of(services)));
    rec.Register("toggleaction", AsRegistered(ToggleActionOf(services)));
  }
}

void PluginShutdown(const TEntryServices& services) noexcept {
  Unloading = true;
  RunGuarded(services.FreeSections);
  RunGuarded(services.FreeMidiHook);
  RunGuarded(services.FinalizeCommandSystem);
  RunGuarded(services.FreeLang);
  RunGuarded(services.FreeSettings);
  RunGuarded(services.CloseScreenReader);
  PluginInstance = nullptr;
}

int ReaperPluginEntry(platform::ModuleHandle hInstance, const TReaperPluginInfo* rec,
                      const TEntryServices& services) noexcept {
  if (PluginInstance != nullptr) {
    Unload(services);
    return 1;
  }
  if (hInstance == nullptr) {
    return 1;
  }
  PluginInstance = hInstance;
  if (!ImportReaperApi(rec)) {
    PluginInstance = nullptr;
    return 0;
  }
  try {
    InstanceMutex = platform::Windows().CreateNamedMutex(InstanceMutexName());
    MainHwnd = rec->MainHwnd;
    PluginStartup(*rec, services);
    Run(services.InstallKeyboardHook);
    return 1;
  } catch (...) {
    // REAPER frees a library that refuses to load without calling it again, so what start-up
    // built is taken down here.
    UnregisterAll(*rec, services);
    Unload(services);
    return 0;
  }
}

} // namespace qev::ext
