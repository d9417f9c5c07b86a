// What a screen reader reads of a window: per control its accessible name, description, value,
// role and live setting, and the ordered log of the events the window raised (focus moves, name,
// description and value changes, live-region updates, an edit's caret moves and selection
// changes, a list row's checked state). The headless backend keeps the log for tests; a real
// backend raises the same events through its accessibility interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform::ui {

class Control;

// Roles by their accessibility-interface numbers, which scripts also use (20 grouping, 34 list
// item).
namespace AccRole {
inline constexpr int Window = 9;
inline constexpr int Client = 10;
inline constexpr int Dialog = 18;
inline constexpr int Grouping = 20;
inline constexpr int StatusBar = 23;
inline constexpr int List = 33;
inline constexpr int ListItem = 34;
inline constexpr int Graphic = 40;
inline constexpr int StaticText = 41;
inline constexpr int Text = 42;
inline constexpr int PushButton = 43;
inline constexpr int CheckButton = 44;
inline constexpr int ComboBox = 46;
inline constexpr int DropList = 47;
inline constexpr int ProgressBar = 48;
inline constexpr int Slider = 51;
inline constexpr int Pane = 16;
} // namespace AccRole

enum class LiveSetting { Off, Polite, Assertive };

// Whether a changed name or description is signalled to the screen reader.
enum class Announce { No, Yes };

struct AccessibleProperties {
  std::string name;
  std::string description;
  std::string value;
  int role = 0;
  LiveSetting live = LiveSetting::Off;
};

// CaretMoved and SelectionChanged are an edit's: a reader speaks the character, word or line the
// caret came to, and what was selected or unselected, from the edit's text as it is then.
// StateChange is an item's of a control (a list view's row checked or not).
enum class AccEventKind {
  Focus,
  NameChange,
  DescriptionChange,
  ValueChange,
  LiveRegionChanged,
  CaretMoved,
  SelectionChanged,
  StateChange,
};

struct AccEvent {
  AccEventKind kind;
  // Null once the control is freed: a log read later tells of it by its class alone.
  const Control* control;
  // The name, description or value after the change; the focused name; for a caret, its offset
  // in characters ("4"); for a selection, its start and end in characters ("1-4", "4-4" when
  // nothing is selected); for a state, the item's new state ("checked", "not checked").
  std::string text;
  std::string_view className = {};
  // The item of the control the event is about (a row's position); -1 for the control itself.
  int item = -1;
};

const char* AccEventKindName(AccEventKind kind);

// What a form told its screen reader, newest last. A window may stay open for a whole session,
// so only the latest events are kept: the log stays small, and freeing a control, which walks
// it, stays cheap however long the window has lived.
class AccessibilityLog {
public:
  static constexpr size_t kKept = 2048;
  void Add(AccEvent event) {
    if (fEvents.size() >= 2 * kKept) {
      fEvents.erase(fEvents.begin(), fEvents.end() - static_cast<std::ptrdiff_t>(kKept - 1));
    }
    fEvents.push_back(std::move(event));
  }
  // At least the latest kKept events (fewer only when fewer were added).
  const std::vector<AccEvent>& Events() const { return fEvents; }
  // The control is being freed: its events keep their class and text, not the control.
  void Forget(const Control* control);
  void Clear() { fEvents.clear(); }
  // One line per event: "<kind> <class of the control>: <text>", "<kind> <class> <item>: <text>"
  // for an item's.
  std::vector<std::string> Lines() const;

private:
  std::vector<AccEvent> fEvents;
};

} // namespace qev::platform::ui
