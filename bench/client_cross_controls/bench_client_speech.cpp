// The speech queue's hot path and its hold for animations. Targets: Text with its release (a
// text spoken into the active window's polite live region at once) under 2 µs per call; no timer
// wake-up while animations hold a text in live-region mode, beside the 1 ms retry timer it
// replaces (both release the same text once the last animation manager has ended).
#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/speech_manager.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

// Live-region mode (the settings' defaults) in an active window.
struct Output {
  Output() {
    Window.Activate();
    Speech.Init();
    SpeechSpeak(u"", false);
  }
  ~Output() { SetLiveRegions(nullptr, nullptr); }
  void Check(const char* expected) {
    if (Window.Polite.Text() != expected) {
      std::fprintf(stderr, "spoken \"%s\", expected \"%s\"\n", Window.Polite.Text().c_str(),
                   expected);
      std::abort();
    }
  }
  TStubShellWindow Window;
  TSpeech Speech{Window.Ui};
};

void TextWithRelease(benchmark::State& state) {
  Output out;
  int n = 0;
  for (auto _ : state) {
    out.Speech.Text(u"  Two cards left  ", false, 0);
    if (++n == 4096) { // the event log would grow for ever
      n = 0;
      out.Window.Form.Log().Clear();
    }
  }
  out.Check("Two cards left");
}
BENCHMARK(TextWithRelease);

// A delayed text joined to the waiting one, then dropped: the queue's timer work.
void DelayedTextJoinedAndCancelled(benchmark::State& state) {
  Output out;
  for (auto _ : state) {
    out.Speech.Text(u"Your turn", false, 500);
    out.Speech.Text(u"Two cards left", false, 500);
    out.Speech.Cancel();
  }
}
BENCHMARK(DelayedTextJoinedAndCancelled);

// One second of virtual time with a text held for an animation, then the animation ends.
void HeldForAnimationsWithoutATimer(benchmark::State& state) {
  Output out;
  std::uint64_t ticks = 0;
  for (auto _ : state) {
    AnimationManagerCreated();
    out.Speech.Text(u"Held", false, 0);
    out.Window.RunFor(100); // the first look
    const auto before = out.Window.Ui.TimerTicks();
    out.Window.RunFor(1000);
    ticks += out.Window.Ui.TimerTicks() - before;
    AnimationManagerDestroyed();
    out.Window.Process();
  }
  out.Check("Held");
  state.counters["wake-ups per held second"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(HeldForAnimationsWithoutATimer)->Unit(benchmark::kMicrosecond);

// The same second with the queue's former retry: a 1 ms timer that looks at the count.
void HeldForAnimationsWithARetryTimer(benchmark::State& state) {
  Output out;
  std::uint64_t ticks = 0;
  std::u16string pending;
  TControlTimer retry(out.Window.Ui, 1, [&] {
    if (AnimationManagerCount.load() > 0)
      return;
    retry.Stop();
    SpeechSpeak(pending, false);
  });
  for (auto _ : state) {
    AnimationManagerCreated();
    pending = u"Held";
    retry.Start();
    const auto before = out.Window.Ui.TimerTicks();
    out.Window.RunFor(1000);
    ticks += out.Window.Ui.TimerTicks() - before;
    AnimationManagerDestroyed();
    out.Window.RunFor(1);
  }
  out.Check("Held");
  state.counters["wake-ups per held second"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(HeldForAnimationsWithARetryTimer)->Unit(benchmark::kMicrosecond);

} // namespace
