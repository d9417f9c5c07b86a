// A virtual dialog: an ordered list of controls with one focused, never drawn, spoken through
// `say` and driven by the keys the keyboard hook routes to the top dialog of the stack.
#pragma once

#include "extension/dialogs/virtcontrols.controls.h"
#include "extension/dialogs/virtcontrols.menus.h"
#include "extension/dialogs/virtcontrols.sliders.h"
#include "extension/host/configuration.h"
#include "platform/clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::ext {

class TDialog final : public TObject {
public:
  // Pushes the dialog on the stack. An unknown onOK name raises before anything is pushed.
  static TDialog* Create(TObject* algorithms, const std::string& name,
                         const std::string& onOK = {});
  ~TDialog() override;

  void Show(bool speak = true);
  void Update();
  // Confirm or cancel; either frees the dialog (and it leaves the stack).
  void Close();
  void Cancel();
  void Clear();
  TControl* findControl(const std::string& name) const;

  TLabel* addLabel(const std::string& name);
  TButton* addButton(const std::string& name, const std::string& onClick = {});
  TMenu* addMenu(const std::string& name);
  TEdit* addEdit(const std::string& name, const std::string& value = {},
                 const std::string& onChanged = {});
  TCheckbox* addCheckbox(const std::string& name, bool checked = false,
                         const std::string& onClick = {});
  TListBox* addListBox(const std::string& name, const std::vector<std::string>& items = {},
                       int itemIndex = -1, const std::string& onChanged = {});
  TSlider* addSlider(const std::string& name, double value = 0, const std::string& onChange = {},
                     double minValue = 0, double maxValue = 100, double step = 1);
  TFXParamSlider* addFXParamSlider(TFXParam& param);
  TVolumeSlider* addVolumeSlider(const std::string& name, double value = 1,
                                 const std::string& onChange = {});
  TPanSlider* addPanSlider(const std::string& name, double value = 0,
                           const std::string& onChange = {});
  TShapeSlider* addShapeSlider(const std::string& name, int value = 0,
                               const std::string& onChange = {});
  TFadeShapeSlider* addFadeShapeSlider(const std::string& name, int value = 0,
                                       const std::string& onChange = {});
  TWidthSlider* addWidthSlider(const std::string& name, double value = 0,
                               const std::string& onChange = {});
  TPositionSlider* addPositionSlider(const std::string& name, double value = 0,
                                     const std::string& onChange = {});
  TLengthSlider* addLengthSlider(const std::string& name, double value = 0, double offset = 0,
                                 const std::string& onChange = {});
  void editValueOfCurrentControl();

  // Filters and presets.
  void manageFilters();
  void addFilter();
  void invertFilter(bool all);
  void cancelFilter(bool all);

  // Properties.
  const std::string& Name() const { return fName; }
  void SetName(std::string name);
  std::string Caption() const;
  void SetCaption(std::string caption) { fCaption = std::move(caption); }
  bool SaveFocus() const { return fSaveFocus; }
  void SetSaveFocus(bool value);
  bool Filter() const { return fFilter; }
  void SetFilter(bool value);
  bool QuietMode() const { return fQuietMode; }
  void SetQuietMode(bool value);
  bool undoEnabled() const { return fUndoEnabled; }
  void SetUndoEnabled(bool value);
  bool Initialized() const { return fInitialized; }
  bool Canceled() const { return fCanceled; }
  bool IsPopupMenuDialog() const { return fPopupMenuDialog; }
  TObject* Algorithms() const { return fAlgorithms; }
  platform::Hwnd HostWindow() const { return fHostWindow; }
  bool Active() const { return fActive; }

  int countControls() const { return static_cast<int>(fControls.size()); }
  // Null for an index out of range.
  TControl* Controls(int index) const;
  int countVisibleControls() const;
  int countNoFilteredControls() const;
  int indexFocused() const { return fIndexFocused; }
  // Out of -1 .. count - 1 is refused (false); -1 focuses nothing.
  bool SetIndexFocused(int index);
  TControl* Focused() const { return Controls(fIndexFocused); }
  void SetFocused(TControl* control);
  TConfigManager* Config() const { return fConfig.get(); }
  TPopupMenu& popupMenu();
  bool popupMenuExists() const { return fPopupMenu != nullptr; }
  const std::vector<std::string>& FilterSteps() const { return fFilterSteps; }
  const std::string& PresetName() const { return fPresetName; }

  bool UnconditionalCreationConfig = false;
  int undoState = -1;
  TVariantData Data;
  TVariantData Obj;
  TNotifyEvent onOK, onClose, OnConfiguration, OnUpdate, OnFocusControl;
  TScriptEvent OnKeyPress;
  TScriptEvent onKeyboardPreprocessor;
  // The menu this pop-up menu dialog shows.
  TPopupMenu* ShownMenu = nullptr;

  // The handler a script procedure of the dialog's algorithms gives (none for "" and "0"); an
  // unknown name raises.
  TScriptEvent Resolve(const std::string& name) const;
  TNotifyEvent ResolveNotify(const std::string& name) const;

  // --- Used by the key routing, the menus and the filters ---
  void MarkPopupMenuDialog(platform::Hwnd hostWindow);
  std::string PositionText() const;
  void AnnounceGroup();
  TControl* NextVisible(TControl* from, bool tab) const;
  TControl* PrevVisible(TControl* from, bool tab) const;
  void FocusNext(int count, bool sameKind, bool otherKind, bool tab, bool forward);
  void FocusFirst(bool first);
  // The focused control's index into main/focus when the dialog and the control save focus.
  void StoreFocus();
  void SetFocusEvents(bool enabled) { fFocusEvents = enabled; }
  // Runs onFocus for a control the focus moved to while focus events were off.
  void FocusChanged(TControl* start);
  void EndFocusMove(TControl* start, bool withPosition);
  // Checks the host window has the keyboard focus; speaks the dialog again when it returns.
  bool CheckActive(bool appsKeyHeld);

  // Typing and filters.
  std::string TypedText;
  int TypingMode = 0;
  // None: nothing typed (the clock may start at its zero).
  std::optional<platform::TimePoint> LastTyped;
  bool TypingInProgress() const;
  void EndTyping();
  bool TypedCharacter(const std::string& c, bool shift, bool alt, bool ctrl);
  bool TypedBackspace();
  void CommitTypedFilter();
  void ApplyFilters();
  void RepairFocusQuietly() { RepairFocus(false); }
  // The change event of main/filterindex.
  void PresetChanged(int value);

  template <class T> T* AddControl(std::unique_ptr<T> control);

  // The MIDI hook of the focused control (mididevicehook.dialog.cpp): each focus change lets the
  // dialog's hold go and, once the focus has rested 500 ms on a control with a gotoAfterMidiHook,
  // takes the devices for it.
  void UpdateMidiHook(TControl* control);
  void StartMidiHookTimer(TControl* control);
  void StopMidiHookTimer();
  void MidiHookTimerTick();
  TControl* MidiHookControl() const { return fMidiHookControl; }

private:
  TDialog(TObject* algorithms, std::string name);
  void Destroy();
  void ApplySettingsFile();
  void RepairFocus(bool speak);
  void ControlSearch();
  bool ListSearch(bool apply);
  bool ControlMatches(const std::string& text) const;
  void SayFocusedWithPosition();
  void ResetFilter(bool allControls);

  TObject* fAlgorithms;
  std::string fName;
  std::string fPresetName;
  std::string fCaption;
  std::string fCurrentGroup;
  std::unique_ptr<TPopupMenu> fPopupMenu;
  std::vector<std::unique_ptr<TControl>> fControls;
  std::unique_ptr<TConfigManager> fConfig;
  bool fActive = true;
  bool fInitialized = false;
  bool fUndoEnabled = false;
  bool fSaveFocus = false;
  bool fFilter = false;
  bool fCanceled = false;
  bool fQuietMode = false;
  bool fPopupMenuDialog = false;
  bool fFocusEvents = true;
  bool fDestroying = false;
  platform::Hwnd fHostWindow = nullptr;
  std::vector<std::string> fFilterSteps;
  int fIndexFocused = -1;
  std::uintptr_t fMidiHookTimer = 0;
  TControl* fMidiHookControl = nullptr;
};

// Told whenever a dialog is pushed or leaves the stack, with whether any dialog remains (the
// command system holds a compile back while one is open).
extern std::function<void(bool anyOpen)> OnDialogStackChanged;

// The stack of dialogs; the last is the top.
const std::vector<TDialog*>& DialogStack();
bool IsVirtualDialogActive();
TDialog* ActiveDialog();
void CancelAllDialogs();
void SuspendDialogKeys();
void ResumeDialogKeys();
// Keys the top dialog's keyboard preprocessor ate on their key-down.
std::vector<std::uint16_t>& EatenKeys();
// The Applications key is held over a dialog (its key-down reached the dialog).
bool& AppsKeyHeldOverDialog();
void SaveDialogSettings(TConfigManager& config);
void LoadDialogSettings(TConfigManager& config);
std::vector<std::string> PresetKeys(TConfigManager& config);
// The text of _app_dialog_closed with the dialog's caption in its place (or after it).
std::string DialogClosedText(const std::string& caption);
// "VIRTUALDIALOGCANCELED" and a number from 10000 to 4294967294.
std::string CancelMarkerDescription();

template <class T> T* TDialog::AddControl(std::unique_ptr<T> control) {
  T* raw = control.get();
  fControls.push_back(std::move(control));
  return raw;
}

} // namespace qev::ext
