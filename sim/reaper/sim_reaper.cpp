// The simulated REAPER's function lookup and registration.
#include "sim/reaper/sim_reaper.h"

#include "extension/host/funcs.keys.h"
#include "extension/host/host_replacements.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_engine.h"
#include "sim/reaper/sim_envelopes.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_keyboard.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_menus.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_midieditor.h"
#include "sim/reaper/sim_playback.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_sends.h"
#include "sim/reaper/sim_sources.h"
#include "sim/reaper/sim_takemarkers.h"
#include "sim/reaper/sim_tempo.h"
#include "sim/reaper/sim_timing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qev::sim {

namespace {

// REAPER's record functions carry no context, so they answer for the one simulated REAPER of the
// process.
std::atomic<SimReaper*> gCurrent{nullptr};

// Stands in for every function the simulation does not model: whatever it is asked, it answers
// zero, null or false. Callers' arguments are theirs to clean up (cdecl), so any signature may
// call it.
std::intptr_t NeutralFunction() {
  return 0;
}

void GuidToText(const ext::TGUID* guid, char* text) {
  if (guid == nullptr || text == nullptr) {
    return;
  }
  std::snprintf(text, 64, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0],
                guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
                guid->Data4[6], guid->Data4[7]);
}

// REAPER names keys in its own words; the simulation names none (an empty text, as before), but
// through the function's own signature, so callers call it as they call REAPER's.
void FormatKeyNameText(ext::TAccel*, char* text) {
  if (text != nullptr) {
    text[0] = '\0';
  }
}

void TextToGuid(const char* text, ext::TGUID* guid) {
  if (guid == nullptr) {
    return;
  }
  *guid = ext::TGUID{};
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  if (text == nullptr ||
      std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1],
                  &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11) {
    return;
  }
  guid->Data1 = d1;
  guid->Data2 = static_cast<std::uint16_t>(d2);
  guid->Data3 = static_cast<std::uint16_t>(d3);
  for (int i = 0; i < 8; ++i) {
    guid->Data4[i] = static_cast<std::uint8_t>(b[i]);
  }
}

#define QEV_SIM_NAME(name) #name,
#define QEV_SIM_TYPED_NAME(name, result, parameters) #name,
constexpr const char* KnownFunctions[] = {
    QEV_REAPER_FUNCTIONS(QEV_SIM_NAME, QEV_SIM_TYPED_NAME, QEV_SIM_NAME)};
#undef QEV_SIM_NAME
#undef QEV_SIM_TYPED_NAME

bool IsKnownFunction(std::string_view name) {
  for (const char* known : KnownFunctions) {
    if (name == known) {
      return true;
    }
  }
  return false;
}

// REAPER's ways of running an action: each asks the extensions' command hooks first.
void MainOnCommandEx(int command, int, ext::ReaProject*) {
  if (SimReaper* reaper = gCurrent.load()) {
    reaper->RunAction(command);
  }
}
void MainOnCommand(int command, int flag) {
  MainOnCommandEx(command, flag, nullptr);
}
int KbdOnMainActionEx(int command, int, int, int, platform::Hwnd, ext::ReaProject*) {
  MainOnCommandEx(command, 0, nullptr);
  return 1;
}

} // namespace

SimReaper::SimReaper(Options options) : fOptions(std::move(options)) {
  const auto ignore = [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
    return platform::LResult{0};
  };
  // A menu command reaches REAPER's main window as a command message and runs the action of its
  // id, asking the extensions' hooks first like any other way of running it.
  fMainWindow = platform::Windows().CreateHiddenWindow(
      "REAPER",
      [this](platform::Hwnd, std::uint32_t message, platform::WParam wParam, platform::LParam) {
        if (message == platform::WmCommand) {
          RunAction(static_cast<int>(wParam & 0xFFFFu));
        }
        return platform::LResult{0};
      });
  (void)BuildReaperMenuBar(fMainWindow, fOptions.ExtensionsMenu);
  // Only the simulated window system makes windows of REAPER's classes; on the system's own the
  // track view is a window of ours.
  if (auto* simulated = dynamic_cast<platform::SimWindowSystem*>(&platform::Windows())) {
    fTrackView = simulated->CreateWindowOfClass("REAPERTrackListWindow", "trackview", ignore);
    // One of REAPER's dialogs, with a combo box of three items, the second chosen, and a list.
    fDialog = simulated->CreateWindowOfClass("#32770", "REAPER dialog", ignore);
    fComboBox = simulated->CreateComboBox(fDialog, "combobox", {"Small", "Medium", "Large"}, 1);
    fEmptyComboBox = simulated->CreateComboBox(fDialog, "empty combobox", {}, -1);
    fListView = simulated->CreateChildWindow(fDialog, "SysListView32", "listview", ignore);
  } else {
    fTrackView = platform::Windows().CreateHiddenWindow("trackview", ignore);
  }
  fInfo = ext::TReaperPluginInfo{0x20E, fMainWindow, &SimReaper::Register, &SimReaper::GetFunc};
  ResetAudioEngine();
  gCurrent = this;
}

SimReaper* SimReaper::Current() {
  return gCurrent.load();
}

SimReaper::~SimReaper() {
  gCurrent = nullptr;
  if (fDialog != nullptr) {
    platform::Windows().DestroyWindow(fDialog);
  }
  platform::Windows().DestroyWindow(fTrackView);
  platform::Windows().DestroyWindow(fMainWindow);
}

std::vector<void*> SimReaper::RegisteredAll(std::string_view key) const {
  std::vector<void*> values;
  for (const Registration& r : fRegistrations) {
    if (r.Key == key) {
      values.push_back(r.Value);
    } else if (r.Key.size() == key.size() + 1 && r.Key[0] == '-' && r.Key.substr(1) == key) {
      std::erase(values, r.Value);
    }
  }
  return values;
}

std::vector<std::string> SimReaper::RegisteredCommandNames() const {
  std::vector<std::string> names;
  for (const Registration& r : fRegistrations) {
    if (r.Key == "command_id") {
      names.push_back(r.CommandName);
    } else if (r.Key == "-command_id") {
      if (const auto found = std::find(names.begin(), names.end(), r.CommandName);
          found != names.end()) {
        names.erase(found);
      }
    }
  }
  return names;
}

platform::Hwnd SimReaper::WindowNamed(std::string_view name) const {
  for (const platform::Hwnd window :
       {fTrackView, fDialog, fComboBox, fEmptyComboBox, fListView, fMainWindow}) {
    if (window != nullptr && platform::Windows().GetWindowName(window) == name) {
      return window;
    }
  }
  return nullptr;
}

void* SimReaper::Registered(std::string_view key) const {
  void* value = nullptr;
  for (const Registration& r : fRegistrations) {
    if (r.Key == key) {
      value = r.Value;
    } else if (r.Key.size() == key.size() + 1 && r.Key[0] == '-' && r.Key.substr(1) == key) {
      value = nullptr;
    }
  }
  return value;
}

int SimReaper::Register(const char* key, void* value) {
  SimReaper* reaper = gCurrent.load();
  if (reaper == nullptr || key == nullptr) {
    return 0;
  }
  const bool commandName =
      std::string_view(key) == "command_id" || std::string_view(key) == "-command_id";
  reaper->fRegistrations.push_back(
      {key, value, commandName && value != nullptr ? static_cast<const char*>(value) : ""});
  // A named command gets its command id, as REAPER answers this registration.
  if (std::string_view(key) == "command_id") {
    return value != nullptr ? RegisterNamedCommand(static_cast<const char*>(value)) : 0;
  }
  RegisterKeyItem(key, value);
  return 1;
}

void* SimReaper::GetFunc(const char* name) {
  SimReaper* reaper = gCurrent.load();
  if (reaper == nullptr || name == nullptr) {
    return nullptr;
  }
  reaper->fLookups.emplace_back(name);
  const std::string_view wanted(name);
  if (reaper->fOptions.Hidden.contains(wanted) || !IsKnownFunction(wanted)) {
    return nullptr;
  }
  ++reaper->fAnswered;
  struct Modelled {
    const char* name;
    void* function;
  };
  const Modelled modelled[] = {
      {"GetExePath", AsFunction(&SimReaper::GetExePath)},
      {"plugin_getapi", AsFunction(&SimReaper::PluginGetApi)},
      {"GetResourcePath", AsFunction(&SimReaper::GetResourcePath)},
      {"ShowMessageBox", AsFunction(&SimReaper::ShowMessageBox)},
      {"GetMainHwnd", AsFunction(&SimReaper::GetMainHwnd)},
      {"guidToString", AsFunction(&GuidToText)},
      {"stringToGuid", AsFunction(&TextToGuid)},
      {"kbd_formatKeyName", AsFunction(&FormatKeyNameText)},
      {"GetUserInputs", AsFunction(&SimReaper::GetUserInputs)},
      {"TrackCtl_SetToolTip", AsFunction(&SimReaper::TrackCtlSetToolTip)},
      {"kbd_translateAccelerator", AsFunction(&SimReaper::TranslateAccelerator)},
      {"SectionFromUniqueID", AsFunction(&SimReaper::SectionFromUniqueID)},
      {"plugin_register", AsFunction(&SimReaper::Register)},
      {"Main_OnCommand", AsFunction(&MainOnCommand)},
      {"Main_OnCommandEx", AsFunction(&MainOnCommandEx)},
      {"KBD_OnMainActionEx", AsFunction(&KbdOnMainActionEx)},
  };
  for (const Modelled& m : modelled) {
    if (wanted == m.name) {
      return m.function;
    }
  }
  if (void* function = TempoFunction(wanted)) {
    return function;
  }
  if (void* function = MarkerFunction(wanted)) {
    return function;
  }
  if (void* function = TimingFunction(wanted)) {
    return function;
  }
  if (void* function = FxFunction(wanted)) {
    return function;
  }
  if (void* function = EnvelopeFunction(wanted)) {
    return function;
  }
  if (void* function = SendFunction(wanted)) {
    return function;
  }
  if (void* function = TakeMarkerFunction(wanted)) {
    return function;
  }
  if (void* function = PlaybackFunction(wanted)) {
    return function;
  }
  if (void* function = ModelFunction(wanted)) {
    return function;
  }
  if (void* function = ActionFunction(wanted)) {
    return function;
  }
  if (void* function = KeyFunction(wanted)) {
    return function;
  }
  if (void* function = MidiFunction(wanted)) {
    return function;
  }
  if (void* function = MidiEditorFunction(wanted)) {
    return function;
  }
  if (void* function = EngineFunction(wanted)) {
    return function;
  }
  if (void* function = SourceFunction(wanted)) {
    return function;
  }
  return AsFunction(&NeutralFunction);
}

const char* SimReaper::GetExePath() {
  SimReaper* reaper = gCurrent.load();
  return reaper != nullptr ? reaper->fOptions.ExePath.c_str() : "";
}

void* SimReaper::PluginGetApi(const char* name) {
  SimReaper* reaper = gCurrent.load();
  if (reaper == nullptr || name == nullptr) {
    return nullptr;
  }
  if (std::string_view(name) == ext::HostAudioOutputFunction) {
    return AsFunction(&SimReaper::HostAudioOutput);
  }
  if (std::string_view(name) == ext::HostUpdateCheckFunction) {
    return AsFunction(&SimReaper::HostUpdateCheck);
  }
  return reaper->Registered("API_" + std::string(name));
}

platform::AudioOutput* SimReaper::HostAudioOutput() {
  // No devices: the inspector opens nothing and its beeps are skipped.
  class Silent final : public platform::AudioOutput {
  public:
    std::vector<std::string> DeviceNames() override { return {}; }
    std::unique_ptr<platform::WaveOutDevice> Open(int, const platform::WaveFormat&) override {
      return nullptr;
    }
  };
  static Silent silent;
  SimReaper* reaper = gCurrent.load();
  return reaper != nullptr && reaper->fAudio != nullptr ? reaper->fAudio : &silent;
}

void SimReaper::HostUpdateCheck(const char* request) {
  if (SimReaper* reaper = gCurrent.load(); reaper != nullptr) {
    reaper->fUpdateChecks.emplace_back(request != nullptr ? request : "");
  }
}

const char* SimReaper::GetResourcePath() {
  SimReaper* reaper = gCurrent.load();
  return reaper != nullptr ? reaper->fOptions.ResourcePath.c_str() : "";
}

int SimReaper::ShowMessageBox(const char* text, const char* caption, int type) {
  SimReaper* reaper = gCurrent.load();
  return platform::Windows().ShowMessageBox(
      reaper != nullptr ? reaper->fMainWindow : nullptr, text != nullptr ? text : "",
      caption != nullptr ? caption : "", static_cast<unsigned>(type));
}

platform::Hwnd SimReaper::GetMainHwnd() {
  SimReaper* reaper = gCurrent.load();
  return reaper != nullptr ? reaper->fMainWindow : nullptr;
}

void SimReaper::QueueUserInputsAnswer(std::optional<std::string> answer) {
  fUserInputsAnswers.push_back(std::move(answer));
}

bool SimReaper::GetUserInputs(const char* title, int fields, const char* captions, char* values,
                              int valuesSize) {
  SimReaper* reaper = gCurrent.load();
  if (reaper == nullptr || values == nullptr || valuesSize <= 0) {
    return false;
  }
  reaper->fUserInputs.push_back({title != nullptr ? title : "", fields,
                                 captions != nullptr ? captions : "",
                                 std::string(values, strnlen(values, valuesSize))});
  if (reaper->fUserInputsAnswers.empty()) {
    return true;
  }
  const std::optional<std::string> answer = std::move(reaper->fUserInputsAnswers.front());
  reaper->fUserInputsAnswers.pop_front();
  if (!answer) {
    return false;
  }
  const std::size_t length = std::min(answer->size(), static_cast<std::size_t>(valuesSize - 1));
  std::memcpy(values, answer->data(), length);
  values[length] = '\0';
  return true;
}

void SimReaper::TrackCtlSetToolTip(const char* text, int, int, bool) {
  if (SimReaper* reaper = gCurrent.load()) {
    reaper->fTooltips.emplace_back(text != nullptr ? text : "");
  }
}

namespace {

// REAPER's own shortcuts of its main section that the simulation knows (a key without
// modifiers), and what their actions do to the current project.
struct Shortcut {
  int VirtualKey;
  int Command;
};
constexpr Shortcut MainShortcuts[] = {
    {0x20, 40044}, // Space: Transport: Play/stop
    {0x24, 40042}, // Home: Transport: Go to start of project
};

// The main section's record: REAPER hands out its address, which only this simulation reads.
ext::KbdSectionInfo* MainSection() {
  static int section = 0;
  return reinterpret_cast<ext::KbdSectionInfo*>(&section);
}

// The unique id a key-section record starts with; the main section's record and null are 0.
int SectionUniqueId(const ext::KbdSectionInfo* section) {
  return section != nullptr ? *reinterpret_cast<const int*>(section) : MainSectionId;
}

// The main section, its sixteen alternatives and the recording section run main actions.
bool IsMainLike(int id) {
  return id == MainSectionId || (id >= 1 && id <= 16) || id == 100;
}

// The start of REAPER's key-section record as an extension fills it for a section of its own.
struct RegisteredSectionRecord {
  std::int32_t uniqueID;
  const char* name;
  void* action_list;
  std::int32_t action_list_cnt;
  void* def_keys;
  std::int32_t def_keys_cnt;
  bool (*onAction)(int cmd, int val, int valhw, int relmode, platform::Hwnd hwnd);
};

bool ModifierDown() {
  for (const int key : {VkShift, VkControl, VkMenu}) {
    if (platform::Windows().GetKeyState(key) < 0) {
      return true;
    }
  }
  return false;
}

void RunOwnAction(int command) {
  SimProject& project = Session().CurrentProject();
  switch (command) {
  case 40044:
    if (project.PlayState != 0) {
      StopProject(project);
    } else {
      PlayProject(project);
    }
    return;
  case 40042:
    project.SetHeaderValue("CURSOR", 1, 0, "CURSOR 0");
    return;
  case 40769: // unselect all tracks, items and envelope points (the points: not modelled)
    for (const auto& track : project.Tracks) {
      track->SetInfo("I_SELECTED", 0);
      for (const auto& item : track->Items) {
        item->SetInfo("B_UISEL", 0);
      }
    }
    return;
  default:
    RunTrackNavigation(command);
    return;
  }
}

} // namespace

void SimReaper::RunAction(int command) {
  bool taken = false;
  if (auto hook = reinterpret_cast<ext::THookCommandProc>(Registered("hookcommand"))) {
    taken = hook(command, 0);
  }
  if (auto hook = reinterpret_cast<ext::THookCommand2Proc>(Registered("hookcommand2"));
      hook != nullptr && !taken) {
    taken = hook(MainSection(), command, 0, 0, 0, fMainWindow);
  }
  fActionsRun.push_back({command, taken});
  if (!taken) {
    RunOwnAction(command);
  }
}

void SimReaper::RunSectionAction(ext::KbdSectionInfo* section, int command, platform::Hwnd hwnd) {
  const int id = SectionUniqueId(section);
  if (IsMainLike(id)) {
    RunAction(command);
    return;
  }
  bool taken = false;
  if (auto hook = reinterpret_cast<ext::THookCommand2Proc>(Registered("hookcommand2"))) {
    taken = hook(section, command, 0, 0, 0, hwnd);
  }
  // A section an extension registered calls back into it for the actions no hook took.
  if (!taken && section != nullptr && RegisteredKeySection(id) == section) {
    const auto* record = reinterpret_cast<const RegisteredSectionRecord*>(section);
    if (record->onAction != nullptr) {
      taken = record->onAction(command, 0, 0, 0, hwnd);
    }
  }
  fActionsRun.push_back({command, taken, id});
}

// As REAPER translates: a key-down (or a system key-down) bound in the section, with exactly the
// modifiers held, runs its action there and counts as processed; the main section also knows
// REAPER's own shortcuts. Key-ups and unbound keys are left to the window.
int SimReaper::TranslateAccelerator(platform::Hwnd hwnd, ext::TMsg* msg,
                                    ext::KbdSectionInfo* section) {
  SimReaper* reaper = gCurrent.load();
  if (reaper == nullptr || msg == nullptr ||
      (msg->message != platform::WmKeyDown && msg->message != platform::WmSysKeyDown)) {
    return 0;
  }
  const int id = SectionUniqueId(section);
  const int key = static_cast<int>(msg->wParam & 0xFF);
  int command = 0;
  if (const SimKeyboard* keyboard = SimKeyboard::Current()) {
    command = keyboard->BoundAction(key, id);
  }
  if (command == 0 && id == MainSectionId && !ModifierDown()) {
    for (const Shortcut& shortcut : MainShortcuts) {
      if (shortcut.VirtualKey == key) {
        command = shortcut.Command;
        break;
      }
    }
  }
  if (command == 0) {
    return 0;
  }
  reaper->RunSectionAction(section, command, hwnd);
  return 1;
}

ext::KbdSectionInfo* SimReaper::SectionFromUniqueID(int uniqueID) {
  if (uniqueID == 0) {
    return MainSection();
  }
  ext::KbdSectionInfo* section = ActionSection(uniqueID);
  return section != nullptr ? section : RegisteredKeySection(uniqueID);
}

} // namespace qev::sim
