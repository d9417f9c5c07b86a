// REAPER's command hooks and the routine they share, and the runs of commands by id within a
// section: what the extension takes, what it hands back to REAPER, and what it holds back for the
// press patterns.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reamenus.route.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.keys.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.h"
#include "extension/model/actioncounter.h"

#include <algorithm>
#include <exception>

namespace qev::ext {

namespace {

// REAPER's key sections of the MIDI editor and its event list.
constexpr std::int32_t MidiEditorSectionId = 32060;
constexpr std::int32_t MidiEventListSectionId = 32061;

// False while no configuration is loaded or it has no "main" section; both are checked first, so
// the parameter is looked up only in a section that exists.
bool ScreenreaderEnabled() {
  if (!conf || !conf->SectionExists("main")) {
    return false;
  }
  const TConfigParam* param = conf->Sections("main").ParamByName("screenreader_enabled");
  return param != nullptr && ValueAsBool(param->Value());
}

void PleaseWait() {
  if (ScreenreaderEnabled()) {
    Beep();
  }
  say::text(LoadedLangText("_app_please_wait"));
}

// Needs both the flag and a published set of algorithms. The acquire loads keep the reads that
// follow from being ordered ahead of these checks, so a caller that gets true may go on to use the
// command state.
bool Ready() {
  return CommandState.AlgorithmsReady.load(std::memory_order_acquire) &&
         CommandState.PublishedAlgorithms.load(std::memory_order_acquire) != nullptr;
}

bool InOwnRange(std::int32_t id) {
  return id >= CommandState.OwnIdLow && id <= CommandState.OwnIdHigh;
}

// An id in this list is left to REAPER: DispatchCommand returns false for it. The list may hold
// the same id several times, once for each nested run.
bool InPassList(std::int32_t id) {
  return std::find(CommandState.PassList.begin(), CommandState.PassList.end(), id) !=
         CommandState.PassList.end();
}

// Removal takes the first entry only: nested runs of the same id each took one.
void RemoveFromPassList(std::int32_t id) {
  const auto found = std::find(CommandState.PassList.begin(), CommandState.PassList.end(), id);
  if (found != CommandState.PassList.end()) {
    CommandState.PassList.erase(found);
  }
}

// The developer hook's own switches keep working while it intercepts everything else.
bool HookIntercepts(std::int32_t id) {
  if (!CommandState.HookAlgorithmMode) {
    return false;
  }
  // Matched as a part of the name, so a prefix does not matter. An id with an empty name is
  // intercepted, as neither text is found in it.
  const std::string name = CommandIdToName(id, nullptr);
  return name.find("HOOK_ALGORITHM") == std::string::npos &&
         name.find("COMMAND_INTERCEPTION_MODE") == std::string::npos;
}

bool OpenSource(KbdSectionInfo* info, std::int32_t id) {
  TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load();
  return algorithms != nullptr && algorithms->OpenAlgorithmSource(info, id);
}

// Puts the flag back on every way out of a scope, exceptions included. The value has to be read
// before the flag is changed.
struct TTopLevelRestore {
  bool Value;
  ~TTopLevelRestore() { CommandState.TopLevel = Value; }
};

// Counts a running handler; the outermost one tells who waits for no handler to run.
struct THandlerRun {
  THandlerRun() { ++CommandState.RunningHandlers; }
  ~THandlerRun() {
    // A handler that runs a second command raises the count to 2; the inner end brings it to 1 and
    // calls nothing, the outer end brings it to 0 and calls HandlersDone. That call comes from a
    // destructor, so an exception escaping it would end the process.
    if (--CommandState.RunningHandlers == 0 && CommandState.HandlersDone) {
      CommandState.HandlersDone();
    }
  }
  THandlerRun(const THandlerRun&) = delete;
  THandlerRun& operator=(const THandlerRun&) = delete;
};

} // namespace

// The count of the key chains that go on from here and the keys that continue them.
void SpeakKeychainTexts(const TSection& section, TGender gender) {
  const std::vector<std::string> texts = section.GetKeychainTexts();
  if (texts.empty()) {
    return;
  }
  say::text(lang
                ? lang->getNum("_app_of_keychains", gender, static_cast<std::int32_t>(texts.size()))
                : std::string());
  for (const std::string& text : texts) {
    say::text(KeyCharName(text));
  }
}

bool HookCommand2(KbdSectionInfo* section, int command, int val, int valhw, int relmode,
                  platform::Hwnd hwnd) {
  SleepDeadline = {};
  try {
    return DispatchCommand(section, command, val, valhw, relmode, hwnd, false);
  } catch (...) {
    // No exception may cross into REAPER, which called this hook. A failed command counts as
    // taken, so REAPER does not run its own action on top.
    return true;
  }
}

bool HookCommand(int command, int) {
  SleepDeadline = {};
  try {
    if (!Ready()) {
      // This one id goes on to REAPER even before the algorithms are ready; other commands get the
      // waiting message and are swallowed.
      if (command == 40346) {
        return false;
      }
      PleaseWait();
      return true;
    }
    // Named commands (the extension's, other extensions' and scripts') come through the other
    // hook only.
    if (reaper_calls::ReverseNamedCommandLookupName(command) != nullptr) {
      return false;
    }
    const TSection* main = sections::Main(true);
    // The three -1 values mean that the command came without values. CommandExecute and
    // ExecuteCommand pass values on only when none of the three is -1.
    return DispatchCommand(main != nullptr ? main->info() : nullptr, command, -1, -1, -1, MainHwnd,
                           false);
  } catch (...) {
    return true;
  }
}

int ToggleAction(int command) {
  try {
    if (InMenuRange(command)) {
      return MenuToggleState(command);
    }
    if (InOwnRange(command)) {
      // Only the published sections answer: the list a compile is filling may be half built.
      return TSectionLists::PublishedToggleState(command);
    }
  } catch (...) {
  }
  // Reached for ids outside both ranges and after a swallowed exception; -1 tells REAPER that
  // there is no toggle state to show.
  return -1;
}

// True means the command is taken, false hands it back to REAPER. The order of the checks matters:
// readiness, the enabled switch, the pass list, the developer hook and training mode each get to
// decide before any handler runs.
bool DispatchCommand(KbdSectionInfo* info, std::int32_t command, int val, int valhw, int relmode,
                     platform::Hwnd hwnd, bool gag) {
  SpeechContexts.Control.clear();
  ++ActionCounter;
  if (!Ready()) {
    PleaseWait();
    return true;
  }
  // While the extension is switched off, only the command that switches it on again gets through;
  // the rest goes to REAPER.
  if (CommandState.QevEnabledCommand == nullptr ||
      (!ExtensionEnabled && command != CommandState.QevEnabledCommand->ID)) {
    return false;
  }
  TSection* section = sections::ByInfo(info, true);
  if (section != nullptr && hwnd != nullptr) {
    section->LastHwnd = hwnd;
  }
  // A run further up the stack has already claimed this id. Declining it lets REAPER's own action
  // happen instead of starting the same handlers again.
  if (InPassList(command)) {
    return false;
  }
  if (HookIntercepts(command)) {
    if (gag) {
      return true;
    }
    // The long press is asked first, then a nested command is swallowed, then the key chain is
    // asked. Only a top-level command that neither of them took opens its source.
    if (section != nullptr && section->HandleLongPress(command, false)) {
      return true;
    }
    if (!CommandState.TopLevel) {
      return true;
    }
    if (section != nullptr && section->HandleKeychain(command, false)) {
      return true;
    }
    return OpenSource(info, command);
  }
  // Training mode speaks the action instead of running it. Its own command is let through so that
  // it can be switched off again, and multipress commands, as well as any command that comes while
  // the multipress timer runs, go on to the normal path.
  if (CommandState.TrainingMode && !TPressTimers::Multipress().Enabled() &&
      CommandState.TrainingModeCommand != nullptr &&
      command != CommandState.TrainingModeCommand->ID &&
      !sections::IsMultipressCommand(info, command)) {
    if (gag) {
      return true;
    }
    if (section != nullptr && section->HandleLongPress(command, false)) {
      return true;
    }
    if (!CommandState.TopLevel) {
      return true;
    }
    if (section != nullptr && section->HandleKeychain(command, false)) {
      return true;
    }
    const std::string text = StripActionPrefix(reaper_calls::ActionText(command, info));
    if (text.empty()) {
      return false;
    }
    say::text(text);
    if (sections::IsCyclicSwitching(info, command)) {
      say::text(LoadedLangText("_app_cyclicswitchings"));
    }
    // The timer was off when this branch was entered; it is asked again because the press handling
    // in between may have started it.
    if (!TPressTimers::Multipress().Enabled() && CommandState.TopLevel && section != nullptr) {
      SpeakKeychainTexts(*section, g_neuter);
    }
    return true;
  }
  if (!Ready() || section == nullptr || info == nullptr || TSectionLists::Published() == nullptr) {
    return false;
  }
  // The id stays listed while its handlers run. Say command 500, not one of the extension's own,
  // has a handler that executes 500 with passhook: a second entry is added, REAPER's hook comes
  // back here, finds 500 and returns false, and the real action runs. Each level then removes one
  // entry.
  CommandState.PassList.push_back(command);
  struct TPassRemove {
    std::int32_t Id;
    // Done in a destructor so that an exception cannot leave the id listed; its handlers would
    // then be bypassed on every later press.
    ~TPassRemove() { RemoveFromPassList(Id); }
  } remove{command};
  section->LastHwnd = hwnd;
  if (!gag && CommandState.TopLevel && section->HandleLongPress(command, false)) {
    return true;
  }
  return section->ExecuteCommand(command, val, valhw, relmode, hwnd, gag || !CommandState.TopLevel);
}

bool TSection::CommandExecuteByName(std::string_view name, bool passhook, TSection* section,
                                    int val, int valhw, int relmode, bool gag) {
  return CommandExecute(CommandNameToId(name, this), passhook, section, val, valhw, relmode, gag);
}

// Runs an id in this section for code rather than for a key. With passhook the id goes on the pass
// list, so REAPER's action runs without the extension's handlers; ids in the extension's own range
// ignore passhook and go straight to ExecuteCommand.
bool TSection::CommandExecute(std::int32_t aID, bool passhook, TSection* section, int val,
                              int valhw, int relmode, bool gag) {
  (void)section;
  if (PressKeys.PressArmed) {
    return true;
  }
  if (passhook && CommandState.VirtualDialogsCommand != nullptr &&
      aID == CommandState.VirtualDialogsCommand->ID) {
    passhook = false;
  }
  if (HookIntercepts(aID)) {
    // Only a plain call takes part in key chains, and a nested plain call ends here. With passhook
    // or gag the press side is left out.
    if (!passhook && !gag && (!CommandState.TopLevel || HandleKeychain(aID, false))) {
      return true;
    }
    if (sections::IsMultipressCommand(fInfo, aID)) {
      return true;
    }
    return OpenSource(fInfo, aID);
  }
  if (CommandState.TrainingMode && CommandState.TrainingModeCommand != nullptr &&
      aID != CommandState.TrainingModeCommand->ID) {
    if (!passhook && !gag && (!CommandState.TopLevel || HandleKeychain(aID, false))) {
      return true;
    }
    if (sections::IsMultipressCommand(fInfo, aID)) {
      return true;
    }
    say::text(StripActionPrefix(reaper_calls::ActionText(aID, fInfo)));
    if (sections::IsCyclicSwitching(fInfo, aID)) {
      say::text(LoadedLangText("_app_cyclicswitchings"));
    }
    const bool multipressIdle = !TPressTimers::Multipress().Enabled();
    if (HasLongPress(aID) &&
        (Press.LastLongPressCommand == 0 || Press.LastLongPressCommand == aID) && multipressIdle) {
      say::text(LoadedLangText("_app_longpressing"));
    }
    if (multipressIdle) {
      SpeakKeychainTexts(*this, g_neuter);
    }
    return true;
  }
  const bool topLevel = CommandState.TopLevel;
  // A gagged run lowers the flag and nothing here raises it: with TopLevel true and gag true it is
  // false during the call and true again afterwards, while a nested call stays nested.
  CommandState.TopLevel = topLevel && !gag;
  const TTopLevelRestore restore{topLevel};
  if (InOwnRange(aID)) {
    return ExecuteCommand(aID, val, valhw, relmode, LastHwnd, gag);
  }
  if (passhook) {
    CommandState.PassList.push_back(aID);
  }
  struct TPassRemove {
    bool Active;
    std::int32_t Id;
    ~TPassRemove() {
      if (Active) {
        RemoveFromPassList(Id);
      }
    }
  } remove{passhook, aID};
  // One missing value makes all three count as missing.
  const bool allValues = val != -1 && valhw != -1 && relmode != -1;
  const std::int32_t unique = UniqueId();
  const bool mainLike = unique == 0 || (unique >= 1 && unique <= 16) || unique == 100;
  // MainOnCommand takes only an id, so a run that carries values needs this call to keep them.
  if (objectName() == "sectionMain" && allValues) {
    reaper_calls::KbdOnMainActionEx(aID, val, valhw, relmode, LastHwnd);
    return true;
  }
  if (LastHwnd != nullptr && !allValues && mainLike) {
    // What a command message to the section's window does for the main sections: the action
    // runs through REAPER's hooks first, as a key would run it.
    return reaper_calls::MainOnCommand(aID);
  }
  // The same for the MIDI editor's sections goes to the editor window: the one a key came from,
  // or, while the section knows none (REAPER's main window until a key reaches it), the editor
  // last focused. Through our own dispatch it would be declined (its id is in the pass list),
  // and the action would never run.
  if (!allValues && (unique == MidiEditorSectionId || unique == MidiEventListSectionId) &&
      (LastHwnd != nullptr || passhook)) {
    return reaper_calls::MidiEditorOnCommand(LastHwnd, aID, unique == MidiEventListSectionId);
  }
  // For ids that the branches above left over. DispatchCommand would decline a listed id, so the
  // section's own action function is called directly.
  if ((passhook || InPassList(aID)) && fInfo != nullptr && fOwnedInfo &&
      fOwnedInfo->onAction != nullptr) {
    return fOwnedInfo->onAction(aID, val, valhw, relmode, LastHwnd);
  }
  return DispatchCommand(fInfo, aID, val, valhw, relmode, LastHwnd, gag);
}

bool TSection::ExecuteCommand(std::int32_t id, int val, int valhw, int relmode, platform::Hwnd hwnd,
                              bool gag) {
  const std::int32_t unique = UniqueId();
  // Sections 1 to 100 hand their commands to the main section: a run in section 5 is repeated on
  // the main one. The test against this keeps the call from recursing forever, and without a main
  // section the result is false.
  if (unique >= 1 && unique <= 100) {
    TSection* main = sections::Main(true);
    if (main == nullptr) {
      main = sections::Main(false);
    }
    return main != nullptr && main != this &&
           main->ExecuteCommand(id, val, valhw, relmode, hwnd, gag);
  }
  if (PressKeys.PressArmed) {
    return true;
  }
  const std::vector<TCommand*>* commands = CommandsWithId(id);
  if (fCustom && commands == nullptr) {
    return false;
  }
  // Both are gathered before anything runs, because a handler may change the list; isMultipress is
  // still needed after the loop.
  bool isMultipress = false;
  bool copiesKeychain = false;
  if (commands != nullptr) {
    for (const TCommand* command : *commands) {
      isMultipress = isMultipress || !command->MultipressList.empty();
      copiesKeychain = copiesKeychain || command->CopiesKeychain();
    }
  }
  bool chainTook = false;
  if (CommandState.TopLevel && !gag) {
    // The key chain goes first, and when it takes the key none of the commands on that id run.
    chainTook = HandleKeychain(id, false);
    if (!chainTook && copiesKeychain) {
      Press.KeychainText = Press.CopiedKeychainText;
    }
  }
  bool ranAny = false;
  if (!chainTook) {
    // By position, looked up again after each handler: a handler may add or free commands.
    for (std::size_t i = 0;; ++i) {
      commands = CommandsWithId(id);
      if (commands == nullptr || i >= commands->size()) {
        break;
      }
      TCommand* command = (*commands)[i];
      const bool multipress = !command->MultipressList.empty();
      // Decided before the handler runs, as the handler may start the multipress timer. Gagged,
      // nested, linked and multipress commands are not recorded as the last key command.
      const bool recordDue = CommandState.TopLevel && !gag &&
                             !TPressTimers::Multipress().Enabled() &&
                             command->ActionReference().empty() && !multipress;
      if (val != -1 && valhw != -1 && relmode != -1) {
        command->val = val;
        command->valhw = valhw;
        command->relmode = relmode;
      }
      bool done = false;
      bool cycleStep = false;
      const bool skip = CommandState.TrainingMode && CommandState.TrainingModeCommand != nullptr &&
                        id != CommandState.TrainingModeCommand->ID && !multipress;
      if (!skip) {
        // For own ids and custom sections the handler is the whole command, so done starts true.
        // For a REAPER action it starts false, and execute follows unless the handler sets it.
        done = fCustom || InOwnRange(id);
        const bool topLevel = CommandState.TopLevel;
        // Whatever the handler starts counts as nested, so it sets off no long press or key chain
        // and is not recorded.
        CommandState.TopLevel = false;
        {
          const TTopLevelRestore restore{topLevel};
          const THandlerRun running;
          try {
            if (command->OnExecute) {
              command->OnExecute(*command, done);
            }
          } catch (const std::exception& error) {
            if (TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load()) {
              algorithms->ReportError("onCommandExecute", error.what());
            }
          } catch (...) {
            if (TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load()) {
              algorithms->ReportError("onCommandExecute", "unknown error");
            }
          }
        }
        if (gag && !command->CyclicList.empty()) {
          // The mark tells the outer command about a cyclic step. If command A runs cyclic command
          // B gagged, B sets the mark; back in A, the recording step finds it, leaves
          // LastKeyCommand as it was and clears the mark.
          CycleMark = true;
          cycleStep = true;
        }
      }
      if (!done) {
        done = true;
        command->execute(gag);
      }
      ranAny = true;
      if (recordDue && !cycleStep) {
        if (!CycleMark) {
          Press.LastKeyCommand = command;
        } else {
          CycleMark = false;
        }
      }
    }
  }
  TPressTimer& multipressTimer = TPressTimers::Multipress();
  // A chain key pressed while the timer runs gives the wait a fresh interval.
  if (!PressKeys.PressArmed && chainTook && multipressTimer.Enabled() && !isMultipress) {
    multipressTimer.Tag = NoPressCount;
    multipressTimer.Restart();
  }
  // With nothing run, a multipress timer still going also counts as taken, so REAPER does not act
  // on the key in the meantime.
  return PressKeys.PressArmed || ranAny || (multipressTimer.Enabled() && !isMultipress);
}

// Sets done at once, so that ExecuteCommand does not go on to the command's own execute. A command
// with an action reference runs that action, gagged, in the main section; one without is treated
// as a menu item and clicked.
void ExecuteLinkedAction(TCommand& sender, bool& done) {
  done = true;
  if (!sender.ActionReference().empty()) {
    if (CommandState.Dialogs != nullptr) {
      CommandState.Dialogs->SetPendingMenuCommand(0);
      CommandState.Dialogs->SetLinkedAction(true);
    }
    TSection* main = sections::Main(true);
    if (main == nullptr) {
      return;
    }
    const bool topLevel = CommandState.TopLevel;
    CommandState.TopLevel = false;
    const TTopLevelRestore restore{topLevel};
    main->CommandExecuteByName(sender.ActionReference(), false, nullptr, -1, -1, -1, true);
    return;
  }
  if (CommandState.Dialogs == nullptr) {
    return;
  }
  CommandState.Dialogs->SetPendingMenuCommand(sender.ID);
  // While an accelerator is being translated only the pending id is left for the dialogs;
  // otherwise the item is clicked right away.
  if (!CommandState.Dialogs->TranslatingAccelerator()) {
    CommandState.Dialogs->ClickMenuCommand(sender.ID);
  }
}

} // namespace qev::ext
