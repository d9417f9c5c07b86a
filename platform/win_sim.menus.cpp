// The simulated window system's menus: menu bars and pop-up menus as lists of items, a window's
// bar, and the user's choice of an item, which posts the item's command to the window as the
// system's menu loop does.
#include "platform/win_sim.h"

#include <algorithm>

namespace qev::platform {

namespace {

// A handle is the map key itself cast to a pointer type; it is converted back here and not
// dereferenced. A null handle becomes 0.
std::uintptr_t ToId(MenuHandle menu) {
  return reinterpret_cast<std::uintptr_t>(menu);
}
std::uintptr_t ToId(Hwnd window) {
  return reinterpret_cast<std::uintptr_t>(window);
}

// An item's text as the user reads it in its column, without the shortcuts after the tab.
std::string_view Caption(std::string_view text) {
  // Without a tab, find gives npos and substr keeps the whole text; "Open\tCtrl+O" gives "Open".
  return text.substr(0, text.find('\t'));
}

} // namespace

// Removes a menu and, depth first, the sub-menus its items open. The caller must hold fLock, as
// DestroyMenu and DeleteMenuItem do. An id that is no longer in fMenus is passed over.
void SimWindowSystem::DestroyMenuLocked(std::uintptr_t menu) {
  const auto found = fMenus.find(menu);
  if (found == fMenus.end()) {
    return;
  }
  // The items are moved out and the entry erased before the recursion, which erases further
  // entries of the same map. A menu reached again through its own sub-menus is then no longer
  // found, so the recursion ends.
  const std::vector<MenuItem> items = std::move(found->second.items);
  fMenus.erase(found);
  for (const MenuItem& item : items) {
    if (item.SubMenu != nullptr) {
      DestroyMenuLocked(ToId(item.SubMenu));
    }
  }
}

MenuHandle SimWindowSystem::GetMenu(Hwnd window) {
  std::lock_guard lock(fLock);
  const auto found = fWindowMenus.find(ToId(window));
  return found != fWindowMenus.end() ? reinterpret_cast<MenuHandle>(found->second) : nullptr;
}

bool SimWindowSystem::SetMenu(Hwnd window, MenuHandle menu) {
  std::lock_guard lock(fLock);
  // The window must exist, and so must the menu unless it is null, which takes the bar away. Only
  // the link changes: a menu replaced or taken off stays in fMenus until it is destroyed.
  if (!fWindows.contains(ToId(window)) || (menu != nullptr && !fMenus.contains(ToId(menu)))) {
    return false;
  }
  if (menu == nullptr) {
    fWindowMenus.erase(ToId(window));
  } else {
    fWindowMenus[ToId(window)] = ToId(menu);
  }
  return true;
}

MenuHandle SimWindowSystem::CreateMenuBar() {
  std::lock_guard lock(fLock);
  const std::uintptr_t id = fNextId++;
  // Indexing with a new id creates the entry, with no items yet. The bar flag is what makes
  // TrackPopupMenu refuse this menu.
  fMenus[id].bar = true;
  return reinterpret_cast<MenuHandle>(id);
}

MenuHandle SimWindowSystem::CreatePopupMenu() {
  std::lock_guard lock(fLock);
  const std::uintptr_t id = fNextId++;
  fMenus[id].bar = false;
  return reinterpret_cast<MenuHandle>(id);
}

bool SimWindowSystem::DestroyMenu(MenuHandle menu) {
  std::lock_guard lock(fLock);
  if (!fMenus.contains(ToId(menu))) {
    return false;
  }
  DestroyMenuLocked(ToId(menu));
  // A window whose bar was this menu loses it, so GetMenu answers null instead of a handle that no
  // longer exists.
  std::erase_if(fWindowMenus, [&](const auto& entry) { return entry.second == ToId(menu); });
  return true;
}

int SimWindowSystem::GetMenuItemCount(MenuHandle menu) {
  std::lock_guard lock(fLock);
  const auto found = fMenus.find(ToId(menu));
  // An unknown menu gives -1, which tells it apart from an existing menu without items, which
  // gives 0.
  return found != fMenus.end() ? static_cast<int>(found->second.items.size()) : -1;
}

std::optional<MenuItem> SimWindowSystem::GetMenuItem(MenuHandle menu, int position) {
  std::lock_guard lock(fLock);
  const auto found = fMenus.find(ToId(menu));
  // Positions count from zero: with three items, 0 to 2 are valid and 3 gives nothing. The item is
  // returned as a copy, so it stays usable after the lock is released.
  if (found == fMenus.end() || position < 0 ||
      static_cast<std::size_t>(position) >= found->second.items.size()) {
    return std::nullopt;
  }
  return found->second.items[static_cast<std::size_t>(position)];
}

bool SimWindowSystem::InsertMenuItemAt(MenuHandle menu, int position, const MenuItem& item) {
  std::lock_guard lock(fLock);
  const auto found = fMenus.find(ToId(menu));
  // A sub-menu has to be created before the item that opens it is inserted; an unknown handle is
  // refused and the menu stays unchanged.
  if (found == fMenus.end() || (item.SubMenu != nullptr && !fMenus.contains(ToId(item.SubMenu)))) {
    return false;
  }
  std::vector<MenuItem>& items = found->second.items;
  // A negative position appends, as the system's (an unsigned -1) does.
  const std::size_t at =
      position < 0 ? items.size() : std::min(static_cast<std::size_t>(position), items.size());
  // A position past the end is cut to the size: with two items, 1 inserts between them, while 5
  // becomes 2 and appends.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return true;
}

bool SimWindowSystem::DeleteMenuItem(MenuHandle menu, int position) {
  std::lock_guard lock(fLock);
  const auto found = fMenus.find(ToId(menu));
  if (found == fMenus.end() || position < 0 ||
      static_cast<std::size_t>(position) >= found->second.items.size()) {
    return false;
  }
  std::vector<MenuItem>& items = found->second.items;
  // The handle is read before the erase, which invalidates the item. The sub-menu is then
  // destroyed along with the item that opened it.
  const MenuHandle sub = items[static_cast<std::size_t>(position)].SubMenu;
  items.erase(items.begin() + position);
  if (sub != nullptr) {
    DestroyMenuLocked(ToId(sub));
  }
  return true;
}

bool SimWindowSystem::DrawMenuBar(Hwnd window) {
  std::lock_guard lock(fLock);
  if (!fWindowMenus.contains(ToId(window))) {
    return false;
  }
  // Nothing is drawn; the call is only counted for MenuBarDraws, and only while the window has a
  // bar.
  ++fMenuBarDraws[ToId(window)];
  return true;
}

bool SimWindowSystem::ChooseMenuItem(Hwnd window, const std::vector<std::string>& path) {
  std::uint32_t id = 0;
  {
    // The lock covers just the walk through the menus. It ends with this block, so the message
    // below is posted without fLock held.
    std::lock_guard lock(fLock);
    const auto bar = fWindowMenus.find(ToId(window));
    if (bar == fWindowMenus.end() || path.empty()) {
      return false;
    }
    std::uintptr_t menu = bar->second;
    for (std::size_t step = 0; step < path.size(); ++step) {
      const auto found = fMenus.find(menu);
      if (found == fMenus.end()) {
        return false;
      }
      const std::vector<MenuItem>& items = found->second.items;
      // The caption has to match exactly, apart from the shortcut text after the tab; among items
      // with equal captions the first wins.
      const auto item = std::find_if(items.begin(), items.end(), [&](const MenuItem& i) {
        return Caption(i.Text) == path[step];
      });
      if (item == items.end()) {
        return false;
      }
      const bool last = step + 1 == path.size();
      // Each step before the last must open a sub-menu, and the last must not. For the path
      // "File", "Open", the walk fails if "File" is a plain command or if "Open" leads to another
      // menu.
      if (last != (item->SubMenu == nullptr)) {
        return false;
      }
      menu = ToId(item->SubMenu);
      id = item->Id;
    }
  }
  // WM_COMMAND carries the item's identifier in the low word, with a high word of 0 for a menu. An
  // Id of 0x12345 would be posted as 0x2345.
  return PostWindowMessage(window, WmCommand, id & 0xFFFFu, 0);
}

// Does not wait for a user: it takes the next choice from the queue, records what was shown and
// returns the chosen item's Id, or 0 for none. An unknown menu or a bar is refused before the
// queue is touched, so the choice stays for the next pop-up.
std::uint32_t SimWindowSystem::TrackPopupMenu(MenuHandle menu, int x, int y, Hwnd owner) {
  std::lock_guard lock(fLock);
  const auto found = fMenus.find(ToId(menu));
  if (found == fMenus.end() || found->second.bar) {
    return 0;
  }
  PopupMenuShown shown{owner, x, y, {}, 0};
  for (const MenuItem& item : found->second.items) {
    shown.Texts.push_back(item.Text);
  }
  // Choices count from 1, so 2 picks items[1]. With an empty queue the 0 stands, and the menu
  // closes without a choice. A queued position that fits no item is used up all the same.
  int position = 0;
  if (!fPopupChoices.empty()) {
    position = fPopupChoices.front();
    fPopupChoices.pop_front();
  }
  const std::vector<MenuItem>& items = found->second.items;
  // An item that opens a sub-menu chooses nothing by itself.
  if (position >= 1 && static_cast<std::size_t>(position) <= items.size() &&
      items[static_cast<std::size_t>(position) - 1].SubMenu == nullptr) {
    shown.Chosen = items[static_cast<std::size_t>(position) - 1].Id;
  }
  // The pop-up is recorded even when nothing was chosen; Chosen is then 0.
  fPopupMenus.push_back(shown);
  return shown.Chosen;
}

// Must be called before the pop-up opens, as TrackPopupMenu does not wait. Choices are used in the
// order queued, one for each pop-up shown.
void SimWindowSystem::QueuePopupMenuChoice(int position) {
  std::lock_guard lock(fLock);
  fPopupChoices.push_back(position);
}

std::vector<SimWindowSystem::PopupMenuShown> SimWindowSystem::PopupMenus() const {
  std::lock_guard lock(fLock);
  return fPopupMenus;
}

std::vector<std::string> SimWindowSystem::MenuTexts(MenuHandle menu) const {
  std::lock_guard lock(fLock);
  std::vector<std::string> texts;
  if (const auto found = fMenus.find(ToId(menu)); found != fMenus.end()) {
    for (const MenuItem& item : found->second.items) {
      // The full text is given, including a shortcut after the tab. An unknown menu gives an empty
      // list, just as an empty menu does.
      texts.push_back(item.Text);
    }
  }
  return texts;
}

int SimWindowSystem::MenuBarDraws(Hwnd window) const {
  std::lock_guard lock(fLock);
  const auto found = fMenuBarDraws.find(ToId(window));
  return found != fMenuBarDraws.end() ? found->second : 0;
}

std::size_t SimWindowSystem::MenuCount() const {
  std::lock_guard lock(fLock);
  // Sub-menus are entries of their own: a bar with two pop-ups under it counts as 3.
  return fMenus.size();
}

} // namespace qev::platform
