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
#include "platform/win.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

namespace qev::ext {

namespace {

constexpr int CmdPlayStop = 40044;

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
  const auto days = std::chrono::floor<std::chrono::days>(platform::Windows().GetClock().WallNow());
  const std::chrono::year_month_day date{days};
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
    SetCaretPos(data.Caret);
  } else {
    // Without a LilyPond program there is no version to give new notation.
    fVersion = LilypondApp ? LilypondApp->Version() : std::string();
    fLanguage = NotationLanguage();
    fText = "% Error parse data!";
  }
  fModified = false;
  const std::string takeName = take.name();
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
}

TLilypondForm::~TLilypondForm() {
  if (fTake != nullptr) {
    fTake->ReleaseEditor();
  }
}

void TLilypondForm::SaveNotation() {
  if (fTake == nullptr) {
    return;
  }
  const std::string caret = std::to_string(fCaretColumn) + ":" + std::to_string(fCaretLine);
  fTake->SetLilyPondData(
      PackLilypondData(fVersion, fLanguage, fTake->Hash(), LilypondDateText(), caret, fText));
  fModified = false;
}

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
}

void TLilypondForm::SetCaret(int column, int line) {
  fCaretColumn = std::max(column, 0);
  fCaretLine = std::max(line, 0);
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
  SaveNotation();
  fVisible = false;
}

} // namespace qev::ext
