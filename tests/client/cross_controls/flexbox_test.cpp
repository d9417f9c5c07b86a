// The flex node binding: value conventions, tree operations and their errors, and the layouts
// the containers rely on.
#include "client/cross_controls/flexbox.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace qev::client {
namespace {

// Small trees are built from nodes whose sizes are pinned, laid out, and their boxes compared with
// positions worked out by hand. Row supplies the usual tree and LayoutOf reads a node's four
// results as one comparable value. Besides layouts, the tests follow the dirty state: a layout
// clears it, a real change sets it on the node and its ancestors, and a write that changes nothing
// leaves it alone. The last groups check that refused operations throw EFlexBoxError and leave
// both the tree and the caller's ownership as they were.
struct Box {
  float left, top, width, height;
  bool operator==(const Box&) const = default;
};

Box LayoutOf(const TFlexBox& node) {
  return {node.LayoutLeft(), node.LayoutTop(), node.LayoutWidth(), node.LayoutHeight()};
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the four
// numbers instead of raw bytes. It must stay in the namespace of Box.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "{" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << "}";
}

// Equal minimum and maximum pin the size while width and height themselves stay unset, so neither
// growing, shrinking nor stretching can alter the box.
std::unique_ptr<TFlexBox> FixedBox(float width, float height) {
  auto node = TFlexBox::Create();
  node->SetMinWidth(width);
  node->SetMaxWidth(width);
  node->SetMinHeight(height);
  node->SetMaxHeight(height);
  return node;
}

// A container of 300 x 100 with three fixed children of 50 x 20.
struct Row {
  std::unique_ptr<TFlexBox> root = FixedBox(300, 100);
  // Borrowed pointers: root owns the nodes, so an entry dangles once its node is deleted from the
  // tree.
  TFlexBox* child[3];
  Row() {
    for (auto*& c : child) {
      c = &root->Add(FixedBox(50, 20));
    }
  }
};

TEST(FlexBoxTest, UndefinedReadsAs1e21AndLargeValuesWriteUnset) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(FlexUndefined), 0x6258D727u);
  auto node = TFlexBox::Create();
  EXPECT_EQ(node->GetMaxWidth(), FlexUndefined);
  EXPECT_EQ(node->GetFlexGrow(), 0);
  EXPECT_EQ(node->GetFlexShrink(), 1);
  EXPECT_EQ(node->GetFlex(), FlexUndefined);
  EXPECT_EQ(node->GetFlexBasis(), FlexUndefined); // Auto
  EXPECT_EQ(node->GetFlexBasisValue().FUnits, TUnit::Auto);
  EXPECT_EQ(node->GetMargin(TEdge::Left), FlexUndefined);
  node->SetMaxWidth(200);
  EXPECT_EQ(node->GetMaxWidth(), 200);
  // Lengths of 1e9 or more in either direction, infinity and NaN all mean unset, and all read back
  // as the same FlexUndefined.
  for (const float unset : {1e9f, -1e9f, 1e21f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    // A real length is put back first, so each pass proves that the unset value cleared something
    // and was not merely ignored.
    node->SetMaxWidth(200);
    node->SetMaxWidth(unset);
    EXPECT_EQ(node->GetMaxWidth(), FlexUndefined) << unset;
  }
  // Floats of this size are 64 apart and 999999999 itself rounds to 1e9, so this is 999999936, the
  // nearest float below the bound.
  node->SetMaxWidth(999999999.0f - 64); // just below the bound: a length
  EXPECT_LT(node->GetMaxWidth(), 1e9f);
  node->SetFlexGrow(2);
  node->SetFlexGrow(1e21f);
  // An unset grow factor reads as 0, its default, and not as FlexUndefined as a length does.
  EXPECT_EQ(node->GetFlexGrow(), 0);
}

TEST(FlexBoxTest, NewNodesHaveTheWebDefaults) {
  auto node = TFlexBox::Create();
  EXPECT_EQ(node->GetFlexDirection(), TFlexDirection::Row);
  EXPECT_EQ(node->GetAlignContent(), TAlign::Stretch);
  EXPECT_EQ(node->GetAlignItems(), TAlign::Stretch);
  EXPECT_EQ(node->GetJustifyContent(), TJustify::FlexStart);
  EXPECT_EQ(node->GetAlignSelf(), TAlign::Auto);
  EXPECT_EQ(node->GetPositionType(), TPositionType::Relative);
  EXPECT_EQ(node->GetFlexWrap(), TWrap::NoWrap);
  EXPECT_EQ(node->GetOverflow(), TOverflow::Visible);
  EXPECT_EQ(node->GetDisplay(), TDisplay::Flex);
  EXPECT_EQ(node->GetDirection(), TDirection::Inherit);
}

TEST(FlexBoxTest, SettingTheHeldValueLeavesTheTreeClean) {
  Row row;
  row.root->CalculateLayout();
  ASSERT_FALSE(row.root->IsDirty());
  // Three writes of what the node already holds: 50 comes from FixedBox, 1e21 means unset as the
  // margin already is, and FlexStart is the default.
  row.child[1]->SetMinWidth(50);
  row.child[1]->SetMargin(TEdge::Top, 1e21f);
  row.child[1]->SetJustifyContent(TJustify::FlexStart);
  EXPECT_FALSE(row.root->IsDirty());
  // The mark goes from the changed node up to the root; a sibling keeps its clean state.
  row.child[1]->SetMargin(TEdge::Top, 3);
  EXPECT_TRUE(row.child[1]->IsDirty());
  EXPECT_TRUE(row.root->IsDirty());
  EXPECT_FALSE(row.child[0]->IsDirty());
}

TEST(FlexBoxTest, FixedChildrenOfARowAndCenteredOnes) {
  Row row;
  row.root->CalculateLayout();
  EXPECT_EQ(LayoutOf(*row.root), (Box{0, 0, 300, 100}));
  EXPECT_EQ(LayoutOf(*row.child[0]), (Box{0, 0, 50, 20}));
  EXPECT_EQ(LayoutOf(*row.child[1]), (Box{50, 0, 50, 20}));
  EXPECT_EQ(LayoutOf(*row.child[2]), (Box{100, 0, 50, 20}));
  EXPECT_TRUE(row.root->HasNewLayout);

  // The children take 150 of 300, so half of the free 150 goes before the first: 75, then 125 and
  // 175.
  row.root->SetJustifyContent(TJustify::Center);
  row.root->CalculateLayout();
  EXPECT_EQ(row.child[0]->LayoutLeft(), 75);
  EXPECT_EQ(row.child[1]->LayoutLeft(), 125);
  EXPECT_EQ(row.child[2]->LayoutLeft(), 175);
}

TEST(FlexBoxTest, SpaceAroundItemsAllOutOfTheFlowLaysOutAsFlexStartInsteadOfNaN) {
  // A box sized by its content that holds only absolute or hidden children, as a list of cards
  // placed by its own code: the core would divide the free space among none of them.
  const struct {
    TPositionType position;
    TDisplay display;
  } children[] = {{TPositionType::Absolute, TDisplay::Flex},
                  {TPositionType::Relative, TDisplay::None}};
  for (const auto& c : children) {
    for (const TJustify justify : {TJustify::SpaceAround, TJustify::SpaceBetween,
                                   TJustify::SpaceEvenly, TJustify::FlexStart}) {
      SCOPED_TRACE(static_cast<int>(justify));
      auto root = FixedBox(300, 100);
      root->SetFlexWrap(TWrap::Wrap);
      root->Add(FixedBox(50, 20));
      TFlexBox& list = root->Add(TFlexBox::Create());
      list.SetMinWidth(60);
      list.SetAlignSelf(TAlign::Stretch);
      list.SetJustifyContent(justify);
      TFlexBox& card = list.Add(TFlexBox::Create());
      card.SetPositionType(c.position);
      card.SetDisplay(c.display);
      root->CalculateLayout();
      // The list starts after the fixed box of 50, has its minimum width of 60 and is stretched to
      // the full height of 100. The result is the same for each justification, since no item is
      // there to be spaced.
      EXPECT_EQ(LayoutOf(list), (Box{50, 0, 60, 100}));
      // Whatever the core is given for the layout, the getter must still return the value that was
      // set.
      EXPECT_EQ(list.GetJustifyContent(), justify);
      // Once an item is in the flow again, the space goes around it.
      card.SetPositionType(TPositionType::Relative);
      card.SetDisplay(TDisplay::Flex);
      card.SetMinWidth(20);
      root->CalculateLayout();
      if (justify == TJustify::SpaceAround) {
        // Equal space on both sides means that twice the left offset plus the card's width fills
        // the list: with a card of 20 in 60, 2 * 20 + 20 = 60.
        EXPECT_EQ(2 * card.LayoutLeft() + card.LayoutWidth(), list.LayoutWidth());
      }
    }
  }
}

TEST(FlexBoxTest, AHiddenChildTakesNoSpace) {
  Row row;
  row.child[1]->SetDisplay(TDisplay::None);
  row.root->CalculateLayout();
  EXPECT_EQ(LayoutOf(*row.child[1]), (Box{0, 0, 0, 0}));
  // Without the hidden child's 50, the third child moves from 100 to 50.
  EXPECT_EQ(row.child[2]->LayoutLeft(), 50);
}

TEST(FlexBoxTest, GrowTakesTheRestAndUnsetShrinkShrinksByBasisDownToTheMinimum) {
  auto root = FixedBox(300, 100);
  auto& fixed = root->Add(FixedBox(100, 20));
  auto& grower = root->Add(TFlexBox::Create());
  grower.SetFlexGrow(1);
  root->CalculateLayout();
  // The grower gets the 200 left over by the fixed child; its height of 100 comes from the default
  // stretch.
  EXPECT_EQ(LayoutOf(grower), (Box{100, 0, 200, 100}));
  EXPECT_EQ(fixed.LayoutWidth(), 100);

  // Bases of 200, 100 and 100 in a line of 300: the overflow of 100 is taken in proportion to
  // the bases, except that the third child stops at its minimum of 90.
  auto line = FixedBox(300, 100);
  auto& a = line->Add(TFlexBox::Create());
  a.SetFlexBasis(200);
  auto& b = line->Add(TFlexBox::Create());
  b.SetFlexBasis(100);
  auto& c = line->Add(TFlexBox::Create());
  c.SetFlexBasis(100);
  c.SetMinWidth(90);
  line->CalculateLayout();
  // Plain proportion would take 50, 25 and 25 and leave the third child 75. It is held at 90
  // instead, and the remaining 210 is split two to one, about 140 and 70.
  EXPECT_EQ(c.LayoutWidth(), 90);
  EXPECT_EQ(a.LayoutWidth() + b.LayoutWidth() + c.LayoutWidth(), 300);
  // The tolerance of one leaves room for rounding to whole pixels.
  EXPECT_NEAR(a.LayoutWidth(), 2 * b.LayoutWidth(), 1);
}

TEST(FlexBoxTest, DeletingASubtreeFreesItAndRelaysTheParent) {
  Row row;
  auto& grand = row.child[1]->Add(FixedBox(10, 10));
  grand.Add(FixedBox(5, 5));
  row.root->CalculateLayout();
  ASSERT_FALSE(row.root->IsDirty());
  // From here on child[1] and grand refer to freed nodes and must not be used.
  row.root->Delete(1); // frees child 1 with its two descendants (checked by the sanitizers)
  EXPECT_TRUE(row.root->IsDirty());
  EXPECT_EQ(row.root->ChildCount(), 2);
  row.root->CalculateLayout();
  EXPECT_EQ(row.child[2]->LayoutLeft(), 50);

  row.root->Remove(row.child[0]);
  row.root->Remove(row.child[0]); // gone: nothing happens
  EXPECT_EQ(row.root->ChildCount(), 1);
}

TEST(FlexBoxTest, BringToFrontMovesTheNodeLastAndKeepsTheOthersOrder) {
  Row row;
  row.root->CalculateLayout();
  row.child[0]->bringToFront();
  EXPECT_TRUE(row.root->IsDirty());
  EXPECT_EQ(row.root->IndexOf(row.child[1]), 0);
  EXPECT_EQ(row.root->IndexOf(row.child[2]), 1);
  EXPECT_EQ(row.root->IndexOf(row.child[0]), 2);
  row.root->CalculateLayout();
  // The order is now 1, 2, 0, so the moved node comes after two widths of 50.
  EXPECT_EQ(row.child[0]->LayoutLeft(), 100);
}

TEST(FlexBoxTest, CopyStyleMarksDirtyOnlyWhenSomethingDiffers) {
  Row row;
  row.root->CalculateLayout();
  auto same = FixedBox(50, 20);
  // The source is another node with equal style, so the copy has to compare values to leave the
  // tree clean.
  row.child[0]->CopyStyle(*same);
  EXPECT_FALSE(row.root->IsDirty());
  same->SetAlignSelf(TAlign::Center);
  row.child[0]->CopyStyle(*same);
  EXPECT_EQ(row.child[0]->GetAlignSelf(), TAlign::Center);
  EXPECT_TRUE(row.root->IsDirty());
}

// Every broken precondition raises the error the callers know and changes nothing.
TEST(FlexBoxTest, BrokenPreconditionsRaiseAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(Row&, std::unique_ptr<TFlexBox>&)> operation;
    const char* error;
  };
  // The bounds are tight where they matter: with three children index 3 would still be a valid
  // insert, so 4 is the first refused, while for reading and deleting 3 already is. The edges end
  // at 8 and the alignments at 7.
  const Case cases[] = {
      {"insert below the range", [](Row& r, auto& n) { r.root->Insert(-1, std::move(n)); },
       FlexErrorAssertion},
      {"insert above the range", [](Row& r, auto& n) { r.root->Insert(4, std::move(n)); },
       FlexErrorAssertion},
      {"insert nothing",
       [](Row& r, auto&) {
         std::unique_ptr<TFlexBox> none;
         r.root->Add(std::move(none));
       },
       FlexErrorAssertion},
      {"insert the root into its own child",
       [](Row& r, auto&) { r.child[0]->Add(std::move(r.root)); }, FlexErrorAssertion},
      {"get a child past the end", [](Row& r, auto&) { r.root->GetChild(3); },
       FlexErrorAssertion},
      {"delete a missing index", [](Row& r, auto&) { r.root->Delete(3); }, FlexErrorAssertion},
      {"bring a root to the front", [](Row& r, auto&) { r.root->bringToFront(); },
       FlexErrorAssertion},
      {"an edge out of range",
       [](Row& r, auto&) { r.child[0]->SetMargin(static_cast<TEdge>(9), 1); },
       FlexErrorAssertion},
      {"an alignment out of range",
       [](Row& r, auto&) { r.root->SetAlignItems(static_cast<TAlign>(8)); }, FlexErrorAssertion},
      {"a direction out of range",
       [](Row& r, auto&) { r.root->SetFlexDirection(static_cast<TFlexDirection>(-1)); },
       FlexErrorAssertion},
  };
  for (const Case& c : cases) {
    Row row;
    auto node = TFlexBox::Create();
    // Addresses are kept because an operation moves from node or row.root; they show afterwards
    // whether the caller still owns the same object.
    TFlexBox* const nodeAddress = node.get();
    TFlexBox* const rootAddress = row.root.get();
    try {
      c.operation(row, node);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EFlexBoxError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
    EXPECT_EQ(node.get(), nodeAddress) << c.what;
    // This one must stop the test, as the checks below go through row.root, which would be null
    // had the refused insert taken it.
    ASSERT_EQ(row.root.get(), rootAddress) << c.what;
    EXPECT_EQ(row.root->ChildCount(), 3) << c.what;
    EXPECT_EQ(row.root->GetAlignItems(), TAlign::Stretch) << c.what;
    EXPECT_EQ(row.child[0]->Parent(), row.root.get()) << c.what;
  }
}

TEST(FlexBoxTest, AChildThatHasAnOwnerIsRefused) {
  Row row;
  auto other = TFlexBox::Create();
  // The only way to hold a child as an owner is to break the rules; the binding still refuses.
  std::unique_ptr<TFlexBox> alias(row.child[0]);
  try {
    other->Add(std::move(alias));
    ADD_FAILURE() << "no error";
  } catch (const EFlexBoxError& e) {
    EXPECT_STREQ(e.what(), FlexErrorChildHasOwner);
  }
  // Two owners hold this node until alias lets go. Without the release it would be deleted twice,
  // once here and once with the row. The comparison also shows that the refused Add left the
  // pointer with its caller.
  EXPECT_EQ(alias.release(), row.child[0]);
  EXPECT_EQ(other->ChildCount(), 0);
}

TEST(FlexBoxTest, AContainerNodeInsideATreeIsLaidOutAsARoot) {
  auto outer = FixedBox(500, 500);
  auto& inner = outer->Add(FixedBox(300, 100));
  inner.SetJustifyContent(TJustify::FlexEnd);
  auto& leaf = inner.Add(FixedBox(50, 20));
  // Only the inner node is laid out; outer never is. The leaf's offset is counted from inner: 300
  // - 50 = 250.
  inner.CalculateLayout();
  EXPECT_EQ(LayoutOf(inner), (Box{0, 0, 300, 100}));
  EXPECT_EQ(leaf.LayoutLeft(), 250);
}

TEST(FlexBoxTest, RightToLeftDirectionMirrorsTheRow) {
  Row row;
  row.root->SetDirection(TDirection::RTL);
  row.root->CalculateLayout();
  // Children are placed from the right edge: the first at 300 - 50 = 250, the third at 300 - 150 =
  // 150.
  EXPECT_EQ(row.child[0]->LayoutLeft(), 250);
  EXPECT_EQ(row.child[2]->LayoutLeft(), 150);
}

} // namespace
} // namespace qev::client
