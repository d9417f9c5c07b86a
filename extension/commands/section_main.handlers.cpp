// The handlers of the main section's built-in commands: the switches, the help dialog, the
// histories, the developer's commands and the utility commands algorithms build on.
#include "extension/commands/section_main.h"

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/qev_client.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.h"
#include "extension/host/updater.h"
#include "extension/model/modelbase.h"
#include "extension/model/speaker.describe.h"
#include "platform/clipboard.h"
#include "platform/files.h"

#include <charconv>

namespace qev::ext {

namespace {

// Null until conf exists. Handlers that write a setting test this pointer first and leave without
// a change when it is null.
TConfigSection* MainSettings() {
  return conf ? &conf->Sections("main") : nullptr;
}

// False stands for both a switched-off setting and a missing conf, so this result alone must not
// decide a write: inverting it without conf would turn "unknown" into "on".
bool MainSettingOn(std::string_view key) {
  TConfigSection* main = MainSettings();
  return main != nullptr && ValueAsBool(main->GetParams(key));
}

// The result of the save is dropped: the setting in memory stays changed for this session even
// when writing it fails.
void SaveSettings() {
  if (conf) {
    (void)conf->Save();
  }
}

// Call it after SetToggle, so that REAPER finds the new state when it refreshes the button. The
// section id is needed beside the command id because the command may belong to a section other
// than the main one.
void RefreshToolbar(const TCommand& command) {
  reaper_calls::RefreshToolbar2(command.Owner().UniqueId(), command.ID);
}

// "on <mode>" or "off <mode>", with a final "." where asked; spoken after what is speaking.
std::string OnOffText(bool on, std::string_view mode) {
  return LangText(on ? "_app_on" : "_app_off") + " " + LangText(mode);
}
void SayOnOff(bool on, std::string_view mode, bool dot) {
  say::text(OnOffText(on, mode) + (dot ? "." : ""), false);
}

// While a compile runs, the commands that would start another one refuse.
bool Busy() {
  if (!TSectionCommon::CompileRunning()) {
    return false;
  }
  Beep();
  say::text(LangText("_app_already_reloaded"), false);
  return true;
}

// Checks that the section and the parameter exist before reading, so a setting that has not been
// registered counts as off.
bool VirtualDialogsSetting(std::string_view key) {
  return conf && conf->SectionExists("virtual_dialogs") &&
         conf->Sections("virtual_dialogs").paramExists(key) &&
         ValueAsBool(conf->Sections("virtual_dialogs").GetParams(key));
}

// history.<language>.txt in the folder, else history.en.txt there.
bool OpenHistory(const std::string& folder) {
  const std::string code = lang ? lang->ID : std::string("en");
  // The English file is tried only when the one in the current language does not open. The result
  // is false only when both attempts fail, which the callers answer with a beep.
  return OpenFileByDefaultEditor(platform::JoinPath(folder, "history." + code + ".txt")) ||
         OpenFileByDefaultEditor(platform::JoinPath(folder, "history.en.txt"));
}

// The dialog is reached through the button that was clicked; a sender that is not a button still
// opens the page but closes nothing.
void OpenHelpPageAndClose(TObject* sender, std::string_view path) {
  (void)OpenUrlByDefaultBrouser(HelpPageUrl(path));
  if (auto* button = dynamic_cast<TButton*>(sender)) {
    button->Owner().Close();
  }
}

} // namespace

// Nothing is put between host and path, so the path has to bring its own leading slash, as
// "/reaper" does.
std::string HelpPageUrl(std::string_view path) {
  return std::string("https://") + ServiceHost + std::string(path);
}

std::string UserManualUrl() {
  // The index -1 asks for the current keymap. With "local" the name is replaced, giving the path
  // "/reaper/help/advanced/usermanual"; any other name goes into the path as it is.
  std::string keymap = TSectionCommon::IndexToNameKeymap(-1);
  if (keymap == "local") {
    keymap = "advanced";
  }
  return HelpPageUrl("/reaper/help/" + keymap + "/usermanual");
}

void TSectionMain::ExtensionSwitch(TCommand& command, bool&) {
  if (TConfigSection* main = MainSettings()) {
    main->SetParams("enabled", !MainSettingOn("enabled"));
    SaveSettings();
    describe::toggle(&command, {}, g_female, false);
  }
}

void TSectionMain::ScreenreaderSwitch(TCommand& command, bool&) {
  TConfigSection* main = MainSettings();
  if (main == nullptr) {
    return;
  }
  const bool wasOn = MainSettingOn("screenreader_enabled");
  if (wasOn) {
    // Said while speech still works.
    describe::onoff(false, "screenreader_enabled", g_male, false);
  }
  main->SetParams("screenreader_enabled", !wasOn);
  // The new mute state equals the old switch state: was on means muted now. Switching off
  // therefore mutes after the announcement above, while switching on lifts the mute before
  // describe::toggle speaks below.
  SetScreenreaderMuted(wasOn);
  SaveSettings();
  command.SetToggle(!wasOn);
  describe::toggle(&command, {}, g_male, false);
  RefreshToolbar(command);
}

// The mode lives in CommandState and is not written to the settings here. Switching on may also
// take a hold on the MIDI devices, under a holder of its own, apart from the one of
// HookMidiDeviceExecute.
void TSectionMain::TrainingModeExecute(TCommand& command, bool&) {
  const bool on = !CommandState.TrainingMode;
  CommandState.TrainingMode = on;
  command.SetToggle(on);
  if (on) {
    if (VirtualDialogsSetting("embed_hook_midi_in_training_mode") && MidiHook) {
      (void)MidiHook->Hook(&MidiHookTrainingHolder);
    }
    const std::string shortcut = command.shortCut();
    if (!shortcut.empty()) {
      std::string help = LangText("_app_training_mode_help_stop");
      // The placeholder is replaced as plain text, and only its first occurrence. A translation
      // without "%s" is spoken unchanged, just without the shortcut.
      if (const std::size_t at = help.find("%s"); at != std::string::npos) {
        help.replace(at, 2, shortcut);
      }
      say::text(OnOffText(true, "_app_training_mode") + ". " + help, false);
    } else {
      // Without a shortcut there is no key to name for leaving the mode, so the help sentence is
      // left out.
      SayOnOff(true, "_app_training_mode", true);
    }
  } else {
    // Training mode gives back only its own hold: the devices stay open while the MIDI device
    // hook command holds them, and a hold taken before the setting was switched off still goes.
    if (MidiHook) {
      (void)MidiHook->Unhook(&MidiHookTrainingHolder);
    }
    SayOnOff(false, "_app_training_mode", false);
  }
  RefreshToolbar(command);
}

// Holds the devices under MidiHookCommandHolder, so switching this off does not release what
// training mode holds, and the other way round. The flag, the toggle state and the speech change
// even when there is no MidiHook.
void TSectionMain::HookMidiDeviceExecute(TCommand& command, bool&) {
  MidiDeviceHookFlag = !MidiDeviceHookFlag;
  command.SetToggle(MidiDeviceHookFlag);
  if (MidiHook) {
    if (MidiDeviceHookFlag) {
      (void)MidiHook->Hook(&MidiHookCommandHolder);
    } else {
      (void)MidiHook->Unhook(&MidiHookCommandHolder);
    }
  }
  SayOnOff(MidiDeviceHookFlag, "_app_hook_midi_device", false);
  RefreshToolbar(command);
}

void TSectionMain::IgnoreHiddenEnvelopesExecute(TCommand& command, bool&) {
  TConfigSection* main = MainSettings();
  if (main == nullptr) {
    return;
  }
  const bool on = !MainSettingOn("ignore_hidden_envelopes");
  main->SetParams("ignore_hidden_envelopes", on);
  command.SetToggle(on);
  // The same value picks the word and the final dot, so only the "on" message ends with one.
  SayOnOff(on, "_app_ignore_hidden_envelopes", on);
  SaveSettings();
  RefreshToolbar(command);
}

// Shared by the plain switches of the main section, which differ only in key and gender. The
// setting and the toggle state are both changed before describe::toggle receives the command, so
// it cannot meet the old state there.
void TSectionMain::SettingSwitch(TCommand& command, std::string_view key, TGender gender) {
  TConfigSection* main = MainSettings();
  if (main == nullptr) {
    return;
  }
  const bool on = !MainSettingOn(key);
  main->SetParams(key, on);
  command.SetToggle(on);
  describe::toggle(&command, {}, gender, false);
  SaveSettings();
  RefreshToolbar(command);
}

void TSectionMain::CheckUpdatesExecute(TCommand& command, bool&) {
  // Only one check may run at a time: while the flag is set, a second request is answered with a
  // message and starts nothing.
  if (UpdaterRunning.load()) {
    say::error("_app_already_being_checked");
    return;
  }
  say::command(command.ShortDesc());
  // What StartJoinable returns goes straight to KeepWorker, so this handler keeps no hold on the
  // started check and has nothing to join itself.
  TSectionCommon::KeepWorker(
      TUpdater::StartJoinable(CurrentUpdateCheckValues(), true, CurrentUpdateContext()));
}

void TSectionMain::ChangeHistoryExecute(TCommand& command, bool&) {
  if (OpenHistory(platform::JoinPath(TDirs.Base, "changes"))) {
    say::command(command.ShortDesc());
  } else {
    Beep();
  }
}

void TSectionMain::KeymapChangeHistoryExecute(TCommand& command, bool&) {
  // The local keymap has no history to open, so the first test ends the condition and no file is
  // tried; a failed opening ends in the same beep.
  if (TSectionCommon::IndexToNameKeymap(-1) == "local" ||
      !OpenHistory(TSectionCommon::GetKeymapPath(-1, false))) {
    Beep();
    return;
  }
  say::command(command.ShortDesc());
}

// Builds the dialog anew on each call. The buttons are added in the order they are written here,
// and their handlers capture nothing: each finds the dialog again through its sender.
void TSectionMain::HelpExecute(TCommand&, bool&) {
  auto* algorithms = dynamic_cast<TObject*>(CommandState.PublishedAlgorithms.load());
  TDialog* dialog = TDialog::Create(algorithms, "help");
  dialog->SetSaveFocus(true);
  dialog->SetUndoEnabled(false);
  dialog->addButton("about")->OnClick = [](TObject* sender) {
    OpenHelpPageAndClose(sender, "/reaper");
  };
  dialog->addButton("user_manual")->OnClick = [](TObject* sender) {
    (void)OpenUrlByDefaultBrouser(UserManualUrl());
    if (auto* button = dynamic_cast<TButton*>(sender)) {
      button->Owner().Close();
    }
  };
  TSection* main = sections::Main(true);
  const std::int32_t manual = reaper_calls::NamedCommandLookup("_QEV_KEYMAP_MANUAL");
  // The manual's button appears only when REAPER knows the named command, whose lookup gives 0
  // otherwise, and the published main section really contains it. A keymap without such a command
  // gets a dialog without the button.
  if (main != nullptr && manual != 0 && main->FindCommand(manual) != nullptr) {
    dialog->addButton("keymap_manual")->OnClick = [](TObject* sender) {
      // The section is looked up again at the click and not captured, because a compile may have
      // published a new set while the dialog was open.
      if (TSection* section = sections::Main(true)) {
        (void)section->CommandExecuteByName("_QEV_KEYMAP_MANUAL", false, section, -1, -1, -1,
                                            false);
      }
      if (auto* button = dynamic_cast<TButton*>(sender)) {
        button->Owner().Close();
      }
    };
  }
  dialog->addButton("for_developers")->OnClick = [](TObject* sender) {
    OpenHelpPageAndClose(sender, "/reaper/help/developer");
  };
  // This button ends the dialog with Cancel, where the buttons that open something use Close.
  dialog->addButton("close")->OnClick = [](TObject* sender) {
    if (auto* button = dynamic_cast<TButton*>(sender)) {
      button->Owner().Cancel();
    }
  };
  dialog->Show(true);
}

void TSectionMain::DeveloperModeExecute(TCommand& command, bool&) {
  // Asked before anything is changed, so a refusal leaves mode, setting and toggle state as they
  // were. The other handlers that call Busy keep the same order.
  if (Busy()) {
    return;
  }
  // The flag must have its new value before the compile starts: AddBuiltinCommands reads it in the
  // second pass to decide whether the other developer commands exist.
  DeveloperMode = !DeveloperMode;
  if (TConfigSection* main = MainSettings()) {
    main->SetParams("developer_mode", DeveloperMode);
    SaveSettings();
  }
  command.SetToggle(DeveloperMode);
  if (DeveloperMode) {
    SayOnOff(true, "_app_developer_mode", true);
    say::text(TSectionCommon::IndexToNameKeymap(-1), false);
  } else {
    SayOnOff(false, "_app_developer_mode", false);
  }
  RefreshToolbar(command);
  // Comes last because the compile builds a new set of commands; the work on this command's toggle
  // state and toolbar button is finished by then.
  TSectionCommon::ReloadAlgorithms();
}

void TSectionMain::ReloadAlgorithmsExecute(TCommand&, bool&) {
  if (Busy()) {
    return;
  }
  say::text(LangText("_app_reload_algorithms"), true);
  TSectionCommon::ReloadAlgorithms();
}

// Only flips the mode and starts no compile, yet it still refuses while one is running.
void TSectionMain::HookAlgorithmExecute(TCommand& command, bool&) {
  if (Busy()) {
    return;
  }
  CommandState.HookAlgorithmMode = !CommandState.HookAlgorithmMode;
  command.SetToggle(CommandState.HookAlgorithmMode);
  SayOnOff(CommandState.HookAlgorithmMode, "_app_hook_algorithm", true);
  RefreshToolbar(command);
}

void TSectionMain::PublishAlgorithmsExecute(TCommand&, bool&) {
  if (Busy()) {
    return;
  }
  say::text(LangText("_app_publish_algorithms"), false);
  // Set before the reload, so that the compile started on the next line already finds the request
  // to publish.
  TSectionCommon::PublishAfterCompile = true;
  TSectionCommon::ReloadAlgorithms();
}

void TSectionMain::CopyKeychainExecute(TCommand&, bool&) {
  // A copy is taken so that the clipboard and the speech get the same text.
  const std::string text = Press.KeychainText;
  (void)platform::SystemClipboard().SetText(text);
  say::text(LangText("_app_copied") + ": " + text, false);
}

void TSectionMain::SwitchLanguageExecute(TCommand&, bool&) {
  if (Busy() || !lang || !conf) {
    return;
  }
  // The order matters: the number given to Init is read from conf only after Next has run. The
  // keymaps are then loaded and the name spoken with the new language in place, and the recompile
  // comes last.
  lang->Next();
  (void)lang->Init(ValueAsInt(conf->Sections("main").GetParams("language")));
  TSectionCommon::LoadKeymaps(false, nullptr);
  say::text(lang->Name, false);
  SaveSettings();
  TSectionCommon::ReloadAlgorithms();
}

void TSectionMain::MultiselectModeExecute(TCommand& command, bool&) {
  CommandState.MultiselectMode = !CommandState.MultiselectMode;
  command.SetToggle(CommandState.MultiselectMode);
  SayOnOff(CommandState.MultiselectMode, "_app_multiselect_mode", CommandState.MultiselectMode);
  RefreshToolbar(command);
}

void TSectionMain::AboutExecute(TCommand&, bool&) {
  (void)reaper_calls::ShowMessageBox(LangText("_app_desc") + "\r" + LangText("_app_copyright"),
                                     LangText("_app_title"), 0);
}

// The community client opens on the bridge's start timer, after this command has returned, in
// the extension's language and with its main window's interface; without the client's library
// the command beeps.
void TSectionMain::CommunityClientExecute(TCommand&, bool&) {
  // English is the fallback when no language is loaded, as in OpenHistory.
  const std::string language = lang ? lang->ID : std::string("en");
  if (!Client::Start(language, ClientMainInterface, "")) {
    Beep();
  }
}

// Runs several commands in a row, named in the section's Data and joined by "+". Blank data only
// beeps. A part that cannot be resolved is skipped, and the parts after it still run.
void TSectionMain::CallCustomExecute(TCommand& command, bool&) {
  TSection& own = command.Owner();
  // Copied because a target may be this very section: the loop below overwrites and then clears
  // the target's Data, which would destroy the list being worked through.
  const std::string data = own.Data;
  std::vector<std::string> parts;
  if (!Trim(data).empty()) {
    parts = Explode("+", data);
  }
  if (parts.empty()) {
    Beep();
    return;
  }
  bool passThrough = false;
  const sections::TByReference published(true);
  for (const std::string& raw : parts) {
    std::string part = Trim(raw);
    // The mark flips the flag for this part and all that follow, not for one part alone. In
    // "a+^b+c+^d" the flag is false for a, true for b and c, and false again for d.
    if (!part.empty() && part.front() == '^') {
      part.erase(0, 1);
      passThrough = !passThrough;
    }
    // Each part starts from the command's own section; ParseCommandRef may point the view at
    // another one and fills in the argument, so neither may be carried over from the part before.
    const TSectionView* view = &own;
    std::string argument;
    const std::int32_t id = ParseCommandRef(part, view, argument, &published);
    auto* target = const_cast<TSection*>(dynamic_cast<const TSection*>(view));
    if (id == 0 || target == nullptr) {
      continue;
    }
    // TopLevel is false while the nested command runs and then gets its earlier value back, not
    // simply true, because this handler can itself be running inside another call.
    const bool topLevel = CommandState.TopLevel;
    CommandState.TopLevel = false;
    target->Data = argument;
    // An exception still has to leave the section without the argument and TopLevel restored, or
    // later commands would run with this call's state; after that it is passed on.
    try {
      (void)target->CommandExecute(id, passThrough, target, -1, -1, -1, true);
    } catch (...) {
      target->Data.clear();
      CommandState.TopLevel = topLevel;
      throw;
    }
    target->Data.clear();
    CommandState.TopLevel = topLevel;
  }
}

void TSectionMain::SleepExecute(TCommand& command, bool&) {
  TSection& own = command.Owner();
  const std::string data = Trim(own.Data);
  // Cleared before the wait, so the number is not left behind for the next command that reads this
  // section's Data.
  own.Data.clear();
  std::uint32_t milliseconds = 0;
  const char* end = data.data() + data.size();
  const auto [at, error] = std::from_chars(data.data(), end, milliseconds);
  // The whole text must be a positive number that fits 32 bits. "250" waits 250 milliseconds;
  // "250ms" stops before the end, "-5" and empty text do not parse, 4294967296 is out of range,
  // and 0 is excluded, so none of these waits.
  if (error == std::errc() && at == end && milliseconds > 0) {
    sleep(milliseconds);
  }
}

void TSectionMain::SayExecute(TCommand& command, bool&) {
  // Data is a key for say::lang and not the text to speak; an empty key says nothing.
  const std::string key = command.Owner().Data;
  if (!key.empty()) {
    say::lang(key, g_male, false);
  }
}

} // namespace qev::ext
