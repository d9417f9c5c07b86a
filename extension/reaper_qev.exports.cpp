// The exported functions of the reaper_qev shared library. Nothing may throw out of here into
// REAPER.
#include "extension/reaper_qev.services.h"

#include <type_traits>

#if defined(_WIN32)
#define QEV_EXPORT extern "C" __declspec(dllexport)
#define QEV_CDECL __cdecl
#else
#define QEV_EXPORT extern "C" __attribute__((visibility("default")))
#define QEV_CDECL
#endif

namespace {

const qev::ext::TEntryServices& Services() {
  static const qev::ext::TEntryServices services = qev::ext::MakeExtensionServices();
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
