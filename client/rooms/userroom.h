// The window of user rooms: the room program's panel above a status bar of 19 pixels that stays
// reserved while hidden, as every room window has it.
#pragma once

#include "client/rooms/customroom.h"

namespace qev::client {

class TUserRoomForm : public TCustomRoomForm {
public:
  using TCustomRoomForm::TCustomRoomForm;
  std::u16string ClassName() const override { return u"TUserRoomForm"; }
};

} // namespace qev::client
