// The flex layout node that every widget owns: one shared layout configuration, the value
// conventions scripts see (1e21 for an unset length), the tree with its ownership rules and the
// computed boxes read back by the containers. The layout algorithm is Yoga's; this binding checks
// every precondition first and raises its own error, so that the library never aborts the host.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct YGNode;

namespace qev::client {

enum class TFlexDirection { Column, ColumnReverse, Row, RowReverse };
enum class TAlign { Auto, FlexStart, Center, FlexEnd, Stretch, Baseline, SpaceBetween, SpaceAround };
enum class TJustify { FlexStart, Center, FlexEnd, SpaceBetween, SpaceAround, SpaceEvenly };
enum class TWrap { NoWrap, Wrap, WrapReverse };
enum class TPositionType { Relative, Absolute };
enum class TDirection { Inherit, LTR, RTL };
enum class TDisplay { Flex, None };
enum class TOverflow { Visible, Hidden, Scroll };
enum class TEdge { Left, Top, Right, Bottom, Start, Stop, Horizontal, Vertical, All };
enum class TUnit { Undefined, Point, Percent, Auto };

struct TValue {
  float FValue = 0;
  TUnit FUnits = TUnit::Undefined;
};

// What scripts read for an unset length (the float with bits 0x6258D727).
inline constexpr float FlexUndefined = 1e21f;
// A length of this magnitude or more, written anywhere, means unset.
inline constexpr float FlexUndefinedThreshold = 1e9f;

// A broken precondition of a tree operation or of a value handed to the binding.
class EFlexBoxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The error texts, as scripts and logs see them.
inline constexpr const char* FlexErrorChildHasOwner =
    "Child already has a owner, it must be removed first.";
inline constexpr const char* FlexErrorMeasuredParent =
    "Cannot add child: Nodes with measure functions cannot have children.";
inline constexpr const char* FlexErrorAssertion = "Assertion failure";

class TFlexBox {
public:
  // A new root node with the shared configuration's defaults and no layout.
  static std::unique_ptr<TFlexBox> Create();
  TFlexBox();
  // Frees the whole subtree. Only a root is destroyed directly: a child belongs to its parent
  // and goes through Delete or Remove.
  ~TFlexBox();
  TFlexBox(const TFlexBox&) = delete;
  TFlexBox& operator=(const TFlexBox&) = delete;

  // --- The tree ---
  TFlexBox* Parent() const { return fParent; }
  int ChildCount() const { return static_cast<int>(fChildren.size()); }
  TFlexBox& GetChild(int index) const;
  int IndexOf(const TFlexBox* child) const;
  // The node takes `child` over; on an error `child` is left as it was.
  TFlexBox& Add(std::unique_ptr<TFlexBox>&& child);
  TFlexBox& Insert(int index, std::unique_ptr<TFlexBox>&& child);
  // Detaches and frees the child at `index` with its whole subtree.
  void Delete(int index);
  // Delete(IndexOf(child)); nothing when the child is not there.
  void Remove(const TFlexBox* child);
  // Moves this node to the end of its parent's children.
  void bringToFront();
  // The same for several children at once, in the given order: as bringToFront of each in turn.
  void MoveChildrenToEnd(const std::vector<TFlexBox*>& children);
  void Clear();
  // Copies every style property of `source`; marks dirty only when something differs.
  void CopyStyle(const TFlexBox& source);

  // --- Layout ---
  // Lays out this node's subtree as a root, with undefined available size and the node's own
  // direction (Inherit counts as LTR). Whatever was laid out and changed before, the boxes are
  // those of the same tree made afresh (see flexbox.cpp for what that takes of the core).
  void CalculateLayout();
  // The box of the last layout, in whole pixels, left and top relative to the parent's box.
  float LayoutLeft() const;
  float LayoutTop() const;
  float LayoutWidth() const;
  float LayoutHeight() const;
  bool IsDirty() const;
  bool HasNewLayout = false;

  // --- Style: enumerations ---
  TFlexDirection GetFlexDirection() const;
  void SetFlexDirection(TFlexDirection value);
  TWrap GetFlexWrap() const;
  void SetFlexWrap(TWrap value);
  TJustify GetJustifyContent() const;
  void SetJustifyContent(TJustify value);
  TAlign GetAlignItems() const;
  void SetAlignItems(TAlign value);
  TAlign GetAlignContent() const;
  void SetAlignContent(TAlign value);
  TAlign GetAlignSelf() const;
  void SetAlignSelf(TAlign value);
  TPositionType GetPositionType() const;
  void SetPositionType(TPositionType value);
  TDisplay GetDisplay() const;
  void SetDisplay(TDisplay value);
  TDirection GetDirection() const;
  void SetDirection(TDirection value);
  TOverflow GetOverflow() const;
  void SetOverflow(TOverflow value);

  // --- Style: numbers and lengths (1e21 reads as unset; 1e9 or more writes unset) ---
  float GetFlex() const;
  void SetFlex(float value);
  float GetFlexGrow() const;
  void SetFlexGrow(float value);
  float GetFlexShrink() const;
  void SetFlexShrink(float value);
  float GetFlexBasis() const;
  void SetFlexBasis(float value);
  TValue GetFlexBasisValue() const;
  float GetWidth() const;
  void SetWidth(float value);
  float GetHeight() const;
  void SetHeight(float value);
  float GetMinWidth() const;
  void SetMinWidth(float value);
  float GetMaxWidth() const;
  void SetMaxWidth(float value);
  float GetMinHeight() const;
  void SetMinHeight(float value);
  float GetMaxHeight() const;
  void SetMaxHeight(float value);
  float GetMargin(TEdge edge) const;
  void SetMargin(TEdge edge, float value);
  float GetPadding(TEdge edge) const;
  void SetPadding(TEdge edge, float value);
  float GetPosition(TEdge edge) const;
  void SetPosition(TEdge edge, float value);

private:
  struct Box {
    float left, top, width, height;
    bool operator==(const Box&) const = default;
  };
  // What the last rounding started from: the node's unrounded box from the layout core and its
  // absolute offsets. The same box at the same offsets rounds to the same pixels.
  struct RoundingMemo {
    float absoluteLeft = 0, absoluteTop = 0;
    Box unrounded{};
    bool valid = false;
  };
  void CheckNotAncestor(const TFlexBox& child) const;
  void RoundToPixels(float absoluteLeft, float absoluteTop);
  void DirtyPartsLaidOutAlone();
  bool HoldsOwnFlexBasis() const;
  void ClearLayouts();
  // The justify the core gets: the node's own, but flex-start where the core's arithmetic fails.
  void GiveCoreJustify();
  void GiveCoreJustifyBelow();

  YGNode* fNode;
  // The layout as the containers read it: the core's, rounded to whole pixels. The core itself
  // keeps its unrounded values, which its caches and later layouts build on.
  Box fLayout;
  RoundingMemo fRounding;
  TFlexBox* fParent = nullptr;
  std::vector<std::unique_ptr<TFlexBox>> fChildren;
  TJustify fJustify = TJustify::FlexStart;
  bool fMoving = false; // marked while MoveChildrenToEnd runs
  bool fLaidOutAlone = false;     // laid out as a root since its parent's last layout
  bool fPartLaidOutAlone = false; // a node below was, since this one's last layout
};

} // namespace qev::client
