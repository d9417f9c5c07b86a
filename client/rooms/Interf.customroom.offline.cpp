// The room window's kept state: the offline save of a running room, the resumption of a saved
// room when an offline room starts (under a server id no other open room has), and a running
// room that lives on while its program runs again.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.customroom.saves.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/shell/glob.h"
#include "common/utf.h"

#include <exception>

namespace qev::client {

namespace {

// The window's sounds stay silent while a saved room is put back, and come back as they were
// however the restore ends.
class TQuietSounds {
public:
  explicit TQuietSounds(TAudioManager& audio) : fAudio(audio), fWasActive(audio.fActive) {
    fAudio.fActive = false;
  }
  ~TQuietSounds() { fAudio.fActive = fWasActive; }
  TQuietSounds(const TQuietSounds&) = delete;
  TQuietSounds& operator=(const TQuietSounds&) = delete;

private:
  TAudioManager& fAudio;
  bool fWasActive;
};

} // namespace

std::filesystem::path TCustomRoomInterf::GetOfflineFileName(bool aCreate) const {
  return qev::client::GetOfflineFileName(ToFsPath(TDirs.Data), Library().LastLogin, fInterfIDStr,
                                         aCreate);
}

bool TCustomRoomInterf::WriteOfflineGame() {
  if (!fControl)
    return false;
  try {
    const std::string error =
        WriteOfflineSave(GetOfflineFileName(true), GetCaptionText(), fControl->serializeData());
    if (error.empty())
      return true;
    WriteLog(fInterfIDStr + u": the offline save was not written: " + common::Utf8ToUtf16(error));
  } catch (const std::exception& error) {
    WriteLog(fInterfIDStr + u": the offline save was not written: " +
             common::Utf8ToUtf16(error.what()));
  }
  return false;
}

bool TCustomRoomInterf::RestoreOfflineGame() {
  if (fCRM != crmOffline || !fControl)
    return false;
  try {
    const TOfflineSave save = TakeOfflineSave(GetOfflineFileName(false));
    switch (save.Outcome) {
    case TOfflineSaveRead::Missing:
      return false;
    // A save without a state has nothing to resume: the window goes on to a new room, as a
    // restart of a room being prepared would.
    case TOfflineSaveRead::NoState:
    case TOfflineSaveRead::Damaged:
      WriteLog(fInterfIDStr + u": the offline save held no room and is gone. " +
               common::Utf8ToUtf16(save.Error));
      return false;
    case TOfflineSaveRead::Read:
      break;
    }
    fRestored = true;
    TQuietSounds quiet(Audio());
    fRoom->SetUpdating(true);
    fControl->Done(false, true);
    const std::vector<std::u16string> lines = RoomTextLines(save.State);
    ReadRoomHeader(lines.empty() ? std::u16string() : TrimStr(lines.front()));
    fServerID = UniqueServerID(fServerID, [this](uint32_t id) {
      for (TShellInterface* open : OpenInterfaces()) {
        if (open == this || open->Destroying())
          continue;
        if (const TMainRoomView* room = RoomViewOf(*open);
            room != nullptr && room->ServerRoomId() == static_cast<int64_t>(id))
          return true;
      }
      return false;
    });
    fControl->unserializeData(save.State);
    fControl->setServerID(fServerID);
    // Ends the batch whoever opened it: the room runs with every change it took applied.
    fRoom->SetUpdating(false);
    Done();
    return true;
  } catch (const std::exception& error) {
    WriteLog(fInterfIDStr + u": the offline save could not be resumed: " +
             common::Utf8ToUtf16(error.what()));
  } catch (...) {
    WriteLog(fInterfIDStr + u": the offline save could not be resumed.");
  }
  fRestored = false;
  return false;
}

void TCustomRoomInterf::RestartScript() {
  if (Destroyed() || Destroying())
    return;
  SetStatusText(u"");
  if (!fControl || !fControl->interfInitialized()) {
    // Nothing has started that could be kept: the window runs its program from the start.
    Clear();
    PrepareWindow();
    SetICS(icsInitialization);
    LoadSource(scriptName(), true);
    SetICS(icsPreCompile);
    return;
  }
  if (fRoomState != rsDone) {
    // The settings panel is built again from what the program declares now.
    Hide();
    {
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      fRoom->SetMode(rmNew);
    }
    fRoomState = rsNone;
    Clear();
    if (RunProgramAgain(false))
      Prepare();
    return;
  }
  const bool freshPackage = CacheSaveNeeded() && Prepared();
  if (CacheSaveNeeded())
    SavePackageCache();
  Hide();
  TQuietSounds quiet(Audio());
  // A room at the service keeps the state the service sent last, not a step still unanswered.
  if (!OfflineParam() && !(fDev && ServedHere()))
    ReapplyReceivedConfig();
  const std::u16string state = fControl->serializeData();
  fRoomState = rsNone;
  Clear();
  fRoom->resetToDefaultValues();
  if (!RunProgramAgain(freshPackage))
    return;
  fControl->unserializeData(state);
  Done();
  updateExPanels();
}

bool TCustomRoomInterf::RunProgramAgain(bool recompile) {
  // The program starts over: the timers it left would come again beside those it sets anew or
  // a kept state brings back.
  if (THtScriptParser* program = Scripter())
    AsyncQueueOf(*program).ClearAll();
  if (recompile) {
    // The new package's texts are in the window's store, as its cache has them: a cache file
    // that could not be written would give the package before it.
    LoadSource(scriptName(), false);
    compileAndRun(false);
  } else {
    InterfaceRun(std::move(fSP), false);
  }
  return Scripter() != nullptr && !Destroying() && ICS() == icsDone;
}

} // namespace qev::client
