// Dice and their sets over the room's arrays of die codes: writing a code into every array a die
// lives in, selection and rolls inside the room's synchronisation steps, the change queries the
// room program referees, and what a change that arrived sets off (events, animations, sounds).
#include "client/games/exData.dice.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.main.h"

#include <algorithm>

namespace qev::client {

namespace {

// Reads one array entry as a die code. The cast keeps the bits of a negative number, which makes
// it the inverse of CodeVariant for codes that use the top bit.
uint64_t CodeOf(const Variant& entry) {
  try {
    return static_cast<uint64_t>(entry.AsInt64());
  } catch (const std::exception&) {
    return 0; // an entry that is no number shows no face
  }
}

// Gives a copy of the array, so a change to the result reaches the parameter only through
// SetValue. A null parameter and a value that is no array both give an empty list.
std::vector<Variant> EntriesOf(const TConfigParam* param) {
  if (param == nullptr)
    return {};
  const Variant value = param->GetValue();
  return value.IsArray() ? value.RawArray().Items : std::vector<Variant>{};
}

// Gives 0 for a null parameter, a negative position, a value that is no array and a position past
// the end. A caller cannot tell these cases from an entry that really holds 0.
uint64_t CodeAt(const TConfigParam* param, int position) {
  if (param == nullptr || position < 0)
    return 0;
  const Variant value = param->GetValue();
  if (!value.IsArray())
    return 0;
  // The reference points into the local value above, which has to stay alive while the entry is
  // read.
  const auto& items = value.RawArray().Items;
  return static_cast<size_t>(position) < items.size() ? CodeOf(items[static_cast<size_t>(position)])
                                                      : 0;
}

Variant CodeVariant(uint64_t code) {
  return Variant(static_cast<int64_t>(code));
}

// Says whether a write also raises the parameter's step counter. TDice::WriteCode keeps the
// counter of the master array and advances those of the set's own arrays.
enum class TStepCount : uint8_t { Keep, Advance };

// Changes one entry of an array parameter; a position the array does not have is left alone.
template <typename F>
void WriteEntry(TConfigParam* param, int position, F&& change, TStepCount step) {
  if (param == nullptr || position < 0)
    return;
  std::vector<Variant> items = EntriesOf(param);
  if (static_cast<size_t>(position) >= items.size())
    return;
  Variant& entry = items[static_cast<size_t>(position)];
  // The callback receives the entry's present code and returns the whole new one, so what it does
  // not alter is carried over from this array.
  entry = CodeVariant(change(CodeOf(entry)));
  // The entries are a copy, so the whole array is set again even though one entry changed.
  param->SetValue(ArrayValue(std::move(items)));
  if (step == TStepCount::Advance)
    param->stepSynchIncrement();
}

// Adds a code at the end without touching the step counter. A parameter whose value is no array
// yet becomes an array of one entry.
void AppendEntry(TConfigParam* param, uint64_t code) {
  if (param == nullptr)
    return;
  std::vector<Variant> items = EntriesOf(param);
  items.push_back(CodeVariant(code));
  param->SetValue(ArrayValue(std::move(items)));
}

// The room's synchronisation step around a change of dice, opened only where this client may
// change the room now: the set is active, its data belongs to a room window, no settings batch
// of the room is open and, in a game room, it is this client's turn.
class TDiceStep {
public:
  // A refused step leaves fRoom null, which Open() reports and which turns Done and Cancel into
  // no-ops.
  explicit TDiceStep(TDiceExDataItem& set) {
    TCustomRoomInterf* room = set.Owner().RoomOwner();
    TCustomRoomConfig* config = room != nullptr ? room->Room() : nullptr;
    if (!set.Active() || config == nullptr || config->Updating())
      return;
    // In a game room a configuration that is not a TGameRoomConfig is refused too, since the turn
    // cannot be asked of it.
    if (config->IsGameRoomStore()) {
      const auto* game = dynamic_cast<const TGameRoomConfig*>(config);
      if (game == nullptr || !game->canTurn())
        return;
    }
    // The step counts as open even if synchPrepare answers false. fBatch separately records that
    // the updating flag was raised here, so that a flag this step did not raise is not lowered.
    fRoom = room;
    if (room->synchPrepare(true)) {
      config->SetUpdating(true);
      fBatch = true;
    }
  }
  // Only the updating flag is dropped here. An open step must still be ended with Done or Cancel,
  // as InStep does.
  ~TDiceStep() { CloseBatch(); }
  TDiceStep(const TDiceStep&) = delete;
  TDiceStep& operator=(const TDiceStep&) = delete;

  bool Open() const { return fRoom != nullptr; }
  void Done(bool synchd) {
    if (fRoom == nullptr)
      return;
    // The flag is lowered before the room is told that the step is done. fRoom is cleared last,
    // because CloseBatch needs it and because a later call must then do nothing.
    CloseBatch();
    fRoom->synchDone(synchd);
    fRoom = nullptr;
  }
  void Cancel() {
    if (fRoom == nullptr)
      return;
    CloseBatch();
    fRoom->synchCancel(true);
    fRoom = nullptr;
  }

private:
  void CloseBatch() {
    if (!fBatch)
      return;
    fBatch = false;
    if (fRoom != nullptr && fRoom->Room() != nullptr)
      fRoom->Room()->SetUpdating(false);
  }

  TCustomRoomInterf* fRoom = nullptr;
  bool fBatch = false;
};

// Runs `change` inside a step; an error cancels an open step and is swallowed (false), and
// passes on when no step was opened.
template <typename F> bool InStep(TDiceExDataItem& set, bool synchd, F&& change) {
  // The change runs whether or not a step was opened. Without one, the writes still reach the
  // parameters, Done does nothing and the answer is true.
  TDiceStep step(set);
  try {
    change();
    step.Done(synchd);
    return true;
  } catch (...) {
    // If synchDone itself throws, fRoom is still set, so the step counts as open and is cancelled
    // here.
    if (!step.Open())
      throw;
    step.Cancel();
    return false;
  }
}

// The row is the variety's number and the column is the face less one, so the rows must keep the
// order of TDiceVariety. DieCaptionKey turns away dvCustom and above before reading the table.
const char16_t* const FaceWords[][6] = {
    {u"one", u"two", u"three", u"four", u"five", u"six"},
    {u"one", u"two", u"three", u"four", u"five", u"six"},
    {u"plus", u"minus", u"divide", u"multiply", u"question", u"dollar"},
    {u"health", u"danger", u"force", u"attack", u"protection", u"dexterity"},
    {u"heart", u"spade", u"club", u"diamond", u"bat", u"joker"},
};

} // namespace

// Keeps positions: entry i of the array is code i of the result, with 0 for an entry that is no
// number. ProcessChange relies on this when it compares two states by index.
std::vector<uint64_t> DieCodes(const Variant& value) {
  if (!value.IsArray())
    return {};
  const auto& items = value.RawArray().Items;
  std::vector<uint64_t> codes;
  codes.reserve(items.size());
  for (const Variant& item : items)
    codes.push_back(CodeOf(item));
  return codes;
}

// Builds the text key for a face. For card suits, face 2 reads column 1 and gives
// _app_card_suit_spade, while face 6, the joker, takes the value prefix: _app_card_value_joker.
std::u16string DieCaptionKey(TDiceVariety aVariety, uint8_t aValue) {
  if (aValue == diecode::Rolls)
    return u"_app_rolls";
  if (aValue < 1 || aValue > 6)
    return u"unknown";
  // Custom varieties have no row in the table, so their face is shown as a plain number: 3 gives
  // "3".
  if (aVariety == dvCustom || aVariety > dvCustom)
    return IntToText(aValue);
  const std::u16string word = FaceWords[aVariety][aValue - 1];
  switch (aVariety) {
  case dvPoints:
  case dvArabic:
    return u"_app_card_value_" + word;
  case dvCardSuits:
    if (aValue == 5)
      return u"bat";
    return (aValue == 6 ? u"_app_card_value_" : u"_app_card_suit_") + word;
  default:
    return word;
  }
}

// --- TDice -----------------------------------------------------------------------------------

TDice::TDice(TDiceExData& aData, TDiceExDataItem& aOwner, int aGlobalIndex, TDiceVariety aVariety,
             uint8_t aNumFaces)
    : fData(aData), fOwner(aOwner), fGlobalIndex(aGlobalIndex), fNumFaces(aNumFaces),
      fVariety(aVariety) {}

// Turns the position among all dice into the position within the set: global index 7 in a set that
// starts at 5 is die 2.
int TDice::Index() const {
  return fGlobalIndex - fOwner.OwnerStart();
}

// Chooses the array to read: the data's private one by global index if there is one, then the
// set's private one if its private state is 1, and otherwise the set's public one.
uint64_t TDice::Code() const {
  if (TConfigParam* master = fData.PrivateParam())
    return CodeAt(master, fGlobalIndex);
  if (fOwner.PrivateState() == 1 && fOwner.PrivateParam() != nullptr)
    return CodeAt(fOwner.PrivateParam(), Index());
  return CodeAt(fOwner.Param(), Index());
}

// Applies the change to each array the die lives in, starting from that array's own code. The
// callback is passed on without forwarding because it may run up to three times. WriteEntry skips
// arrays that are null or too short.
template <typename F> void TDice::WriteCode(F&& change) {
  WriteEntry(fData.PrivateParam(), fGlobalIndex, change, TStepCount::Keep);
  if (fOwner.PrivateState() == 1)
    WriteEntry(fOwner.PrivateParam(), Index(), change, TStepCount::Advance);
  WriteEntry(fOwner.Param(), Index(), change, TStepCount::Advance);
}

// Throws when the die shows no face, so callers that may meet an empty or rolling die should ask
// rolled() or use RawValue().
uint8_t TDice::value() const {
  const uint8_t v = RawValue();
  if (v < 1 || v > 6)
    throw EDiceError("TDice: Value indefinitely (" + std::to_string(v) + ")");
  return v;
}

// Accepts 0 and the roll request as well as the faces. It opens no synchronisation step itself;
// Roll calls it from within one.
void TDice::SetValue(uint8_t aValue) {
  if (aValue > diecode::Rolls)
    throw EDiceError("TDice: Value out of bounds (" + std::to_string(aValue) + ")");
  WriteCode([aValue](uint64_t code) { return diecode::WithValue(code, aValue); });
}

// Zero and a pending roll request both count as not rolled.
bool TDice::rolled() const {
  const uint8_t v = RawValue();
  return v >= 1 && v <= 6;
}

void TDice::SetData(uint64_t aData) {
  WriteCode([aData](uint64_t code) { return diecode::WithData(code, aData); });
}

// Goes through the set and not straight to WriteCode, so that the write happens inside the room's
// step.
void TDice::SetSelected(bool aValue) {
  fOwner.SelectDie(*this, aValue);
}

void TDice::SetbackgroundColor(int32_t aColor) {
  if (aColor == fBackgroundColor)
    return;
  fBackgroundColor = aColor;
  GiveItemBackground();
}

// A program's caption handler wins and is asked even when the die has no visual item. The built-in
// text needs the item and is empty without one.
std::u16string TDice::caption(int aGender) {
  if (TScriptFunc* func = fData.OnGetDiceCaption.Func(); func != nullptr && func->Owner) {
    return func->Owner->RunFunction(*func, {ObjectToVar(this), Variant(int32_t{aGender})}).ToText();
  }
  if (fItem == nullptr)
    return {};
  return ItemText(DieCaptionKey(fVariety, RawValue()));
}

// --- TDiceExDataItem -------------------------------------------------------------------------

TDiceExDataItem::TDiceExDataItem(TDiceExData& aOwner, bool aPrivateDataExists, TConfigParam* aParam)
    : TCustomExDataItem(aOwner, aPrivateDataExists, aParam) {
  SetdrawImageMode(dimStart);
}

// The cast holds because the constructor accepts only a TDiceExData as owner.
TDiceExData& TDiceExDataItem::DiceData() const {
  return static_cast<TDiceExData&>(Owner());
}

TDice* TDiceExDataItem::get(int aIndex) const {
  if (aIndex < 0)
    return nullptr;
  TDice* die = DiceData().Die(fOwnerStart + aIndex);
  // Another set's die where this set's entries outrun its dice.
  return die != nullptr && &die->Owner() == this ? die : nullptr;
}

// Counts the entries of the public array, not the dice made for them. An index below Count() can
// therefore have no die, which is why the loops test the result of get().
int TDiceExDataItem::Count() const {
  return static_cast<int>(EntriesOf(Param()).size());
}

bool TDiceExDataItem::requested() const {
  for (int i = 0; i < Count(); ++i)
    if (const TDice* die = get(i); die != nullptr && die->RawValue() == diecode::Rolls)
      return true;
  return false;
}

// Unlike TDice::rolled(), this is also true while a roll is still waiting, or once the parameter
// is marked as changed.
bool TDiceExDataItem::rolled() const {
  return requested() || (Param() != nullptr && Param()->Changed());
}

// Attaches a die to an entry that has none yet, or appends an entry for it. With 5 entries and 3
// dice the new die takes entry 3 and keeps its code; with 5 and 5 a sixth entry is added.
TDice* TDiceExDataItem::add(uint8_t aDefaultValue, TDiceVariety aVariety, uint8_t aNumFaces) {
  TDiceExData& data = DiceData();
  const int entries = Count();
  int dice = 0;
  for (int i = 0; i < data.DiceCount(); ++i)
    dice += &data.Die(i)->Owner() == this ? 1 : 0;
  // Once the data is initialised no new entries are made: if each entry has its die, the answer is
  // null.
  if (data.GetInitialized() && entries == dice)
    return nullptr;
  const bool append = entries == dice;
  if (append) {
    // A default of 0 becomes 1, so an appended entry starts with a face. The default is not used
    // when the entry already exists.
    const uint64_t first = aDefaultValue != 0 ? aDefaultValue : 1;
    AppendEntry(Param(), first);
    if (PrivateState() == 1)
      AppendEntry(PrivateParam(), first);
  }
  // The new die goes to the end of the common list. Global indexes match the set starts only if
  // the sets are filled in item order, each one completed before the next.
  TDice& die =
      data.AppendDie(std::make_unique<TDice>(data, *this, data.DiceCount(), aVariety, aNumFaces));
  if (append)
    AppendEntry(data.PrivateParam(), 0);
  // Starts are sums of entry counts, so an entry appended to one set moves the start of the sets
  // after it.
  data.RecomputeOwnerStarts();
  return &die;
}

// A serving client writes random faces, while any other client writes a roll request into the same
// dice. False means the roll was refused or its step was cancelled.
bool TDiceExDataItem::Roll(bool aSelectOnly) {
  // Served without a window too: the service's rooms roll faces as a serving window does.
  const TCustomRoomConfig* config = Owner().HostRoom();
  const bool serving =
      config != nullptr && config->isServer() && config->ChangeMode() == ChangeModeTrusted;
  // Stops a second serving roll over a result that is already marked as changed. A waiting request
  // still gets through, since it needs its faces.
  if (serving && !requested() && Param() != nullptr && Param()->Changed())
    return false;
  // Thrown before InStep, so the error reaches the caller instead of being swallowed by a
  // cancelled step.
  if (aSelectOnly && firstSelected() == nullptr)
    throw EDiceError("nothing_is_selected");
  const bool done = InStep(*this, true, [&] {
    for (int i = 0; i < Count(); ++i) {
      TDice* die = get(i);
      if (die == nullptr || (aSelectOnly && !die->selected()))
        continue;
      const bool wasSelected = die->selected();
      // Below(6) draws 0 to 5, so a draw of 0 gives face 1 and a draw of 5 gives face 6.
      die->SetValue(serving ? static_cast<uint8_t>(ProcessRandom().Below(6) + 1) : diecode::Rolls);
      if (serving && wasSelected)
        die->WriteCode([](uint64_t code) { return diecode::WithSelected(code, false); });
    }
  });
  // A cancelled step must not mark the parameter as changed, or the guard above would refuse the
  // next attempt.
  if (!done)
    return false;
  // Marked even where no step was opened: the guard above must see this change as rolled.
  if (serving && Param() != nullptr)
    Param()->setChanged(true);
  return true;
}

// Writes first and announces afterwards, so the announcement describes the new state. InStep's
// answer is ignored: an error inside an open step cancels it and goes no further.
void TDiceExDataItem::SelectDie(TDice& aDie, bool aValue) {
  InStep(*this, false, [&] {
    aDie.WriteCode([aValue](uint64_t code) { return diecode::WithSelected(code, aValue); });
    if (aDie.IsCurrentItem())
      aDie.AnnounceChange();
  });
}

// All dice change within one step. Those already in the wanted state are skipped, so their writes
// do not advance the step counters.
void TDiceExDataItem::SelectEvery(bool aValue) {
  InStep(*this, false, [&] {
    for (int i = 0; i < Count(); ++i) {
      TDice* die = get(i);
      if (die == nullptr || die->selected() == aValue)
        continue;
      die->WriteCode([aValue](uint64_t code) { return diecode::WithSelected(code, aValue); });
      if (die->IsCurrentItem())
        die->AnnounceChange();
    }
  });
}

void TDiceExDataItem::selectAll() {
  SelectEvery(true);
}

void TDiceExDataItem::unselectAll() {
  TCustomExDataItem::unselectAll();
  SelectEvery(false);
}

TObject* TDiceExDataItem::Focused() {
  for (int i = 0; i < Count(); ++i)
    if (TDice* die = get(i); die != nullptr && die->IsCurrentItem())
      return die;
  return TCustomExDataItem::Focused();
}

// Falls back to the base class when no die is selected. Roll with aSelectOnly treats a null answer
// as nothing selected.
TObject* TDiceExDataItem::firstSelected() {
  for (int i = 0; i < Count(); ++i)
    if (TDice* die = get(i); die != nullptr && die->selected())
      return die;
  return TCustomExDataItem::firstSelected();
}

void TDiceExDataItem::SetbackgroundColor(int32_t aColor) {
  for (int i = 0; i < Count(); ++i)
    if (TDice* die = get(i))
      die->SetbackgroundColor(aColor);
  TCustomExDataItem::SetbackgroundColor(aColor);
}

// Passing no changer sends ProcessChange down the applied path, which fires events, animations and
// sounds instead of asking the program.
void TDiceExDataItem::UpdateData() {
  if (Owner().GetInitialized() && Active() && Param() != nullptr)
    ProcessChange(Param()->oldValue(), Param()->GetValue(), nullptr);
  TCustomExDataItem::UpdateData();
}

// The dice are examined one by one only for a change that is not foreign, on initialised data,
// with a query handler assigned. Otherwise the base class handles the query.
void TDiceExDataItem::moveQuery(TCustomRoomChanger& aChanger) {
  if (isForeignChange(aChanger) || !Owner().GetInitialized() || !Owner().onMoveQuery.Assigned()) {
    TCustomExDataItem::moveQuery(aChanger);
    return;
  }
  ProcessChange(aChanger.oldVal(), aChanger.newVal(), &aChanger);
}

void TDiceExDataItem::ProcessChange(const Variant& aOld, const Variant& aNew,
                                    TCustomRoomChanger* aChanger) {
  const std::vector<uint64_t> before = DieCodes(aOld);
  const std::vector<uint64_t> after = DieCodes(aNew);
  // The loops below use one index for both lists, so they depend on length differences having been
  // dealt with here.
  if (AnswerLengthChange(before.size(), after.size(), aChanger))
    return;
  if (aChanger == nullptr) {
    ProcessApplied(before, after);
    return;
  }
  // The movers of the previous query are freed only now; they stay in fMovers after AskMoveQuery
  // returns.
  fMovers.clear();
  for (size_t i = 0; i < after.size(); ++i) {
    // The XOR leaves the bits that differ. Going from face 3 to face 5 gives 6, which lies in the
    // low four bits and so asks about the value and not about the selection.
    const uint64_t changed = before[i] ^ after[i];
    TDice* die = changed != 0 ? get(static_cast<int>(i)) : nullptr;
    if (die == nullptr)
      continue;
    const uint8_t newValue = diecode::Value(after[i]), oldValue = diecode::Value(before[i]);
    // A roll request is asked as a roll only; the face it brings later is a change.
    if ((changed & 15) != 0)
      fMovers.push_back(std::make_unique<TDiceExDataMover>(
          this, aChanger, newValue == diecode::Rolls ? dmRoll : dmChange, die, newValue, oldValue));
    // A separate test and not an else: a die whose face and selection both changed gets two
    // movers, the value first.
    if ((changed & diecode::SelectedBit) != 0)
      fMovers.push_back(std::make_unique<TDiceExDataMover>(this, aChanger, dmSelect, die,
                                                           diecode::Selected(after[i]) ? 1 : 0,
                                                           diecode::Selected(before[i]) ? 1 : 0));
  }
  AskMoveQuery(*aChanger, fMovers);
}

// Reports a change already in place, die by die, and ends with at most one sound for the whole
// set.
void TDiceExDataItem::ProcessApplied(const std::vector<uint64_t>& aOld,
                                     const std::vector<uint64_t>& aNew) {
  TDiceExData& data = DiceData();
  const bool animate = data.animationEnabled();
  int rolling = 0, selected = 0, unselected = 0;
  for (size_t i = 0; i < aNew.size(); ++i) {
    const int position = static_cast<int>(i);
    const uint64_t changed = aOld[i] ^ aNew[i];
    if (changed == 0 || get(position) == nullptr)
      continue;
    const bool valueChanged = (changed & 15) != 0;
    const bool selectionChanged = (changed & diecode::SelectedBit) != 0;
    const uint8_t newValue = diecode::Value(aNew[i]);
    // The events may free the dice: each step finds its die again.
    if (valueChanged && newValue != diecode::Rolls && onChanged.Assigned())
      onChanged.Call({ObjectToVar(get(position))});
    if (selectionChanged && onSelect.Assigned() && get(position) != nullptr)
      onSelect.Call({ObjectToVar(get(position))});
    TDice* die = get(position);
    if (die == nullptr)
      continue;
    // A selection change that comes with an animated value change is not counted. A selected die
    // that is rolled and loses its selection thus adds nothing to the put-down sound.
    if (selectionChanged && (!valueChanged || !animate))
      ++(diecode::Selected(aNew[i]) ? selected : unselected);
    if (animate && valueChanged) {
      // A roll request gets duration 0 and an arriving face gets the set duration. That setting is
      // unsigned, so 4294967295 is capped at 2147483647 to fit an int.
      const int duration =
          newValue == diecode::Rolls
              ? 0
              : static_cast<int>(std::min<uint32_t>(data.animationDuration, INT32_MAX));
      // Only animations that really started count towards the roll sound.
      rolling += die->StartRollAnimation(duration) ? 1 : 0;
      continue;
    }
    rolling += valueChanged ? 1 : 0;
    die->Redraw();
  }
  // The roll sound takes precedence, so selection changes in the same update stay silent.
  if (rolling > 0) {
    data.soundDiceRoll(static_cast<uint32_t>(rolling));
    return;
  }
  // Selection sounds need selectMode. If some dice were selected and others released, the pick-up
  // sound is the one played.
  if (selected + unselected == 0 || !selectMode)
    return;
  // These two follow the selection whatever the sound settings say.
  if (TAudioManager* audio = data.MainAudio())
    if (TSoundRef sound = audio->Sounds(selected > 0 ? u"dominoes/get.ogg" : u"dominoes/put.ogg"))
      sound->Play();
}

// --- TDiceExData -----------------------------------------------------------------------------

TDiceExData::TDiceExData(TCustomInterf* aOwner, std::u16string_view aName)
    : TCustomExData(aOwner, aName) {
  SetStatusAutoReset(false);
}

TDiceExData::~TDiceExData() {
  // The dice first: their items and animations let go of them while the sets still exist.
  clearDice();
}

// Makes dice sets in place of plain items, which the cast in DiceItem relies on.
TCustomExDataItem* TDiceExData::Add(TConfigParam& aParam, bool aPrivateDataExists) {
  return AppendItem(std::make_unique<TDiceExDataItem>(*this, aPrivateDataExists, &aParam));
}

// The dice hold references to their sets, so they go before the base class clears.
void TDiceExData::Clear() {
  if (GetInitialized())
    clearDice();
  TCustomExData::Clear();
}

TDice* TDiceExData::Die(int aGlobalIndex) const {
  if (aGlobalIndex < 0 || static_cast<size_t>(aGlobalIndex) >= fDice.size())
    return nullptr;
  return fDice[static_cast<size_t>(aGlobalIndex)].get();
}

// Takes ownership. The returned reference survives later growth of the list, because only the
// owning pointers move.
TDice& TDiceExData::AppendDie(std::unique_ptr<TDice> aDie) {
  fDice.push_back(std::move(aDie));
  return *fDice.back();
}

// Each die leaves the list before it is destroyed, so code that runs during its destruction no
// longer finds it through Die().
void TDiceExData::clearDice() {
  while (!fDice.empty()) {
    std::unique_ptr<TDice> gone = std::move(fDice.back());
    fDice.pop_back();
  }
}

TDiceExDataItem& TDiceExData::DiceItem(int aIndex) const {
  return static_cast<TDiceExDataItem&>(Item(aIndex));
}

// Lays the sets end to end by entry count: sets of 2, 3 and 1 entries start at 0, 2 and 5.
void TDiceExData::RecomputeOwnerStarts() {
  int start = 0;
  for (int i = 0; i < Count(); ++i) {
    TDiceExDataItem& set = DiceItem(i);
    set.SetOwnerStart(start);
    start += set.Count();
  }
}

// Null when there is no main window, so callers must test the result before using it.
TAudioManager* TDiceExData::MainAudio() const {
  TMainInterf* main = RoomsMainWindow();
  return main != nullptr ? &main->Audio() : nullptr;
}

TImageManager* TDiceExData::Images() const {
  auto* gui = dynamic_cast<TGuiInterf*>(Owner());
  return gui != nullptr ? &gui->Image() : nullptr;
}

// Picks a sound by the number of dice and a random draw, and returns its length even when it is
// not played. It returns 0 if there is no audio or no such sound.
uint32_t TDiceExData::soundDiceRoll(uint32_t aNum) {
  // There are folders for one, two and three dice: 7 dice use folder 3, and 0 is raised to 1.
  const uint32_t folder = std::clamp<uint32_t>(aNum, 1, 3);
  const uint32_t face = ProcessRandom().Below(6) + 1;
  TAudioManager* audio = MainAudio();
  if (audio == nullptr)
    return 0;
  // Two dice and a draw of 3 give dice/2/4.ogg.
  TSoundRef sound = audio->Sounds(u"dice/" + IntToText(folder) + u"/" + IntToText(face) + u".ogg");
  if (!sound)
    return 0;
  const auto* gui = dynamic_cast<const TGuiInterf*>(Owner());
  // Sound is heard only if the owner is a window with active audio and the data's own soundEffects
  // is on.
  const bool roomSounds = gui != nullptr && gui->Audio().fActive;
  if (roomSounds && soundEffects) {
    // From the left to the right, as dice thrown across the table.
    sound->Play(true, -1, -0.5);
    sound->SlidePan(0.5, 0);
  }
  return static_cast<uint32_t>(sound->Length());
}

// --- TDiceExDataItemEnumerator ---------------------------------------------------------------

bool TDiceExDataItemEnumerator::Next() {
  // The position moves before it is tested, and entries without a die of this set are passed over.
  // Count() is read again on each turn, so a changed array length is noticed.
  while (++fPosition < fItem.Count())
    if (fItem.get(fPosition) != nullptr)
      return true;
  return false;
}

// Meaningful only after Next() has answered true; past the last entry get() finds no die of this
// set.
void TDiceExDataItemEnumerator::GetCurrent(Variant& value) {
  value = ObjectToVar(fItem.get(fPosition));
}

} // namespace qev::client
