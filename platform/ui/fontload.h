// The client's font loaded ahead of its first use. The first measure of a process loads the font
// machinery (its configuration, the face, the glyphs): tens of milliseconds, which a library
// loaded at its host's start spends on a thread of its own long before its first window.
#pragma once

namespace qev::platform::ui {

// Loads the font with the glyphs of most captions at the sizes the first screen uses. Text measured
// meanwhile on other threads waits for it (fontmetrics.h) and measures the same.
void LoadFont();

} // namespace qev::platform::ui
