// The get-message hook: the private messages of the worker threads and the MIDI driver, handled on
// REAPER's UI thread, and their table; the hooks' installation.
#include "extension/commands/reacommands.hooks.h"

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/commands/reamenus.route.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.log.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.h"
#include "extension/host/updater.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace qev::ext {

namespace {

platform::HookHandle gMessageHook = nullptr;
// The latest LilyPond error, kept until the next one or the unload.
std::unique_ptr<TLilyPondError> gKeptLilypondError;
std::vector<std::function<void()>> gInitializedEvents;

std::int32_t AsInt32(std::uintptr_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

TConfigParam* MainSetting(std::string_view key) {
  if (!conf || !conf->SectionExists("main")) {
    return nullptr;
  }
  return conf->Sections("main").ParamByName(key);
}

void StoreCheckDates(bool app, bool alg) {
  const std::string now = FormatCheckDate(platform::Windows().GetClock().WallNow());
  if (TConfigParam* param = app ? MainSetting("last_check_update_app") : nullptr) {
    param->SetValue(now);
  }
  if (TConfigParam* param = alg ? MainSetting("last_check_update_alg") : nullptr) {
    param->SetValue(now);
  }
  if (conf) {
    (void)conf->Save();
  }
}

bool TakeAlive(MediaItem_Take* take) {
  return take != nullptr && ReaperApi.ValidatePtr != nullptr &&
         ReaperApi.ValidatePtr(take, "MediaItem_Take*");
}

// ---- the handlers

void OnLilypondError(platform::WParam, platform::LParam lParam) {
  // A record for a take that is gone is freed here with the message.
  std::unique_ptr<TLilyPondError> error = TLilyPondError::Receive(lParam);
  if (!error || !TakeAlive(error->Take())) {
    return;
  }
  gKeptLilypondError = std::move(error);
  const TLilyPondError& kept = *gKeptLilypondError;
  (void)reaper_calls::ShowMessageBox(kept.Message(), LoadedLangText("_app_error"), 0);
  if (kept.Line() > 0 && kept.Column() > 0 && ReaperApi.GetMediaItemTake_Item != nullptr) {
    if (TItem* item = reaper::findMediaItem(ReaperApi.GetMediaItemTake_Item(kept.Take()))) {
      if (TTake* take = item->activeTake()) {
        (void)take->showLilypondEditor(kept.Column(), kept.Line());
      }
    }
  }
}

void OnTalkingMarker(platform::WParam, platform::LParam lParam) {
  TProject* project = reaper::activeProject();
  if (project == nullptr || lParam < 0) {
    return;
  }
  TProjectMarkers& markers = project->projectMarkers();
  if (lParam < markers.Count()) {
    describe::projectMarker(markers.items(static_cast<int>(lParam)), false, false);
  }
}

void OnPlayState(platform::WParam, platform::LParam lParam) {
  const char* key = (lParam & 2) != 0   ? "_app_pause"
                    : (lParam & 4) != 0 ? "_app_record"
                    : (lParam & 1) != 0 ? "_app_play"
                                        : "_app_stop";
  say::lang(key, g_female, false);
}

void OnAlgorithmsCompiled(platform::WParam, platform::LParam) {
  if (lang) {
    lang->Reload();
  }
  TSectionCommon::CallInitializedEvents();
  const TThreadCompiler* compiler = CompileThread();
  if (DeveloperMode && (compiler == nullptr || !compiler->RecompileRequested())) {
    say::text(LoadedLangText("_app_done"));
  }
  TConfigParam* temporary = MainSetting("developer_mode_temp");
  if (temporary != nullptr && ValueAsBool(temporary->Value())) {
    // One compile in developer mode is followed by one in normal mode.
    temporary->SetValue(false);
    if (TConfigParam* developer = MainSetting("developer_mode")) {
      developer->SetValue(false);
    }
    DeveloperMode = false;
    (void)conf->Save();
    TSectionCommon::ReloadAlgorithms();
  }
}

void OnRecompile(platform::WParam, platform::LParam) {
  TSectionCommon::ReloadAlgorithms();
}

void OnPeakValues(platform::WParam wParam, platform::LParam lParam) {
  const std::int32_t left = AsInt32(wParam);
  const std::int32_t right = AsInt32(static_cast<std::uintptr_t>(lParam));
  if (left > 0) {
    TSectionCommon::PendingPeakLeft = left / 1000.0;
  }
  if (right > 0) {
    TSectionCommon::PendingPeakRight = right / 1000.0;
  }
  TSectionCommon::SchedulePeakSpeech();
}

void OnLilypondDone(platform::WParam wParam, platform::LParam lParam) {
  auto* take = reinterpret_cast<MediaItem_Take*>(lParam);
  if (!TakeAlive(take)) {
    return;
  }
  const auto* guid =
      static_cast<const TGUID*>(ReaperApi.GetSetMediaItemTakeInfo(take, "GUID", nullptr));
  if (guid == nullptr) {
    return;
  }
  const std::string file =
      platform::JoinPath(TDirs.Temporaries, LilypondJobName(GuidToString(*guid)) + ".mid");
  if (!platform::FileExists(file)) {
    return;
  }
  PCM_source* previous = ReaperApi.GetMediaItemTake_Source(take);
  PCM_source* made = ReaperApi.PCM_Source_CreateFromFileEx(file.c_str(), false);
  // A file REAPER cannot read, or a source the take refuses, must not cost the take the source it
  // has: it keeps it, and the file stays for a look at what went wrong.
  if (made == nullptr) {
    writelog("LilyPond: REAPER cannot read " + file);
    return;
  }
  // Whether the take took it shows in its source, not in what the setter answers.
  (void)ReaperApi.GetSetMediaItemTakeInfo(take, "P_SOURCE", made);
  if (ReaperApi.GetMediaItemTake_Source(take) != made) {
    ReaperApi.PCM_Source_Destroy(made);
    writelog("LilyPond: the take refused the source of " + file);
    return;
  }
  if (previous != nullptr) {
    ReaperApi.PCM_Source_Destroy(previous);
  }
  (void)FileDelete(file);
  double length = 0;
  if (ReaperApi.PCM_Source_GetSectionInfo(made, nullptr, &length, nullptr)) {
    (void)ReaperApi.SetMediaItemLength(ReaperApi.GetMediaItemTake_Item(take), length, true);
  }
  if (wParam == 1) {
    ReaperApi.Main_OnCommand(40044, 0);
  }
}

void OnAlgorithmsUpdated(platform::WParam, platform::LParam) {
  TSectionCommon::AlgorithmsUpdated();
}

void OnAppUpdateReady(platform::WParam, platform::LParam) {
  TSectionCommon::RunInstaller();
}

void OnUpdateNone(platform::WParam, platform::LParam) {
  say::text(LoadedLangText("_app_no_updates"));
  StoreCheckDates(true, true);
}

void OnAppChecked(platform::WParam, platform::LParam) {
  StoreCheckDates(true, false);
}

void OnAlgChecked(platform::WParam, platform::LParam) {
  StoreCheckDates(false, true);
}

constexpr TPrivateMessage PrivateMessages[] = {
    {MsgMidiInput, "MSG_MIDI_INPUT", &HandleMidiInput},
    {MsgLilypondError, "MSG_LILYPOND_ERROR", &OnLilypondError},
    {MsgTalkingMarker, "MSG_TALKING_MARKER", &OnTalkingMarker},
    {MsgPlayState, "MSG_PLAY_STATE", &OnPlayState},
    {MsgAlgorithmsCompiled, "MSG_ALGORITHMS_COMPILED", &OnAlgorithmsCompiled},
    {MsgRecompile, "MSG_RECOMPILE", &OnRecompile},
    {MsgPeakValues, "MSG_PEAK_VALUES", &OnPeakValues},
    {MsgLilypondDone, "MSG_LILYPOND_DONE", &OnLilypondDone},
    {MsgAlgorithmsUpdated, "MSG_ALGORITHMS_UPDATED", &OnAlgorithmsUpdated},
    {MsgAppUpdateReady, "MSG_APP_UPDATE_READY", &OnAppUpdateReady},
    {MsgAlgChecked, "MSG_ALG_CHECKED", &OnAlgChecked},
    {MsgAppChecked, "MSG_APP_CHECKED", &OnAppChecked},
    {MsgUpdateNone, "MSG_UPDATE_NONE", &OnUpdateNone},
};

} // namespace

const TPrivateMessage* FindPrivateMessage(std::uint32_t number) {
  for (const TPrivateMessage& entry : PrivateMessages) {
    if (entry.Number == number) {
      return &entry;
    }
  }
  return nullptr;
}

bool GetMessageHookProc(const platform::Message& message) {
  if (message.message == WmCommand) {
    // REAPER's window gets the command too, and ignores an id it does not know.
    try {
      (void)ClickMenuEntry(static_cast<std::int32_t>(message.wParam & 0xFFFFu));
    } catch (...) {
    }
    return false;
  }
  const TPrivateMessage* entry = FindPrivateMessage(message.message);
  if (entry == nullptr) {
    return false;
  }
  // A handler's failure must not reach REAPER's message loop.
  try {
    entry->Handle(message.wParam, message.lParam);
  } catch (...) {
  }
  return true;
}

void InstallHooks() {
  // The message hook first: without accessibility services (the focus hook's error reaches the
  // caller) the worker threads' messages and MIDI input must still be handled.
  if (gMessageHook == nullptr) {
    gMessageHook = platform::Windows().SetGetMessageHook(
        [](platform::Message& message) { (void)GetMessageHookProc(message); }, PluginInstance);
  }
  InstallFocusHook();
}

void RemoveHooks() {
  if (gMessageHook != nullptr) {
    (void)platform::Windows().Unhook(gMessageHook);
    gMessageHook = nullptr;
  }
  RemoveFocusHook();
  gKeptLilypondError.reset();
}

bool MessageHookInstalled() {
  return gMessageHook != nullptr;
}

int TSectionCommon::AddInitializedEvent(std::function<void()> handler) {
  gInitializedEvents.push_back(std::move(handler));
  return static_cast<int>(gInitializedEvents.size()) - 1;
}

void TSectionCommon::ClearInitializedEvents() {
  gInitializedEvents.clear();
}

void TSectionCommon::CallInitializedEvents() {
  // A handler may add handlers: only those present at the start run.
  const std::vector<std::function<void()>> handlers = gInitializedEvents;
  for (const auto& handler : handlers) {
    if (handler) {
      handler();
    }
  }
}

} // namespace qev::ext
