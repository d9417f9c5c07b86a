// The dialog's side of the MIDI hook: a one-shot 500 ms timer per dialog that takes the devices
// for the focused control once the focus has rested on it.
#include "extension/dialogs/mididevicehook.h"

#include "extension/dialogs/virtcontrols.dialog.h"

#include <chrono>

namespace qev::ext {

namespace {
// Timer ids of the hook's window, one per armed dialog.
std::uintptr_t gNextTimerId = 1;
} // namespace

void TDialog::UpdateMidiHook(TControl* control) {
  if (!MidiHook) {
    return;
  }
  (void)MidiHook->Unhook(this);
  if (HookMidiDeviceIndex() > 0) {
    StartMidiHookTimer(control);
  }
}

void TDialog::StartMidiHookTimer(TControl* control) {
  StopMidiHookTimer();
  if (!MidiHook) {
    return;
  }
  fMidiHookTimer = gNextTimerId++;
  fMidiHookControl = control;
  TDialog* dialog = this;
  platform::Windows().SetTimer(MidiHook->TimerWindow(), fMidiHookTimer,
                               std::chrono::milliseconds(500),
                               [dialog](platform::Hwnd, std::uintptr_t) {
                                 try {
                                   dialog->MidiHookTimerTick();
                                 } catch (...) {
                                 }
                               });
}

void TDialog::StopMidiHookTimer() {
  if (fMidiHookTimer == 0) {
    return;
  }
  fMidiHookControl = nullptr;
  if (MidiHook) {
    platform::Windows().KillTimer(MidiHook->TimerWindow(), fMidiHookTimer);
  }
  fMidiHookTimer = 0;
}

void TDialog::MidiHookTimerTick() {
  if (fMidiHookTimer != 0 && MidiHook) {
    platform::Windows().KillTimer(MidiHook->TimerWindow(), fMidiHookTimer);
  }
  fMidiHookTimer = 0;
  if (fMidiHookControl != nullptr && fMidiHookControl->gotoAfterMidiHook != nullptr && MidiHook) {
    (void)MidiHook->Hook(this, this);
  } else {
    fMidiHookControl = nullptr;
  }
}

} // namespace qev::ext
