// The control that holds other controls: its children in order with their layout nodes under its
// own, the flex layout on demand (Realign) with the placing of every native control, display and
// refresh orders, and the script constants of the layout properties.
#pragma once

#include "client/cross_controls/CC.control.h"
#include "client/scripter/htscriptparse.args.h"

#include <functional>
#include <map>

#include <string>
#include <vector>

namespace qev::client {

// What a container asks of its animation manager (built with the animations).
class TContainerAnimations {
public:
  virtual ~TContainerAnimations() = default;
  virtual void RemoveControl(TCustomControl& control) = 0;
  // Stops the animations and ends their thread unless it is ending already.
  virtual void StopAll() = 0;
};

// The most layout calculations Realign makes after its first when placements keep failing.
inline constexpr int MaxExtraLayoutPasses = 100;
inline constexpr const char16_t* ControlLocationError = u"Control location error: ";

class TContainer : public TControl {
public:
  TContainer(TObject* aOwner, std::u16string aName);
  ~TContainer() override;
  std::u16string ClassName() const override { return u"TContainer"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Virtual operations added after the control's ---
  virtual void Clear();
  virtual void Realign();
  void UpdateSize() override;

  // --- Children ---
  int Count() const { return fChildren ? static_cast<int>(fChildren->size()) : 0; }
  bool HasChildList() const { return fChildren != nullptr; }
  TCustomControl* Child(int index) const { return (*fChildren)[static_cast<size_t>(index)]; }
  int indexOf(const TCustomControl* control) const;
  // The container takes the control over: it frees it in Clear and with itself.
  void addChild(TCustomControl& control);
  void insertChild(int index, TCustomControl& control);
  TControl* find(std::u16string_view name) const;
  // Detaches a child without freeing it; its node is freed.
  void Delete(TCustomControl* control);

  // --- Order and layout ---
  void applyFlexOrder();
  void bringChildToFront(TCustomControl* control);
  // Items: object references (values or handles) of children and names of children.
  void setFlexOrderList(const std::vector<Variant>& items);
  void setFlexPriorityList(const std::vector<Variant>& items);
  // Places every native control of the subtree under `node`, the node itself last; false when
  // one asks for another layout pass.
  static bool placeChildren(TCustomControl& node);
  void updateExPanels();
  static void alignExItemWidths(TContainer& container, double width);
  // The native host Realign lays the container out in.
  platform::ui::Control* LayoutHost() const;

  // --- Animations ---
  void SetAnimationManager(TContainerAnimations* manager) { fAnimationManager = manager; }
  TContainerAnimations* AnimationManager() const { return fAnimationManager; }
  void StopAnimations();
  void ClearAnimationManager() { fAnimationManager = nullptr; }

  // The children whose flex value is read through `field`, sorted so that negative values come
  // last and equal values keep their order.
  static std::vector<TCustomControl*> SortedByOrder(std::vector<TCustomControl*> list,
                                                    int32_t TCustomControl::*field);

private:
  std::vector<TCustomControl*> ListFrom(const std::vector<Variant>& items) const;
  void ApplyList(const std::vector<Variant>& items, int32_t TCustomControl::*field);
  void CollectExPanels(std::vector<TCustomControl*>& out) const;

  std::unique_ptr<std::vector<TCustomControl*>> fChildren;
  TContainerAnimations* fAnimationManager = nullptr;
};

// The panels' native class: a container whose host is one is laid out at the host's inner size.
bool IsLayoutHost(const platform::ui::Control* control);

// A factory that the container's member handler answers (addtextedit, addcombobox, ...): it
// gets the arguments of the longest form it knows, the last ones of a longer call.
struct THandlerFactory {
  int LongestForm = 0;
  std::function<Variant(TContainer& owner, const TScriptArgs& args)> Make;
};
// By lower-case member name; the widgets add theirs at start-up.
using THandlerFactories = std::map<std::u16string, THandlerFactory>;

// Registers the four layout enumerations, TContainer with its handler and methods.
void RegisterContainerScript(THtScriptParser& engine, THandlerFactories factories = {});
bool ContainerScriptHandler(THtScriptParser& sender, TObject* instance,
                            const std::u16string& member, TSlot* args, int count,
                            Variant& result, const THandlerFactories& factories = {});

// What the filling rules of the list factories need of a list widget.
class TFillableList {
public:
  virtual ~TFillableList() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void AddItem(const std::u16string& text) = 0;
  virtual void SetItemIndex(int index) = 0;
};
// When the item index is set: before the update closes (combo box) or after (lists).
enum class TIndexAt { BeforeEndUpdate, AfterEndUpdate };
// The filling of the list factories: nothing (and no item index) without items; otherwise each
// item as text, translated when `translate` is given, and the item index (0 for a negative one).
void FillItems(TFillableList& list, const std::vector<Variant>& items, int itemIndex,
               const std::function<std::u16string(const std::u16string&)>& translate,
               TIndexAt indexAt);

} // namespace qev::client
