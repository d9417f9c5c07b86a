// The change query of a card set: before a change of the set's array is committed, the room
// program is asked about each card that leaves the set, arrives in it or gets a new data field,
// one TCardsExDataMover at a time; the first refusal refuses the whole change.
#include "client/games/exData.cards.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"

#include <algorithm>

namespace qev::client {

namespace {

// The index fields of an array's entries, sorted, for "does the card occur there" questions.
// Entries that are no card code name no card and are left out.
std::vector<int> SortedIndexes(const TCardsExData& data, const TVariantDynArray& codes) {
  std::vector<int> indexes;
  indexes.reserve(codes.size());
  for (const Variant& entry : codes)
    if (const int64_t code = CardCodeOf(entry); code >= 0)
      if (const int global = data.IndexOf(code); global >= 0)
        indexes.push_back(global);
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

bool Contains(const std::vector<int>& sorted, int global) {
  return std::binary_search(sorted.begin(), sorted.end(), global);
}

const TVariantDynArray& ItemsOf(const Variant& value) {
  static const TVariantDynArray none;
  return value.IsArray() ? value.RawArray().Items : none;
}

} // namespace

TCardsExDataMover::TCardsExDataMover(TCardsExDataItem* aOwner, TCard* aCard,
                                     TCardsExDataMoverMode aMode, TCustomRoomChanger* aChanger)
    : TCustomExDataMover(aOwner, aChanger), fMode(aMode), fCard(aCard) {}

void TCardsExDataMover::Prepare(TCardsExDataMoverMode aMode, TCard* aCard, int64_t aNewData) {
  fMode = aMode;
  fCard = aCard;
  fNewData = aNewData;
  SetError(u"");
  // Every question starts refused: the room program must accept it.
  Allow = false;
}

void TCardsExDataItem::moveQuery(TCustomRoomChanger& aChanger) {
  aChanger.allow = true;
  if (isForeignChange(aChanger))
    return;
  TCardsExData& data = CardsData();
  if (!data.GetInitialized() || !data.onMoveQuery.Assigned())
    return;
  const Variant before = aChanger.oldVal();
  const Variant after = aChanger.newVal();
  const TVariantDynArray& oldCodes = ItemsOf(before);
  const TVariantDynArray& newCodes = ItemsOf(after);
  if (oldCodes.empty() && newCodes.empty())
    return;
  const std::vector<int> oldIndexes = SortedIndexes(data, oldCodes);
  const std::vector<int> newIndexes = SortedIndexes(data, newCodes);
  // Where the room is served, the pack is what the serving side made: an array that names a card
  // twice, or an entry that names no card of the pack, is no move the room program could be
  // asked about, and no participant's change may bring it in. (The serving side's own program
  // answers for what it writes.)
  const TCustomRoomInterf* room = data.RoomOwner();
  const bool participants = room == nullptr || aChanger.User() != room->User();
  if (data.IsServer() && participants &&
      (newIndexes.size() != newCodes.size() ||
       std::adjacent_find(newIndexes.begin(), newIndexes.end()) != newIndexes.end() ||
       (!newIndexes.empty() && newIndexes.back() >= data.CardCount()))) {
    aChanger.allow = false;
    aChanger.SetError(u"error_synchronize_data");
    return;
  }
  TCardsExDataMover mover(this, nullptr, cmGet, &aChanger);
  // One question to the room program; false when it was left refused.
  auto ask = [&](TCardsExDataMoverMode mode, TCard& card, int64_t newData) {
    mover.Prepare(mode, &card, newData);
    data.onMoveQuery.AsNotifyEvent(mover);
    return mover.Allow;
  };
  const int dataShift = data.numBitsOfIndex() + data.numBitsOfValue() + data.numBitsOfSuit() + 1;
  bool ok = true;
  // Entries naming no card this client knows are no card: nothing to ask about.
  for (const Variant& entry : oldCodes) {
    const int64_t code = CardCodeOf(entry);
    TCard* card = code < 0 ? nullptr : data.pGetCard(data.IndexOf(code));
    if (card == nullptr || Contains(newIndexes, card->globalIndex()))
      continue;
    if (!ask(cmGet, *card, -1)) {
      ok = false;
      break;
    }
  }
  for (size_t i = 0; ok && i < newCodes.size(); ++i) {
    const int64_t code = CardCodeOf(newCodes[i]);
    TCard* card = code < 0 ? nullptr : data.pGetCard(data.IndexOf(code));
    if (card == nullptr)
      continue;
    if (!Contains(oldIndexes, card->globalIndex()) && !ask(cmPut, *card, -1)) {
      ok = false;
      break;
    }
    const auto newData =
        static_cast<int64_t>((static_cast<uint64_t>(code) >> dataShift) & data.MaskData());
    if (card->GetData() != newData && !ask(cmData, *card, newData))
      ok = false;
  }
  if (!ok && !mover.Error().empty())
    aChanger.SetError(mover.Error());
  aChanger.allow = ok;
  if (!ok && aChanger.Error().empty())
    aChanger.SetError(u"error_synchronize_data");
}

} // namespace qev::client
