// Board data: the field tables, the squares of every board, reads and writes of a square's
// fields over the copies this client holds, sizing, the exchange of two squares (in a
// synchronisation cycle when a script asks), selection, pictures, captions and rotation.
#include "client/games/exData.board.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/image_manager.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <algorithm>
#include <optional>

namespace qev::client {

namespace {

// Both addData and FindField build their keys here, so a field is found whatever the case of its
// ASCII letters or the blanks around its name.
std::u16string FieldKey(std::u16string_view name) {
  return LowerAscii(TrimStr(name));
}

// The name goes into the text as the caller wrote it, not as the trimmed key. Since this does not
// return, RequireField may read its optional straight after the check.
[[noreturn]] void RaiseFieldNotFound(std::u16string_view name) {
  throw EBoardError("TSquare.getDataValue: Name '" + common::Utf16ToUtf8(name) +
                    "' of data not found!");
}

// The parameter's value as GetValue gives it (the pending one inside a batch), read where it is
// held: a square read must not count references to the whole array.
const Variant& HeldValue(const TConfigParam& param) {
  // The pending value counts only for a parameter whose change event comes later and whose manager
  // is in a batch; otherwise the held value is the current one.
  if (param.changeEventLater())
    if (const TConfigManager* manager = param.Manager(); manager && manager->Updating())
      return param.newValue();
  return param.realValue();
}

// Reads 0 when there is no parameter or when the index is negative or past the end, so callers
// need not check whether a copy exists or has been sized.
uint64_t EntryOf(const TConfigParam* param, int32_t index) {
  if (param == nullptr || index < 0)
    return 0;
  // A reference into the parameter's own array, good only until that parameter is set again.
  const std::vector<Variant>& items = HeldValue(*param).RawArray().Items;
  return static_cast<size_t>(index) < items.size()
             ? BoardEntryValue(items[static_cast<size_t>(index)])
             : 0;
}

// The cast keeps the bit pattern: an entry with its top bit set is held as a negative number, and
// BoardEntryValue casts it back to the same 64 bits.
Variant EntryVariant(uint64_t value) {
  return Variant(static_cast<int64_t>(value));
}

// The array a parameter holds, to be changed and set again; a value that is not an array
// becomes an empty one.
Variant ArrayToChange(const TConfigParam& param) {
  // GetValue gives the pending value inside a batch, so several merges in one batch build on each
  // other instead of each starting from the old array.
  Variant value = param.GetValue();
  if (!value.IsArray())
    value = ArrayValue({});
  return value;
}

// Advance also moves the parameter's synchronisation step and goes with changes to the contents of
// a board's own public and private arrays. Keep goes with the copy held by the whole data and with
// resizing.
enum class TStep : uint8_t { Keep, Advance };

// The value is set before the step is incremented, so the new step stands for the new contents.
void SetArray(TConfigParam& param, const Variant& value, TStep step) {
  param.SetValue(value);
  if (step == TStep::Advance)
    param.stepSynchIncrement();
}

// Merges a field into entry index of the parameter's array; an index outside the array changes
// nothing.
void MergeEntry(TConfigParam& param, int32_t index, const TBoardField& field, uint64_t v,
                TStep step) {
  Variant value = ArrayToChange(param);
  // The index is checked before anything is written, so an index outside the array causes neither
  // a SetValue nor a step.
  if (index < 0 || static_cast<size_t>(index) >= value.RawArray().Items.size())
    return;
  Variant& entry = value.MutableArray().Items[static_cast<size_t>(index)];
  // Merge is given the whole old entry as well as the new value, because all fields of a square
  // share one 64-bit number.
  entry = EntryVariant(field.Merge(BoardEntryValue(entry), v));
  SetArray(param, value, step);
}

// Growing appends entries of 0 and shrinking drops the tail. When the size already fits, the
// parameter is not set at all, so this can be called again freely without causing a change.
void ResizeArray(TConfigParam& param, int32_t size) {
  Variant value = ArrayToChange(param);
  std::vector<Variant>& items = value.MutableArray().Items;
  if (items.size() == static_cast<size_t>(size))
    return;
  items.resize(static_cast<size_t>(size), EntryVariant(0));
  SetArray(param, value, TStep::Keep);
}

// Runs a script function of the data with the arguments; nothing when it is not set.
std::optional<Variant> RunDataFunction(const TScriptEvent& event, std::vector<Variant> args) {
  // An empty optional means that no function is set, which differs from a function that returned
  // an empty value. Callers turn to their fallback only in the first case.
  TScriptFunc* func = event.Func();
  if (func == nullptr || func->Owner == nullptr)
    return std::nullopt;
  return func->Owner->RunVarFunction(*func, args);
}

} // namespace

// Anything that is neither an ordinal nor a text of digits counts as 0, so a malformed entry reads
// as a square with no bits set.
uint64_t BoardEntryValue(const Variant& aEntry) {
  if (aEntry.IsOrdinal())
    return static_cast<uint64_t>(aEntry.RawInt());
  // Arrays cross the wire as texts: an entry received from the serving side is the value's
  // digits.
  if (aEntry.IsString())
    if (const std::optional<uint64_t> value = TryTextToUInt64(aEntry.ToText()))
      return *value;
  return 0;
}

// --- TSquare -------------------------------------------------------------------------------------

TSquare::TSquare(TBoardExData& aOwner, TBoardExDataItem& aItem, int32_t aGlobalIndex)
    : fOwner(aOwner), fItem(&aItem), fGlobalIndex(aGlobalIndex) {}

// The view is not owned here; it is told that its square is going, so this must run while the view
// can still be called.
TSquare::~TSquare() {
  if (fView != nullptr)
    fView->SquareGone();
}

// Global indices run through all boards of the data, local ones start at 0 in each board. With a
// board that starts at 64, global index 70 is local index 6.
int32_t TSquare::Index() const {
  return fGlobalIndex - fItem->OwnerStart();
}

// Squares are numbered row by row: on a board 8 columns wide, local index 10 is X 2, Y 1. A board
// with no columns gives 0 instead of dividing by zero.
int32_t TSquare::X() const {
  return fItem->numCols() > 0 ? Index() % fItem->numCols() : 0;
}

int32_t TSquare::Y() const {
  return fItem->numCols() > 0 ? Index() / fItem->numCols() : 0;
}

// A view's own text comes first. Without one, the column is a letter counted from A and rows are
// counted from the bottom: X 2, Y 1 on an 8 by 8 board gives C7.
std::u16string TSquare::posStr() const {
  if (fView != nullptr)
    return fView->PositionText();
  return std::u16string(1, static_cast<char16_t>(u'A' + X())) + IntToText(fItem->numRows() - Y());
}

// The first copy that applies decides: the whole data's private array by global index, then the
// board's private array while its state is 1, then the public one by local index. An entry absent
// from the chosen array reads as 0 and does not fall through to the next copy.
uint64_t TSquare::Value() const {
  if (fOwner.PrivateParam() != nullptr)
    return fOwner.DataPrivateValue(fGlobalIndex);
  if (fItem->PrivateState() == 1)
    return fItem->PrivateValue(Index());
  return fItem->PublicValue(Index());
}

// Unlike Value, which reads one copy, this writes the field to each copy held here. Each is merged
// with its own old entry, so a field that is hidden in one copy and known in another is not
// carried across by writing a different one.
void TSquare::WriteField(const TBoardField& aField, uint64_t aValue) {
  if (TConfigParam* data = fOwner.PrivateParam())
    MergeEntry(*data, fGlobalIndex, aField, aValue, TStep::Keep);
  if (fItem->PrivateState() == 1)
    if (TConfigParam* priv = fItem->PrivateParam())
      MergeEntry(*priv, Index(), aField, aValue, TStep::Advance);
  if (TConfigParam* pub = fItem->Param())
    MergeEntry(*pub, Index(), aField, aValue, TStep::Advance);
}

// A script gets a Boolean for a Boolean field and a signed 64-bit number for others; an unknown
// name throws.
Variant TSquare::GetData(std::u16string_view aName) const {
  const TBoardField field = fOwner.RequireField(aName);
  const uint64_t value = ReadField(field);
  if (field.IsBoolean())
    return Variant(value != 0);
  return Variant(static_cast<int64_t>(value));
}

void TSquare::SetData(std::u16string_view aName, const Variant& aValue) {
  const TBoardField field = fOwner.RequireField(aName);
  // A Boolean is turned into 1 or 0 here and does not depend on how AsInt64 would convert it. A
  // negative number wraps to its unsigned bit pattern, so -1 arrives as all ones.
  const uint64_t v = aValue.Type() == varBoolean ? (aValue.AsBoolean() ? 1 : 0)
                                                 : static_cast<uint64_t>(aValue.AsInt64());
  WriteField(field, v);
}

void TSquare::SetbackgroundColor(int32_t aColor) {
  // Only the low byte is kept, and the comparison follows the masking: 259 becomes 3, and on a
  // square that already has 3 it changes nothing.
  const auto color = static_cast<uint8_t>(aColor & 0xFF);
  if (color == fBackgroundColor)
    return;
  fBackgroundColor = color;
  if (fView != nullptr)
    fView->SetSquareBackground(color);
}

void TSquare::Setselected(bool aValue) {
  // This return comes before the selection mode is checked, so unselectAll can pass over
  // unselected squares of a board whose selection is off.
  if (aValue == fSelected)
    return;
  if (TBoardPanelView* panel = fItem->BoardPanel();
      panel != nullptr && fView != nullptr && panel->CurrentSquare() == this)
    panel->AnnounceNames();
  // Any real change needs the selection mode, unselecting included; the throw leaves fSelected as
  // it was.
  if (!fItem->selectMode)
    throw EBoardError("TSquare.selected: Selection mode is disabled");
  fSelected = aValue;
  if (fView != nullptr) {
    fView->SquareUpdated();
    fView->SquareRepaint();
  }
}

// The script function answers first, and an empty text from it is final. Only when none is set is
// the engine asked, and only if it also implements TBoardSquareCaptions.
std::u16string TSquare::caption(int32_t aGender) {
  if (std::optional<Variant> text =
          RunDataFunction(fOwner.onGetSquareCaption, {ObjectToVar(this), Variant(aGender)}))
    return text->ToText();
  if (auto* captions = dynamic_cast<TBoardSquareCaptions*>(fItem->Engine()))
    return captions->SquareCaption(*this);
  return {};
}

// Works as caption does, but has no engine to fall back on: without a script function the
// description is empty.
std::u16string TSquare::description(int32_t aGender) {
  if (std::optional<Variant> text =
          RunDataFunction(fOwner.onGetSquareDescription, {ObjectToVar(this), Variant(aGender)}))
    return text->ToText();
  return {};
}

// A script function that is set replaces the engine even when it returns no picture: the cast then
// gives null, and null is passed on to the view.
void TSquare::update() {
  TBitMapImage* picture = nullptr;
  if (std::optional<Variant> image = RunDataFunction(fOwner.onGetImage, {ObjectToVar(this)}))
    picture = dynamic_cast<TBitMapImage*>(VarToObject(*image));
  else if (TCustomGameEngine* engine = fItem->Engine())
    picture = engine->GetImage(this);
  // Checked only after the picture was asked for, so the script function or the engine runs for a
  // square without a view too.
  if (fView == nullptr)
    return;
  fView->SetPictureSource(picture);
  fView->SquareUpdated();
}

TObject* TSquare::item() const {
  return fView != nullptr ? fView->ViewObject() : nullptr;
}

void TSquare::setFocus() {
  if (fView != nullptr)
    fView->FocusSquare();
}

// Exchanges the contents of two squares, in a synchronisation cycle of its own when one can be
// started. It returns this square in every case, so the result does not tell whether a cycle was
// refused or cancelled.
TSquare& TSquare::swap(TSquare& aSquare) {
  TCustomRoomInterf* room = fOwner.RoomOwner();
  TCustomRoomConfig* config = room != nullptr ? room->Room() : nullptr;
  // A batch that is already running is not nested: the exchange then goes straight into it,
  // without a new cycle.
  bool cycle = fItem->Active() && config != nullptr && !config->Updating();
  if (const auto* game = dynamic_cast<const TGameRoomConfig*>(config); cycle && game != nullptr)
    cycle = game->canTurn();
  // Must stay the last condition: it starts the cycle, and once it succeeds either synchDone or
  // synchCancel has to follow. A true cycle also proves that room and config are not null.
  cycle = cycle && room->synchPrepare(true);
  if (!cycle) {
    fOwner.Swap(*this, aSquare);
    return *this;
  }
  // Both arrays change inside one batch, closed before synchDone. If anything throws, the batch is
  // closed first and the cycle cancelled after it.
  try {
    config->SetUpdating(true);
    fOwner.Swap(*this, aSquare);
    config->SetUpdating(false);
    room->synchDone(true);
  } catch (const std::exception&) {
    // The room program hears of a refused exchange through the room's own error report.
    if (config->Updating())
      config->SetUpdating(false);
    room->synchCancel(true);
  }
  return *this;
}

// --- TBoardExDataItem ----------------------------------------------------------------------------

TBoardExDataItem::TBoardExDataItem(TBoardExData& aOwner, TConfigParam* aParam, bool aPrivateExists)
    : TCustomExDataItem(aOwner, aPrivateExists, aParam) {
  SetdrawImageMode(dimStretchAdaptive);
}

TBoardExDataItem::~TBoardExDataItem() = default;

// The cast holds because the constructor accepts only a TBoardExData as owner.
TBoardExData& TBoardExDataItem::Data() const {
  return static_cast<TBoardExData&>(Owner());
}

TBoardExDataItem& TBoardExDataItem::setSize(int32_t aNumCols, int32_t aNumRows) {
  // Checked before either number is stored, so a refused size leaves the board as it was. Zero is
  // allowed and gives a board without squares.
  if (aNumCols < 0 || aNumCols > BoardMaxSide || aNumRows < 0 || aNumRows > BoardMaxSide)
    throw EBoardError("TBoardExDataItem.setSize: Invalid size of board!");
  fNumCols = aNumCols;
  fNumRows = aNumRows;
  updateSize();
  return *this;
}

// Brings the board's own arrays to the new size, then has the data count its squares again, since
// this size also moves the start of the boards after it.
void TBoardExDataItem::updateSize() {
  if (TConfigParam* pub = Param())
    ResizeArray(*pub, Size());
  if (PrivateState() == 1)
    if (TConfigParam* priv = PrivateParam())
      ResizeArray(*priv, Size());
  Data().AllocateSquares();
}

TSquare* TBoardExDataItem::SquareAt(int32_t aLocal) const {
  // The limit is this board's size, not the number of all squares; otherwise a local index past
  // the end would give a square of the next board.
  if (aLocal < 0 || aLocal >= Size())
    return nullptr;
  return Data().pGetSquare(fOwnerStart + aLocal);
}

TSquare* TBoardExDataItem::get(int32_t x, int32_t y) const {
  // Each coordinate needs its own check: on a board 8 wide, x 8 in row 0 would otherwise give
  // index 8, the first square of row 1.
  if (x < 0 || y < 0 || x >= fNumCols || y >= fNumRows)
    return nullptr;
  return SquareAt(y * fNumCols + x);
}

uint64_t TBoardExDataItem::PublicValue(int32_t aLocal) const {
  return EntryOf(Param(), aLocal);
}

uint64_t TBoardExDataItem::PrivateValue(int32_t aLocal) const {
  return EntryOf(PrivateParam(), aLocal);
}

void TBoardExDataItem::SetbackgroundColor(int32_t aColor) {
  for (int32_t i = 0; i < Size(); ++i)
    if (TSquare* square = SquareAt(i))
      square->SetbackgroundColor(aColor);
  TCustomExDataItem::SetbackgroundColor(aColor);
}

TBoardPanelView* TBoardExDataItem::BoardPanel() const {
  return dynamic_cast<TBoardPanelView*>(Panel());
}

// The panel's current square comes first; without a panel or a current square the base class
// answers.
TObject* TBoardExDataItem::Focused() {
  if (TBoardPanelView* panel = BoardPanel())
    if (TSquare* square = panel->CurrentSquare())
      return square;
  return TCustomExDataItem::Focused();
}

// Selection walks the squares that both the board and its public array have.
static int32_t SelectableCount(const TBoardExDataItem& item) {
  // A board without a public parameter counts as 0, so the walks below visit no squares.
  const TConfigParam* pub = item.Param();
  const size_t stored = pub != nullptr ? pub->GetValue().RawArray().Items.size() : 0;
  return static_cast<int32_t>(std::min<size_t>(stored, static_cast<size_t>(item.Size())));
}

// Gives the selected square with the lowest local index, and leaves the answer to the base class
// when there is none.
TObject* TBoardExDataItem::firstSelected() {
  const int32_t count = SelectableCount(*this);
  for (int32_t i = 0; i < count; ++i)
    if (TSquare* square = SquareAt(i); square != nullptr && square->Getselected())
      return square;
  return TCustomExDataItem::firstSelected();
}

void TBoardExDataItem::unselectAll() {
  TCustomExDataItem::unselectAll();
  const int32_t count = SelectableCount(*this);
  // Setselected returns at once for squares that are not selected, so only those that really
  // change are redrawn.
  for (int32_t i = 0; i < count; ++i)
    if (TSquare* square = SquareAt(i))
      square->Setselected(false);
}

void TBoardExDataItem::SetRotation(int32_t aValue) {
  if (aValue == fRotation)
    return;
  // Whole turns added to a negative value, then quarter turns counted down: 100 gives 90, -45
  // gives 270. The remainder does it at once for any value a script gives.
  const int32_t turned = ((aValue % 360) + 360) % 360;
  // The panel needs both angles to turn its strips, so the old one is kept before it is
  // overwritten.
  const int32_t old = fRotation;
  fRotation = 90 * (turned / 90);
  if (TBoardPanelView* panel = BoardPanel())
    panel->RotateStrips(old, fRotation);
  Owner().MarkChanged();
}

// The old engine is taken off before the new one is made, so the maker sees an item without an
// engine. The result is null when the maker gives none, as the one in exData.board.chess.cpp does.
TCustomGameEngine* TBoardExDataItem::chessGameEngine(int32_t aKind, TConfigParam* aConfHist) {
  SetEngine(nullptr);
  SetEngine(MakeChessGameEngine(*this, aKind, aConfHist));
  return Engine();
}

// --- TBoardExData --------------------------------------------------------------------------------

TBoardExData::TBoardExData(TCustomInterf* aOwner, std::u16string_view aName)
    : TCustomExData(aOwner, aName) {}

// Squares are cleared in the body, while the data and its boards are still whole, because each
// square's destructor calls its view.
TBoardExData::~TBoardExData() {
  clearSquares();
}

TCustomExDataItem* TBoardExData::Add(TConfigParam& aParam, bool aPrivateDataExists) {
  return AppendItem(std::make_unique<TBoardExDataItem>(*this, &aParam, aPrivateDataExists));
}

void TBoardExData::Clear() {
  // The base check is named on purpose: this class's own GetInitialized also asks for squares, and
  // data whose boards are all empty would then never be cleared.
  if (!TCustomExData::GetInitialized())
    return;
  clearSquares();
  TCustomExData::Clear();
}

void TBoardExData::Remove(TCustomExDataItem* aItem) {
  // Squares refer to their board: none may outlive it, and global indices must stay dense.
  clearSquares();
  TCustomExData::Remove(aItem);
  // Starting from an empty list, this numbers the squares anew and ties each one to the board that
  // now covers its index.
  AllocateSquares();
}

void TBoardExData::InitConfig(TConfigParam* aPrivateData, TConfigParam* aStatusData) {
  TCustomExData::InitConfig(aPrivateData, aStatusData);
  if (aStatusData == nullptr || aStatusData->Manager() == nullptr ||
      !aStatusData->Manager()->IsRoomStore())
    return;
  // Served without a window (the test service's host), the status is the serving side's as in
  // a serving window: sent to the participants, and put to the query when a step brings it.
  // Half-synchronised it would be taken from any step unasked and never reach anyone.
  if (RoomOwner() == nullptr && HostRoom() != nullptr && HostRoom()->isServer())
    aStatusData->setParamSynchModes({hsSerialize, hsUnserialize});
  // Only the address of this tag is used, as the identity of the handler; its value is never read.
  static const char StatusQueryTag = 0;
  // The flag is raised just while the handler is set and then put back as found, so setting the
  // handler does not by itself make the query available.
  const bool wasAvailable = aStatusData->availableChangeQueryEvent();
  aStatusData->setAvailableChangeQueryEvent(true);
  aStatusData->SetOnChangeQuery(TCustomRoomConfig::ChangerQuery(
      &StatusQueryTag, [this](TCustomRoomChanger& c) { StatusQuery(c); }));
  aStatusData->setAvailableChangeQueryEvent(wasAvailable);
}

// Decides on the serving side whether a participant's request may change the status. Before the
// game starts any participant may; afterwards only the active one, while a manager passes at any
// time.
void TBoardExData::StatusQuery(TCustomRoomChanger& aChanger) const {
  // Set first, so each early return below lets the change through; only the last line can refuse
  // it.
  aChanger.allow = true;
  const TCustomRoomConfig* room = aChanger.Config();
  const TCustomRoomInterf* window = RoomOwner();
  // The room's own work, a participant taking what the serving side decided, and the serving
  // window's own user are not a step to check.
  if (!IsServer() || room == nullptr || room->ChangeMode() != ChangeModeRequest ||
      aChanger.User() == nullptr || (window != nullptr && aChanger.User() == window->User()))
    return;
  const auto* turn = dynamic_cast<const TGameRoomChanger*>(&aChanger);
  const auto* game = dynamic_cast<const TGameRoomConfig*>(room);
  if (turn == nullptr || game == nullptr || aChanger.isManager())
    return;
  aChanger.allow = !game->isStarted() || turn->isActive();
}

// Boards alone are not enough: data whose boards all have size 0 still counts as not initialised.
bool TBoardExData::GetInitialized() const {
  return TCustomExData::GetInitialized() && !fSquares.empty();
}

// Appends a field directly above the bits already taken. A 3-bit field followed by a 2-bit one
// gets start 0 and mask 7, then start 3 and mask 24, and the next field starts at bit 5. The order
// of the calls therefore fixes the layout of every stored entry.
TBoardExData& TBoardExData::addData(std::u16string_view aName, uint8_t aNumBits) {
  if (fNextStart >= static_cast<uint32_t>(BoardFieldStartLimit))
    throw EBoardError("TBoardExData.addData: Too many bits of data!");
  TBoardField field;
  field.Index = static_cast<int32_t>(fFields.size());
  field.Start = fNextStart;
  field.NumBits = aNumBits;
  // Shifting a 64-bit number by 64 or more is undefined in C++, so a full-width field and a start
  // past the last bit are handled apart, here and in the next line.
  const uint64_t ones = aNumBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << aNumBits) - 1;
  field.Mask = field.Start < 64 ? ones << field.Start : 0;
  std::u16string key = FieldKey(aName);
  // A repeated name keeps pointing at its first field, though the second still takes bits and a
  // place in the lists. The key is copied here, which is why it can be moved away only in the next
  // line.
  fFieldByName.try_emplace(key, field.Index);
  fDataNames.push_back(std::move(key));
  fDataNumBits.push_back(aNumBits);
  fDataMasks.push_back(field.Mask);
  fFields.push_back(field);
  fNextStart += aNumBits;
  return *this;
}

std::optional<TBoardField> TBoardExData::FindField(std::u16string_view aName) const {
  const auto found = fFieldByName.find(FieldKey(aName));
  if (found == fFieldByName.end())
    return std::nullopt;
  return fFields[static_cast<size_t>(found->second)];
}

// The throwing form of FindField, used by GetData and SetData, so a mistyped name in a script
// fails instead of reading as 0.
TBoardField TBoardExData::RequireField(std::u16string_view aName) const {
  std::optional<TBoardField> field = FindField(aName);
  if (!field)
    RaiseFieldNotFound(aName);
  return *field;
}

TSquare* TBoardExData::pGetSquare(int32_t aIndex) const {
  if (aIndex < 0 || static_cast<size_t>(aIndex) >= fSquares.size())
    return nullptr;
  return fSquares[static_cast<size_t>(aIndex)].get();
}

// Destroys the squares, which tells their views; pointers from pGetSquare, SquareAt or get are
// invalid afterwards.
void TBoardExData::clearSquares() {
  fSquares.clear();
}

uint64_t TBoardExData::DataPrivateValue(int32_t aGlobal) const {
  return EntryOf(PrivateParam(), aGlobal);
}

// Gives the boards consecutive ranges of global indices in item order: two boards of 8 by 8 start
// at 0 and 64, for 128 squares. Squares that exist are kept, and only those up to the new total
// are added.
void TBoardExData::AllocateSquares() {
  int32_t total = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    auto& board = static_cast<TBoardExDataItem&>(Item(i));
    board.fOwnerStart = total;
    total += board.Size();
    // A new square takes the list's current length as its global index, so its index and its place
    // in fSquares agree.
    while (fSquares.size() < static_cast<size_t>(total))
      fSquares.push_back(
          std::make_unique<TSquare>(*this, board, static_cast<int32_t>(fSquares.size())));
  }
  // The data's private array spans all boards, so it is sized by the total and read by global
  // index.
  if (TConfigParam* priv = PrivateParam())
    ResizeArray(*priv, total);
}

// Exchanges whole entries, with all their fields, in each kind of copy held: the data's private
// array by global index, the boards' private and public arrays by local index.
void TBoardExData::Swap(TSquare& s1, TSquare& s2) {
  TBoardExDataItem& b1 = s1.owner();
  TBoardExDataItem& b2 = s2.owner();
  const int32_t l1 = s1.Index();
  const int32_t l2 = s2.Index();
  auto exchange = [](TConfigParam& param, int32_t i1, TConfigParam& other, int32_t i2, TStep step) {
    Variant first = ArrayToChange(param);
    const size_t size1 = first.RawArray().Items.size();
    // Two squares in one array must be swapped within a single copy of it. With two copies, the
    // second SetArray would overwrite the first and undo half of the exchange.
    if (&param == &other) {
      if (i1 < 0 || i2 < 0 || static_cast<size_t>(std::max(i1, i2)) >= size1)
        return;
      std::vector<Variant>& items = first.MutableArray().Items;
      items[static_cast<size_t>(i1)].SwapWith(items[static_cast<size_t>(i2)]);
      SetArray(param, first, step);
      return;
    }
    Variant second = ArrayToChange(other);
    const size_t size2 = second.RawArray().Items.size();
    // Both indices are checked before either array is touched, so an entry is never taken from one
    // array without its counterpart being stored in the other.
    if (i1 < 0 || i2 < 0 || static_cast<size_t>(i1) >= size1 || static_cast<size_t>(i2) >= size2)
      return;
    first.MutableArray().Items[static_cast<size_t>(i1)].SwapWith(
        second.MutableArray().Items[static_cast<size_t>(i2)]);
    SetArray(param, first, step);
    SetArray(other, second, step);
  };
  const bool private1 = b1.PrivateState() == 1 && b1.PrivateParam() != nullptr;
  const bool private2 = b2.PrivateState() == 1 && b2.PrivateParam() != nullptr;
  // Across two boards a square without a private copy of its own gives the data's copy: read
  // before that copy is exchanged, or each board would get its own value back.
  auto valueOf = [this](TSquare& s, bool hasPrivate) -> uint64_t {
    if (hasPrivate)
      return s.owner().PrivateValue(s.Index());
    return DataPrivateValue(s.globalIndex());
  };
  const uint64_t v1 = valueOf(s1, private1);
  const uint64_t v2 = valueOf(s2, private2);
  if (TConfigParam* data = PrivateParam())
    exchange(*data, s1.globalIndex(), *data, s2.globalIndex(), TStep::Keep);
  // On one board both squares share the private array, so its entries are swapped in place and v1
  // and v2 are not needed.
  if (&b1 == &b2) {
    if (private1)
      exchange(*b1.PrivateParam(), l1, *b1.PrivateParam(), l2, TStep::Advance);
  } else if (private1 || private2) {
    // A field that covers all 64 bits, so that the merge replaces the entire entry and not just
    // one field of it.
    const TBoardField whole{0, 0, 64, ~uint64_t{0}};
    if (private1)
      MergeEntry(*b1.PrivateParam(), l1, whole, v2, TStep::Advance);
    if (private2)
      MergeEntry(*b2.PrivateParam(), l2, whole, v1, TStep::Advance);
  }
  TConfigParam* pub1 = b1.Param();
  TConfigParam* pub2 = b2.Param();
  // The public entries are exchanged only if both boards have a public array. For one board both
  // pointers are the same, and the exchange takes its single-array path.
  if (pub1 != nullptr && pub2 != nullptr)
    exchange(*pub1, l1, *pub2, l2, TStep::Advance);
}

} // namespace qev::client
