// A library that shows a window through the control layer and ends the display backend before
// it is unloaded, as the client library does: loaded, run and unloaded twice by
// display_qt_test.cpp, which checks that nothing of it is left behind in Qt.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/runtime.h"

#include <string>

extern "C" __attribute__((visibility("default"))) int qev_probe_run() {
  using namespace qev::platform::ui;
  int checks = 0;
  {
    UiRuntime ui;
    Form form;
    form.SetBounds({10, 10, 200, 100});
    form.SetText("Probe");
    auto& button = form.Add<PushButton>(form);
    button.SetText("Press");
    button.SetBounds({10, 10, 80, 24});
    int clicks = 0;
    button.OnClick = [&](Control&) { ++clicks; };
    form.ShowWindow();
    ui.ProcessMessages();
    checks += form.WindowShown() ? 1 : 0;
    TestDriver driver(form);
    driver.ClickOn(button);
    checks += clicks == 1 ? 1 : 0;
    checks += driver.DumpTree().find("Button role=43 \"Press\"") != std::string::npos ? 1 : 0;
  }
  StopBackend();
  return checks;
}
