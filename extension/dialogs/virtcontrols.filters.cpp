// Type-ahead search among controls and list items, filter levels over the spoken descriptions,
// and the presets kept in the dialog's settings file.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"

#include <algorithm>
#include <chrono>

namespace qev::ext {

namespace {

// Turns typed characters into either a search or a filter, and keeps filters as named presets.
// TypedCharacter picks the mode: 1 searches control captions, 2 searches the items of the focused
// list, 3 collects filter text until CommitTypedFilter adds it to fFilterSteps. ApplyFilters
// replays those steps to set Visible on the controls, and RepairFocus then moves the focus off a
// hidden one. A preset is stored as its display name and steps joined by "|", with the keys in
// main/filters and the applied position in main/filterindex. Searches lapse after this window
// without a key.
constexpr auto TypingWindow = std::chrono::milliseconds(500);

// Compares bytes, so callers lower-case both sides first. An empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Without(std::string text, std::string_view chars) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](char c) { return chars.find(c) != std::string_view::npos; }),
             text.end());
  return text;
}

// Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so a
// two-byte letter counts as one.
std::size_t CharCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// "invert=all" gives "invert"; a step without "=" comes back whole, because find then returns
// npos.
std::string NamePart(const std::string& step) {
  return step.substr(0, step.find('='));
}

} // namespace

// Filter entry (mode 3) has no time limit, while the two searches expire. Expiry leaves TypedText
// as it was, so TypedCharacter has to replace the old text itself.
bool TDialog::TypingInProgress() const {
  if (!LastTyped) {
    return false;
  }
  if (TypingMode == 3) {
    return true;
  }
  if (TypingMode == 1 || TypingMode == 2) {
    return platform::Now() - *LastTyped < TypingWindow;
  }
  return false;
}

void TDialog::EndTyping() {
  TypedText.clear();
  TypingMode = 0;
  LastTyped.reset();
}

// Tells TypedCharacter whether a longer text would still lead somewhere before it is accepted. It
// looks at visible controls after the focused one and wraps round, without testing the focused
// control itself.
bool TDialog::ControlMatches(const std::string& text) const {
  const TControl* focused = Focused();
  const std::string lower = LowerUtf8(text);
  const int count = countControls();
  const int start = focused != nullptr ? focused->Index() : -1;
  for (int step = 1; step <= count; ++step) {
    // With five controls and the focus on 3 this visits 4, 0, 1, 2 and stops at 3. With no focus
    // start is -1, so the visit begins at 0 and covers them all. An empty dialog never enters the
    // loop, so count is not zero here.
    const int index = ((start + step) % count + count) % count;
    if (index == start) {
      break;
    }
    const TControl* control = Controls(index);
    const std::string caption = control->Caption();
    if (control->Visible && !caption.empty() && StartsWith(LowerUtf8(caption), lower)) {
      return true;
    }
  }
  return false;
}

bool TDialog::TypedCharacter(const std::string& c, bool shift, bool alt, bool ctrl) {
  const bool typing = TypingInProgress();
  // In a search, "v" then "o" makes "vo" and keeps the mode. A repeat of a lone character falls
  // through instead, so that the branches below can step on to the next match.
  if (typing && TypedText != c) {
    TypedText += c;
  } else if (fFilter && shift && !alt && !ctrl) {
    // Speaks the level about to be entered: with two steps present it says 3.
    say::text(LangNum("_app_start_entering_filter", static_cast<int>(fFilterSteps.size()) + 1));
    TypingMode = 3;
    TypedText = c;
  } else if (alt) {
    TypingMode = 2;
    TypedText += c;
    // The longer text is only tried here, without moving the selection. If it finds nothing, or no
    // search was running, the text restarts at this character, which also drops expired text.
    const bool found = typing && ListSearch(false);
    if (!found) {
      TypedText = c;
    }
  } else {
    TypingMode = 1;
    // A second "v" becomes "vv" only if another caption begins so; otherwise "v" is searched again
    // and moves on. The typing test keeps expired text from being extended.
    TypedText = typing && ControlMatches(TypedText + c) ? TypedText + c : c;
  }
  if (TypingMode == 1) {
    ControlSearch();
  } else if (TypingMode == 2) {
    ListSearch(true);
  } else if (TypingMode == 3) {
    // Filter text is only echoed; no control is hidden until it is committed.
    say::text(c);
  }
  // ControlSearch may have called EndTyping. The mode is then 0, so this time stamp alone does not
  // keep a search running.
  LastTyped = platform::Now();
  return true;
}

bool TDialog::TypedBackspace() {
  if (TypedText.empty()) {
    return false;
  }
  // The last character, whole even when it takes several bytes.
  std::size_t at = TypedText.size() - 1;
  // Steps back over continuation bytes to the lead byte, so that erase never leaves half a
  // character.
  while (at > 0 && (static_cast<unsigned char>(TypedText[at]) & 0xC0) == 0x80) {
    --at;
  }
  say::text(TypedText.substr(at));
  TypedText.erase(at);
  if (TypingMode == 1) {
    ControlSearch();
  } else if (TypingMode == 2) {
    ListSearch(true);
  }
  // Erasing counts as typing and restarts the window.
  LastTyped = platform::Now();
  return true;
}

void TDialog::SayFocusedWithPosition() {
  if (TControl* focused = Focused()) {
    say::text(focused->Desc() + ". " + PositionText());
    StoreFocus();
  } else {
    Beep();
    say::text(LangText("_app_no_controls"));
  }
}

void TDialog::ControlSearch() {
  // Focus events are off while the focus travels, so controls merely passed over do not run
  // onFocus; FocusChanged at the end deals with the one reached.
  fFocusEvents = false;
  TControl* start = Focused();
  const std::string lower = LowerUtf8(TypedText);
  auto matches = [&](const TControl* control) {
    const std::string caption = control->Caption();
    return !caption.empty() && StartsWith(LowerUtf8(caption), lower);
  };
  // Ends on a match, on coming back to the start or when there is nothing to focus; the guard
  // bounds the walk in any case. If nothing was focused at first, it takes the first control
  // offered, matching or not.
  for (int guard = 0; guard <= countControls(); ++guard) {
    SetFocused(NextVisible(Focused(), true));
    TControl* now = Focused();
    if (now == nullptr || start == nullptr || now == start || matches(now)) {
      break;
    }
  }
  // The control reached may still be a hidden one, and that must not keep the focus.
  if (Focused() != nullptr && !Focused()->Visible) {
    SetFocused(nullptr);
  }
  if (TControl* focused = Focused()) {
    say::text(focused->Desc() + ". " + PositionText());
    if (SpeakPosition()) {
      say::text(PositionText());
    }
    StoreFocus();
    // A full round without a match drops the text, so the next character begins a new search.
    if (focused == start && !matches(start)) {
      EndTyping();
      Beep();
    }
  } else {
    Beep();
    say::text(LangText("_app_no_controls"));
  }
  FocusChanged(start);
}

// With apply false this only reports whether an item matches; with apply true it also moves the
// selection and speaks. Without a list or items, an applied search falls back to the captions and
// still returns false.
bool TDialog::ListSearch(bool apply) {
  auto* list = dynamic_cast<TListBox*>(Focused());
  if (list == nullptr || list->Items.empty()) {
    if (apply) {
      ControlSearch();
    }
    return false;
  }
  const int count = static_cast<int>(list->Items.size());
  const std::string lower = LowerUtf8(TypedText);
  // One character starts at the next item, so repeating it cycles; longer text tests the current
  // item first. With Alpha, Beta, Bravo and Beta selected, "b" goes to Bravo and "br" then stays
  // there.
  const bool single = CharCount(lower) == 1;
  const int from = list->ItemIndex();
  int i = from;
  bool found = false;
  // Once round the list at most: the start item is looked at last.
  for (int j = 0; j <= count + 1; ++j) {
    if (j > 0 || single) {
      i = i + 1 >= count ? 0 : i + 1;
    }
    // With nothing selected i starts at -1, and longer text does not advance on the first pass, so
    // the index is checked before use.
    if (i >= 0 && StartsWith(LowerUtf8(TListBox::ItemText(list->Items[i])), lower)) {
      found = true;
      break;
    }
    // Back at the starting item. Longer text begins there, so its first pass must not count as a
    // full round. With no selection this never holds, and the loop's own bound ends the search.
    if (i == from && (j + 1 > 1 || single)) {
      break;
    }
  }
  if (apply) {
    if (found) {
      list->SetItemIndex(i);
    }
    say::text(list->GetValueStr(true));
    if (!found) {
      Beep();
    }
  }
  return found;
}

// ---- filters

void TDialog::ApplyFilters() {
  // The steps are replayed from the beginning. With none the loop does nothing, so whoever empties
  // the list has to show the controls again.
  const std::size_t count = fFilterSteps.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& step = fFilterSteps[i];
    // Already taken into account by the step before it, which looks one ahead.
    if (step == "invert=last") {
      continue;
    }
    if (step == "invert=all") {
      for (auto& control : fControls) {
        if (!control->doNotFilter) {
          control->Visible = !control->Visible;
        }
      }
      continue;
    }
    const bool inverted = i + 1 < count && fFilterSteps[i + 1] == "invert=last";
    for (auto& control : fControls) {
      // The first step sets every filterable control whatever its state; later ones narrow what is
      // still visible. For "gain", "left" a control needs both words; with "invert=last" added it
      // needs "gain" without "left".
      if (control->doNotFilter || (i > 0 && !control->Visible)) {
        continue;
      }
      const bool contains = LowerUtf8(control->Desc()).find(step) != std::string::npos;
      control->Visible = contains != inverted;
    }
  }
}

// Keeps a visible focus where it is. Otherwise it tries forwards, then backwards, and focuses
// nothing if neither gives a visible control. Call it after any change of visibility.
void TDialog::RepairFocus(bool speak) {
  TControl* focused = Focused();
  if (focused == nullptr || !focused->Visible) {
    TControl* next = NextVisible(focused, false);
    if (next == nullptr || !next->Visible) {
      next = PrevVisible(focused, false);
    }
    // The focus is moved for the user here, so SetFocused runs with focus events off.
    fFocusEvents = false;
    SetFocused(next != nullptr && next->Visible ? next : nullptr);
    fFocusEvents = true;
  }
  if (speak) {
    SayFocusedWithPosition();
  } else {
    StoreFocus();
  }
}

void TDialog::CommitTypedFilter() {
  // "|" separates steps in a stored preset and so may not occur inside one: " Gain|L " becomes
  // "gainl". Lower case is needed because ApplyFilters searches lower-cased descriptions.
  const std::string step = LowerUtf8(Without(Trim(TypedText), "|"));
  if (!step.empty()) {
    fFilterSteps.push_back(step);
    ApplyFilters();
  }
  EndTyping();
  // Controls exempt from filtering are subtracted, so 12 visible with 2 exempt is spoken as 10.
  // This is also said when blank text added no step.
  say::text(
      LangNum("_app_stop_entering_filter", countVisibleControls() - countNoFilteredControls()));
  RepairFocus(true);
}

void TDialog::ResetFilter(bool allControls) {
  fFilterSteps.clear();
  for (auto& control : fControls) {
    if (allControls || !control->doNotFilter) {
      control->Visible = true;
    }
  }
  say::text(LangText("_app_cancel_entering_filter"));
  // An index of -1 means no preset is applied. A dialog may have no settings, or settings without
  // this parameter.
  if (fConfig && fConfig->Sections("main").paramExists("filterindex")) {
    fConfig->Sections("main").SetParams("filterindex", std::int32_t{-1});
  }
}

// With all set it removes the whole filter, otherwise just the latest step. Half-typed text is
// discarded in both cases.
void TDialog::cancelFilter(bool all) {
  EndTyping();
  if (fFilterSteps.empty()) {
    if (all) {
      Beep();
      say::text(LangText("_app_no_filter"));
    } else {
      say::text(LangText("_app_no_filter"));
      Beep();
      RepairFocus(true);
    }
    return;
  }
  if (all) {
    ResetFilter(true);
    if (Focused() == nullptr) {
      SetFocused(NextVisible(nullptr, true));
    }
    SayFocusedWithPosition();
    return;
  }
  // An inversion is a step of its own: "gain", "invert=last" goes back to "gain" and speaks level
  // 1. A single remaining step is handled as a full reset, which also clears the preset index.
  if (fFilterSteps.size() >= 2) {
    fFilterSteps.pop_back();
    for (auto& control : fControls) {
      if (!control->doNotFilter) {
        control->Visible = true;
      }
    }
    ApplyFilters();
    say::text(LangNum("_app_back_entering_filter", static_cast<int>(fFilterSteps.size())));
    say::text(
        LangNum("_app_stop_entering_filter", countVisibleControls() - countNoFilteredControls()));
  } else {
    ResetFilter(true);
  }
  RepairFocus(true);
}

void TDialog::invertFilter(bool all) {
  EndTyping();
  if (fFilterSteps.empty()) {
    Beep();
    say::text(LangText("_app_no_filter"));
    return;
  }
  // Works as a toggle: an inversion at the end is taken off, whichever kind was asked for, so two
  // never stand side by side.
  if (NamePart(fFilterSteps.back()) != "invert") {
    say::text(LangText(all ? "_app_invert_all_levels_filter" : "_app_invert_last_level_filter"));
    fFilterSteps.push_back(all ? "invert=all" : "invert=last");
  } else {
    say::text(LangText("_app_cancel_invert_filter"));
    fFilterSteps.pop_back();
  }
  for (auto& control : fControls) {
    if (!control->doNotFilter) {
      control->Visible = true;
    }
  }
  ApplyFilters();
  say::text(
      LangNum("_app_stop_entering_filter", countVisibleControls() - countNoFilteredControls()));
  RepairFocus(true);
}

// ---- presets

void TDialog::addFilter() {
  // A filter that leaves no filterable control visible is not worth a preset and is refused.
  if (fFilterSteps.empty() || countVisibleControls() - countNoFilteredControls() <= 0) {
    Beep();
    say::text(LangText("_app_no_filter"));
    return;
  }
  if (!fConfig || !fConfig->Sections("main").paramExists("filters")) {
    Beep();
    say::text(LangText("_app_no_preset"));
    return;
  }
  // Every exit from the loop below is a break, so that ResumeDialogKeys is reached; a return in
  // there would leave the keys suspended.
  SuspendDialogKeys();
  std::vector<std::string> keys = PresetKeys(*fConfig);
  for (;;) {
    const TStringArray answer =
        getUserInputs(LangText("_app_add"), {LangText("_app_enter_preset_name")}, {""});
    // Anything but exactly one answer ends the entry with nothing stored.
    if (answer.size() != 1) {
      break;
    }
    // Trimmed again once the separators are gone: a name of blanks is no name.
    const std::string display = Trim(Without(Trim(answer[0].c_str()), "|="));
    // Different names can reduce to the same key, so the duplicate check is made on the key, not
    // the display name.
    const std::string key = Without(NameToIdent(Transliterate(display)), "&");
    std::string problem;
    if (display.empty() || key.empty()) {
      problem = "_app_enter_preset_name";
    } else if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      problem = "_app_name_allready_exists";
    }
    if (!problem.empty()) {
      // The host function may be absent; the name is then asked for again without a message.
      if (ReaperApi.ShowMessageBox != nullptr) {
        ReaperApi.ShowMessageBox(LangText(problem).c_str(), LangText("_app_error").c_str(), 0);
      }
      continue;
    }
    std::string joined;
    for (const std::string& existing : keys) {
      joined += existing + "|";
    }
    TConfigSection& main = fConfig->Sections("main");
    // Each existing key carries its own "|", so "a", "b" and a new "c" give "a|b|c", and a first
    // preset has no leading separator.
    main.SetParams("filters", joined + key);
    // Gives for example "Loud|gain|invert=last". The name has lost its "|" above, so the first
    // separator always ends it.
    std::string value = display;
    for (const std::string& step : fFilterSteps) {
      value += "|" + step;
    }
    fConfig->Sections("filters").RegisterParam(key, cpStr, std::string());
    fConfig->Sections("filters").SetParams(key, value);
    TConfigParam* index = main.ParamByName("filterindex");
    if (index != nullptr) {
      // The steps are already applied: store the index without reloading them.
      const auto handler = std::move(index->OnChanged);
      index->OnChanged = nullptr;
      // keys still lacks the new preset, so its size is the new position: after three presets the
      // fourth gets index 3.
      index->SetValue(static_cast<std::int32_t>(keys.size()));
      index->OnChanged = handler;
    }
    fPresetName = display;
    break;
  }
  ResumeDialogKeys();
}

} // namespace qev::ext

namespace qev::ext {

namespace {

// Shows the text before the first "|", or the key itself when no value is stored.
std::string PresetDisplayName(TConfigManager& config, const std::string& key) {
  TConfigSection& filters = config.Sections("filters");
  const std::string value =
      filters.paramExists(key) ? ValueAsString(filters.GetParams(key)) : std::string();
  if (value.empty()) {
    return key;
  }
  return value.substr(0, value.find('|'));
}

void DeletePreset(TDialog& manager, TDialog& managed) {
  auto* list = dynamic_cast<TListBox*>(manager.findControl("presets"));
  TConfigManager* config = managed.Config();
  if (list == nullptr || config == nullptr) {
    Beep();
    return;
  }
  std::vector<std::string> keys = PresetKeys(*config);
  const int i = list->ItemIndex();
  // Row 0 is "off" and cannot be deleted; preset n sits in row n + 1. This also refuses -1, no
  // selection.
  if (i < 1 || i > static_cast<int>(keys.size())) {
    Beep();
    return;
  }
  const std::string key = keys[static_cast<std::size_t>(i - 1)];
  config->Sections("filters").RegisterParam(key, cpStr, std::string());
  config->Sections("filters").SetParams(key, std::string());
  keys.erase(keys.begin() + (i - 1));
  std::string joined;
  for (const std::string& k : keys) {
    joined += (joined.empty() ? "" : "|") + k;
  }
  TConfigSection& main = config->Sections("main");
  main.SetParams("filters", joined);
  // The applied preset keeps its index: a deleted earlier one moves it down, its own deletion
  // leaves none applied. Set without the change event, so the shown filter stays.
  if (TConfigParam* index = main.ParamByName("filterindex")) {
    const int applied = ValueAsInt(index->Value());
    // Deleting row 2 removes preset 1: an applied 3 becomes 2, an applied 1 becomes -1, and 0 or
    // -1 stays.
    const int next = applied == i - 1 ? -1 : applied > i - 1 ? applied - 1 : applied;
    if (next != applied) {
      const auto handler = std::move(index->OnChanged);
      index->OnChanged = nullptr;
      index->SetValue(std::int32_t{next});
      index->OnChanged = handler;
    }
  }
  list->Items.erase(list->Items.begin() + i);
  // After the last row is deleted the index equals the size, so it moves up one; "off" remains, so
  // a row is always there.
  if (list->ItemIndex() >= static_cast<int>(list->Items.size())) {
    list->InitItemIndex(static_cast<int>(list->Items.size()) - 1);
  }
  // Control 0 is the preset list, since manageFilters adds it first.
  manager.SetFocused(manager.Controls(0));
  say::text(manager.Controls(0)->Desc());
}

} // namespace

void TDialog::manageFilters() {
  const std::vector<std::string> keys =
      fFilter && fConfig ? PresetKeys(*fConfig) : std::vector<std::string>();
  if (keys.empty()) {
    Beep();
    say::text(LangText("_app_no_preset"));
    return;
  }
  TDialog* manager = TDialog::Create(fAlgorithms, "manage_filters");
  // The callbacks below hold plain pointers, so this dialog must outlive the manager.
  TDialog* managed = this;
  manager->SetUndoEnabled(false);
  manager->Data = static_cast<TObject*>(this);
  std::vector<std::string> items{"off"};
  for (const std::string& key : keys) {
    items.push_back(PresetDisplayName(*fConfig, key));
  }
  const int applied = ValueAsInt(fConfig->Sections("main").GetParams("filterindex"));
  // The "off" row shifts positions by one: an index of -1 selects row 0 and index 2 selects row 3.
  // The OK handler subtracts it again.
  TListBox* list = manager->addListBox("presets", items, applied + 1);
  manager->onOK = [managed, list](TObject*) {
    TConfigManager* config = managed->Config();
    if (config == nullptr) {
      return;
    }
    const int chosen = list->ItemIndex() - 1;
    TConfigSection& main = config->Sections("main");
    if (ValueAsInt(main.GetParams("filterindex")) == chosen && chosen >= 0) {
      managed->PresetChanged(chosen); // chosen again: its steps come back as stored
    }
    main.SetParams("filterindex", std::int32_t{chosen});
    // Choosing "off" leaves no steps to replay, so the controls have to be shown here.
    for (int i = 0; i < managed->countControls(); ++i) {
      managed->Controls(i)->Visible = true;
    }
    managed->ApplyFilters();
    managed->RepairFocusQuietly();
  };
  TButton* choose = manager->addButton("choose");
  // Close frees the manager along with this button and its handler, so nothing may follow the
  // call. The same holds for Cancel below.
  choose->OnClick = [manager](TObject*) { manager->Close(); };
  TButton* remove = manager->addButton("delete");
  remove->OnClick = [manager, managed](TObject*) { DeletePreset(*manager, *managed); };
  TButton* close = manager->addButton("close");
  close->OnClick = [manager](TObject*) { manager->Cancel(); };
  manager->Show(true);
}

} // namespace qev::ext
