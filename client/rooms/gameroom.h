// The window of game rooms: the game panel and, in the same place, the chat panel (one of the two
// shows), a one-panel status bar at the bottom that stays hidden until a text is shown there, and
// the action button in the bottom-right corner, which narrows the status bar while it shows.
#pragma once

#include "client/rooms/chatroom.h"

#include <functional>

namespace qev::platform::ui {
class PushButton;
}

namespace qev::client {

inline constexpr int GameFormWidth = 304;
inline constexpr int GameFormHeight = 236;
inline constexpr int ActionButtonWidth = 75;
inline constexpr int ActionButtonHeight = 25;

class TGameRoomForm : public TChatRoomForm {
public:
  explicit TGameRoomForm(TObject* aOwner = nullptr);
  std::u16string ClassName() const override { return u"TGameRoomForm"; }

  // The interface's container: the chat panel while it shows, else the game panel.
  platform::ui::Control* Container() override;
  void FormActivate() override;
  void FormDeactivate() override;
  void Realign() override;
  // The status bar and the action button laid out again (the button may have shown or gone).
  void RealignStatus();

  platform::ui::Control& MainPanel() { return mainPanel(); }
  platform::ui::Control& chatPanel() { return *fChatPanel; }
  platform::ui::PushButton& statusButton() { return *fStatusButton; }

  // Run when the form becomes active and after it was deactivated (the window saves an offline
  // game then).
  std::function<void()> OnActivate, OnSaveGame;

private:
  platform::ui::Control* fChatPanel = nullptr;
  platform::ui::PushButton* fStatusButton = nullptr;
};

} // namespace qev::client
