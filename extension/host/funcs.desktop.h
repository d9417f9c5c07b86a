// Opening URLs, files and folders with the desktop's default programs, and the system beep.
// TDesktopShell is the narrow seam to the desktop: the process has one (xdg-open and $BROWSER
// here), tests install a recording one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qev::ext {

struct TBrowser {
  std::string Program;
  std::string ParameterTemplate; // "%s" marks where the URL goes
};

class TDesktopShell {
public:
  virtual ~TDesktopShell() = default;
  // The desktop's "open" of a URL, file or folder; true when the desktop reports success.
  virtual bool ShellOpen(const std::string& target) = 0;
  // Starts a program without waiting for it; true when it was started.
  virtual bool StartProcess(const std::string& program, const std::vector<std::string>& args) = 0;
  virtual std::optional<TBrowser> DefaultBrowser() = 0;
  virtual void MessageBeep() = 0;
};

TDesktopShell& DesktopShell();
// Makes shell the process's desktop and returns the previous one (null for the default); the
// caller keeps ownership and restores the previous one before destroying it.
TDesktopShell* InstallDesktopShell(TDesktopShell* shell);

// Opens the URL in the default browser (its parameter template, split at spaces, with the URL in
// place of "%s"), else with the desktop's "open"; the result is whether it was opened.
bool OpenUrlByDefaultBrouser(const std::string& url);
// False when no file (folder) exists at the path; otherwise the desktop's "open" and its result.
bool OpenFileByDefaultEditor(const std::string& path);
bool OpenFolder(const std::string& path);

} // namespace qev::ext
