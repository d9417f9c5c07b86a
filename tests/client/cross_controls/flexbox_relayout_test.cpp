// A layout after changes must be the layout of the same tree made afresh: random trees are laid
// out, then a node is hidden and shown again, or a property is changed and changed back, or
// changed for good, and after every layout each box is compared with a fresh tree's.
#include "tests/client/cross_controls/flex_relayout.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace qev::client::flextest {
namespace {

class TRandomChoices final : public TChoices {
public:
  explicit TRandomChoices(unsigned seed) : fRandom(seed) {}
  std::uint8_t Byte() override {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(fRandom));
  }

private:
  std::mt19937 fRandom;
};

constexpr unsigned Trees = 300;
constexpr int Steps = 12;

// Random trees, each laid out and then changed step by step; after each step the tree must lay
// out as the same tree made afresh. Stops after a few trees that do not.
void ExpectFreshLayoutsAfterEachStep(const std::function<void(TRelayoutTree&)>& step) {
  int differing = 0;
  for (unsigned seed = 1; seed <= Trees && differing <= 5; ++seed) {
    TRandomChoices in(seed);
    TRelayoutTree tree(in, 30);
    tree.Layout();
    ASSERT_EQ(tree.DifferenceFromFresh(), "") << "seed " << seed;
    for (int i = 0; i < Steps; ++i) {
      step(tree);
      const std::string difference = tree.DifferenceFromFresh();
      if (!difference.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << i << ": " << difference;
        ++differing;
        break;
      }
    }
  }
}

TEST(FlexRelayout, HidingAndShowingANodeGivesTheFreshLayoutBack) {
  ExpectFreshLayoutsAfterEachStep([](TRelayoutTree& tree) { tree.HideAndShow(tree.AnyNode()); });
}

TEST(FlexRelayout, AnEditAndItsUndoGiveTheFreshLayoutBack) {
  ExpectFreshLayoutsAfterEachStep([](TRelayoutTree& tree) {
    const int node = tree.AnyNode();
    const int key = tree.AnyKey();
    tree.EditAndUndo(node, key, tree.AnyValue(key));
  });
}

TEST(FlexRelayout, EditsThatStayGiveTheLayoutOfTheEditedTree) {
  ExpectFreshLayoutsAfterEachStep([](TRelayoutTree& tree) {
    const int node = tree.AnyNode();
    const int key = tree.AnyKey();
    tree.Set(node, key, tree.AnyValue(key));
    tree.Layout();
  });
}

} // namespace
} // namespace qev::client::flextest
