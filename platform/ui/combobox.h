// The drop-down list (a combo box whose text is always one of its items): a list of texts and
// the selected one. Closed, the arrows, Home, End, the page keys and a typed letter change the
// selection at once; F4 or Alt with an arrow opens the list, where Enter keeps the selection and
// Escape goes back to the one it had when it opened. A change made by the user is told through
// OnChange; the accessible value is the selected text.
#pragma once

#include "platform/ui/controls.h"

#include <string>
#include <vector>

namespace qev::platform::ui {

class ComboBox : public Control {
public:
  ComboBox(Form& form, Control* parent) : Control(form, parent, ControlKind::ComboBox) {}

  // Appends; the new item's position.
  int Add(std::string text);
  // Before the item at `index` (the end when index equals Count); -1 when out of range.
  int Insert(int index, std::string text);
  // False when there is no such item. The selection stays on its item, or goes when it was
  // the deleted one.
  bool Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  const std::vector<std::string>& Items() const { return fItems; }
  // Empty for a position without an item.
  std::string Item(int index) const;
  bool SetItem(int index, std::string text);

  int ItemIndex() const { return fItemIndex; }
  // Selects from code (no OnChange). -1, or a position without an item, clears the selection
  // and gives false for the latter.
  bool SetItemIndex(int index);
  std::string SelectedText() const { return Item(fItemIndex); }

  // Bracket many changes of the list (the platform stops redrawing it meanwhile).
  void BeginUpdate() { ++fUpdating; }
  void EndUpdate();
  bool Updating() const { return fUpdating > 0; }

  bool DroppedDown() const { return fDroppedDown; }
  void SetDroppedDown(bool dropped);
  // How many items the open list shows: the page of Page Up and Page Down.
  int DropDownCount = 8;

  void DefaultKey(int key, KeyPhase phase) override;
  // A typed character selects the next item that starts with it.
  void Char(char32_t ch) override;
  bool WantsKey(int key) const override;

private:
  void Select(int index); // selection by code, with the accessible value
  void UserSelect(int index);

  std::vector<std::string> fItems;
  int fItemIndex = -1;
  int fUpdating = 0;
  bool fDroppedDown = false;
  int fIndexWhenDropped = -1;
};

} // namespace qev::platform::ui
