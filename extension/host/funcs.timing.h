// Press timing (long presses, bounces, multiple presses) on the injectable clock, the script's
// message-pumping sleep, and the small UI-thread helpers the commands and dialogs share.
#pragma once

#include "platform/clock.h"
#include "platform/win.h"

#include <cstdint>

namespace qev::ext {

// When the held key went down and when the previous key press came (the command system sets
// them), and the end of the running script sleep (the command hooks clear it to end the sleep).
extern platform::TimePoint KeyDownTime;
extern platform::TimePoint LastPressTime;
extern platform::TimePoint SleepDeadline;

// Tenths of a second a key must be held to count as a long press (main/sensitivity_longpress).
int LongPressSensitivity();
bool IsLongPress(platform::TimePoint now);
// A press within 5 ms of the previous one.
bool IsKeyBounce(platform::TimePoint now);
// Milliseconds within which presses join into one multiple press (main/rate_multipress).
int MultipressInterval();
bool WithinMultipressInterval(platform::TimePoint now);

// Waits on the UI thread while REAPER's messages keep flowing, so commands, timers and hooks run
// inside it; ends at the deadline, when the extension unloads or when a command clears
// SleepDeadline. The thread rests between rounds instead of spinning.
void sleep(std::uint32_t milliseconds);
void PumpReaperMessages();
// One of REAPER's main views: the track list, the time display and the like.
bool IsReaperMainView(platform::Hwnd window);
// The system beep, unless speech is muted or main/beep_enabled is off.
void Beep();

// Whether speech is muted; the screen-reader output sets this when it starts.
using TSpeechMutedQuery = bool (*)();
extern TSpeechMutedQuery SpeechMuted;

// The UI thread is the one that started the extension; code that may run on worker threads asks
// before it opens a window.
void RememberUiThread();
bool IsUiThread();

} // namespace qev::ext
