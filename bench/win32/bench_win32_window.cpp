// How long the Windows display backend takes to make and show a window of 100 controls (every
// kind with a common control of the system, and the panels of ours), and to take it down again.
// Runs under Wine or Windows; prints the median and the slowest of the runs, in milliseconds:
//   bench_win32_window.exe [RUNS]
#include "platform/clock.h"
#include "platform/win.h"
#include "platform/ui/backend.h"
#include "platform/ui/combobox.h"
#include "platform/ui/controls.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/trackbar.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qev::platform;
using namespace qev::platform::ui;

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The window, made, shown and served until its messages are done.
void MakeWindow(Form& form) {
  form.SetText("A hundred controls");
  form.SetBounds({10, 10, 800, 600});
  Control& panel = form.AddControl(form, ControlKind::HostLayout);
  panel.SetBounds({0, 0, 800, 600});
  for (int i = 1; i < 100; ++i) {
    const Rect at{(i % 10) * 80, (i / 10) * 60, 76, 24};
    const std::string name = "control " + std::to_string(i);
    Control* made = nullptr;
    switch (i % 9) {
    case 0: {
      auto& button = form.Add<PushButton>(panel);
      button.SetText(name);
      made = &button;
      break;
    }
    case 1: {
      auto& box = form.Add<CheckBox>(panel);
      box.SetText(name);
      box.SetChecked(i % 2 == 0);
      made = &box;
      break;
    }
    case 2:
      made = &form.AddControl(panel, ControlKind::StaticText);
      made->SetText(name);
      break;
    case 3:
      made = &form.AddControl(panel, ControlKind::Edit);
      made->SetText(name);
      break;
    case 4: {
      auto& bar = form.Add<TrackBar>(panel);
      bar.SetPosition(i);
      made = &bar;
      break;
    }
    case 5: {
      auto& list = form.Add<ListBox>(panel);
      for (const char* item : {"one", "two", "three"}) {
        list.Add(item);
      }
      made = &list;
      break;
    }
    case 6: {
      auto& combo = form.Add<ComboBox>(panel);
      for (const char* item : {"one", "two", "three"}) {
        combo.Add(item);
      }
      made = &combo;
      break;
    }
    case 7: {
      auto& view = form.Add<ListView>(panel);
      for (std::uint64_t row = 1; row <= 3; ++row) {
        view.Add(row, {"row " + std::to_string(row)});
      }
      made = &view;
      break;
    }
    default: {
      auto& progress = form.Add<ProgressBar>(panel);
      progress.SetPosition(i);
      made = &progress;
      break;
    }
    }
    made->SetBounds(at);
    made->SetAccName(name, Announce::No);
  }
  form.ShowWindow();
  Pump();
}

// The windows below the form's own: the panel and the 99 controls, once all are made.
BOOL CALLBACK CountWindow(HWND, LPARAM counted) {
  ++*reinterpret_cast<int*>(counted);
  return TRUE;
}

int ChildWindows(const Form& form) {
  const HWND top = form.Peer() != nullptr ? reinterpret_cast<HWND>(form.Peer()->NativeHandle())
                                          : nullptr;
  int count = 0;
  if (top != nullptr)
    EnumChildWindows(top, CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// The system's own cost of the same number of windows, with no model behind them: the floor the
// backend's figure stands on.
void MakeRawWindows() {
  const wchar_t* classes[] = {L"Button", L"Button", L"Static", L"Edit", L"msctls_trackbar32",
                              L"ListBox", L"ComboBox", L"SysListView32", L"msctls_progress32"};
  HWND top = CreateWindowExW(0, L"Static", L"A hundred controls", WS_OVERLAPPEDWINDOW, 10, 10, 800,
                             600, nullptr, nullptr, nullptr, nullptr);
  for (int i = 1; i < 100; ++i) {
    CreateWindowExW(0, classes[i % 9], L"control", WS_CHILD | WS_VISIBLE, (i % 10) * 80,
                    (i / 10) * 60, 76, 24, top, nullptr, nullptr, nullptr);
  }
  ShowWindow(top, SW_SHOW);
  Pump();
  DestroyWindow(top);
  Pump();
}

} // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (!ChooseBackend(BackendChoice::Win32) || ActiveBackend() == nullptr) {
    std::fprintf(stderr, "the Windows display backend did not start: %s\n", BackendError().c_str());
    return 1;
  }
  Clock& clock = Windows().GetClock();
  std::vector<double> made, gone, raw;
  for (int run = 0; run < runs; ++run) {
    const TimePoint rawStart = clock.Now();
    MakeRawWindows();
    raw.push_back(std::chrono::duration<double, std::milli>(clock.Now() - rawStart).count());
    const TimePoint start = clock.Now();
    auto form = std::make_unique<Form>();
    MakeWindow(*form);
    const TimePoint shown = clock.Now();
    // A figure counts only for a window that was made whole (the common controls' own inner
    // windows, the combo box's edit for one, may add to the 100).
    if (const int windows = ChildWindows(*form); windows < 100) {
      std::fprintf(stderr, "the window has %d windows below it, not 100\n", windows);
      return 1;
    }
    const TimePoint down = clock.Now();
    form.reset();
    Pump();
    const TimePoint end = clock.Now();
    made.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
    gone.push_back(std::chrono::duration<double, std::milli>(end - down).count());
  }
  const auto report = [](const char* what, std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    std::printf("%s: median %.1f ms, slowest %.1f ms over %zu runs\n", what,
                figures[figures.size() / 2], figures.back(), figures.size());
  };
  report("a window of 100 controls made and shown", made);
  report("the same window taken down", gone);
  report("the system alone: 100 bare windows of the same classes made, shown and destroyed", raw);
  StopBackend();
  return 0;
}
