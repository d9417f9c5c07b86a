// The single-line edit: a text with a selection (positions count characters), a password character,
// a read-only flag, a maximum length and the flag that selects the whole text when the edit gets
// the focus. Characters come from the system's text input (Form::Type), control characters from
// their keys (Backspace, Enter, Ctrl and a letter); OnKeyPress sees each character first and may
// swallow it (0). Ctrl+V (the character 22) and Shift+Insert paste the clipboard's text. Every
// change of the text, typed, pasted or set from code, is told through OnChange; the accessible
// value is the text (the password character repeated for a password). The arrows, Home and End
// move the caret, with Shift they select from where the selection was begun, and a click puts the
// caret at the character clicked; every move of the caret and change of the selection is told to
// screen readers (AccEventKind::CaretMoved, SelectionChanged).
#pragma once

#include "platform/ui/controls.h"

#include <functional>
#include <string>
#include <string_view>

namespace qev::platform::ui {

inline constexpr int VkBack = 0x08, VkDelete = 0x2E;

class Edit : public Control {
public:
  Edit(Form& form, Control* parent);

  // As the control's, and the caret goes to the start.
  void SetText(std::string text);

  // 0 for none.
  char32_t PasswordChar() const { return fPasswordChar; }
  void SetPasswordChar(char32_t ch);
  bool ReadOnly = false;
  // 0 for none. Limits what the user types; text set from code is kept whole, as the platform's
  // edits keep it.
  int MaxLength = 0;
  bool AutoSelect = true;
  // A memo: Enter puts a line break in the text (and so never reaches the form's default
  // button); lines are separated by "\n".
  bool MultiLine = false;
  bool WantsKey(int key) const override { return MultiLine && key == VkReturn; }

  int SelStart() const { return fSelStart; }
  int SelLength() const { return fSelLength; }
  // Where the caret is: the end of the selection that moves (its start after Shift+Left).
  int Caret() const { return fCaretAtStart ? fSelStart : fSelStart + fSelLength; }
  // Kept within the text; setting the start empties the selection.
  void SetSelStart(int start);
  void SetSelLength(int length);
  void SelectAll();
  std::string SelText() const;
  // The character nearest to a point `x` pixels right of the edit's left edge, as drawn.
  int OffsetAt(int x) const;

  // The platform's character message; 1 to 31 are control characters (8 BkSp, 13 Enter).
  void Char(char32_t ch) override;
  // The clipboard's text in place of the selection.
  void Paste();
  std::function<void(Edit&, char32_t& ch)> OnKeyPress;

  void DefaultKey(int key, KeyPhase phase) override;

  void FocusEntered() override;

protected:
  void DefaultMouse(const MouseEvent& event) override;

private:
  struct Selection {
    int start = 0;
    int length = 0;
    bool caretAtStart = false;
    bool operator==(const Selection&) const = default;
  };
  int Length() const;
  int Anchor() const { return fCaretAtStart ? fSelStart + fSelLength : fSelStart; }
  // The selection from `anchor` to `caret`, the caret at its moving end.
  void Select(int anchor, int caret);
  void ReplaceSelection(std::u32string_view with);
  void UpdateValue();
  // Tells screen readers where the caret and the selection went since they were last told:
  // once, whichever of the edit's steps moved them.
  void TellMoves();

  char32_t fPasswordChar = 0;
  int fSelStart = 0;
  int fSelLength = 0;
  bool fCaretAtStart = false;
  Selection fTold;
  // A mouse press puts the caret where it is, not the whole text selected as the focus would.
  bool fPressing = false;
};

} // namespace qev::platform::ui
