// The REAPER calls of the command model, typed once: registrations, action texts, toggle states,
// shortcuts and the running of actions. A function REAPER did not give answers as "nothing".
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext::reaper_calls {

int PluginRegister(const char* key, void* value);
// The action text of a command in a section, untrimmed; empty when REAPER has none.
std::string_view ActionText(std::int32_t id, KbdSectionInfo* section);
int GetToggleCommandStateEx(std::int32_t sectionId, std::int32_t id);
bool SetToggleCommandState(std::int32_t sectionId, std::int32_t id, int state);
bool KbdOnMainActionEx(std::int32_t id, int val, int valhw, int relmode, platform::Hwnd hwnd);
std::string CommandShortcut(std::int32_t id, KbdSectionInfo* section);
int CountActionShortcuts(KbdSectionInfo* section, std::int32_t id);
std::string ActionShortcutDesc(KbdSectionInfo* section, std::int32_t id, int index);
KbdSectionInfo* SectionFromUniqueID(std::int32_t id);
std::string SectionName(KbdSectionInfo* section);
void ShowActionList(KbdSectionInfo* section, platform::Hwnd parent);
// Runs an action of the main section as a command message to REAPER's main window does: REAPER's
// hooks are asked first.
bool MainOnCommand(std::int32_t id);
// What a command message to a MIDI editor window does: the editor runs its action (the editor
// last focused when the window is none or no editor; the event list's actions for the list
// view). False when no editor runs it.
bool MidiEditorOnCommand(platform::Hwnd editor, std::int32_t id, bool listView);
// REAPER's named command string of an id (without the leading "_"), or null.
const char* ReverseNamedCommandLookupName(std::int32_t id);
int ShowMessageBox(const std::string& text, const std::string& caption, int type);
void RefreshToolbar2(std::int32_t sectionId, std::int32_t id);
// REAPER's id of a named command ("_QEV_..."), 0 when it has none.
std::int32_t NamedCommandLookup(const std::string& name);

} // namespace qev::ext::reaper_calls
