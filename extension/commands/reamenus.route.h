// What REAPER's hooks ask of the extension's menu (reamenus.h): the check states of its command
// entries and the clicks on them, by command id.
#pragma once

#include <cstdint>

namespace qev::ext {

// The command-id range of the extension's command entries (empty while there are none).
bool InMenuRange(std::int32_t id);
// REAPER's toggle state of a command entry of the extension's menu: the check state less one,
// -1 for an entry whose state was never set and for an id no entry has.
int MenuToggleState(std::int32_t id);
// Runs the handler of the command entry with that id, when there is one; true when it ran.
bool ClickMenuEntry(std::int32_t id);
// Installs the maker of the extension's menu for the object model (start-up), and removes it.
void ConnectMainMenu();
void DisconnectMainMenu();

} // namespace qev::ext
