// Animations ticked on the UI thread in virtual time: the frame maths of a move, a raise and a
// flip, pacing, delays, a manager ending itself, the ghost taken over by a new move, Stop and
// Remove. The worker thread is left out here (see the threads tests).
#include "client/cross_controls/CC.animation.h"
#include "tests/client/cross_controls/media/animation_stubs.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using testing::TAnimationScene;

platform::ui::Rect Bounds(const TControl* control) {
  return control->Obj()->Bounds();
}

TEST(AnimationTest, AMoveIsLinearInTimeAndTruncated) {
  TAnimationScene scene;
  auto& from = scene.Item(u"a", {0, 0, 20, 20});
  auto& to = scene.Item(u"b", {100, 0, 20, 20});
  from.SetPicture(std::make_shared<TBitMapImage>(scene.Clock(), 20, 20));
  TAnimationManager& manager = scene.Manager();
  TAnimation* a = manager.ChangePosition(&from, &to, false);
  ASSERT_NE(a->fMover, nullptr);
  EXPECT_EQ(from.Picture(), nullptr); // the ghost carries the picture now
  EXPECT_FALSE(a->fMover->Visible());
  manager.Tick();
  EXPECT_TRUE(a->fMover->Visible());
  EXPECT_TRUE(to.Moving());
  EXPECT_EQ(Bounds(a->fMover), (platform::ui::Rect{0, 0, 20, 20}));
  scene.Clock().Advance(250ms);
  manager.Tick();
  EXPECT_EQ(Bounds(a->fMover).left, 50);
  EXPECT_EQ(manager.Wait(), 10);
  scene.Clock().Advance(249ms);
  manager.Tick();
  EXPECT_EQ(Bounds(a->fMover).left, 99);
  const TControl* ghost = a->fMover;
  scene.Clock().Advance(1ms);
  manager.Tick(); // the last tick places it at the end and ends it
  EXPECT_TRUE(manager.Items().empty());
  EXPECT_FALSE(to.Moving());
  EXPECT_EQ(scene.Interf.indexOf(ghost), -1); // the ghost went with the animation
  EXPECT_EQ(manager.Wait(), 0);
  manager.Tick(); // nothing left: the manager ends itself
  EXPECT_TRUE(manager.Terminated());
}

TEST(AnimationTest, RaiseAndFlipFrames) {
  TAnimationScene scene;
  TAnimationManager& manager = scene.Manager();
  struct Case {
    int Kind;
    platform::ui::Rect From;
    double P;
    TAnimationFrame Frame;
  };
  const Case cases[] = {
      // A raise at p = 0.25 (e = 0.5) grows 40 x 40 by a quarter and lifts it by 5.
      {0, {100, 100, 40, 40}, 0.25, {95, 95, 50, 50}},
      // ... kept inside the container at its edges.
      {0, {0, 0, 40, 40}, 0.25, {0, 0, 50, 50}},
      {0, {380, 280, 20, 20}, 0.25, {375, 275, 25, 25}},
      {0, {390, 290, 10, 10}, 0.5, {390, 290, 10, 10}}, // e = 1: no effect at mid-move
      // A flip at p = 0.4 (e = 0.8) squeezes a 60-high card to 12, moved down by 24.
      {1, {10, 10, 40, 60}, 0.4, {2, 34, 56, 12}},
      {1, {10, 10, 40, 60}, 0.999, {10, 10, 40, 60}},
      {1, {10, 10, 40, 1}, 0.49, {1, 10, 59, 1}}, // at least one pixel high
  };
  for (const Case& c : cases) {
    TAnimation a(manager, c.Kind);
    a.fEffect = true;
    a.fFromLeft = a.fToLeft = c.From.left;
    a.fFromTop = a.fToTop = c.From.top;
    a.fFromWidth = a.fToWidth = c.From.width;
    a.fFromHeight = a.fToHeight = c.From.height;
    EXPECT_EQ(AnimationFrame(a, c.P, 400, 300), c.Frame) << c.Kind << " " << c.P;
  }
  // Truncation toward zero in both directions.
  TAnimation back(manager, 0);
  back.fFromLeft = 100;
  back.fFromWidth = back.fToWidth = 1;
  EXPECT_EQ(AnimationFrame(back, 0.999, 400, 300).Left, 1);
  back.fToLeft = 100;
  back.fFromLeft = -100;
  EXPECT_EQ(AnimationFrame(back, 0.999, 400, 300).Left, 99);
}

TEST(AnimationTest, TwoMovingAnimationsSleepFiveMilliseconds) {
  TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {200, 0, 20, 20});
  auto& c = scene.Item(u"c", {0, 100, 20, 20});
  auto& d = scene.Item(u"d", {200, 100, 20, 20});
  TAnimationManager& manager = scene.Manager();
  manager.ChangePosition(&a, &b, false);
  manager.ChangePosition(&c, &d, false);
  manager.Tick();
  EXPECT_EQ(manager.Wait(), 0); // both started
  scene.Clock().Advance(100ms);
  manager.Tick();
  EXPECT_EQ(manager.Wait(), 5);
  manager.Tick(); // unchanged frames touch nothing and ask for 30
  EXPECT_EQ(manager.Wait(), 30);
}

TEST(AnimationTest, DelaysAndUnarmedAnimations) {
  TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {100, 0, 20, 20});
  TAnimationManager& manager = scene.Manager();
  TAnimation* move = manager.ChangePosition(&a, &b, false);
  move->SetDelay(100);
  manager.Tick();
  EXPECT_FALSE(move->IsRunning());
  scene.Clock().Advance(99ms);
  manager.Tick();
  EXPECT_FALSE(move->IsRunning());
  EXPECT_FALSE(manager.isStart());
  scene.Clock().Advance(1ms);
  manager.Tick();
  EXPECT_TRUE(move->IsRunning());
  EXPECT_TRUE(manager.isStart());
  scene.Clock().Advance(250ms);
  manager.Tick();
  EXPECT_EQ(Bounds(move->fMover).left, 50);

  // A manager whose animations are all unarmed ends itself at the next tick.
  TAnimationScene other;
  TAnimationManager& idle = other.Manager();
  idle.ItemsForUpdate().push_back(std::make_unique<TAnimation>(idle, 1));
  EXPECT_TRUE(idle.isStart());
  idle.Tick();
  EXPECT_TRUE(idle.Terminated());
}

TEST(AnimationTest, AMoveFromATargetTakesOverTheIncomingGhost) {
  TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {100, 0, 20, 20});
  auto& c = scene.Item(u"c", {100, 200, 20, 20}, {2, 3, 0, 0});
  a.SetPicture(std::make_shared<TBitMapImage>(scene.Clock(), 20, 20));
  TAnimationManager& manager = scene.Manager();
  TAnimation* first = manager.ChangePosition(&a, &b, true);
  manager.Tick();
  scene.Clock().Advance(250ms);
  manager.Tick();
  const TControl* ghost = first->fMover;
  const platform::ui::Rect standing = Bounds(ghost);
  EXPECT_TRUE(b.Moving());
  TAnimation* second = manager.ChangePosition(&b, &c, false);
  ASSERT_EQ(manager.Items().size(), 1u); // the first ended at once
  EXPECT_EQ(second->fMover, ghost);
  EXPECT_FALSE(b.Moving());
  EXPECT_EQ(second->fFromLeft, standing.left);
  EXPECT_EQ(second->fFromWidth, standing.width);
  EXPECT_EQ(c.Measured, 0); // b has no picture of its own to measure c for
  EXPECT_EQ(second->fToLeft, 102);
  EXPECT_EQ(second->fToTop, 203);
}

TEST(AnimationTest, StopEndsRunningMovesAndRemoveForgetsControls) {
  TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {100, 0, 20, 20});
  auto& c = scene.Item(u"c", {0, 100, 20, 20});
  auto& d = scene.Item(u"d", {200, 100, 20, 20});
  TAnimationManager& manager = scene.Manager();
  TAnimation* toB = manager.ChangePosition(&a, &b, false);
  TAnimation* toD = manager.ChangePosition(&c, &d, false);
  manager.Tick();
  // The destination goes: the move loses it; its ghost goes: the move is dropped.
  delete &b;
  EXPECT_EQ(toB->fDestination, nullptr);
  EXPECT_FALSE(toB->fDestinationSet);
  ASSERT_EQ(manager.Items().size(), 2u);
  delete toD->fMover;
  ASSERT_EQ(manager.Items().size(), 1u);
  EXPECT_TRUE(d.Moving()); // dropped without its end
  manager.ChangePosition(&c, &d, false);
  manager.Tick();
  manager.Stop();
  EXPECT_TRUE(manager.Items().empty());
  EXPECT_FALSE(d.Moving());
  EXPECT_EQ(scene.Interf.Count(), 3); // a, c, d: the ghosts are gone
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

TEST(AnimationPaintTest, AGhostShowsWhatLiesBeneathAndItsPicture) {
  testing::TAnimationScene scene;
  auto& a = scene.Item(u"a", {0, 0, 20, 20});
  auto& b = scene.Item(u"b", {100, 0, 20, 20});
  a.SetbackgroundColor(clrRed);
  a.Layout().SetCachedBuffer(true);
  platform::ui::Bitmap warm(20, 20);
  a.Layout().Paint(warm, {0, 0, 20, 20}); // the cached buffer the ghost copies from
  TPainter painter;
  auto picture = std::make_shared<TBitMapImage>(scene.Clock(), 20, 20);
  picture->Modify(
      painter,
      [](TPainter& p) {
        p.SetStyle(psFill);
        p.SetColor(clrWhite);
        p.drawRectangle(0, 0, 5, 5);
      },
      true, nullptr);
  a.SetPicture(picture);
  TAnimation* move = scene.Manager().ChangePosition(&a, &b, false);
  auto* ghost = dynamic_cast<TPanel*>(move->fMover);
  ASSERT_NE(ghost, nullptr);
  platform::ui::Bitmap shown(20, 20);
  ghost->Layout().Paint(shown, {0, 0, 20, 20});
  EXPECT_EQ(shown.Pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu); // the picture
  EXPECT_EQ(shown.Pixel(10, 10), warm.Pixel(10, 10)); // the item beneath, transparent black
  EXPECT_NE(warm.Pixel(10, 10) & 0xFFFFFF, 0u);
}

} // namespace
} // namespace qev::client
