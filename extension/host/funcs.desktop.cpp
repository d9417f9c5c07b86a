// The desktop openers over the process's TDesktopShell.
#include "extension/host/funcs.desktop.h"

#include "extension/host/funcs.h"
#include "platform/files.h"

#include <atomic>

namespace qev::ext {
namespace {

// Sends requests to open URLs, files and folders to the one shell object DesktopShell picks: the
// installed one, or the system's default while this pointer is null. The pointer is atomic, so
// threads may read and swap it at the same time, but that does not keep the object alive for a
// caller still using it. Exceptions from a shell's calls end here, as false or as a second
// attempt.
std::atomic<TDesktopShell*> InstalledShell{nullptr};

} // namespace

TDesktopShell& DefaultDesktopShell(); // the system's, in funcs.desktop.<system>.cpp

TDesktopShell& DesktopShell() {
  TDesktopShell* shell = InstalledShell.load();
  return shell ? *shell : DefaultDesktopShell();
}

TDesktopShell* InstallDesktopShell(TDesktopShell* shell) {
  return InstalledShell.exchange(shell);
}

namespace {

bool OpenWithShell(const std::string& target) {
  try {
    return DesktopShell().ShellOpen(target);
  } catch (...) {
    return false;
  }
}

} // namespace

bool OpenUrlByDefaultBrouser(const std::string& url) {
  TDesktopShell& shell = DesktopShell();
  try {
    const std::optional<TBrowser> browser = shell.DefaultBrowser();
    if (browser && browser->ParameterTemplate.find("%s") != std::string::npos) {
      std::string parameters = browser->ParameterTemplate;
      parameters.replace(parameters.find("%s"), 2, url);
      std::vector<std::string> args;
      for (const std::string& piece : Explode(" ", parameters)) {
        if (std::string arg = Trim(piece); !arg.empty()) {
          args.push_back(std::move(arg));
        }
      }
      // The template "--new-window %s" and a URL without spaces give two arguments. A false from
      // here is final; only an exception leads to the ShellOpen below.
      return shell.StartProcess(browser->Program, args);
    }
    return shell.ShellOpen(url);
  } catch (...) {
  }
  try {
    return shell.ShellOpen(url);
  } catch (...) {
    return false;
  }
}

bool OpenFileByDefaultEditor(const std::string& path) {
  return platform::FileExists(path) && OpenWithShell(path);
}

bool OpenFolder(const std::string& path) {
  return platform::FolderExists(path) && OpenWithShell(path);
}

} // namespace qev::ext
