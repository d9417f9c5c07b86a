// The panels' seam to the game data items.
#include "client/games/exPanel.custom.data.h"

namespace qev::client {

// Answers the panels with constants and ignores what they report, so no call here reads or changes
// a data item.
void ExDataBindPanel(TCustomExDataItem&, TCustomExPanel*, TCustomExPanel*) {}
TDrawImageMode ExDataDrawImageMode(const TCustomExDataItem&) {
  // Pictures start at the top left: one 100 wide in an item 60 wide shows its first 60 columns.
  return dimStart;
}
int32_t ExDataBackgroundColor(const TCustomExDataItem&) {
  return 144;
}
// Nil is accepted, as the pointer is not followed.
bool ExDataCachedBuffer(const TCustomExDataItem*) {
  return false;
}
bool ExDataUpdating(const TCustomExDataItem&) {
  return false;
}
bool ExDataInitialized(const TCustomExDataItem&) {
  return false;
}
bool ExDataSelectsBySpace(const TCustomExDataItem&) {
  return false;
}
void ExDataFocusChanged(TCustomExDataItem&, TCustomExItem*) {}
void ExDataUpdateEngine(TCustomExDataItem&) {}

} // namespace qev::client
