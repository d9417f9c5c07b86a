// The scroll box: the vertical bar appearing for a child below the visible area or above it, the
// second layout in the narrower space, the bar staying, colours from the host and the owner,
// focusability and the factory.
#include "client/cross_controls/colors.h"
#include "platform/ui/scrollbox.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;

// Builds scroll boxes inside the fixture's interface and checks how layout, scrolling and colour
// behave. The layout tests make a box of fixed height, fill it with rows and call Realign() on the
// interface; bounds, padding and the bar's state mean something only after that call. The
// remaining tests go through the script factory or set colours directly. Boxes made with Make()
// belong to the interface, which frees them when it is cleared.
class ScrollBoxTest : public WidgetTest {
protected:
  // Equal minimum and maximum pin the box at 300 by the given height, so its children cannot
  // stretch it. Column with Stretch lets each row take the width that is left, which shows whether
  // the bar took space away.
  TScrollBox& MakeBox(double height) {
    TScrollBox& box = Make<TScrollBox>(u"box");
    box.SetMinHeight(height);
    box.SetMaxHeight(height);
    box.SetMinWidth(300);
    box.SetMaxWidth(300);
    box.FlexBox()->SetFlexDirection(TFlexDirection::Column);
    box.FlexBox()->SetAlignItems(TAlign::Stretch);
    return box;
  }
  TStubWidget& AddRow(TScrollBox& box, double height) {
    TStubWidget& row = AddWidget(box, u"row", platform::ui::ControlKind::Edit);
    row.SetPositionType(static_cast<int32_t>(TPositionType::Relative));
    row.SetMinHeight(height);
    row.SetMaxHeight(height);
    return row;
  }
};

// Rows of 100 and 90 end at 190 and fit in 200, while 100, 100 and 50 end at 250 and do not. The
// fitting row must stay first, because it supplies the width that the others are compared with.
TEST_F(ScrollBoxTest, TheVerticalBarAppearsWhenAChildReachesOutside) {
  struct Case {
    const char* name;
    std::vector<double> rows;
    int negativeTop; // a child placed above the visible area, 0 for none
    bool bar;
  } cases[] = {
      {"children that fit", {100, 90}, 0, false},
      {"the last child ends at 250 in a box of 200", {100, 100, 50}, 0, true},
      {"a child with a negative top", {50}, -10, true},
  };
  int fittingWidth = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScrollBox& box = MakeBox(200);
    std::vector<TStubWidget*> rows;
    for (double h : c.rows)
      rows.push_back(&AddRow(box, h));
    if (c.negativeTop != 0)
      AddWidget(box, u"above", platform::ui::ControlKind::Edit).setBounds(0, c.negativeTop, 40, 20);
    fInterf.Realign();
    EXPECT_EQ(box.vertScrollBarVisible(), c.bar);
    EXPECT_EQ(box.FlexBox()->GetPadding(TEdge::Right), c.bar ? 17.0f : 1.0f);
    const int width = rows.front()->Obj()->Bounds().width;
    if (!c.bar)
      fittingWidth = width;
    else
      EXPECT_EQ(width, fittingWidth - 16) << "laid out again in the narrower space";
    fInterf.Clear();
  }
}

// The row shrinks from 300 to 10 and would fit again, yet the bar stays. The second Realign()
// shows that the padding is not added twice, which would give 33.
TEST_F(ScrollBoxTest, TheBarIsNeverHiddenAgainByTheBox) {
  TScrollBox& box = MakeBox(200);
  TStubWidget& tall = AddRow(box, 300);
  fInterf.Realign();
  ASSERT_TRUE(box.vertScrollBarVisible());
  tall.SetMinHeight(10);
  tall.SetMaxHeight(10);
  fInterf.Realign();
  fInterf.Realign();
  EXPECT_TRUE(box.vertScrollBarVisible());
  EXPECT_EQ(box.FlexBox()->GetPadding(TEdge::Right), 17.0f) << "the padding grew once";
}

TEST_F(ScrollBoxTest, ColoursFromTheHostAndTheOwner) {
  fInterf.SetbackgroundColor(clrMahogany);
  TScrollBox& onHost = Make<TScrollBox>(u"onHost");
  EXPECT_EQ(onHost.GetbackgroundColor(), clrMahogany) << "took the host's colour";
  TScrollBox inner(&onHost, u"inner");
  EXPECT_EQ(inner.Box().Color(), onHost.Box().Color());
  TStubWidget& plain = AddWidget(fInterf, u"plain", platform::ui::ControlKind::Edit);
  // This box and inner are owned by the stack and not appended to their owners, so they are gone
  // before the fixture frees the widgets they refer to.
  TScrollBox onPlain(&plain, u"onPlain");
  EXPECT_EQ(onPlain.GetbackgroundColor(), clrMahogany) << "no colour of its own: the owner's";
  onPlain.SetbackgroundColor(3);
  EXPECT_EQ(onPlain.GetbackgroundColor(), 3);
  // The default colour removes the box's own colour 3, and reading it gives the owner's again.
  onPlain.SetbackgroundColor(clrDefault);
  EXPECT_EQ(onPlain.GetbackgroundColor(), clrMahogany);
}

TEST_F(ScrollBoxTest, FocusabilityAndTheFactory) {
  Run(u"s := main.addScrollBox('list'); a := s.focusable; s.focusable := true;"
      u"b := s.focusable; c := s.autoScroll; v := s.vertScrollBarVisible;"
      u"h := s.horzScrollBarVisible; e := s.addTextEdit('e', 'x'); r := s.Count;");
  EXPECT_FALSE(fParser->GetVar(u"a").AsBoolean());
  EXPECT_TRUE(fParser->GetVar(u"b").AsBoolean());
  EXPECT_TRUE(fParser->GetVar(u"c").AsBoolean());
  EXPECT_FALSE(fParser->GetVar(u"v").AsBoolean());
  EXPECT_FALSE(fParser->GetVar(u"h").AsBoolean());
  EXPECT_EQ(fParser->GetVar(u"r").AsInteger(), 1);
  auto* box = dynamic_cast<TScrollBox*>(fParser->GetVar(u"s").AsObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Name(), u"list");
}

// Three rows of 80 make 240 in a box of 100, so the last one starts at about 160 and is out of
// sight until the box scrolls.
TEST_F(ScrollBoxTest, ScrollInViewShowsAChildBelow) {
  TScrollBox& box = MakeBox(100);
  AddRow(box, 80);
  AddRow(box, 80);
  TStubWidget& last = AddRow(box, 80);
  fInterf.Realign();
  box.ScrollInView(last);
  const platform::ui::Rect b = last.Obj()->Bounds();
  EXPECT_GE(b.top, 0);
  EXPECT_LE(b.top + b.height, box.Box().ClientRect().height);
}

} // namespace
} // namespace qev::client
