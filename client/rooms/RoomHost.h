// What a room's data and control ask of the window that holds them. The room window implements
// it; a room served without a window (the test service) gives a host without a participant or UI,
// and the tests a stand-in. Every call runs on the UI thread. The defaults are those of a host
// with no participant, no texts, no program hooks and nothing to queue.
#pragma once

#include "client/services/request.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
}

namespace qev::client {

class TCustomRoomConfig;
class TCustomRoomCtrl;
class THtScriptParser;
class TShellSession;
class TUser;
class TUserRoom;

// A reply handed to a room window's request callback.
struct TRoomReply {
  TRequestStatus Status = rsWait;
  std::u16string ID;   // path "/" request name
  std::u16string Data; // the reply text
};
using TRoomReplyProc = std::function<void(const TRoomReply& reply)>;
// A reply of a request processed in this process: handled, request name, reply text.
using TRoomLocalReplyProc =
    std::function<void(bool handled, const std::u16string& request, const std::u16string& reply)>;
// Sees (and may replace) the reply text of a package request before its callback.
using TRoomPackageProc = std::function<void(std::string& data)>;

class TRoomHost {
public:
  virtual ~TRoomHost() = default;

  // --- Who is in the window ---
  // The window's own user (the signed-in user); nil for a host without a participant.
  virtual TUser* RoomUser() { return nullptr; }
  // The window's user is the room's manager.
  virtual bool IsManager() { return false; }
  // What users bound to this room ask (whether they have finished entering); nil: unbound users
  // count as finished.
  virtual TUserRoom* UserRoom() { return nullptr; }
  // The window was restored from a saved room state.
  virtual bool RestoredFromSave() { return false; }
  // The room's data: the configuration the window holds; nil when it has none yet.
  virtual TCustomRoomConfig* Room() { return nullptr; }

  // --- The window's texts and package ---
  virtual std::u16string Title() { return {}; }
  virtual std::u16string Description() { return {}; }
  virtual bool HasDevelopmentPackage() { return false; }
  // The development package's own title and description (a game room shows those).
  virtual std::u16string PackageTitle() { return Title(); }
  virtual std::u16string PackageDescription() { return Description(); }
  // The window's text store: whether a text of that name exists (".beta"), and the file names
  // (folder part removed) of the texts whose names begin with the prefix ("inc/").
  virtual bool TextExists(std::u16string_view /*name*/) { return false; }
  virtual std::vector<std::u16string> TextNamesStartingWith(std::u16string_view /*prefix*/) {
    return {};
  }
  // The interface id text ("rcus_name") and its numeric id.
  virtual std::u16string InterfIDStr() { return {}; }
  virtual uint64_t InterfaceNumber() { return 0; }
  // The main interface exists (the push dispatcher is there).
  virtual bool HasMainInterface() { return false; }

  // --- The room program ---
  // The program declares the private-parameters hook.
  virtual bool UserPrivateExists() { return false; }
  // The program declares the public-parameters hook (user rooms).
  virtual bool UserPublicExists() { return false; }
  // The program's configuration version (___get_config), 0 without one.
  virtual uint32_t ConfigVersion() { return 0; }
  // The window's sounds are active.
  virtual bool SoundsActive() { return false; }
  // Errors of the room's data and control, reported as the window reports script errors.
  virtual void ReportScriptError(const std::u16string& /*tag*/, const std::u16string& /*text*/) {}
  // Around a script timer of the served room (before: true, then false), also when it fails.
  virtual void timeOutEvent(THtScriptParser& /*sender*/, bool /*before*/) {}
  // The parser running the room program; nil while none runs (the room's pending timers are
  // its timers).
  virtual THtScriptParser* RoomScript() { return nullptr; }

  // --- Game data ---
  // The game-data objects register their parameters in the configuration (start of a room).
  virtual void RegisterGameDataParams() {}
  // After a completed step of the serving side.
  virtual void ResetGameDataStatus() {}
  // Their items go (a reset of the room's data).
  virtual void ClearGameData() {}
  // A saved room state has been read into the room's data (doneExData of every object).
  virtual void GameDataLoaded() {}

  // --- What the window received and applies ---
  // The common and private configuration terms the window received when it entered.
  virtual std::u16string CommonConf() { return {}; }
  virtual std::u16string PrivateConf() { return {}; }
  // A step applied to the window's own participant at once: c__.id, sender id or "*", the
  // configuration, private and extra texts.
  virtual void roomSynchronize(uint64_t /*cid*/, const std::u16string& /*sender*/,
                               const std::u16string& /*conf*/, const std::u16string& /*priv*/,
                               const std::u16string& /*extra*/, bool /*local*/) {}
  // Work the window queues to the UI thread, and the mode change it shows at once.
  virtual void QueueDone() {}
  virtual void QueuePrepare() {}
  virtual void QueueChangeManager() {}
  virtual void changeRoomMode() {}

  // --- Pushes, accounting, requests ---
  // A push line ("synch=<room>|...") for the users of "|"-separated keys, flushed from the
  // control's buffer; `sender` is the key of the participant whose request was processed last.
  virtual void Push(const std::u16string& line, const std::u16string& users,
                    const std::u16string& sender) = 0;
  // The control's commandExecute.
  virtual void CommandExecute(const std::u16string& /*command*/) {}
  // The UI thread's runtime, whose timer flushes pushes; nil: pushes wait for FlushNotifications.
  virtual platform::ui::UiRuntime* RoomUi() { return nullptr; }
  // The signed-in user's language code.
  virtual std::u16string Language() { return u"en"; }
  // The session with the service; nil without one.
  virtual TShellSession* Session() { return nullptr; }
  // The sign-in identity the window was opened with.
  virtual std::string OpenedLogin() { return {}; }
  virtual void Close(bool /*force*/) {}
  // The window's own request to the service; false when it was not sent.
  virtual bool SendRequest(const std::u16string& /*request*/,
                           const std::vector<std::u16string>& /*params*/, TRoomReplyProc /*proc*/,
                           bool /*replyOnFail*/) {
    return false;
  }
  // The control that serves a development room: the one of the package's serving window.
  virtual TCustomRoomCtrl* ServingControl() { return nullptr; }
};

} // namespace qev::client
