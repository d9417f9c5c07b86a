// The report list view's rows and notifications.
#include "platform/ui/listview.h"

#include "platform/ui/listnav.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qev::platform::ui {

// Rows are heap objects held by raw pointer in fRows, created through Add and Insert and freed by
// Delete and Clear. Focus, selection and check marks are bits of a row's state, and ChangeState is
// the one path that alters them on an existing row: it asks OnItemChange, stores the bits, updates
// the tallies and tells the handler again. The tallies and position hints let ItemIndex,
// SelectedIndex and OthersHold answer without a scan in the common case. Key, character and mouse
// input is turned into a row index and passed to SetItemIndex or SetChecked.
int ListView::Add(std::uint64_t id, std::vector<std::string> columns) {
  Invalidate();
  auto row =
      std::make_unique<ListRow>(ListRow{id, std::move(columns), CheckBoxes ? LvisUnchecked : 0u});
  fRows.push_back(row.get());
  row.release();
  return Count() - 1;
}

ListView::~ListView() {
  Clear();
}

void ListView::Clear() {
  Invalidate();
  for (const ListRow* row : fRows) {
    delete row;
  }
  fRows.clear();
  // The hints may stay stale: with no holders FirstWith returns before it looks at them, and later
  // it checks range and state first.
  fFocusedRows = fSelectedRows = 0;
}

int ListView::Insert(int index, std::uint64_t id, std::vector<std::string> columns, void* data) {
  Invalidate();
  if (index < 0 || index > Count()) {
    return -1;
  }
  // The unique_ptr keeps ownership until the pointer is stored, so a throwing insert frees the row
  // instead of leaking it.
  auto row = std::make_unique<ListRow>(
      ListRow{id, std::move(columns), CheckBoxes ? LvisUnchecked : 0u, data});
  fRows.insert(fRows.begin() + index, row.get());
  row.release();
  // Rows from `index` on have moved up by one, so a remembered position there moves along; a hint
  // of -1 is below any valid index and stays.
  for (int* hint : {&fFocusedHint, &fSelectedHint}) {
    if (*hint >= index) {
      ++*hint;
    }
  }
  return index;
}

void ListView::SetRowColumns(int index, std::vector<std::string> columns) {
  if (index >= 0 && index < Count()) {
    fRows[static_cast<std::size_t>(index)]->columns = std::move(columns);
  }
}

void ListView::SetRowData(int index, void* data) {
  if (index >= 0 && index < Count()) {
    fRows[static_cast<std::size_t>(index)]->data = data;
  }
}

bool ListView::Selected(int index) const {
  return index >= 0 && index < Count() && (Row(index).state & LvisSelected) != 0;
}

void ListView::SetSelected(int index, bool selected) {
  Invalidate();
  if (index < 0 || index >= Count()) {
    return;
  }
  if (selected && !MultiSelect) {
    // The others lose their selection before this row gains it, and a refusal ends the call, so
    // the refusing row does not end up selected beside a new one. The loop stops as soon as the
    // tally shows no other holder.
    for (int i = 0; i < Count() && OthersHold(index, LvisSelected); ++i) {
      if (i != index && !ChangeState(i, LvisSelected, 0)) {
        return;
      }
    }
  }
  ChangeState(index, LvisSelected, selected ? LvisSelected : 0);
}

int ListView::SelectedIndex() const {
  return FirstWith(LvisSelected, fSelectedRows, fSelectedHint);
}

int ListView::FirstWith(unsigned state, int holders, int& hint) const {
  if (holders == 0) {
    return -1;
  }
  // The one row that holds the state is found again without a scan; with several the first one
  // counts, which only a scan finds.
  if (holders == 1 && hint >= 0 && hint < Count() &&
      (fRows[static_cast<std::size_t>(hint)]->state & state) != 0) {
    return hint;
  }
  for (int i = 0; i < Count(); ++i) {
    if (fRows[static_cast<std::size_t>(i)]->state & state) {
      hint = i;
      return i;
    }
  }
  return -1;
}

// Pass one flag at a time: with both, only the focus tally would be consulted. An index of -1 owns
// nothing, so every holder then counts as another.
bool ListView::OthersHold(int index, unsigned state) const {
  const int holders = (state & LvisFocused) != 0 ? fFocusedRows : fSelectedRows;
  const bool own =
      index >= 0 && index < Count() && (fRows[static_cast<std::size_t>(index)]->state & state) != 0;
  return holders - (own ? 1 : 0) > 0;
}

void ListView::SetFocused(int index, bool focused) {
  if (index >= 0 && index < Count()) {
    ChangeState(index, LvisFocused, focused ? LvisFocused : 0);
  }
}

void ListView::SelectAll() {
  Invalidate();
  if (!MultiSelect) {
    return;
  }
  for (int i = 0; i < Count(); ++i) {
    ChangeState(i, LvisSelected, LvisSelected);
  }
}

void ListView::ClearSelection() {
  Invalidate();
  for (int i = 0; i < Count(); ++i) {
    ChangeState(i, LvisSelected, 0);
  }
}

void ListView::DeleteSelected() {
  // Runs from the end, because a deletion shifts only the rows after it, which have been visited
  // already.
  for (int i = Count() - 1; i >= 0; --i) {
    if (Selected(i)) {
      Delete(i);
    }
  }
}

void ListView::Tally(unsigned state, int delta) {
  if (state & LvisFocused) {
    fFocusedRows += delta;
  }
  if (state & LvisSelected) {
    fSelectedRows += delta;
  }
}

void ListView::Delete(int index) {
  Invalidate();
  if (index < 0 || index >= Count()) {
    return;
  }
  const ListRow* gone = fRows[static_cast<std::size_t>(index)];
  // The row's bits leave the tallies while its state can still be read; no OnItemChange is sent
  // for a deleted row.
  Tally(gone->state, -1);
  fRows.erase(fRows.begin() + index);
  delete gone;
  for (int* hint : {&fFocusedHint, &fSelectedHint}) {
    if (*hint > index) {
      --*hint;
    }
  }
}

int ListView::IndexOfId(std::uint64_t id) const {
  for (int i = 0; i < Count(); ++i) {
    if (fRows[static_cast<std::size_t>(i)]->id == id) {
      return i;
    }
  }
  return -1;
}

int ListView::ItemIndex() const {
  return FirstWith(LvisFocused, fFocusedRows, fFocusedHint);
}

// Replaces the bits in `mask` with those of `value` and keeps the rest: state 0x1002 with mask
// 0x3000 and value 0x2000 becomes 0x2002. Returns false only when the handler refuses; a change
// that alters nothing succeeds silently. The index must be valid, as the callers ensure.
bool ListView::ChangeState(int index, unsigned mask, unsigned value) {
  ListRow& row = *fRows[static_cast<std::size_t>(index)];
  const unsigned newState = (row.state & ~mask) | (value & mask);
  if (newState == row.state) {
    return true;
  }
  const ItemChange changing{ItemNotify::Changing, index, row.id, row.state, newState};
  if (OnItemChange && !OnItemChange(*this, changing)) {
    return false;
  }
  const unsigned oldState = row.state;
  row.state = newState;
  // Bits present in both states cancel out. The tallies are settled before the "changed" call, so
  // a handler that asks for the focused or selected row gets the new answer.
  Tally(oldState, -1);
  Tally(newState, 1);
  if (newState & LvisFocused) {
    fFocusedHint = index;
  }
  if (newState & LvisSelected) {
    fSelectedHint = index;
  }
  if (OnItemChange) {
    OnItemChange(*this, {ItemNotify::Changed, index, row.id, oldState, newState});
  }
  return true;
}

void ListView::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) {
    return;
  }
  const int before = ItemIndex();
  // With multiple selection the other rows give up only the focus and keep their selection.
  const unsigned lose = MultiSelect ? LvisFocused : LvisFocused | LvisSelected;
  // The tallies say when no other row holds what it would lose: the rest needs no visit.
  auto othersToVisit = [&] {
    return OthersHold(index, LvisFocused) || (!MultiSelect && OthersHold(index, LvisSelected));
  };
  for (int i = 0; i < Count() && othersToVisit(); ++i) {
    if (i == index) {
      continue;
    }
    if (!ChangeState(i, lose, 0)) {
      return;
    }
  }
  // -1 ends here, after the other rows have lost their focus and, without multiple selection,
  // their selection.
  if (index < 0) {
    return;
  }
  ChangeState(index, LvisFocused | LvisSelected, LvisFocused | LvisSelected);
  if (Focused() && ItemIndex() != before) {
    OwnerForm().RaiseAccEvent(
        {AccEventKind::Focus, this,
         Row(index).columns.empty() ? std::string() : Row(index).columns.front()});
  }
}

bool ListView::Checked(int index) const {
  return index >= 0 && index < Count() && (Row(index).state & LvisChecked) != 0;
}

void ListView::SetChecked(int index, bool checked) {
  Invalidate();
  if (!CheckBoxes || index < 0 || index >= Count()) {
    return;
  }
  const bool before = Checked(index);
  // The mask covers both mark bits, so setting one clears the other. A row added while CheckBoxes
  // was off has neither until this call.
  ChangeState(index, LvisChecked | LvisUnchecked, checked ? LvisChecked : LvisUnchecked);
  // A handler may have refused the change, or made another of its own meanwhile: readers hear
  // the row's state as it is now, whenever it changed.
  if (Checked(index) != before) {
    AccEvent event{AccEventKind::StateChange, this, Checked(index) ? "checked" : "not checked"};
    event.item = index;
    OwnerForm().RaiseAccEvent(std::move(event));
  }
}

void ListView::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down || Count() == 0) {
    return;
  }
  const int current = ItemIndex();
  if (key == VkSpace) {
    if (current >= 0) {
      SetChecked(current, !Checked(current));
    }
    return;
  }
  // A height of 100 with 16-pixel rows gives a page of 6; NavigateList moves by one less, so Page
  // Down goes from row 2 to row 7.
  const int page = ItemHeight > 0 ? std::max(Bounds().height / ItemHeight, 1) : 1;
  if (const int target = NavigateList(key, current, Count(), page); target >= 0) {
    SetItemIndex(target);
  }
}

void ListView::Char(char32_t ch) {
  std::vector<std::string> captions;
  captions.reserve(fRows.size());
  for (const ListRow* held : fRows) {
    // A row without columns still adds an empty text, which never matches, so that positions in
    // `captions` equal row indexes.
    captions.push_back(held->columns.empty() ? std::string() : held->columns.front());
  }
  if (const int target = FindByFirstCharacter(captions, ItemIndex(), ch); target >= 0) {
    SetItemIndex(target);
  }
}

int ListView::RowAt(int y) const {
  // Negative values must be caught before the division, which rounds towards zero and would place
  // -5 in row 0.
  if (y < 0 || y >= Bounds().height || ItemHeight <= 0) {
    return -1;
  }
  const int row = y / ItemHeight;
  return row < Count() ? row : -1;
}

void ListView::DefaultMouse(const MouseEvent& event) {
  const int x = event.x - Bounds().left;
  const int row = RowAt(event.y - Bounds().top);
  if (event.action == MouseAction::Down) {
    SetFocus();
    if (row < 0) {
      return;
    }
    // The check box is the state image at the row's start, as wide as the row is high.
    if (CheckBoxes && x >= 0 && x < ItemHeight) {
      SetChecked(row, !Checked(row));
      // A press on the check box leaves the focus and selection among the rows as they were.
      return;
    }
    SetItemIndex(row);
    return;
  }
  if (event.action == MouseAction::Up && x >= 0 && x < Bounds().width && row >= 0) {
    Click();
  }
}

} // namespace qev::platform::ui
