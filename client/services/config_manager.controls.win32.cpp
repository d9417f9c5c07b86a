// The Windows build has no canvas yet, so no control can be drawn there: settings show no
// controls, a panel is never made (nil to scripts), and the write-back handlers, which only
// controls call, have nothing to do.
#include "client/services/config_manager.h"

#include "client/services/config_manager.rooms.h"

namespace qev::client {

TObject* TConfigParam::Visualization(TObject*) {
  return nullptr;
}
void TConfigParam::checkboxClickEvent(TObject*) {}
void TConfigParam::TrackBarChangedEvent(TObject*) {}
void TConfigParam::textEditChangedEvent(TObject*) {}
void TConfigParam::ComboBoxChangedEvent(TObject*) {}
void TConfigParam::resetVisualization() {}

TObject* TConfigSection::Visualization(TObject*) {
  return nullptr;
}
void TConfigSection::resetVisualization() {}

TObject* TConfigManager::Show(TObject*, std::u16string_view) {
  return nullptr;
}
TObject* TConfigManager::Visualization(TSettingsRoom&, bool, std::function<void()>,
                                       std::function<void()>) {
  return nullptr;
}

} // namespace qev::client
