/*
 * Builds a dialog's window and splits its height between a panel and the strip under it. The
 * strip's 19 pixels are left out of the panel whether or not the bar is visible, so showing a
 * status text never resizes the panel.
 */
#include "client/shell/dialog.h"

#include "client/cross_controls/funcs.h"
#include "common/utf.h"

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

std::u16string TDialogForm::StatusText() const {
  if (fStatusBar->Panels().empty())
    return {};
  return common::Utf8ToUtf16(fStatusBar->Panels().front().Text);
}

bool TDialogForm::ShowStatusText(const std::u16string& text) {
  // The text goes in untrimmed, and trimming decides only the visibility: " a " shows the bar,
  // while " " hides it and returns false.
  fStatusBar->SetPanelText(0, common::Utf16ToUtf8(text));
  const bool visible = !TrimmedView(text).empty();
  fStatusBar->SetVisible(visible);
  return visible;
}

} // namespace qev::client
