// The drop-down choice: a list of texts of which one is chosen. Every write of ItemIndex raises
// onChanged, as does a choice of the user's.
#pragma once

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"

#include <string>
#include <vector>

namespace qev::platform::ui {
class ComboBox;
}

namespace qev::client {

inline constexpr const char16_t* InvalidComboBoxOwnerError =
    u"Invalid aOwner parameter for TComboBox constructor!";

class TComboBox : public TControl, public TFillableList {
public:
  TComboBox(TObject* aOwner, std::u16string aName);
  ~TComboBox() override;
  std::u16string ClassName() const override { return u"TComboBox"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  void setFocus() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;

  // Appends s untranslated; the result is its position.
  int32_t add(const std::u16string& s);
  // Appends every text translated by the interface's language, in one update.
  void addItems(const std::vector<std::u16string>& texts);
  // Outside the items: reads give empty; writes and deletes are script errors.
  void deleteItem(int32_t index);
  void Clear();
  void beginUpdate();
  void endUpdate();
  std::u16string items(int32_t index) const;
  void Setitems(int32_t index, const std::u16string& text);
  int32_t Count() const;
  int32_t ItemIndex() const;
  // Selects the item (-1: none), then raises onChanged, also when nothing changed.
  void SetItemIndex(int value) override;
  platform::ui::ComboBox& Combo() const;

  void BeginUpdate() override { beginUpdate(); }
  void EndUpdate() override { endUpdate(); }
  void AddItem(const std::u16string& text) override { add(text); }

  TScriptEvent onChanged;

private:
  void CheckItem(int32_t index) const;

  bool fAutosize = true;
};

// Registers TComboBox with the engine.
void RegisterComboBoxScript(THtScriptParser& engine);
// addcombobox for the container's handler: name, items, item index.
THandlerFactory ComboBoxFactory();

} // namespace qev::client
