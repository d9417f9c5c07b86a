// The container: children with their nodes, detaching and freeing them, display and refresh
// orders, and the layout pass that places every native control of a window.
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/funcs.h"

#include "client/cross_controls/qevcontrols.h"
#include "client/scripter/htscriptparse.errors.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qev::client {

// Keeps the controls of a window as a tree and turns it into native positions. The child list and
// the flex nodes are changed together when a child is inserted, detached or reordered. The child
// list exists only on demand: a null fChildren means no children. Script orders are first stored
// as numbers in the children; Realign applies the flex order, updateExPanels the priority. Realign
// then measures the tree, computes the layout and places the native controls, repeating the last
// two steps while a control does not accept its bounds.
TContainer::TContainer(TObject* aOwner, std::u16string aName)
    : TControl(aOwner, std::move(aName)) {}

TContainer::~TContainer() {
  // Must come before Clear, while the controls known to the animation manager still exist.
  StopAnimations();
  // The tree goes with its container.
  Clear();
}

bool TContainer::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TContainer") || TControl::InheritsFrom(className);
}

int TContainer::indexOf(const TCustomControl* control) const {
  if (!fChildren)
    return -1;
  const auto it = std::find(fChildren->begin(), fChildren->end(), control);
  return it == fChildren->end() ? -1 : static_cast<int>(it - fChildren->begin());
}

void TContainer::addChild(TCustomControl& control) {
  insertChild(Count(), control);
}

// The index is clamped, so with three children -5 inserts at 0 and 9 at 3, the end. The node goes
// in before the list entry: if the flex box refuses it, the exception leaves the list without the
// control. A control that has no node of its own to give gets a list entry only.
void TContainer::insertChild(int index, TCustomControl& control) {
  if (!fChildren)
    fChildren = std::make_unique<std::vector<TCustomControl*>>();
  const int at = std::clamp(index, 0, Count());
  if (std::unique_ptr<TFlexBox> node = control.TakeOwnNode()) {
    try {
      FlexBox()->Insert(at, std::move(node));
    } catch (...) {
      control.AdoptNode(std::move(node)); // refused: the control keeps its node
      throw;
    }
  }
  fChildren->insert(fChildren->begin() + at, &control);
}

// Searches direct children only, and the first match wins. The key is trimmed and lowered but
// Name() is compared as it stands, so names must be stored in that form.
TControl* TContainer::find(std::u16string_view name) const {
  if (!fChildren)
    return nullptr;
  const std::u16string key = LowerName(TrimStr(std::u16string(name)));
  for (TCustomControl* child : *fChildren)
    if (auto* control = dynamic_cast<TControl*>(child); control && control->Name() == key)
      return control;
  return nullptr;
}

// Detaches the control without destroying it; whoever calls this is responsible for it afterwards.
// A control that is not a child is ignored.
void TContainer::Delete(TCustomControl* control) {
  if (!fChildren || !control)
    return;
  const auto it = std::find(fChildren->begin(), fChildren->end(), control);
  if (it == fChildren->end())
    return;
  // A node that hangs under another parent is not this container's to remove.
  if (TFlexBox* node = control->FlexBox(); node && node->Parent() == FlexBox())
    FlexBox()->Remove(node);
  control->ForgetNode();
  if (fAnimationManager)
    fAnimationManager->RemoveControl(*control);
  fChildren->erase(it);
  // The list disappears with its last child, so a loop that leads here must test fChildren again,
  // as Clear does.
  if (fChildren->empty())
    fChildren.reset();
}

// Works from the back and empties nested containers before destroying them. The loop condition
// reads fChildren anew each time because destroying a child can reset it.
void TContainer::Clear() {
  if (!fChildren)
    return;
  while (fChildren && !fChildren->empty()) {
    TCustomControl* child = fChildren->back();
    if (auto* box = dynamic_cast<TContainer*>(child))
      box->Clear();
    if (fAnimationManager)
      fAnimationManager->RemoveControl(*child);
    const size_t before = fChildren->size();
    // The container owns its children: the child's destruction takes it out of the list.
    std::unique_ptr<TCustomControl> gone(child);
    gone.reset();
    // Covers a child whose destructor left the list alone. If three children have already become
    // two, a second pop would drop a living sibling without destroying it.
    if (fChildren && fChildren->size() == before && fChildren->back() == child)
      fChildren->pop_back();
  }
  fChildren.reset();
}

void TContainer::UpdateSize() {
  TControl::UpdateSize();
  for (int i = 0; i < Count(); ++i)
    Child(i)->UpdateSize();
}

// A negative value means no order was given and sorts behind the rest: -1, 2, 0 become 0, 2, -1.
// The member pointer lets flex order and flex priority share this rule.
std::vector<TCustomControl*> TContainer::SortedByOrder(std::vector<TCustomControl*> list,
                                                       int32_t TCustomControl::*field) {
  auto key = [field](const TCustomControl* c) {
    const int32_t v = c->*field;
    return v < 0 ? INT32_MAX : v;
  };
  // The order of the exchange sort that scripts rely on, without its repeated scans: a stable
  // sort gives the same result, equal values in their order.
  std::stable_sort(list.begin(), list.end(),
                   [&](const TCustomControl* a, const TCustomControl* b) { return key(a) < key(b); });
  return list;
}

void TContainer::applyFlexOrder() {
  if (!fChildren)
    return;
  std::vector<TCustomControl*> work = *fChildren;
  for (TCustomControl* child : work)
    if (auto* box = dynamic_cast<TContainer*>(child))
      box->applyFlexOrder();
  const std::vector<TCustomControl*> sorted =
      SortedByOrder(std::move(work), &TCustomControl::fFlexOrder);
  // Skips the part that is already in place. If A B C D should become A C B D, first stops at 1,
  // and moving C, B, D to the end in turn gives the wanted order.
  size_t first = 0;
  while (first < sorted.size() && (*fChildren)[first] == sorted[first])
    ++first;
  if (first == sorted.size())
    return;
  // Every child from the first out of place on goes to the end in sorted order, as
  // bringChildToFront would take each in turn: list, nodes and native windows in one step each.
  std::vector<TFlexBox*> nodes;
  std::vector<platform::ui::Control*> windows;
  for (size_t i = first; i < sorted.size(); ++i) {
    TCustomControl* child = sorted[i];
    // Nodes and windows are tested separately, since either may be missing or belong to another
    // parent.
    if (TFlexBox* node = child->FlexBox(); node && node->Parent() == FlexBox())
      nodes.push_back(node);
    if (Obj() && child->Obj() && child->Obj()->Parent() == Obj())
      windows.push_back(child->Obj());
  }
  FlexBox()->MoveChildrenToEnd(nodes);
  if (Obj())
    Obj()->BringChildrenToFront(windows);
  *fChildren = sorted;
}

// The front is the end of the list, so a control that is already last needs no work.
void TContainer::bringChildToFront(TCustomControl* control) {
  const int index = indexOf(control);
  if (index < 0 || index == Count() - 1)
    return;
  fChildren->erase(fChildren->begin() + index);
  fChildren->push_back(control);
  if (TFlexBox* node = control->FlexBox(); node && node->Parent() == FlexBox())
    node->bringToFront();
  if (Obj() && control->Obj())
    control->Obj()->BringToFront();
}

std::vector<TCustomControl*> TContainer::ListFrom(const std::vector<Variant>& items) const {
  std::vector<TCustomControl*> list;
  for (const Variant& item : items) {
    TCustomControl* found = nullptr;
    const TVarType t = item.Type();
    if (t == varObject) {
      // Booleans are kept out of the handle branch, so that true is not taken for handle 1.
      found = dynamic_cast<TCustomControl*>(item.AsObject());
    } else if (item.IsOrdinal() && t != varBoolean) {
      // An integer is an object's handle; a value outside the handles names no object.
      const int64_t handle = item.AsInt64();
      // The range is tested before the cast: 4294967297 would shrink to 1 and name a different
      // object.
      if (handle > 0 && handle <= UINT32_MAX)
        found = dynamic_cast<TCustomControl*>(ObjectOfHandle(static_cast<uint32_t>(handle)));
    } else if (item.IsString()) {
      found = find(item.ToText());
    }
    // Anything that is not a direct child is dropped without an error, and the later entries move
    // up.
    if (found && indexOf(found) >= 0)
      list.push_back(found);
  }
  return list;
}

// The position in the list becomes the child's value, and unlisted children get -1, so each call
// replaces the former order. For children A, B, C the list C, A gives C 0, A 1 and B -1. A control
// listed twice keeps its first position.
void TContainer::ApplyList(const std::vector<Variant>& items, int32_t TCustomControl::*field) {
  if (!fChildren)
    return;
  const std::vector<TCustomControl*> list = ListFrom(items);
  for (TCustomControl* child : *fChildren) {
    const auto it = std::find(list.begin(), list.end(), child);
    child->*field = it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
  }
}

void TContainer::setFlexOrderList(const std::vector<Variant>& items) {
  ApplyList(items, &TCustomControl::fFlexOrder);
}

void TContainer::setFlexPriorityList(const std::vector<Variant>& items) {
  ApplyList(items, &TCustomControl::fFlexPriority);
}

bool IsLayoutHost(const platform::ui::Control* control) {
  return dynamic_cast<const TQevControl*>(control) != nullptr ||
         (control && control->Kind() == platform::ui::ControlKind::HostLayout);
}

// A nested container is laid out in its owner's native control, one without an owner in the form's
// container. The result can be null, so Realign tests it before reading its bounds.
platform::ui::Control* TContainer::LayoutHost() const {
  if (fOwner)
    return fOwner->Obj();
  return fInterf ? fInterf->FormContainer() : nullptr;
}

// Goes depth first: the children are placed before the bounds of the box itself. The first false
// from UpdateBounds ends the whole walk, and Realign starts again from the top after a new
// calculation. A node that is no TControl counts as placed.
bool TContainer::placeChildren(TCustomControl& node) {
  if (auto* box = dynamic_cast<TContainer*>(&node)) {
    for (int i = 0; i < box->Count(); ++i) {
      TCustomControl* child = box->Child(i);
      child->SetParent(box->Obj());
      if (!placeChildren(*child))
        return false;
    }
  }
  auto* control = dynamic_cast<TControl*>(&node);
  return control ? control->UpdateBounds() : true;
}

// The order of steps matters: sorting arranges the nodes and UpdateSize measures them, and the
// calculation needs both.
void TContainer::Realign() {
  applyFlexOrder();
  UpdateSize();
  platform::ui::Control* host = LayoutHost();
  float w = 50, h = 50;
  const bool scrollBox = Obj() && Obj()->Kind() == platform::ui::ControlKind::ScrollBox;
  // A container that neither sizes itself nor scrolls is fixed to its layout host by equal minimum
  // and maximum sizes. Otherwise only the minimum of 50 by 50 is set here and the maximum stays as
  // it was.
  if (!GetAutosize() && !scrollBox && host && IsLayoutHost(host)) {
    const auto* own = dynamic_cast<const TQevLayout*>(Obj());
    const int border = own ? own->InnerBorder() : 0;
    // The border counts on both sides: a host 300 wide with an inner border of 2 leaves 296.
    w = static_cast<float>(host->Bounds().width - 2 * border);
    h = static_cast<float>(host->Bounds().height - 2 * border);
    FlexBox()->SetMaxWidth(w);
    FlexBox()->SetMaxHeight(h);
  }
  FlexBox()->SetMinWidth(w);
  FlexBox()->SetMinHeight(h);
  FlexBox()->CalculateLayout();
  SetParent(host);
  // Each failed placement costs one new calculation. If the limit were 2, the third failure in a
  // row would raise the error, which keeps a layout that never settles from looping forever.
  for (int pass = 0; !placeChildren(*this); ++pass) {
    if (pass >= MaxExtraLayoutPasses)
      // The native host window is named after its container.
      RaiseScriptError(ControlLocationError + (Obj() ? Name() : std::u16string()));
    FlexBox()->CalculateLayout();
  }
}

// A panel that is itself a container is added and then searched too, so nested panels follow the
// one around them.
void TContainer::CollectExPanels(std::vector<TCustomControl*>& out) const {
  for (int i = 0; i < Count(); ++i) {
    TCustomControl* child = Child(i);
    if (child->Kind() == TControlKind::GameDataPanel)
      out.push_back(child);
    if (auto* box = dynamic_cast<TContainer*>(child))
      box->CollectExPanels(out);
  }
}

// Panels are gathered from the whole tree before sorting, so a priority counts across nested
// containers and not just among siblings. Panels without a priority are updated last.
void TContainer::updateExPanels() {
  if (!fChildren)
    return;
  std::vector<TCustomControl*> panels;
  CollectExPanels(panels);
  for (TCustomControl* panel : SortedByOrder(std::move(panels), &TCustomControl::fFlexPriority))
    if (auto* refresh = dynamic_cast<TGameDataPanel*>(panel))
      refresh->Update(false);
}

// Looks for data panels whose first child is a text item and widens that item, never narrowing it.
// Whole parts are compared: 79.9 is widened to 80, while 80.2 is left alone for 80.9. Equal
// minimum and maximum fix the width, and a panel treated this way is not searched further.
void TContainer::alignExItemWidths(TContainer& container, double width) {
  for (int i = 0; i < container.Count(); ++i) {
    TCustomControl* child = container.Child(i);
    auto* box = dynamic_cast<TContainer*>(child);
    if (child->Kind() == TControlKind::GameDataPanel && box && box->Count() > 0 &&
        box->Child(0)->Kind() == TControlKind::TextItem &&
        std::trunc(box->Child(0)->MinWidth()) < std::trunc(width)) {
      box->Child(0)->SetMinWidth(width);
      box->Child(0)->SetMaxWidth(width);
      continue;
    }
    if (box)
      alignExItemWidths(*box, width);
  }
}

void TContainer::StopAnimations() {
  if (fAnimationManager)
    fAnimationManager->StopAll();
}

} // namespace qev::client
