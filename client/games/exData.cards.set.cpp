// Card sets: the arrays of a set (public, and private for a seat's hidden hand), moving cards
// between sets inside the room's synchronisation cycle, building and shuffling a deck, sorting
// by the room program's order, revealing and hiding, and the picture of a set as a pile.
#include "client/cross_controls/colors.h"
#include "client/games/exData.cards.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/services/config_manager.h"
#include "client/shell/Interf.custom.globals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>

namespace qev::client {

namespace {

// One code for each entry in the same order, so a position in the result is the same position in
// the array; Shuffle and sort rely on this when they exchange codes by place.
std::vector<int64_t> CardCodesOf(const TVariantDynArray& aArray) {
  std::vector<int64_t> codes;
  codes.reserve(aArray.size());
  for (const Variant& entry : aArray)
    codes.push_back(CardCodeOf(entry));
  return codes;
}

// The array aCodes describes, keeping each entry of aOriginal whose code is unchanged as it was
// (an entry that is no number stays what it was).
TVariantDynArray CardEntriesOf(const TVariantDynArray& aOriginal,
                               const std::vector<int64_t>& aCodes) {
  TVariantDynArray entries;
  entries.reserve(aCodes.size());
  // Compares place by place, not by searching: with originals 5, 9 and codes 5, 7 the first entry
  // is kept and the second is written anew as 7. Codes beyond the original length are new entries.
  for (size_t i = 0; i < aCodes.size(); ++i) {
    if (i < aOriginal.size() && CardCodeOf(aOriginal[i]) == aCodes[i])
      entries.push_back(aOriginal[i]);
    else
      entries.emplace_back(aCodes[i]);
  }
  return entries;
}

// Gives a copy of the array, so a change to it has no effect until it is written back. A missing
// parameter or a value that is no array reads as an empty set.
TVariantDynArray CardArrayOf(const TConfigParam* aParam) {
  if (aParam == nullptr)
    return {};
  const Variant value = aParam->GetValue();
  return value.IsArray() ? value.RawArray().Items : TVariantDynArray{};
}

// Replaces the whole array at once. Callers pass aStepped as false where the write needs no synch
// step of its own, as in Put, where InsertCard writes the same arrays again with a step.
void WriteCardArray(TConfigParam* aParam, const TVariantDynArray& aArray, bool aStepped) {
  if (aParam == nullptr)
    return;
  aParam->SetValue(ArrayValue(aArray));
  if (aStepped)
    aParam->stepSynchIncrement();
}

TCustomRoomConfig* CardRoomConfigOf(const TCardsExData& aData) {
  TCustomRoomInterf* room = aData.RoomOwner();
  return room != nullptr ? room->Room() : nullptr;
}

// A parameter without a player, or whose player object is no TPlayer, counts as not mine.
bool IsMyCardParam(const TConfigParam* aParam) {
  const auto* player = aParam != nullptr ? dynamic_cast<TPlayer*>(aParam->GetPlayer()) : nullptr;
  return player != nullptr && player->isMe();
}

// The fewest bits that hold every number up to aGreatest.
int BitsToHoldCards(int64_t aGreatest) {
  int bits = 0;
  // Examples: 0 needs 0 bits, 7 needs 3, 8 needs 4. The bound of 63 keeps the shift within the
  // width of the 64-bit number.
  while (bits < 63 && (aGreatest >> bits) > 0)
    ++bits;
  return bits;
}

// The width a deck's builder gives a field that counts up to n: log2(n) + 0.5, rounded to the
// nearest whole number with ties to the even one. Never fewer bits than the numbers need.
int DeckWidth(int64_t aCount, int64_t aGreatest) {
  // Example: 52 cards give 5.70 + 0.5 = 6.20, so 6 bits, enough for index 51. A value field up to
  // 4 gives 2.5, which rounds to 2, yet the number 4 needs 3 bits; the maximum at the end then
  // decides.
  int width = 0;
  if (aCount > 0)
    width = static_cast<int>(std::nearbyint(std::log2(static_cast<double>(aCount)) + 0.5));
  return std::max(width, BitsToHoldCards(aGreatest));
}

// One element of AddSet's argument after parsing and before its range check.
struct TDeckEntry {
  int Value = 0;
  std::vector<int> Suits; // empty: all four
};

} // namespace

TCardsExDataItem::TCardsExDataItem(TCardsExData& aOwner, bool aPrivateDataExists,
                                   TConfigParam* aParam)
    : TCustomExDataItem(aOwner, aPrivateDataExists, aParam) {
  SetdrawImageMode(dimCenter);
  SetbackgroundColor(ExDataNoBackground);
}

TCardsExDataItem::~TCardsExDataItem() = default;

TCardsExData& TCardsExDataItem::CardsData() const {
  // The cast is unchecked; it holds because the constructor accepts nothing but a TCardsExData as
  // owner.
  return static_cast<TCardsExData&>(Owner());
}

// --- The arrays ------------------------------------------------------------------------------

TVariantDynArray TCardsExDataItem::PublicArray() const {
  return CardArrayOf(Param());
}

TVariantDynArray TCardsExDataItem::PrivateArray() const {
  return CardArrayOf(PrivateParam());
}

void TCardsExDataItem::WritePublic(const TVariantDynArray& aArray, bool aStepped) {
  WriteCardArray(Param(), aArray, aStepped);
}

void TCardsExDataItem::WritePrivate(const TVariantDynArray& aArray, bool aStepped) {
  WriteCardArray(PrivateParam(), aArray, aStepped);
}

// Chooses the array IsDefinedAt reads: the private one where this client has a private side,
// except on the serving side for a hand that belongs to another player.
bool TCardsExDataItem::ViewIsPrivate() const {
  if (!IsPrivateHere())
    return false;
  // The serving side reads another player's hand from what everybody sees.
  const TConfigParam* priv = PrivateParam();
  const bool othersHand = priv != nullptr && priv->GetPlayer() != nullptr && !IsMyCardParam(priv);
  return !(CardsData().IsServer() && othersHand);
}

TCardsPanelView* TCardsExDataItem::CardsPanel() const {
  return dynamic_cast<TCardsPanelView*>(Panel());
}

// --- Reading ---------------------------------------------------------------------------------

int TCardsExDataItem::GetLength() const {
  return static_cast<int>(PublicArray().size());
}

// A negative index means the last entry, which is the top card of the pile: with 5 entries -1
// becomes 4. An empty set, a place past the end or an entry that names no card gives null, so
// callers must test the result.
TCard* TCardsExDataItem::Get(int aIndex) const {
  const TCardsExData& data = CardsData();
  if (data.CardCount() == 0)
    return nullptr;
  const TVariantDynArray pub = PublicArray();
  if (aIndex < 0)
    aIndex = static_cast<int>(pub.size()) - 1;
  if (aIndex < 0 || static_cast<size_t>(aIndex) >= pub.size())
    return nullptr;
  return data.pGetCard(data.IndexOf(CardCodeOf(pub[static_cast<size_t>(aIndex)])));
}

// A negative value, suit or data matches everything. With no filter and no start the answer is
// simply the array length, without looking up a card.
int TCardsExDataItem::Count(int64_t aValue, int64_t aSuit, int64_t aData, int aIndexFrom) const {
  if (aValue < 0 && aSuit < 0 && aData < 0 && aIndexFrom <= 0)
    return GetLength();
  const TCardsExData& data = CardsData();
  const TVariantDynArray pub = PublicArray();
  int count = 0;
  // The start is clamped to 0 before the conversion to an unsigned type; a negative number would
  // otherwise become a huge position.
  for (size_t i = static_cast<size_t>(std::max(aIndexFrom, 0)); i < pub.size(); ++i) {
    const TCard* card = data.pGetCard(data.IndexOf(CardCodeOf(pub[i])));
    if (card == nullptr)
      continue;
    if ((aValue < 0 || card->Value() == aValue) && (aSuit < 0 || card->Suit() == aSuit) &&
        (aData < 0 || card->GetData() == aData))
      ++count;
  }
  return count;
}

// Uses the same filters as Count, but stops at the first match at or after aIndexFrom, in set
// order from the bottom up.
TCard* TCardsExDataItem::Find(int64_t aValue, int64_t aSuit, int64_t aData, int aIndexFrom) const {
  const TCardsExData& data = CardsData();
  const TVariantDynArray pub = PublicArray();
  for (size_t i = static_cast<size_t>(std::max(aIndexFrom, 0)); i < pub.size(); ++i) {
    TCard* card = data.pGetCard(data.IndexOf(CardCodeOf(pub[i])));
    if (card == nullptr)
      continue;
    if ((aValue < 0 || card->Value() == aValue) && (aSuit < 0 || card->Suit() == aSuit) &&
        (aData < 0 || card->GetData() == aData))
      return card;
  }
  return nullptr;
}

// The same card can be face up in a player's private array and a bare index in the public one, so
// the answer depends on which array this client looks at. A place outside the array is not
// defined.
bool TCardsExDataItem::IsDefinedAt(int aPosition) const {
  const TVariantDynArray view = ViewIsPrivate() ? PrivateArray() : PublicArray();
  if (aPosition < 0 || static_cast<size_t>(aPosition) >= view.size())
    return false;
  return CardsData().DefinedOf(CardCodeOf(view[static_cast<size_t>(aPosition)]));
}

TObject* TCardsExDataItem::GetPlayer() const {
  return Param() != nullptr ? Param()->GetPlayer() : nullptr;
}

// --- The synchronisation cycle ---------------------------------------------------------------

bool TCardsExDataItem::CanOpenCycle() const {
  // Updating() being set means a cycle is already running; answering false then makes nested
  // changes join that cycle instead of opening a second one. A room whose configuration is no game
  // has no turn to wait for.
  const TCardsExData& data = CardsData();
  const TCustomRoomConfig* config = CardRoomConfigOf(data);
  if (!Active() || !data.GetInitialized() || Panel() == nullptr || config == nullptr ||
      config->Updating())
    return false;
  const auto* game = dynamic_cast<const TGameRoomConfig*>(config);
  return game == nullptr || game->canTurn();
}

// Runs aChange in a cycle of its own if one can be opened, and otherwise just runs it, inside an
// outer cycle or with none. The result is false only when a cycle opened here was cancelled.
bool TCardsExDataItem::InCycle(const std::function<void()>& aChange) {
  TCustomRoomInterf* room = CardsData().RoomOwner();
  const bool opened = CanOpenCycle() && room->synchPrepare(true);
  // The mark makes CanOpenCycle answer false for calls made within aChange, such as Put for each
  // card when a whole set moves.
  if (opened)
    room->Room()->SetUpdating(true);
  try {
    aChange();
  } catch (const std::exception&) {
    // Without a cycle of its own this call has nothing to cancel, so the exception goes on to the
    // outer InCycle, which cancels the whole change. Only the call that opened the cycle swallows
    // it and reports false.
    if (!opened)
      throw;
    room->Room()->SetUpdating(false);
    room->synchCancel(true);
    return false;
  }
  if (opened) {
    // The mark is cleared before the cycle is closed, here and on the cancelling path; left set,
    // it would stop every later change from opening a cycle.
    room->Room()->SetUpdating(false);
    room->synchDone(true);
  }
  return true;
}

namespace {

// A batch of the card data around a change, unless one is open; closed also on exceptions.
class TCardDataBatch {
public:
  explicit TCardDataBatch(TCardsExData& aData) : fData(aData) {
    // Only the outermost batch opens anything: when putAllCards calls Put for each set, the inner
    // batches find Updating() set, stay unopened and close nothing.
    if (fData.GetInitialized() && !fData.Updating()) {
      fData.beginUpdate();
      fOpened = true;
    }
  }
  ~TCardDataBatch() {
    if (!fOpened)
      return;
    // A destructor may run while another exception is unwinding, and one that escapes from it ends
    // the program, so it must stop here.
    try {
      fData.endUpdate();
    } catch (const std::exception&) {
      // Closed by the change itself; nothing left to close.
    }
  }
  // A copy would call endUpdate a second time for the same beginUpdate.
  TCardDataBatch(const TCardDataBatch&) = delete;
  TCardDataBatch& operator=(const TCardDataBatch&) = delete;

private:
  TCardsExData& fData;
  bool fOpened = false;
};

} // namespace

// --- Moving ----------------------------------------------------------------------------------

TCard* TCardsExDataItem::Put(TCard* aCard, bool aDefined, int aIndex) {
  // A card belongs to the card data that created it; its global index means nothing in another
  // one, so such a card is refused.
  if (aCard == nullptr || &aCard->CardData() != &CardsData())
    return nullptr;
  TCard* result = nullptr;
  InCycle([&] {
    TCardsExData& data = CardsData();
    TCustomRoomInterf* room = data.RoomOwner();
    const auto* game = room != nullptr ? dynamic_cast<TGameRoomConfig*>(room->Room()) : nullptr;
    // Online, a card that lies face down stays hidden: only the serving side may reveal it.
    const bool faceUpAllowed = room == nullptr || room->DevPackage() != nullptr ||
                               game == nullptr || game->offline() || aCard->GetDefined();
    // -1 stands for a face this client does not know.
    int64_t face = -1;
    if (aCard->owner() != nullptr && aCard->owner() != this) {
      // Delete takes the card out of its old set's arrays, detaches it and hands back the face,
      // which the code for the new set is built from.
      face = aCard->owner()->Delete(aCard, true);
    } else if (aCard->owner() == this && aCard->Index() >= 0) {
      // A move inside the set: the card leaves its old place first, so that it never lies in
      // the set twice.
      const int last = GetLength() - 1;
      // A negative place or one past the end means the last place: in a set of 5, 9 becomes 4. If
      // the card already lies there, nothing is written and Put returns null.
      const int target = aIndex < 0 || aIndex > last ? last : aIndex;
      if (target == aCard->Index())
        return;
      // The face is read while the entry is still in the arrays, before the removal below takes it
      // out.
      face = aCard->GetFace();
      TVariantDynArray pub = PublicArray();
      TVariantDynArray priv = IsPrivateHere() ? PrivateArray() : TVariantDynArray{};
      RemoveEntry(pub, priv, aCard->globalIndex());
      // Written without a step, because InsertCard reads these arrays again and makes the stepped
      // write that completes the move.
      WritePublic(pub, false);
      if (IsPrivateHere())
        WritePrivate(priv, false);
      // Between removal and insertion the card has no place; InsertCard attaches it again at the
      // new one.
      aCard->fIndex = -1;
      aCard->fAttached = false;
    } else {
      face = aCard->GetFace();
    }
    // A card can only be laid face up if its face is known; with -1 it goes in face down whatever
    // the caller asked for.
    const bool defined = aDefined && faceUpAllowed && face != -1;
    result = InsertCard(defined, aIndex, face, aCard);
  });
  return result;
}

TCardsExDataItem* TCardsExDataItem::Put(TCardsExDataItem* aCards, bool aDefined, int aIndex) {
  // Moving a set onto itself would never empty it, and an empty set has nothing to give; both
  // leave everything as it was.
  if (aCards == nullptr || aCards == this || aCards->GetLength() == 0)
    return this;
  // Declared before the cycle, so it is destroyed after it: endUpdate runs once the cycle has been
  // closed or cancelled.
  TCardDataBatch batch(CardsData());
  InCycle([&] {
    // A card that names no card ends the move: it cannot be taken out of the other set.
    for (TCard* card = aCards->Get(0); card != nullptr; card = aCards->Get(0)) {
      // Each move takes the bottom card out of aCards, so Get(0) finds the next one on the
      // following round.
      Put(card, aDefined, aIndex);
      // A card still owned by the other set was not moved, and Get(0) would return it for ever.
      if (card->owner() == aCards)
        break;
      // Keeps the order of the moved cards: two cards put at 2 end at 2 and 3. Without the step
      // the second would push the first up. A negative place appends, which keeps the order by
      // itself.
      if (aIndex >= 0)
        ++aIndex;
    }
  });
  return this;
}

// Gathers the cards of all other sets in the order of the sets. aIndex is the same for each set,
// so with a place of 0 or more a later set lands below the earlier ones; with a negative one it
// lands on top.
TCardsExDataItem* TCardsExDataItem::putAllCards(bool aDefined, int aIndex) {
  TCardsExData& data = CardsData();
  TCardDataBatch batch(data);
  InCycle([&] {
    for (int i = 0; i < data.Count(); ++i) {
      TCardsExDataItem* other = data.pGetItem(i);
      if (other != nullptr && other != this && other->GetLength() > 0)
        Put(other, aDefined, aIndex);
    }
  });
  return this;
}

// Returns the card's face even if nothing was removed, so Put can go on with it. With aDetach
// false only the arrays and the places of the remaining cards change.
int64_t TCardsExDataItem::Delete(TCard* aCard, bool aDetach) {
  if (aCard == nullptr)
    return -1;
  const int64_t face = aCard->GetFace();
  if (aCard->Index() < 0)
    return face;
  const bool privateSet = IsPrivateHere() && PrivateParam() != nullptr;
  TVariantDynArray pub = PublicArray();
  TVariantDynArray priv = privateSet ? PrivateArray() : TVariantDynArray{};
  // The removal works on copies, so when the card is not found the parameters stay untouched and
  // no step is made.
  if (!RemoveEntry(pub, priv, aCard->globalIndex()))
    return face;
  if (aDetach)
    CardsData().DetachCard(*this, *aCard, false);
  WritePublic(pub, true);
  if (privateSet)
    WritePrivate(priv, true);
  return face;
}

// Changes only the arrays passed in and the places of the cards above the gap; writing the arrays
// back is the caller's task. False means the public array does not name the card, and then nothing
// has changed.
bool TCardsExDataItem::RemoveEntry(TVariantDynArray& aPublic, TVariantDynArray& aPrivate,
                                   int aGlobalIndex) {
  const TCardsExData& data = CardsData();
  // Compares global indexes, not whole codes: the public entry may be a bare index while the
  // private entry of the same card also carries its face.
  auto named = [&](const Variant& entry) {
    return data.IndexOf(CardCodeOf(entry)) == aGlobalIndex;
  };
  const auto found = std::find_if(aPublic.begin(), aPublic.end(), named);
  if (found == aPublic.end())
    return false;
  const auto from = static_cast<size_t>(found - aPublic.begin());
  aPublic.erase(found);
  // The cards above the gap move down one: taking the middle card from three gives the third place
  // 1. Cards that belong to another set keep their place.
  for (size_t i = from; i < aPublic.size(); ++i)
    if (TCard* moved = data.pGetCard(data.IndexOf(CardCodeOf(aPublic[i])));
        moved != nullptr && moved->owner() == this)
      moved->fIndex = static_cast<int>(i);
  if (const auto inPrivate = std::find_if(aPrivate.begin(), aPrivate.end(), named);
      inPrivate != aPrivate.end())
    aPrivate.erase(inPrivate);
  return true;
}

// Enters the card in the arrays and attaches it here. It does not take the card out of another
// set; Put does that first.
TCard* TCardsExDataItem::InsertCard(bool aDefined, int aPosition, int64_t aFace, TCard* aCard) {
  if (aCard == nullptr)
    return nullptr;
  TCardsExData& data = CardsData();
  TVariantDynArray pub = PublicArray();
  const int length = static_cast<int>(pub.size());
  // A place past the end is the end: nothing may be read or written beyond the array.
  if (aPosition < 0 || aPosition > length)
    aPosition = length;
  // The card already lies at the wanted place; a second entry for it must not arise.
  if (aCard->owner() == this && aCard->Index() == aPosition)
    return nullptr;
  if (aFace == -1)
    aFace = aCard->GetFace();
  // A code cannot carry -1, so a face still unknown is entered as 0. Put passes aDefined as false
  // in that case, so the 0 is not shown as a face.
  if (aFace == -1)
    aFace = 0;
  const int index = aCard->globalIndex();
  const int64_t code = data.CodeOf(aFace, aDefined, index);
  // Gives the cards from a place on their new positions after the insertion. The inserted card is
  // left out, as AttachCard receives its position below.
  auto renumber = [&](const TVariantDynArray& array, size_t from) {
    for (size_t i = from; i < array.size(); ++i)
      if (TCard* moved = data.pGetCard(data.IndexOf(CardCodeOf(array[i])));
          moved != nullptr && moved != aCard && moved->owner() == this)
        moved->fIndex = static_cast<int>(i);
  };
  const bool privateSet = IsPrivateHere() && PrivateParam() != nullptr;
  TVariantDynArray priv;
  if (privateSet) {
    priv = PrivateArray();
    // The private array may be shorter than the public one; inserting beyond its end would be
    // undefined.
    const size_t at = std::min(static_cast<size_t>(aPosition), priv.size());
    priv.insert(priv.begin() + static_cast<std::ptrdiff_t>(at), Variant(code));
    renumber(priv, at + 1);
  }
  // Everybody can read the public array, so it gets the face only for a card laid face up in a set
  // whose PrivateState is 0. Otherwise it gets the bare global index, and the full code goes into
  // the private array alone, if there is one.
  const int64_t publicEntry = aDefined && PrivateState() == 0 ? code : int64_t{index};
  pub.insert(pub.begin() + aPosition, Variant(publicEntry));
  // With a private array the places were already renumbered from that one.
  if (!privateSet)
    renumber(pub, static_cast<size_t>(aPosition) + 1);
  WritePublic(pub, true);
  if (privateSet)
    WritePrivate(priv, true);
  data.AttachCard(*this, *aCard, aPosition);
  return aCard;
}

// --- Creating --------------------------------------------------------------------------------

TCard* TCardsExDataItem::Add(bool aDefined, int64_t aValue, int64_t aSuit, int64_t aData) {
  TCardsExData& data = CardsData();
  // New cards can be made only while the card data is being set up; afterwards the result is null.
  if (data.GetInitialized())
    return nullptr;
  int64_t code = 0;
  TCard* card = data.AddCard(this, true, aValue, aSuit, aData, code);
  // The private array gets the full code whatever aDefined says; only the public entry below is
  // reduced.
  if (IsPrivateHere() && PrivateParam() != nullptr) {
    TVariantDynArray priv = PrivateArray();
    priv.emplace_back(code);
    WritePrivate(priv, false);
  }
  // Face down, the public entry is the bare index and says nothing about value or suit.
  if (!aDefined)
    code = card->globalIndex();
  TVariantDynArray pub = PublicArray();
  pub.emplace_back(code);
  WritePublic(pub, false);
  data.AttachCard(*this, *card, static_cast<int>(pub.size()) - 1);
  return card;
}

// A plain number is a value in all four suits; an array is a value followed by its suits. A plain
// value and an array with two suits, with aCount 2, give (4 + 2) * 2 = 12 cards.
TCardsExDataItem* TCardsExDataItem::AddSet(const TVariantDynArray& aValueSuits, uint8_t aCount) {
  if (aCount == 0 || aValueSuits.empty())
    return this;
  std::vector<TDeckEntry> entries;
  int64_t total = 0;
  int suitCount = 0;
  int greatestValue = 0;
  int greatestSuit = 0;
  for (const Variant& item : aValueSuits) {
    TDeckEntry entry;
    if (item.IsArray()) {
      const TVariantDynArray& parts = item.RawArray().Items;
      // An empty inner array is passed over and adds no cards.
      if (parts.empty())
        continue;
      entry.Value = parts[0].AsInteger();
      for (size_t i = 1; i < parts.size(); ++i)
        entry.Suits.push_back(parts[i].AsInteger());
    } else {
      entry.Value = item.AsInteger();
    }
    // The whole list is checked before the first card is made, so a bad entry throws without
    // leaving half a deck behind.
    if (entry.Value < cvAce || entry.Value > cvJoker)
      throw EExDataError("TCardValue: out range");
    for (int suit : entry.Suits)
      if (suit < csSpade || suit > csHeart)
        throw EExDataError("TCardSuit: out range");
    const int k = static_cast<int>(entry.Suits.size());
    if (k >= 1) {
      total += k;
      suitCount = std::max(suitCount, k);
      greatestSuit =
          std::max(greatestSuit, *std::max_element(entry.Suits.begin(), entry.Suits.end()));
    } else {
      total += 4;
      suitCount = 4;
      greatestSuit = csHeart;
    }
    greatestValue = std::max(greatestValue, entry.Value);
    entries.push_back(std::move(entry));
  }
  if (entries.empty())
    return this;
  total *= aCount;
  TCardsExData& data = CardsData();
  // Each width holds the greatest number of its field: the global indexes of the cards already
  // there and of the new ones, the greatest value and the greatest suit.
  const int index = DeckWidth(total, data.CardCount() + total - 1);
  const int value = DeckWidth(greatestValue, greatestValue);
  const int suit = suitCount == 0 ? 0 : DeckWidth(suitCount, greatestSuit);
  // Must come before the first Add, since the codes of the new cards are laid out by these widths.
  data.SetWidths(static_cast<uint8_t>(index), static_cast<uint8_t>(value),
                 static_cast<uint8_t>(suit));
  static constexpr std::array<int, 4> AllSuits{csSpade, csClub, csDiamond, csHeart};
  // The deck is built copy by copy, within a copy entry by entry and then suit by suit, all face
  // down.
  for (int round = 0; round < aCount; ++round)
    for (const TDeckEntry& entry : entries)
      for (int s :
           entry.Suits.empty() ? std::vector<int>(AllSuits.begin(), AllSuits.end()) : entry.Suits)
        Add(false, entry.Value, s, 0);
  return this;
}

// --- Order and visibility --------------------------------------------------------------------

void TCardsExDataItem::Shuffle(bool aSetCreateStatus) {
  TCardsExData& data = CardsData();
  if (data.StatusParam() != nullptr) {
    // The flags are added to those already set, and this happens even for a set of one card or
    // none, which returns below without an exchange.
    uint64_t status = data.Status() | exdata_status_shuffle;
    if (aSetCreateStatus)
      status |= ExDataStatusNewDeckShuffled;
    data.SetStatus(Variant::OfInt(varUInt64, static_cast<int64_t>(status)));
  }
  const TVariantDynArray publicArray = PublicArray();
  std::vector<int64_t> pub = CardCodesOf(publicArray);
  const auto n = static_cast<uint32_t>(pub.size());
  if (n <= 1)
    return;
  TVariantDynArray master = data.MasterArray();
  const TVariantDynArray privateArray = PrivateArray();
  std::vector<int64_t> priv = CardCodesOf(privateArray);
  // The number of exchanges grows with the set up to a ceiling: 52 cards take 260000, and from 100
  // cards on it stays at 500000.
  const uint32_t swaps = std::min<uint32_t>(n * 5000, 500000);
  // Selects the bits above the global index, the part of a code that belongs to the card and not
  // to its slot.
  const uint64_t keepFace = ~static_cast<uint64_t>(data.MaskIndex()) & CardCodeBits;
  // Swaps the upper parts while each place keeps its own global index, because the cards change
  // slots in the card list instead. With 6 index bits, 65 (index 1) and 2 (index 2) become 1 and
  // 66. A place the private array lacks is skipped.
  auto exchange = [&](std::vector<int64_t>& codes, size_t f, size_t g, int gf, int gg) {
    if (f >= codes.size() || g >= codes.size())
      return;
    const auto oldF = static_cast<uint64_t>(codes[f]);
    const auto oldG = static_cast<uint64_t>(codes[g]);
    codes[f] = static_cast<int64_t>((oldG & keepFace) + static_cast<uint64_t>(gf));
    codes[g] = static_cast<int64_t>((oldF & keepFace) + static_cast<uint64_t>(gg));
  };
  // The exchanges run on a plan of the card list first (at[g]: the card now at global index g,
  // by its old index); the cards themselves then move in at most one exchange each, ending as
  // if every step had moved them.
  const int count = data.CardCount();
  std::vector<int> at(static_cast<size_t>(count));
  std::iota(at.begin(), at.end(), 0);
  // Both places are drawn independently: a draw of the same place twice changes nothing, so
  // that every order of the set can come out, each as often as another.
  TRandomStream random = ProcessRandom().Stream();
  for (uint32_t step = 0; step < swaps; ++step) {
    const uint32_t f = random.Below(n);
    const uint32_t g = random.Below(n);
    if (f == g)
      continue;
    // These indexes are the same for a place in every step, since exchange writes them back
    // unchanged.
    const int gf = data.IndexOf(pub[f]);
    const int gg = data.IndexOf(pub[g]);
    // An entry that names no card is left where it is.
    if (gf < 0 || gg < 0 || gf >= count || gg >= count)
      continue;
    std::swap(at[static_cast<size_t>(gf)], at[static_cast<size_t>(gg)]);
    exchange(pub, f, g, gf, gg);
    exchange(priv, f, g, gf, gg);
  }
  // now[g] is the old index of the card at slot g at this moment, and place is its inverse: where
  // the card with a given old index lies. Both must follow each exchange, or the next lookup finds
  // the wrong card.
  std::vector<int> now(at.size());
  std::iota(now.begin(), now.end(), 0);
  std::vector<int> place = now;
  // Settles the slots from the lowest up, and a settled slot is not touched again. With at = 2, 0,
  // 1: slot 0 swaps with 2, giving 2, 1, 0; slot 1 swaps with 2, giving 2, 0, 1; slot 2 is already
  // right.
  for (int g = 0; g < count; ++g) {
    const auto wanted = static_cast<size_t>(at[static_cast<size_t>(g)]);
    const int from = place[wanted];
    if (from == g)
      continue;
    data.SwapCards(g, from, master);
    std::swap(now[static_cast<size_t>(g)], now[static_cast<size_t>(from)]);
    place[static_cast<size_t>(now[static_cast<size_t>(g)])] = g;
    place[static_cast<size_t>(now[static_cast<size_t>(from)])] = from;
  }
  WritePublic(CardEntriesOf(publicArray, pub), true);
  if (IsPrivateHere() && PrivateParam() != nullptr)
    WritePrivate(CardEntriesOf(privateArray, priv), true);
  // The exchanges above all work on the one copy of the master array, which is written back once
  // here.
  if (data.HasMaster())
    data.WriteMaster(master);
}

// aFunc answers true when the first of two neighbours has to go behind the second; equal cards
// should give false, so that they keep their order.
void TCardsExDataItem::sort(const TCardOrder& aFunc) {
  TCardsExData& data = CardsData();
  TCardDataBatch batch(data);
  InCycle([&] {
    const TVariantDynArray original = PublicArray();
    std::vector<int64_t> pub = CardCodesOf(original);
    const bool privateSet = IsPrivateHere() && PrivateParam() != nullptr;
    const TVariantDynArray privateArray = privateSet ? PrivateArray() : TVariantDynArray{};
    std::vector<int64_t> priv = CardCodesOf(privateArray);
    const size_t n = pub.size();
    if (n <= 1)
      return;
    auto cardAt = [&](size_t position) { return data.pGetCard(data.IndexOf(pub[position])); };
    // Sets the places of this set's cards from an array; used to undo the places changed during a
    // sort that fails.
    auto placeCards = [&](const std::vector<int64_t>& codes) {
      for (size_t i = 0; i < codes.size(); ++i)
        if (TCard* card = data.pGetCard(data.IndexOf(codes[i])); card && card->owner() == this)
          card->fIndex = static_cast<int>(i);
    };
    // A consistent order needs at most n(n - 1)/2 exchanges; a function that asks for more
    // would never let the sort end.
    const uint64_t limit = static_cast<uint64_t>(n) * (n - 1) / 2;
    // For 52 cards the limit is 1326 exchanges.
    uint64_t exchanges = 0;
    // After an exchange at b the pairs before b - 1 are as they were when they were found in
    // order, so the next pass resumes at b - 1 rather than at 0: the same order comes out.
    size_t b = 0;
    while (b + 1 < n) {
      TCard* first = cardAt(b);
      TCard* second = cardAt(b + 1);
      // An entry that names no card is never exchanged, so cards do not pass it and the parts on
      // either side are sorted separately.
      if (first == nullptr || second == nullptr || !aFunc(*first, *second)) {
        ++b;
        continue;
      }
      if (++exchanges > limit) {
        // The arrays are not yet written at this point, but the cards already carry new places;
        // these go back to the original order before the exception leaves.
        placeCards(CardCodesOf(original));
        throw EExDataError("TCardsExDataItem.sort: the order function asks for more exchanges "
                           "than any order needs");
      }
      std::swap(pub[b], pub[b + 1]);
      // The private array follows place by place, so both arrays must hold the same card at the
      // same position.
      if (b + 1 < priv.size())
        std::swap(priv[b], priv[b + 1]);
      // The cards carry their new places at once, so an order function that reads them sees the
      // present state.
      first->fIndex = static_cast<int>(b + 1);
      second->fIndex = static_cast<int>(b);
      // Example, ascending, with 2, 3, 1: the exchange at 1 gives 2, 1, 3; stepping back to 0
      // finds 2 before 1 and gives 1, 2, 3 after two exchanges.
      b = b > 0 ? b - 1 : 0;
    }
    WritePublic(CardEntriesOf(original, pub), true);
    if (privateSet)
      WritePrivate(CardEntriesOf(privateArray, priv), true);
  });
}

// Writes the known faces of the set into the public array, and into the private one where that
// differs. The result tells whether the public array changed; both writes are made without a step.
bool TCardsExDataItem::publish() {
  const TCardsExData& data = CardsData();
  const TCustomRoomConfig* config = CardRoomConfigOf(data);
  // True for a foreign set when there is no room, the room is no game room store, or this side is
  // the server. Then even a card that already reads as defined gets its public entry rewritten if
  // it differs.
  const bool foreignServed =
      IsForeign() && (config == nullptr || !config->IsGameRoomStore() || config->isServer());
  const bool hasPrivate = PrivateParam() != nullptr;
  TVariantDynArray pub = PublicArray();
  // Without a private array the public one stands in, so the length check below passes and no
  // private entry is touched.
  TVariantDynArray priv = hasPrivate ? PrivateArray() : pub;
  // The two arrays are matched by position; if their lengths differ the match cannot hold, and
  // nothing is published.
  if (pub.empty() || pub.size() != priv.size())
    return false;
  bool publicChanged = false;
  bool privateChanged = false;
  for (size_t i = 0; i < pub.size(); ++i) {
    const int index = data.IndexOf(CardCodeOf(pub[i]));
    const TCard* card = data.pGetCard(index);
    if (card == nullptr)
      continue;
    bool defined = false;
    const int64_t face = card->ReadCode(defined);
    // A face this client does not know cannot be shown.
    if (face == -1)
      continue;
    const int64_t code = data.CodeOf(face, true, index);
    if ((defined && !foreignServed) || CardCodeOf(pub[i]) == code)
      continue;
    pub[i] = Variant(code);
    publicChanged = true;
    if (hasPrivate && CardCodeOf(priv[i]) != code) {
      priv[i] = Variant(code);
      privateChanged = true;
    }
  }
  if (publicChanged)
    WritePublic(pub, false);
  if (privateChanged)
    WritePrivate(priv, false);
  return publicChanged;
}

// Cuts each public entry down to its global index, which hides the face: with 6 index bits 69
// becomes 5. The private array is left alone, so its owner still has the faces.
bool TCardsExDataItem::depublish() {
  const TCardsExData& data = CardsData();
  TVariantDynArray pub = PublicArray();
  bool changed = false;
  for (Variant& entry : pub) {
    const int64_t code = CardCodeOf(entry);
    const int64_t reduced = code & data.MaskIndex();
    // No writer sets bit 63: an entry read as -1 is no card code and stays as it is.
    if (code == -1 || code == reduced)
      continue;
    entry = Variant(reduced);
    changed = true;
  }
  if (changed)
    WritePublic(pub, false);
  return changed;
}

void TCardsExDataItem::SetCardDefined(int aPosition, bool aDefined, int64_t aFace) {
  const TCardsExData& data = CardsData();
  // Takes the array by value and returns the changed copy, so a place out of bounds throws before
  // that array is written.
  auto turn = [&](TVariantDynArray array) {
    if (aPosition < 0 || static_cast<size_t>(aPosition) >= array.size())
      throw EExDataError("TCardsExDataItem.setCardDefined: Index out of bounds " +
                         std::to_string(aPosition));
    Variant& entry = array[static_cast<size_t>(aPosition)];
    const int64_t code = CardCodeOf(entry);
    const int index = data.IndexOf(code);
    // Three cases: hiding leaves the bare index; showing without a face sets the bit just above
    // the index and keeps the rest; showing with a face builds a new code. With 6 index bits,
    // index 5 shown without a face becomes 5 + 64 = 69.
    if (!aDefined)
      entry = Variant(int64_t{index});
    else if (aFace == -1)
      entry = Variant(static_cast<int64_t>(static_cast<uint64_t>(code) |
                                           (uint64_t{1} << data.numBitsOfIndex())));
    else
      entry = Variant(data.CodeOf(aFace, true, index));
    return array;
  };
  // The private array is turned only when it belongs to this client's own player; the public one
  // is turned in every case.
  if (IsPrivateHere() && IsMyCardParam(PrivateParam()))
    WritePrivate(turn(PrivateArray()), true);
  WritePublic(turn(PublicArray()), true);
}

// --- Overrides -------------------------------------------------------------------------------

void TCardsExDataItem::setExPanel(TExDataItemView* aPanel) {
  // When the panel goes, the cards let go of their controls first, so that none keeps a reference
  // to a control of the old panel.
  if (aPanel == nullptr) {
    const TCardsExData& data = CardsData();
    for (const Variant& entry : PublicArray())
      if (TCard* card = data.pGetCard(data.IndexOf(CardCodeOf(entry))))
        card->SetControl(nullptr);
  }
  TCustomExDataItem::setExPanel(aPanel);
}

// A focused card comes before whatever the base class reports; without a panel or a focused card
// the base class decides.
TObject* TCardsExDataItem::Focused() {
  if (TCardsPanelView* panel = CardsPanel())
    if (TCard* card = panel->FocusedCard())
      return card;
  return TCustomExDataItem::Focused();
}

TObject* TCardsExDataItem::firstSelected() {
  // The search runs from the bottom of the set, so of several selected cards the lowest is
  // returned; only without one is the base class asked.
  for (int i = 0, n = GetLength(); i < n; ++i)
    if (TCard* card = Get(i); card != nullptr && card->selected())
      return card;
  return TCustomExDataItem::firstSelected();
}

void TCardsExDataItem::unselectAll() {
  // The selection lives both in the set itself and in each card, so both have to be cleared.
  TCustomExDataItem::unselectAll();
  for (int i = 0, n = GetLength(); i < n; ++i)
    if (TCard* card = Get(i))
      card->Setselected(false);
}

TBitMapImage* TCardsExDataItem::GetImage() {
  const TCardsExData& data = CardsData();
  if (data.cardBackName.empty())
    return TCustomExDataItem::GetImage();
  // The count is part of the name because the picture shows it: a set that grows from 4 to 5 cards
  // needs another picture.
  std::u16string name = this->name() + u"#" + IntToText(GetLength());
  // A picture is painted once per name: a face-up top card names its face too, or a new top card
  // over the same count would show the old one. Face down, every top card shows the same back.
  if (TCard* top = Get(-1); top != nullptr && top->GetDefined())
    if (const TBitMapImage* face = top->GetImage()) {
      name += u"#";
      name += face->FileName().empty()
                  ? IntToText(top->Value()) + u"." + IntToText(top->Suit())
                  : face->FileName();
    }
  // The extra 30 leaves a margin of 15 on each side of the centred card, where PaintItem draws the
  // edges of the pile.
  TBitMapImageRef picture = data.Images().Memory(data.Width + 30, data.Height + 30, name);
  TPainter painter;
  picture->Modify(
      painter, [this](TPainter& p) { PaintItem(p); }, true, this);
  return picture.get();
}

void TCardsExDataItem::PaintItem(TPainter& aPainter) {
  const TCardsExData& data = CardsData();
  const int w = aPainter.Width();
  const int h = aPainter.Height();
  const int cw = data.Width;
  const int ch = data.Height;
  aPainter.SetStyle(psFillAndStroke);
  aPainter.SetColor(clrGreen);
  aPainter.drawRectangle(0, 0, w, h);
  const int count = GetLength();
  bool faceShown = false;
  if (count > 0) {
    const int x0 = (w - cw) / 2;
    const int y0 = (h - ch) / 2;
    // The edges of the cards below the top one, as far as the picture has room for them.
    const int m = std::min({count - 1, w - cw - x0, h - ch - y0});
    aPainter.SetStyle(psStroke);
    // Drawn from the farthest edge inwards, so nearer ones lie over farther ones. With the margin
    // of 15, 10 cards give offsets 9 to 2 and 52 cards give 15 to 2. Alternating grey and black
    // keeps the edges apart.
    for (int k = m; k >= 2; --k) {
      aPainter.SetColor(k % 2 == 1 ? clrGray : clrBlack);
      aPainter.drawRectangle(x0 + k, y0 + k, cw, ch);
    }
    TCard* top = Get(-1);
    const TBitMapImage* face = top != nullptr && top->GetDefined() ? top->GetImage() : nullptr;
    faceShown = face != nullptr;
    // The back is fetched only when no face is shown, and the reference holds it until it is
    // drawn. If the top entry names no card, neither picture is drawn.
    const TBitMapImageRef back = faceShown || top == nullptr ? nullptr : top->GetBackImage();
    if (const TBitMapImage* picture = faceShown ? face : back.get())
      aPainter.DrawStretchBitmap(picture, x0, y0, cw, ch);
  }
  // Text takes the stroke colour.
  aPainter.SetStyle(psStroke);
  aPainter.SetTextSize(15);
  aPainter.SetColor(clrOrange);
  aPainter.DrawText(u"[" + IntToText(count) + u"]", 2, 2);
  // The caption is left out over a face; the count above is drawn either way.
  if (faceShown)
    return;
  const TCardsPanelView* panel = CardsPanel();
  const std::u16string caption = panel != nullptr ? panel->Caption() : name();
  // The size is set before the caption is measured, as the centring below depends on its width and
  // height at that size.
  aPainter.SetTextSize(10);
  aPainter.SetColor(clrYellow);
  aPainter.DrawText(caption, (w - aPainter.TextWidth(caption)) / 2,
                    h - 4 - aPainter.TextHeight(caption));
}

// --- TCardsExDataItemEnumerator --------------------------------------------------------------

void TCardsExDataItemEnumerator::GetCurrent(Variant& value) {
  // Hands out the card at the enumerator's position as an object; an entry that names no card
  // passes on the null that Get returns.
  value = ObjectToVar(fItem.Get(fPosition));
}

} // namespace qev::client
