// Feeds arbitrary card codes through the card data's synchronisation: arrays arriving for three
// sets (the reconciliation, which makes cards first seen up to its bound), and old and new arrays
// put to the change query. Afterwards every card named by an array must be in that set at that
// position, and no more cards than the bound may exist.
#include "fuzz/fuzz_target.h"
#include "tests/client/games/cards_plain_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace cards_data_fuzz {

using namespace qev::client;

namespace {

constexpr int Sets = 3;
constexpr size_t MaxEntries = 64;

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// The input read as a run of 64-bit codes, a byte first telling how many of them an array takes.
class TCodeReader {
public:
  TCodeReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool AtEnd() const { return fPos >= fSize; }
  uint8_t Byte() { return AtEnd() ? 0 : fData[fPos++]; }
  int64_t Code() {
    uint64_t code = 0;
    const size_t n = std::min<size_t>(8, fSize - std::min(fPos, fSize));
    std::memcpy(&code, fData + fPos, n);
    fPos += n;
    // Small codes are the common case: half of them name one of the first cards.
    return (code & 1) != 0 ? static_cast<int64_t>(code >> 1) : static_cast<int64_t>(code >> 1) % 40;
  }
  Variant Array() {
    std::vector<Variant> items;
    const size_t count = Byte() % MaxEntries;
    for (size_t i = 0; i < count && !AtEnd(); ++i)
      items.emplace_back(Code());
    return ArrayValue(std::move(items));
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

// Every card in a set lies at a position of that set's array that names it.
void CheckPlaces(const TCardsExData& data) {
  for (int g = 0; g < data.CardCount(); ++g) {
    const TCard& card = *data.pGetCard(g);
    if (card.owner() == nullptr)
      continue;
    const auto& items = card.owner()->Param()->GetValue().RawArray().Items;
    Check(card.Index() >= 0 && static_cast<size_t>(card.Index()) < items.size());
    Check(data.IndexOf(CardCodeOf(items[static_cast<size_t>(card.Index())])) == g);
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_cards_data, const uint8_t* data, size_t size) {
  TCodeReader input(data, size);
  // Index widths from 2 to 17 bits: with the widest, codes can name more cards than the bound.
  const auto indexBits = static_cast<uint8_t>(2 + input.Byte() % 16);
  testing::TPlainCardTable table(Sets, indexBits);
  TVariantDynArray values{Variant(int32_t{cvAce}), Variant(int32_t{cvKing})};
  try {
    table.Deal(values, 1);
  } catch (const EExDataError&) {
    return 0; // widths the deck does not fit in
  }
  int asked = 0;
  table.Data.onMoveQuery.SetNative([&asked] { ++asked; });
  while (!input.AtEnd()) {
    const uint8_t op = input.Byte();
    TCardsExDataItem& set = *table.Sets[op % Sets];
    if ((op & 0x80) == 0) {
      // A change arriving from the serving side.
      const Variant codes = input.Array();
      table.Receive(set, codes);
      table.Data.UpdateData();
      Check(table.Data.CardCount() <= MaxCardsOfData);
      CheckPlaces(table.Data);
      continue;
    }
    // A change proposed by this client, put to the change query in a batch.
    const Variant proposed = input.Array();
    table.Room.SetUpdating(true);
    set.Param()->SetValue(proposed);
    TCustomRoomChanger changer(&table.Room, set.Param());
    set.moveQuery(changer);
    Check(changer.allow || !changer.Error().empty());
    try {
      // The batch's end commits the change through the room's own query: a refusal is thrown.
      table.Room.SetUpdating(false);
    } catch (const EConfigError&) {
    }
  }
  return 0;
}

} // namespace cards_data_fuzz
