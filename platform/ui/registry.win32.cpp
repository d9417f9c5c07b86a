// Windows: other programs' top-level windows (a screen reader's) found by class with the system's
// window search and reached with its messages, never waiting past the sender's time-out: a window
// that hangs costs that long and no more.
#include "platform/ui/registry.h"

#include "platform/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace qev::platform::ui {

namespace {

UINT TimeoutMs(Duration timeout) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  return static_cast<UINT>(std::clamp<long long>(ms, 1, 24LL * 3600 * 1000));
}

std::optional<LResult> Answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              Duration timeout) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          TimeoutMs(timeout), &answer) == 0) {
    return std::nullopt;
  }
  return static_cast<LResult>(answer);
}

} // namespace

std::uintptr_t FindSystemWindow(std::string_view className, std::string_view title) {
  const std::wstring wideClass = WideFromUtf8(className);
  const std::wstring wideTitle = WideFromUtf8(title);
  return reinterpret_cast<std::uintptr_t>(
      FindWindowW(wideClass.c_str(), title.empty() ? nullptr : wideTitle.c_str()));
}

std::optional<LResult> SendSystemCopyData(std::uintptr_t window, std::uintptr_t kind,
                                          const std::string& data, Duration timeout) {
  COPYDATASTRUCT copy{};
  copy.dwData = 0;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = const_cast<char*>(data.data());
  return Answer(reinterpret_cast<HWND>(window), WM_COPYDATA, static_cast<WPARAM>(kind),
                reinterpret_cast<LPARAM>(&copy), timeout);
}

std::optional<LResult> SendSystemMessage(std::uintptr_t window, std::uint32_t message,
                                         WParam wParam, LParam lParam, Duration timeout) {
  return Answer(reinterpret_cast<HWND>(window), message, wParam, lParam, timeout);
}

} // namespace qev::platform::ui
