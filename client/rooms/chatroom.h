// The window of chat rooms: the user room's, whose keys may also drive push-to-talk. The room
// sets the voice key handlers; the form hands them every key before its own handling, and a key
// they consume goes no further.
#pragma once

#include "client/rooms/userroom.h"

#include <functional>

namespace qev::client {

class TChatRoomForm : public TUserRoomForm {
public:
  explicit TChatRoomForm(TObject* aOwner = nullptr);
  std::u16string ClassName() const override { return u"TChatRoomForm"; }
  void FormDeactivate() override;

  // Push-to-talk: each gets the key and clears it to consume it; empty while none is bound.
  std::function<void(int&key)> OnVoiceKeyDown, OnVoiceKeyUp;
  // Runs before the form is deactivated (the room stops a recording).
  std::function<void()> OnDeactivate;
};

} // namespace qev::client
