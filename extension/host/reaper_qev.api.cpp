// The published speech functions. REAPER and other extensions call them directly, so nothing may
// leave them as an exception, and a null text is no text.
#include "extension/host/reaper_qev.api.h"

#include "extension/host/speaker.h"

namespace qev::ext {

namespace {

#if defined(_WIN32)
#define QEV_API_CDECL __cdecl
#else
#define QEV_API_CDECL
#endif

void QEV_API_CDECL SayTextDirect(const char* text) noexcept {
  try {
    if (text != nullptr) {
      say::text(text, false);
    }
  } catch (...) {
  }
}

void QEV_API_CDECL SayStopDirect() noexcept {
  try {
    say::Stop();
  } catch (...) {
  }
}

void QEV_API_CDECL SayMuffleDirect() noexcept {
  try {
    say::Muffle();
  } catch (...) {
  }
}

void* QEV_API_CDECL SayTextVararg(void** arglist, int numparms) noexcept {
  if (arglist != nullptr && numparms > 0) {
    SayTextDirect(static_cast<const char*>(arglist[0]));
  }
  return nullptr;
}

void* QEV_API_CDECL SayStopVararg(void**, int) noexcept {
  SayStopDirect();
  return nullptr;
}

void* QEV_API_CDECL SayMuffleVararg(void**, int) noexcept {
  SayMuffleDirect();
  return nullptr;
}

// Result type, parameter types, parameter names and help, each ended by a NUL.
constexpr char OutputMessageDefinition[] =
    "void\0const char*\0message\0Output a message to screen readers.";
constexpr char SayTextDefinition[] = "void\0const char*\0text\0Output a text to screen readers.";
constexpr char SayStopDefinition[] =
    "void\0\0\0Stop the information being spoken by screen readers.";
constexpr char SayMuffleDefinition[] =
    "void\0\0\0If you quickly run qev_say_muffle & qev_say_text many times, only the most "
    "recent text will be spoken. It is used to announce the values of a changing slider, for "
    "example.";

template <typename F> void* AsPointer(F function) {
  return reinterpret_cast<void*>(function);
}

} // namespace

std::vector<TApiFunction> PublishedApiFunctions() {
  return {
      {"osara_outputMessage", AsPointer(&SayTextDirect), AsPointer(&SayTextVararg),
       OutputMessageDefinition},
      {"qev_say_text", AsPointer(&SayTextDirect), AsPointer(&SayTextVararg), SayTextDefinition},
      {"qev_say_stop", AsPointer(&SayStopDirect), AsPointer(&SayStopVararg), SayStopDefinition},
      {"qev_say_muffle", AsPointer(&SayMuffleDirect), AsPointer(&SayMuffleVararg),
       SayMuffleDefinition},
  };
}

} // namespace qev::ext
