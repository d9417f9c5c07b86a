// A stand-in for the Tolk library of REAPER's program folder, built with the calling convention
// Tolk exports with (cdecl): it prints every call with its arguments, so the Wine check sees the
// texts and flags arrive intact through the extension's function types.
#include "common/utf.h"

#include <cstdio>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {
void Print(const char* line) {
  std::printf("tolk: %s\n", line);
  std::fflush(stdout);
}
} // namespace

STANDIN_EXPORT void __cdecl Tolk_Load() {
  Print("load");
}
STANDIN_EXPORT bool __cdecl Tolk_IsLoaded() {
  return true;
}
STANDIN_EXPORT void __cdecl Tolk_Unload() {
  Print("unload");
}
STANDIN_EXPORT bool __cdecl Tolk_HasSpeech() {
  return true;
}
STANDIN_EXPORT const char16_t* __cdecl Tolk_DetectScreenReader() {
  return u"stand-in";
}
STANDIN_EXPORT bool __cdecl Tolk_Output(const char16_t* text, bool interrupt) {
  const std::string line = "output \"" + (text ? qev::common::Utf16ToUtf8(text) : "<null>") +
                           "\" interrupt " + (interrupt ? "1" : "0");
  Print(line.c_str());
  return true;
}
STANDIN_EXPORT bool __cdecl Tolk_Speak(const char16_t* text, bool interrupt) {
  return Tolk_Output(text, interrupt);
}
STANDIN_EXPORT bool __cdecl Tolk_IsSpeaking() {
  return false;
}
STANDIN_EXPORT bool __cdecl Tolk_Silence() {
  Print("silence");
  return true;
}
STANDIN_EXPORT void __cdecl Tolk_TrySAPI(bool trySapi) {
  Print(trySapi ? "try SAPI 1" : "try SAPI 0");
}
STANDIN_EXPORT void __cdecl Tolk_PreferSAPI(bool preferSapi) {
  Print(preferSapi ? "prefer SAPI 1" : "prefer SAPI 0");
}
