// Windows shown on the display for the screen-reader tests that read them from outside through
// AT-SPI. Each prints "ready" once its window is shown (the page loaded) and runs until the
// process is ended; a display without what the window needs is an error, never an empty window.
//   qev_display_window form   a form with a label and a status bar of three panels; it prints
//                             "clicked panel N" for each click the bar reports, and F2 turns its
//                             reading order right to left and back (form_atspi_test.py)
//   qev_display_window web    a web page shown by the display backend's web engine over a
//                             host control of the form, as the client's web view does; it
//                             prints "page key N" for each key the page reports to its host
//                             (web_atspi_test.py)
#include "platform/ui/backend.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/webview.h"
#include "platform/win_sim.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

int RunForm() {
  using namespace qev::platform::ui;
  if (ActiveBackend() == nullptr) {
    std::fprintf(stderr, "qev_display_window: no display backend (%s)\n",
                 BackendError().c_str());
    return 2;
  }
  Form form;
  form.SetText("Status");
  form.SetBounds({0, 0, 300, 200});
  auto& bar = form.Add<StatusBar>(form);
  // The main window's bar: the client's bottom 23 pixels, three panels of 50.
  bar.SetBounds({0, 177, 300, 23});
  bar.SetPanelWidths({50, 50, 50});
  bar.SetPanelText(0, "Online");
  bar.SetPanelText(1, "3 friends");
  bar.SetPanelText(2, "No games");
  bar.OnMouse = [&bar](Control&, const MouseEvent& event) {
    if (event.action == MouseAction::Up) {
      std::printf("clicked panel %d\n", bar.PanelAt(event.x - bar.Bounds().left));
      std::fflush(stdout);
    }
  };
  auto& label = form.Add<StaticText>(form);
  label.SetBounds({10, 10, 200, 20});
  label.SetText("Welcome");
  form.KeyPreview = true;
  form.OnKey = [&form](Control&, int& key, KeyPhase phase) {
    if (key == 0x71 /* F2 */ && phase == KeyPhase::Down) {
      form.SetRightToLeft(!form.RightToLeft());
      std::puts(form.RightToLeft() ? "right to left" : "left to right");
      std::fflush(stdout);
      key = 0;
    }
  };
  form.ShowWindow();
  std::puts("ready");
  std::fflush(stdout);
  qev::platform::Windows().RunMessageLoop();
  return 0;
}

constexpr const char* Page =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>News</title></head>"
    "<body><h1>Club news</h1><p>The chess room opens at eight.</p>"
    "<button type=\"button\">Join</button></body></html>";

int RunWeb() {
  using namespace qev::platform::ui;
  Form form;
  form.SetText("Web page");
  form.SetBounds({0, 0, 480, 320});
  Control& host = form.AddControl(form, ControlKind::HostLayout);
  host.SetBounds({10, 10, 460, 300});
  UiBackend* backend = ActiveBackend();
  WebEngines* engines = backend != nullptr ? backend->Engines() : nullptr;
  if (engines == nullptr) {
    std::fprintf(stderr, "qev_display_window: the display backend (%s) has no web engine %s\n",
                 backend != nullptr ? std::string(backend->Name()).c_str() : "headless",
                 BackendError().c_str());
    return 2;
  }
  engines->Loader().Start();
  if (engines->Loader().InitializationError()) {
    std::fputs("qev_display_window: the web engine did not start\n", stderr);
    return 2;
  }
  std::unique_ptr<WebViewBrowser> browser = engines->MakeBrowser();
  browser->OnNavigationCompleted = [&browser] {
    browser->SetFocus();
    std::puts("ready");
    std::fflush(stdout);
  };
  // What the client's web view does with them: the window's shortcuts see the page's keys.
  browser->OnAcceleratorKeyPressed = [](WebViewAcceleratorKey& key) {
    if (key.LParam >= 0) {
      std::printf("page key %d\n", key.VirtualKey);
      std::fflush(stdout);
    }
  };
  form.ShowWindow();
  if (!browser->CreateBrowser(host)) {
    std::fputs("qev_display_window: the browser could not be made in its host\n", stderr);
    return 2;
  }
  browser->SetOffline(true);
  browser->NavigateToString(Page);
  qev::platform::Windows().RunMessageLoop();
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  if (which != "form" && which != "web") {
    std::fputs("usage: qev_display_window form|web\n", stderr);
    return 2;
  }
  qev::platform::SimWindowSystem windows; // the real clock
  qev::platform::WindowSystem* previous = qev::platform::InstallWindowSystem(&windows);
  int code = 2;
  try {
    code = which == "form" ? RunForm() : RunWeb();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev_display_window: %s\n", e.what());
  }
  qev::platform::InstallWindowSystem(previous);
  return code;
}
