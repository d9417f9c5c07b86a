// The MIDI editor as scripts and the rest of the model see it: which take it edits (or the take
// chosen for REAPER's inline editor), its mode, grid, snap and scale, the default note values,
// the extension's own MIDI cursor, and the note preview that plays queued notes through
// REAPER's StuffMIDIMessage on a 10 ms timer while the preview track is armed for MIDI input.
// All of it is class-level state on REAPER's UI thread.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/midieditor.names.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTake;
class TTrack;

enum TMidiEditorMode { meUnknown, mePianoRoll, meEventList };

// The MIDI editor's section commands the preview and the inline editor run.
inline constexpr int CmdMidiZoomToEvent = 40725;      // MIDI editor section
inline constexpr int CmdMidiStepInput = 40481;        // MIDI editor section, a toggle
inline constexpr int CmdOpenInlineEditor = 40505;     // main section
inline constexpr int CmdRefreshInlineEditor = 40847;  // main section
inline constexpr int PreviewAllMidiInputs = 6112;     // recInput: all MIDI inputs, all channels

class MidiEditor {
public:
  MidiEditor() = delete;

  // ---- lifecycle
  static void SetDefaults();
  // Registers the midi_editor settings, re-reads qev.ini and makes the preview timer; also joins
  // the model's MIDI editor seams (the editor take's ticks, the release of tracks and takes).
  static void Initialize();
  // Ends a running preview (the user's tracks are restored), sends the queued note-offs and
  // frees the preview timer.
  static void Finalize();
  // Finalize and Initialize, keeping the inline take.
  static void Reset();
  static void ReleaseTake(const TTake* take);
  static void ReleaseTrack(const TTrack* track);

  // ---- properties
  static platform::Hwnd ActiveEditor();
  static TTake* Take();
  // Take, or the model's error (reaching the calling script) when the editor has none.
  static TTake& RequireTake();
  static double Position();
  static void SetPosition(double value);
  static double RoundChordPosition();
  static TMidiEditorMode Mode();
  static bool snapEnabled();
  static bool keySnap();
  static void SetKeySnap(bool value);
  static bool scaleEnabled();
  static int scaleRoot();
  static int scaleVal();
  static std::string scaleName();
  static double HZoom();
  static void SetHZoom(double value);
  static double numTicks();
  static double Swing();
  static int activeNoteRow();
  static void SetActiveNoteRow(int value);
  static int lastClickedCCLane();
  static std::string lastClickedCCLaneStr();
  static std::string Scale();
  static bool isInline();
  static int defaultNoteVelocity();
  static void SetDefaultNoteVelocity(int value);
  static int defaultNoteChannel();
  static void SetDefaultNoteChannel(int value);
  static int defaultNotePPQLength();
  static double defaultNoteLength();
  static std::string gridStr();
  static double GridPPQ();
  static double gridDivision();
  static void SetGridDivision(double value);

  // ---- script methods
  static void setFocus();
  static int LaneToMsg(int lane);
  static std::string getNoteOctave(int pitch, bool unconditional = false);
  static std::string getNoteDuration(double d, int spkMode = -1, bool forgrid = false);
  static std::string getNoteName(int pitch, int chan = 0);
  static std::string getNotePitch(int pitch, int chan, bool unconditional = false);
  static std::string getCCName(int number, int channel);
  static void Update();
  static void sendNote(int pitch, std::uint32_t duration, int velocity = 81, int channel = 0,
                       std::uint32_t start = 0);
  static void sendNoteOn(const std::vector<int>& pitches, int velocity = 81, int channel = 0);
  static void sendNoteOff(const std::vector<int>& pitches, int velocity = 81, int channel = 0);
  static void allNotesOff();
  static void setTakeForInlineEditor(TTake* take);
  static void unsetTakeForInlineEditor();

  // ---- the preview
  static void StuffNoteOn(int pitch, int velocity, int channel);
  static void StuffNoteOff(int pitch, int velocity, int channel);
  static void ProcessPendingNotes();
  static int GetStuffMode();
  static bool HasMidiOut();
  static void BeginPreview();
  static void EndPreview();
  // What the preview holds now: the queue (countdown in bits 0-7, status, pitch, velocity),
  // whether the timer runs, the linger count and whether a preview is active.
  static const std::vector<std::uint32_t>& PendingNotes();
  static bool PreviewTimerEnabled();
  static int LingerCount();
  static bool PreviewActive();

  // The naming words with the current profile's choices and the editor take's ticks.
  static TNoteNaming Naming();

  static constexpr std::string_view ScriptMethods[] = {
      "procedure setFocus;",
      "function LaneToMsg(ccl: integer): integer;",
      "function getNoteOctave(pitch: integer; unconditional: boolean=false): String;",
      "function getNoteDuration(d: extended; spkMode: integer = -1; forgrid: boolean=false): "
      "String;",
      "function getNoteName(pitch: TInt; chan: TInt=0): String;",
      "function getNotePitch(pitch: TInt; chan: TInt; unconditional: boolean=false): String;",
      "procedure Update;",
      "procedure sendNote(pitch: byte; duration: cardinal; velocity: byte=81; channel: byte=0; "
      "start: cardinal=0);",
      "procedure sendNoteOn(pitch: variant; velocity: byte=81; channel: byte=0);",
      "procedure sendNoteOff(pitch: variant; velocity: byte=81; channel: byte=0);",
      "procedure allNotesOff;",
      "procedure setTakeForInlineEditor(tk: TTake);",
      "procedure unsetTakeForInlineEditor;",
  };
};

// A setting of section midi_editor of the main settings as an integer (an enumeration's index);
// `fallback` while it is not registered.
int MidiEditorSetting(std::string_view name, int fallback);
// The same of the current profile's section midi_editor.
int MidiEditorProfileSetting(std::string_view name, int fallback);

} // namespace qev::ext
