// Accessible properties of native windows as screen readers read them: the name (with or without
// its change notification) and the role.
#pragma once

#include <string>

namespace qev::platform::ui {
class Control;
}

namespace qev::client {

// The window's accessible name := text; the name-change event only when `notify`.
void SetAccName(platform::ui::Control& window, const std::u16string& text, bool notify);
// The window's accessible role (20 grouping, ...); no event.
void SetAccRole(platform::ui::Control& window, int role);

} // namespace qev::client
