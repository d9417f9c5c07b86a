// The key section of the virtual dialogs: its algorithms (read under the inline MIDI editor's
// definitions name) and the main section's utility commands it shares.
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"

namespace qev::ext {

namespace {

constexpr std::uint32_t VirtualDialogsSectionId = 43734;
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

void BuildSectionVirtualDialogs(bool registerPass, TSourceContext* context) {
  if (registerPass) {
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
  TSection* section = TSection::Create("SectionVirtualDialogs", VirtualDialogsSectionId, "vd");
  if (context != nullptr && section != nullptr) {
    TSectionSources sources(*context, section->UniqueId(), section);
    sources.LoadDefinitions("minline", "virtualdialogs");
    sources.LoadCyclicSwitchings("virtualdialogs");
    sources.LoadMultipressing("virtualdialogs");
    sources.LoadKeychains("virtualdialogs");
  }
}

} // namespace qev::ext
