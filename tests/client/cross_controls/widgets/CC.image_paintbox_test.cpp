// The image and the paint box: clicks by the mouse only, the paint box's rectangle, onPaint, its
// canvas as an object of its own, owner messages and the factories.
#include "platform/ui/canvas.h"
#include "platform/ui/paintbox.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::MouseAction;

// Adds no state of its own to WidgetTest. The tests build controls with Make or through a script
// given to Run, send mouse events to the platform object behind a control, and read the outcome
// from Log() or from script variables held by fParser.
class GraphicWidgetTest : public WidgetTest {};

TEST_F(GraphicWidgetTest, PaintBoxRectangles) {
  struct Case {
    int left, top, width, height;
    bool absolute;
  } cases[] = {
      {0, 0, 100, 0, false}, {5, 6, 100, 50, true}, {-1, 0, 10, 10, false}, {0, 0, 0, 10, false}};
  // Of the four rectangles only 5, 6, 100, 50 gives an absolute position. The others each hold one
  // value that prevents it: a height of 0, a left of -1 and a width of 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.height));
    TPaintBox& box = Make<TPaintBox>(u"p", false, c.left, c.top, c.width, c.height);
    EXPECT_EQ(box.PositionType() == static_cast<int32_t>(TPositionType::Absolute), c.absolute);
    if (c.absolute) {
      EXPECT_EQ(box.Obj()->Bounds().left, c.left);
      EXPECT_EQ(box.Obj()->Bounds().height, c.height);
    }
    EXPECT_FALSE(box.Visible());
    EXPECT_EQ(box.Margin(TEdge::Left), 0);
    // The write is expected to have no effect, so the box still reads as focusable.
    box.SetFocusable(false);
    EXPECT_TRUE(box.GetFocusable());
    // Each round makes a box with the same name, so the container is emptied before the next one.
    fInterf.Clear();
  }
}

TEST_F(GraphicWidgetTest, ImagesAndPaintBoxesClickByTheMouse) {
  fInterf.Texts[u"logo"] = u"The logo";
  // The lookup ignores outer blanks and letter case: " Logo " finds the text stored under "logo".
  TImage& image = Make<TImage>(u" Logo ");
  EXPECT_EQ(image.Caption(), u"The logo");
  TPaintBox& box = Make<TPaintBox>(u"p", true, 0, 40, 50, 20);
  // The image covers 0 to 30 downwards and the paint box starts at 40, so the two do not overlap.
  // Points are in the coordinates of Bounds(), which puts the paint box's click at 2, 42.
  image.Obj()->SetBounds({0, 0, 30, 30});
  for (TControl* control : std::vector<TControl*>{&image, &box}) {
    control->SetonClick(Event(u"Clicked"));
    const auto bounds = control->Obj()->Bounds();
    control->Obj()->Mouse({MouseAction::Down, bounds.left + 2, bounds.top + 2});
    control->Obj()->Mouse({MouseAction::Up, bounds.left + 2, bounds.top + 2});
    fWindow.Process();
  }
  EXPECT_EQ(Log(), "click click ");
  ClearLog();
  image.SetonDoubleClick(Event(u"Doubled"));
  // Two quick presses must give one "double" and no "click", although onClick is still set. The
  // log is read after RunFor(400), so a click held back for a while would show up too.
  for (int i = 0; i < 2; ++i) {
    image.Obj()->Mouse({MouseAction::Down, 2, 2});
    image.Obj()->Mouse({MouseAction::Up, 2, 2});
  }
  fWindow.RunFor(400);
  EXPECT_EQ(Log(), "double ");
}

TEST_F(GraphicWidgetTest, OnPaintRunsWithTheCanvas) {
  Run(u"procedure Painted(Sender: TObject);\nbegin\n  n := n + 1;\nend;\n"
      u"n := 0; p := main.addPaintBox('p', true, 0, 0, 20, 20); p.onPaint := @Painted;\n"
      u"c := p.Canvas; r := c.ClassName;\n");
  EXPECT_EQ(fParser->GetVar(u"r").ToText(), u"TCanvas");
  // The cast gives null when the script left something else in p, and the ASSERT stops the test
  // before the pointer is used.
  auto* box = dynamic_cast<TPaintBox*>(fParser->GetVar(u"p").AsObject());
  ASSERT_NE(box, nullptr);
  platform::ui::Bitmap bitmap(20, 20);
  platform::ui::Canvas canvas(bitmap);
  // PaintOn draws straight onto the bitmap's canvas and runs onPaint once per call, so two calls
  // take n from 0 to 2.
  box->Box().PaintOn(canvas);
  box->Box().PaintOn(canvas);
  EXPECT_EQ(fParser->GetVar(u"n").AsInteger(), 2);
}

TEST_F(GraphicWidgetTest, NothingGrowsOnAGraphicControl) {
  TImage& image = Make<TImage>(u"img");
  TPaintBox& box = Make<TPaintBox>(u"p");
  for (TControl* owner : std::vector<TControl*>{&image, &box}) {
    // The error texts are compared exactly, and this one says PaintBox without the leading T that
    // the other three have.
    EXPECT_EQ(HostError([&] { TPaintBox inner(owner, u"x"); }),
              "Invalid aOwner parameter for PaintBox constructor!");
    EXPECT_EQ(HostError([&] { TImage inner(owner, u"x"); }),
              "Invalid aOwner parameter for TImage constructor!");
    EXPECT_EQ(HostError([&] { TListView inner(owner, u"x"); }),
              "Invalid aOwner parameter for TListView constructor!");
    EXPECT_EQ(HostError([&] { TListBox inner(owner, u"x"); }),
              "Invalid aOwner parameter for TListBox constructor!");
  }
  Run(u"i := main.addImage('i'); p := main.addPaintBox(); r := main.Count;");
  // Two controls came from Make and two from the script, which makes 4. The refused constructions
  // above leave nothing in the count.
  EXPECT_EQ(fParser->GetVar(u"r").AsInteger(), 4);
}

} // namespace
} // namespace qev::client
