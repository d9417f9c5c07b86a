// The native host windows: paint buffering, transparency over the parent's picture, the
// buffered-children setting passed down the tree, and content rectangles.
#include "client/cross_controls/qevcontrols.h"

#include "platform/ui/render.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using platform::ui::Form;

constexpr std::uint32_t Red = 0xFF0000, Blue = 0x0000FF, Green = 0x00FF00;
constexpr std::uint32_t Opaque = 0xFF000000;

// A 100 x 50 opaque parent whose picture is red on the left half and blue on the right.
struct Scene {
  Form form;
  TQevControl& parent = form.Add<TQevControl>(form);
  Scene() {
    parent.SetParentBackground(false);
    parent.SetColor(Red);
    parent.SetBounds({0, 0, 100, 50});
    parent.OnPaint = [](TQevControl&, Canvas& canvas, TRect r) {
      canvas.FillRect({r.Right / 2, 0, r.Right / 2, r.Bottom}, Blue);
    };
  }
  std::uint32_t PixelOfChildPaint(TQevControl& child, int x, int y) {
    Bitmap picture(child.Bounds().width, child.Bounds().height);
    child.Paint(picture, child.ClientRect());
    return picture.Pixel(x, y);
  }
};

TEST(QevControlTest, ATransparentControlShowsItsParentsPictureWhereItStands) {
  Scene s;
  auto& child = s.form.Add<TQevControl>(s.parent);
  child.SetBounds({10, 10, 20, 20});
  child.SetCachedBuffer(true);
  EXPECT_EQ(s.PixelOfChildPaint(child, 5, 5), Opaque | Red);
  ASSERT_NE(child.CachedBitmap(), nullptr);

  child.SetBounds({60, 10, 20, 20}); // moved: the cache goes, the control must repaint
  EXPECT_EQ(child.CachedBitmap(), nullptr);
  EXPECT_TRUE(child.NeedsPaint());
  EXPECT_EQ(s.PixelOfChildPaint(child, 5, 5), Opaque | Blue);
}

TEST(QevControlTest, ATransparentControlWithoutParentPaintsNoBackground) {
  Form form;
  auto& lone = form.Add<TQevControl>(form);
  lone.SetBounds({0, 0, 10, 10});
  Bitmap picture(10, 10);
  lone.Paint(picture, lone.ClientRect());
  EXPECT_EQ(picture.Pixel(3, 3), 0u);
  lone.SetParentBackground(false);
  lone.SetColor(Green);
  lone.Paint(picture, lone.ClientRect());
  EXPECT_EQ(picture.Pixel(3, 3), Opaque | Green);
}

TEST(QevControlTest, TheCachedBitmapKeepsTheLastImageAndFollowsTheClientSize) {
  Scene s;
  s.parent.SetCachedBuffer(true);
  Bitmap screen(100, 50);
  s.parent.Paint(screen, s.parent.ClientRect());
  const Bitmap* cached = s.parent.CachedBitmap();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->Pixel(80, 10), Opaque | Blue);

  // Only the update area is redrawn into the kept bitmap; the rest stays as last painted.
  s.parent.OnPaint = [](TQevControl&, Canvas& canvas, TRect r) {
    canvas.FillRect({0, 0, r.Right, r.Bottom}, Green);
  };
  s.parent.Paint(screen, {0, 0, 10, 10});
  EXPECT_EQ(s.parent.CachedBitmap(), cached);
  EXPECT_EQ(cached->Pixel(5, 5), Opaque | Green);
  EXPECT_EQ(cached->Pixel(80, 10), Opaque | Blue);
  EXPECT_EQ(screen.Pixel(5, 5), Opaque | Green);
  EXPECT_EQ(s.parent.BuffersMade(), 1);

  s.parent.SetBounds({0, 0, 120, 60});
  EXPECT_EQ(s.parent.CachedBitmap(), nullptr);
  Bitmap bigger(120, 60);
  s.parent.Paint(bigger, s.parent.ClientRect());
  ASSERT_NE(s.parent.CachedBitmap(), nullptr);
  EXPECT_EQ(s.parent.CachedBitmap()->Width(), 120);
  EXPECT_EQ(s.parent.CachedBitmap()->Height(), 60);

  s.parent.SetCachedBuffer(false);
  EXPECT_EQ(s.parent.CachedBitmap(), nullptr);
}

TEST(QevControlTest, BufferedChildrensPaintsTheWholeWindowInOneBuffer) {
  Scene s;
  auto& child = s.form.Add<TQevControl>(s.parent);
  child.SetBounds({10, 10, 20, 20});
  child.OnPaint = [](TQevControl&, Canvas& canvas, TRect) { canvas.FillRect({0, 0, 5, 5}, Green); };
  for (const bool buffered : {true, false}) {
    SCOPED_TRACE(buffered);
    s.parent.SetBufferedChildrens(buffered);
    Bitmap screen(100, 50);
    const int before = s.parent.BuffersMade() + child.BuffersMade();
    s.parent.Paint(screen, s.parent.ClientRect());
    EXPECT_EQ(s.parent.BuffersMade() + child.BuffersMade() - before, buffered ? 1 : 2);
    EXPECT_EQ(screen.Pixel(12, 12), Opaque | Green); // the child's content
    EXPECT_EQ(screen.Pixel(25, 25), Opaque | Red);   // the parent's picture through the child
    EXPECT_EQ(screen.Pixel(80, 25), Opaque | Blue);
  }
}

// The setting travels down: each row sets a value somewhere and says what every control holds.
TEST(QevControlTest, BufferedChildrensFollowsTheParentUnlessAChildTookItsOwn) {
  Form form;
  auto& top = form.Add<TQevControl>(form);
  auto& a = form.Add<TQevControl>(top);
  auto& b = form.Add<TQevControl>(top);
  auto& c = form.Add<TQevControl>(top);
  auto& aChild = form.Add<TQevControl>(a);
  auto& plain = form.AddControl(top, platform::ui::ControlKind::StaticText); // not a host
  (void)plain;
  c.SetParentBufferedChildrens(false); // keeps its own value from now on
  EXPECT_FALSE(c.ParentBufferedChildrens());

  top.SetBufferedChildrens(true);
  EXPECT_FALSE(top.ParentBufferedChildrens());
  EXPECT_TRUE(a.BufferedChildrens());
  EXPECT_TRUE(b.BufferedChildrens());
  EXPECT_FALSE(c.BufferedChildrens());
  EXPECT_TRUE(aChild.BufferedChildrens()); // follows a, which followed top
  EXPECT_TRUE(a.ParentBufferedChildrens());

  b.SetBufferedChildrens(false); // a child's own choice clears its link to the parent
  EXPECT_FALSE(b.ParentBufferedChildrens());
  top.SetBufferedChildrens(false);
  top.SetBufferedChildrens(true);
  EXPECT_FALSE(b.BufferedChildrens());
  EXPECT_TRUE(a.BufferedChildrens());

  // Placed under a parent, a control does not adopt its value until the value changes...
  auto& late = form.Add<TQevControl>(top);
  EXPECT_FALSE(late.BufferedChildrens());
  // ...or until the link is switched on again.
  late.SetParentBufferedChildrens(false);
  late.SetParentBufferedChildrens(true);
  EXPECT_TRUE(late.BufferedChildrens());

  // A layout starts buffered and passes that on when it changes.
  auto& layout = form.Add<TQevLayout>(form);
  EXPECT_TRUE(layout.BufferedChildrens());
}

TEST(QevLayoutTest, ContentRectanglesAreInsetAndNeverInverted) {
  struct Case {
    int width, height, innerBorder;
    TRect padding;
    TRect margins, content, client;
  };
  const Case cases[] = {
      {100, 50, 0, {}, {0, 0, 0, 0}, {0, 0, 100, 50}, {0, 0, 100, 50}},
      {100, 50, 3, {}, {3, 3, 3, 3}, {3, 3, 97, 47}, {3, 3, 97, 47}},
      {100, 50, 2, {1, 2, 3, 4}, {3, 4, 5, 6}, {3, 4, 95, 44}, {2, 2, 98, 48}},
      {10, 6, 4, {}, {4, 4, 4, 4}, {4, 4, 6, 4}, {4, 4, 6, 2}},     // too small: collapsed
      {0, 0, 0, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Form form;
    auto& layout = form.Add<TQevLayout>(form);
    layout.SetBounds({7, 9, c.width, c.height});
    layout.SetInnerBorder(c.innerBorder);
    layout.Padding = c.padding;
    EXPECT_EQ(layout.GetContentMargins(), c.margins) << c.width << "x" << c.height;
    const TRect content = layout.GetContentRect();
    EXPECT_EQ(content, c.content) << c.width << "x" << c.height;
    EXPECT_LE(content.Left, content.Right);
    EXPECT_LE(content.Top, content.Bottom);
    EXPECT_EQ(layout.AdjustClientRect(), c.client) << c.width << "x" << c.height;
  }
}

TEST(QevControlTest, ThePictureSavesAsPng) {
  Scene s;
  Bitmap screen(100, 50);
  s.parent.Paint(screen, s.parent.ClientRect());
  const std::string path = ::testing::TempDir() + "qevcontrol.png";
  EXPECT_TRUE(screen.SavePng(path));
  EXPECT_FALSE(screen.SavePng("/nonexistent-folder/x.png"));
}

TEST(QevControlTest, AWholeFormPictureHasTheHostsPicturesWithNativeControlsOverThem) {
  Scene s;
  s.form.SetBounds({0, 0, 120, 60});
  s.form.SetColor(Green);
  auto& child = s.form.Add<TQevControl>(s.parent); // transparent: the parent shows through
  child.SetBounds({10, 10, 80, 30});
  auto& box = s.form.Add<platform::ui::CheckBox>(child);
  box.SetBounds({0, 0, 20, 20});
  box.SetChecked(true);
  const auto picture = platform::ui::RenderForm(s.form);
  EXPECT_EQ(picture->Pixel(5, 45), Opaque | Red);     // the parent's colour
  EXPECT_EQ(picture->Pixel(95, 45), Opaque | Blue);   // what its OnPaint drew
  EXPECT_EQ(picture->Pixel(110, 55), Opaque | Green); // the form around it
  EXPECT_EQ(picture->Pixel(80, 35), Opaque | Blue);   // through the transparent child
  EXPECT_EQ(picture->Pixel(16, 19), Opaque | platform::ui::Look::Mark); // the check mark
}

} // namespace
} // namespace qev::client
