// The settings dialog: any section of a settings manager as a virtual dialog. The settings store
// sits below the dialogs and the command system, so the command system installs the dialog into
// it at start-up and takes it out at unload.
#pragma once

namespace qev::ext {

void ConnectSettingsDialog();
void DisconnectSettingsDialog();

} // namespace qev::ext
