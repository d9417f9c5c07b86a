// REAPER's menu bar in the simulated REAPER: its top-level menus in REAPER's order, so that a
// position in the bar means what it means in REAPER, each holding a few of REAPER's actions.
#pragma once

#include "platform/win.h"

#include <string>
#include <vector>

namespace qev::sim {

// The captions of the top-level menus, in order. "Extensions" stands before "Help" when an
// extension that adds that menu is loaded.
std::vector<std::string> ReaperMenuTitles(bool extensionsMenu);

// Gives REAPER's main window its menu bar; false when the window system has no menus.
bool BuildReaperMenuBar(platform::Hwnd mainWindow, bool extensionsMenu);

// The named command of the extension that adds the "Extensions" menu, without the leading "_".
inline constexpr const char* ExtensionsMenuCommand = "S&M_SELFX1";

} // namespace qev::sim
