// The exported functions of the reaper_qev shared library, and where the layers of the extension
// are put together for the entry point. Nothing may throw out of here into REAPER.
#include "extension/host/reaper_qev.h"

#include "extension/commands/reacommands.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.api.h"
#include "extension/host/screenreader.h"

#include <type_traits>

#if defined(_WIN32)
#define QEV_EXPORT extern "C" __declspec(dllexport)
#define QEV_CDECL __cdecl
#else
#define QEV_EXPORT extern "C" __attribute__((visibility("default")))
#define QEV_CDECL
#endif

namespace qev::ext {
namespace {

// The command hooks REAPER calls directly. Every command ends a running script sleep; the
// commands themselves are not the extension's yet.
bool HookCommand(int, int) {
  SleepDeadline = {};
  return false;
}
bool HookCommand2(KbdSectionInfo*, int, int, int, int, qev::platform::Hwnd) {
  SleepDeadline = {};
  return false;
}
int ToggleAction(int) {
  SleepDeadline = {};
  return -1;
}

void InitCommandSystem() {
  TSectionCommon::Init();
  ConnectModelServices();
  SpeechQueue = {&TSectionCommon::QueueSpeech, &TSectionCommon::ClearQueuedSpeech};
}

void CloseScreenReader() {
  ScreenreaderDone();
  SpeechQueue = {};
}

// The start-up and shutdown steps of the layers above the host join here as they are built.
TEntryServices MakeServices() {
  TEntryServices services;
  services.CreateLang = [] {
    RememberUiThread();
    lang = std::make_unique<TLang>();
  };
  services.RegisterSettings = &TSectionCommon::RegisterSettings;
  services.GetAlgorithmsPath = &GetAlgorithmsPathSetting;
  services.SetAlgorithmsPath = &SetAlgorithmsPathSetting;
  services.LoadLanguageList = [] { lang->LoadList(); };
  services.LoadSettings = &TSectionCommon::LoadSettings;
  services.InitLanguage = [] {
    lang->Init(ValueAsInt(conf->Sections("main").GetParams("language")));
  };
  services.InitCommandSystem = &InitCommandSystem;
  services.ApiFunctions = PublishedApiFunctions();
  services.HookCommand = &HookCommand;
  services.HookCommand2 = &HookCommand2;
  services.ToggleAction = &ToggleAction;
  services.FinalizeCommandSystem = [] {
    TSectionCommon::Finalize();
    DisconnectModelServices();
  };
  services.FreeLang = [] { lang.reset(); };
  services.FreeSettings = &TSectionCommon::FreeSettings;
  services.CloseScreenReader = &CloseScreenReader;
  return services;
}

} // namespace
} // namespace qev::ext

namespace {

const qev::ext::TEntryServices& Services() {
  static const qev::ext::TEntryServices services = qev::ext::MakeServices();
  return services;
}

} // namespace

QEV_EXPORT int QEV_CDECL ReaperPluginEntry(qev::platform::ModuleHandle hInstance,
                                           qev::ext::TReaperPluginInfo* rec) {
  static_assert(std::is_same_v<decltype(&ReaperPluginEntry), qev::ext::TReaperPluginEntryProc>);
  try {
    return qev::ext::ReaperPluginEntry(hInstance, rec, Services());
  } catch (...) {
    return 0;
  }
}
