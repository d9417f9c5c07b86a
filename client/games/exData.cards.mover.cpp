// One card's move put to the room program's move query: a card leaving a set, arriving, or
// getting a new data field.
#include "client/games/exData.cards.h"

namespace qev::client {

TCardsExDataMover::TCardsExDataMover(TCardsExDataItem* aOwner, TCard* aCard,
                                     TCardsExDataMoverMode aMode, TCustomRoomChanger* aChanger)
    : TCustomExDataMover(aOwner, aChanger), fMode(aMode), fCard(aCard) {}

void TCardsExDataMover::Prepare(TCardsExDataMoverMode aMode, TCard* aCard, int64_t aNewData) {
  fMode = aMode;
  fCard = aCard;
  fNewData = aNewData;
  Allow = false;
  SetError(u"");
  Allow = false;
}

} // namespace qev::client
