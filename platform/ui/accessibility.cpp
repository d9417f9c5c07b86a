// The accessibility log's text form, for tests and the tree dump.
#include "platform/ui/accessibility.h"

#include "platform/ui/controls.h"

namespace qev::platform::ui {

// The names stand in the order of the enumerators, which index them directly, so a new kind needs
// its name at the same place.
const char* AccEventKindName(AccEventKind kind) {
  static constexpr const char* names[] = {"focus", "name",  "description", "value",
                                          "live",  "caret", "selection",   "state"};
  return names[static_cast<int>(kind)];
}

std::vector<std::string> AccessibilityLog::Lines() const {
  std::vector<std::string> lines;
  for (const AccEvent& e : fEvents) {
    // Position 0 is a real item and gets its number; only a negative one, meaning the control
    // itself, is left out.
    const std::string item = e.item >= 0 ? " " + std::to_string(e.item) : std::string();
    lines.push_back(std::string(AccEventKindName(e.kind)) + " " + std::string(e.className) + item +
                    ": " + e.text);
  }
  return lines;
}

// Goes through the whole log, as one control may have many events.
void AccessibilityLog::Forget(const Control* control) {
  for (AccEvent& e : fEvents) {
    if (e.control == control) {
      e.control = nullptr;
    }
  }
}

} // namespace qev::platform::ui
