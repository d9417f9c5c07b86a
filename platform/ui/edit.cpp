// The single-line edit: typing, the selection, the password character and the limits.
#include "platform/ui/edit.h"

#include <algorithm>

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

constexpr char32_t CtrlA = 1, Backspace = 8, Enter = 13;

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

char32_t KeyCharacter(int key, int modifiers) {
  const bool ctrl = (modifiers & ScCtrl) != 0;
  const bool shift = (modifiers & ScShift) != 0;
  if (key >= 'A' && key <= 'Z') {
    return ctrl ? static_cast<char32_t>(key - 'A' + CtrlA)
                : static_cast<char32_t>(shift ? key : key - 'A' + 'a');
  }
  if (ctrl) {
    return 0;
  }
  if ((key >= '0' && key <= '9') || key == VkSpace) {
    return static_cast<char32_t>(key);
  }
  // The punctuation keys of the US layout, plain and with Shift.
  struct Punctuation {
    int key;
    char32_t plain, shifted;
  };
  static constexpr Punctuation Keys[] = {
      {0xBA, U';', U':'}, {0xBB, U'=', U'+'},  {0xBC, U',', U'<'}, {0xBD, U'-', U'_'},
      {0xBE, U'.', U'>'}, {0xBF, U'/', U'?'},  {0xC0, U'`', U'~'}, {0xDB, U'[', U'{'},
      {0xDC, U'\\', U'|'}, {0xDD, U']', U'}'}, {0xDE, U'\'', U'"'},
  };
  for (const Punctuation& p : Keys) {
    if (p.key == key) {
      return shift ? p.shifted : p.plain;
    }
  }
  return 0;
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
  default:
    break;
  }
  if (const char32_t ch = KeyCharacter(key, modifiers); ch != 0) {
    Char(ch);
  }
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
