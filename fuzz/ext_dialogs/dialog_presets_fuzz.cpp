// Arbitrary bytes as a dialog's settings file: the dialog is shown (the stored preset applied),
// every stored preset is chosen in turn, inverted, cancelled and deleted through "manage_filters".
// Nothing may crash, and the focus must always be a control of the dialog or none.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "fuzz/ext_host/quiet_settings_folder.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace dialog_presets_fuzz {

using namespace qev::ext;

namespace {

const std::string& Folder() {
  return fuzzing::QuietSettingsFolder("dialog_presets");
}

void CheckFocus(const TDialog& dialog) {
  if (dialog.indexFocused() < -1 || dialog.indexFocused() >= dialog.countControls()) {
    __builtin_trap();
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_dialog_presets, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = std::filesystem::path(Folder()) / "fuzzed.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TDialog* dialog = TDialog::Create(nullptr, "fuzzed");
  dialog->SetFilter(true);
  dialog->SetSaveFocus(true);
  for (const char* caption : {"Drum bus", "Bass", "Drum room", "Vocals", ""}) {
    dialog->addLabel("l")->SetCaption(caption);
  }
  dialog->Controls(1)->doNotFilter = true;
  dialog->Show(true);
  CheckFocus(*dialog);
  TConfigManager* config = dialog->Config();
  const int presets = config != nullptr ? static_cast<int>(PresetKeys(*config).size()) : 0;
  for (int i = -1; config != nullptr && i <= presets && i < 20; ++i) {
    config->Sections("main").SetParams("filterindex", std::int32_t{i});
    dialog->ApplyFilters();
    CheckFocus(*dialog);
    dialog->invertFilter(i % 2 == 0);
    dialog->cancelFilter(false);
    CheckFocus(*dialog);
  }
  dialog->manageFilters();
  if (DialogStack().back() != dialog) {
    TDialog* manager = DialogStack().back();
    if (auto* list = dynamic_cast<TListBox*>(manager->findControl("presets"))) {
      list->SetItemIndex(static_cast<int>(list->Items.size()) - 1);
      if (TControl* remove = manager->findControl("delete")) {
        remove->Click();
      }
      list->SetItemIndex(0);
    }
    manager->Close();
  }
  CheckFocus(*dialog);
  CancelAllDialogs();
  std::filesystem::remove(file);
  return 0;
}

} // namespace dialog_presets_fuzz
