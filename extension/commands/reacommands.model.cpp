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
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/modelbase.h"
#include "extension/model/peakwatch.h"
#include "extension/model/reaprojects.h"
#include "extension/model/ureaper.h"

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
  ConnectMainMenu();
  // The MIDI editor state fills its own seams (the editor take's ticks, releases).
  MidiEditor::SetDefaults();
  MidiEditor::Initialize();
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
