// The exported functions of the qevAr shared library: cdecl, texts NUL-terminated UTF-16 owned
// by the caller, one-byte Boolean results. Nothing may throw out of here into the host.
#include "client/qevAr.services.h"

#if defined(_WIN32)
#define QEV_EXPORT extern "C" __declspec(dllexport)
#define QEV_CDECL __cdecl
#else
#define QEV_EXPORT extern "C" __attribute__((visibility("default")))
#define QEV_CDECL
#endif

namespace {

// The host's callback: cdecl, the caller popping the arguments (the C default on every target).
using TCallback = qev::client::TClientCallback;

const qev::client::TClientLibraryServices& Services() {
  static const qev::client::TClientLibraryServices services = qev::client::MakeClientServices();
  return services;
}

} // namespace

QEV_EXPORT bool QEV_CDECL qevClientInitialize(TCallback callback, const char16_t* rootFolder,
                                              const char16_t* configFolder,
                                              const char16_t* logsFolder,
                                              const char16_t* tempFolder) {
  try {
    return qev::client::ClientInitialize(Services(), callback, rootFolder, configFolder, logsFolder,
                                         tempFolder);
  } catch (...) {
    return false;
  }
}

QEV_EXPORT bool QEV_CDECL qevClientStart(const char16_t* languageCode,
                                         const char16_t* mainInterfaceName,
                                         const char16_t* startParameters) {
  try {
    return qev::client::ClientStart(languageCode, mainInterfaceName, startParameters);
  } catch (...) {
    return false;
  }
}

QEV_EXPORT bool QEV_CDECL qevClientStop() {
  try {
    return qev::client::ClientStop();
  } catch (...) {
    return false;
  }
}
