// Board values as peers and the service send them: a field table, a board size and arrays of
// entries of any kind and length chosen by the input, read square by square and field by field,
// then changed into another array that is put to the move query and processed after the change.
// The pairing must name each changed square exactly once and nothing else.
#include "client/games/exData.board.h"
#include "client/rooms/Room.custom.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace board_fuzz {

using namespace qev::client;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

class TInput {
public:
  TInput(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fPos >= fSize; }
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  uint64_t Word() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v = (v << 8) | Byte();
    return v;
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

// An entry: mostly small codes (so that pairs form), sometimes any 64 bits, a text, a real
// number or a Boolean, as a peer's array may hold.
Variant Entry(TInput& in) {
  const uint8_t kind = in.Byte();
  switch (kind % 8) {
  case 0:
    return Variant(static_cast<int64_t>(in.Word()));
  case 1:
    return Variant(u"x");
  case 2:
    return Variant(0.5);
  case 3:
    return Variant(true);
  default:
    return Variant(static_cast<int64_t>(kind % 5));
  }
}

Variant Array(TInput& in, size_t length) {
  std::vector<Variant> items;
  for (size_t i = 0; i < length; ++i)
    items.push_back(Entry(in));
  return ArrayValue(std::move(items));
}

void CheckPairs(const std::vector<uint64_t>& before, const std::vector<uint64_t>& after) {
  std::vector<TBoardPair> pairs;
  const auto n = static_cast<int32_t>(before.size());
  PairBoardChanges(before.data(), after.data(), n, pairs);
  std::vector<int> seen(before.size(), 0);
  for (const TBoardPair& p : pairs) {
    Check(p.Source >= 0 && p.Source < n && p.Destination >= 0 && p.Destination < n);
    const auto s = static_cast<size_t>(p.Source);
    const auto d = static_cast<size_t>(p.Destination);
    ++seen[s];
    if (p.Mode == bmChange) {
      Check(s == d);
      continue;
    }
    Check(s != d);
    ++seen[d];
    if (p.Mode == bmSwap)
      Check(before[s] == after[d] && before[d] == after[s]);
    else
      Check(before[s] == after[d] || before[d] == after[s]);
  }
  for (size_t i = 0; i < before.size(); ++i)
    Check(seen[i] == (before[i] != after[i] ? 1 : 0));
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_board, const uint8_t* data, size_t size) {
  TInput in(data, size);
  TCustomRoomConfig room(nullptr, u"room");
  TBoardExData board(nullptr, u"board");
  const uint8_t fields = in.Byte() % 8;
  for (uint8_t i = 0; i < fields; ++i) {
    try {
      board.addData(u"f" + IntToText(i), in.Byte());
    } catch (const EBoardError&) {
      // a field from bit 128 on: refused, the table stays as it was
    }
  }
  TConfigParam& param = room.get(u"c__").addGlobalParam(u"b", cpExData, &board, false);
  auto& item = dynamic_cast<TBoardExDataItem&>(*param.Obj());
  const int32_t cols = in.Byte() % 12;
  const int32_t rows = in.Byte() % 12;
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    item.setSize(cols, rows);
    // A peer's array of any length, the board's or not.
    const size_t length = in.Byte() % 2 == 0 ? static_cast<size_t>(cols * rows) : in.Byte() % 40;
    param.SetValue(Array(in, length));
  }
  for (int32_t i = 0; i < item.Size(); ++i)
    for (int32_t f = 0; f < board.FieldCount(); ++f) {
      const TBoardField& field = board.Field(f);
      const uint64_t read = item.SquareAt(i)->ReadField(field);
      Check(field.Start >= 64 ? read == 0 : read <= (field.Mask >> field.Start));
    }

  // The change: put to the move query (which allows every pair), then processed after it.
  board.Done();
  board.registerParams();
  board.onMoveQuery.SetNative([] {});
  const Variant before = param.GetValue();
  const Variant after = Array(in, before.RawArray().Items.size());
  std::vector<uint64_t> oldValues, newValues;
  for (const Variant& v : before.RawArray().Items)
    oldValues.push_back(BoardEntryValue(v));
  for (const Variant& v : after.RawArray().Items)
    newValues.push_back(BoardEntryValue(v));
  CheckPairs(oldValues, newValues);
  try {
    TChangeModeScope request(room, ChangeModeRequest);
    param.SetValue(after);
  } catch (const EConfigError&) {
    // refused by the query with its error
  }
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    param.SetValue(after);
  }
  board.UpdateData();
  return 0;
}

} // namespace board_fuzz
