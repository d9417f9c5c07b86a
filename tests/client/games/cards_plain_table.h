// Card data over a room configuration of its own, without a room window or panels: the sets as
// parameters of the common section, the master array and the status where the room is served.
// What the benchmark and the fuzz target of the card data's synchronisation start from.
#pragma once

#include "client/games/exData.cards.h"
#include "client/rooms/Room.custom.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

struct TPlainCardTable {
  explicit TPlainCardTable(int sets, uint8_t indexBits = 6)
      : Data(nullptr, u"cards", indexBits, 4, 2) {
    TConfigSection& common = Room.get(u"c__");
    Data.InitConfig(&Room.get(u"s__").addGlobalParam(u"e__cards", cpDynArr, u""),
                    &common.addGlobalParam(u"e__cards", cpUInt64, uint64_t{0}));
    Data.registerParams();
    for (int n = 0; n < sets; ++n) {
      TConfigParam& param = common.addGlobalParam(
          u"set" + std::u16string(1, static_cast<char16_t>(u'a' + n)), cpExData, &Data, false);
      Sets.push_back(dynamic_cast<TCardsExDataItem*>(param.Obj()));
    }
  }
  // The deck built on the first set, the data initialised and reconciled once.
  void Deal(const TVariantDynArray& valueSuits, uint8_t count) {
    {
      TChangeModeScope trusted(Room, ChangeModeTrusted);
      Sets.front()->AddSet(valueSuits, count);
    }
    Data.Done();
    Data.UpdateData();
  }
  // A change that arrives from the serving side, past every query.
  void Receive(TCardsExDataItem& set, const Variant& codes) {
    TChangeModeScope trusted(Room, ChangeModeTrusted);
    set.Param()->SetValue(codes);
  }

  TCustomRoomConfig Room{nullptr, u"cards"};
  TCardsExData Data;
  std::vector<TCardsExDataItem*> Sets;
};

} // namespace qev::client::testing
