// The form of a room window: the room program's panel above a one-panel status bar of 19 pixels
// that stays hidden until the room shows a text there (the same layout as a dialog's window).
#pragma once

#include "client/shell/dialog.h"

namespace qev::client {

class TCustomRoomForm : public TDialogForm {
public:
  using TDialogForm::TDialogForm;
  std::u16string ClassName() const override { return u"TCustomRoomForm"; }
};

} // namespace qev::client
