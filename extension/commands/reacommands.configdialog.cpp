// The settings dialog: a section of a settings manager as a virtual dialog, one control per
// visible parameter under a list of the manager's sections. Each edit takes effect at once through
// the parameter's own change event; OK saves and follows up the settings whose change needs a
// confirmation or more work (language, extension on and off, screen reader, keymap); cancelling
// reads the file back, which undoes the edits and raises their change events again.
#include "extension/commands/reacommands.configdialog.h"

#include "extension/commands/reacommands.algorithms.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/speaker.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

namespace {

// The manager a dialog's handlers work on. A script may free its manager while a dialog still
// shows it; the handlers then do nothing.
struct TManagerRef {
  TConfigManager* Manager = nullptr;
  std::weak_ptr<void> Lifetime;

  TConfigManager* Get() const { return Lifetime.expired() ? nullptr : Manager; }
};

TConfigParam* MainParam(std::string_view section, std::string_view name) {
  return conf && conf->SectionExists(section) ? conf->Sections(section).ParamByName(name) : nullptr;
}

std::int32_t MainInt(std::string_view section, std::string_view name) {
  const TConfigParam* param = MainParam(section, name);
  return param != nullptr ? ValueAsInt(param->Value()) : 0;
}

void SetMain(std::string_view name, const TConfigValue& value) {
  if (TConfigParam* param = MainParam("main", name)) {
    param->SetValue(value);
  }
}

void LogFailure(std::string_view what, const std::string& error) {
  if (!error.empty()) {
    writelog("settings dialog, " + std::string(what) + ": " + error);
  }
}

bool AskYesNo(const std::string& textKey, const std::string& title) {
  return reaper_calls::ShowMessageBox(LangText(textKey), title, platform::MbYesNo) ==
         platform::IdYes;
}

std::string ResourcePath() {
  const char* path = ReaperApi.GetResourcePath != nullptr ? ReaperApi.GetResourcePath() : nullptr;
  return path != nullptr ? path : "";
}

// What the dialogs know of the compiled algorithms that own the dialog; none before the first
// compile.
bool AlgorithmsCompiled() {
  return CommandState.PublishedAlgorithms.load() != nullptr;
}

TObject* DialogOwner() {
  auto* algorithms = dynamic_cast<TAlgorithms*>(CommandState.PublishedAlgorithms.load());
  return algorithms != nullptr ? DialogAlgorithms(algorithms->Script()) : nullptr;
}

// The sections the dialog offers: those marked for it that hold a visible parameter.
std::vector<std::string> OfferedSections(TConfigManager& manager) {
  std::vector<std::string> names;
  for (const std::string& name : manager.sectionList()) {
    const TConfigSection& section = manager.Sections(name);
    if (section.Settings && section.countSettings() > 0) {
      names.push_back(name);
    }
  }
  return names;
}

// The parameter a control of the dialog stands for: the one its Data names, provided the
// manager still holds it under the control's name.
TConfigParam* ParamOf(const TManagerRef& ref, const TControl& control) {
  TConfigManager* manager = ref.Get();
  const auto* address = std::get_if<std::int64_t>(&control.Data);
  if (manager == nullptr || address == nullptr) {
    return nullptr;
  }
  for (const std::string& name : manager->sectionList()) {
    TConfigParam* param = manager->Sections(name).ParamByName(control.Name());
    if (param != nullptr && reinterpret_cast<std::intptr_t>(param) == *address) {
      return param;
    }
  }
  return nullptr;
}

// ---- the control handlers

void CheckboxClick(const TManagerRef& ref, TObject* sender) {
  auto* box = dynamic_cast<TCheckbox*>(sender);
  if (TConfigParam* param = box != nullptr ? ParamOf(ref, *box) : nullptr) {
    param->SetValue(box->Checked);
  }
}

void SliderChanged(const TManagerRef& ref, TObject* sender) {
  auto* slider = dynamic_cast<TSlider*>(sender);
  if (TConfigParam* param = slider != nullptr ? ParamOf(ref, *slider) : nullptr) {
    param->SetValue(slider->Value());
  }
}

void ListBoxChanged(const TManagerRef& ref, TObject* sender) {
  auto* list = dynamic_cast<TListBox*>(sender);
  if (TConfigParam* param = list != nullptr ? ParamOf(ref, *list) : nullptr) {
    param->SetValue(static_cast<std::int32_t>(list->ItemIndex()));
  }
}

void EditChanged(const TManagerRef& ref, TObject* sender) {
  auto* edit = dynamic_cast<TEdit*>(sender);
  TConfigParam* param = edit != nullptr ? ParamOf(ref, *edit) : nullptr;
  if (param == nullptr) {
    return;
  }
  param->SetValue(edit->Value());
  // A change handler refused or altered the text: the field shows what the setting holds (its
  // change event then sets the setting to the value it already has, which ends there).
  const std::string held = ValueAsString(param->Value());
  if (held != edit->Value()) {
    edit->SetValue(held);
  }
}

void ShowSection(TConfigSection& section, bool spk, TDialog* dlg);

// Refilling the dialog frees the list box whose event this is: nothing of the event's own state
// is read once the section is shown (the reference comes by value).
void SectionListChanged(TManagerRef ref, TObject* sender) {
  auto* list = dynamic_cast<TListBox*>(sender);
  TConfigManager* manager = ref.Get();
  if (list == nullptr || manager == nullptr) {
    return;
  }
  const int index = list->ItemIndex();
  if (index < 0 || index >= static_cast<int>(list->Items.size())) {
    return;
  }
  const std::string name = list->Items[static_cast<std::size_t>(index)];
  ShowSection(manager->Sections(name), false, nullptr);
}

// ---- captions and controls

std::string ControlCaption(const TConfigParam& param) {
  std::string caption = LangText("_app_" + param.Name());
  if (param.CmdID.empty() || !CurrentProfileFlag("virtual_dialogs", "speak_hotkeys")) {
    return caption;
  }
  const sections::TByReference published(true);
  const TSectionView* section = sections::Main(true);
  std::string reference = param.CmdID;
  const std::int32_t id = ParseSectionCommand(reference, section, &published);
  if (id == 0) {
    return caption;
  }
  const TStringList shortcuts = CommandShortcutsText(section, id);
  if (!shortcuts.empty()) {
    caption += " (" + shortcuts.front() + ")";
  }
  return caption;
}

TControl* AddParamControl(TDialog& dialog, TConfigParam& param, const TManagerRef& ref) {
  switch (param.Type()) {
  case cpBool: {
    TCheckbox* box = dialog.addCheckbox(param.Name(), ValueAsBool(param.Value()));
    box->OnClick = [ref](TObject* sender) { CheckboxClick(ref, sender); };
    return box;
  }
  case cpInt:
  case cpUint: {
    TSlider* slider = dialog.addSlider(param.Name(), ValueAsFloat(param.Value()));
    const bool pressTiming = param.Name() == "multipressing_mls" || param.Name() == "keychain_mls";
    slider->minValue = pressTiming ? 50 : param.Min;
    slider->maxValue = pressTiming ? 1000 : param.Max;
    slider->OnChanged = [ref](TObject* sender) { SliderChanged(ref, sender); };
    return slider;
  }
  case cpStr: {
    TEdit* edit = dialog.addEdit(param.Name(), ValueAsString(param.Value()));
    edit->onChanged = [ref](TObject* sender) { EditChanged(ref, sender); };
    return edit;
  }
  case cpEnum: {
    std::vector<std::string> items;
    items.reserve(param.Enums.size());
    for (const std::string& item : param.Enums) {
      items.push_back(LangText("_app_" + item, param.Gender));
    }
    TListBox* list = dialog.addListBox(param.Name(), items, param.EnumIndex());
    list->OnChanged = [ref](TObject* sender) { ListBoxChanged(ref, sender); };
    return list;
  }
  case cpFloat:
  case cpSet:
    break;
  }
  return nullptr;
}

// ---- closing

void DialogClose(const TManagerRef& ref, TObject* sender) {
  auto* dialog = dynamic_cast<TDialog*>(sender);
  TConfigManager* manager = ref.Get();
  if (dialog != nullptr && dialog->Canceled()) {
    say::text(DialogClosedText(dialog->Caption()));
    if (manager != nullptr) {
      LogFailure("reading the settings back", manager->Load(true).Error);
    }
  }
  if (manager != nullptr) {
    manager->SettingsDialog = nullptr;
  }
}

// What keymaps/current of -1 names.
constexpr std::string_view NoChoiceKeymap = "advanced";

// The keymap the dialog opened with is left: its user's own lines are saved, and for the local
// keymap the user may keep REAPER's present bindings as the keymap.
void LeaveKeymap(std::int32_t previousIndex, bool developerTemp) {
  const std::string resources = ResourcePath();
  // The keymap path of index -1 is the current keymap's; a remembered -1 is the keymap of no
  // choice, "advanced", whose own lines must not be kept as those of the keymap chosen now.
  const std::string previous = previousIndex >= 0
                                   ? TSectionCommon::GetKeymapPath(previousIndex, false)
                                   : KeymapFolderOf(NoChoiceKeymap);
  if (previousIndex >= 0 && TSectionCommon::IndexToNameKeymap(previousIndex) == "local") {
    const std::string made = platform::JoinPath(previous, "reaper-kb-new.ini");
    const std::string bindings = platform::JoinPath(previous, "reaper-kb.ini");
    SuspendDialogKeys();
    if (!developerTemp) {
      const TKeymapOutcome generated =
          GenerateReaperKbIni(resources, TDirs.Configurations, previous, {}, 0, false);
      LogFailure("the local keymap's bindings", generated.Error);
      if (generated.Value &&
          (!platform::FileExists(bindings) || Trim(ReadFileToString(made).value_or("")) !=
                                                  Trim(ReadFileToString(bindings).value_or(""))) &&
          AskYesNo("_app_save_changes_to_keymap",
                   TSectionCommon::IndexToNameKeymap(previousIndex))) {
        const std::optional<std::string> bytes = ReadFileToString(made);
        if (!ForceFolders(previous) || !bytes) {
          LogFailure("the local keymap's bindings", made + ": cannot be copied");
        } else {
          LogFailure("the local keymap's bindings", WriteStringToFile(bindings, *bytes).Error);
        }
      }
    }
    if (platform::FileExists(made)) {
      (void)FileDelete(made);
    }
    ResumeDialogKeys();
  } else {
    LogFailure("the keymap's own lines",
               GenerateReaperKbIni(resources, TDirs.Configurations, previous, {}, 0, true).Error);
  }
  const std::string current = TSectionCommon::GetKeymapPath(-1, false);
  if (platform::FileExists(platform::JoinPath(current, "reaper-kb.ini"))) {
    reaper::SetNeedToRestart(true);
    say::text(LangText("_app_you_need_to_restart_program"));
    LogFailure("merging the keymap",
               LoadKeymapFiles(resources, TDirs.Configurations, current, false).Error);
  }
}

void DialogOK(const TManagerRef& ref, TObject*) {
  TConfigManager* manager = ref.Get();
  if (manager == nullptr || !conf) {
    return;
  }
  bool languageChanged = false;
  if (const std::int32_t language = MainInt("main", "language"); language != manager->MemLanguage) {
    if (lang) {
      (void)lang->Init(language);
    }
    TSectionCommon::LoadKeymaps(false, nullptr);
    languageChanged = true;
  }

  SuspendDialogKeys();
  const std::string title = LangText("_app_title");
  if (!MainSetting("main", "enabled") && manager->MemEnabled &&
      !AskYesNo("_app_really_disable_extension", title)) {
    SetMain("enabled", true);
  }
  const std::int32_t mode = MainInt("main", "screenreader_mode");
  if ((!MainSetting("main", "screenreader_enabled") && manager->MemScreenreaderEnabled) ||
      (mode != manager->MemScreenreaderMode && mode == 0)) {
    if (AskYesNo("_app_really_disable_screenreader", title)) {
      ScreenreaderModeApply();
    } else {
      SetMain("screenreader_mode", manager->MemScreenreaderMode);
      SetMain("screenreader_enabled", manager->MemScreenreaderEnabled);
    }
  } else {
    ScreenreaderModeApply();
  }
  ResumeDialogKeys();
  say::text(LangText("_app_saved"));

  // -1 chooses no keymap, which is "advanced"; that is no change of keymap.
  const std::int32_t keymap = MainInt("keymaps", "current");
  const bool keymapChanged =
      keymap != manager->MemKeymapCurrent &&
      (keymap >= 0 || TSectionCommon::IndexToNameKeymap(-1) != NoChoiceKeymap);
  const bool developerTemp = MainSetting("main", "developer_mode_temp");
  if (keymapChanged || developerTemp) {
    LeaveKeymap(manager->MemKeymapCurrent, developerTemp);
  }

  if (profile) {
    LogFailure("saving the profile", profile->Save().Error);
  }
  LogFailure("saving " + manager->Name(), manager->Save().Error);
  if (profile) {
    profile->RefreshList();
  }
  if (languageChanged) {
    TSectionCommon::ReloadAlgorithms();
  }
}

// ---- showing

void ShowSection(TConfigSection& section, bool spk, TDialog* dlg) {
  TConfigManager& manager = section.Owner();
  const TManagerRef ref{&manager, manager.Lifetime()};
  const bool own = dlg == nullptr;
  if (own) {
    dlg = manager.SettingsDialog;
    if (dlg == nullptr) {
      dlg = TDialog::Create(DialogOwner(), "configuration");
      manager.SettingsDialog = dlg;
    }
    dlg->onClose = [ref](TObject* sender) { DialogClose(ref, sender); };
    dlg->onOK = [ref](TObject* sender) { DialogOK(ref, sender); };
    dlg->SetSaveFocus(false);
    dlg->SetName(section.Name());
    dlg->SetCaption(LangText("_app_" + section.Name(), g_female) + " - " +
                    LangText("_app_configuration") + " - " + LangText("_app_title"));
    dlg->Clear();
    const std::vector<std::string> offered = OfferedSections(manager);
    const auto at = std::find(offered.begin(), offered.end(), section.Name());
    TListBox* list = dlg->addListBox(
        "section", offered, at != offered.end() ? static_cast<int>(at - offered.begin()) : -1);
    list->OnChanged = [ref](TObject* sender) { SectionListChanged(ref, sender); };
    dlg->SetFocused(list);
  }
  const std::string group = own ? std::string() : LangText("_app_" + section.Name(), g_female);
  for (int i = 0; i < section.Count(); ++i) {
    TConfigParam& param = *section.Items(static_cast<std::size_t>(i));
    if (!param.Visible) {
      continue;
    }
    if (TControl* control = AddParamControl(*dlg, param, ref)) {
      control->SetCaption(ControlCaption(param));
      control->Data = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&param));
      if (!own) {
        control->Group = group;
      }
    }
  }
  if (manager.OnDialog) {
    manager.OnDialog(manager.SettingsDialog);
  }
  if (spk) {
    dlg->Show(true);
  }
}

void ShowManager(TConfigManager& manager, std::string_view aName) {
  if (reaper::needToRestart()) {
    DesktopShell().MessageBeep();
    say::text(LangText("_app_you_need_to_restart_program"));
    return;
  }
  const std::string name = aName.empty() ? std::string("main") : std::string(aName);
  if (!AlgorithmsCompiled() || !manager.SectionExists(name) ||
      manager.Sections(name).Count() == 0) {
    Beep();
    return;
  }
  manager.MemKeymapCurrent = MainInt("keymaps", "current");
  manager.MemScreenreaderMode = MainInt("main", "screenreader_mode");
  manager.MemLanguage = MainInt("main", "language");
  manager.MemScreenreaderEnabled = MainSetting("main", "screenreader_enabled");
  manager.MemEnabled = MainSetting("main", "enabled");
  ShowSection(manager.Sections(name), true, nullptr);
}

} // namespace

void ConnectSettingsDialog() {
  SetSettingsDialogHook({&ShowManager, &ShowSection});
}

void DisconnectSettingsDialog() {
  SetSettingsDialogHook({});
}

} // namespace qev::ext
