// An edit's caret and selection as Windows screen readers follow them. The edit's window shows the
// model's selection with the system caret at its moving end (EM_SETSEL), since readers read both
// of the window; and they hear each move once: the system caret's EVENT_OBJECT_LOCATIONCHANGE on
// OBJID_CARET and the window's EVENT_OBJECT_TEXTSELECTIONCHANGED. The system's edit control raises
// them itself where the system does (Windows raises the caret's); where it does not (Wine 8.0
// raises neither), the backend raises them. Which it is, is learnt from the first move of each
// that the window makes while it has the focus (and with it the system caret), through a
// window-event hook of our own for that one call.
#include "platform/ui/edit.h"
#include "platform/ui/win32_backend.h"

namespace qev::platform::ui::win32 {

namespace {

// The UTF-16 units of the first `points` code points of a UTF-8 text.
WPARAM Utf16Units(const std::string& text, int points) {
  WPARAM units = 0;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) == 0x80) {
      continue;
    }
    if (points-- <= 0) {
      break;
    }
    units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Whether the system's edit control tells readers of a move itself: a property of the system,
// the same for every window of the process.
enum class SystemTells { Unknown, Yes, No };
struct Telling {
  SystemTells caret = SystemTells::Unknown;
  SystemTells selection = SystemTells::Unknown;
};
Telling& SystemTelling() {
  static Telling telling;
  return telling;
}

// What the probe's hook heard of the window it watches.
struct Heard {
  HWND window = nullptr;
  bool caret = false;
  bool selection = false;
};
Heard gHeard;

// The system calls it with its own calling convention (stdcall on 32-bit Windows), in this
// thread, while the event is raised.
void CALLBACK HeardFromSystem(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD,
                              DWORD) {
  if (window != gHeard.window) {
    return;
  }
  if (event == EVENT_OBJECT_LOCATIONCHANGE && object == OBJID_CARET) {
    gHeard.caret = true;
  } else if (event == EVENT_OBJECT_TEXTSELECTIONCHANGED) {
    gHeard.selection = true;
  }
}

struct WindowShows {
  DWORD from = 0, to = 0;
  POINT caret{};
};

WindowShows ShownBy(HWND window) {
  WindowShows shown;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&shown.from),
               reinterpret_cast<LPARAM>(&shown.to));
  GetCaretPos(&shown.caret);
  return shown;
}

} // namespace

void ShowSelection(HWND window, const Control& control) {
  const auto* edit = dynamic_cast<const Edit*>(&control);
  if (edit == nullptr) {
    return;
  }
  const std::string& text = edit->Text();
  const int caret = edit->Caret();
  const int anchor =
      caret == edit->SelStart() ? edit->SelStart() + edit->SelLength() : edit->SelStart();
  // The system caret goes to the second end given.
  SendMessageW(window, EM_SETSEL, Utf16Units(text, anchor),
               static_cast<LPARAM>(Utf16Units(text, caret)));
}

void ShowMovedSelection(HWND window, const Control& control) {
  const auto* edit = dynamic_cast<const Edit*>(&control);
  if (edit == nullptr) {
    return;
  }
  const WindowShows shown = ShownBy(window);
  const std::string& text = edit->Text();
  if (shown.from == Utf16Units(text, edit->SelStart()) &&
      shown.to == Utf16Units(text, edit->SelStart() + edit->SelLength())) {
    return; // shown already: set again, the system would tell its caret again
  }
  ShowSelection(window, control);
}

void Win32FormPeer::TellCaret(HWND window, const Control& control, AccEventKind kind) {
  Telling& telling = SystemTelling();
  // Only the window with the focus has the system caret, and only a move the window makes shows
  // what the system tells of it.
  const bool focused = GetFocus() == window;
  const bool learning = focused && (telling.caret == SystemTells::Unknown ||
                                    telling.selection == SystemTells::Unknown);
  HWINEVENTHOOK hook = nullptr;
  WindowShows before;
  if (learning) {
    before = ShownBy(window);
    gHeard = {window, false, false};
    hook = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_TEXTSELECTIONCHANGED,
                           fBackend.Module(), HeardFromSystem, GetCurrentProcessId(),
                           GetCurrentThreadId(), WINEVENT_INCONTEXT);
  }
  ShowSelection(window, control);
  if (hook != nullptr) {
    UnhookWinEvent(hook);
    const WindowShows after = ShownBy(window);
    if (telling.caret == SystemTells::Unknown &&
        (after.caret.x != before.caret.x || after.caret.y != before.caret.y)) {
      telling.caret = gHeard.caret ? SystemTells::Yes : SystemTells::No;
    }
    if (telling.selection == SystemTells::Unknown &&
        (after.from != before.from || after.to != before.to)) {
      telling.selection = gHeard.selection ? SystemTells::Yes : SystemTells::No;
    }
    gHeard = {};
  }
  if (!focused) {
    return;
  }
  if (kind == AccEventKind::CaretMoved && telling.caret == SystemTells::No) {
    fBackend.Accessibility().Raise(window, EVENT_OBJECT_LOCATIONCHANGE, CHILDID_SELF, OBJID_CARET);
  } else if (kind == AccEventKind::SelectionChanged && telling.selection == SystemTells::No) {
    fBackend.Accessibility().Raise(window, EVENT_OBJECT_TEXTSELECTIONCHANGED);
  }
}

} // namespace qev::platform::ui::win32
