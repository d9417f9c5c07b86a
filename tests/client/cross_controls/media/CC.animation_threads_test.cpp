// The animation manager's worker thread in virtual time: it paces the ticks it hands to the UI
// thread, ends itself when its moves are done (the count falls back, the container forgets
// it), and a container freed while the thread still runs is not touched by the end handler.
#include "client/cross_controls/CC.animation.h"
#include "tests/client/cross_controls/media/animation_stubs.h"

#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

using testing::TAnimationScene;

// Serves the worker's calls and moves virtual time on by a millisecond a round until `done`
// holds. The worker sleeps on the same clock, so each round wakes it when its time has come;
// the bound on rounds (not on time) ends a test that would otherwise hang.
template <typename F> bool RunUntil(TAnimationScene& scene, F done) {
  for (int i = 0; i < 200000 && !done(); ++i) {
    scene.Window.Process();
    if (i % 50 == 49)
      scene.Clock().Advance(std::chrono::milliseconds(1));
    std::this_thread::yield();
  }
  return done();
}

TEST(AnimationThreadsTest, TheManagerEndsItselfWhenItsMovesAreDone) {
  const int before = AnimationManagerCount.load();
  TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {100, 0, 20, 20});
  TAnimationManager& manager = scene.Manager();
  EXPECT_EQ(AnimationManagerCount.load(), before + 1);
  manager.ChangePosition(&a, &b, false)->Start();
  EXPECT_TRUE(RunUntil(scene, [&] { return b.Moving(); }));
  EXPECT_TRUE(RunUntil(scene, [&] { return scene.Interf.AnimationManager() == nullptr; }));
  EXPECT_FALSE(b.Moving());
  EXPECT_EQ(AnimationManagerCount.load(), before);
  EXPECT_EQ(scene.Interf.Count(), 2); // the ghost is gone
  // The next request makes a new manager.
  TAnimationManager& next = scene.Manager();
  EXPECT_NE(scene.Interf.AnimationManager(), nullptr);
  next.ChangePosition(&b, &a, true)->Start();
  EXPECT_TRUE(RunUntil(scene, [&] { return scene.Interf.AnimationManager() == nullptr; }));
  EXPECT_EQ(AnimationManagerCount.load(), before);
}

TEST(AnimationThreadsTest, AContainerFreedFirstIsLeftAlone) {
  const int before = AnimationManagerCount.load();
  TAnimationScene scene;
  auto* container = new TPanel(&scene.Interf, u"table", false, true, 0, 0, 300, 200);
  scene.Interf.addChild(*container);
  auto* a = new testing::TStubAnimItem(*container, u"a", {0, 0, 20, 20}, {0, 0, 20, 20});
  auto* b = new testing::TStubAnimItem(*container, u"b", {100, 0, 20, 20}, {0, 0, 20, 20});
  TAnimationManager& manager = TAnimationManager::GetAnimationManager(*container, scene.Window.Ui);
  manager.ChangePosition(a, b, false)->Start();
  EXPECT_TRUE(RunUntil(scene, [&] { return b->Moving(); }));
  delete container; // its manager's thread is still running
  EXPECT_TRUE(RunUntil(scene, [&] { return AnimationManagerCount.load() == before; }));
}

TEST(AnimationThreadsTest, AManagerNeverStartedGoesWithItsContainer) {
  const int before = AnimationManagerCount.load();
  {
    TAnimationScene scene;
    auto& a = scene.Item(u"a", {0, 0, 20, 20});
    auto& b = scene.Item(u"b", {100, 0, 20, 20});
    scene.Manager().ChangePosition(&a, &b, false);
    EXPECT_EQ(AnimationManagerCount.load(), before + 1);
  }
  EXPECT_EQ(AnimationManagerCount.load(), before);
}

} // namespace
} // namespace qev::client
