// Text in the system's ANSI code page, for programs that read narrow window messages (a screen
// reader's window takes its texts so).
#pragma once

#include <string>
#include <string_view>

namespace qev::platform::ui {

// The UTF-8 text in the ANSI code page; a character the code page lacks becomes what the
// system's default conversion makes of it ("?" where it has no better fit).
std::string AnsiFromUtf8(std::string_view utf8);

} // namespace qev::platform::ui
