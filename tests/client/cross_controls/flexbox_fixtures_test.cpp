// The layout fixtures that ship with the vendored layout core, run through TFlexBox: the
// package's generated tests for direction, wrap, justify, align, absolute placement, display
// none, minimum and maximum sizes, margins, paddings, grow, shrink and basis and rounding,
// turned into a table by scripts/yoga-fixtures.py at build time.
#include "client/cross_controls/flexbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qev::client {
namespace {

enum class A {
  Create, Insert, Layout, Expect,
  FlexDirection, FlexWrap, JustifyContent, AlignItems, AlignContent, AlignSelf, PositionType,
  Display, Overflow, FlexGrow, FlexShrink, FlexBasis, Width, Height, MinWidth, MaxWidth,
  MinHeight, MaxHeight, Margin, Padding, Position,
};

struct Step {
  A action;
  int node;
  int arg = 0;
  float a = 0, b = 0, c = 0, d = 0;
};

struct Fixture {
  const char* file;
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> all = {
#include "yoga_fixtures.inc"
  };
  return all;
}

// The fixtures were made for the library's plain defaults; the client's nodes start from web
// defaults, so each new node is first set to the plain ones.
std::unique_ptr<TFlexBox> PlainNode() {
  auto node = TFlexBox::Create();
  node->SetFlexDirection(TFlexDirection::Column);
  node->SetAlignContent(TAlign::FlexStart);
  node->SetFlexShrink(0);
  return node;
}

void RunFixture(const Fixture& fixture) {
  std::vector<std::unique_ptr<TFlexBox>> owned;
  std::vector<TFlexBox*> nodes;
  for (const Step& s : fixture.steps) {
    TFlexBox* const node = s.action == A::Create ? nullptr : nodes.at(s.node);
    const auto edge = static_cast<TEdge>(s.arg);
    switch (s.action) {
    case A::Create:
      owned.push_back(PlainNode());
      nodes.push_back(owned.back().get());
      break;
    case A::Insert:
      node->Insert(static_cast<int>(s.a), std::move(owned.at(s.arg)));
      break;
    case A::Layout:
      node->SetDirection(static_cast<TDirection>(s.arg));
      node->CalculateLayout();
      break;
    case A::Expect:
      EXPECT_EQ(node->LayoutLeft(), s.a) << "node " << s.node;
      EXPECT_EQ(node->LayoutTop(), s.b) << "node " << s.node;
      EXPECT_EQ(node->LayoutWidth(), s.c) << "node " << s.node;
      EXPECT_EQ(node->LayoutHeight(), s.d) << "node " << s.node;
      break;
    case A::FlexDirection: node->SetFlexDirection(static_cast<TFlexDirection>(s.a)); break;
    case A::FlexWrap: node->SetFlexWrap(static_cast<TWrap>(s.a)); break;
    case A::JustifyContent: node->SetJustifyContent(static_cast<TJustify>(s.a)); break;
    case A::AlignItems: node->SetAlignItems(static_cast<TAlign>(s.a)); break;
    case A::AlignContent: node->SetAlignContent(static_cast<TAlign>(s.a)); break;
    case A::AlignSelf: node->SetAlignSelf(static_cast<TAlign>(s.a)); break;
    case A::PositionType: node->SetPositionType(static_cast<TPositionType>(s.a)); break;
    case A::Display: node->SetDisplay(static_cast<TDisplay>(s.a)); break;
    case A::Overflow: node->SetOverflow(static_cast<TOverflow>(s.a)); break;
    case A::FlexGrow: node->SetFlexGrow(s.a); break;
    case A::FlexShrink: node->SetFlexShrink(s.a); break;
    case A::FlexBasis: node->SetFlexBasis(s.a); break;
    case A::Width: node->SetWidth(s.a); break;
    case A::Height: node->SetHeight(s.a); break;
    case A::MinWidth: node->SetMinWidth(s.a); break;
    case A::MaxWidth: node->SetMaxWidth(s.a); break;
    case A::MinHeight: node->SetMinHeight(s.a); break;
    case A::MaxHeight: node->SetMaxHeight(s.a); break;
    case A::Margin: node->SetMargin(edge, s.a); break;
    case A::Padding: node->SetPadding(edge, s.a); break;
    case A::Position: node->SetPosition(edge, s.a); break;
    }
  }
}

class FlexBoxFixtureTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FlexBoxFixtureTest, LaysOutAsTheFixtureSays) {
  const Fixture& fixture = Fixtures()[GetParam()];
  SCOPED_TRACE(std::string(fixture.file) + "." + fixture.name);
  RunFixture(fixture);
}

INSTANTIATE_TEST_SUITE_P(Yoga, FlexBoxFixtureTest, ::testing::Range<std::size_t>(0, Fixtures().size()),
                         [](const auto& info) {
                           const Fixture& f = Fixtures()[info.param];
                           return std::string(f.file + 2) + "_" + f.name;
                         });

// The converter leaves out every fixture that uses what the binding cannot express; a change of
// the package or of the converter must not make it leave out a feature the client uses. One
// fixture of each such feature must be among those that run.
TEST(FlexBoxFixtureTableTest, AFixtureOfEachFeatureTheClientUsesRuns) {
  std::set<std::string> names;
  for (const Fixture& f : Fixtures()) {
    names.insert(f.name);
  }
  const char* const oneOfEach[] = {
      "flex_direction_column_no_height", "wrap_column",
      "justify_content_row_flex_start",  "align_items_stretch",
      "align_content_flex_start",        "align_self_center",
      "absolute_layout_width_height_start_top", "display_none",
      "max_width",                       "margin_start",
      "padding_no_size",                 "flex_basis_flex_grow_column",
      "rounding_flex_basis_flex_grow_row_width_of_100", "wrap_child",
  };
  for (const char* name : oneOfEach) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
}

} // namespace
} // namespace qev::client
