// Accessible properties of native windows.
#include "client/cross_controls/msa.h"

#include "common/utf.h"
#include "platform/ui/controls.h"

namespace qev::client {

void SetAccName(platform::ui::Control& window, const std::u16string& text, bool notify) {
  window.SetAccName(common::Utf16ToUtf8(text),
                    notify ? platform::ui::Announce::Yes : platform::ui::Announce::No);
}

void SetAccRole(platform::ui::Control& window, int role) {
  window.SetAccRole(role);
}

} // namespace qev::client
