// Commands: their names, their registration with REAPER and its undoing, their texts and toggle
// states.
#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"

#include <algorithm>

namespace qev::ext {

// Holds the life of a command, from its name and REAPER id to the removal of both. The Create
// functions build the name, obtain or take over an id, set text and toggle state, and append the
// command to its section; Register announces it to REAPER, and the destructor takes back what was
// registered. Flags set on the way record which registrations were made. A copy keeps a pointer to
// its source and passes toggle questions on to it. CommandState is shared by all commands and
// holds the id range, the top-level flag and pointers to particular commands.
TCommandState CommandState;

namespace {

std::string WithoutPercentD(std::string text) {
  // Only a placeholder with a space on both sides goes: "Move %d items" becomes "Move items",
  // while a "%d" at the end of the text stays.
  ReplaceAll(text, " %d ", " ");
  return text;
}

// A name given to a section with a prefix: "QEV_X" and "_QEV_X" become "QEV_<P>_X", "_X" and
// "X" become "<P>_X".
std::string AdaptToPrefix(std::string_view name, std::string_view prefix) {
  if (prefix.empty()) {
    return std::string(name);
  }
  const std::string p = UpperCaseAscii(prefix);
  if (name.starts_with("QEV_")) {
    return "QEV_" + p + "_" + std::string(name.substr(4));
  }
  // Tested before the bare underscore, which would otherwise turn "_QEV_X" with prefix "vd" into
  // "VD_QEV_X" instead of "QEV_VD_X".
  if (name.starts_with("_QEV_")) {
    return "QEV_" + p + "_" + std::string(name.substr(5));
  }
  if (name.starts_with("_")) {
    return p + "_" + std::string(name.substr(1));
  }
  return p + "_" + std::string(name);
}

// Clears each listed global pointer that still refers to a command being destroyed. A new pointer
// of this kind in CommandState or Press has to be added to the list, or it would dangle after a
// publish.
void ForgetPressReferences(const TCommand* command) {
  for (TCommand** reference :
       {&CommandState.QevEnabledCommand, &CommandState.TrainingModeCommand,
        &CommandState.HookAlgorithmCommand, &CommandState.CopyKeychainCommand,
        &CommandState.ReloadAlgorithmsCommand, &CommandState.VirtualDialogsCommand,
        &CommandState.ScreenreaderEnabledCommand, &CommandState.CallCustomCommand,
        &CommandState.SleepCommand, &CommandState.SayCommand, &CommandState.HelpCommand,
        &CommandState.PublishAlgorithmsCommand, &CommandState.MultiselectModeCommand,
        &CommandState.ChordModeCommand, &CommandState.PreviewModeCommand,
        &CommandState.PreviewShortModeCommand, &Press.MultipressCommand, &Press.KeychainCommand,
        &Press.LastKeyCommand}) {
    if (*reference == command) {
      *reference = nullptr;
    }
  }
}

} // namespace

TCommand::TCommand(TSection& owner, std::string name) : fOwner(owner), fName(std::move(name)) {
  // A substring test, so names with a section prefix, such as "QEV_VD_COPY_KEYCHAIN", count too.
  fCopiesKeychain = fName.find("COPY_KEYCHAIN") != std::string::npos;
}

TCommand::~TCommand() {
  ForgetPressReferences(this);
  CyclicList.clear();
  MultipressList.clear();
  // Commands from CreateFromIDs never pass through Register, so nothing is taken back from REAPER
  // for them.
  if (fRegistered) {
    // Uses the text saved at registration, because Desc() may have filled fDesc since.
    TCustomActionRecord record{fOwner.UniqueId(), fName.c_str(), fRegisteredDesc.c_str(), nullptr};
    if (fRegisteredCustomAction) {
      reaper_calls::PluginRegister("-custom_action", &record);
    }
    // Not set for a copy that shares its source's id; that id's name is not the copy's to give
    // back.
    if (fRegisteredCommandId) {
      reaper_calls::PluginRegister("-command_id", const_cast<char*>(fName.c_str()));
    }
  }
  // Keychains can outlive the command, so their pointers to it are cleared. The section itself
  // must still exist here.
  for (TSection::TKeychainEntry& entry : fOwner.fKeychains) {
    if (entry.Chain && entry.Chain->Command == this) {
      entry.Chain->Command = nullptr;
    }
  }
  fOwner.Remove(this);
}

void TCommand::Register(bool widenRange, bool usable) {
  // The range spans the ids seen so far. Publishing resets it to 2147483647 and 0, so a first id
  // of 53000 sets both ends, and 53010 then moves only the upper one.
  if (widenRange && ID != 0) {
    CommandState.OwnIdLow = std::min(CommandState.OwnIdLow, ID);
    CommandState.OwnIdHigh = std::max(CommandState.OwnIdHigh, ID);
  }
  if (ID == 0) {
    fHasToggle = false;
  }
  // Set even when the action is not usable, so that the destructor still gives back the id's name.
  fRegistered = true;
  fRegisteredDesc = fDesc;
  if (usable) {
    TCustomActionRecord record{fOwner.UniqueId(), fName.c_str(), fRegisteredDesc.c_str(), nullptr};
    reaper_calls::PluginRegister("custom_action", &record);
    fRegisteredCustomAction = true;
  }
}

TCommand* TCommand::Create(TSection& owner, std::string_view name, std::string_view caption,
                           std::string_view kind, int toggleState, TCommandExecuteEvent handler) {
  // Assembled as QEV, section prefix, kind and name: prefix "vd", kind "cycle" and name "x" give
  // "QEV_VD_CYCLE_X". Empty parts are left out.
  std::string full = "QEV_";
  if (!owner.prefix().empty()) {
    full += UpperCaseAscii(owner.prefix()) + "_";
  }
  if (!kind.empty()) {
    full += UpperCaseAscii(kind) + "_";
  }
  full += UpperCaseAscii(name);
  auto* command = new TCommand(owner, std::move(full));
  command->fOwn = true;
  command->OnExecute = std::move(handler);
  command->ID =
      reaper_calls::PluginRegister("command_id", const_cast<char*>(command->fName.c_str()));
  command->fRegisteredCommandId = true;
  const std::string actionPrefix = LoadedLangText("_app_action_prefix");
  if (!caption.empty()) {
    command->fDesc = actionPrefix + ": " + std::string(caption);
  } else if (kind.empty()) {
    command->fDesc =
        actionPrefix + ": " + WithoutPercentD(LoadedLangText("_app_" + std::string(name)));
  } else {
    command->fDesc = actionPrefix + " (" + LoadedLangText("_app_" + std::string(kind)) +
                     "): " + WithoutPercentD(LoadedLangText("_app_" + std::string(name)));
  }
  command->fToggleState = toggleState;
  // A negative state, such as the -1 passed by CreateCycle, means the command has no toggle.
  command->fHasToggle = toggleState >= 0;
  command->Register(true, command->ID != 0);
  owner.Append(command);
  return command;
}

TCommand* TCommand::CreateAction(TSection& owner, std::string_view name, std::string_view caption,
                                 int toggleState, TCommandExecuteEvent handler) {
  // Unlike Create, this takes the name as given, changed only by the section's prefix, and the
  // caption without the action prefix.
  auto* command = new TCommand(owner, AdaptToPrefix(name, owner.prefix()));
  command->fOwn = true;
  command->OnExecute = std::move(handler);
  command->ID =
      reaper_calls::PluginRegister("command_id", const_cast<char*>(command->fName.c_str()));
  command->fRegisteredCommandId = true;
  command->fDesc = WithoutPercentD(std::string(caption));
  command->fToggleState = toggleState;
  command->fHasToggle = toggleState >= 0;
  command->Register(true, command->ID > 0);
  owner.Append(command);
  return command;
}

TCommand* TCommand::CreateCycle(TSection& owner, std::string_view name, std::string_view kind,
                                TCommandExecuteEvent handler) {
  // The empty caption makes Create look the text up by name and put the kind's text in brackets.
  return Create(owner, name, {}, kind, -1, std::move(handler));
}

TCommand* TCommand::CreateFromIDs(TSection& owner, TCommandExecuteEvent handler, std::int32_t id) {
  // Stands for an action that already has an id. The text stays empty until Desc() asks REAPER for
  // it.
  auto* command = new TCommand(owner, "#" + std::to_string(id));
  command->ID = id;
  command->OnExecute = std::move(handler);
  command->fHasToggle = reaper_calls::GetToggleCommandStateEx(owner.UniqueId(), id) >= 0;
  owner.Append(command);
  return command;
}

TCommand* TCommand::CreateCopy(TSection& owner, TCommand& source) {
  auto* command = new TCommand(owner, AdaptToPrefix(source.fName, owner.prefix()));
  // The pointer is followed by the toggle methods, so the source must outlive the copy.
  command->fSource = &source;
  command->fOwn = source.fOwn;
  command->OnExecute = source.OnExecute;
  command->fActionReference = source.fActionReference;
  // With a prefix the copy's name differs from the source's and needs an id of its own; without
  // one, both share the source's id.
  if (!owner.prefix().empty()) {
    command->ID =
        reaper_calls::PluginRegister("command_id", const_cast<char*>(command->fName.c_str()));
    command->fRegisteredCommandId = true;
  } else {
    command->ID = source.ID;
  }
  command->fDesc = source.fDesc;
  command->fToggleState = source.fToggleState;
  command->fHasToggle = source.fHasToggle;
  // A copy's id does not widen the range of own ids.
  command->Register(false, true);
  command->fHasToggle = source.fHasToggle && command->ID != 0;
  owner.Append(command);
  return command;
}

bool TCommand::execute(bool gag) {
  const bool topLevel = CommandState.TopLevel;
  // A gagged run, and whatever it starts in turn, does not count as top level. The guard below
  // puts the old value back on every way out, exceptions included.
  CommandState.TopLevel = topLevel && !gag;
  struct TRestore {
    bool Value;
    ~TRestore() { CommandState.TopLevel = Value; }
  } restore{topLevel};
  return fOwner.CommandExecute(ID, false, &fOwner, val, valhw, relmode, gag);
}

std::string TCommand::Desc() {
  // Fetched on first use and kept; while REAPER gives an empty text, each call asks again.
  if (fDesc.empty()) {
    fDesc = std::string(reaper_calls::ActionText(ID, fOwner.info()));
  }
  return Trim(fDesc);
}

std::string TCommand::ShortDesc() const {
  return StripActionPrefix(const_cast<TCommand*>(this)->Desc());
}

std::string TCommand::ToggleDesc() const {
  std::string text = ShortDesc();
  for (const std::string& word : Explode("|", LoadedLangText("_app_remove_from_toggle"))) {
    // An empty word would be found at position 0 and erase nothing, so the loop below would never
    // end.
    if (word.empty()) {
      continue;
    }
    // Removes every occurrence, searching from the start each time because the trim shifts
    // positions. With the word "toggle", "toggle mute" becomes "mute".
    for (std::size_t at = FindTextAscii(text, word); at != std::string::npos;
         at = FindTextAscii(text, word)) {
      text.erase(at, word.size());
      text = Trim(text);
    }
  }
  return text;
}

std::string TCommand::shortCut() const {
  return reaper_calls::CommandShortcut(ID, fOwner.info());
}

std::vector<std::int32_t> TCommand::variants() const {
  std::vector<std::int32_t> ids;
  for (const TPatternStep& step : MultipressList) {
    ids.push_back(step.Id);
  }
  return ids;
}

bool TCommand::isToggled() const {
  if (fSource != nullptr) {
    return fSource->isToggled();
  }
  return fToggleState >= 0;
}

bool TCommand::Toggle() const {
  if (fSource != nullptr) {
    return fSource->Toggle();
  }
  // For a command that is not own, REAPER holds the state, so it is read afresh and stored. Both 0
  // and -1 come out as false.
  if (!fOwn) {
    fToggleState = reaper_calls::GetToggleCommandStateEx(fOwner.UniqueId(), ID);
  }
  return fToggleState > 0;
}

void TCommand::SetToggle(bool on) {
  if (fSource != nullptr) {
    fSource->SetToggle(on);
    return;
  }
  const int state = on ? 1 : 0;
  // If REAPER refuses the change, the stored state stays as it was. An own command's state is only
  // stored here.
  if (!fOwn && !reaper_calls::SetToggleCommandState(fOwner.UniqueId(), ID, state)) {
    return;
  }
  fToggleState = state;
}

int TCommand::GetToggleState() const {
  // Gives the stored number, -1 included, without asking REAPER as Toggle() does.
  return fSource != nullptr ? fSource->GetToggleState() : fToggleState;
}

} // namespace qev::ext
