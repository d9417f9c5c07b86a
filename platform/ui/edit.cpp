// The single-line edit: typing, the selection, the password character and the limits.
#include "platform/ui/edit.h"

#include "platform/ui/clipboard.h"

#include <algorithm>
#include <optional>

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
  Control::SetText(std::move(text));
  UpdateValue();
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
}

void Edit::SetSelLength(int length) {
  Invalidate();
  fSelStart = std::min(fSelStart, Length());
  fSelLength = std::clamp(length, 0, Length() - fSelStart);
}

void Edit::SelectAll() {
  Invalidate();
  fSelStart = 0;
  fSelLength = Length();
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
  Control::SetText(Encode(text));
  UpdateValue();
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
  const int length = Length();
  const int caret = std::min(fSelStart + fSelLength, length);
  switch (key) {
  case VkLeft:
    SetSelStart(fSelLength > 0 ? fSelStart : caret - 1);
    return;
  case VkRight:
    SetSelStart(caret + (fSelLength > 0 ? 0 : 1));
    return;
  case VkHome:
  case VkEnd: {
    if (!MultiLine) {
      SetSelStart(key == VkHome ? 0 : length);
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
    SetSelStart(at);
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
  if (AutoSelect) {
    SelectAll();
  }
}

void Edit::UpdateValue() {
  const std::string& text = Text();
  SetAccValue(fPasswordChar == 0
                  ? text
                  : Encode(std::u32string(static_cast<size_t>(Length()), fPasswordChar)));
}

} // namespace qev::platform::ui
