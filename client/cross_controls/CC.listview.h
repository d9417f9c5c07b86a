// The multi-column list: a native report list whose rows carry a caption, column texts, an
// object, a check mark or selection, a stable identity and a free script value per row position.
// The friend list, the chat history and the rooms' lists are made of it. The list keeps its own
// current row, which follows the native notifications and decides what deleting a row leaves.
#pragma once

#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qev::platform::ui {
class ListView;
struct ItemChange;
} // namespace qev::platform::ui

namespace qev::client {

inline constexpr const char16_t* InvalidListViewOwnerError =
    u"Invalid aOwner parameter for TListView constructor!";
inline constexpr const char16_t* ListIndexError = u"List index out of bounds";
// Row values beyond this position are refused: a script cannot grow the list without bound.
inline constexpr int32_t MaxRowValuePosition = 1 << 20;

class TListView : public TControl, public TFillableList {
public:
  TListView(TObject* aOwner, std::u16string aName);
  ~TListView() override;
  std::u16string ClassName() const override { return u"TListView"; }
  bool InheritsFrom(std::u16string_view className) const override;

  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  void Click() override;
  void setFocus() override;
  bool UpdateBounds() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;
  void SetDescription(const std::u16string& value) override;
  // Passes the native click on to the detector.
  virtual void objClickRelay();

  // --- Columns ---
  void addColumns(const std::vector<std::u16string>& texts);
  int32_t countColumns() const;
  double columnFlexGrow(int32_t column) const;
  void SetcolumnFlexGrow(int32_t column, double value);
  int32_t columnMinWidth(int32_t column) const;
  void SetcolumnMinWidth(int32_t column, int32_t value);
  int32_t columnMaxWidth(int32_t column) const;
  void SetcolumnMaxWidth(int32_t column, int32_t value);

  // --- Rows ---
  int32_t addItem(const Variant& value, TObject* object);
  int32_t addValues(const std::vector<Variant>& values, TObject* object);
  int32_t insertRow(int32_t position, const std::vector<Variant>& values, TObject* object);
  void addItems(const std::vector<Variant>& values);
  void addLines(const std::vector<std::u16string>& lines);
  void deleteRow(int32_t index);
  void Exchange(int32_t a, int32_t b);
  void Clear();
  void SelectAll();
  void ClearSelection();
  void DeleteSelection();
  void beginUpdate();
  void endUpdate();
  void focusUpdate();
  void doFocusItem();
  int32_t UidToIndex(int64_t uid) const;
  int32_t indexOfObject(const TObject* object) const;
  int32_t Count() const;

  int32_t ItemIndex() const { return fItemIndex; }
  // Row v becomes the selected and focused row; a negative v deselects; the value is stored.
  void SetItemIndex(int value) override;
  // Outside the rows: reads give empty, false, nil or 0; writes are script errors.
  std::u16string items(int32_t row) const;
  void Setitems(int32_t row, const std::u16string& text);
  bool selected(int32_t row) const;
  void Setselected(int32_t row, bool value);
  TObject* objects(int32_t row) const;
  void Setobjects(int32_t row, TObject* object);
  int64_t uids(int32_t row) const;
  std::vector<std::u16string> subitems(int32_t row) const;
  std::u16string subitem(int32_t row, int32_t k) const;
  // Sub-item k := text with every "|" as "\"; k must be one of the row's sub-items.
  void SetSubItem(int32_t row, int32_t k, const std::u16string& text);
  // Sub-items from 0 replaced in place; no more than the row has.
  void SetSubItems(int32_t row, const std::vector<std::u16string>& texts);

  Variant variables(int32_t row) const;
  void Setvariables(int32_t row, const Variant& value);

  TListItemSelectMode selectMode() const;
  void SetselectMode(int32_t value);
  const std::u16string& Caption() const { return fCaption; }
  void SetCaption(const std::u16string& value);

  platform::ui::ListView& List() const;

  // The factory's filling.
  void BeginUpdate() override { beginUpdate(); }
  void EndUpdate() override { endUpdate(); }
  void AddItem(const std::u16string& text) override { addItem(Variant(text), nullptr); }

  TScriptEvent OnFocusItem, OnSelectItem, OnDeleteItem;

private:
  bool ItemChanged(const platform::ui::ItemChange& change);
  void RefreshCurrentRow();
  void UpdateEventHooks() override;
  void AddColumnNode();
  TFlexBox* ColumnNode(int32_t column) const;
  bool Alive() const;
  void CheckRow(int32_t row) const;
  std::vector<std::string> RowTexts(const std::vector<Variant>& values) const;
  std::u16string Translate(const std::u16string& key) const;

  int32_t fItemIndex = -1;
  std::u16string fCaption;
  std::vector<Variant> fVariables;
  uint64_t fNextUid = 1;
  bool fReleasePending = false;
  // Check marks being changed from code rather than by the user.
  int fCodeWrites = 0;
  // Identities to positions, rebuilt after a change other than appending.
  mutable std::unordered_map<uint64_t, int32_t> fUidIndex;
  mutable bool fUidIndexValid = true;
};

// Registers TListView with the engine.
void RegisterListViewScript(THtScriptParser& engine);
// addlistview for the container's handler: name, columns, rows, item index, minimum sizes.
THandlerFactory ListViewFactory();

} // namespace qev::client
