// REAPER's functions as the command model calls them.
#include "extension/commands/reacommands.reaper.h"

#include "extension/commands/reacommands.sections.h"
#include "extension/host/funcs.h"

namespace qev::ext::reaper_calls {

namespace {

// Calls REAPER's functions for the command code through the pointers in ReaperApi. Each wrapper
// reads its pointer anew, gives it a signature through As where the table does not already hold
// one, and calls it only if it is set; otherwise the caller gets a neutral value such as 0, -1,
// null or an empty string. The compiler cannot check a signature written for As, so it has to
// match REAPER's exactly.
template <typename F> F As(void* function) {
  return reinterpret_cast<F>(function);
}

} // namespace

// A key with a leading "-" takes a registration back, as the destructor of TSection does with
// "-accel_section". Until then the object behind value must stay alive at its address.
int PluginRegister(const char* key, void* value) {
  const auto call = As<int (*)(const char*, void*)>(ReaperApi.plugin_register);
  return call != nullptr ? call(key, value) : 0;
}

// The view points at the text REAPER returned and copies nothing, so use or copy it at once.
// addCmd and PatternSteps read an empty answer as a command the section does not know.
std::string_view ActionText(std::int32_t id, KbdSectionInfo* section) {
  const auto call = As<const char* (*)(int, KbdSectionInfo*)>(ReaperApi.kbd_getTextFromCmd);
  const char* text = call != nullptr ? call(id, section) : nullptr;
  return text != nullptr ? std::string_view(text) : std::string_view();
}

int GetToggleCommandStateEx(std::int32_t sectionId, std::int32_t id) {
  const auto call = As<int (*)(int, int)>(ReaperApi.GetToggleCommandStateEx);
  return call != nullptr ? call(sectionId, id) : -1;
}

bool SetToggleCommandState(std::int32_t sectionId, std::int32_t id, int state) {
  const auto call = As<bool (*)(int, int, int)>(ReaperApi.SetToggleCommandState);
  return call != nullptr && call(sectionId, id, state);
}

bool KbdOnMainActionEx(std::int32_t id, int val, int valhw, int relmode, platform::Hwnd hwnd) {
  const auto call =
      As<int (*)(int, int, int, int, platform::Hwnd, ReaProject*)>(ReaperApi.KBD_OnMainActionEx);
  return call != nullptr && call(id, val, valhw, relmode, hwnd, nullptr) != 0;
}

std::string CommandShortcut(std::int32_t id, KbdSectionInfo* section) {
  const auto call = As<void (*)(int, char*, KbdSectionInfo*)>(ReaperApi.kbd_getCommandName);
  // The zeroed buffer makes a missing function come out as an empty string.
  char buffer[256] = {};
  if (call != nullptr) {
    call(id, buffer, section);
  }
  buffer[255] = '\0';
  return Trim(buffer);
}

int CountActionShortcuts(KbdSectionInfo* section, std::int32_t id) {
  const auto call = As<int (*)(KbdSectionInfo*, int)>(ReaperApi.CountActionShortcuts);
  return call != nullptr ? call(section, id) : 0;
}

std::string ActionShortcutDesc(KbdSectionInfo* section, std::int32_t id, int index) {
  const auto call =
      As<bool (*)(KbdSectionInfo*, int, int, char*, int)>(ReaperApi.GetActionShortcutDesc);
  char buffer[256] = {};
  // GetKeychainTexts skips the empty string given here for a missing function or a failed call.
  if (call == nullptr || !call(section, id, index, buffer, 256)) {
    return {};
  }
  buffer[255] = '\0';
  return Trim(buffer);
}

KbdSectionInfo* SectionFromUniqueID(std::int32_t id) {
  const auto call = As<TSectionFromUniqueIDProc>(ReaperApi.SectionFromUniqueID);
  return call != nullptr ? call(id) : nullptr;
}

std::string SectionName(KbdSectionInfo* section) {
  // REAPER's names of its own key sections; a record is not read beyond its unique id, which is
  // all every REAPER (and its simulation) lays out alike.
  switch (SectionUniqueId(section)) {
  case 0:
    return "Main";
  case 100:
    return "Main (alt recording)";
  case 32060:
    return "MIDI Editor";
  case 32061:
    return "MIDI Event List Editor";
  case 32062:
    return "MIDI Inline Editor";
  case 32063:
    return "Media Explorer";
  default: {
    const std::int32_t id = SectionUniqueId(section);
    // Id 3 gives "Main (alt-3)" and 17 an empty name. A null record has the id 0 and so comes out
    // as "Main".
    return id >= 1 && id <= 16 ? "Main (alt-" + std::to_string(id) + ")" : std::string();
  }
  }
}

void ShowActionList(KbdSectionInfo* section, platform::Hwnd parent) {
  const auto call = As<void (*)(KbdSectionInfo*, platform::Hwnd)>(ReaperApi.ShowActionList);
  if (call != nullptr) {
    call(section, parent);
  }
}

// True says only that the command was handed over, since the REAPER function returns nothing. The
// null project stands for the active one.
bool MainOnCommand(std::int32_t id) {
  const auto call = As<void (*)(int, int, ReaProject*)>(ReaperApi.Main_OnCommandEx);
  if (call == nullptr) {
    return false;
  }
  call(id, 0, nullptr);
  return true;
}

bool MidiEditorOnCommand(platform::Hwnd editor, std::int32_t id, bool listView) {
  // REAPER answers false for a window that is no MIDI editor.
  if (editor != nullptr) {
    const auto call = As<bool (*)(platform::Hwnd, int)>(ReaperApi.MIDIEditor_OnCommand);
    // A refusal is not final: the action then goes to the editor last focused, and only that call
    // uses listView.
    if (call != nullptr && call(editor, id)) {
      return true;
    }
  }
  const auto call = As<bool (*)(int, bool)>(ReaperApi.MIDIEditor_LastFocused_OnCommand);
  return call != nullptr && call(id, listView);
}

const char* ReverseNamedCommandLookupName(std::int32_t id) {
  const auto call = As<const char* (*)(int)>(ReaperApi.ReverseNamedCommandLookup);
  return call != nullptr ? call(id) : nullptr;
}

int ShowMessageBox(const std::string& text, const std::string& caption, int type) {
  const auto call = ReaperApi.ShowMessageBox;
  return call != nullptr ? call(text.c_str(), caption.c_str(), type) : 0;
}

void RefreshToolbar2(std::int32_t sectionId, std::int32_t id) {
  if (const auto call = As<void (*)(int, int)>(ReaperApi.RefreshToolbar2)) {
    call(sectionId, id);
  }
}

std::int32_t NamedCommandLookup(const std::string& name) {
  const auto call = As<int (*)(const char*)>(ReaperApi.NamedCommandLookup);
  return call != nullptr ? call(name.c_str()) : 0;
}

} // namespace qev::ext::reaper_calls
