// The flex layout node over Yoga's core. Yoga aborts the process on a broken precondition, so
// every operation checks its own first and raises EFlexBoxError with nothing changed; a fatal
// message that still reaches Yoga's logger becomes the same error instead of an abort.
#include "client/cross_controls/flexbox.h"

#include <yoga/YGNode.h>
#include <yoga/Yoga.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace qev::client {

namespace {

// Yoga calls this for every message; a fatal one would be followed by abort(), which the throw
// replaces. Other levels are debugging output nobody reads.
int ReportYogaMessage(YGConfigRef, YGNodeRef, YGLogLevel level, const char*, va_list) {
  if (level == YGLogLevelFatal) {
    throw EFlexBoxError(FlexErrorAssertion);
  }
  return 0;
}

// Whole pixels: the scale of the client's layout.
constexpr float PointScaleFactor = 1.0f;

// The one configuration of every node: web defaults, no experiments, and whole-pixel rounding,
// which the binding does itself (RoundToPixels), so the configuration tells the core not to.
// The core reads the scale factor for nothing else but measure functions, which no node has.
YGConfigRef SharedConfig() {
  static const YGConfigRef config = [] {
    const YGConfigRef made = YGConfigNew();
    YGConfigSetUseWebDefaults(made, true);
    YGConfigSetPointScaleFactor(made, 0.0f);
    YGConfigSetLogger(made, ReportYogaMessage);
    return made;
  }();
  return config;
}

void Require(bool condition, const char* error = FlexErrorAssertion) {
  if (!condition) {
    throw EFlexBoxError(error);
  }
}

// Values from scripts may be any ordinal: one outside the enumeration never reaches Yoga.
template <typename E> auto Checked(E value, E last) {
  const auto ordinal = static_cast<int>(value);
  Require(ordinal >= 0 && ordinal <= static_cast<int>(last));
  return ordinal;
}

YGEdge ToEdge(TEdge edge) {
  return static_cast<YGEdge>(Checked(edge, TEdge::All));
}

// What a setter hands Yoga: NaN and anything of magnitude 1e9 or more is unset.
float ToStored(float value) {
  return std::isnan(value) || std::fabs(value) >= FlexUndefinedThreshold ? YGUndefined : value;
}

// What a getter gives: the point value, or 1e21 for an unset or automatic length.
float ToScript(YGValue value) {
  return value.unit == YGUnitPoint && !YGFloatIsUndefined(value.value) ? value.value
                                                                        : FlexUndefined;
}

float ToScript(float value) {
  return YGFloatIsUndefined(value) ? FlexUndefined : value;
}

} // namespace

std::unique_ptr<TFlexBox> TFlexBox::Create() {
  return std::make_unique<TFlexBox>();
}

TFlexBox::TFlexBox()
    : fNode(YGNodeNewWithConfig(SharedConfig())),
      fLayout{YGNodeLayoutGetLeft(fNode), YGNodeLayoutGetTop(fNode), YGNodeLayoutGetWidth(fNode),
              YGNodeLayoutGetHeight(fNode)} {}

TFlexBox::~TFlexBox() {
  Clear();
  YGNodeFree(fNode);
}

TFlexBox& TFlexBox::GetChild(int index) const {
  Require(index >= 0 && index < ChildCount());
  return *fChildren[static_cast<std::size_t>(index)];
}

int TFlexBox::IndexOf(const TFlexBox* child) const {
  for (std::size_t i = 0; i < fChildren.size(); ++i) {
    if (fChildren[i].get() == child) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TFlexBox& TFlexBox::Add(std::unique_ptr<TFlexBox>&& child) {
  return Insert(ChildCount(), std::move(child));
}

void TFlexBox::CheckNotAncestor(const TFlexBox& child) const {
  // A node put under itself or under one of its own descendants would make a cycle that the
  // layout pass recurses through without end and that nobody could free.
  for (const TFlexBox* node = this; node != nullptr; node = node->fParent) {
    Require(node != &child);
  }
}

TFlexBox& TFlexBox::Insert(int index, std::unique_ptr<TFlexBox>&& child) {
  Require(child != nullptr);
  Require(child->fParent == nullptr, FlexErrorChildHasOwner);
  Require(YGNodeGetMeasureFunc(fNode) == nullptr, FlexErrorMeasuredParent);
  Require(index >= 0 && index <= ChildCount());
  CheckNotAncestor(*child);
  YGNodeInsertChild(fNode, child->fNode, static_cast<std::uint32_t>(index));
  child->fParent = this;
  TFlexBox& inserted = *child;
  fChildren.insert(fChildren.begin() + index, std::move(child));
  return inserted;
}

void TFlexBox::Delete(int index) {
  Require(index >= 0 && index < ChildCount());
  std::unique_ptr<TFlexBox> child = std::move(fChildren[static_cast<std::size_t>(index)]);
  fChildren.erase(fChildren.begin() + index);
  YGNodeRemoveChild(fNode, child->fNode);
  child->fParent = nullptr; // Yoga has marked this node dirty
}

void TFlexBox::Remove(const TFlexBox* child) {
  const int index = IndexOf(child);
  if (index >= 0) {
    Delete(index);
  }
}

void TFlexBox::bringToFront() {
  Require(fParent != nullptr);
  TFlexBox& parent = *fParent;
  const int index = parent.IndexOf(this);
  std::unique_ptr<TFlexBox> self = std::move(parent.fChildren[static_cast<std::size_t>(index)]);
  parent.fChildren.erase(parent.fChildren.begin() + index);
  YGNodeRemoveChild(parent.fNode, fNode);
  YGNodeInsertChild(parent.fNode, fNode, static_cast<std::uint32_t>(parent.ChildCount()));
  parent.fChildren.push_back(std::move(self));
}

void TFlexBox::MoveChildrenToEnd(const std::vector<TFlexBox*>& children) {
  if (children.empty())
    return;
  auto unmark = [&] {
    for (TFlexBox* child : children)
      if (child != nullptr && child->fParent == this)
        child->fMoving = false;
  };
  for (TFlexBox* child : children) {
    if (child == nullptr || child->fParent != this || child->fMoving) {
      unmark();
      Require(false);
    }
    child->fMoving = true;
  }
  std::vector<std::unique_ptr<TFlexBox>> order;
  order.reserve(fChildren.size());
  YGVector nodes;
  nodes.reserve(fChildren.size());
  for (auto& child : fChildren) {
    if (child->fMoving) {
      (void)child.release(); // owned again below, in the order given
      continue;
    }
    nodes.push_back(child->fNode);
    order.push_back(std::move(child));
  }
  // The moved nodes keep their cached measures, which do not depend on their place among the
  // siblings; the parent is laid out again, so the layout is the one of one move at a time.
  for (TFlexBox* child : children) {
    child->fMoving = false;
    nodes.push_back(child->fNode);
    order.emplace_back(child);
  }
  fChildren = std::move(order);
  fNode->setChildren(nodes);
  fNode->markDirtyAndPropogate();
}

void TFlexBox::Clear() {
  while (!fChildren.empty()) {
    Delete(ChildCount() - 1);
  }
}

void TFlexBox::CopyStyle(const TFlexBox& source) {
  YGNodeCopyStyle(fNode, source.fNode);
  fJustify = source.fJustify;
  GiveCoreJustify();
}

void TFlexBox::CalculateLayout() {
  const TDirection own = GetDirection();
  const YGDirection direction = own == TDirection::RTL ? YGDirectionRTL : YGDirectionLTR;
  // The core places a root only when it laid the tree out again; when it found nothing to do it
  // leaves the position alone (and puts the root's unrounded size back, which the rounding below
  // turns into the pixels it had).
  const float left = YGNodeLayoutGetLeft(fNode);
  fNode->setLayoutPosition(YGUndefined, YGEdgeLeft);
  DirtyPartsLaidOutAlone();
  // The core keeps the flex basis it computed for each node from one layout to the next and takes
  // it up again for a node with a basis of its own. What it kept depends on the layouts before:
  // a basis measured from the content while the parent's size was still open stays, and hiding a
  // subtree clears every basis in it to 0, which then reads as computed (after a hide and show
  // about half of such trees came out different). A tree that holds a node with a basis of its
  // own is therefore laid out from a cleared state, as the same tree made afresh would be; in any
  // other tree the core computes every basis anew and its caches may stay.
  if (HoldsOwnFlexBasis()) {
    ClearLayouts();
  }
  GiveCoreJustifyBelow();
  YGNodeCalculateLayout(fNode, YGUndefined, YGUndefined, direction);
  if (YGFloatIsUndefined(YGNodeLayoutGetLeft(fNode))) {
    fNode->setLayoutPosition(left, YGEdgeLeft);
  }
  RoundToPixels(0, 0);
  // A node laid out on its own (a container doing its part) now holds the layout of a root. Its
  // ancestors' caches do not know of it: a layout of the whole that found them still good would
  // keep that layout inside the tree. The next layout of an ancestor lays the part out again.
  if (fParent != nullptr) {
    fLaidOutAlone = true;
    for (TFlexBox* ancestor = fParent; ancestor != nullptr; ancestor = ancestor->fParent) {
      ancestor->fPartLaidOutAlone = true;
    }
  }
  HasNewLayout = true;
}

void TFlexBox::DirtyPartsLaidOutAlone() {
  if (!fPartLaidOutAlone) {
    return;
  }
  fPartLaidOutAlone = false;
  for (const auto& child : fChildren) {
    if (child->fLaidOutAlone) {
      child->fLaidOutAlone = false;
      child->fNode->markDirtyAndPropogate();
    }
    child->DirtyPartsLaidOutAlone();
  }
}

bool TFlexBox::HoldsOwnFlexBasis() const {
  if (YGNodeStyleGetFlexBasis(fNode).unit == YGUnitPoint) {
    return true;
  }
  for (const auto& child : fChildren) {
    if (child->HoldsOwnFlexBasis()) {
      return true;
    }
  }
  return false;
}

void TFlexBox::ClearLayouts() {
  fNode->setLayout(gYGNodeLayoutDefaults);
  for (const auto& child : fChildren) {
    child->ClearLayouts();
  }
}

namespace {

// The core's rounding of one node, step for step (YGRoundToPixelGrid in Yoga.cpp): the position
// relative to the parent rounds on its own, the size is the distance between the rounded
// absolute edges, so that neighbours never overlap or leave gaps.
bool HasFraction(float size) {
  const float fraction = fmodf(size * PointScaleFactor, 1.0f);
  return !YGFloatsEqual(fraction, 0) && !YGFloatsEqual(fraction, 1.0f);
}

} // namespace

void TFlexBox::RoundToPixels(float absoluteLeft, float absoluteTop) {
  // The core would round in place, writing whole pixels over the values its caches and its next
  // layouts build on: a subtree a later layout does not reach keeps rounded positions, which the
  // next rounding takes as fractional ones, so boxes drift by a pixel with each edit and undo.
  // Here the core keeps its own values and the rounded ones are the binding's. A box is rounded
  // from the unrounded box and the unrounded absolute offsets, exactly as the core rounds a
  // fresh layout; a subtree whose root the layout did not reach (no new layout, the same box at
  // the same offsets) holds no new layout below it either and keeps its pixels.
  const bool laidOut = YGNodeGetHasNewLayout(fNode);
  const Box in{YGNodeLayoutGetLeft(fNode), YGNodeLayoutGetTop(fNode), YGNodeLayoutGetWidth(fNode),
               YGNodeLayoutGetHeight(fNode)};
  if (!laidOut && fRounding.valid && fRounding.absoluteLeft == absoluteLeft &&
      fRounding.absoluteTop == absoluteTop && fRounding.unrounded == in) {
    return;
  }
  const bool text = YGNodeGetNodeType(fNode) == YGNodeTypeText;
  const float left = absoluteLeft + in.left;
  const float top = absoluteTop + in.top;
  const bool fractionalWidth = HasFraction(in.width);
  const bool fractionalHeight = HasFraction(in.height);
  fLayout = Box{
      YGRoundValueToPixelGrid(in.left, PointScaleFactor, false, text),
      YGRoundValueToPixelGrid(in.top, PointScaleFactor, false, text),
      YGRoundValueToPixelGrid(left + in.width, PointScaleFactor, text && fractionalWidth,
                              text && !fractionalWidth) -
          YGRoundValueToPixelGrid(left, PointScaleFactor, false, text),
      YGRoundValueToPixelGrid(top + in.height, PointScaleFactor, text && fractionalHeight,
                              text && !fractionalHeight) -
          YGRoundValueToPixelGrid(top, PointScaleFactor, false, text)};
  YGNodeSetHasNewLayout(fNode, false);
  for (const auto& child : fChildren) {
    child->RoundToPixels(left, top);
  }
  fRounding = {absoluteLeft, absoluteTop, in, true};
}

float TFlexBox::LayoutLeft() const {
  return fLayout.left;
}
float TFlexBox::LayoutTop() const {
  return fLayout.top;
}
float TFlexBox::LayoutWidth() const {
  return fLayout.width;
}
float TFlexBox::LayoutHeight() const {
  return fLayout.height;
}
bool TFlexBox::IsDirty() const {
  return YGNodeIsDirty(fNode);
}

#define QEV_FLEX_ENUM(Name, Type, Last, YgType)                                                    \
  Type TFlexBox::Get##Name() const {                                                               \
    return static_cast<Type>(YGNodeStyleGet##Name(fNode));                                         \
  }                                                                                                \
  void TFlexBox::Set##Name(Type value) {                                                           \
    YGNodeStyleSet##Name(fNode, static_cast<YgType>(Checked(value, Type::Last)));                  \
  }

QEV_FLEX_ENUM(FlexDirection, TFlexDirection, RowReverse, YGFlexDirection)
QEV_FLEX_ENUM(FlexWrap, TWrap, WrapReverse, YGWrap)
QEV_FLEX_ENUM(AlignItems, TAlign, SpaceAround, YGAlign)
QEV_FLEX_ENUM(AlignContent, TAlign, SpaceAround, YGAlign)
QEV_FLEX_ENUM(AlignSelf, TAlign, SpaceAround, YGAlign)
QEV_FLEX_ENUM(PositionType, TPositionType, Absolute, YGPositionType)
QEV_FLEX_ENUM(Display, TDisplay, None, YGDisplay)
QEV_FLEX_ENUM(Direction, TDirection, RTL, YGDirection)
QEV_FLEX_ENUM(Overflow, TOverflow, Scroll, YGOverflow)
#undef QEV_FLEX_ENUM

TJustify TFlexBox::GetJustifyContent() const {
  return fJustify;
}
void TFlexBox::SetJustifyContent(TJustify value) {
  fJustify = static_cast<TJustify>(Checked(value, TJustify::SpaceEvenly));
  GiveCoreJustify();
}

void TFlexBox::GiveCoreJustify() {
  // Space around items that are all out of the flow (absolute or hidden) is space around none:
  // the core divides the free space by their number, 0, and the box and everything after it
  // come out NaN. Without items in the flow there is nothing to distribute, and flex-start lays
  // out the same as any justify would.
  bool inFlow = false;
  for (const auto& child : fChildren) {
    inFlow = inFlow || (child->GetPositionType() == TPositionType::Relative &&
                        child->GetDisplay() == TDisplay::Flex);
  }
  const TJustify core =
      fJustify == TJustify::SpaceAround && !inFlow ? TJustify::FlexStart : fJustify;
  if (static_cast<TJustify>(YGNodeStyleGetJustifyContent(fNode)) != core) {
    YGNodeStyleSetJustifyContent(fNode, static_cast<YGJustify>(core));
  }
}

void TFlexBox::GiveCoreJustifyBelow() {
  GiveCoreJustify();
  for (const auto& child : fChildren) {
    child->GiveCoreJustifyBelow();
  }
}

float TFlexBox::GetFlex() const {
  return ToScript(YGNodeStyleGetFlex(fNode));
}
void TFlexBox::SetFlex(float value) {
  YGNodeStyleSetFlex(fNode, ToStored(value));
}

float TFlexBox::GetFlexGrow() const {
  return YGNodeStyleGetFlexGrow(fNode); // Yoga's own default for an unset value: 0
}
void TFlexBox::SetFlexGrow(float value) {
  YGNodeStyleSetFlexGrow(fNode, ToStored(value));
}

float TFlexBox::GetFlexShrink() const {
  return YGNodeStyleGetFlexShrink(fNode); // with web defaults: 1 when unset
}
void TFlexBox::SetFlexShrink(float value) {
  YGNodeStyleSetFlexShrink(fNode, ToStored(value));
}

float TFlexBox::GetFlexBasis() const {
  return ToScript(YGNodeStyleGetFlexBasis(fNode));
}
void TFlexBox::SetFlexBasis(float value) {
  const float stored = ToStored(value);
  if (YGFloatIsUndefined(stored)) {
    YGNodeStyleSetFlexBasisAuto(fNode);
    return;
  }
  YGNodeStyleSetFlexBasis(fNode, stored);
}
TValue TFlexBox::GetFlexBasisValue() const {
  const YGValue value = YGNodeStyleGetFlexBasis(fNode);
  return {ToScript(value), static_cast<TUnit>(value.unit)};
}

#define QEV_FLEX_LENGTH(Name)                                                                      \
  float TFlexBox::Get##Name() const {                                                              \
    return ToScript(YGNodeStyleGet##Name(fNode));                                                  \
  }                                                                                                \
  void TFlexBox::Set##Name(float value) {                                                          \
    YGNodeStyleSet##Name(fNode, ToStored(value));                                                  \
  }

QEV_FLEX_LENGTH(Width)
QEV_FLEX_LENGTH(Height)
QEV_FLEX_LENGTH(MinWidth)
QEV_FLEX_LENGTH(MaxWidth)
QEV_FLEX_LENGTH(MinHeight)
QEV_FLEX_LENGTH(MaxHeight)
#undef QEV_FLEX_LENGTH

#define QEV_FLEX_EDGE(Name)                                                                        \
  float TFlexBox::Get##Name(TEdge edge) const {                                                    \
    return ToScript(YGNodeStyleGet##Name(fNode, ToEdge(edge)));                                    \
  }                                                                                                \
  void TFlexBox::Set##Name(TEdge edge, float value) {                                              \
    YGNodeStyleSet##Name(fNode, ToEdge(edge), ToStored(value));                                    \
  }

QEV_FLEX_EDGE(Margin)
QEV_FLEX_EDGE(Padding)
QEV_FLEX_EDGE(Position)
#undef QEV_FLEX_EDGE

} // namespace qev::client
