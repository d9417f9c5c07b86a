// The speech timer of the command system: texts queued for the accessible-name and tooltip modes
// are spoken together on its next tick, and meter peaks are announced once they settle.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.press.h"
#include "extension/host/qev_client.h"
#include "extension/host/reapersdk.h"
#include "extension/host/screenreader.h"
#include "extension/host/screenreader.windows.h"
#include "extension/host/speaker.h"
#include "extension/model/lilypond.app.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace qev::ext {

platform::Hwnd SpeechNameWindow = nullptr;
std::atomic<double> TSectionCommon::PendingPeakLeft{0};
std::atomic<double> TSectionCommon::PendingPeakRight{0};

namespace {

// What the next tick of the speech timer does.
enum class TSpeechTag { AccessibleName = 0, Peaks = 1, Tooltip = 2 };

constexpr std::uintptr_t SpeechTimerId = 4;

struct TSpeechTimer {
  platform::Hwnd Window = nullptr; // owns the command system's timers
  TSpeechTag Tag = TSpeechTag::AccessibleName;
  std::string Pending;
  std::string LastAccessibleName;
};

TSpeechTimer& Timer() {
  static TSpeechTimer timer;
  return timer;
}

using TSetToolTipProc = void (*)(const char* text, int xpos, int ypos, bool topmost);

void SetToolTip(const char* text) {
  if (ReaperApi.TrackCtl_SetToolTip != nullptr) {
    reinterpret_cast<TSetToolTipProc>(ReaperApi.TrackCtl_SetToolTip)(text, 0, 0, true);
  }
}

void StopTimer() {
  if (Timer().Window != nullptr) {
    platform::Windows().KillTimer(Timer().Window, SpeechTimerId);
  }
}

void StartTimer(std::chrono::milliseconds interval) {
  if (Timer().Window == nullptr) {
    return;
  }
  platform::Windows().SetTimer(Timer().Window, SpeechTimerId, interval,
                               [](platform::Hwnd, std::uintptr_t) {
                                 try {
                                   TSectionCommon::OnSpeechTimer();
                                 } catch (...) {
                                 }
                               });
}

std::string PeaksText(double left, double right) {
  if (left == right && right != 0) {
    return FormatVolume(true, left);
  }
  std::string text;
  if (left != 0) {
    text = "L" + FormatVolume(true, left);
  }
  if (right != 0) {
    text += "  R" + FormatVolume(true, right);
  }
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

void TSectionCommon::Init() {
  TPressTimers::Init();
  TSpeechTimer& timer = Timer();
  timer.Pending.clear();
  if (timer.Window == nullptr) {
    timer.Window = platform::Windows().CreateHiddenWindow(
        "qev commands", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
          return platform::LResult{0};
        });
  }
  InitStart();
}

void TSectionCommon::Finalize() {
  // The client goes first: its library may still call back into the command system.
  Client::Stop();
  // LilyPond's running jobs end and are joined while the window their results go to still exists.
  LilypondApp.reset();
  // Errors whose message was never handled (the hook was gone, or the loop never ran) go with it.
  TLilyPondError::FreeUnreceived();
  FinalizeStart();
  TSpeechTimer& timer = Timer();
  StopTimer();
  if (timer.Window != nullptr) {
    platform::Windows().DestroyWindow(timer.Window);
  }
  timer = TSpeechTimer{};
  SpeechNameWindow = nullptr;
  TPressTimers::Finalize();
}

void TSectionCommon::FreeSections() {
  // A running compile uses the lists and the algorithms: it ends (joined) first.
  StopCompileThread();
  TSectionLists::FreeSections();
}

void TSectionCommon::QueueSpeech(const std::string& text) {
  TSpeechTimer& timer = Timer();
  StopTimer();
  timer.Pending += " " + text;
  if (ScreenreaderMode() == srTooltips) {
    SetToolTip("");
    timer.Tag = TSpeechTag::Tooltip;
  } else {
    timer.Tag = TSpeechTag::AccessibleName;
  }
  StartTimer(std::chrono::milliseconds(1));
}

void TSectionCommon::ClearQueuedSpeech() {
  Timer().Pending.clear();
}

void TSectionCommon::SchedulePeakSpeech() {
  if (PendingPeakLeft == 0 && PendingPeakRight == 0) {
    return;
  }
  StopTimer();
  Timer().Tag = TSpeechTag::Peaks;
  StartTimer(std::chrono::milliseconds(300));
}

void TSectionCommon::OnSpeechTimer() {
  TSpeechTimer& timer = Timer();
  StopTimer();
  switch (timer.Tag) {
  case TSpeechTag::Tooltip:
    if (!timer.Pending.empty()) {
      SetToolTip(timer.Pending.c_str());
    }
    timer.Pending.clear();
    return;
  case TSpeechTag::AccessibleName:
    if (!timer.Pending.empty()) {
      SpeakByAccessibleName(std::exchange(timer.Pending, {}));
    }
    return;
  case TSpeechTag::Peaks: {
    // What was queued is dropped before the peaks are spoken: in the queued modes their own
    // text comes back through the queue, and must not be dropped with it.
    const std::string text = PeaksText(PendingPeakLeft, PendingPeakRight);
    timer.Pending.clear();
    PendingPeakLeft = 0;
    PendingPeakRight = 0;
    if (!text.empty()) {
      say::text(text);
    }
    return;
  }
  }
}

void SpeakByAccessibleName(const std::string& text) {
  const platform::Hwnd focused = platform::Windows().GetFocus();
  if (focused == nullptr) {
    return;
  }
  std::string& last = Timer().LastAccessibleName;
  last = text == last ? text + " " : text;
  ScreenReaderWindows().SetAccessibleName(focused, last);
  SpeechNameWindow = focused;
}

const std::string& LastSpeechNameText() {
  return Timer().LastAccessibleName;
}

} // namespace qev::ext
