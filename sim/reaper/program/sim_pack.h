// An author's algorithms pack put into REAPER's resource folder the way an installation puts it:
// what an earlier run compiled or generated goes, the pack's folders are copied in, and REAPER's
// key file waits for the keymap to be merged into it. The pack's own folder is only read.
#pragma once

#include <string>

namespace qev::sim {

// The pack folder holds `algorithms` (the sources) and `keymaps` (each keymap a folder with its
// reaper-kb.ini). The extension's folder `<resources>/Qev` keeps only the language files at its
// languages folder's top; everything else there goes, and the pack's two folders are copied in.
bool InstallPack(const std::string& pack, const std::string& resources, std::string& error);

// The folder of the keymap the extension takes when none is chosen, below the installed pack.
std::string InstalledKeymapFolder(const std::string& resources);

// Leaves the installed pack without its sources: every folder below `<resources>/Qev/algorithms`
// goes, so only the program compiled from them can run.
bool RemovePackSources(const std::string& resources, std::string& error);

} // namespace qev::sim
