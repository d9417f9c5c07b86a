// The report list view: rows with 64-bit identities, a caption and column texts, optional check
// boxes, single or multiple selection, and the platform's item-change notifications in its own
// order (for each row: "changing", which may refuse, then "changed"; the row that loses a state
// before the row that gains it).
#pragma once

#include "platform/ui/controls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qev::platform::ui {

// Item states as the platform numbers them; the check mark is the state image (1 clear, 2 set).
inline constexpr unsigned LvisFocused = 0x0001;
inline constexpr unsigned LvisSelected = 0x0002;
inline constexpr unsigned LvisUnchecked = 0x1000;
inline constexpr unsigned LvisChecked = 0x2000;

enum class ItemNotify { Changing, Changed };

struct ItemChange {
  ItemNotify notify;
  int index;
  std::uint64_t id;
  unsigned oldState;
  unsigned newState;
};

struct ListRow {
  std::uint64_t id = 0;
  std::vector<std::string> columns; // the first is the caption
  unsigned state = 0;
  void* data = nullptr; // the caller's; the list never owns it
};

// A column of the report: its header caption and its width in pixels.
struct ListColumn {
  std::string caption;
  int width = 0;
};

class ListView : public Control {
public:
  ListView(Form& form, Control* parent) : Control(form, parent, ControlKind::ListView) {}
  ~ListView() override;

  bool CheckBoxes = false;
  bool MultiSelect = false;
  // What readers are told of the list, after its name and role, while it has no rows (its own
  // description, when it has one, stands instead): a reader says nothing of an empty list's
  // size, where it says a full one's.
  std::string EmptyDescription;
  // Told of every change; a "changing" handler returning false refuses it.
  std::function<bool(ListView&, const ItemChange&)> OnItemChange;

  int Add(std::uint64_t id, std::vector<std::string> columns);
  // Before the row at `index` (the end when index equals Count); -1 when out of range.
  int Insert(int index, std::uint64_t id, std::vector<std::string> columns, void* data = nullptr);
  void Delete(int index);
  void Clear();
  // The texts and the caller's value of a row; nothing for a position without a row.
  void SetRowColumns(int index, std::vector<std::string> columns);
  void SetRowData(int index, void* data);

  // The report's columns and whether their headers show.
  std::vector<ListColumn> Columns{ListColumn{}};
  bool ShowColumnHeaders = false;

  bool Selected(int index) const;
  // From code, told like any other change; without multiple selection selecting a row clears
  // the others' selection.
  void SetSelected(int index, bool selected);
  // The first selected row, -1 for none.
  int SelectedIndex() const;
  void SetFocused(int index, bool focused);
  void SelectAll(); // nothing without multiple selection
  void ClearSelection();
  void DeleteSelected();

  void BeginUpdate() { ++fUpdating; }
  void EndUpdate() { fUpdating = fUpdating > 0 ? fUpdating - 1 : 0; }
  bool Updating() const { return fUpdating > 0; }
  int Count() const { return static_cast<int>(fRows.size()); }
  const ListRow& Row(int index) const { return *fRows.at(static_cast<std::size_t>(index)); }
  int IndexOfId(std::uint64_t id) const;

  // The focused row, -1 for none.
  int ItemIndex() const;
  // Focuses and selects the row (and, without multiple selection, clears the others).
  void SetItemIndex(int index);
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);

  // The height of a row in pixels; the rows start at the top (the column headers are the
  // toolkit's own).
  int ItemHeight = 16;
  // The row under a point of the list's client area; -1 for none.
  int RowAt(int y) const;

  // The arrows, Home, End and the page keys move the focused row; Space toggles the focused
  // row's check mark.
  void DefaultKey(int key, KeyPhase phase) override;
  // A typed character goes to the next row whose caption starts with it.
  void Char(char32_t ch) override;

protected:
  // A press on a row's check box toggles its mark; a press elsewhere on a row focuses and
  // selects it. The release is the platform's click of the list.
  void DefaultMouse(const MouseEvent& event) override;

private:
  bool ChangeState(int index, unsigned mask, unsigned value);

  // Counts of the rows that have the state, so that finding none takes no scan.
  void Tally(unsigned state, int delta);
  // The first row with the state; `hint` remembers where it was last seen.
  int FirstWith(unsigned state, int holders, int& hint) const;
  // A row other than `index` has the state (focused or selected).
  bool OthersHold(int index, unsigned state) const;

  // Each row on its own, owned here: deleting or inserting one in a long list moves plain
  // pointers in one block, not rows one by one.
  std::vector<ListRow*> fRows;
  int fUpdating = 0;
  int fFocusedRows = 0;
  int fSelectedRows = 0;
  mutable int fFocusedHint = -1;
  mutable int fSelectedHint = -1;
};

} // namespace qev::platform::ui
