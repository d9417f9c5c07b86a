// The MIDI editor's class-level state, shared by its files: the cursor, the takes it works on,
// the inline editor's values and the preview (its queue, timer, tracks and what it changed).
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qev::ext {

class TTake;
class TTrack;

struct TMidiEditorState {
  double CursorPosition = 0;
  TTake* LastTake = nullptr;   // a cache, not owned
  TTake* InlineTake = nullptr; // not owned
  int InlineRow = 60;
  int InlineVelocity = 81;
  int InlineChannel = 0;

  // The preview queue: countdown in bits 0-7, status, pitch and velocity above it.
  std::vector<std::uint32_t> Pending;
  platform::Hwnd TimerWindow = nullptr;
  bool TimerEnabled = false;
  int Linger = 0;
  bool PreviewActive = false;
  TTrack* PreviewTrack = nullptr;
  ReaProject* PreviewProject = nullptr;
  int PreviewOutput = 0;
  bool RememberedArm = false;
  int RememberedMonitoring = 0;
  int RememberedInput = 0;
  int RememberedToggle = 0;
  // The tracks the preview disarmed, by GUID: a reorder or a delete during the preview must
  // not arm another track.
  std::vector<std::string> Disarmed;
};

TMidiEditorState& MidiState();

// The preview timer's window, made by Initialize and freed by Finalize.
void CreatePreviewTimer();
void FreePreviewTimer();

} // namespace qev::ext
