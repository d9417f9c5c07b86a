// The accelerator that hands the navigation keys to the focused window while
// main/block_control_keys is on, so lists and dialogs can be walked with keys a keymap binds.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.reaper.h"
#include "extension/host/funcs.timing.h"

namespace qev::ext {

namespace {

// One record for the extension's lifetime: REAPER keeps its address while it is registered.
TAcceleratorRecord Accelerator{};
bool Registered = false;

bool IsNavigationKey(platform::WParam key) {
  return key == 9 || (key >= 32 && key <= 40); // Tab, Space, Page Up/Down, End, Home, arrows
}

} // namespace

int TSectionCommon::TranslateAccel(TMsg* msg, TAcceleratorRecord*) {
  if (IsReaperMainView(platform::Windows().GetFocus())) {
    return 0;
  }
  if (msg == nullptr || msg->message != platform::WmKeyDown) {
    return 0;
  }
  return IsNavigationKey(msg->wParam) ? -1 : 0;
}

void TSectionCommon::RegisterAccelerator(bool on) {
  if (on == Registered) {
    return;
  }
  Accelerator.translateAccel = &TranslateAccel;
  Accelerator.isLocal = true;
  Accelerator.user = nullptr;
  reaper_calls::PluginRegister(on ? "accelerator" : "-accelerator", &Accelerator);
  Registered = on;
}

bool TSectionCommon::AcceleratorRegistered() {
  return Registered;
}

} // namespace qev::ext
