// The single-line edit: typing, the selection, the password character and the limits.
#include "platform/ui/edit.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/fontmetrics.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace qev::platform::ui {

namespace {

// The edit counts characters; its text is kept as UTF-8 like every control's. A malformed byte
// counts as one character of its own.
std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t used = 1;
    for (int k = 1; k <= extra && i + k < text.size(); ++k, ++used)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += used;
  }
  return out;
}

std::string Encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

constexpr char32_t CtrlA = 1, Backspace = 8, Enter = 13, CtrlV = 22;
constexpr int VkInsert = 0x2D;

} // namespace

Edit::Edit(Form& form, Control* parent) : Control(form, parent, ControlKind::Edit) {}

void Edit::SetText(std::string text) {
  fSelStart = 0;
  fSelLength = 0;
  fCaretAtStart = false;
  Control::SetText(std::move(text));
  UpdateValue();
  TellMoves();
}

void Edit::SetPasswordChar(char32_t ch) {
  Invalidate();
  fPasswordChar = ch;
  UpdateValue();
}

int Edit::Length() const {
  return static_cast<int>(Decode(Text()).size());
}

void Edit::SetSelStart(int start) {
  Invalidate();
  fSelStart = std::clamp(start, 0, Length());
  fSelLength = 0;
  fCaretAtStart = false;
  TellMoves();
}

void Edit::SetSelLength(int length) {
  Invalidate();
  fSelStart = std::min(fSelStart, Length());
  fSelLength = std::clamp(length, 0, Length() - fSelStart);
  fCaretAtStart = false;
  TellMoves();
}

void Edit::SelectAll() {
  Invalidate();
  fSelStart = 0;
  fSelLength = Length();
  fCaretAtStart = false;
  TellMoves();
}

void Edit::Select(int anchor, int caret) {
  Invalidate();
  const int length = Length();
  anchor = std::clamp(anchor, 0, length);
  caret = std::clamp(caret, 0, length);
  fSelStart = std::min(anchor, caret);
  fSelLength = std::abs(caret - anchor);
  fCaretAtStart = caret < anchor;
  TellMoves();
}

std::string Edit::SelText() const {
  const std::u32string text = Decode(Text());
  const size_t start = std::min<size_t>(static_cast<size_t>(fSelStart), text.size());
  return Encode(std::u32string_view(text).substr(start, static_cast<size_t>(fSelLength)));
}

void Edit::ReplaceSelection(std::u32string_view with) {
  std::u32string text = Decode(Text());
  const size_t start = std::min<size_t>(static_cast<size_t>(fSelStart), text.size());
  const size_t length = std::min<size_t>(static_cast<size_t>(fSelLength), text.size() - start);
  text.replace(start, length, with);
  fSelStart = static_cast<int>(start + with.size());
  fSelLength = 0;
  fCaretAtStart = false;
  Control::SetText(Encode(text));
  UpdateValue();
  TellMoves();
}

void Edit::TellMoves() {
  const Selection now{fSelStart, fSelLength, fCaretAtStart};
  if (now == fTold) {
    return;
  }
  const Selection before = std::exchange(fTold, now);
  const int caretBefore = before.caretAtStart ? before.start : before.start + before.length;
  Form& form = OwnerForm();
  // The selection first, then the caret, as readers hear of them from the platform's own edits.
  // A caret that moves with nothing selected before or after selects nothing.
  if ((now.length > 0 || before.length > 0) &&
      (now.start != before.start || now.length != before.length)) {
    form.RaiseAccEvent({AccEventKind::SelectionChanged, this,
                        std::to_string(fSelStart) + "-" + std::to_string(fSelStart + fSelLength)});
  }
  if (Caret() != caretBefore) {
    form.RaiseAccEvent({AccEventKind::CaretMoved, this, std::to_string(Caret())});
  }
}

void Edit::Char(char32_t ch) {
  if (OnKeyPress) {
    OnKeyPress(*this, ch);
  }
  if (ch == 0 || ReadOnly) {
    return;
  }
  if (ch == Backspace) {
    if (fSelLength == 0 && fSelStart > 0) {
      --fSelStart;
      fSelLength = 1;
    }
    if (fSelLength > 0) {
      ReplaceSelection({});
    }
    return;
  }
  if (ch == CtrlV) {
    Paste();
    return;
  }
  if (ch == Enter && MultiLine) {
    ch = U'\n';
  } else if (ch < 0x20) {
    return; // Enter, Ctrl+A and the other control characters do nothing in a single line
  }
  if (MaxLength > 0 && Length() - fSelLength >= MaxLength) {
    return;
  }
  ReplaceSelection(std::u32string_view(&ch, 1));
}

void Edit::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down) {
    return;
  }
  const int modifiers = OwnerForm().KeyModifiers();
  const bool extend = (modifiers & ScShift) != 0;
  const int length = Length();
  const int caret = std::min(Caret(), length);
  // Without Shift a selection collapses to the side the arrow points to, as the platform's edits
  // do; with Shift the caret moves and the selection reaches back to where it was begun.
  const auto moveTo = [&](int to) { Select(extend ? Anchor() : to, to); };
  switch (key) {
  case VkLeft:
    moveTo(!extend && fSelLength > 0 ? fSelStart : caret - 1);
    return;
  case VkRight:
    moveTo(!extend && fSelLength > 0 ? fSelStart + fSelLength : caret + 1);
    return;
  case VkHome:
  case VkEnd: {
    if (!MultiLine) {
      moveTo(key == VkHome ? 0 : length);
      return;
    }
    // A memo's Home and End stay on the caret's line.
    const std::u32string text = Decode(Text());
    int at = caret;
    if (key == VkHome) {
      while (at > 0 && text[static_cast<size_t>(at - 1)] != U'\n') {
        --at;
      }
    } else {
      while (at < length && text[static_cast<size_t>(at)] != U'\n') {
        ++at;
      }
    }
    moveTo(at);
    return;
  }
  case VkDelete:
    if (!ReadOnly && (fSelLength > 0 || fSelStart < length)) {
      fSelLength = std::max(fSelLength, 1);
      ReplaceSelection({});
    }
    return;
  case VkBack:
    Char(Backspace);
    return;
  case VkReturn:
    Char(Enter);
    return;
  case VkInsert:
    if (modifiers == ScShift) {
      Paste();
    }
    return;
  default:
    break;
  }
  // The characters come from the system's text input (Form::Type); only Ctrl with a letter
  // (without Alt, which makes it AltGr) is the edit's own key, a control character whatever
  // the layout types there.
  if ((modifiers & (ScCtrl | ScAlt)) == ScCtrl && key >= 'A' && key <= 'Z') {
    Char(static_cast<char32_t>(key - 'A' + CtrlA));
  }
}

void Edit::Paste() {
  if (ReadOnly) {
    return;
  }
  const std::optional<std::string> text = SystemClipboard().Text();
  if (!text) {
    return;
  }
  // A single line takes the clipboard's first line, a memo all of it with its line breaks as
  // "\n"; other control characters but the tab are left out, and the maximum length cuts the
  // rest, as the platform's edits paste.
  std::u32string pasted;
  const std::u32string all = Decode(*text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const char32_t ch = all[i];
    if (ch == U'\r' || ch == U'\n') {
      if (!MultiLine) {
        break;
      }
      if (ch == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n') {
        ++i;
      }
      pasted.push_back(U'\n');
      continue;
    }
    if ((ch < 0x20 && ch != U'\t') || ch == 0x7F) {
      continue;
    }
    pasted.push_back(ch);
  }
  if (MaxLength > 0) {
    const int room = std::max(MaxLength - (Length() - fSelLength), 0);
    if (pasted.size() > static_cast<std::size_t>(room)) {
      pasted.resize(static_cast<std::size_t>(room));
    }
  }
  if (pasted.empty() && fSelLength == 0) {
    return;
  }
  ReplaceSelection(pasted);
}

void Edit::FocusEntered() {
  if (AutoSelect && !fPressing) {
    SelectAll();
  }
}

int Edit::OffsetAt(int x) const {
  // The text is drawn from a small inset; a memo's first line is what a click meets.
  constexpr int Inset = 3;
  std::u32string shown = fPasswordChar != 0
                             ? std::u32string(static_cast<size_t>(Length()), fPasswordChar)
                             : Decode(Text());
  if (const size_t line = shown.find(U'\n'); MultiLine && line != std::u32string::npos) {
    shown.resize(line);
  }
  const FontMetrics& metrics = DefaultFontMetrics();
  int before = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int after =
        metrics.TextWidth(Encode(std::u32string_view(shown).substr(0, i + 1)), FontSize());
    // Nearer to the character's left edge than to its right: the caret goes before it.
    if (x - Inset < (before + after) / 2) {
      return static_cast<int>(i);
    }
    before = after;
  }
  return static_cast<int>(shown.size());
}

void Edit::DefaultMouse(const MouseEvent& event) {
  if (event.action != MouseAction::Down) {
    return;
  }
  fPressing = true;
  SetFocus();
  fPressing = false;
  const int at = OffsetAt(event.x - Bounds().left);
  Select(at, at);
}

void Edit::UpdateValue() {
  const std::string& text = Text();
  SetAccValue(fPasswordChar == 0
                  ? text
                  : Encode(std::u32string(static_cast<size_t>(Length()), fPasswordChar)));
}

} // namespace qev::platform::ui
