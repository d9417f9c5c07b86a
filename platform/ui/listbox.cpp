// The list box's items, selection styles, keys and mouse.
#include "platform/ui/listbox.h"

#include "platform/ui/listnav.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>

namespace qev::platform::ui {

int ListBox::Add(std::string text, void* data) {
  return Insert(Count(), std::move(text), data);
}

int ListBox::Insert(int index, std::string text, void* data) {
  Invalidate();
  if (index < 0 || index > Count()) {
    return -1;
  }
  fItems.insert(fItems.begin() + index, ListBoxItem{std::move(text), data, false});
  // The caret and the anchor stay with their items: with the caret at 2, an insertion at 1 or 2
  // moves it to 3, and one at 3 leaves it. A -1 stays -1, as the index is not negative here.
  if (fItemIndex >= index) {
    ++fItemIndex;
  }
  if (fAnchor >= index) {
    ++fAnchor;
  }
  return index;
}

bool ListBox::Delete(int index) {
  Invalidate();
  if (!Valid(index)) {
    return false;
  }
  fItems.erase(fItems.begin() + index);
  // A caret on the deleted item is lost, one further down follows its item: from 5 to 4 when 3 is
  // deleted. The anchor goes by the same rule.
  if (index == fItemIndex) {
    fItemIndex = -1;
  } else if (index < fItemIndex) {
    --fItemIndex;
  }
  if (index == fAnchor) {
    fAnchor = -1;
  } else if (index < fAnchor) {
    --fAnchor;
  }
  return true;
}

void ListBox::Clear() {
  Invalidate();
  fItems.clear();
  fItemIndex = -1;
  fAnchor = -1;
}

std::string ListBox::Text(int index) const {
  return Valid(index) ? Item(index).text : std::string();
}

bool ListBox::SetText(int index, std::string text) {
  Invalidate();
  if (!Valid(index)) {
    return false;
  }
  fItems[static_cast<std::size_t>(index)].text = std::move(text);
  return true;
}

// Null may mean an index out of range as well as an item stored without data.
void* ListBox::Data(int index) const {
  return Valid(index) ? Item(index).data : nullptr;
}

bool ListBox::SetData(int index, void* data) {
  if (!Valid(index)) {
    return false;
  }
  fItems[static_cast<std::size_t>(index)].data = data;
  return true;
}

bool ListBox::Selected(int index) const {
  return Valid(index) && Item(index).selected;
}

bool ListBox::SetSelected(int index, bool selected) {
  Invalidate();
  if (!Valid(index)) {
    return false;
  }
  // Selecting an item here deselects the others and takes the caret along, while deselecting
  // leaves the caret where it is. In the other styles just the item's own flag changes.
  if (fSelection == ListSelection::Single) {
    if (selected) {
      SelectOnly(index);
      MoveCaret(index);
    } else {
      fItems[static_cast<std::size_t>(index)].selected = false;
    }
    return true;
  }
  fItems[static_cast<std::size_t>(index)].selected = selected;
  return true;
}

int ListBox::SelectedCount() const {
  return static_cast<int>(
      std::count_if(fItems.begin(), fItems.end(), [](const ListBoxItem& i) { return i.selected; }));
}

void ListBox::SelectAll() {
  Invalidate();
  if (fSelection == ListSelection::Single) {
    return;
  }
  for (ListBoxItem& item : fItems) {
    item.selected = true;
  }
}

void ListBox::ClearSelection() {
  Invalidate();
  for (ListBoxItem& item : fItems) {
    item.selected = false;
  }
}

void ListBox::DeleteSelected() {
  // Goes from the end, so that a deletion shifts only items already looked at. With 1 and 2
  // selected, deleting 2 first leaves 1 in its place.
  for (int i = Count() - 1; i >= 0; --i) {
    if (Selected(i)) {
      Delete(i);
    }
  }
}

bool ListBox::SetItemIndex(int index) {
  // Takes the caret away, and in single selection the selected item with it.
  if (index == -1) {
    if (fSelection == ListSelection::Single) {
      ClearSelection();
    }
    fItemIndex = -1;
    return true;
  }
  if (!Valid(index)) {
    return false;
  }
  if (fSelection == ListSelection::Single) {
    SelectOnly(index);
  }
  MoveCaret(index);
  return true;
}

void ListBox::SetSelection(ListSelection selection) {
  Invalidate();
  fSelection = selection;
  if (selection == ListSelection::Single) {
    // Read before the selection is cleared. Of several selected items only the caret's stays
    // selected, and it is false for a caret of -1, so the index below is valid.
    const bool current = Selected(fItemIndex);
    ClearSelection();
    if (current) {
      fItems[static_cast<std::size_t>(fItemIndex)].selected = true;
    }
  }
}

int ListBox::RowsPerPage() const {
  // A row cut off at the bottom is not counted: a height of 100 with items of 16 gives 6. The
  // least is 1, so that a page is never empty.
  return ItemHeight > 0 ? std::max(Bounds().height / ItemHeight, 1) : 1;
}

int ListBox::ColumnWidth() const {
  return Columns > 0 ? Bounds().width / Columns : Bounds().width;
}

int ListBox::ItemAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Bounds().width || y >= Bounds().height || ItemHeight <= 0) {
    return -1;
  }
  int index = y / ItemHeight;
  if (Columns > 0) {
    const int width = ColumnWidth();
    // Items fill a column downwards before the next begins: with 6 rows and columns 50 wide, a
    // point at x = 60 in row 2 is item 2 + 1 * 6 = 8.
    index += (width > 0 ? x / width : 0) * RowsPerPage();
  }
  return Valid(index) ? index : -1;
}

void ListBox::EndUpdate() {
  if (fUpdating > 0) {
    --fUpdating;
  }
}

// Leaves the selection alone. Screen readers hear of the move only while the list has the focus,
// and not when the caret is already there.
void ListBox::MoveCaret(int index) {
  if (index == fItemIndex) {
    return;
  }
  fItemIndex = index;
  if (Focused() && Valid(index)) {
    OwnerForm().RaiseAccEvent({AccEventKind::Focus, this, Text(index)});
  }
}

void ListBox::SelectOnly(int index) {
  for (int i = 0; i < Count(); ++i) {
    fItems[static_cast<std::size_t>(i)].selected = i == index;
  }
  // The next range made with Shift starts from here.
  fAnchor = index;
}

void ListBox::SelectRange(int from, int to) {
  // Without an anchor the range is the target alone. The anchor itself is not moved, so ranges
  // turn about it: from anchor 3, going to 5 selects 3 to 5, and then going to 1 selects 1 to 3.
  if (from < 0) {
    from = to;
  }
  const auto [low, high] = std::minmax(from, to);
  for (int i = 0; i < Count(); ++i) {
    fItems[static_cast<std::size_t>(i)].selected = i >= low && i <= high;
  }
}

std::vector<std::string> ListBox::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(fItems.size());
  for (const ListBoxItem& item : fItems) {
    texts.push_back(item.text);
  }
  return texts;
}

std::vector<bool> ListBox::SelectedFlags() const {
  std::vector<bool> flags;
  flags.reserve(fItems.size());
  for (const ListBoxItem& item : fItems) {
    flags.push_back(item.selected);
  }
  return flags;
}

// `before` comes from SelectedFlags and must have a flag for every item, so none may be added in
// between. Changed is called once, however many flags differ.
bool ListBox::TellIfChanged(const std::vector<bool>& before) {
  for (int i = 0; i < Count(); ++i) {
    if (fItems[static_cast<std::size_t>(i)].selected != before[static_cast<std::size_t>(i)]) {
      Changed();
      return true;
    }
  }
  return false;
}

void ListBox::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down || Count() == 0) {
    return;
  }
  const int modifiers = OwnerForm().KeyModifiers();
  const bool ctrl = (modifiers & ScCtrl) != 0;
  if (key == VkSpace) {
    if (!Valid(fItemIndex)) {
      return;
    }
    const std::vector<bool> before = SelectedFlags();
    ListBoxItem& current = fItems[static_cast<std::size_t>(fItemIndex)];
    // Space toggles the caret's item in multiple selection, and in extended selection with Ctrl.
    // Otherwise it selects that item alone, which tells nothing if it already was the only one.
    if (fSelection == ListSelection::Multiple || (fSelection == ListSelection::Extended && ctrl)) {
      current.selected = !current.selected;
      fAnchor = fItemIndex;
    } else {
      SelectOnly(fItemIndex);
    }
    TellIfChanged(before);
    return;
  }

  int target;
  if (Columns > 0 && (key == VkLeft || key == VkRight)) {
    const int rows = RowsPerPage();
    // Left and Right go one column over, which is a column's rows in the index: with 6 rows, Left
    // from 8 goes to 2, and from 3 it stops at 0. No caret counts as item 0.
    target = std::clamp(std::max(fItemIndex, 0) + (key == VkLeft ? -rows : rows), 0, Count() - 1);
  } else {
    target = NavigateList(key, fItemIndex, Count(), RowsPerPage());
  }
  UserMove(target, modifiers);
}

void ListBox::Char(char32_t ch) {
  // The Shift that typed a capital letter makes no range.
  UserMove(FindByFirstCharacter(Texts(), fItemIndex, ch), 0);
}

// Shared by the keys and typed characters; a negative target means no move. In multiple selection
// only the caret moves, and so it does in extended selection with Ctrl and no Shift.
void ListBox::UserMove(int target, int modifiers) {
  if (target < 0) {
    return;
  }
  const bool shift = (modifiers & ScShift) != 0;
  const bool ctrl = (modifiers & ScCtrl) != 0;
  const std::vector<bool> before = SelectedFlags();
  switch (fSelection) {
  case ListSelection::Single:
    SelectOnly(target);
    break;
  case ListSelection::Multiple:
    break;
  case ListSelection::Extended:
    if (shift) {
      SelectRange(fAnchor, target);
    } else if (!ctrl) {
      SelectOnly(target);
    }
    break;
  }
  const int caretBefore = fItemIndex;
  MoveCaret(target);
  // OnCaretMove is for a move that left the selection as it was, such as Ctrl with an arrow in
  // extended selection. If the selection changed, Changed has been called instead.
  if (!TellIfChanged(before) && fItemIndex != caretBefore && OnCaretMove) {
    OnCaretMove(*this);
  }
}

void ListBox::DefaultMouse(const MouseEvent& event) {
  if (event.action != MouseAction::Down) {
    return;
  }
  // Done before the item is looked up, so a press on the blank part of the list takes the focus
  // too.
  SetFocus();
  // ItemAt counts from the list's own corner.
  const int index = ItemAt(event.x - Bounds().left, event.y - Bounds().top);
  if (index < 0) {
    return;
  }
  // A plain press: it toggles the item in multiple selection and selects only it otherwise.
  ListBoxItem& item = fItems[static_cast<std::size_t>(index)];
  if (fSelection == ListSelection::Multiple) {
    item.selected = !item.selected;
    fAnchor = index;
  } else {
    SelectOnly(index);
  }
  MoveCaret(index);
  // Told for every press on an item, even if the selection stays the same, unlike moves by key.
  Changed();
}

} // namespace qev::platform::ui
