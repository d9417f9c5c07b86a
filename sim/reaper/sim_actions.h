// The simulated REAPER's action list: its own actions and the named commands extensions
// register, the text each action shows in a key section and the shortcuts bound to it there.
// Extensions ask about these from the UI thread and from worker threads alike, so every answer is
// given under one lock.
#pragma once

#include "extension/host/reapersdk.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::sim {

// The unique ids of the key sections the simulation has records of.
constexpr int MainSectionId = 0;
constexpr int MidiEditorSectionId = 32060;
constexpr int MidiEventListSectionId = 32061;
constexpr int MidiInlineSectionId = 32062;
constexpr int MediaExplorerSectionId = 32063;
constexpr int VirtualDialogsSectionId = 43734;

// Forgets every registered command, text and shortcut and puts back REAPER's own actions.
void ResetActions();

// The command id of a named command, given once for all time by its name (without the leading
// "_"), as REAPER's registration of "command_id" does; 0 for an empty name.
int RegisterNamedCommand(std::string_view name);
// The action text an action shows in a key section.
void SetActionText(int sectionId, int command, std::string_view text);
// Binds one more shortcut (its text as REAPER shows it, "Ctrl+Shift+T") to an action of a
// section; an action's shortcuts keep the order they were bound in.
void AddActionShortcut(int sectionId, int command, std::string_view shortcut);

// The key-section record of a section other than the main one (the alternative main sections 1
// to 16, recording 100, the MIDI editor, event list, inline editor, media explorer and 43734), or
// null. A record holds the section's unique id, which only this simulation reads; a null record
// stands for the main section, as in REAPER.
ext::KbdSectionInfo* ActionSection(int uniqueId);

// The (section, command) pairs REAPER was asked to refresh toolbar buttons and menu checks of,
// in order, since the last reset.
std::vector<std::pair<int, int>> ToolbarRefreshes();

// The stand-in of an action function (NamedCommandLookup, CountActionShortcuts, ...), or null.
void* ActionFunction(std::string_view name);

} // namespace qev::sim
