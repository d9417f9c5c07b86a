// Arbitrary bytes as a dialog's settings file: the dialog is shown (the stored preset applied),
// every stored preset is chosen in turn, inverted, cancelled and deleted through "manage_filters".
// Nothing may crash, and the focus must always be a control of the dialog or none.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/glob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qev::ext;

namespace {

class TQuietDesktop final : public TDesktopShell {
public:
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override {}
};

// Made once per process, kept until its exit (a path object could be gone before the exit
// handler runs).
const std::string& Folder() {
  static const std::string* folder = [] {
    auto* path = new std::string((std::filesystem::temp_directory_path() /
                                  ("qev_fuzz_dialog_presets_" + std::to_string(::getpid())))
                                     .string());
    std::filesystem::create_directories(*path);
    TDirs.Configurations = *path;
    // Refused values are logged: into the same folder, never the working one.
    TDirs.Logs = *path;
    static TQuietDesktop desktop;
    InstallDesktopShell(&desktop);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

void CheckFocus(const TDialog& dialog) {
  if (dialog.indexFocused() < -1 || dialog.indexFocused() >= dialog.countControls()) {
    __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
