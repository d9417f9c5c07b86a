// A stand-in for the community client library: the three entry points with results a test
// chooses, a start that runs a nested message loop until the test closes the window, a way to
// make the client call back, and a record of every call and text received.
#include "common/utf.h"

#include <cstdint>
#include <string>

namespace {

using Callback = bool (*)(std::int32_t, const char16_t*);
using LoopProc = void (*)();

std::string gLog;
Callback gCallback = nullptr;
bool gInitializeResult = true;
bool gInitialized = false;
bool gWindowOpen = false;
int gStartDepth = 0;
// The host's message loop and its end: the client's window runs the loop of the thread it was
// started on, which is the test's window system, not one of this library's own.
LoopProc gRunLoop = nullptr;
LoopProc gQuitLoop = nullptr;

void Record(const std::string& line) {
  gLog += line + "\n";
}
std::string Text(const char16_t* text) {
  return text != nullptr ? "\"" + qev::common::Utf16ToUtf8(text) + "\"" : "<null>";
}

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT const char* FakeClient_Log() {
  return gLog.c_str();
}
FAKE_EXPORT void FakeClient_Reset() {
  gLog.clear();
  gCallback = nullptr;
  gInitializeResult = true;
  gInitialized = false;
  gWindowOpen = false;
  gStartDepth = 0;
}
FAKE_EXPORT void FakeClient_SetLoop(LoopProc run, LoopProc quit) {
  gRunLoop = run;
  gQuitLoop = quit;
}
FAKE_EXPORT void FakeClient_SetInitializeResult(bool result) {
  gInitializeResult = result;
}
// Closes the main window: the loop that start runs ends.
FAKE_EXPORT void FakeClient_Close() {
  Record("close");
  if (gQuitLoop != nullptr) {
    gQuitLoop();
  }
}
FAKE_EXPORT bool FakeClient_WindowOpen() {
  return gWindowOpen;
}
// The client calling back with a code and a text (UTF-8 here, UTF-16 on the way).
FAKE_EXPORT bool FakeClient_CallBack(std::int32_t code, const char* text) {
  if (gCallback == nullptr) {
    return false;
  }
  const std::u16string wide = qev::common::Utf8ToUtf16(text);
  return gCallback(code, wide.c_str());
}

FAKE_EXPORT bool qevClientInitialize(Callback callback, const char16_t* root,
                                     const char16_t* configurations, const char16_t* logs,
                                     const char16_t* temporaries) {
  Record("initialize " + Text(root) + " " + Text(configurations) + " " + Text(logs) + " " +
         Text(temporaries));
  gCallback = callback;
  gInitialized = gInitializeResult;
  return gInitializeResult;
}

FAKE_EXPORT bool qevClientStart(const char16_t* language, const char16_t* mainInterface,
                                const char16_t* parameters) {
  Record("start " + Text(language) + " " + Text(mainInterface) + " " + Text(parameters) +
         (gWindowOpen ? " (open already)" : ""));
  if (!gInitialized) {
    return false;
  }
  if (gWindowOpen) {
    return true;
  }
  gWindowOpen = true;
  ++gStartDepth;
  if (gRunLoop != nullptr) {
    gRunLoop();
  }
  --gStartDepth;
  gWindowOpen = false;
  Record("window closed");
  return true;
}

FAKE_EXPORT bool qevClientStop() {
  Record("stop");
  return gInitialized;
}
