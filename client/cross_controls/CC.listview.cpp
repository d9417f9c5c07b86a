// The list view: construction, columns on flex nodes, rows with "|" and "\" in their texts, the
// current row as the native notifications move it, deleting, exchanging and the row values.
#include "client/cross_controls/CC.listview.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"
#include "platform/ui/listview.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

// Wraps a native list view whose rows, texts and checks live in the native control, and adds a
// stored current row, a lazily rebuilt map from uid to position, values per row and one flex node
// per column. Native changes come in through ItemChanged, which raises the focus and selection
// events; writes of checks from code raise fCodeWrites around them so that no click is skipped on
// their account. New rows pass through insertRow, which keeps the uid map right or marks it stale.
// Columns and flex nodes must stay in step by position, since UpdateBounds copies the widths
// across by index.
std::u16string Replaced(std::u16string text, char16_t from, char16_t to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string ToNative(const std::u16string& text) {
  return common::Utf16ToUtf8(text);
}

std::u16string FromNative(const std::string& text) {
  return common::Utf8ToUtf16(text);
}

// Callers index a container right after their range test, so they depend on this call not
// returning.
[[noreturn]] void IndexError(int32_t index) {
  RaiseScriptError(std::u16string(ListIndexError) + u" (" +
                   common::Utf8ToUtf16(std::to_string(index)) + u")");
}

// NaN is caught first because lround gives no defined result for it. Halves round away from zero:
// 12.5 becomes 13.
int32_t Rounded(float value) {
  return std::isnan(value) ? 0 : static_cast<int32_t>(std::lround(value));
}

} // namespace

TListView::TListView(TObject* aOwner, std::u16string aName) : TControl(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidListViewOwnerError);
  auto& list = parent.OwnerForm().Add<platform::ui::ListView>(parent);
  // Everything below that uses List() needs this to have run, including SetselectMode and
  // UpdateEventHooks.
  SetObj(&list);
  // A list without an interface to speak its language says nothing of its emptiness.
  if (std::u16string empty = WidgetTranslate(*this, u"list_empty"); empty != u"list_empty")
    list.EmptyDescription = ToNative(empty);
  list.OnItemChange = [this](platform::ui::ListView&, const platform::ui::ItemChange& change) {
    return ItemChanged(change);
  };
  SetselectMode(siSingle);
  UpdateEventHooks();
  // The columns share the list's width side by side.
  FlexBox()->SetFlexDirection(TFlexDirection::Row);
  // The node for the column the list starts with; addColumns only retitles that column and adds
  // nodes for further ones.
  AddColumnNode();
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
}

// onDestroy is raised while the native list can still be used by its handler, and is then cleared
// so it cannot be raised again. OnItemChange captures this, so it is detached before the object
// goes.
TListView::~TListView() {
  onDestroy.AsNotifyEvent(*this);
  onDestroy.Clear();
  if (Obj())
    List().OnItemChange = nullptr;
}

bool TListView::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TListView") || TControl::InheritsFrom(className);
}

platform::ui::ListView& TListView::List() const {
  return *static_cast<platform::ui::ListView*>(Obj());
}

// Stricter than the test in doFocusItem: without an interface, or before it is initialised,
// OnSelectItem stays silent while OnFocusItem is still raised.
bool TListView::Alive() const {
  return fInterf && fInterf->interfInitialized() && !fInterf->Destroyed();
}

void TListView::CheckRow(int32_t row) const {
  if (row < 0 || row >= Count())
    IndexError(row);
}

// --- Native notifications and the current row -------------------------------------------------

bool TListView::ItemChanged(const platform::ui::ItemChange& change) {
  if (change.notify == platform::ui::ItemNotify::Changing)
    return true;
  // The exclusive or leaves only the bits that differ. A row that was selected and is now selected
  // and focused yields the focused bit alone, so neither branch below runs for it.
  const unsigned changed = change.oldState ^ change.newState;
  if (changed == 0)
    return true;
  fItemIndex = change.index;
  if (changed & platform::ui::LvisSelected) {
    const int32_t before = fItemIndex;
    fItemIndex = change.index;
    const bool became = (change.newState & platform::ui::LvisSelected) != 0;
    // Losing the selection also counts as a focus event when the native list still has this row as
    // its current one.
    if (became || List().ItemIndex() == change.index)
      doFocusItem();
    if (Alive())
      OnSelectItem.AsNotifyEvent(*this);
    fItemIndex = before;
  }
  if (changed & (platform::ui::LvisChecked | platform::ui::LvisUnchecked)) {
    if (!(change.newState & platform::ui::LvisFocused))
      List().SetFocused(change.index, true);
    // In this mode the check boxes are the selection, as selected() shows, so a changed check is
    // reported as a changed selection.
    if (selectMode() == siExtended && Alive())
      OnSelectItem.AsNotifyEvent(*this);
    // The native click that goes with a press on a row's check box is not a click. A change
    // made from code has no click with it, and would swallow the user's next one.
    if (fCodeWrites == 0)
      SetSkipClick(true);
  }
  return true;
}

void TListView::doFocusItem() {
  if (!(fInterf && fInterf->Destroyed()))
    OnFocusItem.AsNotifyEvent(*this);
}

// Brings the stored row in line with the native selection after rows have gone. If 3 was stored
// and nothing is selected now, -1 is stored first and OnFocusItem raised once; if both agree,
// nothing is raised.
void TListView::RefreshCurrentRow() {
  const int32_t current = List().SelectedIndex();
  if (current != fItemIndex) {
    fItemIndex = current;
    doFocusItem();
  }
}

// A negative value deselects the selected row. A value at or beyond Count() leaves the native list
// alone but is stored all the same, so code that uses fItemIndex as a row must test it against
// Count(), as Click does.
void TListView::SetItemIndex(int value) {
  if (value >= 0 && value < Count()) {
    List().SetItemIndex(value);
  } else if (value < 0) {
    if (const int32_t selected = List().SelectedIndex(); selected >= 0)
      List().SetSelected(selected, false);
  }
  // Stored after the native change, whose notifications move the stored index on the way.
  fItemIndex = value;
}

// --- Columns ------------------------------------------------------------------------------------

void TListView::AddColumnNode() {
  auto node = TFlexBox::Create();
  node->SetPositionType(TPositionType::Relative);
  node->SetFlexDirection(TFlexDirection::Row);
  node->SetAlignSelf(TAlign::Stretch);
  node->SetJustifyContent(TJustify::SpaceEvenly);
  // Equal growth shares the width evenly: three columns without limits in a list 300 wide get 100
  // each.
  node->SetFlexGrow(1);
  FlexBox()->Add(std::move(node));
}

// A column's number is its node's position among the children. The null for an unknown column is
// what makes the width accessors read 0 and ignore writes.
TFlexBox* TListView::ColumnNode(int32_t column) const {
  if (column < 0 || column >= FlexBox()->ChildCount())
    return nullptr;
  return &FlexBox()->GetChild(column);
}

// The first text names the column that is already there, and only the others append. On a new
// list, two texts therefore give two columns and one more node. The early return protects front()
// from an empty vector.
void TListView::addColumns(const std::vector<std::u16string>& texts) {
  if (texts.empty())
    return;
  auto& columns = List().Columns;
  columns.front().caption = ToNative(WidgetTranslate(*this, texts.front()));
  for (size_t i = 1; i < texts.size(); ++i) {
    columns.push_back(
        {texts[i].empty() ? std::string() : ToNative(WidgetTranslate(*this, texts[i])), 0});
    AddColumnNode();
  }
  // The first caption alone decides: an empty first text hides the header row even if later
  // columns have captions.
  List().ShowColumnHeaders = !columns.front().caption.empty();
}

int32_t TListView::countColumns() const {
  return static_cast<int32_t>(List().Columns.size());
}

double TListView::columnFlexGrow(int32_t column) const {
  const TFlexBox* node = ColumnNode(column);
  return node ? node->GetFlexGrow() : 0;
}

void TListView::SetcolumnFlexGrow(int32_t column, double value) {
  if (TFlexBox* node = ColumnNode(column))
    node->SetFlexGrow(static_cast<float>(value));
}

int32_t TListView::columnMinWidth(int32_t column) const {
  const TFlexBox* node = ColumnNode(column);
  return node ? Rounded(node->GetMinWidth()) : 0;
}

void TListView::SetcolumnMinWidth(int32_t column, int32_t value) {
  if (TFlexBox* node = ColumnNode(column))
    node->SetMinWidth(static_cast<float>(value));
}

int32_t TListView::columnMaxWidth(int32_t column) const {
  const TFlexBox* node = ColumnNode(column);
  return node ? Rounded(node->GetMaxWidth()) : 0;
}

void TListView::SetcolumnMaxWidth(int32_t column, int32_t value) {
  if (TFlexBox* node = ColumnNode(column))
    node->SetMaxWidth(static_cast<float>(value));
}

// The base call comes first because it brings the layout up to date; only then do the nodes hold
// the widths that the native columns take over.
bool TListView::UpdateBounds() {
  const bool result = TControl::UpdateBounds();
  auto& columns = List().Columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if (const TFlexBox* node = ColumnNode(static_cast<int32_t>(i)))
      columns[i].width = Rounded(node->LayoutWidth());
  return result;
}

// --- Rows ---------------------------------------------------------------------------------------

std::vector<std::string> TListView::RowTexts(const std::vector<Variant>& values) const {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  // Bars become backslashes in every column here, and the caption is turned back below: the values
  // "a|b" and "c|d" end as "a|b" and "c\d".
  for (const Variant& value : values)
    texts.push_back(ToNative(Replaced(value.ToText(), u'|', u'\\')));
  // The caption shows "|" where the value had "|" or "\".
  if (texts.empty())
    texts.emplace_back();
  // Replacing single bytes works on UTF-8 because its multibyte sequences contain no ASCII bytes.
  // front() exists even for a row without values, thanks to the empty text added above.
  std::replace(texts.front().begin(), texts.front().end(), '\\', '|');
  return texts;
}

// A position equal to Count() is allowed and appends. Each row takes the next uid from a running
// counter, so a uid does not depend on the row's position.
int32_t TListView::insertRow(int32_t position, const std::vector<Variant>& values,
                             TObject* object) {
  if (position < 0 || position > Count())
    IndexError(position);
  const uint64_t uid = fNextUid++;
  List().Insert(position, uid, RowTexts(values), object);
  // Count() already includes the new row here. Appending to three rows gives position 3 and
  // Count() 4, so one map entry is enough. Inserting at 1 shifts the rows behind it and makes
  // their entries wrong, so the map is marked stale.
  if (fUidIndexValid && position == Count() - 1)
    fUidIndex[uid] = position;
  else
    fUidIndexValid = false;
  return position;
}

int32_t TListView::addValues(const std::vector<Variant>& values, TObject* object) {
  return insertRow(Count(), values, object);
}

// An array spreads over the columns of one row; any other value becomes a row with a caption only.
int32_t TListView::addItem(const Variant& value, TObject* object) {
  if (value.IsArray())
    return addValues(value.RawArray().Items, object);
  return addValues({value}, object);
}

void TListView::addItems(const std::vector<Variant>& values) {
  for (const Variant& value : values)
    addItem(value, nullptr);
}

// Here a bar separates columns: "a|b" becomes a row with caption "a" and subitem "b".
void TListView::addLines(const std::vector<std::u16string>& lines) {
  for (const std::u16string& line : lines) {
    std::vector<Variant> values;
    for (std::u16string& part : Explode(u"|", line))
      values.emplace_back(std::move(part));
    addValues(values, nullptr);
  }
}

void TListView::deleteRow(int32_t index) {
  CheckRow(index);
  // Both are taken before the deletion, since native notifications may move fItemIndex and the
  // count drops by one.
  const int32_t v = fItemIndex;
  const int32_t n = Count();
  if (index == v) {
    List().SetFocused(index, false);
    List().SetSelected(index, false);
  }
  List().Delete(index);
  fUidIndexValid = false;
  // With five rows and row 3 current, deleting row 1 makes 2 current. Deleting row 3 itself, or a
  // row after it, asks the native list what is selected. When the current row was the last one,
  // the new last row takes over; for a list of one row that is -1. With no current row nothing is
  // adjusted.
  if (v < 0) {
  } else if (index < v) {
    SetItemIndex(v - 1);
  } else if (v < n - 1) {
    RefreshCurrentRow();
  } else {
    SetItemIndex(n - 2);
  }
  OnDeleteItem.AsNotifyEvent(*this);
}

void TListView::Exchange(int32_t a, int32_t b) {
  CheckRow(a);
  CheckRow(b);
  if (a == b)
    return;
  const int32_t v = fItemIndex;
  // Both rows are copied before anything is written, because the first write to a would otherwise
  // destroy what b has to receive.
  const platform::ui::ListRow rowA = List().Row(a);
  const platform::ui::ListRow rowB = List().Row(b);
  List().SetRowColumns(a, rowB.columns);
  List().SetRowData(a, rowB.data);
  List().SetRowColumns(b, rowA.columns);
  List().SetRowData(b, rowA.data);
  if (List().CheckBoxes) {
    // Keeps ItemChanged from arming the click skip for these checks, which no mouse press caused.
    ++fCodeWrites;
    List().SetChecked(a, (rowB.state & platform::ui::LvisChecked) != 0);
    List().SetChecked(b, (rowA.state & platform::ui::LvisChecked) != 0);
    --fCodeWrites;
  }
  // The value store may be shorter than the list, so it grows to cover both rows: exchanging 1 and
  // 4 needs five entries.
  const size_t needed = static_cast<size_t>(std::max(a, b)) + 1;
  if (fVariables.size() < needed)
    fVariables.resize(needed);
  std::swap(fVariables[static_cast<size_t>(a)], fVariables[static_cast<size_t>(b)]);
  // The current row follows its content to the new position; if neither row was current, nothing
  // changes.
  if (v == a)
    SetItemIndex(b);
  else if (v == b)
    SetItemIndex(a);
}

void TListView::Clear() {
  List().Clear();
  // An empty map is exact for an empty list, so it counts as valid and the next appended row just
  // extends it. The uid counter runs on, so uids from before do not match new rows.
  fUidIndex.clear();
  fUidIndexValid = true;
  RefreshCurrentRow();
  OnDeleteItem.AsNotifyEvent(*this);
}

void TListView::SelectAll() {
  List().SelectAll();
}

void TListView::ClearSelection() {
  List().ClearSelection();
}

void TListView::DeleteSelection() {
  List().DeleteSelected();
  // The remaining rows may have moved up, so the map is rebuilt at the next lookup.
  fUidIndexValid = false;
}

void TListView::beginUpdate() {
  List().BeginUpdate();
}

void TListView::endUpdate() {
  List().EndUpdate();
  // Sent after the update is closed, so that it concerns the finished list.
  NotifyFocus(List());
}

void TListView::focusUpdate() {
  NotifyFocus(List());
}

// The map is rebuilt here and only when stale, so a run of deletions costs one pass over the rows
// at the next lookup. An unknown uid gives -1.
int32_t TListView::UidToIndex(int64_t uid) const {
  if (!fUidIndexValid) {
    fUidIndex.clear();
    for (int32_t i = 0; i < Count(); ++i)
      fUidIndex[List().Row(i).id] = i;
    fUidIndexValid = true;
  }
  const auto it = fUidIndex.find(static_cast<uint64_t>(uid));
  return it == fUidIndex.end() ? -1 : it->second;
}

// Compares pointers and takes the first match; passing null finds the first row without an object.
int32_t TListView::indexOfObject(const TObject* object) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (List().Row(i).data == object)
      return i;
  return -1;
}

int32_t TListView::Count() const {
  return List().Count();
}

std::u16string TListView::items(int32_t row) const {
  if (row < 0 || row >= Count() || List().Row(row).columns.empty())
    return {};
  return FromNative(List().Row(row).columns.front());
}

void TListView::Setitems(int32_t row, const std::u16string& text) {
  CheckRow(row);
  // The columns are copied, changed and written back whole, so the subitems survive a new caption.
  // A row without columns gets one first.
  auto columns = List().Row(row).columns;
  if (columns.empty())
    columns.emplace_back();
  columns.front() = ToNative(text);
  List().SetRowColumns(row, std::move(columns));
}

bool TListView::selected(int32_t row) const {
  return List().CheckBoxes ? List().Checked(row) : List().Selected(row);
}

void TListView::Setselected(int32_t row, bool value) {
  CheckRow(row);
  // A counter and not a flag, so that a write made by an event handler during this one does not
  // end the outer one's protection early.
  ++fCodeWrites;
  if (List().CheckBoxes)
    List().SetChecked(row, value);
  else
    List().SetSelected(row, value);
  --fCodeWrites;
}

TObject* TListView::objects(int32_t row) const {
  if (row < 0 || row >= Count())
    return nullptr;
  return static_cast<TObject*>(List().Row(row).data);
}

void TListView::Setobjects(int32_t row, TObject* object) {
  CheckRow(row);
  List().SetRowData(row, object);
}

int64_t TListView::uids(int32_t row) const {
  if (row < 0 || row >= Count())
    return 0;
  return static_cast<int64_t>(List().Row(row).id);
}

std::vector<std::u16string> TListView::subitems(int32_t row) const {
  std::vector<std::u16string> result;
  if (row < 0 || row >= Count())
    return result;
  const auto& columns = List().Row(row).columns;
  // Column 0 is the caption, so the subitems begin at 1.
  for (size_t i = 1; i < columns.size(); ++i)
    result.push_back(FromNative(columns[i]));
  return result;
}

std::u16string TListView::subitem(int32_t row, int32_t k) const {
  CheckRow(row);
  const auto& columns = List().Row(row).columns;
  // Subitem k is column k + 1. With three columns, 0 and 1 are valid and 2 raises. The sign is
  // tested first because the cast would turn a negative k into a huge number.
  if (k < 0 || static_cast<size_t>(k) + 1 >= columns.size())
    IndexError(k);
  return FromNative(columns[static_cast<size_t>(k) + 1]);
}

void TListView::SetSubItem(int32_t row, int32_t k, const std::u16string& text) {
  CheckRow(row);
  auto columns = List().Row(row).columns;
  if (k < 0 || static_cast<size_t>(k) + 1 >= columns.size())
    IndexError(k);
  // The same replacement that RowTexts makes for columns after the caption.
  columns[static_cast<size_t>(k) + 1] = ToNative(Replaced(text, u'|', u'\\'));
  List().SetRowColumns(row, std::move(columns));
}

void TListView::SetSubItems(int32_t row, const std::vector<std::u16string>& texts) {
  CheckRow(row);
  auto columns = List().Row(row).columns;
  // The length is tested before any text is written. A row of three columns takes up to two texts;
  // three raise an error naming position 2, the first subitem it lacks. Fewer texts leave the
  // remaining subitems as they were.
  if (texts.size() + 1 > columns.size())
    IndexError(static_cast<int32_t>(columns.size() > 0 ? columns.size() - 1 : 0));
  for (size_t k = 0; k < texts.size(); ++k)
    columns[k + 1] = ToNative(texts[k]);
  List().SetRowColumns(row, std::move(columns));
}

// The store grows only on writes, so a row that has had no value yet may lie past its end and
// reads as Null.
Variant TListView::variables(int32_t row) const {
  if (row < 0 || static_cast<size_t>(row) >= fVariables.size())
    return Variant::Null();
  return fVariables[static_cast<size_t>(row)];
}

// The row is compared with a fixed maximum and not with Count(), so values can be set ahead of
// their rows while the resize stays bounded. Writing row 5 to an empty store makes six entries.
// Negative rows are ignored without an error.
void TListView::Setvariables(int32_t row, const Variant& value) {
  if (row < 0)
    return;
  if (row > MaxRowValuePosition)
    IndexError(row);
  if (fVariables.size() <= static_cast<size_t>(row))
    fVariables.resize(static_cast<size_t>(row) + 1);
  fVariables[static_cast<size_t>(row)] = value;
}

TListItemSelectMode TListView::selectMode() const {
  if (List().CheckBoxes)
    return siExtended;
  return List().MultiSelect ? siMulti : siSingle;
}

// At most one of the two flags is set, and selectMode reads them back; any other value clears
// both, which means single selection.
void TListView::SetselectMode(int32_t value) {
  List().CheckBoxes = value == siExtended;
  List().MultiSelect = value == siMulti;
}

void TListView::SetCaption(const std::u16string& value) {
  fCaption = value;
  SetAccName(List(), value, false);
}

void TListView::SetDescription(const std::u16string& value) {
  SetAccName(List(), value, true);
}

// --- Look, focus, menu and clicks -----------------------------------------------------------

int32_t TListView::GetfontSize() {
  return List().FontSize();
}

void TListView::SetfontSize(int32_t value) {
  List().SetFontSize(value);
}

int32_t TListView::GetbackgroundColor() {
  return NearestColorIndex(List().Color());
}

void TListView::SetbackgroundColor(int32_t value) {
  List().SetColor(ColorByIndex(value));
}

void TListView::setFocus() {
  WidgetSetFocus(*this);
}

TMenuItemList* TListView::Menu() {
  // The menu has to exist before UpdateEventHooks below, which counts it as a reason to hook the
  // mouse.
  EnsurePopupMenu();
  TMenuItemList* items = TControl::Menu();
  UpdateEventHooks();
  return items;
}

void TListView::Click() {
  // Enter or Space held by the click detection checks the current row.
  if (selectMode() == siExtended && fItemIndex >= 0 && fItemIndex < Count() && SkipClick()) {
    List().SetChecked(fItemIndex, !List().Checked(fItemIndex));
    // Cleared after the toggle and not before: SetChecked can come back through ItemChanged, which
    // sets the flag again because fCodeWrites is 0 here.
    SetSkipClick(false);
  }
  TControl::Click();
}

void TListView::objClickRelay() {
  objClick();
}

void TListView::UpdateEventHooks() {
  const bool hook =
      onClick.Assigned() || onStartLongClick.Assigned() || onDoubleClick.Assigned() || PopupMenu();
  HookNativeEvents(hook);
  platform::ui::ListView& list = List();
  // Drops a release still waiting for its click, so it is not delivered through the new handlers.
  fReleasePending = false;
  // Installed even when nothing asks for the mouse hooks, so clicks still reach objClick.
  list.OnClick = [this](platform::ui::Control&) {
    objClickRelay();
    if (fReleasePending) {
      // Reset before the call, so that a click arriving during objMouseUp does not send the
      // release twice.
      fReleasePending = false;
      objMouseUp(true);
    }
  };
  if (!hook)
    return;
  // The list reports its click at a release over a row, after its mouse handler: the release
  // waits for that click, so that the detector sees press, click, release.
  list.OnMouse = [this](platform::ui::Control& c, const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Down) {
      objMouseDown(true);
    } else if (e.action == platform::ui::MouseAction::Up) {
      const auto& bounds = c.Bounds();
      // Event positions are made relative to the list: with its left edge at 40, x 55 becomes 15.
      // A release beside the rows brings no click, so it must be passed on at once or it would
      // wait for a click that does not come.
      const int x = e.x - bounds.left;
      if (x >= 0 && x < bounds.width && List().RowAt(e.y - bounds.top) >= 0)
        fReleasePending = true;
      else
        objMouseUp(true);
    }
  };
}

} // namespace qev::client
