// The frame of the extension library: the entry point REAPER calls to load and unload it, the
// ordered start-up and the guarded shutdown, the registration of the command hooks and of the
// functions the extension publishes, and the extension's folders.
#pragma once

#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

// Non-null while the extension is loaded; also the module handle the extension's hooks are
// installed with.
extern platform::ModuleHandle PluginInstance;
// REAPER's main window: the target of every private message and the owner of message boxes.
extern platform::Hwnd MainHwnd;
extern platform::MutexHandle InstanceMutex;
// Set as the very first step of shutdown and never cleared; worker threads watch it to end early.
extern std::atomic<bool> Unloading;

// The name of the instance mutex.
std::string InstanceMutexName();

// A function the extension publishes in REAPER's API registry.
struct TApiFunction {
  std::string Name;
  void* Direct = nullptr;           // cdecl, REAPER's documented signature
  void* Vararg = nullptr;           // takes the argument array and count
  const char* Definition = nullptr; // result, parameter types, names, help: joined by NULs
};

// The steps of start-up and shutdown that belong to the layers above this one (settings, language
// texts, speech, the command system, the virtual dialogs' keyboard hook, the MIDI input hook).
// The shared library's shell fills this in from those layers; an empty step is skipped. Each
// field is named after the operation it stands for.
struct TEntryServices {
  // Start-up, in this order.
  std::function<void()> CreateMidiHook;           // the global TMidiHook
  std::function<void()> CreateLang;               // the global TLang
  std::function<void()> RegisterSettings;         // TSectionCommon.RegisterSettings
  std::function<std::string()> GetAlgorithmsPath; // main/algorithms_path, as read from qev.ini
  std::function<void(const std::string&)> SetAlgorithmsPath;
  std::function<void()> LoadLanguageList;                     // TLang.LoadList with no sub-folder
  std::function<void(const TReaperPluginInfo&)> LoadSettings; // TSectionCommon.LoadSettings
  std::function<void()> InitLanguage;                         // TLang.Init with main/language
  std::function<void()> InitCommandSystem;                    // TSectionCommon.Init
  std::vector<TApiFunction> ApiFunctions;                     // published in this order
  // The command hooks; when not given, handlers that handle nothing are registered.
  THookCommandProc HookCommand = nullptr;
  THookCommand2Proc HookCommand2 = nullptr;
  TToggleActionProc ToggleAction = nullptr;
  // Right after start-up, and first in the unload path.
  std::function<void()> InstallKeyboardHook;
  std::function<void()> RemoveHooks;        // the message and focus hooks
  std::function<void()> RemoveKeyboardHook; // also cancels every open virtual dialog
  // Shutdown, in this order; each step runs guarded.
  std::function<void()> FreeSections; // TSectionCommon.FreeSections
  std::function<void()> FreeMidiHook;
  std::function<void()> FinalizeCommandSystem; // TSectionCommon.Finalize
  std::function<void()> FreeLang;
  std::function<void()> FreeSettings; // TSectionCommon.FreeSettings
  std::function<void()> CloseScreenReader;
};

// REAPER's entry point: a call with a record while not loaded loads the extension (1, or 0 when
// refused); any call while loaded unloads it (1). Never throws.
int ReaperPluginEntry(platform::ModuleHandle hInstance, const TReaperPluginInfo* rec,
                      const TEntryServices& services) noexcept;

void PluginStartup(const TReaperPluginInfo& rec, const TEntryServices& services);
void PluginShutdown(const TEntryServices& services) noexcept;

// Registers `direct`, `vararg` and `definition` under "API_", "APIvararg_" and "APIdef_" + name.
void RegisterApiFunction(const TReaperPluginInfo& rec, void* direct, void* vararg,
                         const char* definition, std::string_view name);

// The folders as start-up fills them from REAPER's program and resource folders, all under Root.
void FillDirs(TDirsRecord& dirs, std::string_view exePath, std::string_view resourcePath);
// Points Base and the folders under it at `base`.
void SetDirsBase(TDirsRecord& dirs, std::string_view base);

// Completes or rolls back a swap of the updater that was interrupted: when the folder holds no
// languages, its ".backup" sibling (else its ".new" one) that holds them is moved onto it. True
// when the folder holds languages afterwards.
bool RecoverInterruptedSwap(const std::string& folder);

// Moves the algorithm folders to the folder the algorithms path setting names, completing or
// rolling back an interrupted swap of the updater (its ".backup" and ".new" siblings) on the way.
// Returns the text the setting must hold afterwards: the normalised path when it was accepted,
// else empty.
std::string RedirectAlgorithmFolders(TDirsRecord& dirs, std::string_view algorithmsPath);

} // namespace qev::ext
