// The exported functions of the reaper_qev shared library. Nothing may throw out of here into
// REAPER.
#include "common/utf.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.log.h"
#include "extension/reaper_qev.services.h"

#include <type_traits>

#if defined(_WIN32)
#define QEV_EXPORT extern "C" __declspec(dllexport)
#define QEV_CDECL __cdecl
#define QEV_STDCALL __stdcall
#else
#define QEV_EXPORT extern "C" __attribute__((visibility("default")))
#define QEV_CDECL
#define QEV_STDCALL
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

// For outside callers: merges the keymap in keymapFolder into REAPER's key bindings. True when
// REAPER's reaper-kb.ini was written; false when nothing was written or a file failed.
QEV_EXPORT bool QEV_STDCALL LoadKeymap(const char16_t* resources, const char16_t* configurations,
                                       const char16_t* keymapFolder, bool extractLocal) {
  try {
    const auto text = [](const char16_t* value) {
      return value != nullptr ? qev::common::Utf16ToUtf8(value) : std::string();
    };
    const qev::ext::TKeymapOutcome outcome = qev::ext::LoadKeymapFiles(
        text(resources), text(configurations), text(keymapFolder), extractLocal);
    if (!outcome.Error.empty()) {
      qev::ext::writelog("LoadKeymap: " + outcome.Error);
    }
    return outcome.Value;
  } catch (...) {
    return false;
  }
}
