// What a game data panel reads of and tells its data item: the one seam between the panels and
// the game data, so that the panel's keys and drawing stay apart from the room's parameters.
#pragma once

#include "client/games/exPanel.custom.h"

#include <cstdint>

namespace qev::client {

class TCustomExDataItem;
class TCustomExItem;
class TCustomExPanel;

// The item takes `panel` as its panel; nil lets go of `previous` (only while it is the item's).
void ExDataBindPanel(TCustomExDataItem& item, TCustomExPanel* panel,
                     TCustomExPanel* previous = nullptr);
TDrawImageMode ExDataDrawImageMode(const TCustomExDataItem& item);
int32_t ExDataBackgroundColor(const TCustomExDataItem& item);
bool ExDataCachedBuffer(const TCustomExDataItem* item);
// The game data is inside a batch.
bool ExDataUpdating(const TCustomExDataItem& item);
bool ExDataInitialized(const TCustomExDataItem& item);
// In select mode with selection by click, Space selects instead of clicking.
bool ExDataSelectsBySpace(const TCustomExDataItem& item);
// The item's onFocusChanged with the panel's new current element.
void ExDataFocusChanged(TCustomExDataItem& item, TCustomExItem* current);
// The item's engine refreshes from the data.
void ExDataUpdateEngine(TCustomExDataItem& item);

} // namespace qev::client
