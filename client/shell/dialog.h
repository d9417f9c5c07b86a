// The window of a script dialog: a panel that holds the dialog's interface and, below it, a
// one-panel status bar that stays hidden until the dialog announces something there.
#pragma once

#include "client/shell/mirel_form.h"
#include "platform/ui/statusbar.h"

namespace qev::client {

inline constexpr int DialogStatusBarHeight = 19;

class TDialogForm : public TMirelForm {
public:
  explicit TDialogForm(TObject* aOwner = nullptr);
  std::u16string ClassName() const override { return u"TDialogForm"; }

  platform::ui::Control* Container() override { return fMainPanel; }
  void Realign() override;

  platform::ui::Control& mainPanel() { return *fMainPanel; }
  platform::ui::StatusBar& statusBar() { return *fStatusBar; }
  // The status bar's text; a text that is blank once trimmed hides the bar. True when shown.
  std::u16string StatusText() const;
  bool ShowStatusText(const std::u16string& text);

private:
  platform::ui::Control* fMainPanel = nullptr;
  platform::ui::StatusBar* fStatusBar = nullptr;
};

} // namespace qev::client
