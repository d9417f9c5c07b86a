// The LilyPond built-ins: opening the editor of the active take and making a new LilyPond item on
// the active track, and the take text that holds a LilyPond item's notation.
#include "extension/commands/section_main.h"

#include "extension/commands/reacommands.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/lilypond.edit.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"

namespace qev::ext {

namespace {

// True only when the LilyPond object exists and has been initialized; callers may use LilypondApp
// without another null test after that.
bool LilypondReady() {
  return LilypondApp && LilypondApp->Initialized();
}

// Without a usable LilyPond the user is taken to the setting of its folder.
void ShowLilypondSettings() {
  if (conf) {
    conf->Show("lilypond");
  }
}

// Null both without a project and without an active track, so the callers give the same message
// for either case.
TTrack* LilypondActiveTrack() {
  TProject* project = reaper::activeProject();
  return project != nullptr ? project->activeTrack() : nullptr;
}

} // namespace

std::string TSectionCommon::PackLilypondData(std::string_view version, std::string_view language,
                                             std::string_view hash, std::string_view date,
                                             std::string_view fifth, std::string_view notation) {
  // The ext:: qualifier is needed: inside the class the bare name would find this method again and
  // call itself without end.
  return ext::PackLilypondData(version, language, hash, date, fifth, notation);
}

bool TSectionCommon::UnpackLilypondData(std::string_view text, std::string& version,
                                        std::string& language, std::string& hash, std::string& date,
                                        std::string& fifth, std::string& notation) {
  TLilypondData data;
  // The output arguments are written only after the whole text has been unpacked, so on false the
  // caller's strings are unchanged.
  if (!ext::UnpackLilypondData(text, data)) {
    return false;
  }
  version = std::move(data.Version);
  language = std::move(data.Language);
  hash = std::move(data.Hash);
  date = std::move(data.Date);
  // The field called fifth in this interface is the Caret of TLilypondData.
  fifth = std::move(data.Caret);
  notation = std::move(data.Text);
  return true;
}

// Goes from track to item to take, and each missing step ends with its own message. Whether
// LilyPond is usable is asked last, so the settings open only for a take that really holds
// LilyPond notation.
void TSectionMain::LilypondEditorExecute(TCommand&, bool&) {
  TTrack* track = LilypondActiveTrack();
  if (track == nullptr) {
    say::error("_app_select_track_first");
    return;
  }
  TItem* item = track->activeItem();
  if (item == nullptr) {
    say::error("_app_select_item_first");
    return;
  }
  TTake* take = item->activeTake();
  if (take == nullptr) {
    say::error("_app_empty");
    return;
  }
  if (!take->isMIDI() || !take->isLilypond()) {
    say::error("_app_no_lilypond");
    return;
  }
  if (LilypondReady()) {
    (void)take->showLilypondEditor(0, 0);
  } else {
    ShowLilypondSettings();
  }
}

void TSectionMain::CreateItemLilypondExecute(TCommand&, bool&) {
  TTrack* track = LilypondActiveTrack();
  if (track == nullptr) {
    say::error("_app_select_track_first");
    return;
  }
  // Tested before anything is added to the project, so a missing LilyPond leaves no empty item
  // behind.
  if (!LilypondReady()) {
    ShowLilypondSettings();
    return;
  }
  MediaItem* handle = ReaperApi.AddMediaItemToTrack != nullptr
                          ? ReaperApi.AddMediaItemToTrack(track->Handle())
                          : nullptr;
  if (handle == nullptr) {
    Beep();
    return;
  }
  // Clears the old selection before the new item is selected below, which leaves the new item as
  // the only selected one.
  reaper::unselectAllItems();
  if (ReaperApi.SetMediaItemInfo_Value != nullptr) {
    (void)ReaperApi.SetMediaItemInfo_Value(handle, "B_LOOPSRC", 0);
    // The item starts at the edit cursor of the project that owns the track, or at 0.0 when REAPER
    // does not offer the function.
    const double position = ReaperApi.GetCursorPositionEx != nullptr
                                ? ReaperApi.GetCursorPositionEx(track->Owner().Handle())
                                : 0.0;
    (void)ReaperApi.SetMediaItemInfo_Value(handle, "D_POSITION", position);
  }
  TItem* item = track->ItemWrapper(handle);
  item->SetSelected(true);
  item->Update();
  MediaItem_Take* takeHandle =
      ReaperApi.AddTakeToMediaItem != nullptr ? ReaperApi.AddTakeToMediaItem(handle) : nullptr;
  if (takeHandle != nullptr && ReaperApi.GetSetMediaItemTakeInfo != nullptr &&
      ReaperApi.PCM_Source_CreateFromType != nullptr) {
    // The old source is read before the new one replaces it and destroyed only afterwards, so the
    // take never points at a destroyed source. When no MIDI source can be created, the old one
    // stays in place.
    auto* previous = static_cast<PCM_source*>(
        ReaperApi.GetSetMediaItemTakeInfo(takeHandle, "P_SOURCE", nullptr));
    if (PCM_source* source = ReaperApi.PCM_Source_CreateFromType("MIDI")) {
      (void)ReaperApi.GetSetMediaItemTakeInfo(takeHandle, "P_SOURCE", source);
      if (previous != nullptr && ReaperApi.PCM_Source_Destroy != nullptr) {
        ReaperApi.PCM_Source_Destroy(previous);
      }
    }
  }
  if (TTake* take = takeHandle != nullptr ? item->TakeWrapper(takeHandle) : nullptr) {
    // Done after the source exchange, so the hash is taken from the take with its new source. The
    // notation starts as an empty \relative block, and "0:1" goes into the field that unpacking
    // returns as Caret.
    take->SetLilyPondData(PackLilypondData(LilypondApp->Version(), NotationLanguage(), take->Hash(),
                                           LilypondDateText(), "0:1", "\\relative {\r\r}"));
  }
  // Reached even when no take could be made: the item already exists by then, so it still becomes
  // active and is described.
  track->SetActiveItem(item);
  describe::item(item, true, false);
}

} // namespace qev::ext
