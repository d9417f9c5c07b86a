// What every window offers its script besides its package life: message boxes, the status line
// and its history, the hidden menus, shortcuts, folder choice and the formatting of points.
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/services/rating.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.system.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace qev::client {

namespace {

// Runs a script routine and gives its result; false when none is set or the routine failed (the
// failure is reported to the routine's engine, as an event's is).
bool CallForResult(const TScriptEvent& event, std::vector<Variant> args, Variant& result) {
  // The owner is needed as well as the routine, because the owning parser is what runs it and what
  // receives the report of a failure.
  TScriptFunc* func = event.Func();
  if (func == nullptr || func->Owner == nullptr)
    return false;
  try {
    // Both kinds of exception end here, so a failing script cannot throw into the window's code;
    // the caller sees the same false as for a routine that was not set.
    result = func->Owner->RunVarFunction(*func, args);
    return true;
  } catch (const ScriptException& error) {
    ReportHostCallbackError(*func->Owner, error.Message());
  } catch (const std::exception& error) {
    // Standard exceptions carry UTF-8 text, while the engine's report takes UTF-16.
    ReportHostCallbackError(*func->Owner, common::Utf8ToUtf16(error.what()));
  }
  return false;
}

} // namespace

// --- Message boxes ------------------------------------------------------------------------

int TGuiInterf::ShowBox(const std::u16string& msg, int icon, int buttons) {
  // The language key doubles as the fallback title: with no language loaded, the key itself is
  // shown.
  std::u16string title = u"_app_title";
  if (Lang() != nullptr)
    title = Lang()->Get(title, 0, false);
  // The form is read once, before the box starts its loop, so the owner of the box and the return
  // of the keyboard afterwards refer to the same form.
  TMirelForm* form = fForm;
  const platform::Hwnd owner = form != nullptr ? form->WindowHandle() : nullptr;
  // The box runs its own loop: the steps this window queues meanwhile wait for it.
  TFrame frame(*this);
  const int answer = platform::ui::ShowMessageBox(
      owner, common::Utf16ToUtf8(msg), common::Utf16ToUtf8(title),
      static_cast<platform::ui::MessageIcon>(icon),
      static_cast<platform::ui::MessageButtons>(buttons));
  // This still runs inside the frame, which ends as the function returns.
  KeyboardBackAfterBox(form);
  return answer;
}

void TGuiInterf::showMessage(const std::u16string& msg) {
  // Without a form there is no window to own the box, so the free function of the same purpose
  // shows the text.
  if (fForm == nullptr) {
    ShowMessage(msg);
    return;
  }
  ShowBox(msg, static_cast<int>(platform::ui::MessageIcon::Information),
          static_cast<int>(platform::ui::MessageButtons::Ok));
}

void TGuiInterf::showMessageErr(const std::u16string& msg) {
  if (fForm == nullptr) {
    ShowMessageErr(msg);
    return;
  }
  ShowBox(msg, static_cast<int>(platform::ui::MessageIcon::Error),
          static_cast<int>(platform::ui::MessageButtons::Ok));
}

int TGuiInterf::showMessageYesNo(const std::u16string& msg) {
  const int answer = ShowBox(msg, static_cast<int>(platform::ui::MessageIcon::Question),
                             static_cast<int>(platform::ui::MessageButtons::YesNo));
  // Closing the box in any way other than with Yes counts as no.
  return answer == platform::IdYes ? 1 : 0;
}

int TGuiInterf::showMessageYesNoCancel(const std::u16string& msg) {
  const int answer = ShowBox(msg, static_cast<int>(platform::ui::MessageIcon::Question),
                             static_cast<int>(platform::ui::MessageButtons::YesNoCancel));
  if (answer == platform::IdYes)
    return 1;
  // Here the third answer is kept apart: No gives 0, while Cancel or a failed box gives -1.
  return answer == platform::IdNo ? 0 : -1;
}

// --- The status line ------------------------------------------------------------------------

void TGuiInterf::StatusBarMouseDown(bool leftButton) {
  // The release does not say which button it was, so the press leaves a note for StatusBarMouseUp.
  // It stands until the next press.
  fStatusLeftDown = leftButton;
}

void TGuiInterf::StatusBarMouseUp() {
  if (fStatusLeftDown && statusBarOnClick.Assigned())
    statusBarOnClick.Call({Variant(int32_t{0})});
}

void TGuiInterf::AddStatusHistory(const std::u16string& text) {
  if (text.empty())
    return;
  // The position is reset for any text that is not empty, even for a repeat that is not stored
  // below.
  fStatusHistoryIndex = -1;
  // Only neighbours are compared: A, A, B, A is kept as A, B, A.
  if (fStatusHistory.empty() || fStatusHistory.back() != text)
    fStatusHistory.push_back(text);
  // The newest text is at the back, so the limit is kept by dropping from the front.
  while (fStatusHistory.size() > StatusHistoryLimit)
    fStatusHistory.erase(fStatusHistory.begin());
  // A single entry offers nothing to step back to, so the item appears from the second one on.
  if (fHistoryItem != nullptr)
    fHistoryItem->Visible = fStatusHistory.size() > 1;
}

void TGuiInterf::ClearStatusHistory() {
  fStatusHistory.clear();
  fStatusHistoryIndex = -1;
  if (fHistoryItem != nullptr)
    fHistoryItem->Visible = false;
}

// --- Menus ----------------------------------------------------------------------------------

void TGuiInterf::CreateAnnounceMenu() {
  // The menu is made once, and only with a form and with the blind_mode setting on. A second call
  // leaves the existing list as it is.
  if (fAnnounceMenu != nullptr || fForm == nullptr ||
      !AppSetting(u"accessibility", u"blind_mode", false))
    return;
  fAnnounceMenu = WindowMenu().Items().addList(u"announce");
  fAnnounceMenu->SetVisible(false);
  // The member is set before the event runs, so the script can already reach the list through
  // announceMenu while it fills it.
  if (onCreateAnnounceMenu.Assigned())
    onCreateAnnounceMenu.AsNotifyEvent(*fAnnounceMenu);
}

void TGuiInterf::DropAnnounceMenu() {
  if (fAnnounceMenu == nullptr)
    return;
  TMenuItemList& items = WindowMenu().Items();
  // The index has to be found while the pointer is still known. Both pointers are then cleared
  // before the deletion, so nothing refers to the list or to the history item inside it
  // afterwards.
  const int index = items.IndexOf(fAnnounceMenu);
  fAnnounceMenu = nullptr;
  fHistoryItem = nullptr;
  if (index >= 0)
    items.Delete(index);
}

// Made at first use and again after FreeScriptMenu has dropped it. Without a form the menu is
// built with no native menu to attach to.
TCustomMenu& TGuiInterf::WindowMenu() {
  if (!fMenu)
    fMenu = std::make_unique<TCustomMenu>(this, fForm != nullptr ? &fForm->MainMenu() : nullptr,
                                          fForm);
  return *fMenu;
}

// Forgets the pointers into the menu without deleting anything. It must run before the items
// themselves go.
void TGuiInterf::ResetMenuItems() {
  fAnnounceMenu = nullptr;
  fLangItem = nullptr;
  fHistoryItem = nullptr;
  fDevelopmentMenu = nullptr;
  SetDevelopmentMenu(nullptr);
}

void TGuiInterf::FreeScriptMenu() {
  ResetMenuItems();
  fMenu.reset();
  if (fForm == nullptr)
    return;
  // Entries with the language-constants caption are removed from the form's own bar. The walk goes
  // from the end because a deletion shifts the items after it, and those have been visited
  // already.
  platform::ui::MenuItem& bar = fForm->MainMenu();
  for (int i = bar.Count() - 1; i >= 0; --i)
    if (bar.Item(i).Caption == LanguageConstantsCaption)
      bar.Delete(i);
}

// --- Shortcuts, folders, formatting ---------------------------------------------------------

bool TGuiInterf::HandleShortCut(int code, const std::u16string& text) {
  Variant result;
  // No routine, a failed routine, an empty result and one that is not a boolean all give false, so
  // a script has to answer clearly to get true.
  if (!CallForResult(onShortCut, {Variant(int32_t{code}), Variant(text)}, result))
    return false;
  if (result.IsEmptyOrNull())
    return false;
  try {
    return result.AsBoolean();
  } catch (...) {
    return false;
  }
}

void TGuiInterf::SelectDirectory(const std::function<void(const std::u16string&)>& handler,
                                 const std::u16string& caption, const std::u16string& start) {
  std::optional<std::u16string> chosen;
  {
    // The frame covers the dialog alone. The handler runs after it has closed, outside this frame.
    TFrame frame(*this);
    chosen = ShellSystem().SelectFolder(caption, start);
  }
  if (chosen && handler)
    handler(*chosen);
}

std::u16string TGuiInterf::FormatPoints(int64_t rank, int64_t points) {
  const int number = static_cast<int>(points);
  TCustomLang* language = Lang();
  std::u16string text;
  if (language != nullptr) {
    // The word form follows the full number, while the digits shown at the end are its remainder
    // by 1000. For rank 3 and 2150 points, the text of rank3 is chosen for 2150, its first %s
    // becomes the units, and "150 " goes in front.
    const std::u16string units = language->GetNum(u"runits", 0, number);
    // Below rank 1 there is no rank text, just the units: rank 0 with 40 points gives "40 " and
    // the units.
    if (rank < 1) {
      text = units;
    } else {
      text = language->GetNum(u"rank" + IntToText(rank), 1, number);
      if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, units);
    }
  }
  // The text is lowered after the units are in place, so they are lowered with it. With no
  // language there is no word to put after the number.
  return IntToText(points % 1000) + u" " + LangLowerCase(text);
}

std::u16string TGuiInterf::FormatRating(const std::u16string& ratingText) {
  TRating rating;
  rating.SetFromText(ratingText);
  // Without a language the rating falls back to its plain form instead of failing.
  return Lang() != nullptr ? rating.FormattedValue(*Lang()) : rating.ToString();
}

} // namespace qev::client
