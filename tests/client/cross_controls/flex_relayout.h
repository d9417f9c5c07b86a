// Flex trees laid out again after changes, against the same tree built and laid out afresh: a
// tree is kept both as nodes and as a description (each node's style values), so that after any
// hide and show, edit and undo, or plain edit, a fresh tree can be made from the description and
// every box compared bit for bit. The choices come from a byte source, so a test (random bytes)
// and a fuzz target (its input) drive the same steps.
#pragma once

#include "client/cross_controls/flexbox.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::client::flextest {

// Where the choices come from; 0 once a source has run out.
class TChoices {
public:
  virtual ~TChoices() = default;
  virtual std::uint8_t Byte() = 0;
  int Below(int count) { return count <= 1 ? 0 : Byte() % count; }
};

class TByteChoices final : public TChoices {
public:
  TByteChoices(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  std::uint8_t Byte() override { return fPos < fSize ? fData[fPos++] : 0; }
  bool Empty() const { return fPos >= fSize; }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fPos = 0;
};

// The style properties the client sets, with their edges: a key is property * 16 + edge. Width,
// height and positions stay at their defaults in the client, and edges are set one by one.
enum TProperty {
  pMinWidth,
  pMaxWidth,
  pMinHeight,
  pMaxHeight,
  pMargin,
  pPadding,
  pFlexGrow,
  pFlexShrink,
  pFlexBasis,
  pFlexDirection,
  pFlexWrap,
  pJustifyContent,
  pAlignItems,
  pAlignSelf,
  pAlignContent,
  pPositionType,
  pDisplay,
  pOverflow,
  pDirection,
  PropertyCount
};

inline bool HasEdges(int property) {
  return property == pMargin || property == pPadding;
}

// Sets a property; nothing (unset) sets what a new node has.
inline void Apply(TFlexBox& node, int key, std::optional<float> value) {
  const int property = key / 16;
  const auto edge = static_cast<TEdge>(key % 16);
  const float v = value.value_or(FlexUndefined);
  const int e = value ? static_cast<int>(*value) : -1;
  switch (property) {
  case pMinWidth:
    node.SetMinWidth(v);
    break;
  case pMaxWidth:
    node.SetMaxWidth(v);
    break;
  case pMinHeight:
    node.SetMinHeight(v);
    break;
  case pMaxHeight:
    node.SetMaxHeight(v);
    break;
  case pMargin:
    node.SetMargin(edge, v);
    break;
  case pPadding:
    node.SetPadding(edge, v);
    break;
  case pFlexGrow:
    node.SetFlexGrow(v);
    break;
  case pFlexShrink:
    node.SetFlexShrink(v);
    break;
  case pFlexBasis:
    node.SetFlexBasis(v);
    break;
  case pFlexDirection:
    node.SetFlexDirection(e < 0 ? TFlexDirection::Row : static_cast<TFlexDirection>(e));
    break;
  case pFlexWrap:
    node.SetFlexWrap(static_cast<TWrap>(e < 0 ? 0 : e));
    break;
  case pJustifyContent:
    node.SetJustifyContent(static_cast<TJustify>(e < 0 ? 0 : e));
    break;
  case pAlignItems:
    node.SetAlignItems(e < 0 ? TAlign::Stretch : static_cast<TAlign>(e));
    break;
  case pAlignSelf:
    node.SetAlignSelf(static_cast<TAlign>(e < 0 ? 0 : e));
    break;
  case pAlignContent:
    node.SetAlignContent(e < 0 ? TAlign::Stretch : static_cast<TAlign>(e));
    break;
  case pPositionType:
    node.SetPositionType(static_cast<TPositionType>(e < 0 ? 0 : e));
    break;
  case pDisplay:
    node.SetDisplay(static_cast<TDisplay>(e < 0 ? 0 : e));
    break;
  case pOverflow:
    node.SetOverflow(static_cast<TOverflow>(e < 0 ? 0 : e));
    break;
  case pDirection:
    node.SetDirection(static_cast<TDirection>(e < 0 ? 0 : e));
    break;
  default:
    break;
  }
}

// A value of the property: lengths of whole and fractional points (fractions are what the
// rounding to pixels has to get right), factors, and ordinals within each enumeration.
inline float ValueFor(int property, TChoices& in) {
  const auto length = [&] {
    const float whole = static_cast<float>(in.Below(90));
    const int fraction = in.Below(8);
    return whole + (fraction < 4 ? 0.0f : static_cast<float>(fraction) / 7.0f);
  };
  switch (property) {
  case pMargin:
  case pPadding:
    return length() / 6;
  case pFlexGrow:
  case pFlexShrink:
    return static_cast<float>(in.Below(7)) / 2;
  case pFlexDirection:
    return static_cast<float>(in.Below(4));
  case pFlexWrap:
    return static_cast<float>(in.Below(3));
  case pJustifyContent:
    return static_cast<float>(in.Below(6));
  case pAlignItems:
  case pAlignSelf:
    return static_cast<float>(in.Below(5));
  case pAlignContent:
    return static_cast<float>(in.Below(8));
  case pPositionType:
    return in.Below(6) == 0 ? 1.0f : 0.0f;
  case pDisplay:
    return in.Below(6) == 0 ? 1.0f : 0.0f;
  case pOverflow:
    return static_cast<float>(in.Below(3));
  case pDirection:
    return static_cast<float>(in.Below(3));
  case pMaxWidth:
  case pMaxHeight:
    return length() * 3;
  default:
    return length() * 2;
  }
}

inline int KeyFor(TChoices& in) {
  const int property = in.Below(PropertyCount);
  return property * 16 + (HasEdges(property) ? in.Below(6) : 0);
}

// One node of the description.
struct TSpec {
  std::map<int, float> Style;
  std::vector<TSpec> Children;
};

inline std::unique_ptr<TFlexBox> Build(const TSpec& spec) {
  auto node = TFlexBox::Create();
  for (const auto& [key, value] : spec.Style)
    Apply(*node, key, value);
  for (const TSpec& child : spec.Children)
    node->Add(Build(child));
  return node;
}

// The first box that differs between two trees of the same shape, as text; empty when none.
// Hidden nodes (and what they hold) are left out: they show nothing, and the core leaves what
// it happened to compute there (an absolute child laid out although hidden, a position from a
// reversed wrap).
inline std::string FirstDifference(const TFlexBox& a, const TFlexBox& b,
                                   const std::string& path = "root") {
  if (a.GetDisplay() == TDisplay::None)
    return {};
  const float mine[] = {a.LayoutLeft(), a.LayoutTop(), a.LayoutWidth(), a.LayoutHeight()};
  const float fresh[] = {b.LayoutLeft(), b.LayoutTop(), b.LayoutWidth(), b.LayoutHeight()};
  static const char* const names[] = {"left", "top", "width", "height"};
  for (int k = 0; k < 4; ++k) {
    if (std::bit_cast<std::uint32_t>(mine[k]) != std::bit_cast<std::uint32_t>(fresh[k]))
      return path + " " + names[k] + ": " + std::to_string(mine[k]) + " instead of " +
             std::to_string(fresh[k]);
  }
  for (int i = 0; i < a.ChildCount(); ++i) {
    std::string found =
        FirstDifference(a.GetChild(i), b.GetChild(i), path + "/" + std::to_string(i));
    if (!found.empty())
      return found;
  }
  return {};
}

// A live tree and its description, changed together.
class TRelayoutTree {
public:
  // A root of a fixed size with up to `maxNodes` nodes below it, each with a few properties.
  TRelayoutTree(TChoices& in, int maxNodes) : fIn(in) {
    fSpec.Style[pMinWidth * 16] = 200 + static_cast<float>(in.Below(200));
    fSpec.Style[pMaxWidth * 16] = fSpec.Style[pMinWidth * 16];
    fSpec.Style[pMinHeight * 16] = 100 + static_cast<float>(in.Below(200)) + 0.5f;
    fSpec.Style[pMaxHeight * 16] = fSpec.Style[pMinHeight * 16];
    if (in.Below(2) == 0)
      fSpec.Style[pFlexDirection * 16] = static_cast<float>(in.Below(4));
    for (int i = 0, count = 2 + in.Below(maxNodes - 1); i < count; ++i) {
      std::vector<int> path = PathTo(in.Below(NodeCount()));
      TSpec& parent = SpecAt(path);
      TSpec child;
      for (int p = 0, properties = 1 + in.Below(5); p < properties; ++p) {
        const int key = KeyFor(in);
        child.Style[key] = ValueFor(key / 16, in);
      }
      parent.Children.push_back(std::move(child));
    }
    fRoot = Build(fSpec);
  }

  TFlexBox& Root() { return *fRoot; }
  const TSpec& Spec() const { return fSpec; }
  int NodeCount() const { return Count(fSpec); }

  void Layout() { fRoot->CalculateLayout(); }

  // The live tree against one made afresh from the description and laid out once.
  std::string DifferenceFromFresh() const {
    std::unique_ptr<TFlexBox> fresh = Build(fSpec);
    fresh->CalculateLayout();
    return FirstDifference(*fRoot, *fresh);
  }

  // Sets a property of a node (the root's size stays) in both.
  void Set(int node, int key, std::optional<float> value) {
    std::vector<int> path = PathTo(node);
    TSpec& spec = SpecAt(path);
    if (value)
      spec.Style[key] = *value;
    else
      spec.Style.erase(key);
    Apply(NodeAt(path), key, value);
  }
  std::optional<float> Get(int node, int key) {
    const TSpec& spec = SpecAt(PathTo(node));
    auto it = spec.Style.find(key);
    return it == spec.Style.end() ? std::nullopt : std::optional<float>(it->second);
  }

  // A random node other than the root, and a random change of one of its properties.
  int AnyNode() { return 1 + fIn.Below(NodeCount() - 1); }
  int AnyKey() { return KeyFor(fIn); }
  float AnyValue(int key) { return ValueFor(key / 16, fIn); }

  // Hides a node and shows it again, with a layout in between and after.
  void HideAndShow(int node) {
    const int key = pDisplay * 16;
    const std::optional<float> was = Get(node, key);
    Set(node, key, 1.0f);
    Layout();
    Set(node, key, was);
    Layout();
  }

  // Changes a property, lays out, puts the old value back and lays out again.
  void EditAndUndo(int node, int key, float value) {
    const std::optional<float> was = Get(node, key);
    Set(node, key, value);
    Layout();
    Set(node, key, was);
    Layout();
  }

private:
  static int Count(const TSpec& spec) {
    int n = 1;
    for (const TSpec& child : spec.Children)
      n += Count(child);
    return n;
  }
  // The child indexes that lead to the node of that number in pre-order.
  std::vector<int> PathTo(int number) const {
    std::vector<int> path;
    const TSpec* at = &fSpec;
    while (number > 0) {
      --number;
      for (int i = 0;; ++i) {
        const int size = Count(at->Children[static_cast<std::size_t>(i)]);
        if (number < size) {
          path.push_back(i);
          at = &at->Children[static_cast<std::size_t>(i)];
          break;
        }
        number -= size;
      }
    }
    return path;
  }
  TSpec& SpecAt(const std::vector<int>& path) {
    TSpec* at = &fSpec;
    for (int i : path)
      at = &at->Children[static_cast<std::size_t>(i)];
    return *at;
  }
  TFlexBox& NodeAt(const std::vector<int>& path) {
    TFlexBox* at = fRoot.get();
    for (int i : path)
      at = &at->GetChild(i);
    return *at;
  }

  TChoices& fIn;
  TSpec fSpec;
  std::unique_ptr<TFlexBox> fRoot;
};

} // namespace qev::client::flextest
