// A window that shows a web page through the display backend's runtime engine, over a host
// control of the form, as the client's web view does; for the screen-reader test that reads the
// page from outside through AT-SPI (web_atspi_test.py). It prints "ready" once the page has
// loaded and runs until the process is ended. A backend without a web engine is an error, never
// a reason to show nothing.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/webview.h"
#include "platform/win_sim.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr const char* Page =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>News</title></head>"
    "<body><h1>Club news</h1><p>The chess room opens at eight.</p>"
    "<button type=\"button\">Join</button></body></html>";

int Run() {
  using namespace qev::platform::ui;
  Form form;
  form.SetText("Web page");
  form.SetBounds({0, 0, 480, 320});
  Control& host = form.AddControl(form, ControlKind::HostLayout);
  host.SetBounds({10, 10, 460, 300});
  UiBackend* backend = ActiveBackend();
  WebEngines* engines = backend != nullptr ? backend->Engines() : nullptr;
  if (engines == nullptr) {
    std::fprintf(stderr, "web_window: the display backend (%s) has no web engine %s\n",
                 backend != nullptr ? std::string(backend->Name()).c_str() : "headless",
                 BackendError().c_str());
    return 2;
  }
  engines->Loader().Start();
  if (engines->Loader().InitializationError()) {
    std::fputs("web_window: the web engine did not start\n", stderr);
    return 2;
  }
  std::unique_ptr<WebViewBrowser> browser = engines->MakeBrowser();
  browser->OnNavigationCompleted = [] {
    std::puts("ready");
    std::fflush(stdout);
  };
  form.ShowWindow();
  if (!browser->CreateBrowser(host)) {
    std::fputs("web_window: the browser could not be made in its host\n", stderr);
    return 2;
  }
  browser->SetOffline(true);
  browser->NavigateToString(Page);
  qev::platform::Windows().RunMessageLoop();
  return 0;
}

} // namespace

int main() {
  qev::platform::SimWindowSystem windows; // the real clock
  qev::platform::WindowSystem* previous = qev::platform::InstallWindowSystem(&windows);
  int code = 2;
  try {
    code = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_window: %s\n", e.what());
  }
  qev::platform::InstallWindowSystem(previous);
  return code;
}
