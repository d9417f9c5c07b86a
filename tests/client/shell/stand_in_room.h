// A room window as the room layers will make it, for the main window's tests and fuzz target:
// what the main window reads of it is set by the caller.
#pragma once

#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.main.h"
#include "tests/client/shell/room_view_stand_in.h"

#include <string>

namespace qev::client::testing {

class TStandInRoom : public TGuiInterf, public TStandInRoomView {
public:
  // Its id is the kind and the name; its unique id adds the room id.
  TStandInRoom(TMirelForm& form, std::u16string id, TRoomKind kind, std::u16string roomIdText)
      : TGuiInterf(form, std::move(id)), TStandInRoomView(kind),
        fRoomIdText(std::move(roomIdText)) {}
  bool GetinterfInitialized() const override { return Ready; }
  std::u16string GetuniqueID() const override { return InterfIDStr() + u"_" + fRoomIdText; }

  bool Ready = true;

private:
  std::u16string fRoomIdText;
};

} // namespace qev::client::testing
