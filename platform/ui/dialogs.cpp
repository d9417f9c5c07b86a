// Message boxes through the process's window system.
#include "platform/ui/dialogs.h"

namespace qev::platform::ui {

unsigned MessageBoxType(MessageIcon icon, MessageButtons buttons) {
  // The platform's icon bits: hand (error) 0x10, question 0x20, exclamation 0x30, asterisk 0x40.
  static constexpr unsigned Icons[] = {0x00, 0x40, 0x30, 0x10, 0x20};
  static constexpr unsigned Buttons[] = {MbOk, MbOkCancel, MbYesNo, MbYesNoCancel};
  return Icons[static_cast<int>(icon)] | Buttons[static_cast<int>(buttons)];
}

int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view title, MessageIcon icon,
                   MessageButtons buttons) {
  return Windows().ShowMessageBox(owner, text, title, MessageBoxType(icon, buttons));
}

} // namespace qev::platform::ui
