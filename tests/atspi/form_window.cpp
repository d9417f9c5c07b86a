// A form with a status bar of three panels, shown on the display, for the screen-reader test that
// reads the panels and the window's client size through AT-SPI and clicks the panels with the
// X server's pointer (form_atspi_test.py). F2 turns the form's reading order right to left, as a
// right-to-left language does; its label's text is then read in that direction. It prints "ready" once the window is shown, then
// "clicked panel N" for each click the status bar reports, and runs until the process is ended.
#include "platform/ui/backend.h"
#include "platform/ui/statusbar.h"
#include "platform/win_sim.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

int Run() {
  using namespace qev::platform::ui;
  if (ActiveBackend() == nullptr) {
    std::fprintf(stderr, "form_window: no display backend (%s)\n", BackendError().c_str());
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

} // namespace

int main() {
  qev::platform::SimWindowSystem windows; // the real clock
  qev::platform::WindowSystem* previous = qev::platform::InstallWindowSystem(&windows);
  int code = 2;
  try {
    code = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "form_window: %s\n", e.what());
  }
  qev::platform::InstallWindowSystem(previous);
  return code;
}
