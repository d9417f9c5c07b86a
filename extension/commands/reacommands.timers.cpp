// The other half of the press state machine: what runs when the keys go up, when the multipress
// timer expires and when the key-chain timer fires, and the handlers of multipress commands and
// cyclic switchings.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"

namespace qev::ext {

// Carries out what earlier key presses left pending, once the keys go up or a timer ticks. On
// release, one of the presses recorded in Press is chosen and run through its section. A
// multipress command only counts presses in its timer's Tag, and the expiry runs the list entry at
// that index; the key-chain timer's Tag holds a command id instead. Cyclic switchings keep their
// position in the configuration and use Press.LastKeyCommand to tell a repeated press from a first
// one. Init has to come first: the timers tick through the hidden window it creates.
void SpeakKeychainTexts(const TSection& section, TGender gender);

namespace {

// Both timers are set on the same hidden window, so their ids must differ.
constexpr std::uintptr_t MultipressTimerId = 11;
constexpr std::uintptr_t KeychainTimerId = 12;

// Null before Init and after Finalize; Start and Stop then change only the enabled flag.
platform::Hwnd gTimerWindow = nullptr;

// Puts TopLevel back to Value at the end of the scope, also when a command throws or the method
// returns early.
struct TRestoreTopLevel {
  bool Value;
  ~TRestoreTopLevel() { CommandState.TopLevel = Value; }
};

// The fallback answers for three cases: no configuration, no such section, no such parameter.
int ConfInt(std::string_view section, std::string_view name, int fallback) {
  if (!conf || !conf->SectionExists(section)) {
    return fallback;
  }
  const TConfigParam* param = conf->Sections(section).ParamByName(name);
  return param != nullptr ? ValueAsInt(param->Value()) : fallback;
}

} // namespace

// A running timer is restarted so that the new interval counts at once; a stopped one stays
// stopped and uses it at its next Start.
void TPressTimer::SetInterval(std::chrono::milliseconds interval) {
  fInterval = interval;
  if (fEnabled) {
    Restart();
  }
}

void TPressTimer::Start() {
  fEnabled = true;
  if (gTimerWindow == nullptr) {
    return;
  }
  // The tick gets a copy of the handler pointer, so a handler set later takes effect only at the
  // next Start.
  void (*handler)() = fHandler;
  platform::Windows().SetTimer(gTimerWindow, fId, fInterval,
                               [handler](platform::Hwnd, std::uintptr_t) {
                                 // A timer tick comes from the message loop; nothing may escape
                                 // into it.
                                 try {
                                   if (handler != nullptr) {
                                     handler();
                                   }
                                 } catch (...) {
                                 }
                               });
}

void TPressTimer::Stop() {
  fEnabled = false;
  if (gTimerWindow != nullptr) {
    platform::Windows().KillTimer(gTimerWindow, fId);
  }
}

TPressTimer& TPressTimers::Multipress() {
  static TPressTimer timer(MultipressTimerId);
  return timer;
}

TPressTimer& TPressTimers::Keychain() {
  static TPressTimer timer(KeychainTimerId);
  return timer;
}

// A repeated call keeps the existing window but resets everything else. The timers are stopped
// before their intervals are set, because SetInterval restarts an enabled timer. The release
// handler is connected last, when the press state is already in order.
void TPressTimers::Init() {
  if (gTimerWindow == nullptr) {
    gTimerWindow = platform::Windows().CreateHiddenWindow(
        "qev press timers", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
          return platform::LResult{0};
        });
  }
  Multipress().Stop();
  Keychain().Stop();
  Multipress().SetHandler(&OnMultipressTimer);
  Keychain().SetHandler(&OnKeychainTimer);
  Multipress().SetInterval(std::chrono::milliseconds(MultipressInterval()));
  Keychain().SetInterval(std::chrono::milliseconds(1));
  Multipress().Tag = 0;
  Keychain().Tag = 0;
  Press = TPressState{};
  LastPressTime = platform::Now();
  CommandState.TopLevel = true;
  CommandState.PassList.clear();
  ResetPressState();
  SetKeyReleaseHandler(&TPressRelease::Instance());
}

// The release handler goes first, so that no key release runs a command while the timers and their
// window are being taken down.
void TPressTimers::Finalize() {
  SetKeyReleaseHandler(nullptr);
  Multipress().Stop();
  Keychain().Stop();
  if (gTimerWindow != nullptr) {
    platform::Windows().DestroyWindow(gTimerWindow);
    gTimerWindow = nullptr;
  }
  Press = TPressState{};
  CommandState.PassList.clear();
}

// Back to idle: no press recorded, keys up, nothing armed. The chord key and the multipress
// command are left as they are.
void TPressTimers::ResetPressState() {
  Press.ShortPress = {};
  Press.LongPress = {};
  Press.KeychainAlternative = {};
  PressKeys.KeysReleased = true;
  Press.LastLongPressCommand = 0;
  PressKeys.PressArmed = false;
}

TPressRelease& TPressRelease::Instance() {
  static TPressRelease release;
  return release;
}

// True means the release was used up, either because an armed press had already dealt with it or
// because a recorded press was run here. False means there was nothing to run.
bool TPressRelease::KeysReleased() {
  bool answer = false;
  // Declared first, so it is destroyed last: whichever way the method ends, the next press finds
  // the keys released and nothing armed.
  struct TEnd {
    ~TEnd() {
      PressKeys.KeysReleased = true;
      PressKeys.PressArmed = false;
    }
  } end;
  if (PressKeys.PressArmed) {
    return true;
  }
  // With 2 armed keys out of 2 held the release is used up; with 1 out of 2 it goes on. The first
  // test keeps 0 of 0 from matching.
  if (PressKeys.ArmedKeyCount != 0 && PressKeys.ArmedKeyCount == PressKeys.HeldKeyCount) {
    return true;
  }
  if (!Press.ShortPress.Recorded() || !Press.LongPress.Recorded()) {
    return false;
  }
  // Inside a chord the command runs below top level, which also makes gag true; the guard brings
  // the old value back afterwards.
  const bool topLevel = CommandState.TopLevel;
  const TRestoreTopLevel restore{topLevel};
  CommandState.TopLevel = topLevel && Press.ChordKey.empty();
  TPendingPress chosen;
  // The long press wins once enough time has passed, then a key-chain alternative if one was
  // recorded, and the short press otherwise.
  if (IsLongPress(platform::Now())) {
    chosen = Press.LongPress;
  } else if (Press.KeychainAlternative.Recorded()) {
    chosen = Press.KeychainAlternative;
  } else {
    chosen = Press.ShortPress;
  }
  // The records are emptied before the command runs, so a release handled meanwhile cannot run the
  // same press again; chosen is a copy.
  Press.ShortPress = {};
  Press.LongPress = {};
  Press.KeychainAlternative = {};
  if (Press.ChordKey.empty()) {
    PressKeys.HeldKeyCount = 0;
  }
  if (!chosen.Recorded()) {
    return false;
  }
  answer = true;
  if (!CommandState.TopLevel) {
    ApplyCopyKeychain(chosen.Id);
  }
  PressKeys.KeysReleased = false;
  TSection& section = *chosen.Section;
  const bool gag = !CommandState.TopLevel;
  if (sections::IsCyclicSwitching(section.info(), chosen.Id) ||
      sections::IsMultipressCommand(section.info(), chosen.Id)) {
    section.ExecuteCommand(chosen.Id, -1, -1, -1, section.LastHwnd, gag);
  } else {
    // CycleExecute moves on only while LastKeyCommand is its own command. An ordinary command
    // therefore clears it, unless CycleMark is set, which spares it once.
    struct TAfter {
      TSection& Section;
      ~TAfter() {
        if (Section.CycleMark) {
          Section.CycleMark = false;
        } else {
          Press.LastKeyCommand = nullptr;
        }
      }
    } after{section};
    section.CommandExecute(chosen.Id, false, &section, -1, -1, -1, gag);
  }
  return answer;
}

void TPressRelease::CancelKeychain() {
  if (!Press.ChordKey.empty()) {
    Press.LastLongPressCommand = 0;
    Press.ChordKey.clear();
  }
}

// Counts one press. The first starts the timer with Tag 0, and each further press of the same
// command adds one and restarts the wait, so three presses leave Tag 2, the index of the third
// list entry. PressArmed lets a held key count only once, until its release clears the flag.
void MultipressExecute(TCommand& command, bool&) {
  if (PressKeys.PressArmed) {
    return;
  }
  if (command.MultipressList.empty()) {
    Beep();
    return;
  }
  TPressTimer& timer = TPressTimers::Multipress();
  if (!timer.Enabled()) {
    timer.Tag = 0;
    Press.MultipressCommand = &command;
    timer.SetInterval(std::chrono::milliseconds(MultipressInterval()));
    timer.Start();
    command.Owner().HandleKeychain(command.ID, false);
  } else if (Press.MultipressCommand == &command && timer.Tag != NoPressCount) {
    ++timer.Tag;
    timer.Restart();
  } else {
    // Another command pressed while the timer runs spoils the count: NoPressCount stays until
    // expiry, and later presses come here too, so no list entry is run.
    timer.Tag = NoPressCount;
    timer.Restart();
    command.Owner().HandleKeychain(command.ID, false);
  }
  PressKeys.PressArmed = true;
}

void OnMultipressTimer() {
  TPressTimer& timer = TPressTimers::Multipress();
  // Stopped before anything runs, so that the next press begins a new series with Tag 0.
  timer.Stop();
  TCommand* command = Press.MultipressCommand;
  const std::int32_t count = timer.Tag;
  const auto n = command != nullptr ? static_cast<std::int32_t>(command->MultipressList.size()) : 0;
  if (command != nullptr && count >= 0 && count < n) {
    TSection& owner = command->Owner();
    const TPatternStep step = command->MultipressList[static_cast<std::size_t>(count)];
    // If HandleLongPress takes the step over, PressArmed is set again, and the coming release then
    // returns early without running anything.
    PressKeys.PressArmed = false;
    if (owner.HandleLongPress(step.Id, false)) {
      PressKeys.PressArmed = true;
      return;
    }
    ApplyCopyKeychain(step.Id);
    PressKeys.PressArmed = false;
    {
      const TRestoreTopLevel restore{CommandState.TopLevel};
      CommandState.TopLevel = false;
      PressKeys.KeysReleased = true;
      owner.Data = step.Argument;
      // Remembers the multipress command as the last key command, unless CycleMark asks to keep
      // the present one. The argument in Data is cleared even if the step throws, so it cannot
      // reach the next command.
      struct TAfter {
        TSection& Owner;
        TCommand* Command;
        ~TAfter() {
          if (Owner.CycleMark) {
            Owner.CycleMark = false;
          } else {
            Press.LastKeyCommand = Command;
          }
          Owner.Data.clear();
        }
      } after{owner, command};
      owner.CommandExecute(step.Id, false, step.Section, -1, -1, -1, true);
    }
    // In training mode a single press also tells what else the keys offer: a long press if there
    // is one, the number of presses and the key chains.
    if (CommandState.TrainingMode && count == 0) {
      if (owner.HasLongPress(command->ID)) {
        say::text(lang ? lang->get("_app_longpressing", g_male) : std::string());
      }
      say::text(lang ? lang->getNum("_app_of_presses_possible", g_female, n) : std::string());
      SpeakKeychainTexts(owner, g_neuter);
    }
    return;
  }
  // The count ran past the list, as four presses do with three entries (Tag 3, n 3), or there is
  // no command.
  if (count != NoPressCount) {
    Beep();
  } else if (CommandState.TrainingMode && command != nullptr) {
    SpeakKeychainTexts(command->Owner(), g_neuter);
  }
}

void OnKeychainTimer() {
  TPressTimer& timer = TPressTimers::Keychain();
  timer.Stop();
  // Tag is the id of the command to run; 0 means no key chain is pending.
  const std::int32_t tag = timer.Tag;
  if (tag == 0) {
    return;
  }
  TSection* section = Press.KeychainSection;
  TCommand* command = Press.KeychainCommand;
  // Restores the state on every way out. Armed returns to its earlier value if a long press takes
  // over, but freshStart sets it to false once the command is really going to be handled.
  struct TFinally {
    TSection* Section;
    bool Armed;
    bool TopLevel;
    ~TFinally() {
      TPressTimers::Keychain().Tag = 0;
      if (Section != nullptr) {
        Section->Data.clear();
      }
      PressKeys.PressArmed = Armed;
      CommandState.TopLevel = TopLevel;
    }
  } restore{section, PressKeys.PressArmed, CommandState.TopLevel};
  PressKeys.PressArmed = false;
  CommandState.TopLevel = false;
  const bool chord = !Press.ChordKey.empty();
  const auto freshStart = [&restore] {
    restore.Armed = false;
    ScreenreaderResetJoining();
    TSectionCommon::ClearQueuedSpeech();
    LastPressTime = platform::Now();
  };
  // In hook mode a command's algorithm source is opened instead of running it. The hook command
  // itself is exempt and still runs.
  const auto hookOpens = [](std::int32_t id) {
    return CommandState.HookAlgorithmMode && CommandState.HookAlgorithmCommand != nullptr &&
           CommandState.HookAlgorithmCommand->ID != id;
  };
  if (command != nullptr && command->OnExecute) {
    if (command->Owner().HandleLongPress(command->ID, chord)) {
      return;
    }
    freshStart();
    if (hookOpens(command->ID)) {
      if (TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load()) {
        algorithms->OpenAlgorithmSource(command->Owner().info(), command->ID);
      }
    } else if (CommandState.TrainingMode) {
      say::command(command->ShortDesc());
    } else {
      bool done = true;
      command->OnExecute(*command, done);
    }
    return;
  }
  if (section == nullptr) {
    return;
  }
  if (section->HandleLongPress(tag, chord)) {
    return;
  }
  ApplyCopyKeychain(tag);
  freshStart();
  if (hookOpens(tag)) {
    if (TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load()) {
      algorithms->OpenAlgorithmSource(section->info(), tag);
    }
    return;
  }
  // A multipress count still waiting is dropped, or its expiry would run a second command after
  // this one.
  TPressTimers::Multipress().Stop();
  PressKeys.KeysReleased = false;
  struct TReleased {
    ~TReleased() { PressKeys.KeysReleased = true; }
  } released;
  section->CommandExecute(tag, false, nullptr, -1, -1, -1, true);
}

// The first press runs the stored position as it is; only a repeated press moves. With three
// entries, forward from 2 gives 3 and wraps to 0, and back from 0 gives -1 and wraps to 2.
void CycleExecute(TCommand& command, bool&) {
  const auto n = static_cast<std::int32_t>(command.CyclicList.size());
  if (n == 0) {
    Beep();
    return;
  }
  std::int32_t position = ConfInt("CyclicSwitchings", command.Name(), 0);
  if (Press.LastKeyCommand == &command) {
    // The setting picks the key that reverses the direction: 0 shift, 1 control, 2 alt. With any
    // other value the switching only goes forward.
    const int reverse = ConfInt("keymaps", "reverse_cyclicswitchings", 0);
    const bool back = (reverse == 0 && keyshiftPressed()) ||
                      (reverse == 1 && keycontrolPressed()) || (reverse == 2 && keyaltPressed());
    position += back ? -1 : 1;
  }
  // This also catches a stored position beyond a list that has become shorter: 5 with three
  // entries becomes 0.
  if (position >= n) {
    position = 0;
  } else if (position < 0) {
    position = n - 1;
  }
  // Saved before the step runs, so the position is kept even if the step throws.
  if (conf) {
    conf->Sections("CyclicSwitchings").RegisterParam(command.Name(), cpInt, 0).SetValue(position);
    (void)conf->Save();
  }
  Press.LastKeyCommand = &command;
  TSection& owner = command.Owner();
  const TPatternStep step = command.CyclicList[static_cast<std::size_t>(position)];
  struct TAfter {
    TSection& Owner;
    bool TopLevel;
    ~TAfter() {
      CommandState.TopLevel = TopLevel;
      Owner.Data.clear();
    }
  } after{owner, CommandState.TopLevel};
  CommandState.TopLevel = false;
  owner.Data = step.Argument;
  if (step.Section != nullptr) {
    step.Section->CommandExecute(step.Id, false, step.Section, -1, -1, -1, true);
  }
}

} // namespace qev::ext
