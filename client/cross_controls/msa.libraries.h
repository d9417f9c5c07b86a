// The screen-reader libraries the speech output binds at run time from the program folder: Tolk
// and the NVDA controller client, with the entry points as their published headers declare them
// (texts UTF-16, Booleans one byte; the NVDA controller answers 0 for success).
#pragma once

#include "platform/dynlib.h"

#include <cstdint>
#include <memory>

namespace qev::client {

// On 32-bit Windows Tolk exports cdecl functions and the NVDA controller client stdcall ones.
#if defined(_WIN32) && !defined(_WIN64)
#define QEV_CLIENT_TOLK_CALL __cdecl
#define QEV_CLIENT_NVDA_CALL __stdcall
#else
#define QEV_CLIENT_TOLK_CALL
#define QEV_CLIENT_NVDA_CALL
#endif

extern "C" {
using TClientTolkVoid = void(QEV_CLIENT_TOLK_CALL*)();
using TClientTolkBool = bool(QEV_CLIENT_TOLK_CALL*)();
using TClientTolkSet = void(QEV_CLIENT_TOLK_CALL*)(bool);
using TClientTolkDetect = const char16_t*(QEV_CLIENT_TOLK_CALL*)();
using TClientTolkText = bool(QEV_CLIENT_TOLK_CALL*)(const char16_t* text, bool interrupt);
using TClientNvdaStatus = std::uint32_t(QEV_CLIENT_NVDA_CALL*)();
using TClientNvdaText = std::uint32_t(QEV_CLIENT_NVDA_CALL*)(const char16_t* text);
}

struct TClientTolk {
  std::unique_ptr<platform::DynamicLibrary> Library;
  TClientTolkVoid Load = nullptr;
  TClientTolkBool IsLoaded = nullptr;
  TClientTolkVoid Unload = nullptr;
  TClientTolkBool HasSpeech = nullptr;
  TClientTolkDetect DetectScreenReader = nullptr;
  TClientTolkText Output = nullptr;
  TClientTolkText Speak = nullptr;
  TClientTolkBool IsSpeaking = nullptr;
  TClientTolkBool Silence = nullptr;
  TClientTolkSet TrySAPI = nullptr;
  TClientTolkSet PreferSAPI = nullptr;
};

struct TClientNvda {
  std::unique_ptr<platform::DynamicLibrary> Library;
  TClientNvdaStatus TestIfRunning = nullptr;
  TClientNvdaText SpeakText = nullptr;
  TClientNvdaStatus CancelSpeech = nullptr;
};

TClientTolk& ClientTolk();
TClientNvda& ClientNvda();

// Nothing when loaded already. Tolk stays loaded when all eleven entry points are there and
// `tolkMode` holds; the NVDA controller when its three are there and NVDA runs now.
void TolkLoad(bool tolkMode);
void TolkUnload();
void NvdaLoad();
void NvdaUnload();

// Tolk is loaded, says it is and has speech, and has Tolk_Speak.
bool TolkSpeaks();
// The NVDA controller is loaded and NVDA runs at this moment.
bool NvdaRuns();

} // namespace qev::client
