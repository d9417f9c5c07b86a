// Moving several children to the end at once lays out exactly as moving them one at a time.
#include "client/cross_controls/flexbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qev::client {
namespace {

// Two equal trees are grown from one seed and laid out. In one, the picked children are brought to
// the front one by one. In the other, the same nodes go in the same order through a single
// MoveChildrenToEnd, after which indexes and boxes must agree. The second test gives lists that
// must be refused whole.
struct Tree {
  std::unique_ptr<TFlexBox> root = TFlexBox::Create();
  std::vector<TFlexBox*> children;
};

Tree MakeTree(std::mt19937& random) {
  Tree t;
  t.root->SetFlexDirection(TFlexDirection::Row);
  t.root->SetFlexWrap(TWrap::Wrap);
  // Forty children of at least 10 each need 400 or more, so they cannot fit on one line of 300 and
  // the order also decides where lines break.
  t.root->SetMaxWidth(300);
  for (int i = 0; i < 40; ++i) {
    TFlexBox& child = t.root->Add(TFlexBox::Create());
    child.SetMinWidth(static_cast<float>(10 + random() % 40));
    child.SetMinHeight(static_cast<float>(5 + random() % 20));
    child.SetFlexGrow(static_cast<float>(random() % 3));
    child.SetMargin(TEdge::Left, static_cast<float>(random() % 4));
    // The bound is drawn again before each pass, so a child gets at most two nodes: at j = 2 no
    // remainder of 3 is larger.
    for (int j = 0; j < static_cast<int>(random() % 3); ++j)
      child.Add(TFlexBox::Create()).SetMinWidth(static_cast<float>(5 + random() % 30));
    t.children.push_back(&child);
  }
  return t;
}

std::vector<float> Boxes(const TFlexBox& root) {
  std::vector<float> out;
  for (int i = 0; i < root.ChildCount(); ++i) {
    const TFlexBox& c = root.GetChild(i);
    out.insert(out.end(), {c.LayoutLeft(), c.LayoutTop(), c.LayoutWidth(), c.LayoutHeight()});
  }
  return out;
}

TEST(FlexBoxReorderTest, MovingManyAtOnceLaysOutAsMovingOneAtATime) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 r1(seed), r2(seed);
    Tree one = MakeTree(r1), many = MakeTree(r2);
    // Both trees are laid out before the move, so the second layout also shows that the move made
    // the old results stale.
    one.root->CalculateLayout();
    many.root->CalculateLayout();
    std::mt19937 pick(seed * 7);
    std::vector<int> moved;
    for (int i = 0; i < 40; ++i)
      if (pick() % 2)
        moved.push_back(i);
    std::shuffle(moved.begin(), moved.end(), pick);
    std::vector<TFlexBox*> nodes;
    for (int i : moved) {
      one.children[i]->bringToFront();
      nodes.push_back(many.children[i]);
    }
    many.root->MoveChildrenToEnd(nodes);
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(one.root->IndexOf(one.children[i]), many.root->IndexOf(many.children[i]));
    one.root->CalculateLayout();
    many.root->CalculateLayout();
    EXPECT_EQ(Boxes(*one.root), Boxes(*many.root));
  }
}

TEST(FlexBoxReorderTest, ANodeThatIsNotAChildChangesNothing) {
  auto root = TFlexBox::Create();
  TFlexBox& a = root->Add(TFlexBox::Create());
  TFlexBox& b = root->Add(TFlexBox::Create());
  auto stranger = TFlexBox::Create();
  // The valid node comes first in both lists: moving it before the whole list is checked would
  // leave it at index 1.
  EXPECT_THROW(root->MoveChildrenToEnd({&a, stranger.get()}), EFlexBoxError);
  EXPECT_THROW(root->MoveChildrenToEnd({&a, &a}), EFlexBoxError);
  EXPECT_EQ(root->IndexOf(&a), 0);
  EXPECT_EQ(root->IndexOf(&b), 1);
}

} // namespace
} // namespace qev::client
