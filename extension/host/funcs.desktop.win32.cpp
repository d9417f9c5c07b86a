// The desktop on Windows: the shell's "open" verb, owned by REAPER's main window, programs
// started through the platform's process layer, and the message beep. The default browser is left
// to the shell.
#ifdef _WIN32
#include "common/utf.h"
#include "extension/host/funcs.desktop.h"
#include "platform/process.h"

#include <windows.h>
// shellapi.h builds on the types windows.h declares, so it comes after it.
#include <shellapi.h>

namespace qev::ext {
namespace {

class TWin32DesktopShell final : public TDesktopShell {
public:
  bool ShellOpen(const std::string& target) override {
    const std::u16string wide = common::Utf8ToUtf16(target);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr, nullptr,
                      SW_SHOWNORMAL));
    return result > 32;
  }

  // A program, not a document: the system starts it with each argument quoted for the C
  // runtime's parser, so a blank or a quote inside one never splits or ends it.
  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    return platform::Process::StartDetached({program, args});
  }

  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }

  void MessageBeep() override { ::MessageBeep(0); }
};

} // namespace

TDesktopShell& DefaultDesktopShell() {
  static TWin32DesktopShell shell;
  return shell;
}

} // namespace qev::ext
#endif
