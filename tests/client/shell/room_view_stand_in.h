// A room window as the main window reads it (TMainRoomView), every answer set by the test: the
// room layers make the real ones.
#pragma once

#include "client/shell/Interf.main.h"

#include <cstdint>

namespace qev::client::testing {

class TStandInRoomView : public TMainRoomView {
public:
  explicit TStandInRoomView(TRoomKind kind, int64_t id = 0) : Kind(kind), Id(id) {}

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
  int64_t Id = 0;
  TRoomMode Mode = rmNew;
  bool Offline = false;
  bool Started = false;
  bool Playing = false;
  bool Manager = false;
  // The room's own user object; nil: none.
  TUser* Me = nullptr;
};

} // namespace qev::client::testing
