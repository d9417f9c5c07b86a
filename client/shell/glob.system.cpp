// The system's own desktop services behind TShellSystem.
#include "client/shell/glob.system.h"

#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/request.h"
#include "client/shell/glob.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"
#include "platform/process.h"
#include "platform/ui/backend.h"
#include "platform/win.h"

#include <atomic>

namespace qev::client {

namespace {

// Without a display there is no screen to measure: a common desktop's work area.
constexpr platform::ui::Rect HeadlessWorkArea{0, 0, 1920, 1040};

// The desktop that ShellSystem() answers with while nothing is installed. Calls go on to the
// platform layer, with texts turned from UTF-16 to UTF-8 on the way and a chosen folder turned
// back. Its one piece of state is the form last brought to the front, which the folder dialog is
// also given.
class TSystemShell final : public TShellSystem {
public:
  platform::UserRegistry* Registry(TRegistryHive hive, TRegistryView view) override {
    if (hive == TRegistryHive::CurrentUser && view == TRegistryView::Default) {
      return &platform::SystemUserRegistry();
    }
    // The user's hive asked for in an explicit 32- or 64-bit view ends here too, so a caller must
    // be ready for nil even with CurrentUser.
    if (hive != TRegistryHive::LocalMachine) {
      return nullptr;
    }
    // This build is a 32-bit program: by default it sees the 32-bit view.
    return platform::MachineRegistry(view == TRegistryView::Registry64
                                         ? platform::MachineRegistryView::Registry64
                                         : platform::MachineRegistryView::Registry32);
  }

  std::u16string SystemDrive() override { return SystemDriveOf(TDirs.Auth); }

  platform::ui::Rect WorkArea() override {
    platform::ui::UiBackend* display = platform::ui::ActiveBackend();
    return display != nullptr ? display->WorkArea() : HeadlessWorkArea;
  }

  void BringToFront(TMirelForm& form) override {
    // Recorded before the handle is looked at, so a form without a window still counts as the one
    // in front. The pointer is not owned: FormGone must come before the form is destroyed, or
    // SelectFolder would hand on a dangling one.
    fForeground = &form;
    if (const platform::Hwnd window = form.WindowHandle()) {
      platform::Windows().SetForegroundWindow(window);
      platform::Windows().SetFocus(window);
    }
  }

  TMirelForm* ForegroundForm() override { return fForeground; }

  void FormGone(TMirelForm& form) override {
    // Another form going leaves the record alone.
    if (fForeground == &form) {
      fForeground = nullptr;
    }
  }

  std::optional<std::u16string> SelectFolder(const std::u16string& title,
                                             const std::u16string& initial) override {
    platform::ui::UiBackend* display = platform::ui::ActiveBackend();
    if (display == nullptr) {
      return std::nullopt; // without a display no one could answer a dialog
    }
    std::optional<std::string> chosen = display->BrowseForFolder(
        fForeground, common::Utf16ToUtf8(title), common::Utf16ToUtf8(initial));
    if (!chosen) {
      return std::nullopt;
    }
    return common::Utf8ToUtf16(*chosen);
  }

  bool ShellOpen(const std::u16string& file, const std::u16string& params) override {
    // Only a call without parameters reaches the desktop's opener; with parameters the file itself
    // is started as a program, in our own folder.
    if (params.empty()) {
      return platform::SystemDesktopOpener().Open(common::Utf16ToUtf8(file));
    }
    std::vector<std::u16string> args = SplitCommandLineArguments(params);
    return StartProcess(file, args, {});
  }

  bool StartProcess(const std::u16string& program, const std::vector<std::u16string>& args,
                    const std::u16string& folder) override {
    platform::ProcessCommand command;
    command.Program = common::Utf16ToUtf8(program);
    for (const std::u16string& arg : args) {
      command.Arguments.push_back(common::Utf16ToUtf8(arg));
    }
    command.WorkingFolder = common::Utf16ToUtf8(folder);
    return platform::Process::StartDetached(command);
  }

  void Beep() override { platform::ui::SystemBeep(); }
  bool FileExists(const std::u16string& path) override { return FileExistsEx(path); }
  bool DeleteFile(const std::u16string& path) override { return DeleteFileSafe(path); }

  std::string MachineIdentity() override { return SystemMachineIdentity(); }

private:
  TMirelForm* fForeground = nullptr;
};

std::atomic<TShellSystem*> gInstalled{nullptr};

} // namespace

TShellSystem& ShellSystem() {
  // Built on the first call and kept, so the form it remembers outlasts a double being installed
  // and removed.
  static TSystemShell system;
  TShellSystem* installed = gInstalled.load();
  return installed != nullptr ? *installed : system;
}

std::u16string SystemDriveOf(std::u16string_view folder) {
  // "D:\Data" gives "D:\", while "\\host\share", "/home" and an empty folder give "\". The size
  // test keeps the index in range for short texts.
  if (folder.size() >= 2 && folder[1] == u':')
    return std::u16string(1, folder[0]) + u":\\";
  return u"\\";
}

TShellSystem* InstallShellSystem(TShellSystem* system) {
  // Swapping in one atomic step returns exactly the pointer replaced, so nested installs can be
  // undone in reverse order.
  return gInstalled.exchange(system);
}

} // namespace qev::client
