// A stand-in for the client's Tolk library: records every call, one line each, and answers as
// the test tells it (whether the screen reader speaks). Built in variants that lack an entry
// point (FAKE_TOLK_WITHOUT_LOAD, FAKE_TOLK_WITHOUT_ISSPEAKING).
#include "common/utf.h"

#include <string>

namespace {
std::string gLog;
bool gLoaded = false;
bool gSpeech = true;
void Record(const std::string& line) {
  gLog += line + "\n";
}
std::string Text(const char16_t* text) {
  return text != nullptr ? qev::common::Utf16ToUtf8(text) : "<null>";
}
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT const char* FakeTolk_Log() {
  return gLog.c_str();
}
// Empties the record and lets the screen reader speak again; loaded stays as it is.
FAKE_EXPORT void FakeTolk_Reset() {
  gLog.clear();
  gSpeech = true;
}
FAKE_EXPORT void FakeTolk_SetSpeech(bool speech) {
  gSpeech = speech;
}

#ifndef FAKE_TOLK_WITHOUT_LOAD
FAKE_EXPORT void Tolk_Load() {
  Record("load");
  gLoaded = true;
}
#endif
FAKE_EXPORT bool Tolk_IsLoaded() {
  return gLoaded;
}
FAKE_EXPORT void Tolk_Unload() {
  Record("unload");
  gLoaded = false;
}
FAKE_EXPORT bool Tolk_HasSpeech() {
  return gSpeech;
}
FAKE_EXPORT const char16_t* Tolk_DetectScreenReader() {
  Record("detect");
  return u"fake";
}
FAKE_EXPORT bool Tolk_Output(const char16_t* text, bool interrupt) {
  Record("output \"" + Text(text) + "\"" + (interrupt ? " interrupting" : ""));
  return true;
}
FAKE_EXPORT bool Tolk_Speak(const char16_t* text, bool interrupt) {
  Record("speak \"" + Text(text) + "\"" + (interrupt ? " interrupting" : ""));
  return true;
}
#ifndef FAKE_TOLK_WITHOUT_ISSPEAKING
FAKE_EXPORT bool Tolk_IsSpeaking() {
  Record("is speaking");
  return false;
}
#endif
FAKE_EXPORT bool Tolk_Silence() {
  Record("silence");
  return true;
}
FAKE_EXPORT void Tolk_TrySAPI(bool trySapi) {
  Record(std::string("try SAPI ") + (trySapi ? "yes" : "no"));
}
FAKE_EXPORT void Tolk_PreferSAPI(bool preferSapi) {
  Record(std::string("prefer SAPI ") + (preferSapi ? "yes" : "no"));
}
