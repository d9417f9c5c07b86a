// The speech queue: joining, replacing, delaying and releasing texts.
#include "client/cross_controls/speech_manager.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/scripter/htscriptparse.registry.h"

#include <charconv>
#include <cmath>

namespace qev::client {

namespace {

// Keeps one pending text per TSpeech and passes it to SpeechSpeak at once, after a delay, or when
// the running animations have ended. Text decides whether a new text joins or replaces the pending
// one, and Release is the one place that speaks; the timer and the animation wait both lead back
// to it. The pointer here names the client's queue without owning it. The last part offers the
// class to scripts.
TSpeech* gClientSpeech = nullptr;

// L: live-region mode, read anew on every call.
bool LiveRegionMode() {
  return SpeechSettings().SpeechModeSetting() == 0;
}

// A: animations run.
bool AnimationsRun() {
  return AnimationManagerCount.load() > 0;
}

// The first look at the animations in live-region mode comes this long after the text.
constexpr int32_t AnimationRetryDelay = 100;

} // namespace

TSpeech::TSpeech(platform::ui::UiRuntime& ui)
    : fUi(ui), fTimer(std::make_unique<TControlTimer>(ui, 1, [this] { Release(); })) {}

TSpeech::~TSpeech() {
  // The timer and the animation wait both hold callbacks on this object, so they must end before
  // it does.
  StopTimer();
  fTimer.reset();
  if (gClientSpeech == this)
    gClientSpeech = nullptr;
  // A queue a script made and freed leaves the client's libraries to the queue that loaded them.
  if (fInitialised)
    SpeechDone();
}

void TSpeech::Init() {
  fInitialised = true;
  SpeechInit();
}

bool TSpeech::isTimerEnabled() const {
  // A text held for animations has no running timer but is still pending, so both states count.
  return fTimer->Enabled() || fHeld;
}

bool TSpeech::HoldsForAnimations() const {
  return LiveRegionMode() && AnimationsRun();
}

void TSpeech::StopTimer() {
  fTimer->Stop();
  if (fHeld) {
    fHeld = false;
    CancelAnimationManagerWait(fUi, this);
  }
}

void TSpeech::Text(const std::u16string& str, bool flag, int32_t delay) {
  // Taken once, before StopTimer, so that joining and the delay below rest on the same answer.
  const bool hold = HoldsForAnimations();
  bool join = hold;
  if (isTimerEnabled()) {
    StopTimer();
    // With "a" pending, "b" without the flag gives "a b", and with the flag "b" alone. While
    // animations hold the queue, texts join regardless of the flag.
    join = !flag || hold;
  }
  if (join) {
    // A joined text leaves fFlag as it was. Trimming removes the leading space when nothing was
    // pending.
    fStr = TrimStr(fStr + u" " + str);
  } else {
    fStr = TrimStr(str);
    fFlag = flag;
  }
  // A negative delay would be a timer that never fires in practice: the text goes at once.
  fInterval = delay > 0 ? delay : 0;
  if (hold && fInterval == 0)
    fInterval = AnimationRetryDelay;
  if (fInterval == 0) {
    Release();
    return;
  }
  // A blank text starts no timer, as there would be nothing to release.
  if (!fStr.empty()) {
    fTimer->SetInterval(fInterval);
    fTimer->Start();
  }
}

void TSpeech::Release() {
  // Ends whichever wait led here, so that the timer cannot release again.
  StopTimer();
  fInterval = 1;
  fTimer->SetInterval(fInterval);
  if (HoldsForAnimations()) {
    // Held until the last animation manager ends: no timer ticks meanwhile.
    fHeld = WaitForNoAnimationManagers(fUi, this, [this] {
      // Cleared first, so that StopTimer inside Release does not cancel the wait that is just
      // reporting.
      fHeld = false;
      Release();
    });
    if (fHeld)
      return;
  }
  // Without blind mode the text is not spoken, yet it is cleared below, so it cannot turn up
  // later.
  if (!fStr.empty() && SpeechSettings().BlindMode())
    SpeechSpeak(fStr, fFlag);
  fStr.clear();
  fFlag = false;
}

void TSpeech::Integer(int32_t num, bool flag, int32_t delay) {
  char buffer[16];
  // The longest value, -2147483648, takes 11 characters, so the buffer of 16 always suffices and
  // the error code needs no check.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, num).ptr;
  Text(std::u16string(buffer, end), flag, delay);
}

void TSpeech::Float(double num, uint8_t nchars, bool flag, int32_t delay) {
  Text(FloatSpeechText(num, nchars), flag, delay);
}

void TSpeech::Stop() {
  // Without blind mode nothing happens here, and a pending timer keeps running.
  if (!SpeechSettings().BlindMode())
    return;
  StopTimer();
  fInterval = 1;
  SpeechStop();
}

// Drops the waiting text but leaves speech already under way alone; Stop silences that speech and
// keeps fStr.
void TSpeech::Cancel() {
  StopTimer();
  fInterval = 1;
  fStr.clear();
}

TSpeech* ClientSpeech() {
  return gClientSpeech;
}

void SetClientSpeech(TSpeech* speech) {
  gClientSpeech = speech;
}

std::u16string FloatSpeechText(double num, uint8_t nchars) {
  if (std::isnan(num))
    return u"NAN";
  if (std::isinf(num))
    return num > 0 ? u"INF" : u"-INF";
  // The largest double has 309 digits before the point, and nchars allows 255 after it.
  char buffer[600];
  // At most a sign, 309 digits, the point and 255 decimals, 566 characters in all, so 600 are
  // enough. The point does not depend on the locale, and 2.5 with two decimals gives "2.50".
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, num, std::chars_format::fixed, nchars);
  std::u16string text;
  if (ec != std::errc())
    return text;
  for (const char* c = buffer; c != end; ++c)
    text.push_back(static_cast<char16_t>(*c));
  return text;
}

void RegisterSpeechManagerScript(THtScriptParser& engine, platform::ui::UiRuntime& ui) {
  // The lambda keeps a reference, so the runtime must outlive the registered constructor.
  RegisterSpeechManagerScript(engine, [&ui] { return &ui; });
}

void RegisterSpeechManagerScript(THtScriptParser& engine,
                                 std::function<platform::ui::UiRuntime*()> ui) {
  RegisterScriptClass<TSpeech>(u"TSpeech", engine)
      .Constructor(u"Create()",
                   [ui = std::move(ui)] {
                     // Looked up at each Create, so the class can be registered before a runtime
                     // exists; a script that creates a queue too early gets the exception.
                     platform::ui::UiRuntime* runtime = ui ? ui() : nullptr;
                     if (runtime == nullptr)
                       throw Exception(u"TSpeech.Create: the client is not running");
                     return std::make_unique<TSpeech>(*runtime);
                   })
      .Method(u"text(const str : string; const flag : boolean = false; const delay: integer=0)",
              [](TSpeech& s, std::u16string str, bool flag, int32_t delay) {
                s.Text(str, flag, delay);
              })
      .Method(
          u"Integer(const num : LongInt; const flag : boolean = false; const delay: "
          u"integer=0)",
          [](TSpeech& s, int32_t num, bool flag, int32_t delay) { s.Integer(num, flag, delay); })
      .Method(u"float(const num : Extended; const nchars : byte = 2; const flag : boolean = "
              u"false; const delay: integer = 0)",
              [](TSpeech& s, double num, int32_t nchars, bool flag, int32_t delay) {
                // The cast keeps the low eight bits: 258 arrives as 2.
                s.Float(num, static_cast<uint8_t>(nchars), flag, delay);
              })
      .Method(u"Init()", [](TSpeech& s) { s.Init(); })
      .Method(u"Stop()", [](TSpeech& s) { s.Stop(); })
      .Method(u"Cancel()", [](TSpeech& s) { s.Cancel(); })
      .Property(u"isTimerEnabled", u"boolean", [](TSpeech& s) { return s.isTimerEnabled(); });
}

} // namespace qev::client
