// A layout after changes must be the layout of the same tree made afresh: random trees are laid
// out, then a node is hidden and shown again, or a property is changed and changed back, or
// changed for good, and after every layout each box is compared with a fresh tree's.
#include "tests/client/cross_controls/flex_relayout.h"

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

TEST(FlexRelayout, HidingAndShowingANodeGivesTheFreshLayoutBack) {
  int differing = 0;
  for (unsigned seed = 1; seed <= Trees; ++seed) {
    TRandomChoices in(seed);
    TRelayoutTree tree(in, 30);
    tree.Layout();
    ASSERT_EQ(tree.DifferenceFromFresh(), "") << "seed " << seed;
    for (int step = 0; step < Steps; ++step) {
      tree.HideAndShow(tree.AnyNode());
      const std::string difference = tree.DifferenceFromFresh();
      if (!difference.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << ": " << difference;
        ++differing;
        break;
      }
    }
    if (differing > 5)
      break;
  }
}

TEST(FlexRelayout, AnEditAndItsUndoGiveTheFreshLayoutBack) {
  int differing = 0;
  for (unsigned seed = 1; seed <= Trees; ++seed) {
    TRandomChoices in(seed);
    TRelayoutTree tree(in, 30);
    tree.Layout();
    for (int step = 0; step < Steps; ++step) {
      const int node = tree.AnyNode();
      const int key = tree.AnyKey();
      tree.EditAndUndo(node, key, tree.AnyValue(key));
      const std::string difference = tree.DifferenceFromFresh();
      if (!difference.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << ": " << difference;
        ++differing;
        break;
      }
    }
    if (differing > 5)
      break;
  }
}

TEST(FlexRelayout, EditsThatStayGiveTheLayoutOfTheEditedTree) {
  int differing = 0;
  for (unsigned seed = 1; seed <= Trees; ++seed) {
    TRandomChoices in(seed);
    TRelayoutTree tree(in, 30);
    tree.Layout();
    for (int step = 0; step < Steps; ++step) {
      const int node = tree.AnyNode();
      const int key = tree.AnyKey();
      tree.Set(node, key, tree.AnyValue(key));
      tree.Layout();
      const std::string difference = tree.DifferenceFromFresh();
      if (!difference.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << ": " << difference;
        ++differing;
        break;
      }
    }
    if (differing > 5)
      break;
  }
}

} // namespace
} // namespace qev::client::flextest
