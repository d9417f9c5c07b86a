// Press timing on the injectable clock, the script sleep and the UI-thread helpers.
#include "extension/host/funcs.timing.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace qev::ext {

using namespace std::chrono_literals;

platform::TimePoint KeyDownTime;
platform::TimePoint LastPressTime;
platform::TimePoint SleepDeadline;
TSpeechMutedQuery SpeechMuted = nullptr;

namespace {

// The settings' items in order, with the tenths of a second and milliseconds they stand for.
constexpr int LongPressTenths[] = {4, 3, 2};                        // minimum, normal, maximum
constexpr int MultipressMilliseconds[] = {500, 400, 300, 200, 150}; // slowest .. fastest
constexpr int DefaultLongPressTenths = 3;
constexpr int DefaultMultipressMilliseconds = 300;
constexpr auto BounceInterval = 5ms;
// How long sleep rests between two rounds of messages.
constexpr auto SleepSlice = 10ms;

constexpr std::string_view MainViewClasses[] = {"REAPERTimeDisplay", "REAPERTCPDisplay",
                                                "REAPERTrackListWindow", "REAPERstatusdisp",
                                                "REAPERtrackvu"};

std::atomic<std::thread::id> UiThread{};

// The ordinal of an enumeration setting of qev.ini, or -1 when it is not registered.
int SettingOrdinal(std::string_view section, std::string_view name) {
  if (!conf) {
    return -1;
  }
  const TConfigParam* param = conf->Sections(section).ParamByName(name);
  return param ? ValueAsInt(param->Value()) : -1;
}

template <size_t N> int FromTable(const int (&table)[N], int ordinal, int fallback) {
  return ordinal >= 0 && static_cast<size_t>(ordinal) < N ? table[ordinal] : fallback;
}

} // namespace

int LongPressSensitivity() {
  return FromTable(LongPressTenths, SettingOrdinal("main", "sensitivity_longpress"),
                   DefaultLongPressTenths);
}

bool IsLongPress(platform::TimePoint now) {
  return now - KeyDownTime >= LongPressSensitivity() * 100ms;
}

bool IsKeyBounce(platform::TimePoint now) {
  return now - LastPressTime < BounceInterval;
}

int MultipressInterval() {
  return FromTable(MultipressMilliseconds, SettingOrdinal("main", "rate_multipress"),
                   DefaultMultipressMilliseconds);
}

bool WithinMultipressInterval(platform::TimePoint now) {
  return now - LastPressTime < std::chrono::milliseconds(MultipressInterval());
}

void sleep(std::uint32_t milliseconds) {
  platform::Clock& clock = platform::Windows().GetClock();
  SleepDeadline = clock.Now() + std::chrono::milliseconds(milliseconds);
  std::mutex lock;
  std::condition_variable wake;
  while (!Unloading && SleepDeadline > clock.Now()) {
    PumpReaperMessages();
    if (Unloading || SleepDeadline <= clock.Now()) {
      break;
    }
    // Rest until the next round; on a manual clock this is what moves virtual time on.
    std::unique_lock<std::mutex> guard(lock);
    clock.WaitUntil(guard, wake, std::min(SleepDeadline, clock.Now() + SleepSlice));
  }
}

namespace {

// REAPER's main key section. The command system's own published section takes its place once
// it publishes one.
KbdSectionInfo* MainKeySection() {
  if (ReaperApi.SectionFromUniqueID == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<TSectionFromUniqueIDProc>(ReaperApi.SectionFromUniqueID)(0);
}

// Offers a message taken while a script waits to REAPER's shortcuts, as REAPER's own loop would,
// so that its shortcuts keep working in the main views.
bool OfferToReaperShortcuts(const platform::Message& message) {
  if (ReaperApi.kbd_translateAccelerator == nullptr ||
      !IsReaperMainView(platform::Windows().GetFocus())) {
    return false;
  }
  TMsg msg{message.hwnd, message.message, message.wParam, message.lParam, 0, 0, 0};
  const auto translate =
      reinterpret_cast<TKbdTranslateAcceleratorProc>(ReaperApi.kbd_translateAccelerator);
  return translate(nullptr, &msg, MainKeySection()) > 0;
}

} // namespace

void PumpReaperMessages() {
  platform::Windows().PumpMessages(&OfferToReaperShortcuts);
}

bool IsReaperMainView(platform::Hwnd window) {
  if (!window) {
    return false;
  }
  const std::string name = GetWindowClassName(window);
  return std::find(std::begin(MainViewClasses), std::end(MainViewClasses), name) !=
         std::end(MainViewClasses);
}

void Beep() {
  if (SpeechMuted && SpeechMuted()) {
    return;
  }
  const TConfigParam* enabled = conf ? conf->Sections("main").ParamByName("beep_enabled") : nullptr;
  if (enabled && !ValueAsBool(enabled->Value())) {
    return;
  }
  DesktopShell().MessageBeep();
}

void RememberUiThread() {
  UiThread = std::this_thread::get_id();
}

bool IsUiThread() {
  return UiThread.load() == std::this_thread::get_id();
}

} // namespace qev::ext
