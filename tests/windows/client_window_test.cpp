// The client's main window under the system's own display: the form and the window the user sees
// are one window, and the system's close of that window (its close message, the close command of
// its system menu, Alt+F4) closes the form and ends the client's loop.
#include "platform/ui/backend.h"
#include "tests/client/shell/shell_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace qev::client::testing {
namespace {

using platform::ui::BackendChoice;

BOOL CALLBACK CountVisible(HWND window, LPARAM count) {
  if (IsWindowVisible(window) != FALSE) {
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

// The top-level windows of this thread the user sees.
int VisibleWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&count));
  return count;
}

struct SystemClose {
  const char* name;
  std::function<void(TMainForm& form, HWND window)> send;
};

void PrintTo(const SystemClose& close, std::ostream* out) {
  *out << close.name;
}

class ClientWindowUnderWindows : public ::testing::TestWithParam<SystemClose> {
protected:
  void SetUp() override {
    platform::ui::ChooseBackend(BackendChoice::Win32);
    ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
    StartShellState(fTemp.Path());
    TGlobalsSetup& setup = GlobalsSetup();
    setup.Ui = &ui;
    setup.MakeSession = [this] {
      auto made = std::make_unique<TFakeSession>(ui, ShellSessionHost());
      made->KeyFolder = fTemp.Path() / "keys";
      return made;
    };
  }

  void TearDown() override {
    form.reset();
    EndShellState();
    platform::ui::StopBackend();
  }

  common::testing::TTempFolder fTemp{"qev_client_window_"};
  platform::ui::UiRuntime ui{platform::Windows()};
  TFakeShellSystem desktop;
  std::unique_ptr<TMainForm> form;
};

TEST_P(ClientWindowUnderWindows, TheSystemsCloseOfTheWindowClosesTheFormAndEndsTheLoop) {
  form = std::make_unique<TMainForm>();
  // The client's start shows the window itself when it has no main interface to show it.
  form->Show();
  const HWND window = reinterpret_cast<HWND>(form->WindowHandle());
  ASSERT_NE(form->Peer(), nullptr);
  EXPECT_EQ(form->WindowHandle(), reinterpret_cast<platform::Hwnd>(form->Peer()->NativeHandle()));
  EXPECT_TRUE(form->WindowShown());
  EXPECT_EQ(VisibleWindows(), 1);
  EXPECT_TRUE(Library().GlobalsMade);

  bool closedByTheSystem = true;
  ui.Queue([&] {
    GetParam().send(*form, window);
    // Queued after what the close set going: a close that never reached the form would leave
    // the loop running for good.
    ui.Queue([&] {
      if (form->ModalResult() == 0) {
        closedByTheSystem = false;
        form->SetModalResult(-1);
      }
    });
  });
  form->RunAndShow();

  EXPECT_TRUE(closedByTheSystem);
  EXPECT_EQ(form->ModalResult(), 2);
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(VisibleWindows(), 0);
  form.reset();
  EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(
    Closes, ClientWindowUnderWindows,
    ::testing::Values(
        SystemClose{"CloseMessage",
                    [](TMainForm&, HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
        SystemClose{"SystemMenuClose",
                    [](TMainForm&, HWND window) {
                      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                    }},
        SystemClose{"AltF4",
                    [](TMainForm& form, HWND) {
                      form.Peer()->InjectKey(VK_F4, true, platform::ui::ScAlt);
                    }}),
    [](const ::testing::TestParamInfo<SystemClose>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qev::client::testing
