// The process's choice of display backend and its start and end. Each library that carries the
// control layer keeps its own record of the choice; the backend module they load is one per
// process and counts its users.
#include "platform/ui/backend.h"

#include "platform/dynlib.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qev::platform::ui {

// Where the build's display module is; empty when the build has none (Windows).
std::string DisplayModulePath();
// The backend built into the library where the system has its own display (Windows): whether the
// build has one, its start (null with the reason when it cannot) and its end.
bool SystemBackendBuilt();
UiBackend* StartSystemBackend(std::string* error);
void StopSystemBackend();

namespace {

struct BackendState {
  std::mutex lock;
  bool chosen = false;
  BackendChoice choice = BackendChoice::Automatic;
  bool started = false;
  bool system = false; // the backend is the one built in
  UiBackend* backend = nullptr;
  std::unique_ptr<DynamicLibrary> module;
  std::string error;
};

BackendState& State() {
  static BackendState state;
  return state;
}

BackendChoice ChoiceFromEnvironment() {
  const char* asked = std::getenv("QEV_UI_BACKEND");
  const std::string value = asked != nullptr ? asked : "";
  if (value == "headless") {
    return BackendChoice::Headless;
  }
  if (value == "qt") {
    return BackendChoice::Qt;
  }
  if (value == "win32") {
    return BackendChoice::Win32;
  }
  return BackendChoice::Automatic;
}

// Under the state's lock.
void StartLocked(BackendState& state) {
  state.started = true;
  if (!state.chosen) {
    state.choice = ChoiceFromEnvironment();
    state.chosen = true;
  }
  if (state.choice == BackendChoice::Headless) {
    return;
  }
  if (state.choice == BackendChoice::Win32 ||
      (state.choice == BackendChoice::Automatic && SystemBackendBuilt())) {
    std::string error;
    state.backend = StartSystemBackend(&error);
    state.system = state.backend != nullptr;
    if (state.backend == nullptr) {
      state.error = "the display backend did not start: " + error;
    }
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const bool haveDisplay = display != nullptr && *display != '\0';
  if (state.choice == BackendChoice::Automatic && !haveDisplay) {
    return;
  }
  const std::string path = DisplayModulePath();
  if (path.empty()) {
    state.error = "this build has no display backend";
    return;
  }
  std::string error;
  // Qt's libraries do not survive being unloaded and loaded again in one process, so the module
  // stays; what our libraries must not leave behind are live objects, which StopBackend frees.
  state.module = DynamicLibrary::LoadResident(path, &error);
  if (!state.module) {
    state.error = "the display backend cannot be loaded: " + error;
    return;
  }
  const auto entry = state.module->Function<BackendEntry>(BackendEntryName);
  if (entry == nullptr) {
    state.error = "the display backend has no entry point";
    state.module.reset();
    return;
  }
  state.backend = entry(&error);
  if (state.backend == nullptr) {
    state.error = "the display backend did not start: " + error;
    state.module.reset();
  }
}

} // namespace

UiBackend* ActiveBackend() {
  BackendState& state = State();
  std::lock_guard lock(state.lock);
  if (!state.started) {
    StartLocked(state);
  }
  return state.backend;
}

namespace {
std::atomic<std::size_t> gHeadlessBeeps{0};
}

void SystemBeep() {
  if (UiBackend* display = ActiveBackend()) {
    display->Beep();
    return;
  }
  ++gHeadlessBeeps;
}

std::size_t HeadlessBeeps() {
  return gHeadlessBeeps.load();
}

std::string BackendError() {
  BackendState& state = State();
  std::lock_guard lock(state.lock);
  return state.error;
}

bool ChooseBackend(BackendChoice choice) {
  BackendState& state = State();
  std::lock_guard lock(state.lock);
  if (state.backend != nullptr) {
    return false;
  }
  state.choice = choice;
  state.chosen = true;
  state.started = false;
  state.error.clear();
  return true;
}

void StopBackend() {
  BackendState& state = State();
  std::lock_guard lock(state.lock);
  if (state.backend != nullptr && state.system) {
    StopSystemBackend();
  } else if (state.backend != nullptr && state.module) {
    if (const auto exit = state.module->Function<BackendExit>(BackendExitName)) {
      exit();
    }
  }
  state.backend = nullptr;
  state.system = false;
  state.module.reset();
  state.started = false;
}

} // namespace qev::platform::ui
