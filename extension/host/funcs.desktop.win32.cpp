// The desktop on Windows: the shell's "open" verb, owned by REAPER's main window, and the
// message beep. The default browser is left to the shell.
#ifdef _WIN32
#include "common/utf.h"
#include "extension/host/funcs.desktop.h"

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

  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    std::string parameters;
    for (const auto& arg : args) {
      parameters += (parameters.empty() ? "\"" : " \"") + arg + "\"";
    }
    const std::u16string file = common::Utf8ToUtf16(program);
    const std::u16string params = common::Utf8ToUtf16(parameters);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(file.c_str()),
                      reinterpret_cast<LPCWSTR>(params.c_str()), nullptr, SW_SHOWNORMAL));
    return result > 32;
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
