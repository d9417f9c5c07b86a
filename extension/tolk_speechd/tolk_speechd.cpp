// A screen-reader library with the entry points of Tolk, for systems whose screen readers listen
// to speech-dispatcher: what the extension gives it is spoken by the user's speech-dispatcher. It
// starts no daemon of its own; without a running one it stays silent. When the environment
// variable QEV_TOLK_ECHO is set, every text is also written there, one line each ("-" is the
// standard output), so that a simulated REAPER can show what was said.
#include "common/utf.h"

#include <cstdio>
#include <cstdlib>
#include <libspeechd.h>
#include <mutex>
#include <string>

namespace {

struct TSpeechState {
  std::mutex Lock;
  bool Loaded = false;
  SPDConnection* Connection = nullptr;
};

TSpeechState& State() {
  static TSpeechState state;
  return state;
}

// Where the echo goes: null when QEV_TOLK_ECHO is not set.
FILE* EchoTarget(bool& close) {
  const char* target = std::getenv("QEV_TOLK_ECHO");
  close = false;
  if (target == nullptr || *target == '\0') {
    return nullptr;
  }
  if (std::string(target) == "-") {
    return stdout;
  }
  close = true;
  return std::fopen(target, "a");
}

void Echo(const std::string& line) {
  bool close = false;
  FILE* target = EchoTarget(close);
  if (target == nullptr) {
    return;
  }
  std::fprintf(target, "%s\n", line.c_str());
  std::fflush(target);
  if (close) {
    std::fclose(target);
  }
}

bool Echoing() {
  const char* target = std::getenv("QEV_TOLK_ECHO");
  return target != nullptr && *target != '\0';
}

std::string ToUtf8(const char16_t* text) {
  if (text == nullptr) {
    return {};
  }
  return qev::common::Utf16ToUtf8(text);
}

bool SpeakTextUnguarded(const char16_t* text, bool interrupt) {
  const std::string utf8 = ToUtf8(text);
  Echo(std::string(interrupt ? "speech (interrupting): " : "speech: ") + utf8);
  std::lock_guard lock(State().Lock);
  SPDConnection* connection = State().Connection;
  if (connection == nullptr) {
    return Echoing();
  }
  if (interrupt) {
    spd_cancel(connection);
  }
  // Message priority: texts queue behind the one being spoken instead of being dropped for it,
  // as a screen reader's own texts would be.
  return spd_say(connection, SPD_MESSAGE, utf8.c_str()) >= 0;
}

// The exports are called from code that is not ours: a text that cannot be converted or echoed
// (memory) is not spoken, and nothing is thrown back at the caller.
bool SpeakText(const char16_t* text, bool interrupt) noexcept {
  try {
    return SpeakTextUnguarded(text, interrupt);
  } catch (...) {
    return false;
  }
}

} // namespace

#define QEV_TOLK_EXPORT extern "C" __attribute__((visibility("default")))

QEV_TOLK_EXPORT void Tolk_Load() {
  TSpeechState& state = State();
  std::lock_guard lock(state.Lock);
  if (state.Loaded) {
    return;
  }
  state.Loaded = true;
  char* error = nullptr;
  // No autospawn: a daemon started from inside REAPER would outlive it.
  state.Connection = spd_open2("qev", "main", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
  std::free(error);
}

QEV_TOLK_EXPORT bool Tolk_IsLoaded() {
  std::lock_guard lock(State().Lock);
  return State().Loaded;
}

QEV_TOLK_EXPORT void Tolk_Unload() {
  TSpeechState& state = State();
  std::lock_guard lock(state.Lock);
  if (state.Connection != nullptr) {
    spd_close(state.Connection);
    state.Connection = nullptr;
  }
  state.Loaded = false;
}

QEV_TOLK_EXPORT bool Tolk_HasSpeech() {
  std::lock_guard lock(State().Lock);
  return State().Connection != nullptr || Echoing();
}

QEV_TOLK_EXPORT const char16_t* Tolk_DetectScreenReader() {
  static const std::u16string name = u"speech-dispatcher";
  std::lock_guard lock(State().Lock);
  return State().Connection != nullptr ? name.c_str() : nullptr;
}

QEV_TOLK_EXPORT bool Tolk_Output(const char16_t* text, bool interrupt) {
  return SpeakText(text, interrupt);
}

QEV_TOLK_EXPORT bool Tolk_Speak(const char16_t* text, bool interrupt) {
  return SpeakText(text, interrupt);
}

QEV_TOLK_EXPORT bool Tolk_IsSpeaking() {
  return false;
}

QEV_TOLK_EXPORT bool Tolk_Silence() {
  try {
    Echo("speech silenced");
    std::lock_guard lock(State().Lock);
    return State().Connection != nullptr && spd_cancel(State().Connection) >= 0;
  } catch (...) {
    return false;
  }
}

// There is no SAPI here; the choices are accepted and change nothing.
QEV_TOLK_EXPORT void Tolk_TrySAPI(bool) {}
QEV_TOLK_EXPORT void Tolk_PreferSAPI(bool) {}
