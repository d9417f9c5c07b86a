// The base of every widget scripts build windows from: one native control, one layout node, the
// owning container and the interface (window) it belongs to; enabled and visible state, sizes
// and flex properties, one click / double-click / long-click detector for mouse and keys,
// keyboard focus order through the widget tree, a popup menu and a pending announcement.
#pragma once

#include "client/cross_controls/CC.control.interf.h"
#include "client/cross_controls/flexbox.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/controls.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qev::client {

class TContainer;
class TControl;
class TPopupMenu;
class TMenuItemList;
class TControlTimer;

// What a settings parameter that a control displays is told when the control goes.
class TControlParamBinding {
public:
  virtual ~TControlParamBinding() = default;
  virtual void ControlGone(TControl& control) = 0;
};

// What the toolkit asks of the rooms' and games' controls, which it cannot name: game-data
// panels and items are one unit for the focus order; text items share widths.
enum class TControlKind { Plain, GameDataPanel, GameDataItem, TextItem };

class TCustomControl : public TObject {
public:
  explicit TCustomControl(TObject* aOwner);
  ~TCustomControl() override;
  std::u16string ClassName() const override { return u"TCustomControl"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Virtual operations ---
  virtual void UpdateSize() {}
  virtual bool GetFocusable() { return true; }
  virtual void SetFocusable(bool) {}
  virtual int32_t GetfontSize() { return -1; }
  virtual void SetfontSize(int32_t) {}
  virtual double GetWidth();
  virtual double GetHeight();
  virtual bool GetAutosize() { return false; }
  virtual void SetAutosize(bool) {}
  virtual TControlKind Kind() const { return TControlKind::Plain; }

  // --- Native parenting and moving ---
  // The first native parent sticks: later calls change nothing until SetParent(nullptr).
  void SetParent(platform::ui::Control* parent);
  // Moves the control into another container, with a fresh node that keeps its style.
  void SetParent(TContainer* target);

  bool Enabled() const;
  void SetEnabled(bool value);
  bool Visible() const;
  void SetVisible(bool value);

  // Published lengths and flex properties (node values in points; 1e21 reads as unset).
  double CalculatedWidth() const;
  double CalculatedHeight() const;
  void SetWidth(double value);
  void SetHeight(double value);
  double Left() const;
  double Top() const;
  void SetLeft(double value);
  void SetTop(double value);
  int32_t PositionType() const;
  void SetPositionType(int32_t value);
  double FlexGrow() const;
  void SetFlexGrow(double value);
  double FlexShrink() const;
  void SetFlexShrink(double value);
  double FlexBasis() const;
  void SetFlexBasis(double value);
  double MinWidth() const;
  void SetMinWidth(double value);
  double MaxWidth() const;
  void SetMaxWidth(double value);
  double MinHeight() const;
  void SetMinHeight(double value);
  double MaxHeight() const;
  void SetMaxHeight(double value);
  double Margin(TEdge edge) const;
  void SetMargin(TEdge edge, double value);
  int32_t AlignSelf() const;
  void SetAlignSelf(int32_t value);
  int32_t Direction() const;
  void SetDirection(int32_t value);

  TContainer* OwnerContainer() const;
  TCustomControl* Owner() const { return fOwner; }
  void setOwner(TCustomControl* aValue) { fOwner = aValue; }
  bool Initialized() const { return fInitialized; }
  platform::ui::Control* Obj() const { return fObj; }
  TControlInterf* Interf() const { return fInterf; }
  void SetInterf(TControlInterf* interf) { fInterf = interf; }
  TFlexBox* FlexBox() const { return fFlexBox; }
  // Hands over the node the control owns while it is not attached to its owner's node; the
  // control keeps using it where its new holder puts it.
  std::unique_ptr<TFlexBox> TakeOwnNode() { return std::move(fOwnNode); }
  void AdoptNode(std::unique_ptr<TFlexBox> node);
  void ForgetNode() { fFlexBox = nullptr; }

  Variant fData;
  int32_t fFlexOrder = -1;
  int32_t fFlexPriority = -1;

protected:
  void SetObj(platform::ui::Control* obj) { fObj = obj; }
  // One of the native bounds := the value truncated toward zero.
  void SetNativeBound(int platform::ui::Rect::*field, double value);
  // Frees the native control with everything under it.
  void FreeObj();

  bool fInitialized = false;
  TCustomControl* fOwner = nullptr;
  TControlInterf* fInterf = nullptr;

private:
  platform::ui::Control* fObj = nullptr;
  TFlexBox* fFlexBox = nullptr;
  std::unique_ptr<TFlexBox> fOwnNode;
};

class TControl : public TCustomControl {
public:
  TControl(TObject* aOwner, std::u16string aName);
  ~TControl() override;
  std::u16string ClassName() const override { return u"TControl"; }
  bool InheritsFrom(std::u16string_view className) const override;

  const std::u16string& Name() const { return fName; }
  void SetName(std::u16string_view text);

  // --- Virtual operations ---
  virtual void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt);
  virtual void Click();
  virtual void LongClick();
  virtual void DoubleClick();
  virtual void focusNext();
  virtual void focusPrev();
  virtual void setFocus() {}
  virtual void killFocus();
  virtual void setSize(int32_t aWidth, int32_t aHeight);
  virtual bool UpdateBounds();
  // The popup menu's item list; nil without a menu.
  virtual TMenuItemList* Menu();
  virtual void setBounds(double aLeft, double aTop, double aWidth, double aHeight);
  virtual void KeyDown(int& key, int shift);
  virtual void KeyUp(int& key, int shift);
  virtual void clearAnnouncement();
  virtual void SetaccessibilityCaption(const std::u16string&) {}
  virtual int32_t GetColor();
  virtual void SetColor(int32_t) {}
  virtual int32_t GetbackgroundColor();
  virtual void SetbackgroundColor(int32_t) {}
  virtual bool GetFocused() { return false; }
  virtual void SetDescription(const std::u16string&) {}
  virtual void objClick();
  virtual void contextPopup() { LongClick(); }
  void SetonClick(const TScriptEvent& event) {
    onClick = event;
    UpdateEventHooks();
  }
  void SetonStartLongClick(const TScriptEvent& event);
  void SetonDoubleClick(const TScriptEvent& event);
  // Called after a click handler is set: a control whose native events are hooked only while a
  // handler needs them hooks or unhooks them here.
  virtual void UpdateEventHooks() {}

  // --- Click detection ---
  void updateClickTimer(bool need);
  void objMouseDown(bool leftButton);
  void objMouseUp(bool leftButton);
  bool ClickTimerExists() const { return fClickTimer != nullptr; }
  bool ClickTimerRunning() const;
  uint8_t PressCount() const { return fPressCount; }
  bool SkipClick() const { return fSkipClick; }

  // --- Focus order ---
  static TCustomControl* nextFocusable(TCustomControl* c, bool stayInside, bool skipClimb);
  static TCustomControl* prevFocusable(TCustomControl* c, bool stayInside, bool skipClimb);
  static bool IsFocusable(TCustomControl* c);

  // --- Announcements ---
  void startAnnouncementTimer(int32_t milliseconds);
  void stopAnnouncementTimer();
  const std::u16string& PendingAnnouncement() const { return fAnnouncement; }
  void SetPendingAnnouncement(std::u16string text) { fAnnouncement = std::move(text); }

  // The child of the owner container whose native control is `obj`; nil when none.
  TCustomControl* findSiblingByObj(const platform::ui::Control* obj) const;
  void bringToFront();
  // Wires the native control's mouse, key and click events to the detector (or unwires them).
  void HookNativeEvents(bool hook);
  // Makes the popup menu on first use (a widget's Menu calls it).
  void EnsurePopupMenu();
  TPopupMenu* PopupMenu() const { return fMenu.get(); }
  platform::ui::PopupMenu* NativePopupMenu() const { return fNativeMenu.get(); }
  // The pop-up menu of the control whose native control is `native`; nil when it has none.
  static platform::ui::PopupMenu* NativePopupMenuOf(const platform::ui::Control& native);
  // What the context-menu key (or Shift+F10) opens in `form`, as a right click would: the pop-up
  // menu of the focused control, else of the nearest control holding it that has one (a game
  // panel's for its element), else the window's own menu as a pop-up (WindowContextMenu); nil
  // when none has an item to show.
  static platform::ui::PopupMenu* ContextMenuFor(platform::ui::Form& form);
  // The pop-up that shows a window's own menu for the context-menu key.
  static platform::ui::PopupMenu& WindowContextMenu();

  TScriptEvent onClick, onStartLongClick, onDoubleClick, onStopLongClick, onDestroy;
  TControlParamBinding* fConfigParam = nullptr;
  bool fNoClickTimer = false;
  bool fOtherKey = false;
  bool fClickAfterKeys = true;
  bool fKeyboardPress = false;
  bool fArrowNavigation = false;

protected:
  bool ClickAllowed() const { return fClickAfterKeys || !fOtherKey; }
  // A widget whose native control reports a click of its own doing swallows it this way.
  void SetSkipClick(bool value) { fSkipClick = value; }
  bool IsCheckBoxObj() const;
  bool IsButtonObj() const;
  bool ObjEnabled() const;
  bool NeedsClickTimer() const;
  void StartClickTimer();
  void StopClickTimer();
  void RestartClickTimer();
  void ClickTimerFired();
  void RaiseStopLongClick();

private:
  std::u16string fName;
  std::u16string fAnnouncement;
  std::unique_ptr<TPopupMenu> fMenu;
  std::unique_ptr<platform::ui::PopupMenu> fNativeMenu;
  const platform::ui::Control* fMenuNative = nullptr; // the key its menu is found by
  std::unique_ptr<TControlTimer> fClickTimer;
  std::unique_ptr<TControlTimer> fAnnouncementTimer;
  bool fSkipClick = false;
  uint8_t fPressCount = 0;
  // A native click came after the last mouse press (the check box's release then adds none).
  bool fNativeClickSincePress = false;
};

// The detector's press count for a long click in progress.
inline constexpr uint8_t LongClickInProgress = 255;
// The click timer's interval.
inline constexpr int ClickTimerInterval = 300;

// Registers TCustomControl and TControl with the engine (classes, handler, methods, properties).
void RegisterControlScript(THtScriptParser& engine);
// The generic member handler of TCustomControl.
bool CustomControlScriptHandler(THtScriptParser& sender, TObject* instance,
                                const std::u16string& member, TSlot* args, int count,
                                Variant& result);
// The engine calls a member's writer by the member's name followed by "__set": strips that
// suffix from the name and answers whether it was there.
bool StripSetterSuffix(std::u16string& name);

} // namespace qev::client
