// The screen-reader output: mode, muting, muffling, contexts and the delivery of one text to the
// back-end of the mode. The libraries are loaded in screenreader.libraries.cpp.
#include "extension/host/screenreader.h"

#include "common/utf.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/screenreader.libraries.h"
#include "extension/host/screenreader.windows.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

namespace qev::ext {

// Speech enters through ScreenreaderSpeak, which adds contexts, settles the interrupt flag and
// passes the text to Deliver unless output is muted. ScreenreaderSpeakDelayed takes the same path
// until ScreenreaderMuffle is called; from then on it gathers texts and speaks them as one when
// the delay timer fires. One hidden window, created by ScreenreaderInit, carries both that timer
// and the actions other threads hand over through RunOnUiThread. Apart from the atomic fields and
// the locked action queue, the shared state has no protection and relies on staying on the UI
// thread.
TSpeechQueue SpeechQueue;
std::function<void()> OnSpeechDelayElapsed;

namespace {

constexpr std::uintptr_t DelayTimerId = 1;
constexpr std::chrono::milliseconds DelayInterval{100};
constexpr std::uint32_t WmRunPosted = platform::WmUser + 1;

constexpr platform::WParam JawsSpeak = 1050;
constexpr platform::WParam JawsSpeakInterrupting = 1051;
constexpr std::uint32_t JawsSilence = 1049;

struct TScreenreaderState {
  TScreenreaderMode Mode = srNone;
  std::atomic<bool> Muted{false}; // read by the peak inspector's thread
  bool InterruptNext = false;
  bool Muffled = false;
  std::string Pending;
  // The window of the delay timer and of speech handed over from worker threads; null while
  // there is no timer.
  std::atomic<platform::Hwnd> Window{nullptr};
};

TScreenreaderState& State() {
  static TScreenreaderState state;
  return state;
}

std::mutex& PostedLock() {
  static std::mutex lock;
  return lock;
}
std::deque<std::function<void()>>& Posted() {
  static std::deque<std::function<void()>> posted;
  return posted;
}

// Drains the whole queue for one message, so a later message may find nothing left to do. The lock
// is released before the action runs; an action that takes the lock again through Posted's users
// would otherwise deadlock.
void RunPosted() {
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lock(PostedLock());
      if (Posted().empty()) {
        return;
      }
      action = std::move(Posted().front());
      Posted().pop_front();
    }
    try {
      action();
    } catch (...) {
      // Speech that fails is lost; the UI loop goes on.
    }
  }
}

platform::LResult SpeechWindowProc(platform::Hwnd, std::uint32_t message, platform::WParam,
                                   platform::LParam) {
  if (message == WmRunPosted) {
    RunPosted();
  }
  return 0;
}

// A context is announced when it differs from the one last announced.
void PutContextInFront(std::string& text, std::string& context, std::string& last) {
  // An empty text leaves `last` untouched, so the context is still announced with the next real
  // text.
  if (text.empty() || context.empty() || context == last) {
    return;
  }
  last = context;
  text = context + ": " + text;
}

bool TolkSpeaks() {
  const TTolkBinding& tolk = Tolk();
  return tolk.Library != nullptr && tolk.IsLoaded != nullptr && tolk.HasSpeech != nullptr &&
         tolk.Speak != nullptr && tolk.IsLoaded() && tolk.HasSpeech();
}

// NVDA's test call returns an error code, so 0 means it is running.
bool NvdaRuns() {
  const TNvdaBinding& nvda = NvdaController();
  return nvda.Library != nullptr && nvda.TestIfRunning != nullptr && nvda.TestIfRunning() == 0;
}

// NVDA takes precedence: JAWS is looked for only when NVDA is not running, so one text never goes
// to both.
void SpeakThroughNvdaOrJaws(const std::string& text, bool interrupt) {
  const std::string trimmed = Trim(text);
  if (NvdaRuns()) {
    if (trimmed.empty()) {
      return;
    }
    const TNvdaBinding& nvda = NvdaController();
    if (interrupt && nvda.CancelSpeech != nullptr) {
      nvda.CancelSpeech();
    }
    if (nvda.SpeakText != nullptr) {
      nvda.SpeakText(common::Utf8ToUtf16(trimmed).c_str());
    }
    return;
  }
  TScreenReaderWindows& windows = ScreenReaderWindows();
  const platform::Hwnd jaws = windows.FindJAWSWindow();
  if (jaws == nullptr || trimmed.empty()) {
    return;
  }
  std::string data = windows.ToAnsi(trimmed);
  // Makes the terminating zero part of the string's size, so it is counted in the data passed on.
  data.push_back('\0');
  windows.SendCopyData(jaws, interrupt ? JawsSpeakInterrupting : JawsSpeak, data);
}

void SpeakThroughTolk(const std::string& text, bool interrupt) {
  if (!TolkSpeaks()) {
    return;
  }
  const std::string trimmed = Trim(text);
  if (trimmed.empty() || Tolk().Output == nullptr) {
    return;
  }
  Tolk().Output(common::Utf8ToUtf16(trimmed).c_str(), interrupt);
}

// The queue modes drop `interrupt`, since the queue takes only the text. srNone falls to the
// default branch and stays silent while Tolk is not loaded; ScreenreaderInit loads it for
// srTolkLibrary alone.
void Deliver(const std::string& text, bool interrupt) {
  switch (State().Mode) {
  case srComInterfaces:
  case srTooltips:
    if (SpeechQueue.Queue) {
      SpeechQueue.Queue(text);
    }
    return;
  case srJawsOrNvdaOldApi:
    SpeakThroughNvdaOrJaws(text, interrupt);
    return;
  default:
    SpeakThroughTolk(text, interrupt);
  }
}

bool MutedForBeep() {
  return State().Muted;
}

} // namespace

// On the UI thread the action runs before this returns and its exceptions reach the caller; from
// another thread it runs later and RunPosted swallows them.
void RunOnUiThread(std::function<void()> action) {
  if (IsUiThread()) {
    action();
    return;
  }
  const platform::Hwnd window = State().Window.load();
  if (window == nullptr) {
    return; // no output has been set up yet: nothing would speak on the UI thread either
  }
  {
    std::lock_guard lock(PostedLock());
    // Queued before the message is posted, so the handler finds the action when it wakes.
    Posted().push_back(std::move(action));
  }
  platform::PostWindowMessage(window, WmRunPosted, 0, 0);
}

// Does nothing when the window exists, because every mode change comes through here again.
void TSpeakDelay::Init() {
  if (Exists()) {
    return;
  }
  State().Window = platform::Windows().CreateHiddenWindow("qev speech", &SpeechWindowProc);
}

void TSpeakDelay::Done() {
  // Clearing the handle first makes a second call harmless and lets later calls from worker
  // threads drop their actions.
  const platform::Hwnd window = State().Window.exchange(nullptr);
  if (window == nullptr) {
    return;
  }
  platform::Windows().KillTimer(window, DelayTimerId);
  platform::Windows().DestroyWindow(window);
  std::lock_guard lock(PostedLock());
  Posted().clear();
}

void TSpeakDelay::Restart() {
  if (const platform::Hwnd window = State().Window.load()) {
    platform::Windows().SetTimer(window, DelayTimerId, DelayInterval,
                                 [](platform::Hwnd, std::uintptr_t) { TSpeakDelay::OnTimer(); });
  }
}

void TSpeakDelay::Stop() {
  if (const platform::Hwnd window = State().Window.load()) {
    platform::Windows().KillTimer(window, DelayTimerId);
  }
}

bool TSpeakDelay::Exists() {
  return State().Window.load() != nullptr;
}

void TSpeakDelay::OnTimer() {
  // Makes the repeating timer fire once per Restart.
  Stop();
  TScreenreaderState& state = State();
  if (!state.Pending.empty()) {
    // Pending is emptied before speaking, so the same text cannot be spoken twice.
    const std::string text = std::exchange(state.Pending, {});
    ScreenreaderSpeak(text, true);
  }
  state.Muffled = false;
  if (OnSpeechDelayElapsed) {
    OnSpeechDelayElapsed();
  }
}

void ScreenreaderInit() {
  SpeechMuted = &MutedForBeep;
  TSpeakDelay::Init();
  if (State().Mode == srTolkLibrary) {
    LoadTolk();
  }
  if (State().Mode == srJawsOrNvdaOldApi) {
    LoadNVDAController();
  }
}

void ScreenreaderDone() {
  UnloadTolk();
  UnloadNVDAController();
  TSpeakDelay::Done();
  // Without the timer nothing pending could be spoken any more.
  TScreenreaderState& state = State();
  state.Muffled = false;
  state.Pending.clear();
  state.InterruptNext = false;
}

// The libraries are unloaded before the mode changes, and ScreenreaderInit then loads the one the
// new mode needs. A number outside srComInterfaces to srTooltips becomes srNone.
void SetScreenreaderMode(int mode) {
  UnloadTolk();
  UnloadNVDAController();
  State().Mode =
      mode >= srComInterfaces && mode <= srTooltips ? static_cast<TScreenreaderMode>(mode) : srNone;
  ScreenreaderInit();
}

TScreenreaderMode ScreenreaderMode() {
  return State().Mode;
}

bool ScreenreaderMuted() {
  return State().Muted;
}

void SetScreenreaderMuted(bool muted) {
  State().Muted = muted;
}

void ScreenreaderSpeak(const std::string& text, bool interrupt) {
  TScreenreaderState& state = State();
  std::string spoken = text;
  // The device goes in front last and so is heard first: with control "Volume" and device "Synth",
  // "5" becomes "Synth: Volume: 5", and a following "6" stays "6".
  PutContextInFront(spoken, SpeechContexts.Control, SpeechContexts.LastControl);
  PutContextInFront(spoken, SpeechContexts.Device, SpeechContexts.LastDevice);
  const bool interrupting = interrupt || state.InterruptNext;
  // Used up by this text even when muted, as are the context announcements.
  state.InterruptNext = false;
  if (!state.Muted) {
    Deliver(spoken, interrupting);
  }
}

void ScreenreaderSpeakDelayed(const std::string& text, bool interrupt) {
  TScreenreaderState& state = State();
  if (!state.Muffled) {
    ScreenreaderSpeak(text, interrupt);
    return;
  }
  // Each text starts the 100 ms wait anew: "a" at 0 ms and "b" at 60 ms are spoken together as "a
  // b" at about 160 ms.
  state.Pending += " " + text;
  TSpeakDelay::Stop();
  TSpeakDelay::Restart();
}

// Starts no timer; the first delayed text does that.
void ScreenreaderMuffle() {
  State().Muffled = true;
  State().Pending.clear();
}

void ScreenreaderInterruptNext() {
  State().InterruptNext = true;
}

// Silences nothing by itself: it drops the gathered text and lets the next one interrupt.
void ScreenreaderResetJoining() {
  TScreenreaderState& state = State();
  state.InterruptNext = true;
  state.Muffled = false;
  state.Pending.clear();
  TSpeakDelay::Stop();
}

void ScreenreaderStop() {
  TScreenreaderState& state = State();
  state.InterruptNext = true;
  state.Muffled = false;
  state.Pending.clear();
  if (SpeechQueue.Clear) {
    SpeechQueue.Clear();
  }
  TSpeakDelay::Stop();
  // The state above is reset even when muted; only the call to the back-end is skipped.
  if (state.Muted) {
    return;
  }
  if (state.Mode == srJawsOrNvdaOldApi) {
    if (NvdaRuns()) {
      if (NvdaController().CancelSpeech != nullptr) {
        NvdaController().CancelSpeech();
      }
      // Returns even without a cancel function, so JAWS is not addressed while NVDA runs.
      return;
    }
    TScreenReaderWindows& windows = ScreenReaderWindows();
    if (const platform::Hwnd jaws = windows.FindJAWSWindow()) {
      windows.SendWindowMessage(jaws, JawsSilence, 0, 0);
    }
    return;
  }
  if (TolkSpeaks() && Tolk().Silence != nullptr) {
    Tolk().Silence();
  }
}

} // namespace qev::ext
