// MSG_MIDI_INPUT on REAPER's UI thread: REAPER's own MIDI bindings first, then a virtual dialog
// that holds the MIDI hook (a note sets the waiting control and moves the focus on), else the
// announcement of the hook_midi_device command.
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/funcs.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "platform/midi.h"

namespace qev::ext {

namespace {

// Passes one short MIDI message through a chain of consumers, and the first that takes it ends the
// handling. The message is unpacked once into status and data bytes, and the later steps read only
// that value. REAPER's bindings are tried through the key section of the foreground window; after
// them DriveDialog changes a control and moves the focus, or Announce fills the shared
// SpeechContexts and then speaks. Both treat a note-on with velocity zero as a release and ignore
// it.
struct TShortMessage {
  std::uint8_t Status = 0, Data1 = 0, Data2 = 0;
  int Kind() const { return Status >> 4; }
  int Channel() const { return Status & 0x0F; }
};

// The status is in the lowest byte and the two data bytes follow; the top byte is dropped. For
// example 0x00643C90 gives Status 0x90 (Kind 9, Channel 0), Data1 60 and Data2 100.
TShortMessage Unpack(platform::LParam packed) {
  const auto bits = static_cast<std::uint32_t>(packed);
  return {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>((bits >> 8) & 0xFF),
          static_cast<std::uint8_t>((bits >> 16) & 0xFF)};
}

bool ReaperRanAction(const TShortMessage& m) {
  if (ReaperApi.kbd_processMidiEventActionEx == nullptr) {
    return false;
  }
  TMidiEventRecord event;
  event.size = 3;
  event.midi_message[0] = m.Status;
  event.midi_message[1] = m.Data1;
  event.midi_message[2] = m.Data2;
  const platform::Hwnd foreground = platform::Windows().GetForegroundWindow();
  // The section is null when no published section has the foreground window as its LastHwnd.
  return ReaperApi.kbd_processMidiEventActionEx(&event, sections::InfoByWindow(foreground, true),
                                                foreground);
}

// The control the dialog armed the hook for, when it is still one of the dialog's.
TControl* WaitingControl(const TDialog& dialog) {
  TControl* control = dialog.MidiHookControl();
  if (control == nullptr || control->Index() < 0 || dialog.Controls(control->Index()) != control) {
    return nullptr;
  }
  return control;
}

// A control without gotoAfterMidiHook ignores the note altogether: neither its value nor the focus
// changes.
void DriveDialog(TDialog& dialog, const TShortMessage& m) {
  if (m.Kind() != 9 || m.Data2 == 0) {
    return;
  }
  TControl* control = WaitingControl(dialog);
  if (control == nullptr || control->gotoAfterMidiHook == nullptr) {
    return;
  }
  // Note numbers run from 0 to 127, so the fraction covers 0 to 1 and both ends of a range can be
  // reached: a plain slider from 10 to 20 gets 10 from note 0 and 20 from note 127.
  const double fraction = m.Data1 / 127.0;
  if (auto* volume = dynamic_cast<TVolumeSlider*>(control)) {
    // The range is in decibels and the value a gain: the note picks a level in decibels.
    volume->SetValue(DB2Val(volume->minValue + fraction * (volume->maxValue - volume->minValue)));
  } else if (auto* slider = dynamic_cast<TSlider*>(control)) {
    slider->SetValue(slider->minValue + fraction * (slider->maxValue - slider->minValue));
  } else if (auto* list = dynamic_cast<TListBox*>(control)) {
    const int index = list->ItemIndex();
    // With no valid selection the list stays as it is, but the focus still moves on below.
    if (index >= 0 && index < static_cast<int>(list->Items.size())) {
      const std::string number = std::to_string(m.Data1);
      list->Items[static_cast<std::size_t>(index)] = number + "=" + number;
      if (list->OnChanged) {
        list->OnChanged(list);
      }
    }
  }
  TControl* next = control->gotoAfterMidiHook;
  say::integer(m.Data1);
  dialog.SetFocused(next);
  // The focus is read back after the change, so the description spoken is that of the control that
  // really holds it.
  if (TControl* focused = dialog.Focused()) {
    say::text(focused->Desc());
  }
}

void Announce(platform::WParam wParam, const TShortMessage& m) {
  std::string text;
  if (m.Kind() == 11) {
    SpeechContexts.Control = MidiEditor::getCCName(m.Data1, m.Channel());
    text = std::to_string(m.Data2) + " " + LoadedLangText("_app_event_value");
  } else if (m.Kind() == 9 && m.Data2 != 0) {
    const std::string note = Trim(MidiEditor::getNoteName(m.Data1, m.Channel()));
    SpeechContexts.Control = note.empty() ? std::to_string(m.Data1) : note;
    text = std::to_string(m.Data2) + " " + LoadedLangText("_app_velocity");
  }
  if (text.empty()) {
    return;
  }
  platform::MidiInput& input = platform::MidiInputs();
  const auto handle = reinterpret_cast<platform::MidiInHandle>(wParam);
  // When the device or its name cannot be found, SpeechContexts.Device is left alone and the text
  // is still spoken.
  if (const std::optional<unsigned> device = input.DeviceOf(handle)) {
    if (const std::optional<std::string> name = input.DeviceName(*device)) {
      SpeechContexts.Device = Trim(*name);
    }
  }
  say::Muffle();
  say::text(text);
}

} // namespace

void HandleMidiInput(platform::WParam wParam, platform::LParam lParam) {
  ApplyMidiSpeechResets();
  const TShortMessage m = Unpack(lParam);
  if (ReaperRanAction(m)) {
    return;
  }
  TDialog* dialog = MidiHook ? MidiHook->HookedDialog() : nullptr;
  // The flag matters only for the announcement: a dialog holding the hook gets its notes even
  // while the flag is off.
  if (!MidiDeviceHookFlag && dialog == nullptr) {
    return;
  }
  if (m.Kind() == 15) {
    return; // clock, active sensing and the other system messages
  }
  if (dialog != nullptr) {
    DriveDialog(*dialog, m);
    return;
  }
  Announce(wParam, m);
}

} // namespace qev::ext
