// A stand-in for NVDA's controller client of REAPER's program folder, built with the calling
// convention the client exports with (stdcall, the callee removing the arguments, exported under
// plain names): it prints every call with its text, so the Wine check sees the texts arrive
// intact. A caller that used the wrong convention would unbalance its stack at the first call.
#include "common/utf.h"

#include <cstdint>
#include <cstdio>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {
void Print(const std::string& line) {
  std::printf("nvda: %s\n", line.c_str());
  std::fflush(stdout);
}
} // namespace

STANDIN_EXPORT std::uint32_t __stdcall nvdaController_testIfRunning() {
  return 0;
}
STANDIN_EXPORT std::uint32_t __stdcall nvdaController_speakText(const char16_t* text) {
  Print("speak \"" + (text ? qev::common::Utf16ToUtf8(text) : "<null>") + "\"");
  return 0;
}
STANDIN_EXPORT std::uint32_t __stdcall nvdaController_cancelSpeech() {
  Print("cancel");
  return 0;
}
