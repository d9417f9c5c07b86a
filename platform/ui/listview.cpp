// The report list view's rows and notifications.
#include "platform/ui/listview.h"

namespace qev::platform::ui {

int ListView::Add(std::uint64_t id, std::vector<std::string> columns) {
  fRows.push_back({id, std::move(columns), CheckBoxes ? LvisUnchecked : 0u});
  return Count() - 1;
}

void ListView::Delete(int index) {
  if (index < 0 || index >= Count()) {
    return;
  }
  fRows.erase(fRows.begin() + index);
}

int ListView::IndexOfId(std::uint64_t id) const {
  for (int i = 0; i < Count(); ++i) {
    if (fRows[static_cast<std::size_t>(i)].id == id) {
      return i;
    }
  }
  return -1;
}

int ListView::ItemIndex() const {
  for (int i = 0; i < Count(); ++i) {
    if (fRows[static_cast<std::size_t>(i)].state & LvisFocused) {
      return i;
    }
  }
  return -1;
}

bool ListView::ChangeState(int index, unsigned mask, unsigned value) {
  ListRow& row = fRows[static_cast<std::size_t>(index)];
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
  for (int i = 0; i < Count(); ++i) {
    if (i == index) {
      continue;
    }
    const unsigned lose = MultiSelect ? LvisFocused : LvisFocused | LvisSelected;
    if (!ChangeState(i, lose, 0)) {
      return;
    }
  }
  if (index < 0) {
    return;
  }
  ChangeState(index, LvisFocused | LvisSelected, LvisFocused | LvisSelected);
  if (Focused() && ItemIndex() != before) {
    OwnerForm().Log().Add({AccEventKind::Focus, this, Row(index).columns.empty()
                                                          ? std::string()
                                                          : Row(index).columns.front()});
  }
}

bool ListView::Checked(int index) const {
  return index >= 0 && index < Count() && (Row(index).state & LvisChecked) != 0;
}

void ListView::SetChecked(int index, bool checked) {
  if (!CheckBoxes || index < 0 || index >= Count()) {
    return;
  }
  ChangeState(index, LvisChecked | LvisUnchecked, checked ? LvisChecked : LvisUnchecked);
}

void ListView::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down || Count() == 0) {
    return;
  }
  const int current = ItemIndex();
  if (key == VkDown) {
    SetItemIndex(current + 1 < Count() ? current + 1 : current);
    return;
  }
  if (key == VkUp) {
    SetItemIndex(current > 0 ? current - 1 : 0);
    return;
  }
  if (key == VkSpace && current >= 0) {
    SetChecked(current, !Checked(current));
  }
}

} // namespace qev::platform::ui
