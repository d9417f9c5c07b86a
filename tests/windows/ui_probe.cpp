// A library that uses the control layer's Windows display backend, as the client's DLL does: it
// makes a form with a control, shows it and frees it, and either ends the backend or leaves that
// to its own unload.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"

#include <windows.h>

extern "C" __declspec(dllexport) int qev_ui_probe_run(int stopBackend) {
  using namespace qev::platform::ui;
  int ok = 0;
  try {
    ChooseBackend(BackendChoice::Win32);
    {
      Form form;
      form.SetText("Probe");
      auto& button = form.Add<PushButton>(form);
      button.SetText("OK");
      form.ShowWindow();
      const HWND window = reinterpret_cast<HWND>(form.Peer() != nullptr ? form.Peer()->NativeHandle()
                                                                        : 0);
      wchar_t name[64] = {};
      GetClassNameW(window, name, 64);
      ok = window != nullptr && IsWindowVisible(window) && lstrcmpW(name, L"TQevForm") == 0 &&
           FindWindowExW(window, nullptr, L"Button", L"OK") != nullptr;
    }
    if (stopBackend != 0) {
      StopBackend();
    }
  } catch (...) {
    ok = 0;
  }
  return ok;
}
