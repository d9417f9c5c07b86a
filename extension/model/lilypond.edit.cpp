// The LilyPond editor's model: what it reads from the take when it opens, what it stores back,
// and what its two menu commands do.
#include "extension/model/lilypond.edit.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.h"
#include "extension/host/reapersdk.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/modelbase.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/ureaper.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit.h"
#include "platform/ui/shortcuts.h"
#include "platform/win.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

namespace qev::ext {

namespace {

// REAPER's transport toggle: it starts playback, or stops it when it already runs.
constexpr int CmdPlayStop = 40044;
// The window system's close message and its show commands.
constexpr std::uint32_t WmClose = 0x0010;
constexpr int SwHide = 0;
constexpr int SwShow = 5;

// What Trim leaves must be a number to its last character: "12x", an empty text and a number too
// large for int all give nullopt. "-3" passes here and is raised to 0 by SetCaret.
std::optional<int> WholeInt(std::string_view text) {
  const std::string trimmed = Trim(text);
  int value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size()) {
    return std::nullopt;
  }
  return value;
}

} // namespace

std::string NotationLanguage() {
  if (!conf || !conf->SectionExists("lilypond")) {
    return "english";
  }
  const TConfigParam* param = conf->Sections("lilypond").ParamByName("notation_language");
  return param != nullptr ? param->ValueToText() : "english";
}

std::string LilypondDateText() {
  // The day is cut straight from the clock's time, with no time zone applied here.
  const auto days = std::chrono::floor<std::chrono::days>(platform::Windows().GetClock().WallNow());
  const std::chrono::year_month_day date{days};
  // Ten characters and the closing zero, as in "2024-03-07", fit with room to spare.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

TLilypondForm::TLilypondForm(TTake& take) : fTake(&take) {
  fName = LilypondJobName(take.GUId());
  fCloseCaption = LangText("_app_close");
  fPlayCaption = LangText("_app_play");
  TLilypondData data;
  if (UnpackLilypondData(take.lilyPondData(), data)) {
    fVersion = data.Version;
    fLanguage = data.Language;
    fText = data.Text;
    // No memo exists yet, so this only stores the caret; the ShowText at the end of MakeWindow
    // places it.
    SetCaretPos(data.Caret);
  } else {
    // Without a LilyPond program there is no version to give new notation.
    fVersion = LilypondApp ? LilypondApp->Version() : std::string();
    fLanguage = NotationLanguage();
    fText = "% Error parse data!";
  }
  fModified = false;
  MakeWindow();
  const std::string takeName = take.name();
  // The index counts from 0, so a nameless first take is shown as "#1".
  fCaption = !takeName.empty() ? takeName + " - LilyPond " + fVersion
                               : LangText("_app_noname") + " #" + std::to_string(take.Index() + 1) +
                                     " - LilyPond " + fVersion;
  TProject* project = reaper::activeProject();
  if (project != nullptr) {
    project->Undo_beginBlock();
  }
  try {
    SaveNotation();
  } catch (...) {
    // The block is closed below whatever happened to the save.
  }
  if (project != nullptr) {
    project->Undo_endBlock("lilypond_editor", 4);
  }
  fWindow->SetText(fCaption);
}

namespace {

// The notation keeps its lines apart with carriage returns (its template's own), the memo with
// line feeds.
std::string ToMemoLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A "\r\n" pair is one line break: "a\r\nb" becomes "a\nb", not two breaks. A lone line feed
      // is copied as it is.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

// Each line feed becomes one carriage return, so notation that was stored with "\r\n" holds plain
// "\r" after the user's first change.
std::string FromMemoLines(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', '\r');
  return out;
}

// Characters (not bytes) of UTF-8 text, as the memo counts its caret.
int CharacterCount(std::string_view text) {
  int count = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character and add nothing: "é" is two bytes, C3 A9,
    // and counts as 1.
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

} // namespace

// The menu item, the Alt+F4 action and the form's close request all end in mCloseClick, so
// whichever way the user closes, the notation is saved and the form is hidden, not destroyed.
void TLilypondForm::MakeWindow() {
  using namespace platform::ui;
  fWindow = std::make_unique<Form>();
  fWindow->SetBounds({370, 254, 320, 240});
  fEditor = &fWindow->Add<Edit>(*fWindow);
  fEditor->SetBounds({0, 0, 320, 240});
  fEditor->MultiLine = true;
  fEditor->AutoSelect = false;
  fEditor->SetAccName("LilyPond", Announce::No);
  MenuItem& close = fWindow->MainMenu().Add(fCloseCaption, VkEscape);
  close.OnClick = [this](MenuItem&) { mCloseClick(); };
  MenuItem& play = fWindow->MainMenu().Add(fPlayCaption, 0x74 /* F5 */);
  play.OnClick = [this](MenuItem&) { mPlayClick(); };
  fWindow->AddAction({fCloseCaption, ShortcutCloseAlt, true, [this](Action&) { mCloseClick(); }});
  fWindow->OnCloseRequest = [this](Form&) { mCloseClick(); };
  // The user's typing: the text and the caret come from the memo, which already shows them.
  fEditor->OnChange = [this](Control&) {
    // ShowText is filling the memo. Taking that for typing would mark the notation as modified and
    // start a needless compile at the next close.
    if (fShowingText) {
      return;
    }
    // Keeps EditorChange from calling ShowText, which would move the memo's caret back to the
    // position stored before this keystroke.
    fShowingText = true;
    EditorChange(FromMemoLines(fEditor->Text()));
    fShowingText = false;
    ReadCaret();
  };
  ShowText();
}

void TLilypondForm::ShowText() {
  if (fEditor == nullptr) {
    return;
  }
  fShowingText = true;
  const std::string lines = ToMemoLines(fText);
  if (fEditor->Text() != lines) {
    fEditor->SetText(lines);
  }
  // The caret: the column on its line, counted from the line's start.
  std::size_t at = 0;
  // Steps to the start of line fCaretLine. With fewer lines than that, `at` ends as npos and the
  // caret stays at the end of the text, the value it is given next.
  for (int line = 0; line < fCaretLine && at != std::string::npos; ++line) {
    at = lines.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  int caret = CharacterCount(lines);
  if (at != std::string::npos) {
    // The last line has no line feed; the npos of find is cut to the text's size.
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    const std::string_view line = std::string_view(lines).substr(at, end - at);
    caret = CharacterCount(std::string_view(lines).substr(0, at)) +
            std::min(fCaretColumn, CharacterCount(line));
  }
  fEditor->SetSelStart(caret);
  fShowingText = false;
}

void TLilypondForm::ReadCaret() {
  if (fEditor == nullptr) {
    return;
  }
  const std::string& lines = fEditor->Text();
  int line = 0;
  int column = 0;
  int seen = 0;
  for (std::size_t i = 0; i < lines.size() && seen < fEditor->SelStart(); ++i) {
    if ((static_cast<unsigned char>(lines[i]) & 0xC0) == 0x80) {
      continue;
    }
    ++seen;
    if (lines[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  fCaretLine = line;
  fCaretColumn = column;
}

void TLilypondForm::Show() {
  // Set before any window is shown, because the close handler below ignores a close message while
  // this is false.
  fVisible = true;
  // No peer means that no display window stands behind the form. The system window is made once
  // and used again by later calls.
  if (fWindow->Peer() == nullptr) {
    if (fSystemWindow == nullptr) {
      fSystemWindow = platform::Windows().CreateHiddenWindow(
          fCaption, [this](platform::Hwnd, std::uint32_t message, platform::WParam,
                           platform::LParam) -> platform::LResult {
            // The user's close of the window is the close command's.
            if (message == WmClose && fVisible) {
              mCloseClick();
            }
            return 0;
          });
    }
    if (fSystemWindow != nullptr) {
      platform::Windows().ShowWindow(static_cast<platform::Hwnd>(fSystemWindow), SwShow);
    }
  }
  fWindow->ShowWindow();
  fEditor->SetFocus();
}

std::uintptr_t TLilypondForm::WindowHandle() const {
  if (const platform::ui::FormPeer* peer = fWindow->Peer()) {
    return peer->NativeHandle();
  }
  return reinterpret_cast<std::uintptr_t>(fSystemWindow);
}

TLilypondForm::~TLilypondForm() {
  // The window's message handler holds `this`, so the window must not outlive the form.
  if (fSystemWindow != nullptr) {
    platform::Windows().DestroyWindow(static_cast<platform::Hwnd>(fSystemWindow));
  }
  if (fTake != nullptr) {
    fTake->ReleaseEditor();
  }
}

void TLilypondForm::SaveNotation() {
  if (fTake == nullptr) {
    return;
  }
  // Only a shown memo has a caret worth reading. The save made while opening comes before the
  // first show and must write back the caret the take already had.
  if (fWindow != nullptr && fWindow->WindowShown()) {
    ReadCaret();
  }
  // Column first, then line: the order SetCaretPos reads.
  const std::string caret = std::to_string(fCaretColumn) + ":" + std::to_string(fCaretLine);
  fTake->SetLilyPondData(
      PackLilypondData(fVersion, fLanguage, fTake->Hash(), LilypondDateText(), caret, fText));
  fModified = false;
}

// Returns before LilyPond is done: the job works on its own thread and reports to REAPER's main
// window by message. Without a take or a usable program there is only a beep, and no job starts.
void TLilypondForm::RunLilypond(bool play) {
  if (fTake != nullptr && LilypondApp && LilypondApp->Initialized()) {
    LilypondApp->AddJob(fTake->Handle(), fName, play, fText);
    return;
  }
  DesktopShell().MessageBeep();
}

void TLilypondForm::SetCaretPos(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return;
  }
  // A stored field whose parts are not numbers is left alone rather than failing the opening.
  const std::optional<int> column = WholeInt(text.substr(0, colon));
  const std::optional<int> line = WholeInt(text.substr(colon + 1));
  if (!column || !line) {
    return;
  }
  SetCaret(*column, *line);
}

void TLilypondForm::EditorChange(std::string text) {
  fText = std::move(text);
  fModified = true;
  // A change that did not come from the memo still has to be shown there; OnChange sets the flag
  // because its text already is.
  if (!fShowingText) {
    ShowText();
  }
}

// Only negative values are corrected here. A position beyond the text is kept in the fields, and
// ShowText limits it when it places the memo's caret.
void TLilypondForm::SetCaret(int column, int line) {
  fCaretColumn = std::max(column, 0);
  fCaretLine = std::max(line, 0);
  ShowText();
}

bool TLilypondForm::ShortcutPressed(std::uint16_t shortcut) {
  if (shortcut == ShortcutClose || shortcut == ShortcutCloseAlt) {
    mCloseClick();
    return true;
  }
  if (shortcut == ShortcutPlay) {
    mPlayClick();
    return true;
  }
  return false;
}

void TLilypondForm::mCloseClick() {
  FormClose();
}

void TLilypondForm::mPlayClick() {
  // Tested before SaveNotation, which clears the flag. Changed notation has to be compiled first,
  // and the job carries the wish to play; unchanged notation just toggles REAPER's playback.
  if (fModified) {
    RunLilypond(true);
  } else {
    ReaperApi.Main_OnCommand(CmdPlayStop, 0);
  }
  SaveNotation();
}

void TLilypondForm::FormClose() {
  if (fModified) {
    RunLilypond(false);
  }
  // Must follow the test of fModified, which it clears, and come before HideWindow, since it reads
  // the caret only from a shown window.
  SaveNotation();
  fVisible = false;
  fWindow->HideWindow();
  if (fSystemWindow != nullptr) {
    platform::Windows().ShowWindow(static_cast<platform::Hwnd>(fSystemWindow), SwHide);
  }
}

} // namespace qev::ext
