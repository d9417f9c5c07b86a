// Accessible properties and events of native windows, over the native-control layer's
// accessibility store (the system's property service and NotifyWinEvent on Windows).
#include "client/cross_controls/msa.h"

#include "common/utf.h"
#include "platform/ui/controls.h"

namespace qev::client {

namespace {

// Passes a window's accessible name, description, value, role and live setting to the native
// control layer. The setters convert UTF-16 text to the layer's UTF-8, and a bool chooses whether
// a new name or description is announced. The Notify functions change no property and only raise
// events, so the new text must be set beforehand.
platform::ui::Announce AnnounceIf(bool notify) {
  return notify ? platform::ui::Announce::Yes : platform::ui::Announce::No;
}

} // namespace

void SetAccName(platform::ui::Control& window, const std::u16string& text, bool notify) {
  window.SetAccName(common::Utf16ToUtf8(text), AnnounceIf(notify));
}

void SetAccDescription(platform::ui::Control& window, const std::u16string& text, bool notify) {
  window.SetAccDescription(common::Utf16ToUtf8(text), AnnounceIf(notify));
}

// Takes no notify flag, unlike the name and description.
void SetAccValue(platform::ui::Control& window, const std::u16string& text) {
  window.SetAccValue(common::Utf16ToUtf8(text));
}

void SetAccRole(platform::ui::Control& window, int role) {
  window.SetAccRole(role);
}

void SetLiveSetting(platform::ui::Control& window, int value) {
  using platform::ui::LiveSetting;
  // Numbers other than 1 and 2 switch the region off: 0, 3 and -1 all give Off.
  window.SetLiveSetting(value == 1   ? LiveSetting::Polite
                        : value == 2 ? LiveSetting::Assertive
                                     : LiveSetting::Off);
}

void InitLiveRegions(platform::ui::Control& polite, platform::ui::Control& assertive) {
  SetLiveSetting(polite, 1);
  SetLiveSetting(assertive, 2);
}

void NotifyFocus(platform::ui::Control& window) {
  window.NotifyAccEvent(platform::ui::AccEventKind::Focus);
}

// Raises the name change first, then the live region event.
void NotifyNameAndLiveRegion(platform::ui::Control& window) {
  window.NotifyAccEvent(platform::ui::AccEventKind::NameChange);
  window.NotifyAccEvent(platform::ui::AccEventKind::LiveRegionChanged);
}

} // namespace qev::client
