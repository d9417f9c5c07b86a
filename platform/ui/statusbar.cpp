// The status bar's panels and the panel under a point.
#include "platform/ui/statusbar.h"

#include <algorithm>

namespace qev::platform::ui {

// Panels lie edge to edge from x = 0 and no position is stored: PanelAt and PanelRect add up the
// widths anew, so a changed width shifts all panels after it.
StatusBar::StatusBar(Form& form, Control* parent) : Control(form, parent, ControlKind::StatusBar) {}

void StatusBar::SetPanelWidths(const std::vector<int>& widths) {
  // Shrinking drops the last panels with their texts; growing adds panels with empty ones.
  fPanels.resize(widths.size());
  for (std::size_t i = 0; i < widths.size(); ++i) {
    fPanels[i].Width = std::max(widths[i], 0);
  }
  Invalidate();
}

bool StatusBar::SetPanelText(int index, std::string text) {
  if (index < 0 || static_cast<std::size_t>(index) >= fPanels.size()) {
    return false;
  }
  fPanels[static_cast<std::size_t>(index)].Text = std::move(text);
  Invalidate();
  return true;
}

int StatusBar::PanelAt(int x) const {
  int right = 0;
  for (std::size_t i = 0; i < fPanels.size(); ++i) {
    right += fPanels[i].Width;
    // A right edge belongs to the next panel: with widths 50 and 30, x = 49 hits panel 0 and x =
    // 50 panel 1.
    if (right > x) {
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(fPanels.size()) - 1;
}

Rect StatusBar::PanelRect(int index) const {
  int left = 0;
  for (int i = 0; i < index && static_cast<std::size_t>(i) < fPanels.size(); ++i) {
    left += fPanels[static_cast<std::size_t>(i)].Width;
  }
  // An index without a panel gets width 0.
  const int width = index >= 0 && static_cast<std::size_t>(index) < fPanels.size()
                        ? fPanels[static_cast<std::size_t>(index)].Width
                        : 0;
  return {left, 0, width, Bounds().height};
}

} // namespace qev::platform::ui
