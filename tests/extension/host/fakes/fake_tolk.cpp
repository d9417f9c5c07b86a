// A stand-in for the Tolk library: records every call it gets, for the tests to read back
// through FakeTolk_Log.
#include "common/utf.h"

#include <string>

namespace {
// Holds one newline-ended line per recorded call, in call order, and keeps growing across tests
// until FakeTolk_Clear empties it.
std::string gLog;
void Record(const std::string& line) {
  gLog += line + "\n";
}
// A null text becomes <null>; the callers add the quotes themselves, so it is logged as "<null>"
// with quotes around it.
std::string Text(const char16_t* text) {
  return text != nullptr ? qev::common::Utf16ToUtf8(text) : "<null>";
}
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The pointer leads into the log's own buffer, so copy the text before the next recorded call or
// clear, either of which can invalidate it.
FAKE_EXPORT const char* FakeTolk_Log() {
  return gLog.c_str();
}
FAKE_EXPORT void FakeTolk_Clear() {
  gLog.clear();
}

FAKE_EXPORT void Tolk_Load() {
  Record("load");
}
// Answers with a constant and adds no line to the log.
FAKE_EXPORT bool Tolk_IsLoaded() {
  return true;
}
FAKE_EXPORT void Tolk_Unload() {
  Record("unload");
}
FAKE_EXPORT bool Tolk_HasSpeech() {
  return true;
}
FAKE_EXPORT const char16_t* Tolk_DetectScreenReader() {
  return u"fake";
}
// Output of hi with interrupt set is logged as: output "hi" interrupting.
FAKE_EXPORT bool Tolk_Output(const char16_t* text, bool interrupt) {
  Record("output \"" + Text(text) + "\"" + (interrupt ? " interrupting" : ""));
  return true;
}
FAKE_EXPORT bool Tolk_Speak(const char16_t* text, bool interrupt) {
  Record("speak \"" + Text(text) + "\"" + (interrupt ? " interrupting" : ""));
  return true;
}
FAKE_EXPORT bool Tolk_IsSpeaking() {
  return false;
}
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
