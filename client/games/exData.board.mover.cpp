// Board changes: the difference of a board's value array paired into moves, exchanges and
// single changes, put to the room program before the change is accepted and animated and
// reported to it after the change was applied.
#include "client/cross_controls/funcs.h"
#include "client/games/exData.board.h"
#include "client/rooms/Room.custom.h"

#include <algorithm>
#include <cstdlib>

namespace qev::client {

namespace {

// The array's entries as values; a value that is not an array has none.
void EntriesOf(const Variant& array, std::vector<uint64_t>& values) {
  // A reader that needs the entries and not the container goes through BoardEntryValue, so an
  // entry that is not a number counts as 0, which the pairing below takes for an empty square.
  const std::vector<Variant>& items = array.RawArray().Items;
  values.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    values[i] = BoardEntryValue(items[i]);
}

// Field reads by prefix, tested in this order.
struct TPrefix {
  // Lower case, because ReadPrefixed compares it with the lowered member name.
  std::u16string_view Text;
  TBoardExDataMover::TWhich Which;
};
// The short forms old and new read the destination, the same as dstold and dstnew. For a single
// change source and destination are one square, so they read the square that changed.
constexpr TPrefix MoverPrefixes[] = {
    {u"srcold", TBoardExDataMover::TWhich::SrcOld}, {u"srcnew", TBoardExDataMover::TWhich::SrcNew},
    {u"dstold", TBoardExDataMover::TWhich::DstOld}, {u"dstnew", TBoardExDataMover::TWhich::DstNew},
    {u"old", TBoardExDataMover::TWhich::DstOld},    {u"new", TBoardExDataMover::TWhich::DstNew},
};

} // namespace

// --- Pairing -------------------------------------------------------------------------------------

void PairBoardChanges(const uint64_t* aOld, const uint64_t* aNew, int32_t aLimit,
                      std::vector<TBoardPair>& aPairs) {
  aPairs.clear();
  // At most 65,536 squares a board: a small list, walked in index order.
  std::vector<int32_t> changed;
  // Indices are collected in ascending order, so pairs are reported by their lowest square first.
  for (int32_t i = 0; i < aLimit; ++i)
    if (aOld[i] != aNew[i])
      changed.push_back(i);
  size_t first = 0;
  while (first < changed.size()) {
    const int32_t f = changed[first];
    // A square already taken as a partner is marked -1 instead of being erased, so the positions
    // in the list stay valid and no square lands in two pairs.
    if (f < 0) {
      ++first;
      continue;
    }
    changed[first] = -1;
    size_t partner = changed.size();
    TBoardExDataMoverMode mode = bmChange;
    // The whole list is searched for a full exchange before a half match is accepted. With old
    // 5,7,7 and new 7,9,5, square 0 passes over square 1 and pairs with square 2; square 1 is left
    // as a single change. A piece going to an empty square also matches here: old 5,0 and new 0,5
    // gives bmSwap.
    for (size_t k = first + 1; k < changed.size(); ++k) {
      const int32_t p = changed[k];
      if (p >= 0 && aOld[f] == aNew[p] && aOld[p] == aNew[f]) {
        partner = k;
        mode = bmSwap;
        break;
      }
    }
    // One matching value is enough for a move, as in a capture: old 5,7 and new 0,5 gives bmMove
    // from square 0 to square 1, and the 7 is gone.
    if (partner == changed.size())
      for (size_t k = first + 1; k < changed.size(); ++k) {
        const int32_t p = changed[k];
        if (p >= 0 && (aOld[f] == aNew[p] || aOld[p] == aNew[f])) {
          partner = k;
          mode = bmMove;
          break;
        }
      }
    TBoardPair pair;
    pair.Mode = mode;
    // Without a partner both ends name the same square, so callers can index with either one.
    if (partner == changed.size()) {
      pair.Source = pair.Destination = f;
    } else {
      const int32_t p = changed[partner];
      changed[partner] = -1;
      // The square left empty is the source. If f is not empty afterwards, p becomes the source,
      // so exchanging two pieces (old 5,7 and new 7,5) gives source 1 and destination 0.
      const bool fIsSource = aNew[f] == 0;
      pair.Source = fIsSource ? f : p;
      pair.Destination = fIsSource ? p : f;
    }
    aPairs.push_back(pair);
    ++first;
  }
}

bool BoardAnimationRaises(TAnimationMode aMode, const TSquare& aFrom, const TSquare* aTo) {
  switch (aMode) {
  case amDisable:
  case amShift:
    return false;
  case amRaise:
    return true;
  case amAuto:
    break;
  }
  // In automatic mode a picture that leaves the board, or goes to another board, is raised.
  if (aTo == nullptr || &aTo->owner() != &aFrom.owner())
    return true;
  const int32_t toX = aTo->X();
  const int32_t toY = aTo->Y();
  int32_t x = aFrom.X();
  int32_t y = aFrom.Y();
  // Neighbouring squares and moves along a row or column slide.
  if ((std::abs(toX - x) <= 1 && std::abs(toY - y) <= 1) || x == toX || y == toY)
    return false;
  // The diagonal part of the way: a picture on a square passed lifts the piece over it.
  const TBoardExDataItem& board = aFrom.owner();
  // Both coordinates step until one reaches its target. From 0,0 to 3,5 the squares 1,1, 2,2 and
  // 3,3 are looked at.
  while (x != toX && y != toY) {
    x += toX > x ? 1 : -1;
    y += toY > y ? 1 : -1;
    // The destination is not a square passed: from 0,0 to 3,3 only 1,1 and 2,2 count.
    if (x == toX && y == toY)
      break;
    const TSquare* passed = board.get(x, y);
    if (passed != nullptr && passed->View() != nullptr && passed->View()->ShowsPicture())
      return true;
  }
  return false;
}

// --- TBoardExDataMover ---------------------------------------------------------------------------

Variant TBoardExDataMover::ReadField(TWhich aWhich, std::u16string_view aName) const {
  const auto* item = dynamic_cast<const TBoardExDataItem*>(Owner());
  if (item == nullptr)
    return Variant(int64_t{0});
  const TBoardField field = item->Data().RequireField(aName);
  const bool source = aWhich == TWhich::SrcOld || aWhich == TWhich::SrcNew;
  uint64_t value = aWhich == TWhich::SrcOld   ? fSrcOld
                   : aWhich == TWhich::SrcNew ? fSrcNew
                   : aWhich == TWhich::DstOld ? fDstOld
                                              : fDstNew;
  // The stored value stands in for one that ProcessChange left out, and 0 if there is no square
  // either.
  if (value == BoardValueNotGiven) {
    const TSquare* square = source ? fSrcSquare : fDstSquare;
    value = square != nullptr ? square->Value() : 0;
  }
  const uint64_t read = field.Read(value);
  if (field.IsBoolean())
    return Variant(read != 0);
  return Variant(static_cast<int64_t>(read));
}

std::optional<Variant> TBoardExDataMover::ReadPrefixed(std::u16string_view aMember) const {
  // Only the comparison uses the lowered name. The field name is cut from the member as given, so
  // srcOldPiece asks for Piece and an error shows the script's spelling. A bare prefix such as old
  // is no field read.
  const std::u16string name = LowerAscii(aMember);
  for (const TPrefix& prefix : MoverPrefixes)
    if (name.size() > prefix.Text.size() && name.starts_with(prefix.Text))
      return ReadField(prefix.Which, std::u16string_view(aMember).substr(prefix.Text.size()));
  return std::nullopt;
}

// --- Change processing ---------------------------------------------------------------------------

void TBoardExDataItem::moveQuery(TCustomRoomChanger& aChanger) {
  if (isForeignChange(aChanger)) {
    aChanger.allow = true;
    return;
  }
  // Without initialised data or a handler to ask, the base class decides.
  if (!Data().GetInitialized() || !Data().onMoveQuery.Assigned()) {
    TCustomExDataItem::moveQuery(aChanger);
    return;
  }
  ProcessChange(aChanger.oldVal(), aChanger.newVal(), &aChanger);
}

void TBoardExDataItem::UpdateData() {
  if (Data().GetInitialized() && Active() && Param() != nullptr) {
    const Variant now = Param()->GetValue();
    // The new array is stored before the processing, because that runs script handlers: if one
    // refreshes the data again, the nested call compares the new array with itself and reports
    // nothing twice.
    const Variant before = fProcessed;
    fProcessed = now;
    ProcessChange(before, now, nullptr);
  }
  TCustomExDataItem::UpdateData();
}

void TBoardExDataItem::ProcessChange(const Variant& aOld, const Variant& aNew,
                                     TCustomRoomChanger* aChanger) {
  std::vector<uint64_t> before;
  std::vector<uint64_t> after;
  EntriesOf(aOld, before);
  EntriesOf(aNew, after);
  // Pairing compares entry by entry and needs equal lengths, so a change of length is answered
  // apart.
  if (AnswerLengthChange(before.size(), after.size(), aChanger))
    return;
  // The smaller of array and board size, so each paired index has both an entry and a place on the
  // board.
  const auto limit =
      static_cast<int32_t>(std::min<size_t>(before.size(), static_cast<size_t>(Size())));
  std::vector<TBoardPair> pairs;
  PairBoardChanges(before.data(), after.data(), limit, pairs);

  if (aChanger == nullptr) {
    // The animation starts before update hands over the new pictures, since it needs the ones
    // still shown.
    for (const TBoardPair& pair : pairs) {
      Animate(pair, before, after);
      TSquare* source = SquareAt(pair.Source);
      TSquare* destination = SquareAt(pair.Destination);
      if (pair.Mode == bmChange) {
        if (onChanged.Assigned() && destination != nullptr)
          onChanged.Call({ObjectToVar(destination)});
      } else if (onMoved.Assigned() && source != nullptr && destination != nullptr) {
        onMoved.Call({ObjectToVar(source), ObjectToVar(destination), Variant(pair.Mode == bmMove)});
      }
      for (TSquare* square : {source, destination})
        if (square != nullptr)
          square->update();
    }
    return;
  }

  // One mover for the whole run: an Allow the program set carries on to the next pairs.
  TBoardExDataMover mover(this, aChanger);
  for (const TBoardPair& pair : pairs) {
    const auto src = static_cast<size_t>(pair.Source);
    const auto dst = static_cast<size_t>(pair.Destination);
    mover.fMode = pair.Mode;
    mover.fSrcSquare = SquareAt(pair.Source);
    mover.fDstSquare = SquareAt(pair.Destination);
    mover.fDstOld = before[dst];
    mover.fDstNew = after[dst];
    // Only a move carries its source values; for an exchange or single change ReadField falls back
    // to the source square.
    const bool sourceGiven = pair.Mode == bmMove;
    mover.fSrcOld = sourceGiven ? before[src] : BoardValueNotGiven;
    mover.fSrcNew = sourceGiven ? after[src] : BoardValueNotGiven;
    Data().onMoveQuery.AsNotifyEvent(mover);
    // The first refused pair refuses the whole change, and the remaining pairs are not asked
    // about.
    if (!mover.Allow) {
      if (!mover.Error().empty())
        aChanger->SetError(mover.Error());
      aChanger->allow = false;
      return;
    }
  }
  // Also reached without any pair, so a change that alters no square is allowed.
  aChanger->allow = true;
}

void TBoardExDataItem::Animate(const TBoardPair& aPair, const std::vector<uint64_t>& aOld,
                               const std::vector<uint64_t>& aNew) {
  if (!Data().animationEnabled())
    return;
  const TAnimationMode mode = Data().animationmode();
  TSquare* source = SquareAt(aPair.Source);
  TSquare* destination = SquareAt(aPair.Destination);
  if (source == nullptr || destination == nullptr)
    return;
  auto shows = [](const TSquare* s) { return s->View() != nullptr && s->View()->ShowsPicture(); };
  const auto src = static_cast<size_t>(aPair.Source);
  const auto dst = static_cast<size_t>(aPair.Destination);
  if (aPair.Mode == bmChange) {
    // Only a square that became empty animates its picture away; a value replaced by another just
    // gets its new picture from update.
    if (aNew[dst] == 0 && shows(destination))
      destination->View()->AnimatePicture(nullptr,
                                          BoardAnimationRaises(mode, *destination, nullptr));
    return;
  }
  // The captured piece leaves before the moving one is sent to its square.
  if (aPair.Mode == bmMove && aOld[dst] != 0 && shows(destination))
    destination->View()->AnimatePicture(nullptr, BoardAnimationRaises(mode, *destination, nullptr));
  // The second picture travels back only if the source does not end empty, so a plain move to an
  // empty square animates one picture.
  if (aPair.Mode == bmSwap && aNew[src] != 0 && shows(destination))
    destination->View()->AnimatePicture(source->View(),
                                        BoardAnimationRaises(mode, *destination, source));
  if (shows(source))
    source->View()->AnimatePicture(destination->View(),
                                   BoardAnimationRaises(mode, *source, destination));
}

} // namespace qev::client
