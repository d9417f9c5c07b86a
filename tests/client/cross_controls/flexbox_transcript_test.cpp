// Layouts of random trees with fractional sizes, rounded to whole pixels, compared with the
// transcript that every build shares: the layout core computes in single precision, and a build
// whose unit keeps more precision between steps rounds some edges to another pixel.
#include "client/cross_controls/flexbox.h"
#include "tests/common/golden_file.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qev::client {
namespace {

class TranscriptTree {
public:
  explicit TranscriptTree(unsigned seed) : fRandom(seed) {
    fRoot = TFlexBox::Create();
    const float width = static_cast<float>(Pick(200, 400));
    fRoot->SetWidth(width + Fraction());
    fRoot->SetHeight(static_cast<float>(Pick(100, 300)));
    fNodes.push_back(fRoot.get());
    for (int i = 0, count = Pick(3, 30); i < count; ++i) {
      TFlexBox& parent = *fNodes[static_cast<std::size_t>(Pick(0, static_cast<int>(fNodes.size()) - 1))];
      std::unique_ptr<TFlexBox> node = TFlexBox::Create();
      for (int k = 0, properties = Pick(1, 6); k < properties; ++k) {
        SetProperty(*node);
      }
      fNodes.push_back(node.get());
      parent.Insert(Pick(0, parent.ChildCount()), std::move(node));
    }
  }

  std::string Layout() {
    fRoot->CalculateLayout();
    std::string out;
    for (std::size_t i = 0; i < fNodes.size(); ++i) {
      const TFlexBox& n = *fNodes[i];
      out += " " + std::to_string(i) + ":" + Number(n.LayoutLeft()) + "," + Number(n.LayoutTop()) +
             "," + Number(n.LayoutWidth()) + "," + Number(n.LayoutHeight());
    }
    return out;
  }

private:
  // Every value the float holds, written alike by every C library (which differ in the sign they
  // show for a NaN).
  static std::string Number(float value) {
    if (std::isnan(value)) {
      return "nan";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(fRandom); }
  // Each draw is a statement of its own: the order of two draws in one expression is the
  // compiler's choice, and the transcript must not depend on it.
  float Fraction() {
    const float twentieths = static_cast<float>(Pick(0, 19)) / 20.0f;
    return twentieths + (Pick(0, 3) == 0 ? 0.01f : 0);
  }
  float Length() {
    const float whole = static_cast<float>(Pick(0, 80));
    return whole + Fraction();
  }

  void SetProperty(TFlexBox& n) {
    const int e = Pick(0, 7);
    const auto edge = static_cast<TEdge>(Pick(0, 8));
    const std::function<void()> setters[] = {
        [&] { n.SetWidth(Length()); },
        [&] { n.SetHeight(Length()); },
        [&] { n.SetMinWidth(Length()); },
        [&] { n.SetMaxHeight(Length() * 3); },
        [&] { n.SetMargin(edge, Length() / 7); },
        [&] { n.SetPadding(edge, Length() / 9); },
        [&] { n.SetFlexGrow(Length() / 30); },
        [&] { n.SetFlexShrink(Length() / 30); },
        [&] { n.SetFlexBasis(Length()); },
        [&] { n.SetFlexDirection(static_cast<TFlexDirection>(e % 4)); },
        [&] { n.SetFlexWrap(static_cast<TWrap>(e % 3)); },
        [&] { n.SetJustifyContent(static_cast<TJustify>(e % 6)); },
        [&] { n.SetAlignItems(static_cast<TAlign>(e % 5)); },
        [&] { n.SetAlignContent(static_cast<TAlign>(e)); },
        [&] { n.SetPositionType(e == 0 ? TPositionType::Absolute : TPositionType::Relative); },
        [&] { n.SetPosition(static_cast<TEdge>(e % 4), Length() / 3); },
    };
    setters[Pick(0, static_cast<int>(std::size(setters)) - 1)]();
  }

  std::mt19937 fRandom;
  std::unique_ptr<TFlexBox> fRoot;
  std::vector<TFlexBox*> fNodes; // in creation order, owned by the tree
};

TEST(FlexBoxTranscript, RandomLayoutsAreTheSameOnEveryBuild) {
  std::string transcript;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    TranscriptTree tree(seed);
    transcript += "seed " + std::to_string(seed) + tree.Layout() + "\n";
  }
  common::testing::ExpectMatchesGoldenFile(transcript, "flexbox_layouts.txt");
}

} // namespace
} // namespace qev::client
