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
};

class ListView : public Control {
public:
  ListView(Form& form, Control* parent) : Control(form, parent, ControlKind::ListView) {}

  bool CheckBoxes = false;
  bool MultiSelect = false;
  // Told of every change; a "changing" handler returning false refuses it.
  std::function<bool(ListView&, const ItemChange&)> OnItemChange;

  int Add(std::uint64_t id, std::vector<std::string> columns);
  void Delete(int index);
  int Count() const { return static_cast<int>(fRows.size()); }
  const ListRow& Row(int index) const { return fRows.at(static_cast<std::size_t>(index)); }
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

  // The arrows, Home, End and the page keys move the focused row, a typed letter goes to the
  // next row whose caption starts with it; Space toggles the focused row's check mark.
  void DefaultKey(int key, KeyPhase phase) override;

protected:
  // A press on a row's check box toggles its mark; a press elsewhere on a row focuses and
  // selects it. The release is the platform's click of the list.
  void DefaultMouse(const MouseEvent& event) override;

private:
  bool ChangeState(int index, unsigned mask, unsigned value);

  std::vector<ListRow> fRows;
};

} // namespace qev::platform::ui
