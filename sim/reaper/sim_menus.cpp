// REAPER's menu bar, built in the process's window system.
#include "sim/reaper/sim_menus.h"

#include "sim/reaper/sim_actions.h"

namespace qev::sim {

namespace {

// A popup row: its caption and the command id stored with it. Text does not own its characters, so
// it must point at something that outlives the row, as the string literals below do.
struct MenuAction {
  const char* Text;
  std::uint32_t Command;
};

struct TopMenu {
  const char* Title;
  std::vector<MenuAction> Actions;
};

// Builds a fresh list on each call. The caption list and the real bar both come from here, so a
// position in one is the same position in the other.
std::vector<TopMenu> ReaperMenus(bool extensionsMenu) {
  std::vector<TopMenu> menus = {
      {"File", {{"New project", 40023}, {"Save project", 40026}}},
      {"Edit", {{"Undo", 40029}, {"Redo", 40030}}},
      {"View", {{"Mixer", 40078}}},
      {"Insert", {{"Marker", 40157}}},
      {"Item", {{"Item properties...", 41589}}},
      {"Track", {{"Insert new track", 40001}}},
      {"Options", {{"Metronome enabled", 40364}}},
      {"Actions", {{"Show action list...", 40605}}},
      {"Help", {{"About REAPER", 40044}}},
  };
  if (extensionsMenu) {
    // "Help" is the last entry, so end() - 1 places the new menu just before it: "Extensions"
    // takes position 8 and "Help" moves from 8 to 9.
    menus.insert(menus.end() - 1, TopMenu{"Extensions", {}});
  }
  return menus;
}

} // namespace

std::vector<std::string> ReaperMenuTitles(bool extensionsMenu) {
  std::vector<std::string> titles;
  for (const TopMenu& menu : ReaperMenus(extensionsMenu)) {
    titles.emplace_back(menu.Title);
  }
  return titles;
}

bool BuildReaperMenuBar(platform::Hwnd mainWindow, bool extensionsMenu) {
  platform::WindowSystem& windows = platform::Windows();
  const platform::MenuHandle bar = windows.CreateMenuBar();
  if (bar == nullptr) {
    return false;
  }
  int position = 0;
  for (const TopMenu& top : ReaperMenus(extensionsMenu)) {
    const platform::MenuHandle popup = windows.CreatePopupMenu();
    int item = 0;
    // Each popup is filled before it is hung in the bar. "Extensions" has no actions, so its popup
    // starts empty.
    for (const MenuAction& action : top.Actions) {
      (void)windows.InsertMenuItemAt(popup, item++, {action.Text, action.Command, nullptr, 0});
    }
    (void)windows.InsertMenuItemAt(bar, position++, {top.Title, 0, popup, 0});
  }
  if (extensionsMenu) {
    (void)RegisterNamedCommand(ExtensionsMenuCommand);
  }
  return windows.SetMenu(mainWindow, bar);
}

} // namespace qev::sim
