/*
 * Puts the voice key handlers in front of the inherited key handling, and lets the room act before
 * the base form deactivates.
 */
#include "client/rooms/chatroom.h"

namespace qev::client {

TChatRoomForm::TChatRoomForm(TObject* aOwner) : TUserRoomForm(aOwner) {
  SetBounds({0, 0, 316, 239});
  Realign();
  // Moved out before OnKey is replaced, so the new handler can still call it.
  auto formKeys = std::move(OnKey);
  OnKey = [this, formKeys = std::move(formKeys)](platform::ui::Control& control, int& key,
                                                 platform::ui::KeyPhase phase) {
    const auto& voice = phase == platform::ui::KeyPhase::Down ? OnVoiceKeyDown : OnVoiceKeyUp;
    if (voice)
      voice(key);
    if (key != 0 && formKeys)
      formKeys(control, key, phase);
  };
}

void TChatRoomForm::FormDeactivate() {
  if (OnDeactivate)
    OnDeactivate();
  TUserRoomForm::FormDeactivate();
}

} // namespace qev::client
