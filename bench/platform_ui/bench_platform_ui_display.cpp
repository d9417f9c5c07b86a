// The Qt display backend's hot paths, on a display (scripts/run-bench.sh runs this program under
// tests/atspi/with_display.sh): a window of 100 controls mapped and painted, a key that moves the
// focus until its accessibility event has been handed to the AT-SPI bridge, and the relayout and
// repaint of that window after a resize.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <atspi/atspi.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qev::platform;
using namespace qev::platform::ui;

constexpr int ControlCount = 100;

// A display's program: a window system on the real clock and the UI runtime over it.
struct Display {
  Display() : previous(InstallWindowSystem(&windows)) {}
  ~Display() { InstallWindowSystem(previous); }
  SimWindowSystem windows;
  WindowSystem* previous;
  UiRuntime ui{windows};
};

// 100 controls of the common kinds in a grid of 10 x 10 cells that share the form's size.
void LayOut(Form& form, int width, int height) {
  const int cellWidth = width / 10;
  const int cellHeight = height / 10;
  int i = 0;
  for (Control* control : form.CreationOrder()) {
    control->SetBounds({(i % 10) * cellWidth + 2, (i / 10) * cellHeight + 2, cellWidth - 4,
                        cellHeight - 4});
    ++i;
  }
}

std::unique_ptr<Form> HundredControls() {
  auto form = std::make_unique<Form>();
  form->SetText("Bench");
  form->SetBounds({0, 0, 800, 600});
  for (int i = 0; i < ControlCount; ++i) {
    Control* made = nullptr;
    switch (i % 4) {
    case 0:
      made = &form->Add<PushButton>(*form);
      break;
    case 1:
      made = &form->Add<CheckBox>(*form);
      break;
    case 2:
      made = &form->AddControl(*form, ControlKind::Edit);
      break;
    default:
      made = &form->Add<StaticText>(*form);
      break;
    }
    made->SetText("Control " + std::to_string(i));
  }
  LayOut(*form, 800, 600);
  return form;
}

// The benchmark fails, not skips quietly, where the display backend does not start.
bool BackendRunning(benchmark::State& state) {
  if (ActiveBackend() != nullptr) {
    return true;
  }
  state.SkipWithError(("no display backend: " + BackendError()).c_str());
  return false;
}

QWidget* WindowOf(Form& form) {
  return QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
}

// Shows the form's window and waits until the display shows it.
QWidget* ShowAndWait(Form& form) {
  form.ShowWindow();
  QWidget* window = WindowOf(form);
  while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return window;
}

// Makes the window, waits until the display shows it and paints it.
std::unique_ptr<Form> MapAndPaint() {
  auto form = HundredControls();
  ShowAndWait(*form)->repaint();
  return form;
}

void CloseWindow(std::unique_ptr<Form>& form) {
  form.reset();
  QCoreApplication::processEvents();
}

// Target: under 100 ms from nothing to a window of 100 controls on the screen, painted. The
// process's first window also pays Qt's one-time costs (fonts, the accessibility bridge's
// registration): it is made before the timing, so the figure is that of every later window.
void MapAndPaintHundredControls(benchmark::State& state) {
  Display display;
  if (!BackendRunning(state)) {
    return;
  }
  auto first = MapAndPaint();
  CloseWindow(first);
  for (auto _ : state) {
    auto form = MapAndPaint();
    state.PauseTiming();
    CloseWindow(form);
    state.ResumeTiming();
  }
}
BENCHMARK(MapAndPaintHundredControls)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target: under 5 ms from a Tab key given to the window to its focus event heard on the
// accessibility bus by a listener, as a screen reader hears it (this program listens too, through
// libatspi, whose bus connection is served by the same loop).
void TabToItsAccessibilityEvent(benchmark::State& state) {
  Display display;
  if (!BackendRunning(state)) {
    return;
  }
  atspi_init();
  static int heard = 0;
  AtspiEventListener* listener = atspi_event_listener_new_simple(
      [](const AtspiEvent* event) {
        if (event->detail1 == 1) {
          ++heard;
        }
      },
      nullptr);
  GError* error = nullptr;
  if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error)) {
    state.SkipWithError("the focus listener cannot be registered");
    g_clear_error(&error);
    return;
  }
  auto form = HundredControls();
  ShowAndWait(*form);
  TestDriver driver(*form);
  // The application learns of the listener through the registry a moment after it registered:
  // Tab until the first event is heard.
  for (int tries = 0; heard == 0 && tries < 1000; ++tries) {
    driver.Tab();
    for (int turn = 0; turn < 50 && heard == 0; ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  if (heard == 0) {
    state.SkipWithError("no focus event was heard on the bus");
  }
  for (auto _ : state) {
    const int before = heard;
    driver.Tab();
    while (heard == before) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
  g_object_unref(listener);
}
BENCHMARK(TabToItsAccessibilityEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Target: under 5 ms for the window resized, its 100 controls laid out again and repainted.
void RelayoutAfterResize(benchmark::State& state) {
  Display display;
  if (!BackendRunning(state)) {
    return;
  }
  auto form = HundredControls();
  QWidget* window = ShowAndWait(*form);
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const int width = wide ? 900 : 800;
    const int height = wide ? 700 : 600;
    form->SetBounds({0, 0, width, height});
    LayOut(*form, width, height);
    window->repaint();
  }
}
BENCHMARK(RelayoutAfterResize)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
