// A REAPER extension that does one thing: it installs a get-message hook on REAPER's UI thread
// through the platform layer, as the extension does for its private messages, and tells REAPER
// (by a registration that qev-sim reports) of each private message it sees on the way to
// REAPER's main window. The Windows smoke test posts such a message and looks for the report.
#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <atomic>
#include <cstdio>

namespace {

using namespace qev;

platform::HookHandle gHook = nullptr;
platform::Hwnd gMainWindow = nullptr;
int (*gRegister)(const char*, void*) = nullptr;
std::atomic<int> gSeen{0};

void SeeMessage(platform::Message& message) {
  if (message.hwnd != gMainWindow || message.message < platform::WmUser) {
    return;
  }
  ++gSeen;
  char report[128];
  std::snprintf(report, sizeof(report), "hook saw 0x%X (%llu, %lld) on the main window",
                static_cast<unsigned>(message.message),
                static_cast<unsigned long long>(message.wParam),
                static_cast<long long>(message.lParam));
  gRegister(report, nullptr);
}

} // namespace

extern "C" __declspec(dllexport) int __cdecl ReaperPluginEntry(platform::ModuleHandle instance,
                                                               ext::TReaperPluginInfo* rec) {
  try {
    if (rec == nullptr) {
      platform::Windows().Unhook(gHook);
      gHook = nullptr;
      return 1;
    }
    // Without REAPER's main window a post would go to the thread and still match a null window.
    if (rec->Register == nullptr || rec->MainHwnd == nullptr) {
      return 0;
    }
    gRegister = rec->Register;
    gMainWindow = rec->MainHwnd;
    gHook = platform::Windows().SetGetMessageHook(&SeeMessage, instance);
    return gHook != nullptr ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// A stdcall export, so that the export check shows such functions keep their plain names.
extern "C" __declspec(dllexport) int __stdcall HookProbeMessagesSeen(int reserved) {
  return reserved == 0 ? gSeen.load() : -1;
}
