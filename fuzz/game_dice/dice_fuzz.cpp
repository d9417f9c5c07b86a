// Arrays of die codes as peers may send them: any length, any codes, before and after a change,
// through the change query and the processing of an applied change, then the names and picture
// cells of the dice and the drawing of a cell from a sheet of any size. Nothing may be read
// outside an array, the list of dice or the sheet.
#include "client/games/exPanel.dice.h"
#include "client/rooms/Room.custom.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dice_fuzz {

using namespace qev::client;

namespace {

class TBytes {
public:
  TBytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fAt >= fSize; }
  uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  uint64_t Code() {
    uint64_t code = 0;
    for (int i = 0; i < 8; ++i)
      code = code << 8 | Byte();
    return code;
  }
  Variant Codes() {
    std::vector<Variant> items(Byte() % 9);
    for (Variant& item : items)
      item = Byte() % 5 == 0 ? Variant(u"x") : Variant(static_cast<int64_t>(Code()));
    return ArrayValue(std::move(items));
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

struct TTable {
  TTable() {
    for (const char16_t* name : {u"cup", u"hand"}) {
      TConfigParam& param = room.get(u"c__").addGlobalParam(name, cpExData, &data, false);
      sets.push_back(dynamic_cast<TDiceExDataItem*>(param.Obj()));
    }
    TChangeModeScope trusted(room, ChangeModeTrusted);
    for (int i = 0; i < 3; ++i)
      sets[0]->add(static_cast<uint8_t>(i + 1), static_cast<TDiceVariety>(i));
    sets[1]->add(6, dvCardSuits);
    data.Done();
    data.registerParams();
    // The room program allows every other query it is asked.
    data.onMoveQuery.SetNative([this] {
      if (current != nullptr && current->QueryMoverCount() > 0)
        current->QueryMover(static_cast<size_t>(asked++) % current->QueryMoverCount()).Allow =
            asked % 2 == 0;
    });
  }
  TDiceExDataItem* current = nullptr;
  int asked = 0;
  TCustomRoomConfig room{nullptr, u"room"};
  TDiceExData data{nullptr, u"dice"};
  std::vector<TDiceExDataItem*> sets;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_dice, const uint8_t* data, size_t size) {
  static TTable table;
  TBytes bytes(data, size);
  TDiceExDataItem& set = *table.sets[bytes.Byte() % 2];
  table.current = &set;
  const Variant before = bytes.Codes(), after = bytes.Codes();
  TCustomRoomChanger changer(&table.room, set.Param());
  set.ProcessChange(before, after, &changer);
  set.ProcessChange(before, after, nullptr);
  {
    TChangeModeScope trusted(table.room, ChangeModeTrusted);
    set.Param()->SetValue(after);
  }
  table.data.UpdateData();
  for (int i = -1; i <= set.Count(); ++i)
    if (TDice* die = set.get(i)) {
      if (die->caption(0) != u"")
        std::abort(); // a die without item or naming function has no name
      (void)die->rolled();
    }
  (void)set.requested();
  TPicture16 sheet = TPicture16::Blank(1 + bytes.Byte() * 3, 1 + bytes.Byte() * 3);
  const uint64_t code = bytes.Code();
  const TDieCell cell = DieCellOf(static_cast<TDiceVariety>(bytes.Byte() % 7), code,
                                  bytes.Byte() % 2 == 0, static_cast<int>(bytes.Byte()) - 8);
  const TPicture16 square = DrawDieCell(sheet, cell, 1 + bytes.Byte() % 64);
  if (square.Pixels.size() != static_cast<size_t>(square.Width) * square.Height * 4)
    std::abort();
  return 0;
}

} // namespace dice_fuzz
