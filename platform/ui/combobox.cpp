// The drop-down list's items, selection and keys.
#include "platform/ui/combobox.h"

#include "platform/ui/listnav.h"

namespace qev::platform::ui {

// Keeps a list of texts and one selected index in step, and tells code's choices from the user's.
// Selections from code go through Select, which sets the index and the accessible value; keys and
// typed characters go through UserSelect, which adds Changed and so OnChange. An index of -1 means
// no selection, and inserting or deleting items shifts or clears the index.
int ComboBox::Add(std::string text) {
  return Insert(Count(), std::move(text));
}

int ComboBox::Insert(int index, std::string text) {
  Invalidate();
  if (index < 0 || index > Count()) {
    return -1;
  }
  fItems.insert(fItems.begin() + index, std::move(text));
  // With item 2 selected, an insert at 1 makes the index 3; with nothing selected, -1 is below any
  // valid position and stays.
  if (fItemIndex >= index) {
    ++fItemIndex;
  }
  return index;
}

bool ComboBox::Delete(int index) {
  Invalidate();
  if (index < 0 || index >= Count()) {
    return false;
  }
  fItems.erase(fItems.begin() + index);
  if (index == fItemIndex) {
    Select(-1);
  } else if (index < fItemIndex) {
    --fItemIndex;
  }
  return true;
}

void ComboBox::Clear() {
  Invalidate();
  fItems.clear();
  Select(-1);
}

std::string ComboBox::Item(int index) const {
  return index >= 0 && index < Count() ? fItems[static_cast<std::size_t>(index)] : std::string();
}

bool ComboBox::SetItem(int index, std::string text) {
  if (index < 0 || index >= Count()) {
    return false;
  }
  fItems[static_cast<std::size_t>(index)] = std::move(text);
  if (index == fItemIndex) {
    SetAccValue(SelectedText());
  }
  return true;
}

bool ComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) {
    Select(-1);
    return false;
  }
  Select(index);
  return true;
}

void ComboBox::EndUpdate() {
  if (fUpdating > 0) {
    --fUpdating;
  }
}

void ComboBox::Select(int index) {
  fItemIndex = index;
  // An unchanged text is not told again, since SetAccValue itself makes no comparison.
  if (SelectedText() != Accessible().value) {
    SetAccValue(SelectedText());
  }
}

void ComboBox::UserSelect(int index) {
  // Choosing the selected item again, or finding none, raises no OnChange.
  if (index < 0 || index == fItemIndex) {
    return;
  }
  Select(index);
  Changed();
}

void ComboBox::SetDroppedDown(bool dropped) {
  Invalidate();
  if (dropped == fDroppedDown) {
    return;
  }
  fDroppedDown = dropped;
  fIndexWhenDropped = fItemIndex;
}

bool ComboBox::WantsKey(int key) const {
  return DropDownTakes(fDroppedDown, key);
}

void ComboBox::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down) {
    return;
  }
  if (TogglesDropDown(key, OwnerForm().KeyModifiers())) {
    SetDroppedDown(!fDroppedDown);
    return;
  }
  if (fDroppedDown && key == VkReturn) {
    SetDroppedDown(false);
    return;
  }
  if (fDroppedDown && key == VkEscape) {
    // SetDroppedDown overwrites fIndexWhenDropped on closing too, so the old index is read first.
    const int restore = fIndexWhenDropped;
    SetDroppedDown(false);
    if (restore >= 0 && restore < Count()) {
      UserSelect(restore);
    }
    return;
  }
  UserSelect(NavigateList(key, fItemIndex, Count(), DropDownCount));
}

void ComboBox::Char(char32_t ch) {
  UserSelect(FindByFirstCharacter(fItems, fItemIndex, ch));
}

} // namespace qev::platform::ui
