// A room window as the room layers will make it, for the main window's tests and fuzz target:
// what the main window reads of it is set by the caller.
#pragma once

#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.main.h"

#include <string>

namespace qev::client::testing {

class TStandInRoom : public TGuiInterf, public TMainRoomView {
public:
  // Its id is the kind and the name; its unique id adds the room id.
  TStandInRoom(TMirelForm& form, std::u16string id, TRoomKind kind, std::u16string roomIdText)
      : TGuiInterf(form, std::move(id)), Kind(kind), fRoomIdText(std::move(roomIdText)) {}
  bool GetinterfInitialized() const override { return Ready; }
  std::u16string GetuniqueID() const override { return InterfIDStr() + u"_" + fRoomIdText; }

  TRoomKind RoomKind() const override { return Kind; }
  TRoomMode RoomMode() const override { return Mode; }
  int64_t ServerRoomId() const override { return Id; }
  bool Development() const override { return false; }
  bool BaseParamsDone() const override { return true; }
  bool OfflineParam() const override { return false; }
  bool RestoredFromSave() const override { return false; }
  TUser* RoomMe() override { return Me; }
  TUser* ConnectedUser(uint32_t) override { return nullptr; }
  bool OfflineGame() const override { return Offline; }
  bool GameStarted() const override { return Started; }
  bool MePlaying() const override { return Playing; }
  bool MeManager() const override { return Manager; }

  TRoomKind Kind;
  TRoomMode Mode = rmNew;
  int64_t Id = 0;
  bool Ready = true;
  bool Offline = false;
  bool Started = false;
  bool Playing = false;
  bool Manager = false;
  // The room's own user object; nil: none.
  TUser* Me = nullptr;

private:
  std::u16string fRoomIdText;
};

} // namespace qev::client::testing
