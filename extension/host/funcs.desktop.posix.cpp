// The desktop on Linux: xdg-open for "open", $BROWSER for the default browser, and child
// processes that are reaped so none is left behind as a zombie.
#ifndef _WIN32
#include "extension/host/funcs.h"

#include "extension/host/funcs.desktop.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qev::ext {
namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  return argv;
}

class TPosixDesktopShell final : public TDesktopShell {
public:
  bool ShellOpen(const std::string& target) override {
    std::vector<std::string> args{"xdg-open", target};
    std::vector<char*> argv = Argv(args);
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
      return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = Argv(all);
    // The program runs as a grandchild, so this process has nothing to wait for and the
    // intermediate child is reaped at once.
    const pid_t middle = fork();
    if (middle < 0) {
      return false;
    }
    if (middle == 0) {
      pid_t grandchild = 0;
      const int failed = posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv.data(), environ);
      _exit(failed ? 1 : 0);
    }
    int status = 0;
    return waitpid(middle, &status, 0) == middle && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
