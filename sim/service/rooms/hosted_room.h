// One room the test service hosts: the client's own room data and control of the room's kind,
// served by a host that has no participant and shows nothing, and the room program assembled
// with the package's serving-side texts, run by the client's script engine with the globals a
// serving room window binds. The host is the program's "self" as the serving window is: a headless
// interface that owns the game data (cards dealt and dice rolled here) and holds the room timers.
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Interf.customroom.program.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/RoomHost.h"
#include "client/shell/Interf.custom.h"
#include "sim/service/rooms/run_bound.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qev::client {
class THtScriptParser;
}

namespace qev::sim {

// What a hosted room is made of: its kind ("rcus", "ruse", "rcha" or "rgam"), the package's
// texts by name ("control.pas", "inc/main.pas"), the script name and the texts "info" gives.
struct HostedRoomPackage {
  std::u16string Kind;
  std::u16string Name; // the package's name: the room's interface id is kind + "_" + name
  std::map<std::u16string, std::u16string> Texts;
  std::u16string ScriptName = u"main";
  std::u16string Title;
  std::u16string Description;
};

// A push the control flushed: the line and the keys of its addressees, in the order made.
struct HostedPush {
  std::u16string Line;
  std::vector<std::u16string> Keys;
};

class THostedRoom final : public client::TCustomInterf,
                          public client::TRoomHost,
                          public client::TGameRoomCtrlHost,
                          public client::TGameRoomHost {
public:
  // The room is made and started; Error() says why it cannot serve when the program fails.
  // `owner`: the headless panel every hosted room sits in; `ui` the rooms' UI runtime; `bound`
  // (none: unbounded) halts a run of the program that goes on too long.
  THostedRoom(client::TObject* owner, platform::ui::UiRuntime& ui, HostedRoomPackage package,
              uint32_t id, RunBound* bound = nullptr);
  ~THostedRoom() override;
  std::u16string ClassName() const override { return u"THostedRoom"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // Empty when the room serves; else what went wrong as the "err:" text's reason.
  const std::u16string& Error() const { return fError; }

  // A request of the participant `key` (the user id as text), in the user's language.
  std::u16string Request(const std::u16string& language, const std::u16string& name,
                         const std::vector<client::Variant>& params, const std::u16string& key);
  // Hands the control's buffered pushes on now, with those a timer of the program made.
  std::vector<HostedPush> TakePushes();
  std::vector<std::u16string> TakeCommands();
  // The errors of the room's program and data since the last call ("<what>: <text>").
  std::vector<std::u16string> TakeErrors();

  uint32_t Id() const { return fId; }
  client::TCustomRoomConfig& Data() { return *fRoom; }
  client::TCustomRoomCtrl& Control() { return *fControl; }
  client::TGameRoomCtrl* GameControl() const;
  bool IsGame() const { return fPackage.Kind == u"rgam"; }
  // The room program (or the control) asked to close the room.
  bool CloseAsked() const { return fCloseAsked; }
  // A run of the program went past its bound and was halted: the room serves no more (its data
  // may be halfway through a change) and is to be closed.
  bool Halted() const { return fHalted; }

  // --- TRoomHost ---
  using client::TCustomInterf::Title;
  // The host serves the room: it is the room's serving side, whoever manages the room.
  bool IsManager() override { return true; }
  client::TCustomRoomConfig* Room() override { return fRoom.get(); }
  std::u16string Title() override { return fPackage.Title; }
  std::u16string Description() override { return fPackage.Description; }
  bool TextExists(std::u16string_view name) override;
  std::vector<std::u16string> TextNamesStartingWith(std::u16string_view prefix) override;
  std::u16string InterfIDStr() override { return fInterfId; }
  uint64_t InterfaceNumber() override { return fId; }
  bool UserPrivateExists() override { return fHooks.UserPrivateExists; }
  bool UserPublicExists() override { return fUserPublicExists; }
  uint32_t ConfigVersion() override { return 0; }
  void ReportScriptError(const std::u16string& tag, const std::u16string& text) override;
  void timeOutEvent(client::THtScriptParser& sender, bool before) override;
  client::THtScriptParser* RoomScript() override { return fProgram.get(); }
  void RegisterGameDataParams() override;
  void ResetGameDataStatus() override;
  void ClearGameData() override;
  void GameDataLoaded() override;
  void QueuePrepare() override;
  void Push(const std::u16string& line, const std::u16string& users,
            const std::u16string& sender) override;
  void CommandExecute(const std::u16string& command) override;
  platform::ui::UiRuntime* RoomUi() override { return &fUi; }
  std::u16string Language() override { return u"en"; }
  void Close(bool force) override;

  // --- TGameRoomCtrlHost ---
  bool TurnRoutineExists() override { return fGameHooks.TurnExists; }

  // --- TGameRoomHost ---
  bool PlayerPrivateExists() override { return fGameHooks.PlayerPrivateExists; }
  bool GiveUpHookExists() override { return fGameHooks.GiveUpExists; }

  // What the program binds on its "self" (the serving window's events), never fired here: the
  // service has no window whose routines they are.
  client::TScriptEvent onDone, onSynchronized, onStart, onOver;

private:
  void MakeRoom();
  bool RunProgram();
  bool ProgramUnit(const std::u16string& unitName, std::u16string& text);
  void StartRoom();
  // Sets of game data made after the data was done take part from now on.
  void JoinNewGameDataSets();
  // Runs `work`, a run of the program, under the bound; false when it was halted.
  template <class Work> bool Bounded(Work&& work);
  // The bound halted a run: the room serves no more.
  void RunHalted();

  platform::ui::UiRuntime& fUi;
  HostedRoomPackage fPackage;
  uint32_t fId;
  std::u16string fInterfId;
  std::unique_ptr<client::TCustomRoomConfig> fRoom;
  std::unique_ptr<client::TCustomRoomCtrl> fControl;
  std::unique_ptr<client::THtScriptParser> fProgram;
  std::vector<std::u16string> fIncludes;
  client::TRoomHookFlags fHooks;
  client::TGameHookFlags fGameHooks;
  bool fUserPublicExists = false;
  bool fDoneRun = false;
  bool fCloseAsked = false;
  RunBound* fBound;
  // The run of a program timer under way, watched from its start to its end.
  std::unique_ptr<RunBound::Watch> fTimerRun;
  bool fHalted = false;
  std::u16string fError;
  std::vector<HostedPush> fPushes;
  std::vector<std::u16string> fCommands;
  std::vector<std::u16string> fErrors;
};

// The script class of hosted rooms (once per process, after the client's units).
void RegisterHostedRoomScript();

} // namespace qev::sim
