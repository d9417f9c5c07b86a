// The binding rounds layouts to whole pixels itself, walking only what a change reached, and
// keeps the core's own values unrounded; the results must be what the core gives for the same
// tree made afresh, bit for bit. Random trees with fractional sizes, wrap, alignment, absolute
// children and hidden ones are changed step by step (properties, nodes added, some laid out on
// their own first, removed and brought to the front, parts laid out by themselves), and after
// every layout each node's box is compared with a fresh copy of the tree laid out and rounded by
// the core.
#include "client/cross_controls/flexbox.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <yoga/Yoga.h>

namespace qev::client {
namespace {

// The configuration the binding's results must match: the core rounding by itself.
YGConfigRef ReferenceConfig() {
  static const YGConfigRef config = [] {
    const YGConfigRef made = YGConfigNew();
    YGConfigSetUseWebDefaults(made, true);
    YGConfigSetPointScaleFactor(made, 1.0f);
    return made;
  }();
  return config;
}

struct Pair {
  TFlexBox* node;
  YGNodeRef reference;
};

class RandomTrees {
public:
  explicit RandomTrees(unsigned seed) : fRandom(seed) {
    fRoot = TFlexBox::Create();
    fReference = YGNodeNewWithConfig(ReferenceConfig());
    // A window's root has a fixed size, as a container gives its own node before a layout.
    const float width = static_cast<float>(Between(200, 400)) + Fraction();
    const float height = static_cast<float>(Between(100, 300));
    fRoot->SetMinWidth(width);
    fRoot->SetMaxWidth(width);
    fRoot->SetMinHeight(height);
    fRoot->SetMaxHeight(height);
    YGNodeStyleSetMinWidth(fReference, width);
    YGNodeStyleSetMaxWidth(fReference, width);
    YGNodeStyleSetMinHeight(fReference, height);
    YGNodeStyleSetMaxHeight(fReference, height);
    for (int i = 0, count = Between(3, 40); i < count; ++i) {
      AddLeaf();
    }
  }
  ~RandomTrees() { YGNodeFreeRecursive(fReference); }
  RandomTrees(const RandomTrees&) = delete;
  RandomTrees& operator=(const RandomTrees&) = delete;

  // One change of a property, or a node added or removed.
  void Change() {
    const int what = Between(0, 9);
    if (what == 0) {
      AddLeaf();
      return;
    }
    if (what == 1) {
      RemoveOne();
      return;
    }
    const std::vector<Pair> all = Nodes();
    if (what == 2 && all.size() > 1) {
      const Pair pair = all[static_cast<std::size_t>(Between(1, static_cast<int>(all.size()) - 1))];
      pair.node->bringToFront();
      const YGNodeRef parent = YGNodeGetParent(pair.reference);
      YGNodeRemoveChild(parent, pair.reference);
      YGNodeInsertChild(parent, pair.reference, YGNodeGetChildCount(parent));
      return;
    }
    const Pair pair = all[static_cast<std::size_t>(Between(0, static_cast<int>(all.size()) - 1))];
    Set(pair, AnyProperty(), Value());
  }

  void Layout() { fRoot->CalculateLayout(); }

  // A container laying out its own part of the window, as containers do, then the whole.
  void LayoutPartThenAll() {
    const std::vector<Pair> all = Nodes();
    const Pair part = all[static_cast<std::size_t>(Between(0, static_cast<int>(all.size()) - 1))];
    part.node->CalculateLayout();
    fPartDifference = Difference(part);
    Layout();
  }
  std::string fPartDifference;

  // The first node whose box differs from the core's layout of a fresh copy of the tree (or of
  // the part), as text; empty when all agree.
  std::string Difference() const { return Difference({fRoot.get(), fReference}); }
  std::string Difference(const Pair& from) const {
    const YGNodeRef fresh = FreshCopy(from.reference);
    YGNodeCalculateLayout(fresh, YGUndefined, YGUndefined, YGDirectionLTR);
    std::string found = Difference(*from.node, fresh);
    YGNodeFreeRecursive(fresh);
    return found;
  }

private:
  static YGNodeRef FreshCopy(YGNodeRef reference) {
    const YGNodeRef copy = YGNodeNewWithConfig(ReferenceConfig());
    YGNodeCopyStyle(copy, reference);
    bool inFlow = false;
    for (std::uint32_t i = 0; i < YGNodeGetChildCount(reference); ++i) {
      const YGNodeRef child = YGNodeGetChild(reference, i);
      inFlow = inFlow || (YGNodeStyleGetPositionType(child) == YGPositionTypeRelative &&
                          YGNodeStyleGetDisplay(child) == YGDisplayFlex);
      YGNodeInsertChild(copy, FreshCopy(child), i);
    }
    // The binding gives the core flex-start for space around no item in the flow, where the
    // core's own arithmetic divides by zero.
    if (!inFlow && YGNodeStyleGetJustifyContent(copy) == YGJustifySpaceAround) {
      YGNodeStyleSetJustifyContent(copy, YGJustifyFlexStart);
    }
    return copy;
  }

  static std::string Difference(const TFlexBox& root, YGNodeRef fresh) {
    std::vector<Pair> all;
    // Hidden nodes and what they hold show nothing; the core leaves whatever it happened to
    // compute there.
    std::function<void(const TFlexBox&, YGNodeRef)> walk = [&](const TFlexBox& n, YGNodeRef r) {
      if (n.GetDisplay() == TDisplay::None) {
        return;
      }
      all.push_back({const_cast<TFlexBox*>(&n), r});
      for (int i = 0; i < n.ChildCount(); ++i) {
        walk(n.GetChild(i), YGNodeGetChild(r, static_cast<std::uint32_t>(i)));
      }
    };
    walk(root, fresh);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const TFlexBox& n = *all[i].node;
      const YGNodeRef r = all[i].reference;
      const float mine[] = {n.LayoutLeft(), n.LayoutTop(), n.LayoutWidth(), n.LayoutHeight()};
      const float core[] = {YGNodeLayoutGetLeft(r), YGNodeLayoutGetTop(r), YGNodeLayoutGetWidth(r),
                            YGNodeLayoutGetHeight(r)};
      for (int k = 0; k < 4; ++k) {
        if (std::bit_cast<std::uint32_t>(mine[k]) != std::bit_cast<std::uint32_t>(core[k])) {
          return "node " + std::to_string(i) + " value " + std::to_string(k) + ": " +
                 std::to_string(mine[k]) + " instead of " + std::to_string(core[k]);
        }
      }
    }
    return {};
  }

  static constexpr int PropertyCount = 22;

  // Width, height and positions (properties 0, 1, 18 and 21) stay at their defaults in the
  // client; the core's caches do not always give a fresh layout's results with them set.
  int AnyProperty() {
    for (;;) {
      const int which = Between(2, PropertyCount - 1);
      if (which != 18 && which != 21) {
        return which;
      }
    }
  }

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(fRandom); }
  float Fraction() {
    return static_cast<float>(Between(0, 9)) / 10.0f + (Between(0, 3) == 0 ? 0.05f : 0);
  }
  float Value() { return static_cast<float>(Between(0, 60)) + (Between(0, 1) ? Fraction() : 0); }

  std::vector<Pair> Nodes() const {
    std::vector<Pair> all;
    std::function<void(TFlexBox&, YGNodeRef)> walk = [&](TFlexBox& n, YGNodeRef r) {
      all.push_back({&n, r});
      for (int i = 0; i < n.ChildCount(); ++i) {
        walk(n.GetChild(i), YGNodeGetChild(r, static_cast<std::uint32_t>(i)));
      }
    };
    walk(*fRoot, fReference);
    return all;
  }

  // A new node with a few properties; now and then laid out on its own before it is put in,
  // as a widget may be before its container takes it.
  void AddLeaf() {
    const std::vector<Pair> all = Nodes();
    const Pair parent = all[static_cast<std::size_t>(Between(0, static_cast<int>(all.size()) - 1))];
    const int index = Between(0, parent.node->ChildCount());
    std::unique_ptr<TFlexBox> node = TFlexBox::Create();
    const YGNodeRef reference = YGNodeNewWithConfig(ReferenceConfig());
    for (int i = 0, count = Between(1, 6); i < count; ++i) {
      Set({node.get(), reference}, AnyProperty(), Value());
    }
    if (Between(0, 3) == 0) {
      node->CalculateLayout();
    }
    parent.node->Insert(index, std::move(node));
    YGNodeInsertChild(parent.reference, reference, static_cast<std::uint32_t>(index));
  }

  void RemoveOne() {
    const std::vector<Pair> all = Nodes();
    if (all.size() < 3) {
      return;
    }
    const Pair pair = all[static_cast<std::size_t>(Between(1, static_cast<int>(all.size()) - 1))];
    TFlexBox& parent = *pair.node->Parent();
    parent.Delete(parent.IndexOf(pair.node));
    YGNodeRemoveChild(YGNodeGetParent(pair.reference), pair.reference);
    YGNodeFreeRecursive(pair.reference);
  }

  // Property `which` of both nodes; `v` gives lengths directly and enumerations by remainder.
  void Set(const Pair& p, int which, float v) {
    const int e = static_cast<int>(v);
    TFlexBox& n = *p.node;
    const YGNodeRef r = p.reference;
    switch (which) {
    case 0:
      n.SetWidth(v);
      YGNodeStyleSetWidth(r, v);
      break;
    case 1:
      n.SetHeight(v);
      YGNodeStyleSetHeight(r, v);
      break;
    case 2:
      n.SetMinWidth(v);
      YGNodeStyleSetMinWidth(r, v);
      break;
    case 3:
      n.SetMaxWidth(v * 3);
      YGNodeStyleSetMaxWidth(r, v * 3);
      break;
    case 4:
      n.SetMinHeight(v);
      YGNodeStyleSetMinHeight(r, v);
      break;
    case 5:
      n.SetMaxHeight(v * 3);
      YGNodeStyleSetMaxHeight(r, v * 3);
      break;
    case 6: {
      const auto edge = static_cast<TEdge>(e % 9);
      n.SetMargin(edge, v / 8);
      YGNodeStyleSetMargin(r, static_cast<YGEdge>(edge), v / 8);
      break;
    }
    case 7: {
      const auto edge = static_cast<TEdge>(e % 9);
      n.SetPadding(edge, v / 8);
      YGNodeStyleSetPadding(r, static_cast<YGEdge>(edge), v / 8);
      break;
    }
    case 8:
      n.SetFlexGrow(v / 20);
      YGNodeStyleSetFlexGrow(r, v / 20);
      break;
    case 9:
      n.SetFlexShrink(v / 20);
      YGNodeStyleSetFlexShrink(r, v / 20);
      break;
    case 10:
      n.SetFlexBasis(v);
      YGNodeStyleSetFlexBasis(r, v);
      break;
    case 11:
      n.SetFlexDirection(static_cast<TFlexDirection>(e % 4));
      YGNodeStyleSetFlexDirection(r, static_cast<YGFlexDirection>(e % 4));
      break;
    case 12:
      n.SetFlexWrap(static_cast<TWrap>(e % 3));
      YGNodeStyleSetFlexWrap(r, static_cast<YGWrap>(e % 3));
      break;
    case 13:
      n.SetJustifyContent(static_cast<TJustify>(e % 6));
      YGNodeStyleSetJustifyContent(r, static_cast<YGJustify>(e % 6));
      break;
    case 14:
      n.SetAlignItems(static_cast<TAlign>(e % 5));
      YGNodeStyleSetAlignItems(r, static_cast<YGAlign>(e % 5));
      break;
    case 15:
      n.SetAlignSelf(static_cast<TAlign>(e % 5));
      YGNodeStyleSetAlignSelf(r, static_cast<YGAlign>(e % 5));
      break;
    case 16:
      n.SetAlignContent(static_cast<TAlign>(e % 8));
      YGNodeStyleSetAlignContent(r, static_cast<YGAlign>(e % 8));
      break;
    case 17: {
      // Mostly relative: an absolute child also gets a position.
      const auto type = e % 5 == 0 ? TPositionType::Absolute : TPositionType::Relative;
      n.SetPositionType(type);
      YGNodeStyleSetPositionType(r, static_cast<YGPositionType>(type));
      break;
    }
    case 18: {
      const auto edge = static_cast<TEdge>(e % 4);
      n.SetPosition(edge, v / 2);
      YGNodeStyleSetPosition(r, static_cast<YGEdge>(edge), v / 2);
      break;
    }
    case 19: {
      const auto display = e % 8 == 0 ? TDisplay::None : TDisplay::Flex;
      n.SetDisplay(display);
      YGNodeStyleSetDisplay(r, static_cast<YGDisplay>(display));
      break;
    }
    case 20:
      n.SetOverflow(static_cast<TOverflow>(e % 3));
      YGNodeStyleSetOverflow(r, static_cast<YGOverflow>(e % 3));
      break;
    case 21: // a width taken back: the node sizes itself again
      n.SetWidth(FlexUndefined);
      YGNodeStyleSetWidth(r, YGUndefined);
      break;
    default:
      break;
    }
  }

  std::mt19937 fRandom;
  std::unique_ptr<TFlexBox> fRoot;
  YGNodeRef fReference;
};

TEST(FlexBoxRounding, EveryLayoutIsTheCoresLayoutOfTheTreeMadeAfresh) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomTrees trees(seed);
    trees.Layout();
    ASSERT_EQ(trees.Difference(), "") << "seed " << seed << " first layout";
    for (int step = 0; step < 40; ++step) {
      const int changes = step % 7 == 6 ? 0 : 1 + step % 3; // now and then a layout of nothing
      for (int i = 0; i < changes; ++i) {
        trees.Change();
      }
      if (step % 5 == 4) {
        trees.LayoutPartThenAll();
        ASSERT_EQ(trees.fPartDifference, "") << "seed " << seed << " step " << step << " part";
      } else {
        trees.Layout();
      }
      ASSERT_EQ(trees.Difference(), "") << "seed " << seed << " step " << step;
    }
  }
}

} // namespace
} // namespace qev::client
