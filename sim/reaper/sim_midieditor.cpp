// The simulated MIDI editor's window, its key snap button and REAPER's MIDIEditor_* functions,
// with the grid and scale the editor gives MIDI takes and the MIDI messages stuffed into REAPER.
#include "sim/reaper/sim_midieditor.h"

#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstring>
#include <memory>
#include <optional>

namespace qev::sim {

namespace {

using ext::MediaItem_Take;
using ext::ReaProject;
using platform::Hwnd;

// Created on the first call, so no order of static construction matters. ResetMidiEditor empties
// the pointer and the next MidiEditorState call fills it with a fresh editor.
std::unique_ptr<SimMidiEditor>& Holder() {
  static std::unique_ptr<SimMidiEditor> editor;
  return editor;
}

// The editor, when `window` is its open window on a live take.
SimMidiEditor* EditorOf(Hwnd window) {
  SimMidiEditor& editor = MidiEditorState();
  // A closed editor has a null Window, so a null argument must be refused first or it would match.
  // Take is a plain pointer that does not follow the take's life, so it is checked here before
  // callers use it.
  if (window == nullptr || window != editor.Window || !IsLive(editor.Take, SimKind::Take)) {
    return nullptr;
  }
  return &editor;
}

// The source block's own lines (after its opening line) within the take's text.
struct SourceLines {
  std::size_t Begin = 0; // where its own lines start in the take's text
  // Equal to Begin when the source has no lines of its own.
  std::size_t End = 0;   // where its closing line starts
  // A view into the take's text, valid only until that text is edited.
  std::string_view Open;
};
std::optional<SourceLines> FindSourceLines(const SimTake& take) {
  const std::string_view text = take.Text;
  const std::optional<ChunkSpan> block = FindOwnBlock(text, "SOURCE");
  if (!block) {
    return std::nullopt;
  }
  // The opening line must end inside the block; otherwise there is no place where lines of its own
  // could start.
  const std::size_t feed = text.find('\n', block->Begin);
  if (feed == std::string_view::npos || feed + 1 > block->End) {
    return std::nullopt;
  }
  // The block's raw text ends with its closing line.
  std::size_t close = text.rfind('>', block->End - 1);
  // Steps back from the closing bracket to the line feed before it, which ends the last own line.
  // For "<SOURCE MIDI\nHASDATA 1\n>" starting at 0, Begin is 13, the bracket is at 23 and the feed
  // at 22, so End is 23.
  close = text.rfind('\n', close);
  return SourceLines{feed + 1, close == std::string_view::npos ? feed + 1 : close + 1,
                     text.substr(block->Begin, feed + 1 - block->Begin)};
}

// A click is a press followed by a release; a release without a press changes nothing. The caller
// keeps `pressed` between the two messages.
void ClickButton(Hwnd, std::uint32_t message, bool& pressed) {
  SimMidiEditor& editor = MidiEditorState();
  if (message == platform::WmLButtonDown) {
    pressed = true;
    return;
  }
  if (message == platform::WmLButtonUp && pressed) {
    pressed = false;
    // The take is looked up at the release, as it may have gone since the press.
    if (IsLive(editor.Take, SimKind::Take)) {
      SetTakeKeySnap(*editor.Take, !TakeKeySnap(*editor.Take));
    }
  }
}

// ---- REAPER's functions

Hwnd MIDIEditor_GetActive() {
  SimMidiEditor& editor = MidiEditorState();
  // Asking about the editor's own window leaves the take as the real test: once the take is gone
  // the answer is null, though the window may still exist.
  return EditorOf(editor.Window) != nullptr ? editor.Window : nullptr;
}

// A command message to the editor: its action runs in the editor's key section (the event
// list's for a list-view command), asking the extensions' hooks first. False without an editor.
bool RunEditorAction(Hwnd window, int command, bool listView) {
  SimReaper* reaper = SimReaper::Current();
  if (reaper == nullptr || EditorOf(window) == nullptr) {
    return false;
  }
  reaper->RunSectionAction(ActionSection(listView ? MidiEventListSectionId : MidiEditorSectionId),
                           command, window);
  // True means the command was handed to the section, not that an action was found for it.
  return true;
}

bool MIDIEditor_OnCommand(Hwnd window, int command) {
  return RunEditorAction(window, command, MidiEditorState().Mode == 1);
}

bool MIDIEditor_LastFocused_OnCommand(int command, bool listView) {
  // Without an active editor the window is null, which RunEditorAction refuses.
  return RunEditorAction(MIDIEditor_GetActive(), command, listView);
}

MediaItem_Take* MIDIEditor_GetTake(Hwnd window) {
  SimMidiEditor* editor = EditorOf(window);
  return editor != nullptr ? reinterpret_cast<MediaItem_Take*>(editor->Take) : nullptr;
}

int MIDIEditor_GetMode(Hwnd window) {
  SimMidiEditor* editor = EditorOf(window);
  return editor != nullptr ? editor->Mode : -1;
}

int MIDIEditor_GetSetting_int(Hwnd window, const char* name) {
  SimMidiEditor* editor = EditorOf(window);
  if (editor == nullptr || name == nullptr) {
    return 0;
  }
  const auto found = editor->Ints.find(std::string_view(name));
  // An unknown name reads as 0, the same as a setting that is 0.
  return found != editor->Ints.end() ? found->second : 0;
}

bool MIDIEditor_SetSetting_int(Hwnd window, const char* name, int value) {
  SimMidiEditor* editor = EditorOf(window);
  // The one setting that can be written, and only within the MIDI note range; anything else is
  // refused and leaves the settings unchanged.
  if (editor == nullptr || name == nullptr || std::string_view(name) != "active_note_row" ||
      value < 0 || value > 127) {
    return false;
  }
  editor->Ints["active_note_row"] = value;
  return true;
}

bool MIDIEditor_GetSetting_str(Hwnd window, const char* name, char* buffer, int size) {
  SimMidiEditor* editor = EditorOf(window);
  // EditorOf can only return the one shared state, so both branches give iterators of the same map
  // and the comparison with end() below is valid.
  const auto found = editor != nullptr && name != nullptr
                         ? editor->Strings.find(std::string_view(name))
                         : MidiEditorState().Strings.end();
  // Emptied before the result is known, so a failed call leaves an empty string and not the
  // caller's old text.
  if (buffer != nullptr && size > 0) {
    buffer[0] = '\0';
  }
  if (found == MidiEditorState().Strings.end()) {
    return false;
  }
  if (buffer != nullptr && size > 0) {
    // One byte is kept for the terminator: with size 4, "major" is cut to "maj".
    const std::size_t n = std::min(found->second.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, found->second.data(), n);
    buffer[n] = '\0';
  }
  return true;
}

void SetMIDIEditorGrid(ReaProject*, double division) {
  SimMidiEditor& editor = MidiEditorState();
  // Each call is recorded, even one whose division is zero or negative and so leaves Grid as it
  // was.
  editor.GridsSet.push_back(division);
  if (division > 0) {
    editor.Grid = division;
  }
}

// The editor's grid for the take it shows; the project's grid for any other take.
double MIDI_GetGrid(MediaItem_Take* tk, double* swing, double* noteLength) {
  SimTake* take = AsTake(tk);
  SimMidiEditor& editor = MidiEditorState();
  // Only compares the pointers; the editor's take is not followed here.
  const bool shown = take != nullptr && take == editor.Take && editor.Window != nullptr;
  if (swing != nullptr) {
    *swing = shown ? editor.Swing : 0;
  }
  if (noteLength != nullptr) {
    *noteLength = shown ? editor.NoteLength : 0;
  }
  if (take == nullptr) {
    return 0;
  }
  // Grid is in quarter notes while the project's division is in whole notes, hence the factor:
  // 0.25 becomes 1.
  return shown ? editor.Grid : take->Owner().Owner().Owner().GridDivision * 4;
}

bool MIDI_GetScale(MediaItem_Take* tk, int* root, int* scale, char* name, int size) {
  SimMidiEditor& editor = MidiEditorState();
  // The scale belongs to the editor's state, so it is given for any valid take, whether or not the
  // editor is open on it.
  const bool known = AsTake(tk) != nullptr && !editor.ScaleName.empty();
  if (root != nullptr) {
    *root = known ? editor.ScaleRoot : 0;
  }
  if (scale != nullptr) {
    *scale = known ? editor.ScaleBits : 0;
  }
  if (name != nullptr && size > 0) {
    const std::string text = known ? editor.ScaleName : std::string();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
  }
  return known;
}

void StuffMIDIMessage(int mode, int msg1, int msg2, int msg3) {
  MidiEditorState().Stuffed.push_back({mode, msg1, msg2, msg3});
}

} // namespace

SimMidiEditor& MidiEditorState() {
  auto& editor = Holder();
  if (!editor) {
    editor = std::make_unique<SimMidiEditor>();
  }
  return *editor;
}

void ResetMidiEditor() {
  // References obtained from MidiEditorState before this call are dead afterwards.
  Holder().reset();
}

bool TakeKeySnap(SimTake& take) {
  const std::optional<SourceLines> source = FindSourceLines(take);
  if (!source) {
    return false;
  }
  // Searching only the source's own lines keeps a KEYSNAP elsewhere in the take from being
  // matched.
  const std::string_view own =
      std::string_view(take.Text).substr(source->Begin, source->End - source->Begin);
  const std::optional<ChunkSpan> line = FindOwnLine(own, "KEYSNAP");
  // Word 0 is the name and word 1 the value. A missing line, or a value other than "1", reads as
  // off.
  return line && ChunkLineWord(own.substr(line->Begin, line->End - line->Begin), 1) == "1";
}

void SetTakeKeySnap(SimTake& take, bool on) {
  const std::optional<SourceLines> source = FindSourceLines(take);
  if (!source) {
    return;
  }
  const std::string_view own =
      std::string_view(take.Text).substr(source->Begin, source->End - source->Begin);
  const std::string text = on ? "KEYSNAP 1" : "KEYSNAP 0";
  // An existing line is changed in place, so the words after its value survive.
  if (const std::optional<ChunkSpan> line = FindOwnLine(own, "KEYSNAP")) {
    std::vector<std::string> words =
        SplitChunkLine(own.substr(line->Begin, line->End - line->Begin));
    // A line with the name alone gets room for its value, so the next write stays in range.
    words.resize(std::max<std::size_t>(words.size(), 2));
    words[1] = on ? "1" : "0";
    // The line's span counts from `own`, so the source's start is added to reach the take's text.
    // The edit leaves `own` and the spans stale, and nothing may use them after it.
    take.Text.replace(source->Begin + line->Begin, line->End - line->Begin, JoinChunkWords(words));
    return;
  }
  // End is where the closing line starts, so the new line becomes the last one inside the source.
  InsertLine(take.Text, source->End, text, StyleInside(source->Open));
}

Hwnd OpenMidiEditor(SimTake& take) {
  // Only one editor exists at a time: the old window goes before its handle is overwritten.
  // Settings such as the grid and mode carry over to the new take.
  CloseMidiEditor();
  SimMidiEditor& editor = MidiEditorState();
  editor.Take = &take;
  // Child windows are offered by the simulated window system alone, so the button depends on this
  // cast.
  auto* windows = dynamic_cast<platform::SimWindowSystem*>(&platform::Windows());
  if (windows == nullptr) {
    // A window system without child windows: the editor has no button to click.
    editor.Window = platform::Windows().CreateHiddenWindow("MIDI take", {});
    return editor.Window;
  }
  editor.Window = windows->CreateWindowOfClass("MIDIWindow", "MIDI take", {});
  // Shared so that the flag lives as long as the callback and its copies see the same value. Each
  // opening makes a new one, so a press never carries over to another editor.
  auto pressed = std::make_shared<bool>(false);
  editor.KeySnapButton = windows->CreateChildWindow(
      editor.Window, "Button", "",
      [pressed](Hwnd window, std::uint32_t message, platform::WParam, platform::LParam) {
        ClickButton(window, message, *pressed);
        return platform::LResult{0};
      });
  // The name is computed from the current state, with nothing captured, so it follows a changed
  // key snap or caption: "Key snap" while off, "Key snap:" while on.
  windows->SetWindowNameSource(editor.KeySnapButton, [] {
    SimMidiEditor& state = MidiEditorState();
    const bool on = IsLive(state.Take, SimKind::Take) && TakeKeySnap(*state.Take);
    return state.KeySnapCaption + (on ? ":" : "");
  });
  return editor.Window;
}

void CloseMidiEditor() {
  SimMidiEditor& editor = MidiEditorState();
  if (editor.Window != nullptr) {
    platform::Windows().DestroyWindow(editor.Window);
  }
  // With the handles cleared, a second close destroys nothing and EditorOf no longer accepts the
  // old window.
  editor.Window = nullptr;
  editor.KeySnapButton = nullptr;
  editor.Take = nullptr;
}

void* MidiEditorFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(MIDIEditor_GetActive, MIDIEditor_GetActive),
      // Bound by name only (REAPER's record declares no signature for them).
      {"MIDIEditor_OnCommand", AsFunction(&MIDIEditor_OnCommand)},
      {"MIDIEditor_LastFocused_OnCommand", AsFunction(&MIDIEditor_LastFocused_OnCommand)},
      QEV_SIM_FUNCTION(MIDIEditor_GetTake, MIDIEditor_GetTake),
      QEV_SIM_FUNCTION(MIDIEditor_GetMode, MIDIEditor_GetMode),
      QEV_SIM_FUNCTION(MIDIEditor_GetSetting_int, MIDIEditor_GetSetting_int),
      QEV_SIM_FUNCTION(MIDIEditor_SetSetting_int, MIDIEditor_SetSetting_int),
      QEV_SIM_FUNCTION(MIDIEditor_GetSetting_str, MIDIEditor_GetSetting_str),
      QEV_SIM_FUNCTION(SetMIDIEditorGrid, SetMIDIEditorGrid),
      QEV_SIM_FUNCTION(MIDI_GetGrid, MIDI_GetGrid),
      QEV_SIM_FUNCTION(MIDI_GetScale, MIDI_GetScale),
      QEV_SIM_FUNCTION(StuffMIDIMessage, StuffMIDIMessage),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
