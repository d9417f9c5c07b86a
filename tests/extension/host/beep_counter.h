// A desktop that only counts the system beeps, installed for as long as it lives, so that tests of
// every layer see the beeps the extension sounds through the one Beep of the host.
#pragma once

#include "extension/host/funcs.desktop.h"

#include <optional>
#include <string>
#include <vector>

namespace qev::ext::testing {

class TBeepCounter final : public TDesktopShell {
public:
  TBeepCounter() : fPrevious(InstallDesktopShell(this)) {}
  ~TBeepCounter() override { InstallDesktopShell(fPrevious); }
  TBeepCounter(const TBeepCounter&) = delete;
  TBeepCounter& operator=(const TBeepCounter&) = delete;

  int Beeps = 0;

  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Beeps; }

private:
  TDesktopShell* fPrevious;
};

} // namespace qev::ext::testing
