// The LilyPond editor of a MIDI take: a plain text of notation with a caret, closed by Escape or
// Alt+F4 and played by F5. It saves the notation into the take whenever it opens, closes or plays,
// and compiles changed notation with LilyPond. This is the form's model without a window: text,
// caret, modified and visible flags, caption and menu captions; the window on screen is drawn
// from it by the native-control layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

class TTake;

class TLilypondForm {
public:
  // Shortcuts of the menu items, as key code with the Alt flag in bit 15 of the Windows menu's
  // shortcut value.
  static constexpr std::uint16_t ShortcutClose = 27;       // Escape
  static constexpr std::uint16_t ShortcutCloseAlt = 32883; // Alt+F4
  static constexpr std::uint16_t ShortcutPlay = 116;       // F5

  // Reads the take's stored notation (or starts a new one) and saves it back in one undo block.
  explicit TLilypondForm(TTake& take);
  // Tells the take to forget its editor unless the take itself is going away.
  ~TLilypondForm();
  TLilypondForm(const TLilypondForm&) = delete;
  TLilypondForm& operator=(const TLilypondForm&) = delete;

  void ReleaseTake() { fTake = nullptr; }
  void SaveNotation();
  void RunLilypond(bool play);
  // "column:line", both from 0; anything else leaves the caret where it is.
  void SetCaretPos(std::string_view text);

  // The editor.
  const std::string& Text() const { return fText; }
  // What typing does: the text changes and the modified flag is set.
  void EditorChange(std::string text);
  int CaretColumn() const { return fCaretColumn; }
  int CaretLine() const { return fCaretLine; }
  void SetCaret(int column, int line);
  bool Modified() const { return fModified; }

  // The window.
  const std::string& Caption() const { return fCaption; }
  const std::string& CloseCaption() const { return fCloseCaption; }
  const std::string& PlayCaption() const { return fPlayCaption; }
  bool Visible() const { return fVisible; }
  void Show() { fVisible = true; }
  // Runs a menu item whose shortcut is the key (code in the low byte, 0x8000 with Alt); false
  // for any other key.
  bool ShortcutPressed(std::uint16_t shortcut);
  void mCloseClick();
  void mPlayClick();
  // The close: a changed text is compiled without playback and saved; the window is hidden.
  void FormClose();

  const std::string& Name() const { return fName; }
  const std::string& Version() const { return fVersion; }
  const std::string& Language() const { return fLanguage; }

private:
  TTake* fTake;
  std::string fName;
  std::string fVersion;
  std::string fLanguage;
  std::string fText;
  int fCaretColumn = 0;
  int fCaretLine = 0;
  bool fModified = false;
  bool fVisible = false;
  std::string fCaption;
  std::string fCloseCaption;
  std::string fPlayCaption;
};

// Today's date as the notation's header stores it (year-month-day).
std::string LilypondDateText();
// The notation language the lilypond settings name ("english" without one).
std::string NotationLanguage();

} // namespace qev::ext
