// The simulated REAPER's side of key sections the extension registers: "custom_action" lists an
// action in a section's action list under its text, "accel_section" adds a key section REAPER
// finds by its unique id, and their "-" forms take both back; the action lists shown are kept
// for the tests to read.
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <string_view>
#include <vector>

namespace qev::sim {

// Handles a registration of these keys; false for any other key.
bool RegisterKeyItem(std::string_view key, void* value);
// A key section an extension registered, by its unique id, or null.
ext::KbdSectionInfo* RegisteredKeySection(int uniqueId);
// REAPER's action list as it was asked for: the section by its unique id (-1 for none) and the
// window given as its parent.
struct ShownActionList {
  int Section;
  platform::Hwnd Parent;
};
std::vector<ShownActionList> ShownActionLists();
// Forgets every registered key section, toggle state and action list shown.
void ResetKeySections();
// The stand-ins of REAPER's toggle-state and action-list functions, or null.
void* KeyFunction(std::string_view name);

} // namespace qev::sim
