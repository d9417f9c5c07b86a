// The key section of the virtual dialogs: its algorithms (read under the inline MIDI editor's
// definitions name) and the main section's utility commands it shares.
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.log.h"
#include "platform/files.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qev::ext {

namespace {

// Shared from the main section, in this order.
constexpr std::string_view SharedCommands[] = {"QEV_COPY_KEYCHAIN", "QEV_SLEEP", "QEV_SAY",
                                               "QEV_CALL_CUSTOM"};

TCommand* OwnCommandNamed(const TSection& section, std::string_view name) {
  for (int i = 0; i < section.Count(); ++i) {
    TCommand& command = section.Command(i);
    if (command.Own() && command.Source() == nullptr && command.Name() == name) {
      return &command;
    }
  }
  return nullptr;
}

} // namespace

void BuildSectionVirtualDialogs(bool registerPass, TSectionList* building,
                                TSourceContext* context) {
  if (registerPass || building == nullptr) {
    TSection* dialogs = sections::VirtualDialogs(false);
    const TSection* main = sections::Main(false);
    if (dialogs == nullptr || main == nullptr) {
      return;
    }
    for (const std::string_view name : SharedCommands) {
      (void)dialogs->ShareCommand(OwnCommandNamed(*main, name));
    }
    return;
  }
  // REAPER's section was registered on REAPER's thread before the compile began.
  TSection* section =
      TSection::Create("SectionVirtualDialogs", VirtualDialogsSectionId, "vd", *building);
  if (section == nullptr) {
    writelog("the virtual dialogs' key section is not registered with REAPER; its algorithms "
             "are not loaded");
    return;
  }
  if (context != nullptr) {
    TSectionSources sources(*context, section->UniqueId(), section);
    sources.LoadDefinitions("minline", "virtualdialogs");
    sources.LoadCyclicSwitchings("virtualdialogs");
    sources.LoadMultipressing("virtualdialogs");
    sources.LoadKeychains("virtualdialogs");
  }
}

void LoadEtcFolders(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (registerPass || building == nullptr || context == nullptr) {
    return;
  }
  const auto dialogs = std::find_if(building->begin(), building->end(), [](const TSection* s) {
    return s->objectName() == "SectionVirtualDialogs";
  });
  const TSection* section = dialogs != building->end() ? *dialogs : nullptr;
  const std::string etc = platform::JoinPath(context->Multipressing, "etc");
  // Each folder N holds the lists and chains of the section scripts reach as sections("N").
  for (const auto& entry : ListFolderNoCase(etc)) {
    std::error_code error;
    if (!entry.is_directory(error)) {
      continue;
    }
    const std::string name = FromFsPath(entry.path().filename());
    TSectionSources sources(
        *context, section != nullptr ? section->UniqueId() : VirtualDialogsSectionId, section);
    sources.LoadMultipressing(name, etc);
    sources.LoadKeychains(name, etc);
  }
}

} // namespace qev::ext
