// Where the command system joins the object model below it to the services the model may not
// call itself: the project's timing for spoken positions, speech of a time selection, the Shift
// key and the current profile's switches; and the MIDI editor state's start and end.
#include "extension/commands/reacommands.h"

#include "extension/commands/reamenus.route.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.log.h"
#include "extension/host/profiles.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/modelbase.h"
#include "extension/model/peakwatch.h"
#include "extension/model/reaprojects.h"
#include "extension/model/ureaper.h"
#include "platform/win.h"

#include <string_view>
#include <vector>

namespace qev::ext {

namespace {

// A handle the model does not hold yet, or none, stands for the active project, as it does for
// REAPER.
TProjectTiming TimingOfProject(ReaProject* handle) {
  TProject* project = handle != nullptr ? reaper::FindProject(handle) : nullptr;
  if (project == nullptr) {
    project = reaper::activeProject();
  }
  if (project == nullptr) {
    return {};
  }
  return {project->TimeUnit(), project->measureOffset(), project->numTicks()};
}

// The model's REAPER actions run in a published key section as the seams say: through the
// section's CommandExecute with the pass-to-hook flag, so that REAPER's own action runs even where
// an algorithm overrides it. Before the first compile is in force there is no section to run in.
void ExecuteInSection(std::string_view objectName, int command) {
  if (TSection* section = sections::ByName(objectName, true)) {
    (void)section->CommandExecute(command, true, nullptr, -1, -1, -1, true);
  }
}

int SectionToggleState(std::string_view objectName, int command) {
  const TSection* section = sections::ByName(objectName, true);
  return section != nullptr ? section->getToggleState(command) : -1;
}

// A pop-up menu of the texts at the screen's top left, owned by REAPER's main window.
int ChooseFromPopupMenu(const std::vector<std::string>& texts) {
  platform::WindowSystem& windows = platform::Windows();
  const platform::MenuHandle menu = windows.CreatePopupMenu();
  if (menu == nullptr) {
    return 0;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    (void)windows.InsertMenuItemAt(menu, -1,
                                   platform::MenuItem{texts[i], static_cast<std::uint32_t>(i + 1)});
  }
  const std::uint32_t chosen = windows.TrackPopupMenu(menu, 10, 10, MainHwnd);
  (void)windows.DestroyMenu(menu);
  return chosen <= texts.size() ? static_cast<int>(chosen) : 0;
}

} // namespace

bool CurrentProfileFlag(std::string_view section, std::string_view key) {
  if (!profile || !profile->SectionExists(section)) {
    return false;
  }
  const TConfigParam* param = profile->Sections(section).ParamByName(key);
  return param != nullptr && ValueAsBool(param->Value());
}

void ConnectModelServices() {
  ProjectTiming = &TimingOfProject;
  ModelServices.ShiftPressed = &keyshiftPressed;
  ModelServices.ProfileFlag = &CurrentProfileFlag;
  ModelServices.TrainingMode = [] { return CommandState.TrainingMode; };
  ModelServices.MultiselectMode = [] { return CommandState.MultiselectMode; };
  ModelServices.CurrentKeymap = [] { return TSectionCommon::IndexToNameKeymap(-1); };
  ModelServices.CurrentKeymapPath = [] { return TSectionCommon::GetKeymapPath(-1, false); };
  // The scripts' reaper.LoadKeymap saves the user's own lines first.
  ModelServices.LoadKeymapFiles = [](const std::string& resources,
                                     const std::string& configurations, const std::string& keymap) {
    const TKeymapOutcome outcome = LoadKeymapFiles(resources, configurations, keymap, true);
    if (!outcome.Error.empty()) {
      writelog("LoadKeymap: " + outcome.Error);
    }
    return outcome.Value;
  };
  ModelServices.AddInitializedEvent = [](std::function<void()> handler) {
    (void)TSectionCommon::AddInitializedEvent(std::move(handler));
  };
  ModelServices.SayTimeSelection = [](double length, double offset) {
    say::length(length, offset, tuDefault, false, true, false);
  };
  ModelServices.ExecuteMainAction = [](int command) { ExecuteInSection("sectionMain", command); };
  ModelServices.ExecuteMidiEditorAction = [](int command) {
    ExecuteInSection("sectionMidiEditor", command);
  };
  ModelServices.MidiEditorToggleState = [](int command) {
    return SectionToggleState("sectionMidiEditor", command);
  };
  ModelServices.ChooseFromMenu = &ChooseFromPopupMenu;
  ModelServices.EnableDeveloperMode = [] { DeveloperMode = true; };
  ConnectMainMenu();
  // The MIDI editor state fills its own seams (the editor take's ticks, releases) on the start
  // timer's first tick (MidiEditor::Initialize).
  InitializePlayAlong();
}

void DisconnectModelServices() {
  FinalizePlayAlong();
  MidiEditor::Finalize();
  ProjectTiming = &NoProjectTiming;
  ModelServices = TModelServices{};
  reaper::Finalize();
}

} // namespace qev::ext
