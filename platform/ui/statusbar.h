// The status bar: panels of given widths from its left edge, each with a text, as the platform's
// status bar (msctls_statusbar32) keeps its parts. A screen reader reads every panel as a text of
// the bar. A click reaches the bar's OnMouse with the point; PanelAt tells which panel it hit.
#pragma once

#include "platform/ui/controls.h"

#include <string>
#include <vector>

namespace qev::platform::ui {

class StatusBar : public Control {
public:
  StatusBar(Form& form, Control* parent);

  struct Panel {
    int Width = 50;
    std::string Text;
  };
  const std::vector<Panel>& Panels() const { return fPanels; }
  // The panels anew, one for each width (a negative width counts as 0); a panel whose index
  // stays keeps its text.
  void SetPanelWidths(const std::vector<int>& widths);
  // False for an index without a panel.
  bool SetPanelText(int index, std::string text);
  // The first panel whose running total of widths passes x; the last panel when none does (a
  // click right of every panel); -1 without panels.
  int PanelAt(int x) const;
  // The panel's area in the bar's client coordinates: its widths from the left, the bar's height.
  Rect PanelRect(int index) const;

private:
  std::vector<Panel> fPanels;
};

} // namespace qev::platform::ui
