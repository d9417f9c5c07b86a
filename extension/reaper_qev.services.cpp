// Where the layers of the extension are put together for the entry point: the start-up and
// shutdown steps of the layers above the host, joined here as they are built.
#include "extension/reaper_qev.services.h"

#include "extension/commands/reacommands.configdialog.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.api.h"
#include "extension/host/screenreader.h"
#include "platform/ui/backend.h"

namespace qev::ext {
namespace {

void InitCommandSystem() {
  TSectionCommon::Init();
  ConnectVirtualDialogs();
  ConnectSettingsDialog();
  ConnectModelServices();
  ConnectClientServices();
  SpeechQueue = {&TSectionCommon::QueueSpeech, &TSectionCommon::ClearQueuedSpeech};
}

void CloseScreenReader() {
  ScreenreaderDone();
  SpeechQueue = {};
}

} // namespace

TEntryServices MakeExtensionServices() {
  TEntryServices services;
  services.CreateMidiHook = [] { MidiHook = std::make_unique<TMidiHook>(); };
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
  services.InstallKeyboardHook = &InstallKeyboardHook;
  services.RemoveHooks = &RemoveHooks;
  services.RemoveKeyboardHook = &RemoveKeyboardHook;
  services.FreeSections = &TSectionCommon::FreeSections;
  services.FreeMidiHook = [] { MidiHook.reset(); };
  services.FinalizeCommandSystem = [] {
    TSectionCommon::Finalize();
    DisconnectClientServices();
    DisconnectSettingsDialog();
    DisconnectVirtualDialogs();
    DisconnectModelServices();
    // The display's objects (the LilyPond editors' windows went with their takes) go before
    // the library can be unloaded.
    platform::ui::StopBackend();
  };
  services.FreeLang = [] { lang.reset(); };
  services.FreeSettings = &TSectionCommon::FreeSettings;
  services.CloseScreenReader = &CloseScreenReader;
  return services;
}

} // namespace qev::ext
