// Flex trees laid out again after random changes: each input builds a tree, then hides and shows
// nodes, changes properties and changes them back, or changes them for good; after every layout
// each box must be the one the same tree made afresh gets. A difference aborts the run.
#include "fuzz/fuzz_target.h"
#include "tests/client/cross_controls/flex_relayout.h"

#include <cstdio>
#include <cstdlib>

namespace flexbox_relayout_fuzz {

QEV_FUZZ_TARGET(fuzz_client_flexbox_relayout, const std::uint8_t* data, std::size_t size) {
  using namespace qev::client::flextest;
  TByteChoices in(data, size);
  TRelayoutTree tree(in, 30);
  tree.Layout();
  for (int steps = 0; !in.Empty() && steps < 32; ++steps) {
    const int node = tree.AnyNode();
    switch (in.Below(3)) {
    case 0:
      tree.HideAndShow(node);
      break;
    case 1: {
      const int key = tree.AnyKey();
      tree.EditAndUndo(node, key, tree.AnyValue(key));
      break;
    }
    default: {
      const int key = tree.AnyKey();
      tree.Set(node, key, tree.AnyValue(key));
      tree.Layout();
      break;
    }
    }
    const std::string difference = tree.DifferenceFromFresh();
    if (!difference.empty()) {
      std::fprintf(stderr, "step %d: %s\n", steps, difference.c_str());
      std::abort();
    }
  }
  return 0;
}

} // namespace flexbox_relayout_fuzz
