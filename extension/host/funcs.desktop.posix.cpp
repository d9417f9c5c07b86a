// The desktop on Linux: xdg-open for "open", $BROWSER for the default browser. Programs start
// through the platform's process layer, which reaps each so none is left behind as a zombie.
#ifndef _WIN32
#include "extension/host/funcs.h"

#include "extension/host/funcs.desktop.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace qev::ext {
namespace {

class TPosixDesktopShell final : public TDesktopShell {
public:
  bool ShellOpen(const std::string& target) override {
    // xdg-open hands the target to the desktop and ends; its exit status is the desktop's answer.
    std::unique_ptr<platform::Process> opener = platform::Process::Start({"xdg-open", {target}});
    return opener && opener->Wait(platform::Process::NoTimeout) == 0;
  }

  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    return platform::Process::StartDetached({program, args});
  }

  std::optional<TBrowser> DefaultBrowser() override {
    const char* browsers = std::getenv("BROWSER");
    if (!browsers || !*browsers) {
      return std::nullopt;
    }
    const std::string first = Trim(Explode(":", browsers).front());
    const std::vector<std::string> words = Explode(" ", first, 2);
    if (words.empty()) {
      return std::nullopt;
    }
    TBrowser browser{words[0], words.size() > 1 ? words[1] : "%s"};
    if (browser.ParameterTemplate.find("%s") == std::string::npos) {
      browser.ParameterTemplate += " %s";
    }
    return browser;
  }

  void MessageBeep() override {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
};

} // namespace

TDesktopShell& DefaultDesktopShell() {
  static TPosixDesktopShell shell;
  return shell;
}

} // namespace qev::ext
#endif
