// The list box: items with a text, a pointer-sized value of the caller's and a selected flag,
// the current item (the caret), and the platform's three selection styles. In one column the
// arrows step through the items; with several columns Left and Right move a column. A change of
// the selection by the user (keys or mouse) is told through OnChange, which is the list box's
// own notification of it (what a form library reports as the list's click), and is told for
// every mouse press on an item, also the selected one. While the list box has the focus, a new
// current item is a focus event with the item's text, which is what a screen reader reads.
#pragma once

#include "platform/ui/controls.h"

#include <functional>
#include <string>
#include <vector>

namespace qev::platform::ui {

enum class ListSelection {
  Single,   // one selected item, which is the current one
  Multiple, // Space turns the current item's selection on and off; the arrows only move
  Extended, // the arrows select the item they reach; Shift extends, Ctrl moves only
};

struct ListBoxItem {
  std::string text;
  void* data = nullptr; // the caller's; the list box never owns it
  bool selected = false;
};

class ListBox : public Control {
public:
  ListBox(Form& form, Control* parent) : Control(form, parent, ControlKind::ListBox) {}

  int Add(std::string text, void* data = nullptr);
  // Before the item at `index` (the end when index equals Count); -1 when out of range.
  int Insert(int index, std::string text, void* data = nullptr);
  // False when there is no such item.
  bool Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  const ListBoxItem& Item(int index) const { return fItems.at(static_cast<std::size_t>(index)); }
  // Empty, null and false for a position without an item.
  std::string Text(int index) const;
  bool SetText(int index, std::string text);
  void* Data(int index) const;
  bool SetData(int index, void* data);
  bool Selected(int index) const;
  // From code, no OnChange. In single selection selecting an item makes it the current one and
  // clears the others; false for a position without an item.
  bool SetSelected(int index, bool selected);
  int SelectedCount() const;
  void SelectAll(); // nothing in single selection, as the platform refuses it there
  void ClearSelection();
  void DeleteSelected();

  // The current item, -1 for none.
  int ItemIndex() const { return fItemIndex; }
  // From code, no OnChange. In single selection it selects the item (-1 clears the selection);
  // otherwise it only moves the caret. False for a position without an item.
  bool SetItemIndex(int index);

  ListSelection Selection() const { return fSelection; }
  // A change of style keeps at most the current item selected in single selection.
  void SetSelection(ListSelection selection);
  // 0 lays the items out in one column; n > 0 in columns of the list's height, n of them in its
  // width.
  int Columns = 0;
  // The height of a row in pixels.
  int ItemHeight = 16;
  // Rows in view: the page of Page Up and Page Down, and a column's length.
  int RowsPerPage() const;
  // The item under a point of the list's client area; -1 for none.
  int ItemAt(int x, int y) const;

  void BeginUpdate() { ++fUpdating; }
  void EndUpdate();
  bool Updating() const { return fUpdating > 0; }

  // Told when a key moved the current item without changing the selection (OnChange tells
  // the rest).
  std::function<void(ListBox&)> OnCaretMove;

  void DefaultKey(int key, KeyPhase phase) override;
  // A typed character moves to the next item that starts with it, as an arrow would.
  void Char(char32_t ch) override;

protected:
  void DefaultMouse(const MouseEvent& event) override;

private:
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  void MoveCaret(int index);
  void SelectOnly(int index);
  void SelectRange(int from, int to);
  std::vector<std::string> Texts() const;
  std::vector<bool> SelectedFlags() const;
  // Tells OnChange when the selection differs from `before`; true when it did.
  bool TellIfChanged(const std::vector<bool>& before);
  // A key's or a typed character's move of the current item to `target` (-1: none), selecting as
  // the selection style and the modifiers (ScShift, ScCtrl) say.
  void UserMove(int target, int modifiers);
  int ColumnWidth() const;

  std::vector<ListBoxItem> fItems;
  int fItemIndex = -1;
  int fAnchor = -1; // where a Shift range starts in extended selection
  ListSelection fSelection = ListSelection::Single;
  int fUpdating = 0;
};

} // namespace qev::platform::ui
