// Where every spoken text of the extension ends: the output mode the user chose, the screen-reader
// libraries it loads, the JAWS window, the timer-driven queue of the command system, the joining
// of quick bursts of texts (muffling) and the MIDI contexts put in front of a text.
#pragma once

#include "platform/win.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qev::ext {

// The values of main/screenreader_mode, in the order of its enumeration.
enum TScreenreaderMode : std::uint8_t {
  srNone,
  srComInterfaces,
  srTolkLibrary,
  srJawsOrNvdaOldApi,
  srTooltips,
};

// The file names of the two screen-reader libraries in REAPER's program folder.
#if defined(_WIN32)
inline constexpr const char* TolkLibraryName = "Tolk.dll";
inline constexpr const char* NVDAControllerLibraryName = "NVDAControllerClient32.dll";
#else
inline constexpr const char* TolkLibraryName = "libTolk.so";
inline constexpr const char* NVDAControllerLibraryName = "libNVDAControllerClient32.so";
#endif

// The calling conventions the two libraries export with on 32-bit Windows: Tolk's functions are
// cdecl (the caller removes the arguments), the NVDA controller client's stdcall (the callee
// does). Elsewhere there is one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define QEV_TOLK_CALL __cdecl
#define QEV_NVDA_CALL __stdcall
#else
#define QEV_TOLK_CALL
#define QEV_NVDA_CALL
#endif

// The entry points of the two libraries as they export them (texts are UTF-16, Booleans one byte;
// the NVDA controller answers 0 for success).
extern "C" {
using TTolkVoidProc = void(QEV_TOLK_CALL*)();
using TTolkBoolProc = bool(QEV_TOLK_CALL*)();
using TTolkSetProc = void(QEV_TOLK_CALL*)(bool);
using TTolkDetectProc = const char16_t*(QEV_TOLK_CALL*)();
using TTolkTextProc = bool(QEV_TOLK_CALL*)(const char16_t* text, bool interrupt);
using TNvdaStatusProc = std::uint32_t(QEV_NVDA_CALL*)();
using TNvdaTextProc = std::uint32_t(QEV_NVDA_CALL*)(const char16_t* text);
}

// The command system's speech queue for the modes that speak through the accessible name of the
// focused window or through REAPER's tooltip. The command system sits above this layer, so the
// shell of the library joins the two.
struct TSpeechQueue {
  std::function<void(const std::string& text)> Queue; // TSectionCommon.QueueSpeech
  std::function<void()> Clear;                        // empties the queued text
};
extern TSpeechQueue SpeechQueue;

// Told when the delay timer has spoken, so that the top virtual dialog can update its state.
extern std::function<void()> OnSpeechDelayElapsed;

// Creates the delay timer when there is none; loads Tolk in tolk_library mode and the NVDA
// controller in jaws_or_nvda_old_api mode.
void ScreenreaderInit();
// Unloads both libraries and frees the delay timer.
void ScreenreaderDone();
// Unloads both libraries, keeps `mode` (anything but 1 to 4 counts as none) and initialises again.
void SetScreenreaderMode(int mode);
TScreenreaderMode ScreenreaderMode();

bool ScreenreaderMuted();
void SetScreenreaderMuted(bool muted);

// Speaks at once, with the MIDI contexts that changed put in front.
void ScreenreaderSpeak(const std::string& text, bool interrupt);
// Joins the text to the pending one while muffled, otherwise speaks it at once.
void ScreenreaderSpeakDelayed(const std::string& text, bool interrupt);
// Silences the screen reader and drops everything pending; the next text interrupts.
void ScreenreaderStop();
// Starts collecting texts until 100 ms pass without a new one.
void ScreenreaderMuffle();
// The next text interrupts the one being spoken (every key-down asks for this).
void ScreenreaderInterruptNext();
// What ScreenreaderStop does to the joining of texts (muffle off, the text waiting to be joined
// dropped, the next text interrupting), without silencing the speech.
void ScreenreaderResetJoining();

bool LoadTolk();
void UnloadTolk();
bool TolkLoaded();
bool LoadNVDAController();
void UnloadNVDAController();
bool NVDAControllerLoaded();

// The joining delay of muffled texts, as one class of class methods.
class TSpeakDelay {
public:
  TSpeakDelay() = delete;
  static void Init();
  static void Done();
  static void Restart();
  static void Stop();
  static void OnTimer();
  static bool Exists();
};

// Speech asked for on a worker thread reaches the screen reader only on the UI thread: the
// request is handed over by a message to the speech window. On the UI thread it runs at once.
void RunOnUiThread(std::function<void()> action);

} // namespace qev::ext
