// The status bar's panels in the system's status bar: its parts at the model's widths, each with
// the panel's text, which the window draws and screen readers read as the bar's texts.
#include "platform/ui/statusbar.h"
#include "platform/ui/win32_backend.h"
#include "platform/wide_text.h"

#include <commctrl.h>
#include <vector>

namespace qev::platform::ui::win32 {

void Win32FormPeer::SyncPanels(HWND window, const StatusBar& bar) {
  const std::vector<StatusBar::Panel>& panels = bar.Panels();
  // The system's parts end where the model's panels do, one after the other from the left.
  std::vector<int> edges;
  int right = 0;
  for (const StatusBar::Panel& panel : panels) {
    right += panel.Width;
    edges.push_back(right);
  }
  if (edges.empty()) {
    edges.push_back(-1); // one part over the bar, with no text: the system's bar has one
  }
  SendMessageW(window, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const std::wstring text = WideFromUtf8(panels[i].Text);
    SendMessageW(window, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (panels.empty()) {
    SendMessageW(window, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));
  }
}

} // namespace qev::platform::ui::win32
