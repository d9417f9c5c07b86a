// Native menus and actions: items with captions, shortcut codes, enabled, visible and checked
// states and a click handler, in nested lists; a form's menu bar and action list take the keys
// of their shortcuts before the focused control sees them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qev::platform::ui {

class MenuItem {
public:
  explicit MenuItem(std::string caption = {}, int shortCut = 0)
      : Caption(std::move(caption)), ShortCut(shortCut) {}

  std::string Caption;
  int ShortCut = 0;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  std::function<void(MenuItem&)> OnClick;

  // A child item (a submenu once it has one).
  MenuItem& Add(std::string caption, int shortCut = 0);
  // A child item at `index` (clamped to the list).
  MenuItem& Insert(int index, std::string caption, int shortCut = 0);
  // The position of a child item; -1 when it is not one.
  int IndexOf(const MenuItem* item) const;
  int Count() const { return static_cast<int>(fItems.size()); }
  MenuItem& Item(int index) const { return *fItems.at(static_cast<std::size_t>(index)); }
  void Delete(int index);
  void Clear() { fItems.clear(); }

  // What the menu shows: the caption, and a tab and the shortcut's text when it has one.
  std::string DisplayText() const;
  // The platform's click: the handler runs when the item is enabled. A hidden item is not shown,
  // but its key still clicks it.
  bool Click();
  // The enabled item below this one (depth first, inside enabled submenus, hidden or not) whose
  // shortcut is `shortCut`; null when none.
  MenuItem* FindShortCut(int shortCut);

private:
  std::vector<std::unique_ptr<MenuItem>> fItems;
};

// The entry a menu bar's walk moves to from `from` by `step` (+1 to the right, -1 to the left),
// wrapping at both ends, among the `count` entries that `takes` accepts (the visible ones, or the
// ones that open a menu while a menu is open); -1 when none but `from` is. From -1 the walk
// starts at the first (or, leftwards, the last) accepted entry.
int NextBarEntry(int count, int from, int step, const std::function<bool(int)>& takes);

// What a display shows of the items below `item`, nested: their texts and states. A display's
// own menu is filled again when this changes.
std::string MenuSignature(const MenuItem& item);

// A control's context menu: its items, and where it was last shown.
class PopupMenu : public MenuItem {
public:
  // Shows the menu at a screen point; a menu without items shows nothing.
  void Popup(int x, int y);
  int PopupCount = 0;
  int PopupX = 0, PopupY = 0;
  std::function<void(PopupMenu&)> OnPopup;
};

// Where an item sits below a menu's root: the positions of its parents and its own, and its
// caption. A menu a display shows keeps this, not the item: the program may rebuild its menu
// while the display's copy is open.
struct MenuPlace {
  std::vector<int> Path;
  std::string Caption;
};
// The item at `place` below `root` when it is still there under its caption; null otherwise.
MenuItem* FindMenuPlace(MenuItem& root, const MenuPlace& place);

// Fills `popup` with copies of the items below `source` (nested, with their states), each of
// whose choices clicks the item of `source` at the same place, found again when it is chosen: a
// window's menu opened as a pop-up. `source` must outlive the copies' clicks.
void MirrorMenu(PopupMenu& popup, MenuItem& source);

// An action of a form's action list: a command with a shortcut, not shown in a menu.
struct Action {
  std::string Caption;
  int ShortCut = 0;
  bool Enabled = true;
  std::function<void(Action&)> OnExecute;
};

} // namespace qev::platform::ui
