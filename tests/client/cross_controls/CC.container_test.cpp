// Containers and panels: the layout pass with its hosts, bounded extra passes and autosizing,
// display and refresh orders, detaching and freeing children, and the panel factories.
#include "client/cross_controls/CC.container.h"

#include "tests/client/cross_controls/toolkit_stubs.h"

#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::Rect;

// Reads the names in child order, so a test can compare the order itself with a list. Each child
// is taken to be a TControl: the cast's result is used without a check.
std::vector<std::string> Names(const TContainer& box) {
  std::vector<std::string> names;
  for (int i = 0; i < box.Count(); ++i)
    names.push_back(common::Utf16ToUtf8(dynamic_cast<TControl*>(box.Child(i))->Name()));
  return names;
}

class ContainerTest : public ::testing::Test {
protected:
  // The window is declared first because the interface is built on it; members are destroyed in
  // reverse, so the interface goes before its window.
  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};
};

TEST_F(ContainerTest, AContainerOnALayoutHostTakesTheHostsInnerSize) {
  fInterf.Realign();
  EXPECT_EQ(fInterf.FlexBox()->LayoutWidth(), 400);
  EXPECT_EQ(fInterf.FlexBox()->LayoutHeight(), 300);
  EXPECT_EQ(fInterf.Obj()->Bounds(), (Rect{0, 0, 400, 300}));
}

// Neither panel may take its host's size: the autosizing one is to be sized by its children, and
// the other sits on an edit whose 400 by 300 must not show in the result. Both fall back to 50 by
// 50.
TEST_F(ContainerTest, OtherHostsGiveAtLeastFiftyByFiftyAndNoMaximum) {
  TPanel& autosizing = AddBox(fInterf, u"autosizing");
  autosizing.SetAutosize(true);
  TStubWidget& edit = AddWidget(fInterf, u"edit", platform::ui::ControlKind::Edit);
  edit.Obj()->SetBounds({0, 0, 400, 300});
  // Built on the stack inside the edit, so it is destroyed at the end of the test, before the
  // fixture's interface and the edit under it.
  TPanel onPlainHost(&edit, u"plain", true);
  for (TPanel* panel : {&autosizing, &onPlainHost}) {
    SCOPED_TRACE(common::Utf16ToUtf8(panel->Name()));
    panel->Realign();
    EXPECT_EQ(panel->FlexBox()->LayoutWidth(), 50);
    EXPECT_EQ(panel->FlexBox()->LayoutHeight(), 50);
    EXPECT_EQ(panel->FlexBox()->GetMaxWidth(), FlexUndefined);
  }
}

TEST_F(ContainerTest, AnAutosizingPanelGrowsToItsChildrenAndNeverShrinks) {
  TPanel& box = AddPanel(fInterf, u"box", true, true, 0, 0, 50, 40);
  box.SetAutosize(true);
  TStubWidget& far = AddWidget(box, u"far");
  // The child's far corner sets the size the panel must reach: 30 + 100 = 130 wide and 20 + 60 =
  // 80 high, beyond its starting 50 by 40.
  far.setBounds(30, 20, 100, 60);
  fInterf.Realign();
  EXPECT_EQ(box.Obj()->Bounds().width, 130);
  EXPECT_EQ(box.Obj()->Bounds().height, 80);
  EXPECT_FLOAT_EQ(static_cast<float>(box.MinWidth()), 130.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(box.MaxWidth()), 130.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(box.MaxHeight()), 80.0f);
  // The child now needs just 10 by 10, yet the next pass must leave the panel at 130 by 80.
  far.setBounds(0, 0, 10, 10);
  fInterf.Realign();
  EXPECT_EQ(box.Obj()->Bounds().width, 130);
  EXPECT_EQ(box.Obj()->Bounds().height, 80);
}

TEST_F(ContainerTest, AbsoluteControlsSurviveLayoutPasses) {
  TStubWidget& w = AddWidget(fInterf, u"w");
  AddWidget(fInterf, u"other");
  // Setting bounds makes the control absolute (position type 1). Fractions are cut off, not
  // rounded: 10.7 gives 10 and 100.9 gives 100. The second pass shows that the first left nothing
  // behind that would move it.
  w.setBounds(10.7, 20.2, 100.9, 30);
  EXPECT_EQ(w.PositionType(), 1);
  fInterf.Realign();
  fInterf.Realign();
  EXPECT_EQ(w.Obj()->Bounds(), (Rect{10, 20, 100, 30}));
}

TEST_F(ContainerTest, ANodeWithoutSizeLeavesTheNativeBoundsAndCountsAsPlaced) {
  TStubWidget& w = AddWidget(fInterf, u"w");
  w.Obj()->SetBounds({1, 2, 3, 4});
  w.SetMaxWidth(0.5f); // below one point: the node gets no width
  w.FlexBox()->SetWidth(0);
  fInterf.Realign();
  // True means "placed", though nothing was moved. A false here would make Realign try again until
  // it gives up with an error, as it does for NeverPlaced.
  EXPECT_TRUE(w.UpdateBounds());
  EXPECT_EQ(w.Obj()->Bounds(), (Rect{1, 2, 3, 4}));
}

// Answers each placement with "not placed", which keeps Realign repeating its pass, and counts how
// often it was asked.
class NeverPlaced : public TStubWidget {
public:
  using TStubWidget::TStubWidget;
  bool UpdateBounds() override {
    ++Attempts;
    return false;
  }
  int Attempts = 0;
};

TEST_F(ContainerTest, RealignGivesUpAfterOneHundredAndOnePlacements) {
  auto& stubborn = AddChild<NeverPlaced>(fInterf, u"stubborn", platform::ui::ControlKind::Edit);
  try {
    fInterf.Realign();
    FAIL() << "no error";
  } catch (const ScriptException& e) {
    // The message names the container being laid out, main, and not the child that would not
    // settle.
    EXPECT_EQ(common::Utf16ToUtf8(e.Message()), "Control location error: main");
  }
  EXPECT_EQ(stubborn.Attempts, 101);
}

// An order of -1 means unset and sorts behind the set ones; equal orders keep the order in which
// the children were added. In the second case b and e (0) come first, then a and c (1), then d
// (-1).
TEST_F(ContainerTest, FlexOrderSortsStablyWithUnsetValuesLast) {
  struct Case {
    std::vector<std::pair<const char16_t*, int>> children;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{{u"x", -1}, {u"y", 2}, {u"z", 1}}, {"z", "y", "x"}},
      {{{u"a", 1}, {u"b", 0}, {u"c", 1}, {u"d", -1}, {u"e", 0}}, {"b", "e", "a", "c", "d"}},
      {{{u"p", -1}, {u"q", -1}}, {"p", "q"}},
  };
  for (const Case& c : cases) {
    TPanel& box = AddBox(fInterf, u"box");
    for (const auto& [name, order] : c.children)
      AddWidget(box, name).fFlexOrder = order;
    fInterf.Realign();
    EXPECT_EQ(Names(box), c.order);
    std::vector<std::string> nodes;
    // Sorting has to move the flex nodes together with the children: the node at each index must
    // belong to the child at that index.
    for (int i = 0; i < box.Count(); ++i)
      EXPECT_EQ(&box.FlexBox()->GetChild(i), box.Child(i)->FlexBox());
    // Frees this case's box, so that the next case starts from an empty root.
    fInterf.Clear();
  }
}

TEST_F(ContainerTest, OrderListsTakeNamesObjectsAndHandlesButNoCutPointers) {
  TStubWidget& a = AddWidget(fInterf, u"a");
  TStubWidget& b = AddWidget(fInterf, u"b");
  TStubWidget& c = AddWidget(fInterf, u"c");
  // A control's place in the list becomes its order: b gets 0 and a gets 1, while c, not listed,
  // stays at -1.
  fInterf.setFlexOrderList({Variant(u"b"), Variant(u"a")});
  EXPECT_EQ(b.fFlexOrder, 0);
  EXPECT_EQ(a.fFlexOrder, 1);
  EXPECT_EQ(c.fFlexOrder, -1);
  // A new list replaces the old one, so b falls back to -1. The unknown name and the fraction
  // match no control and raise no error.
  fInterf.setFlexOrderList({ObjectToVar(&c), Variant(static_cast<int32_t>(a.Handle())),
                            Variant(u"nobody"), Variant(3.5)});
  EXPECT_EQ(c.fFlexOrder, 0);
  EXPECT_EQ(a.fFlexOrder, 1);
  EXPECT_EQ(b.fFlexOrder, -1);
  // An integer beyond the handles names no control, whatever its low 32 bits are.
  const int64_t beyond = (int64_t{1} << 32) + b.Handle();
  fInterf.setFlexPriorityList({Variant(beyond)});
  EXPECT_EQ(b.fFlexPriority, -1);
}

TEST_F(ContainerTest, DeleteDetachesOnlyChildrenAndClearFreesFromTheLast) {
  std::vector<std::u16string> gone;
  TPanel& box = AddBox(fInterf, u"box");
  for (const char16_t* name : {u"one", u"two", u"three"})
    AddWidget(box, name).Gone = &gone;
  // Its owner is the root, not the box, so the box must ignore the request to delete it and keep
  // its three children.
  TStubWidget stranger(fInterf, u"stranger", platform::ui::ControlKind::Edit);
  box.Delete(&stranger);
  EXPECT_EQ(box.Count(), 3);
  TCustomControl* two = box.Child(1);
  // Delete detaches without freeing: the control lives on with no flex node, and whoever detached
  // it must free it or add it again.
  box.Delete(two);
  EXPECT_EQ(Names(box), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(two->FlexBox(), nullptr);
  EXPECT_EQ(box.FlexBox()->ChildCount(), 2);
  box.addChild(*two); // back, with no node: it takes none
  box.Delete(two);
  // After Delete the box no longer frees this control, so the test takes it over. The list is then
  // emptied, leaving just the names that Clear reports.
  std::unique_ptr<TCustomControl> owned(two);
  owned.reset();
  gone.clear();
  box.Clear();
  EXPECT_EQ(gone, (std::vector<std::u16string>{u"three", u"one"}));
  EXPECT_FALSE(box.HasChildList());
}

TEST_F(ContainerTest, BringingAChildToFrontMovesItsNodeAndNativeWindow) {
  TStubWidget& a = AddWidget(fInterf, u"a");
  AddWidget(fInterf, u"b");
  // The front is the end of the list. Child list, flex nodes and native children must all move, or
  // the drawing order and the layout would disagree.
  a.bringToFront();
  EXPECT_EQ(Names(fInterf), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(&fInterf.FlexBox()->GetChild(1), a.FlexBox());
  EXPECT_EQ(fInterf.Obj()->Children().back(), a.Obj());
}

TEST_F(ContainerTest, GameDataPanelsRefreshInPriorityOrderAndTextItemsShareAWidth) {
  std::vector<std::u16string> refreshed;
  auto& p1 = AddChild<TStubExPanel>(fInterf, u"p1", &refreshed);
  TPanel& box = AddBox(fInterf, u"box");
  auto& p2 = AddChild<TStubExPanel>(box, u"p2", &refreshed);
  auto& p3 = AddChild<TStubExPanel>(p1, u"p3", &refreshed);
  p1.fFlexPriority = -1;
  p2.fFlexPriority = 0;
  p3.fFlexPriority = 0;
  fInterf.updateExPanels();
  // The priority holds across nesting levels: p3 and p2 share 0 and come in tree order, p3 inside
  // p1 before p2 inside the box. p1 has no priority (-1) and comes last, though it is the first
  // child.
  EXPECT_EQ(refreshed, (std::vector<std::u16string>{u"p3", u"p2", u"p1"}));

  auto& narrow = AddChild<TStubTextItem>(p2, u"narrow");
  narrow.SetMinWidth(20);
  auto& wide = AddChild<TStubTextItem>(p3, u"wide");
  wide.SetMinWidth(90);
  // The width is a lower bound for the items: the narrow one is raised from 20 to 60.9 and fixed
  // there by its maximum, while the wide one keeps its 90.
  TContainer::alignExItemWidths(fInterf, 60.9);
  EXPECT_FLOAT_EQ(static_cast<float>(narrow.MinWidth()), 60.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(narrow.MaxWidth()), 60.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(wide.MinWidth()), 90.0f);
}

// --- Panels ---------------------------------------------------------------------------------

TEST_F(ContainerTest, PanelsArePlacedByTheirArgumentsAndSpacedByTheirBorder) {
  // This panel stays in the flow (position type 0) and is kept apart by a margin as wide as its
  // inner border. The next one is absolute: its four numbers become its bounds, and it has neither
  // margin nor padding.
  TPanel& relative = AddPanel(fInterf, u"rel", false, true, -1, 5, 10, 10);
  EXPECT_EQ(relative.PositionType(), 0);
  EXPECT_EQ(relative.Margin(TEdge::Top), relative.Layout().InnerBorder());
  TPanel& placed = AddPanel(fInterf, u"abs", true, false, 5, 6, 70, 80);
  EXPECT_EQ(placed.PositionType(), 1);
  EXPECT_EQ(placed.Obj()->Bounds(), (Rect{5, 6, 70, 80}));
  EXPECT_FALSE(placed.Visible());
  // Being hidden must reach the flex node too, or the panel would still take up room in the
  // layout.
  EXPECT_EQ(placed.FlexBox()->GetDisplay(), TDisplay::None);
  EXPECT_FALSE(placed.Layout().BufferedChildrens());
  EXPECT_TRUE(placed.Layout().ParentBackground());
  EXPECT_EQ(placed.Margin(TEdge::Left), 0);
  EXPECT_EQ(placed.FlexBox()->GetPadding(TEdge::Left), 0);
  EXPECT_EQ(placed.Obj()->Parent(), fInterf.Obj());
  try {
    // The constructor itself must throw without an owner, so the failure line after it is reached
    // just when it does not.
    TPanel orphan(nullptr, u"orphan");
    FAIL() << "no error";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.Message(), InvalidPanelOwnerError);
  }
}

TEST_F(ContainerTest, ACaptionIsAGroupingNameWithoutAnEvent) {
  TPanel& box = AddBox(fInterf, u"box");
  // Drops the events of building the box, so that the log shows what setting the caption alone
  // raises.
  fWindow.Form.Log().Clear();
  box.SetCaption(u"Players");
  EXPECT_EQ(box.Obj()->Accessible().role, GroupingRole);
  EXPECT_EQ(box.Obj()->Accessible().name, "Players");
  EXPECT_TRUE(fWindow.Form.Log().Events().empty());
}

TEST_F(ContainerTest, ChatAndCardPanelsComeFromTheRoomsAndGamesMakers) {
  TStubChatRoom room(fWindow);
  TPanelMakers makers;
  makers.ChatPanel = [](TContainer& owner, const std::u16string& name) {
    return std::unique_ptr<TContainer>(std::make_unique<TPanel>(&owner, name, true));
  };
  makers.CardsExPanel = [](TContainer& owner, const std::u16string& name, TObject*, int mode) {
    return std::unique_ptr<TContainer>(std::make_unique<TStubCardsPanel>(owner, name, mode));
  };
  TContainer& chat = AddChatPanel(room, makers, u"chat");
  // The room must remember the panel as its chat panel besides holding it as its first child.
  EXPECT_EQ(room.ChatPanel, &chat);
  EXPECT_EQ(room.indexOf(&chat), 0);
  for (int mode : {0, 1, 2, 3}) {
    auto& cards = dynamic_cast<TStubCardsPanel&>(AddCardsExPanel(room, makers, nullptr, u"c", mode));
    // View modes 1 and 2 give the panel one first item, modes 0 and 3 none.
    EXPECT_EQ(cards.FirstItems, mode == 1 || mode == 2 ? 1 : 0) << "view mode " << mode;
  }
  // With no maker set, the factory must raise a script error that the script's caller can report.
  TPanelMakers none;
  EXPECT_THROW(AddChatPanel(fInterf, none, u"x"), ScriptException);
}

} // namespace
} // namespace qev::client
