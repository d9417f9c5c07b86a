// What the shell's windows and the managers above them ask of the desktop: the registry's hives in
// their 32- and 64-bit views, the system's drive, the work area, which window is in front, the
// folder dialog, the shell's "open" and started programs, and deleting files. The system's services
// stand behind it in the product; tests install a double that answers and records
// (tests/client/shell).
#pragma once

#include "platform/registry.h"
#include "platform/ui/controls.h"

#include <optional>
#include <string>
#include <vector>

namespace qev::client {

class TMirelForm;

enum class TRegistryHive { CurrentUser, LocalMachine };
// The registry's views of a 64-bit system: a 32-bit program sees the 32-bit one by default.
enum class TRegistryView { Default, Registry32, Registry64 };

class TShellSystem {
public:
  virtual ~TShellSystem() = default;

  // A hive in a view; nil where the system gives none (the machine's hive outside Windows).
  virtual platform::UserRegistry* Registry(TRegistryHive hive, TRegistryView view) = 0;
  // The root of the system's drive ("C:\\"), as the user's folders lie on it.
  virtual std::u16string SystemDrive() = 0;
  // The desktop's work area: the screen less the task bar.
  virtual platform::ui::Rect WorkArea() = 0;
  // Brings the window in front with the keyboard focus; the one in front (nil: none of ours).
  virtual void BringToFront(TMirelForm& form) = 0;
  virtual TMirelForm* ForegroundForm() = 0;
  // A window of ours goes: it is no longer in front.
  virtual void FormGone(TMirelForm& form) = 0;
  // The folder the user picks, starting in `initial`; nothing when the dialog is cancelled.
  virtual std::optional<std::u16string> SelectFolder(const std::u16string& title,
                                                     const std::u16string& initial) = 0;
  // The shell's "open" of a file or address with parameters; false when the shell refused.
  virtual bool ShellOpen(const std::u16string& file, const std::u16string& params) = 0;
  // Starts a program with its arguments in a folder (empty: ours) without waiting for it.
  virtual bool StartProcess(const std::u16string& program, const std::vector<std::u16string>& args,
                            const std::u16string& folder) = 0;
  // The system's plain beep.
  virtual void Beep() = 0;
  virtual bool FileExists(const std::u16string& path) = 0;
  // A text that names this machine and stays the same from one start to the next: the machine's
  // GUID in the registry on Windows, the system's machine id elsewhere; empty where the system
  // keeps none.
  virtual std::string MachineIdentity() = 0;
  // False when the file could not be deleted (it may still exist).
  virtual bool DeleteFile(const std::u16string& path) = 0;
};

// The drive of a folder: its letter and ":\\" when it names one, else "\\".
std::u16string SystemDriveOf(std::u16string_view folder);

// The process's: the one installed, else the system's own.
TShellSystem& ShellSystem();
// Makes `system` the process's and returns the one it replaces (nil for the system's own). The
// caller keeps ownership and puts the previous one back before destroying it.
TShellSystem* InstallShellSystem(TShellSystem* system);

} // namespace qev::client
