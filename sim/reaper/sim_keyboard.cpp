// Key bindings and their translation into actions.
#include "sim/reaper/sim_keyboard.h"

#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

namespace qev::sim {

namespace {

using TNamedCommandLookupProc = int (*)(const char* name);

// These values match the flag bits of a KEY line, so held modifiers and a stored binding can be
// compared as plain integers.
constexpr int FlagShift = 4, FlagCtrl = 8, FlagAlt = 16, FlagWin = 32;

// Succeeds only when the whole text is one decimal number: "40285" passes, "40285x" and
// "_QEV_NEXT" fail. BoundAction relies on this to tell ids from named commands. After a failure
// the value may already hold the leading digits, so callers drop it.
bool ReadInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// GetKeyState sets the high bit of its short result while the key is down, which makes it
// negative; the low bit is only the toggle state.
bool Down(int key) {
  return platform::Windows().GetKeyState(key) < 0;
}

int HeldModifiers() {
  int flags = 0;
  flags |= Down(VkShift) ? FlagShift : 0;
  flags |= Down(VkControl) ? FlagCtrl : 0;
  flags |= Down(VkMenu) ? FlagAlt : 0;
  flags |= Down(VkLWin) || Down(VkRWin) ? FlagWin : 0;
  return flags;
}

// Not owned: each keyboard stores itself here when made and clears the pointer when destroyed.
std::atomic<const SimKeyboard*> gCurrentKeyboard{nullptr};

} // namespace

std::vector<KeyBinding> ParseKeyBindings(std::string_view text) {
  std::vector<KeyBinding> bindings;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, flags, key, command, section;
    // All five words must be present; further words are ignored. A carriage return counts as white
    // space, so text read in binary mode parses the same with either line end.
    if (!(words >> kind >> flags >> key >> command >> section) || kind != "KEY") {
      continue;
    }
    KeyBinding binding;
    if (!ReadInt(flags, binding.Flags) || !ReadInt(key, binding.Key) ||
        !ReadInt(section, binding.Section)) {
      continue;
    }
    binding.Key &= 0xFF;
    binding.Command = command;
    bindings.push_back(binding);
  }
  return bindings;
}

bool RunTrackNavigation(int command) {
  if (command != 40285 && command != 40286) {
    return false;
  }
  SimProject& project = Session().CurrentProject();
  const auto count = static_cast<int>(project.Tracks.size());
  // With no tracks the command still counts as handled, and the code below can index target 0
  // without a check.
  if (count == 0) {
    return true;
  }
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    if (project.Tracks[static_cast<std::size_t>(i)]->Info("I_SELECTED") != 0) {
      selected = i;
      break;
    }
  }
  int target = 0;
  if (selected >= 0) {
    // Clamped to the ends: with three tracks and index 2 selected, 40285 gives min(3, 2) = 2, so
    // the last track stays selected.
    target = command == 40285 ? std::min(selected + 1, count - 1) : std::max(selected - 1, 0);
  }
  for (int i = 0; i < count; ++i) {
    project.Tracks[static_cast<std::size_t>(i)]->SetInfo("I_SELECTED", i == target ? 1 : 0);
  }
  Session().LastTouched = project.Tracks[static_cast<std::size_t>(target)].get();
  return true;
}

SimKeyboard::SimKeyboard(SimReaper& reaper, const std::string& resourcePath) : fReaper(reaper) {
  std::ifstream file(resourcePath + "/reaper-kb.ini", std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    fBindings = ParseKeyBindings(text.str());
  }
  // The hook captures this object's address, so the object must not move and has to unhook before
  // it dies.
  fHook = platform::Windows().SetGetMessageHook(
      [this](platform::Message& message) { OnMessage(message); }, nullptr);
  gCurrentKeyboard.store(this);
}

SimKeyboard::~SimKeyboard() {
  const SimKeyboard* self = this;
  // Clears the pointer only if it still names this keyboard; a newer one that has replaced it
  // stays current.
  gCurrentKeyboard.compare_exchange_strong(self, nullptr);
  if (fHook != nullptr) {
    platform::Windows().Unhook(fHook);
  }
}

const SimKeyboard* SimKeyboard::Current() {
  return gCurrentKeyboard.load();
}

int SimKeyboard::BoundAction(int virtualKey, int section) const {
  const int modifiers = HeldModifiers();
  for (const KeyBinding& binding : fBindings) {
    // The modifiers must match exactly, and flag 1 is masked out first: flags 9 become 8, which
    // matches Ctrl held alone. The first matching binding decides, even when its named command
    // resolves to 0.
    if (binding.Section != section || binding.Key != (virtualKey & 0xFF) ||
        (binding.Flags & ~1) != modifiers) {
      continue;
    }
    int id = 0;
    if (ReadInt(binding.Command, id)) {
      return id;
    }
    const auto lookup =
        reinterpret_cast<TNamedCommandLookupProc>(ActionFunction("NamedCommandLookup"));
    return lookup != nullptr ? lookup(binding.Command.c_str()) : 0;
  }
  return 0;
}

void SimKeyboard::OnMessage(platform::Message& message) {
  if (message.message != platform::WmKeyDown && message.message != platform::WmSysKeyDown) {
    return;
  }
  // As REAPER does, the registered accelerators see each key-down before its bindings: -1 hands
  // the key to the window, above 0 means the accelerator ate it.
  for (void* value : fReaper.RegisteredAll("accelerator")) {
    auto* record = static_cast<ext::TAcceleratorRecord*>(value);
    if (record == nullptr || record->translateAccel == nullptr) {
      continue;
    }
    // The accelerator gets a copy, so what it changes in the record does not reach the real
    // message.
    ext::TMsg msg{message.hwnd, message.message, message.wParam, message.lParam, 0, 0, 0};
    const int answer = record->translateAccel(&msg, record);
    if (answer < 0) {
      return;
    }
    if (answer > 0) {
      // The hook cannot drop a message, so an eaten key is turned into a null message that the
      // window has no use for.
      message.message = platform::WmNull;
      return;
    }
  }
  // REAPER's main views and its main window take the main section's keys.
  const int command = BoundAction(static_cast<int>(message.wParam), 0);
  // The message itself is left unchanged here, so the key also goes on to the window after its
  // action has run.
  if (command != 0) {
    fReaper.RunAction(command);
  }
}

} // namespace qev::sim
