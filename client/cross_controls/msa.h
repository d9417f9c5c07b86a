// The client's door to assistive technology: accessible properties and events of native windows,
// and speech through live regions of the active window, the Tolk library, or the NVDA controller
// client with the JAWS window as fallback, chosen by the setting accessibility/speech_mode.
// Everything here runs on the client's UI thread; the state is the module's.
#pragma once

#include <cstdint>
#include <string>

namespace qev::platform::ui {
class Control;
}

namespace qev::client {

// --- Accessible properties ---------------------------------------------------------------------

// The two roles the client sets: panels with a caption, game-data and card panels; game-data
// items.
inline constexpr int ROLE_SYSTEM_GROUPING = 20;
inline constexpr int ROLE_SYSTEM_LISTITEM = 34;

// The window's accessible name := text; the name-change event only when `notify`.
void SetAccName(platform::ui::Control& window, const std::u16string& text, bool notify);
// The description; the description-change event only when `notify`.
void SetAccDescription(platform::ui::Control& window, const std::u16string& text, bool notify);
// The value, always with the value-change event.
void SetAccValue(platform::ui::Control& window, const std::u16string& text);
// The window's accessible role (20 grouping, ...); no event.
void SetAccRole(platform::ui::Control& window, int role);
// The live setting: 0 off, 1 polite, 2 assertive (anything else counts as off); no event.
void SetLiveSetting(platform::ui::Control& window, int value);
// Every client window's two hidden texts: polite and assertive.
void InitLiveRegions(platform::ui::Control& polite, platform::ui::Control& assertive);
void NotifyFocus(platform::ui::Control& window);
// The name-change event, then the live-region event.
void NotifyNameAndLiveRegion(platform::ui::Control& window);

// --- What speech reads of the client -----------------------------------------------------------

// The settings of the section accessibility and the program folder. The shell installs the
// application settings; until then the defaults answer.
class TSpeechSettings {
public:
  virtual ~TSpeechSettings() = default;
  // speech_mode: 0 live_regions, 1 libTolk, 2 oldapi (default 0).
  virtual int32_t SpeechModeSetting() = 0;
  // jfw_hwnd: live-region speech goes to the JAWS window (default off).
  virtual bool JawsWindowSetting() = 0;
  // blind_mode: nothing is spoken without it (default on).
  virtual bool BlindMode() = 0;
  // The folder of the host program's executable, where the screen-reader libraries lie.
  virtual std::string ProgramFolder() = 0;
};
// Null puts the defaults back. Returns the one it replaces.
TSpeechSettings* SetSpeechSettings(TSpeechSettings* settings);
TSpeechSettings& SpeechSettings();

// --- Live regions ------------------------------------------------------------------------------

// The active window's two texts become the current live regions (the window's activation).
void SetLiveRegions(platform::ui::Control* polite, platform::ui::Control* assertive);
// A window going away: its texts stop being the current ones when they are.
void ForgetLiveRegions(const platform::ui::Control* polite);

// --- Speech ------------------------------------------------------------------------------------

enum class TSpeechMode : uint8_t { Tolk = 1, NvdaOrJaws = 2, LiveRegions = 3 };

// The file names of the two libraries in the program folder.
#if defined(_WIN32)
inline constexpr const char* ClientTolkLibraryName = "Tolk32.dll";
inline constexpr const char* ClientNvdaLibraryName = "NVDAControllerClient32.dll";
#else
inline constexpr const char* ClientTolkLibraryName = "libTolk32.so";
inline constexpr const char* ClientNvdaLibraryName = "libNVDAControllerClient32.so";
#endif

// The JAWS window: its class, the copy-data commands that speak (1051 interrupting, 1050
// queued) and the message that silences it; how long a message may wait for its answer.
inline constexpr const char* JawsWindowClass = "JFW";
inline constexpr uint32_t JawsSpeakInterrupting = 1051;
inline constexpr uint32_t JawsSpeakQueued = 1050;
inline constexpr uint32_t JawsStopMessage = 1049;
inline constexpr int JawsMessageTimeoutMs = 250;

// Reads the mode, loads its library, then SpeechStop.
void SpeechInit();
void SpeechSpeak(const std::u16string& text, bool interrupt);
// Silences by the mode; the next SpeechSpeak interrupts.
void SpeechStop();
// The shell's answer to a changed speech_mode: unloads both libraries and runs SpeechInit, which
// takes the mode from the setting again.
void SpeechSetMode(int mode);
// Unloads Tolk, then the NVDA controller.
void SpeechDone();

TSpeechMode SpeechMode();
// The last speak or stop request reached a screen reader.
bool SpeechActive();
// Whether the JAWS window exists.
bool FindJawsWindow();
// Which libraries are loaded now (tests, diagnostics).
bool TolkLibraryLoaded();
bool NvdaLibraryLoaded();

} // namespace qev::client
