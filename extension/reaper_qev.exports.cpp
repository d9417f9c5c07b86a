// The exported functions of the reaper_qev shared library, and where the layers of the extension
// are put together for the entry point. Nothing may throw out of here into REAPER.
#include "extension/host/reaper_qev.h"

#include <type_traits>

#if defined(_WIN32)
#define QEV_EXPORT extern "C" __declspec(dllexport)
#define QEV_CDECL __cdecl
#else
#define QEV_EXPORT extern "C" __attribute__((visibility("default")))
#define QEV_CDECL
#endif

namespace {

// The start-up and shutdown steps of the layers above the host join here as they are built.
const qev::ext::TEntryServices& Services() {
  static const qev::ext::TEntryServices services;
  return services;
}

} // namespace

QEV_EXPORT int QEV_CDECL ReaperPluginEntry(qev::platform::ModuleHandle hInstance,
                                           qev::ext::TReaperPluginInfo* rec) {
  static_assert(std::is_same_v<decltype(&ReaperPluginEntry), qev::ext::TReaperPluginEntryProc>);
  try {
    return qev::ext::ReaperPluginEntry(hInstance, rec, Services());
  } catch (...) {
    return 0;
  }
}
