// Pictures and animations. Targets: 500 cached pictures and 10,000 accesses under 2 ms (beside a
// cache that sweeps every entry on every access, with the same pictures left at the end); one
// tick of 52 moving cards under 200 µs (10 ms apart, so that every card moves); Rotate(90) of a
// 1,024 x 1,024 picture of 16 bits per channel under 5 ms.
#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/funcs.h"
#include "tests/client/cross_controls/media/animation_stubs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qev::client;
using namespace std::chrono_literals;

constexpr int Pictures = 500;
constexpr int Accesses = 10000;

std::u16string CardName(int i) {
  const std::string name = "card" + std::to_string(i);
  return std::u16string(name.begin(), name.end());
}

// The expiry as first written: every access walks the whole cache.
class FullSweepCache {
public:
  explicit FullSweepCache(const qev::platform::Clock& clock) : fClock(clock) {}
  TBitMapImageRef Memory(int w, int h, const std::u16string& name) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + ":";
    const std::u16string key = ToResourceName(std::u16string(size.begin(), size.end()) + name);
    TBitMapImageRef found;
    for (auto& [k, picture] : fItems)
      if (k == key) {
        picture->Update();
        found = picture;
      }
    if (!found) {
      found = std::make_shared<TBitMapImage>(fClock, w, h);
      fItems.emplace_back(key, found);
    }
    const auto now = fClock.Now();
    std::erase_if(fItems,
                  [&](const auto& e) { return now - e.second->LastUsed() > CacheIdleTime; });
    return found;
  }
  std::vector<std::u16string> Keys() const {
    std::vector<std::u16string> keys;
    for (const auto& e : fItems)
      keys.push_back(e.first);
    return keys;
  }

private:
  const qev::platform::Clock& fClock;
  std::vector<std::pair<std::u16string, TBitMapImageRef>> fItems;
};

// 500 pictures, then 10,000 accesses to 400 of them, 10 ms of virtual time apart, so that the
// other 100 expire on the way. Returns the keys left.
template <typename Cache> std::vector<std::u16string> RunAccesses(benchmark::State& state) {
  qev::platform::ManualClock clock;
  Cache cache(clock);
  state.PauseTiming();
  std::vector<std::u16string> names;
  for (int i = 0; i < Pictures; ++i) {
    names.push_back(CardName(i));
    cache.Memory(8, 8, names.back());
  }
  state.ResumeTiming();
  for (int i = 0; i < Accesses; ++i) {
    clock.Advance(10ms);
    benchmark::DoNotOptimize(cache.Memory(8, 8, names[static_cast<size_t>(i % 400)]));
  }
  return cache.Keys();
}

void CheckSameKeys(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  auto x = a, y = b;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  if (x != y || x.size() != 400)
    throw std::logic_error("the caches disagree");
}

void BM_PictureCacheAccesses(benchmark::State& state) {
  for (auto _ : state) {
    const auto keys = RunAccesses<TImageManager>(state);
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_PictureCacheAccesses)->Unit(benchmark::kMillisecond);

void BM_PictureCacheAccessesFullSweep(benchmark::State& state) {
  for (auto _ : state) {
    const auto keys = RunAccesses<FullSweepCache>(state);
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_PictureCacheAccessesFullSweep)->Unit(benchmark::kMillisecond);

// Both caches leave the same pictures (checked once before the timings).
const bool gCachesAgree = [] {
  qev::platform::ManualClock c1, c2;
  TImageManager ours(c1);
  FullSweepCache reference(c2);
  for (int i = 0; i < Pictures; ++i) {
    ours.Memory(8, 8, CardName(i));
    reference.Memory(8, 8, CardName(i));
  }
  for (int i = 0; i < Accesses; ++i) {
    c1.Advance(10ms);
    c2.Advance(10ms);
    ours.Memory(8, 8, CardName(i % 400));
    reference.Memory(8, 8, CardName(i % 400));
  }
  CheckSameKeys(ours.Keys(), reference.Keys());
  return true;
}();

void BM_DealTick52(benchmark::State& state) {
  testing::TAnimationScene scene;
  auto& deck = scene.Item(u"deck", {0, 0, 40, 60}, {0, 0, 40, 60});
  TAnimationManager& manager = scene.Manager();
  for (int i = 0; i < 52; ++i) {
    auto& place =
        scene.Item(CardName(i), {(i % 13) * 28, 80 + (i / 13) * 50, 40, 60}, {0, 0, 40, 60});
    manager.ChangePosition(&deck, &place, false);
  }
  manager.Tick(); // every move begins
  int ticks = 0;
  for (auto _ : state) {
    if (++ticks % 40 == 0) {
      // Before the moves end, they start again from their sources.
      state.PauseTiming();
      for (const auto& a : manager.Items())
        a->SetDuration(500);
      state.ResumeTiming();
    }
    scene.Clock().Advance(10ms); // the pace of a tick while cards move
    manager.Tick();
  }
  if (manager.Items().size() != 52)
    state.SkipWithError("the deal ended");
}
BENCHMARK(BM_DealTick52)->Unit(benchmark::kMicrosecond);

void BM_Rotate1024(benchmark::State& state) {
  qev::platform::ManualClock clock;
  TBitMapImage picture(clock, 1024, 1024);
  int angle = 0;
  for (auto _ : state) {
    angle = angle == 0 ? 90 : 0;
    picture.Rotate(angle);
    benchmark::DoNotOptimize(picture.Obj().Pixels.data());
  }
}
BENCHMARK(BM_Rotate1024)->Unit(benchmark::kMillisecond);

} // namespace
