/*
 * Stacks the game and chat panels over one area above the status strip and runs the room's hooks
 * around activation. Container() follows the chat panel's visibility at each call. After the
 * action button shows or hides, RealignStatus() must run, as the bar's width is computed there.
 */
#include "client/rooms/gameroom.h"

#include "platform/ui/controls.h"

namespace qev::client {

TGameRoomForm::TGameRoomForm(TObject* aOwner) : TChatRoomForm(aOwner) {
  // Both controls must exist before Realign(), which dereferences them.
  fChatPanel = &AddControl(*this, platform::ui::ControlKind::HostLayout);
  fChatPanel->SetVisible(false);
  fStatusButton = &Add<platform::ui::PushButton>(*this);
  fStatusButton->SetVisible(false);
  SetBounds({0, 0, GameFormWidth, GameFormHeight});
  Realign();
}

platform::ui::Control* TGameRoomForm::Container() {
  return fChatPanel->Visible() ? fChatPanel : &mainPanel();
}

void TGameRoomForm::FormActivate() {
  if (!Activated() && OnActivate)
    OnActivate();
  TChatRoomForm::FormActivate();
}

void TGameRoomForm::FormDeactivate() {
  if (!Activated())
    return;
  TChatRoomForm::FormDeactivate();
  if (OnSaveGame)
    OnSaveGame();
}

void TGameRoomForm::Realign() {
  TChatRoomForm::Realign();
  const platform::ui::Rect client = Bounds();
  const platform::ui::Rect panels{0, 0, client.width, client.height - DialogStatusBarHeight};
  mainPanel().SetBounds(panels);
  fChatPanel->SetBounds(panels);
  RealignStatus();
}

void TGameRoomForm::RealignStatus() {
  const platform::ui::Rect client = Bounds();
  // At a client width of 304, a visible button leaves the bar 229 wide; hidden, the bar gets all
  // 304.
  const int buttonWidth = fStatusButton->Visible() ? ActionButtonWidth : 0;
  statusBar().SetBounds({0, client.height - DialogStatusBarHeight, client.width - buttonWidth,
                         DialogStatusBarHeight});
  fStatusButton->SetBounds({client.width - ActionButtonWidth, client.height - ActionButtonHeight,
                            ActionButtonWidth, ActionButtonHeight});
}

} // namespace qev::client
