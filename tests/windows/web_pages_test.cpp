// The client's web pages under the system's own display, as the product opens them: the Edge web
// runtime is looked for and found missing, so the news page runs in the system's web browser
// control, which stands in the page's window.
#include "platform/ui/backend.h"
#include "platform/ui/win32_backend.h"
#include "platform/ui/win32_webview.h"
#include "tests/client/shell/builtin_screens_fixture.h"

#include <exdisp.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace qev::client::testing {
namespace {

class WebPagesUnderWindows : public BuiltInScreensTest {
protected:
  WebPagesUnderWindows() { platform::ui::ChooseBackend(platform::ui::BackendChoice::Win32); }
};

TEST_F(WebPagesUnderWindows, TheNewsPageRunsInTheSystemsBrowserControlInItsWindow) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  TMainInterf& main = Start();
  // The client's start looked for the runtime; this system has none.
  EXPECT_FALSE(IsWebView2Ready());
  main.Start(u"news_feed", TVariantDynArray{});
  Drain();

  auto& page = Get<TWebBrowser>(u"page");
  EXPECT_FALSE(page.UsesRuntime());
  ASSERT_NE(page.FallbackBrowser(), nullptr);
  IWebBrowser2* browser = platform::ui::win32::BrowserControlOf(*page.FallbackBrowser());
  ASSERT_NE(browser, nullptr) << "the page runs without the system's browser control";
  // The control's window is the page's: inside the window of the page's host control.
  auto* peer = dynamic_cast<platform::ui::win32::Win32FormPeer*>(form->Peer());
  ASSERT_NE(peer, nullptr);
  const HWND host = peer->WindowOf(*page.Obj());
  ASSERT_NE(host, nullptr);
  const HWND placed = FindWindowExW(host, nullptr, nullptr, nullptr);
  ASSERT_NE(placed, nullptr) << "no window of the browser control in the page's";
  RECT area{};
  GetClientRect(placed, &area);
  const platform::ui::Rect bounds = page.Obj()->Bounds();
  EXPECT_EQ(area.right - area.left, bounds.width);
  EXPECT_EQ(area.bottom - area.top, bounds.height);
  // The view's settings reached the control.
  VARIANT_BOOL offline = VARIANT_FALSE, silent = VARIANT_FALSE;
  browser->get_Offline(&offline);
  browser->get_Silent(&silent);
  EXPECT_EQ(offline, VARIANT_TRUE);
  EXPECT_EQ(silent, VARIANT_TRUE);
  main.Close(false);
  Drain();
}

} // namespace
} // namespace qev::client::testing
