// The LilyPond editor of a MIDI take: a plain text of notation with a caret, closed by Escape or
// Alt+F4 and played by F5. It saves the notation into the take whenever it opens, closes or plays,
// and compiles changed notation with LilyPond. The editor keeps its text, caret and flags and
// shows them in a window of the native-control layer (a form with a memo and a menu), which is a
// real window where a display exists; what the user types there comes back as EditorChange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qev::platform::ui {
class Edit;
class Form;
} // namespace qev::platform::ui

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
  void Show();
  // The window: a form of the control layer, and its handle as the system knows it: the
  // display's window where there is one, else a window of the window system shown and hidden
  // with the form; 0 before the first show.
  platform::ui::Form& Window() { return *fWindow; }
  std::uintptr_t WindowHandle() const;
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
  std::unique_ptr<platform::ui::Form> fWindow;
  // Without a display the window system's own window stands for the form (made at the first
  // show), so that the handle given out is a window's wherever the extension runs.
  void* fSystemWindow = nullptr;
  platform::ui::Edit* fEditor = nullptr;
  bool fShowingText = false; // the window is being given the text: not the user's typing

  void MakeWindow();
  // The editor's text and caret into the window, and the window's caret back.
  void ShowText();
  void ReadCaret();
};

// Today's date as the notation's header stores it (year-month-day).
std::string LilypondDateText();
// The notation language the lilypond settings name ("english" without one).
std::string NotationLanguage();

} // namespace qev::ext
