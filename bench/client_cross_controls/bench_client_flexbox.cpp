// Layout of a window-sized widget tree: a wrapping root with ten wrapping panels holding 489
// fixed-size widgets (500 nodes in three levels). Targets: a full pass under 1 ms; a pass after
// one widget changed size under 100 µs (the caches keep the rest).
#include "client/cross_controls/flexbox.h"

#include <benchmark/benchmark.h>

#include <vector>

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

void LayoutAfterOneLeafChanged(benchmark::State& state) {
  Tree tree = MakeTree();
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
BENCHMARK(LayoutAfterOneLeafChanged)->Unit(benchmark::kMicrosecond);

} // namespace
namespace {
void LayoutUnchanged(benchmark::State& state) {
  Tree tree = MakeTree();
  tree.root->CalculateLayout();
  for (auto _ : state) {
    tree.root->CalculateLayout();
    benchmark::DoNotOptimize(tree.root->LayoutHeight());
  }
}
BENCHMARK(LayoutUnchanged)->Unit(benchmark::kMicrosecond);
}
