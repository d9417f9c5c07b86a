// The simulated REAPER's side of key sections the extension registers: "custom_action" lists an
// action in a section's action list under its text, "accel_section" adds a key section REAPER
// finds by its unique id, and their "-" forms take both back.
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <string_view>

namespace qev::sim {

// Handles a registration of these keys; false for any other key.
bool RegisterKeyItem(std::string_view key, void* value);
// A key section an extension registered, by its unique id, or null.
ext::KbdSectionInfo* RegisteredKeySection(int uniqueId);
// Forgets every registered key section and toggle state.
void ResetKeySections();
// The stand-ins of REAPER's toggle-state and action-list functions, or null.
void* KeyFunction(std::string_view name);

} // namespace qev::sim
