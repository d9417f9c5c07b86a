// The action list behind REAPER's command lookups, action texts and shortcut queries.
#include "sim/reaper/sim_actions.h"

#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qev::sim {

namespace {

// Named commands get ids from here on, above REAPER's own actions.
constexpr int FirstNamedCommand = 53000;

// REAPER's own actions of the main section that the simulation lists.
struct OwnAction {
  int Command;
  const char* Text;
};
constexpr OwnAction OwnActions[] = {
    {40001, "Track: Insert new track"},
    {40042, "Transport: Go to start of project"},
    {40044, "Transport: Play/stop"},
    {40172, "Markers: Go to previous marker/project start"},
    {40173, "Markers: Go to next marker/project end"},
    {40285, "Track: Go to next track"},
    {40286, "Track: Go to previous track"},
    {40416, "Item navigation: Select and move to previous item"},
    {40417, "Item navigation: Select and move to next item"},
    {40769, "Unselect (clear selection of) all tracks/items/envelope points"},
};

// Declared ahead of its body because the constructor below calls PutOwnActions, whose own body
// needs the complete type.
struct Registry;
void PutOwnActions(Registry& registry);

// One process-wide record behind all functions here. IdByName and NameById are inverses of each
// other and must be changed together. Lock guards the other fields, and helpers that take a
// Registry& expect the caller to hold it.
struct Registry {
  Registry() { PutOwnActions(*this); }

  std::mutex Lock;
  // The transparent comparator lets a string_view be looked up without building a std::string
  // first.
  std::map<std::string, int, std::less<>> IdByName;
  // Names and texts stay where they are until the next reset: REAPER's answers are pointers
  // into them.
  std::map<int, std::string> NameById;
  std::map<std::pair<int, int>, std::string> Texts;                  // (section, command)
  std::map<std::pair<int, int>, std::vector<std::string>> Shortcuts; // (section, command)
  std::vector<std::pair<int, int>> ToolbarRefreshes;                 // (section, command)
  // Goes up by one for each new name, so the first registered name gets 53000 and the second
  // 53001.
  int NextCommand = FirstNamedCommand;
};

// Built on the first call. The language makes that initialization thread-safe, so the constructor
// can fill the maps without taking Lock.
Registry& Actions() {
  static Registry registry;
  return registry;
}

// Takes no lock itself, since ResetActions calls it with Lock already held and std::mutex cannot
// be locked twice by one thread. It fills in texts but no names, so a reverse lookup of 40044
// still answers null.
void PutOwnActions(Registry& registry) {
  for (const OwnAction& action : OwnActions) {
    registry.Texts[{MainSectionId, action.Command}] = action.Text;
  }
}

// Reads the id through the pointer, so a non-null section must be a record handed out by
// ActionSection. Null means the main section, id 0.
int SectionIdOf(const ext::KbdSectionInfo* section) {
  return section != nullptr ? *reinterpret_cast<const int*>(section) : MainSectionId;
}

int NamedCommandLookupApi(const char* name) {
  if (name == nullptr) {
    return 0;
  }
  std::string_view wanted(name);
  // Exactly one leading underscore is dropped: "_FOO" and "FOO" find the same command, while
  // "__FOO" looks for "_FOO".
  if (!wanted.empty() && wanted.front() == '_') {
    wanted.remove_prefix(1);
  }
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  const auto found = registry.IdByName.find(wanted);
  return found != registry.IdByName.end() ? found->second : 0;
}

const char* ReverseNamedCommandLookupApi(int command) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // The pointer is used after the lock is gone. That works because map nodes do not move and a
  // registered name is not rewritten; ResetActions ends its life.
  const auto found = registry.NameById.find(command);
  return found != registry.NameById.end() ? found->second.c_str() : nullptr;
}

int CountActionShortcutsApi(ext::KbdSectionInfo* section, int command) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // Uses find instead of operator[], so that asking about an unbound action does not leave an
  // empty list behind.
  const auto found = registry.Shortcuts.find({SectionIdOf(section), command});
  return found != registry.Shortcuts.end() ? static_cast<int>(found->second.size()) : 0;
}

bool GetActionShortcutDescApi(ext::KbdSectionInfo* section, int command, int index, char* desc,
                              int descSize) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  const auto found = registry.Shortcuts.find({SectionIdOf(section), command});
  // The index counts from 0 in binding order. On any refusal the caller's buffer is left
  // untouched.
  if (found == registry.Shortcuts.end() || index < 0 ||
      index >= static_cast<int>(found->second.size()) || desc == nullptr || descSize <= 0) {
    return false;
  }
  CopyText(found->second[static_cast<std::size_t>(index)], desc, descSize);
  return true;
}

// The key an action is bound to in a section (its first shortcut), empty when it has none.
void KbdGetCommandNameApi(int command, char* name, ext::KbdSectionInfo* section) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  const auto found = registry.Shortcuts.find({SectionIdOf(section), command});
  // The signature carries no buffer size, so callers must provide room for 256 characters. Both
  // branches yield a std::string, whose temporary lives until CopyText returns.
  CopyText(found != registry.Shortcuts.end() && !found->second.empty() ? found->second.front()
                                                                       : std::string(),
           name, 256);
}

const char* KbdGetTextFromCmdApi(int command, ext::KbdSectionInfo* section) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  const auto found = registry.Texts.find({SectionIdOf(section), command});
  // An action without a text gives an empty string, not null, unlike the reverse name lookup.
  return found != registry.Texts.end() ? found->second.c_str() : "";
}

struct ActionEntry {
  std::string_view Name;
  void* Function;
};

} // namespace

// Pointers into the old names and texts die here, and ids are handed out from 53000 again, so an
// id kept from before a reset may later belong to another name.
void ResetActions() {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  registry.IdByName.clear();
  registry.NameById.clear();
  registry.Texts.clear();
  registry.Shortcuts.clear();
  registry.ToolbarRefreshes.clear();
  registry.NextCommand = FirstNamedCommand;
  PutOwnActions(registry);
}

int RegisterNamedCommand(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // A second registration of a name returns its first id and uses up no new one. The name is
  // stored as given: one registered with an underscore in front would be found only when asked for
  // with two.
  const auto found = registry.IdByName.find(name);
  if (found != registry.IdByName.end()) {
    return found->second;
  }
  const int command = registry.NextCommand++;
  registry.IdByName.emplace(std::string(name), command);
  registry.NameById.emplace(command, std::string(name));
  return command;
}

void SetActionText(int sectionId, int command, std::string_view text) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  registry.Texts[{sectionId, command}] = std::string(text);
}

void AddActionShortcut(int sectionId, int command, std::string_view shortcut) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // The list is created by the first binding. Repeats are not filtered, so binding the same text
  // twice counts as two shortcuts.
  registry.Shortcuts[{sectionId, command}].emplace_back(shortcut);
}

// The static arrays give each record a fixed address for the life of the program, so section
// pointers can be compared and kept. Id 16 is alternatives[15]. Id 0 returns null, which
// SectionIdOf reads back as the main section, but an unknown id returns null too.
ext::KbdSectionInfo* ActionSection(int uniqueId) {
  static int alternatives[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static int others[] = {100,
                         MidiEditorSectionId,
                         MidiEventListSectionId,
                         MidiInlineSectionId,
                         MediaExplorerSectionId,
                         VirtualDialogsSectionId};
  if (uniqueId >= 1 && uniqueId <= 16) {
    return reinterpret_cast<ext::KbdSectionInfo*>(&alternatives[uniqueId - 1]);
  }
  // Iterates by reference because the address of the array element itself is handed out; a copy
  // would die with the loop.
  for (int& id : others) {
    if (id == uniqueId) {
      return reinterpret_cast<ext::KbdSectionInfo*>(&id);
    }
  }
  return nullptr;
}

namespace {

void RefreshToolbar2Api(int sectionId, int command) {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // Requests are only recorded, repeats included, for ToolbarRefreshes to report.
  registry.ToolbarRefreshes.emplace_back(sectionId, command);
}

} // namespace

std::vector<std::pair<int, int>> ToolbarRefreshes() {
  Registry& registry = Actions();
  const std::lock_guard lock(registry.Lock);
  // Returns a copy made under the lock, so the caller can walk it while other threads add
  // requests.
  return registry.ToolbarRefreshes;
}

void* ActionFunction(std::string_view name) {
  // A function has to be listed here to be found; names must match exactly, case included.
  static const ActionEntry table[] = {
      {"NamedCommandLookup", AsFunction(&NamedCommandLookupApi)},
      {"ReverseNamedCommandLookup", AsFunction(&ReverseNamedCommandLookupApi)},
      {"CountActionShortcuts", AsFunction(&CountActionShortcutsApi)},
      {"GetActionShortcutDesc", AsFunction(&GetActionShortcutDescApi)},
      {"kbd_getCommandName", AsFunction(&KbdGetCommandNameApi)},
      {"kbd_getTextFromCmd", AsFunction(&KbdGetTextFromCmdApi)},
      {"RefreshToolbar2", AsFunction(&RefreshToolbar2Api)},
  };
  for (const ActionEntry& entry : table) {
    if (entry.Name == name) {
      return entry.Function;
    }
  }
  return nullptr;
}

} // namespace qev::sim
