// Message boxes as the client shows them: a text, a title, an icon that says what kind of message
// it is, and the buttons to answer with; modal, owned by a window (or by none for the client-wide
// boxes). The process's window system shows them, so tests read what was shown and answer it.
#pragma once

#include "platform/win.h"

#include <string_view>

namespace qev::platform::ui {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

// The platform's message-box type bits for the icon and the buttons.
unsigned MessageBoxType(MessageIcon icon, MessageButtons buttons);

// Shows the box until the user answers; the answer (IdOk, IdCancel, IdYes, IdNo).
int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view title, MessageIcon icon,
                   MessageButtons buttons = MessageButtons::Ok);

} // namespace qev::platform::ui
