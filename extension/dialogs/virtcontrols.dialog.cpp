// The dialog stack, showing, closing with its undo block, quiet mode and the activity check.
#include "extension/dialogs/virtcontrols.dialog.h"

#include "extension/dialogs/mididevicehook.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace qev::ext {

namespace {

// Open dialogs from the outermost to the topmost; only the last is asked whether it is active. The
// pointers do not own: a dialog deletes itself in Destroy.
std::vector<TDialog*> gStack;
bool gDialogKeys = true;
std::vector<std::uint16_t> gEatenKeys;
bool gAppsKeyHeld = false;

class TNoHost final : public TDialogHost {
public:
  // With no host set there is nothing to look names up in, so an empty name or "0" means no
  // handler and any other name throws.
  TScriptEvent GetEventMethod(TObject*, const std::string& name) override {
    if (name.empty() || name == "0") {
      return {};
    }
    throw std::runtime_error("Unknown procedure: " + name);
  }
};
TNoHost gNoHost;
TDialogHost* gHost = &gNoHost;

TProject* ActiveProject() {
  return reaper::activeProject();
}

// With midi_editor/force_save_changes, a dialog closing its block over items only (undo state 4)
// while a MIDI editor is open moves the take's colour one step of the named colours and back around
// the block's end: the change makes REAPER store the editor's take in the undo point. The take's
// own colour value is put back, not the named colour it is nearest: a colour outside the table (or
// none) is kept as it was.
class TTakeColorNudge {
public:
  explicit TTakeColorNudge(int undoState) {
    if (undoState != 4 || !ForceSaveChanges()) {
      return;
    }
    fTake = MidiEditor::Take();
    if (fTake == nullptr || ReaperApi.GetMediaItemTakeInfo_Value == nullptr ||
        ReaperApi.SetMediaItemTakeInfo_Value == nullptr) {
      fTake = nullptr;
      return;
    }
    fRaw = ReaperApi.GetMediaItemTakeInfo_Value(fTake->Handle(), "I_CUSTOMCOLOR");
    const int index = static_cast<int>(fTake->Color());
    // Steps forward, except from the last named colour, which steps back to stay inside the table:
    // with 10 colours, 3 goes to 4 and 9 to 8.
    fTake->SetColor(static_cast<TColor>(index >= NamedColorCount - 1 ? index - 1 : index + 1));
  }
  ~TTakeColorNudge() {
    if (fTake != nullptr) {
      (void)ReaperApi.SetMediaItemTakeInfo_Value(fTake->Handle(), "I_CUSTOMCOLOR", fRaw);
    }
  }
  TTakeColorNudge(const TTakeColorNudge&) = delete;
  TTakeColorNudge& operator=(const TTakeColorNudge&) = delete;

private:
  TTake* fTake = nullptr;
  double fRaw = 0;
};

void StackChanged() {
  if (OnDialogStackChanged) {
    OnDialogStackChanged(!gStack.empty());
  }
}

} // namespace

std::function<void(bool anyOpen)> OnDialogStackChanged;

// Null brings back the built-in host, so gHost can be dereferenced without a test.
void SetDialogHost(TDialogHost* host) {
  gHost = host != nullptr ? host : &gNoHost;
}

TDialogHost& DialogHost() {
  return *gHost;
}

const std::vector<TDialog*>& DialogStack() {
  return gStack;
}

std::vector<std::uint16_t>& EatenKeys() {
  return gEatenKeys;
}

bool& AppsKeyHeldOverDialog() {
  return gAppsKeyHeld;
}

void SuspendDialogKeys() {
  gDialogKeys = false;
}

void ResumeDialogKeys() {
  gDialogKeys = true;
}

// The random number lets Destroy tell its own undo point from one left by an earlier cancel.
std::string CancelMarkerDescription() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // The sum runs from 10000 up to 4294967295 at most, so it fits 32 bits.
  const auto r = static_cast<std::uint32_t>(
      10000 + static_cast<std::uint64_t>(uniform(random) * 4294957295.0));
  return "VIRTUALDIALOGCANCELED" + std::to_string(r);
}

// Asking is not free of effects: CheckActive records the state and speaks when the dialog has just
// become active again. ActiveDialog comes through here too.
bool IsVirtualDialogActive() {
  if (gStack.empty()) {
    return false;
  }
  return gStack.back()->CheckActive(gAppsKeyHeld);
}

TDialog* ActiveDialog() {
  return IsVirtualDialogActive() ? gStack.back() : nullptr;
}

// Each Cancel normally takes one dialog off the stack. One that is already being destroyed ignores
// the call, so the size stays the same and the loop ends there as well.
void CancelAllDialogs() {
  while (!gStack.empty()) {
    const std::size_t before = gStack.size();
    gStack.back()->Cancel();
    if (gStack.size() >= before) {
      break; // a handler pushed a dialog in place of the one cancelled: never loop for ever
    }
  }
}

// ---- creation

TDialog::TDialog(TObject* algorithms, std::string name)
    : fAlgorithms(algorithms), fName(std::move(name)) {
  NoteDialogObject(this, true);
  fHostWindow = gHost->ParentWindow(platform::Windows().GetFocus());
}

// The handler name is resolved before the dialog is made, so a throw from the host leaves no
// dialog behind and the stack unchanged. The caller must not delete the result; Close or Cancel
// frees it.
TDialog* TDialog::Create(TObject* algorithms, const std::string& name, const std::string& onOK) {
  TNotifyEvent ok;
  if (TScriptEvent event = gHost->GetEventMethod(algorithms, onOK)) {
    ok = [event](TObject* sender) {
      TEventCall call;
      call.Sender = sender;
      event(call);
    };
  }
  auto* dialog = new TDialog(algorithms, name);
  dialog->onOK = std::move(ok);
  gStack.push_back(dialog);
  StackChanged();
  return dialog;
}

TScriptEvent TDialog::Resolve(const std::string& name) const {
  return gHost->GetEventMethod(fAlgorithms, name);
}

TNotifyEvent TDialog::ResolveNotify(const std::string& name) const {
  TScriptEvent event = Resolve(name);
  if (!event) {
    return {};
  }
  return [event](TObject* sender) {
    TEventCall call;
    call.Sender = sender;
    event(call);
  };
}

// Replaces the window the constructor took from the focus, so CheckActive compares against the one
// given here.
void TDialog::MarkPopupMenuDialog(platform::Hwnd hostWindow) {
  fPopupMenuDialog = true;
  fHostWindow = hostWindow;
}

// ---- properties

std::string TDialog::Caption() const {
  if (!fCaption.empty()) {
    return fCaption;
  }
  return fName.empty() ? std::string() : LangText("_app_" + fName);
}

void TDialog::SetName(std::string name) {
  if (name == fName) {
    return;
  }
  fName = std::move(name);
  // Before the first Show there is nothing to reload, because Show applies the settings file
  // itself.
  if (fInitialized) {
    ApplySettingsFile();
  }
}

void TDialog::SetSaveFocus(bool value) {
  if (value == fSaveFocus) {
    return;
  }
  fSaveFocus = value;
  if (fInitialized) {
    ApplySettingsFile();
  }
}

void TDialog::SetFilter(bool value) {
  if (value == fFilter) {
    return;
  }
  fFilter = value;
  if (fInitialized) {
    ApplySettingsFile();
  }
}

// The early return matters in Destroy, which calls this with false: speech is switched on again
// only if this dialog had switched it off.
void TDialog::SetQuietMode(bool value) {
  if (value == fQuietMode) {
    return;
  }
  fQuietMode = value;
  if (value) {
    // Spoken before say::Off, which would otherwise silence the announcement itself.
    say::text(LangText("_app_off") + " " + LangText("_app_speak"), true);
    say::Off();
  } else {
    say::On();
  }
}

void TDialog::SetUndoEnabled(bool value) {
  if (value == fUndoEnabled) {
    return;
  }
  fUndoEnabled = value;
  const bool alone = gStack.size() == 1 && gStack.front() == this;
  TProject* project = ActiveProject();
  if (project == nullptr) {
    return;
  }
  if (value) {
    // Only the outermost dialog holds a block; a nested one opens none (and so closes none).
    if (alone) {
      project->Undo_beginBlock();
    }
    return;
  }
  // Turning undo off ends the open block but reverts nothing; the changes made so far stay.
  if (alone) {
    project->Undo_endBlock(CancelMarkerDescription(), undoState);
  }
}

TControl* TDialog::Controls(int index) const {
  if (index < 0 || index >= countControls()) {
    return nullptr;
  }
  return fControls[static_cast<std::size_t>(index)].get();
}

int TDialog::countVisibleControls() const {
  return static_cast<int>(std::count_if(fControls.begin(), fControls.end(),
                                        [](const auto& c) { return c->Enabled && c->Visible; }));
}

int TDialog::countNoFilteredControls() const {
  return static_cast<int>(std::count_if(fControls.begin(), fControls.end(), [](const auto& c) {
    return c->Enabled && c->doNotFilter;
  }));
}

// Moves the index alone: no focus events and no MIDI hook update. -1 means no focus.
bool TDialog::SetIndexFocused(int index) {
  if (index < -1 || index >= countControls()) {
    return false;
  }
  fIndexFocused = index;
  return true;
}

// The hook update and onFocus run before the index moves, so an onFocus handler still finds the
// old control focused. OnFocusControl runs after it, and also when the focus stays where it was.
// Null only clears the index.
void TDialog::SetFocused(TControl* control) {
  if (control == nullptr) {
    fIndexFocused = -1;
    return;
  }
  const int index = control->Index();
  if (index < 0) {
    return; // a control of another dialog
  }
  if (fFocusEvents && index != fIndexFocused) {
    UpdateMidiHook(control);
    if (control->onFocus) {
      control->onFocus(control);
    }
  }
  fIndexFocused = index;
  if (OnFocusControl) {
    OnFocusControl(this);
  }
}

TPopupMenu& TDialog::popupMenu() {
  if (!fPopupMenu) {
    fPopupMenu = std::make_unique<TPopupMenu>(this, this);
  }
  return *fPopupMenu;
}

// With duplicate names the first control added wins.
TControl* TDialog::findControl(const std::string& name) const {
  for (const auto& control : fControls) {
    if (control->Name() == name) {
      return control.get();
    }
  }
  return nullptr;
}

// ---- showing

std::string TDialog::PositionText() const {
  const TControl* focused = Focused();
  return NOfN(focused != nullptr ? focused->visibleIndex() + 1 : 0, countVisibleControls());
}

// Speaks only when the group differs from the last one announced, so moving inside a group adds
// nothing; leaving it for a control without a group says so.
void TDialog::AnnounceGroup() {
  const TControl* focused = Focused();
  if (focused == nullptr || focused->Group == fCurrentGroup) {
    return;
  }
  fCurrentGroup = focused->Group;
  say::text(fCurrentGroup.empty() ? LangText("_app_outside_group")
                                  : LangText("_app_group") + " " + fCurrentGroup);
}

// Runs at the first showing and again whenever the dialog above closes. From here on the setters
// reload the settings file.
void TDialog::Show(bool speak) {
  fInitialized = true;
  const std::string caption = Caption();
  if (!caption.empty() && speak) {
    say::text(caption, true);
  }
  fFilterSteps.clear();
  ApplySettingsFile();
  ApplyFilters();
  // The stored focus is used only when there is none yet, so a dialog shown again keeps its place.
  // An index beyond the present controls is ignored. This must follow ApplySettingsFile, which
  // deals with the settings read here.
  if (fSaveFocus && fIndexFocused < 0 && fConfig) {
    const int stored = ValueAsInt(fConfig->Sections("main").GetParams("focus"));
    if (stored >= 0 && stored < countControls()) {
      fIndexFocused = stored;
      if (OnFocusControl) {
        OnFocusControl(this);
      }
    }
  }
  if (fIndexFocused < 0 && countVisibleControls() > 0) {
    fIndexFocused = 0;
    if (OnFocusControl) {
      OnFocusControl(this);
    }
  }
  if (TControl* focused = Focused()) {
    if (speak) {
      AnnounceGroup();
      say::text(focused->Desc() + " " + PositionText());
    }
    // Done for a silent showing too, so that the MIDI hook follows the focused control once the
    // dialog above has gone.
    UpdateMidiHook(focused);
  }
}

void TDialog::Update() {
  if (OnUpdate) {
    OnUpdate(this);
  }
}

bool TDialog::CheckActive(bool appsKeyHeld) {
  const platform::Hwnd focusParent = gHost->ParentWindow(platform::Windows().GetFocus());
  const bool active = gDialogKeys && (focusParent == fHostWindow || appsKeyHeld);
  // Only the step from inactive to active repeats the caption and the focused control; further
  // checks while active stay silent.
  const bool returned = active && !fActive;
  fActive = active;
  if (returned) {
    say::Muffle();
    const std::string caption = Caption();
    if (!caption.empty()) {
      say::text(caption);
    }
    if (TControl* focused = Focused()) {
      say::text(focused->Desc() + " " + PositionText());
    }
  }
  return active;
}

// ---- ending

void TDialog::Close() {
  // Destroy runs script handlers, and one of them may call Close or Cancel again; without this
  // test the dialog would be deleted twice.
  if (fDestroying) {
    return;
  }
  if (fPopupMenuDialog) {
    // Must be read before Destroy, which frees the focused button.
    const auto* button = dynamic_cast<const TButton*>(Focused());
    if (button != nullptr && button->CheckItem) {
      say::text("OK");
    }
  }
  Destroy();
}

void TDialog::Cancel() {
  if (fDestroying) {
    return;
  }
  fCanceled = true;
  Destroy();
}

void TDialog::Clear() {
  // Controls go one at a time from the end, so those still waiting keep their indexes while
  // OnDestroy handlers run.
  while (!fControls.empty()) {
    fControls.pop_back();
  }
  if (fPopupMenu) {
    fPopupMenu->Clear();
  }
  fIndexFocused = -1;
}

// "Dialog %s closed" with caption "Mixer" becomes "Dialog Mixer closed"; a text without "%s" gets
// the caption at its end.
std::string DialogClosedText(const std::string& caption) {
  std::string text = LangText("_app_dialog_closed");
  const auto at = text.find("%s");
  return at != std::string::npos ? text.replace(at, 2, caption) : text + " " + caption;
}

// The single way out for Close and Cancel: release the MIDI devices, run the handlers, end the
// undo block, free the controls, save the settings, leave the stack, delete, then show the dialog
// below.
void TDialog::Destroy() {
  fDestroying = true;
  StopMidiHookTimer();
  if (MidiHook) {
    (void)MidiHook->Unhook(this);
  }
  // Speech has to be back before the handlers and the closing messages below.
  SetQuietMode(false);
  // Taken before the handlers run, because they may open dialogs and change the stack.
  const bool alone = gStack.size() == 1 && gStack.front() == this;
  TProject* project = fUndoEnabled && alone ? ActiveProject() : nullptr;
  if (fCanceled) {
    if (onClose) {
      onClose(this);
    }
    // fUndoEnabled is tested again because onClose may have turned undo off, which already ended
    // the block.
    if (fUndoEnabled && alone && project != nullptr) {
      const std::string marker = CancelMarkerDescription();
      project->Undo_endBlock(marker, undoState);
      // If the block recorded no change, the newest undo point is an older one with another name,
      // and undoing it would revert work done before the dialog.
      if (project->canUndo() == marker) {
        project->doUndo();
      }
    }
    if (!onClose) {
      const std::string caption = Caption();
      if (!caption.empty()) {
        say::text(DialogClosedText(caption));
      } else {
        say::text(LangText("_app_cancel"));
      }
    }
  } else {
    if (onOK) {
      onOK(this);
    } else if (!fPopupMenuDialog) {
      say::text(LangText("_app_saved"));
    }
    if (onClose) {
      onClose(this);
    }
    if (fUndoEnabled && alone && project != nullptr) {
      const std::string caption = Caption();
      // Declared before the block ends and destroyed after it, so the colour step falls inside the
      // block and the restore outside.
      const TTakeColorNudge nudge(undoState);
      project->Undo_endBlock(caption.empty() ? "Qev Virtual dialogs" : caption, undoState);
    }
  }
  Clear();
  fPopupMenu.reset();
  fFilterSteps.clear();
  if (fConfig) {
    SaveDialogSettings(*fConfig);
    fConfig.reset();
  }
  const auto at = std::find(gStack.begin(), gStack.end(), this);
  if (at != gStack.end()) {
    gStack.erase(at);
  }
  StackChanged();
  // Copied because the members are gone after delete this; nothing below may touch the dialog.
  const bool confirmed = !fCanceled;
  const bool wasMenu = fPopupMenuDialog;
  delete this;
  if (!gStack.empty()) {
    TDialog* below = gStack.back();
    // Confirming in a submenu closes its parent menus one after another down to the first ordinary
    // dialog, which is then shown silently. After a cancel only the top one goes, and the one
    // below speaks again.
    if (confirmed && below->IsPopupMenuDialog()) {
      below->Close();
    } else {
      below->Show(!(confirmed && wasMenu));
    }
  }
  gEatenKeys.clear();
}

// After Destroy these steps find nothing left to do; they matter for a dialog deleted directly.
TDialog::~TDialog() {
  NoteDialogObject(this, false);
  StopMidiHookTimer();
  if (MidiHook) {
    (void)MidiHook->Unhook(this);
  }
  // Freed without Close or Cancel (never by the stack's own path): leave the stack all the same.
  const auto at = std::find(gStack.begin(), gStack.end(), this);
  if (at != gStack.end()) {
    gStack.erase(at);
  }
}

// ---- editing a value in REAPER's input box

void TDialog::editValueOfCurrentControl() {
  TControl* focused = Focused();
  if (auto* edit = dynamic_cast<TEdit*>(focused)) {
    edit->Click();
    return;
  }
  auto* slider = dynamic_cast<TSlider*>(focused);
  if (slider == nullptr || !slider->ManualEditing) {
    Beep();
    return;
  }
  std::string initial;
  if (auto* fx = dynamic_cast<TFXParamSlider*>(slider)) {
    // The parameter is read afresh, so the box opens with its present value; 0.5 appears as
    // "0.5000".
    fx->Reread();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.4f", fx->Value());
    initial = buffer;
  } else {
    initial = slider->valueStr();
  }
  // A decimal comma becomes a point before the text is offered for editing.
  std::replace(initial.begin(), initial.end(), ',', '.');
  // Makes CheckActive report the dialog inactive while the input box is open. ResumeDialogKeys
  // must follow whether or not a value was entered.
  SuspendDialogKeys();
  const TStringArray answer =
      getUserInputs(LangText("_app_" + slider->Name()), {LangText("_app_enter_value")}, {initial});
  if (answer.size() == 1) {
    slider->SetValueFromText(answer[0]);
    say::text(slider->Desc(), true);
  }
  ResumeDialogKeys();
}

} // namespace qev::ext
