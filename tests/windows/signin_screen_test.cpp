// The client's sign-in screen under the system's own display, walked as a Windows screen reader
// walks it: the windows that take the focus, met from the first child window on, come in the
// order Tab moves the focus through them.
#include "platform/ui/backend.h"
#include "platform/ui/driver.h"
#include "platform/ui/win32_backend.h"
#include "tests/client/shell/builtin_screens_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qev::client::testing {
namespace {

class SignInUnderWindows : public BuiltInScreensTest {
protected:
  SignInUnderWindows() { platform::ui::ChooseBackend(platform::ui::BackendChoice::Win32); }
};

// A window a user can reach: shown and enabled with every parent, and a tab stop.
bool Reachable(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  return (style & WS_TABSTOP) != 0 && (style & WS_DISABLED) == 0 && IsWindowVisible(window);
}

TEST_F(SignInUnderWindows, ScreenReadersWalkTheSignInScreenInTabOrder) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  Start();
  auto* peer = dynamic_cast<platform::ui::win32::Win32FormPeer*>(form->Peer());
  ASSERT_NE(peer, nullptr);
  const HWND window = reinterpret_cast<HWND>(peer->NativeHandle());
  const platform::ui::Control* first = form->FocusedControl();
  ASSERT_NE(first, nullptr);

  std::vector<HWND> walked;
  const std::function<void(HWND)> walk = [&](HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (Reachable(child)) {
        walked.push_back(child);
      }
      walk(child);
    }
  };
  walk(window);
  const auto at = std::find(walked.begin(), walked.end(), peer->WindowOf(*first));
  ASSERT_NE(at, walked.end());
  // The walk from the focused control on, round to it again, as Tab goes.
  std::rotate(walked.begin(), at + 1, walked.end());

  std::vector<HWND> tabbed;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    platform::ui::TestDriver(*form).Tab();
    Drain();
    const platform::ui::Control* focused = form->FocusedControl();
    tabbed.push_back(focused != nullptr ? peer->WindowOf(*focused) : nullptr);
  }
  EXPECT_GE(walked.size(), 6u); // the edit, the check box, the buttons
  EXPECT_EQ(tabbed, walked);
}

} // namespace
} // namespace qev::client::testing
