// A stand-in for the NVDA controller client: records every call, one line each; whether "NVDA
// runs" is the test's choice.
#include "common/utf.h"

#include <cstdint>
#include <string>

namespace {
std::string gLog;
bool gRunning = true;
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT const char* FakeNvda_Log() {
  return gLog.c_str();
}
FAKE_EXPORT void FakeNvda_Reset() {
  gLog.clear();
  gRunning = true;
}
FAKE_EXPORT void FakeNvda_SetRunning(bool running) {
  gRunning = running;
}

FAKE_EXPORT std::uint32_t nvdaController_testIfRunning() {
  gLog += "test\n";
  return gRunning ? 0 : 1717;
}
FAKE_EXPORT std::uint32_t nvdaController_speakText(const char16_t* text) {
  gLog += "speak \"" + (text != nullptr ? qev::common::Utf16ToUtf8(text) : "<null>") + "\"\n";
  return 0;
}
FAKE_EXPORT std::uint32_t nvdaController_cancelSpeech() {
  gLog += "cancel\n";
  return 0;
}
