// Key sections and action-list entries that extensions register.
#include "sim/reaper/sim_keys.h"

#include "sim/reaper/sim_actions.h"

#include <map>
#include <mutex>
#include <vector>

namespace qev::sim {

namespace {

// REAPER's custom-action record.
struct CustomAction {
  // The fields are read straight from the extension's memory, so their order and types must stay
  // those of REAPER's record.
  int uniqueSectionId;
  const char* idStr;
  const char* name;
  void* extra;
};

// The state shared by the functions below. Lock guards the three containers, and each access takes
// it first. ById holds the extensions' own pointers without owning them, so a section must stay
// alive until it is taken back or the state is reset.
struct KeySections {
  std::mutex Lock;
  std::map<int, ext::KbdSectionInfo*> ById;
  std::map<std::pair<int, int>, int> Toggles; // (section, command) -> 0 or 1
  std::vector<ShownActionList> ActionLists;
};

KeySections& Sections() {
  static KeySections sections;
  return sections;
}

// Turns an action's id string into a command id, dropping one leading underscore: "_QEV_NEXT" is
// registered as "QEV_NEXT". A null, empty or lone "_" name gives 0, which the caller treats as no
// action.
int LookupName(const char* name) {
  if (name == nullptr) {
    return 0;
  }
  std::string_view text(name);
  if (!text.empty() && text.front() == '_') {
    text.remove_prefix(1);
  }
  return text.empty() ? 0 : RegisterNamedCommand(text);
}

// REAPER's toggle state of an action in a section: -1 for an action without one.
int GetToggleCommandStateExApi(int section, int command) {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  const auto found = sections.Toggles.find({section, command});
  return found != sections.Toggles.end() ? found->second : -1;
}

// The first call for a pair creates its entry; from then on the getter answers the stored state
// instead of -1.
bool SetToggleCommandStateApi(int section, int command, int state) {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  sections.Toggles[{section, command}] = state;
  return true;
}

void ShowActionListApi(ext::KbdSectionInfo* section, platform::Hwnd parent) {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  // The unique id is read as the first int of the section record, so this depends on that field
  // standing first. Only the id is kept, so the entry stays readable after the section is gone.
  sections.ActionLists.push_back(
      {section != nullptr ? *reinterpret_cast<const int*>(section) : -1, parent});
}

} // namespace

void* KeyFunction(std::string_view name) {
  if (name == "GetToggleCommandStateEx") {
    return reinterpret_cast<void*>(&GetToggleCommandStateExApi);
  }
  if (name == "SetToggleCommandState") {
    return reinterpret_cast<void*>(&SetToggleCommandStateApi);
  }
  if (name == "ShowActionList") {
    return reinterpret_cast<void*>(&ShowActionListApi);
  }
  return nullptr;
}

// The result says whether the key belongs here, not whether anything was stored: a null value or a
// nameless action still answers true.
bool RegisterKeyItem(std::string_view key, void* value) {
  if (key == "custom_action" || key == "-custom_action") {
    const auto* action = static_cast<const CustomAction*>(value);
    if (action != nullptr) {
      const int command = LookupName(action->idStr);
      if (command != 0) {
        // Taking an action back goes through the same name lookup as adding it, so both reach the
        // same command; removal, like a null name, passes an empty text.
        SetActionText(action->uniqueSectionId, command,
                      key.front() == '-' || action->name == nullptr ? "" : action->name);
      }
    }
    return true;
  }
  if (key == "accel_section" || key == "-accel_section") {
    auto* section = static_cast<ext::KbdSectionInfo*>(value);
    if (section != nullptr) {
      const int id = *reinterpret_cast<const int*>(section);
      KeySections& sections = Sections();
      const std::lock_guard lock(sections.Lock);
      if (key.front() == '-') {
        sections.ById.erase(id);
      } else {
        // A second section with the same id replaces the first, and taking either back by that id
        // erases the entry.
        sections.ById[id] = section;
      }
    }
    return true;
  }
  return false;
}

ext::KbdSectionInfo* RegisteredKeySection(int uniqueId) {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  const auto found = sections.ById.find(uniqueId);
  return found != sections.ById.end() ? found->second : nullptr;
}

void ResetKeySections() {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  sections.ById.clear();
  sections.Toggles.clear();
  sections.ActionLists.clear();
}

// Returns a copy made under the lock, so the caller can read it while further lists are shown.
std::vector<ShownActionList> ShownActionLists() {
  KeySections& sections = Sections();
  const std::lock_guard lock(sections.Lock);
  return sections.ActionLists;
}

} // namespace qev::sim
