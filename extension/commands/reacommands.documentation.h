// Two tools for algorithm authors over the sources of the algorithms folder: the documentation
// writer, which turns the pages of Alg\documentations into the pages of the current keymap and
// language, and the developer hook, which opens the source that serves a pressed command (making
// one when there is none) instead of running it.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.sources.h"

#include <cstdint>
#include <string>

namespace qev::ext {

struct TDocumentationOptions {
  bool DeveloperMode = false;
  std::string Algorithms;       // TDirs.Algorithms
  std::string Base;             // TDirs.Base
  std::string Keymap;           // the current keymap's name
  std::string Language;         // the current language code
  std::int32_t KeymapIndex = 0; // keymaps/current
  // The sections the command markers name.
  const TSectionSetView* Sections = nullptr;
};

// Writes the documentation pages; false when nothing could be written (outside developer mode,
// the local keymap, or a keymap or language name that is no plain folder name).
bool WriteDocumentation(const TDocumentationOptions& options);

struct TSourceLookup {
  std::string Algorithms; // TDirs.Algorithms
  std::string Keymap;     // the current keymap's name
  const TDefCommands* Definitions = nullptr;
  // keymaps/KM#dir_for_new_algorithms; empty: "." + KM + "\new\".
  std::string NewScriptsFolder;
};

// The file that serves the command in `folder` and below, or empty.
std::string FindAlgorithmSource(const TSectionView* section, std::int32_t sectionId,
                                const std::string& folder, const std::string& extension,
                                const std::string& commandName, const TSourceLookup& lookup);
// The developer hook: opens the source of the command (made when missing) in the default editor
// and switches the hook mode off. True when it was opened, or when the command is one of the
// extension's own and has none (a beep and a spoken note then).
bool OpenAlgorithmSource(KbdSectionInfo* info, std::int32_t id, const TSourceLookup& lookup);

} // namespace qev::ext
