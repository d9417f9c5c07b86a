// The extension as REAPER loads it, which also prints the captions of REAPER's menu bar: when
// another extension calls its published function qevtest_menu_bar, and once more after the
// extension has unloaded. The Windows check sees the extension's own menu enter the bar after the
// algorithms are in force and leave it at unload.
#include "extension/host/reaper_qev.h"
#include "extension/reaper_qev.services.h"
#include "platform/win.h"

#include <cstdio>
#include <string>

namespace {

using namespace qev;

platform::Hwnd gMainWindow = nullptr;

void PrintMenuBar(const char* when) {
  platform::WindowSystem& windows = platform::Windows();
  const platform::MenuHandle bar = windows.GetMenu(gMainWindow);
  std::string line = std::string("menu bar ") + when + ":";
  const int count = bar != nullptr ? windows.GetMenuItemCount(bar) : 0;
  for (int position = 0; position < count; ++position) {
    const std::optional<platform::MenuItem> item = windows.GetMenuItem(bar, position);
    line += " [" + (item ? item->Text : std::string("?")) + "]";
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void MenuBarNow() noexcept {
  try {
    PrintMenuBar("now");
  } catch (...) {
  }
}

const ext::TEntryServices& Services() {
  static const ext::TEntryServices services = [] {
    ext::TEntryServices all = ext::MakeExtensionServices();
    all.ApiFunctions.push_back({"qevtest_menu_bar", reinterpret_cast<void*>(&MenuBarNow), nullptr,
                                "void\0\0\0For the Windows check only."});
    return all;
  }();
  return services;
}

} // namespace

extern "C" __declspec(dllexport) int __cdecl ReaperPluginEntry(platform::ModuleHandle instance,
                                                               ext::TReaperPluginInfo* rec) {
  try {
    if (rec != nullptr) {
      gMainWindow = rec->MainHwnd;
    }
    const int result = ext::ReaperPluginEntry(instance, rec, Services());
    if (rec == nullptr) {
      PrintMenuBar("after unload");
    }
    return result;
  } catch (...) {
    return 0;
  }
}
