// The keys that run a command, as texts for menus, settings dialogs and the keymap documentation,
// and the documentation's HTML blocks made from its command and link markers. Both read REAPER's
// key bindings and the command system's sections without changing anything, on the UI thread or
// on the thread that writes the documentation.
#pragma once

#include "extension/host/funcs.h"
#include "extension/host/funcs.sections.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

// Every key text of a command in a section: the multi-press keys whose presses run it, REAPER's
// shortcuts of it, then one line per usable shortcut of each of the section's key chains that run
// it. Empty when the command has no key. A null section stands for REAPER's main section alone.
TStringList CommandShortcutsText(const TSectionView* section, std::int32_t id);

// The documentation text with every command marker "{$a=reference}" replaced by the command's
// block (its action text and its keys) and every link marker "{$l=page|caption}" by a link into
// the keymap's help pages. Inserted texts are escaped for HTML; the rest of the text is kept as
// it is, and a marker without its closing "}" stays as written. `building` gives the sections the
// references name (its main section is the default).
std::string CommandDocHtml(std::string_view text, std::string_view keymap,
                           const TSectionSetView* building);

// The text escaped for HTML element content and attribute values. "{" is written as a character
// reference too, so an inserted text never reads as a documentation marker.
std::string HtmlEscape(std::string_view text);

} // namespace qev::ext
