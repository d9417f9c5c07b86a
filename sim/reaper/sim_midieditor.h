// The simulated REAPER's MIDI editor: one editor window on a take, with a "Button" child whose
// clicks toggle the take's key snap (the KEYSNAP line of its source), the editor's mode, its
// integer and text settings, grid and scale, and the messages StuffMIDIMessage was given.
#pragma once

#include "platform/win.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

class SimTake;

struct SimStuffedMessage {
  int Mode = 0;
  int Msg1 = 0;
  int Msg2 = 0;
  int Msg3 = 0;
  bool operator==(const SimStuffedMessage&) const = default;
};

struct SimMidiEditor {
  SimTake* Take = nullptr; // the take the open editor shows; null while none is open
  platform::Hwnd Window = nullptr;
  platform::Hwnd KeySnapButton = nullptr;
  // REAPER's caption of the key snap button in its language; ":" follows it while snap is on.
  std::string KeySnapCaption = "Key snap";
  int Mode = 0; // 0 piano roll, 1 event list
  std::map<std::string, int, std::less<>> Ints = {
      {"snap_enabled", 1},       {"scale_enabled", 0},    {"scale_root", 0},
      {"active_note_row", 60},   {"last_clicked_cc_lane", 7}, {"default_note_vel", 96},
      {"default_note_chan", 0},  {"default_note_len", 0},
  };
  std::map<std::string, std::string, std::less<>> Strings = {{"last_clicked_cc_lane", ""},
                                                             {"scale", ""}};
  double Grid = 0.25; // quarter notes
  double Swing = 0;
  double NoteLength = 0;
  // MIDI_GetScale: true while the name is not empty.
  int ScaleRoot = 0;
  int ScaleBits = 0;
  std::string ScaleName;
  // SetMIDIEditorGrid calls and the StuffMIDIMessage messages, in order.
  std::vector<double> GridsSet;
  std::vector<SimStuffedMessage> Stuffed;
};

// The editor's state; OpenMidiEditor shows a take in it, CloseMidiEditor closes the window
// (the settings stay).
SimMidiEditor& MidiEditorState();
platform::Hwnd OpenMidiEditor(SimTake& take);
void CloseMidiEditor();
// Forgets everything, windows included, without touching the window system (a test's window
// system may be gone).
void ResetMidiEditor();

// Whether the take's KEYSNAP value is 1, and setting it (the line is added when missing).
bool TakeKeySnap(SimTake& take);
void SetTakeKeySnap(SimTake& take, bool on);

// The stand-in of a MIDI editor function, or null.
void* MidiEditorFunction(std::string_view name);

} // namespace qev::sim
