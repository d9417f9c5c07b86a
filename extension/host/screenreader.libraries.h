// The screen-reader libraries the output loads by name from REAPER's program folder, and the
// entry points bound from them.
#pragma once

#include "extension/host/screenreader.h"
#include "platform/dynlib.h"

#include <memory>

namespace qev::ext {

struct TTolkBinding {
  std::unique_ptr<platform::DynamicLibrary> Library;
  TTolkVoidProc Load = nullptr;
  TTolkBoolProc IsLoaded = nullptr;
  TTolkVoidProc Unload = nullptr;
  TTolkBoolProc HasSpeech = nullptr;
  TTolkDetectProc DetectScreenReader = nullptr;
  TTolkTextProc Output = nullptr;
  TTolkTextProc Speak = nullptr;
  TTolkBoolProc IsSpeaking = nullptr;
  TTolkBoolProc Silence = nullptr;
  TTolkSetProc TrySAPI = nullptr;
  TTolkSetProc PreferSAPI = nullptr;
};

struct TNvdaBinding {
  std::unique_ptr<platform::DynamicLibrary> Library;
  TNvdaStatusProc TestIfRunning = nullptr;
  TNvdaTextProc SpeakText = nullptr;
  TNvdaStatusProc CancelSpeech = nullptr;
};

TTolkBinding& Tolk();
TNvdaBinding& NvdaController();

} // namespace qev::ext
