// The room window's side of offline saves: the save of a running room, and the resumption of a
// saved room when an offline room starts, under a server id no other open room has.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.customroom.saves.h"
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

} // namespace qev::client
