// Layout of a window-sized widget tree: a wrapping root with ten wrapping panels holding 489
// fixed-size widgets (500 nodes in three levels). Targets: a full pass under 1 ms; a pass after
// one widget changed size under 100 µs (the caches keep the rest, and the binding rounds only
// what the change reached). The same tree laid out and rounded by the layout core alone shows
// what the whole-tree rounding cost; both sides are checked for the same boxes first. A tree that
// holds a node with a flex basis of its own is laid out from a cleared state every time: the
// pass after one change in such a tree shows what that costs.
#include "client/cross_controls/flexbox.h"

#include <benchmark/benchmark.h>
#include <vector>
#include <yoga/Yoga.h>

namespace {

using namespace qev::client;

struct Tree {
  std::unique_ptr<TFlexBox> root = TFlexBox::Create();
  std::vector<TFlexBox*> leaves;
};

void Fix(TFlexBox& node, float width, float height) {
  node.SetMinWidth(width);
  node.SetMaxWidth(width);
  node.SetMinHeight(height);
  node.SetMaxHeight(height);
}

Tree MakeTree() {
  constexpr int Panels = 10;
  constexpr int Leaves = 489;
  Tree tree;
  tree.root->SetFlexWrap(TWrap::Wrap);
  tree.root->SetMinWidth(1024);
  tree.root->SetMaxWidth(1024);
  std::vector<TFlexBox*> panels;
  for (int i = 0; i < Panels; ++i) {
    auto& panel = tree.root->Add(TFlexBox::Create());
    panel.SetFlexWrap(TWrap::Wrap);
    panel.SetMaxWidth(400);
    panel.SetPadding(TEdge::All, 4);
    panels.push_back(&panel);
  }
  for (int i = 0; i < Leaves; ++i) {
    auto& leaf = panels[i % Panels]->Add(TFlexBox::Create());
    Fix(leaf, 40 + i % 7 * 5, 20 + i % 3 * 4);
    leaf.SetMargin(TEdge::All, 2);
    tree.leaves.push_back(&leaf);
  }
  return tree;
}

void FullLayout(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Tree tree = MakeTree();
    state.ResumeTiming();
    tree.root->CalculateLayout();
    benchmark::DoNotOptimize(tree.root->LayoutHeight());
    state.PauseTiming();
    tree.root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FullLayout)->Unit(benchmark::kMicrosecond);

// The pass after one leaf changed size; with a flex basis of its own on another leaf, the tree is
// laid out from a cleared state every time.
void LayoutAfterOneLeafChangedIn(benchmark::State& state, bool withFlexBasis) {
  Tree tree = MakeTree();
  if (withFlexBasis) {
    tree.leaves.front()->SetFlexBasis(30);
  }
  tree.root->CalculateLayout();
  TFlexBox& leaf = *tree.leaves[tree.leaves.size() / 2];
  float width = 40;
  for (auto _ : state) {
    width = width == 40 ? 45 : 40;
    Fix(leaf, width, 20);
    tree.root->CalculateLayout();
    benchmark::DoNotOptimize(tree.root->LayoutHeight());
  }
}

void LayoutAfterOneLeafChanged(benchmark::State& state) {
  LayoutAfterOneLeafChangedIn(state, false);
}
BENCHMARK(LayoutAfterOneLeafChanged)->Unit(benchmark::kMicrosecond);

void LayoutAfterOneLeafChangedWithAFlexBasis(benchmark::State& state) {
  LayoutAfterOneLeafChangedIn(state, true);
}
BENCHMARK(LayoutAfterOneLeafChangedWithAFlexBasis)->Unit(benchmark::kMicrosecond);

void LayoutUnchanged(benchmark::State& state) {
  Tree tree = MakeTree();
  tree.root->CalculateLayout();
  for (auto _ : state) {
    tree.root->CalculateLayout();
    benchmark::DoNotOptimize(tree.root->LayoutHeight());
  }
}
BENCHMARK(LayoutUnchanged)->Unit(benchmark::kMicrosecond);

// The same tree in the layout core with its own whole-tree rounding.
struct CoreTree {
  YGConfigRef config = YGConfigNew();
  YGNodeRef root = nullptr;
  std::vector<YGNodeRef> leaves;
  CoreTree() {
    YGConfigSetUseWebDefaults(config, true);
    YGConfigSetPointScaleFactor(config, 1.0f);
    root = YGNodeNewWithConfig(config);
  }
  ~CoreTree() {
    YGNodeFreeRecursive(root);
    YGConfigFree(config);
  }
  CoreTree(const CoreTree&) = delete;
  CoreTree& operator=(const CoreTree&) = delete;
};

void FixCore(YGNodeRef node, float width, float height) {
  YGNodeStyleSetMinWidth(node, width);
  YGNodeStyleSetMaxWidth(node, width);
  YGNodeStyleSetMinHeight(node, height);
  YGNodeStyleSetMaxHeight(node, height);
}

void MakeCoreTree(CoreTree& tree) {
  YGNodeStyleSetFlexWrap(tree.root, YGWrapWrap);
  YGNodeStyleSetMinWidth(tree.root, 1024);
  YGNodeStyleSetMaxWidth(tree.root, 1024);
  std::vector<YGNodeRef> panels;
  for (int i = 0; i < 10; ++i) {
    const YGNodeRef panel = YGNodeNewWithConfig(tree.config);
    YGNodeStyleSetFlexWrap(panel, YGWrapWrap);
    YGNodeStyleSetMaxWidth(panel, 400);
    YGNodeStyleSetPadding(panel, YGEdgeAll, 4);
    YGNodeInsertChild(tree.root, panel, YGNodeGetChildCount(tree.root));
    panels.push_back(panel);
  }
  for (int i = 0; i < 489; ++i) {
    const YGNodeRef leaf = YGNodeNewWithConfig(tree.config);
    FixCore(leaf, 40 + i % 7 * 5, 20 + i % 3 * 4);
    YGNodeStyleSetMargin(leaf, YGEdgeAll, 2);
    YGNodeRef panel = panels[static_cast<std::size_t>(i % 10)];
    YGNodeInsertChild(panel, leaf, YGNodeGetChildCount(panel));
    tree.leaves.push_back(leaf);
  }
}

bool SameBoxes(const TFlexBox& node, YGNodeRef core) {
  if (node.LayoutLeft() != YGNodeLayoutGetLeft(core) ||
      node.LayoutTop() != YGNodeLayoutGetTop(core) ||
      node.LayoutWidth() != YGNodeLayoutGetWidth(core) ||
      node.LayoutHeight() != YGNodeLayoutGetHeight(core) ||
      node.ChildCount() != static_cast<int>(YGNodeGetChildCount(core))) {
    return false;
  }
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (!SameBoxes(node.GetChild(i), YGNodeGetChild(core, static_cast<std::uint32_t>(i)))) {
      return false;
    }
  }
  return true;
}

void LayoutAfterOneLeafChangedCoreRounding(benchmark::State& state) {
  CoreTree core;
  MakeCoreTree(core);
  Tree tree = MakeTree();
  YGNodeCalculateLayout(core.root, YGUndefined, YGUndefined, YGDirectionLTR);
  tree.root->CalculateLayout();
  const YGNodeRef leaf = core.leaves[core.leaves.size() / 2];
  TFlexBox& ours = *tree.leaves[tree.leaves.size() / 2];
  FixCore(leaf, 45, 20);
  Fix(ours, 45, 20);
  YGNodeCalculateLayout(core.root, YGUndefined, YGUndefined, YGDirectionLTR);
  tree.root->CalculateLayout();
  if (!SameBoxes(*tree.root, core.root)) {
    state.SkipWithError("the binding and the core disagree");
    return;
  }
  float width = 45;
  for (auto _ : state) {
    width = width == 40 ? 45 : 40;
    FixCore(leaf, width, 20);
    YGNodeCalculateLayout(core.root, YGUndefined, YGUndefined, YGDirectionLTR);
    benchmark::DoNotOptimize(YGNodeLayoutGetHeight(core.root));
  }
}
BENCHMARK(LayoutAfterOneLeafChangedCoreRounding)->Unit(benchmark::kMicrosecond);

} // namespace
