#include "client/shell/dialog.h"

namespace qev::client {

namespace {
constexpr uint32_t DialogButtonFace = 0xF0F0F0;
}

TDialogForm::TDialogForm(TObject* aOwner) : TMirelForm(aOwner) {
  SetBounds({0, 0, 320, 240});
  SetFontSize(9); // Segoe UI of 12 pixels
  SetColor(DialogButtonFace);
  fMainPanel = &AddControl(*this, platform::ui::ControlKind::HostLayout);
  fMainPanel->SetBounds({0, 0, 320, 240 - DialogStatusBarHeight});
  fStatusBar = &Add<platform::ui::StatusBar>(*this);
  fStatusBar->SetBounds({0, 240 - DialogStatusBarHeight, 320, DialogStatusBarHeight});
  fStatusBar->SetPanelWidths({50});
  fStatusBar->SetVisible(false);
}

void TDialogForm::Realign() {
  TMirelForm::Realign();
  const platform::ui::Rect client = Bounds();
  fMainPanel->SetBounds({0, 0, client.width, client.height - DialogStatusBarHeight});
  fStatusBar->SetBounds(
      {0, client.height - DialogStatusBarHeight, client.width, DialogStatusBarHeight});
}

} // namespace qev::client
