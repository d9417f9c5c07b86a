// The single-column list of texts with optional objects, over a native list box that holds all
// of its state. Moving through it with the arrow keys is not taken for clicks; a change the user
// makes to the current item or the selection raises OnSelectItem, a script's write does not.
#pragma once

#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"

#include <string>
#include <vector>

namespace qev::platform::ui {
class ListBox;
}

namespace qev::client {

inline constexpr const char16_t* InvalidListBoxOwnerError =
    u"Invalid aOwner parameter for TListBox constructor!";

class TListBox : public TControl, public TFillableList {
public:
  TListBox(TObject* aOwner, std::u16string aName);
  ~TListBox() override;
  std::u16string ClassName() const override { return u"TListBox"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void setFocus() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;

  // Appends s untranslated; the result is its position.
  int32_t add(const std::u16string& s, TObject* o);
  // Appends every text translated by the interface's language, in one update.
  void addItems(const std::vector<std::u16string>& texts);
  // Outside the items: reads give empty, nil or false; writes and deletes are script errors.
  void deleteItem(int32_t index);
  void Clear();
  void SelectAll();
  void ClearSelection();
  void DeleteSelection();
  void beginUpdate();
  void endUpdate();
  std::u16string items(int32_t index) const;
  void Setitems(int32_t index, const std::u16string& text);
  TObject* objects(int32_t index) const;
  void Setobjects(int32_t index, TObject* object);
  bool selected(int32_t index) const;
  void Setselected(int32_t index, bool value);
  int32_t ItemIndex() const;
  // -1 clears; another position without an item is a script error. Raises nothing.
  void SetItemIndex(int value) override;
  int32_t Count() const;
  TListItemSelectMode selectMode() const;
  void SetselectMode(int32_t value);
  int32_t Columns() const;
  void SetColumns(int32_t value);

  platform::ui::ListBox& List() const;

  // The factory's filling (texts arrive translated).
  void BeginUpdate() override { beginUpdate(); }
  void EndUpdate() override { endUpdate(); }
  void AddItem(const std::u16string& text) override { add(text, nullptr); }

  TScriptEvent OnSelectItem;

private:
  void CheckItem(int32_t index) const;
  void UserChanged(bool click);
  void UpdateEventHooks() override;
};

// Registers TListBox with the engine.
void RegisterListBoxScript(THtScriptParser& engine);
// addlistbox for the container's handler: name, items, item index, minimum sizes.
THandlerFactory ListBoxFactory();

} // namespace qev::client
