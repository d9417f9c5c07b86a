// Native controls by kind, with the semantics of the platform's own controls: a tree of
// controls under a form, bounds, enabled and visible states, z-order, tab stops (Tab order is
// creation order), focus and the active control, text, colour and font size, and mouse, key,
// click, change and paint events. The layer lays nothing out: bounds come from the caller.
#pragma once

#include "platform/ui/accessibility.h"
#include "platform/ui/backend.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/menus.h"
#include "platform/ui/shortcuts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform::ui {

enum class ControlKind {
  Form, HostLayout, StaticText, PushButton, CheckBox, Image, PaintBox, Edit, DatePicker,
  TrackBar, ComboBox, ListView, ListBox, ScrollBox, ProgressBar, StatusBar,
};

// The class identity a screen reader and a window search see.
std::string_view ClassNameOf(ControlKind kind);
// The role a control of the kind starts with.
int DefaultRoleOf(ControlKind kind);

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

enum class KeyPhase { Down, Up };
// Where the characters of a key-down come from: Translated, the form types them itself as the
// simulated system's keyboard (US layout) gives them (tests and code that feed keys alone);
// Separate, a display with a text input of its own gives them through Form::Type.
enum class KeyText { Translated, Separate };
enum class MouseAction { Down, Up, Move };

struct MouseEvent {
  MouseAction action;
  int x, y;
};

// Virtual-key codes the controls react to.
inline constexpr int VkTab = 0x09, VkReturn = 0x0D, VkEscape = 0x1B, VkSpace = 0x20,
                     VkUp = 0x26, VkDown = 0x28;
inline constexpr int VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25,
                     VkRight = 0x27, VkF4 = 0x73;
// The modifier keys themselves (either side).
inline constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;

class Form;

class Control {
public:
  Control(Form& form, Control* parent, ControlKind kind);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return fKind; }
  std::string_view ClassName() const { return ClassNameOf(fKind); }
  Form& OwnerForm() const { return fForm; }
  Control* Parent() const { return fParent; }
  // Children in z-order: the last is on top.
  const std::vector<Control*>& Children() const { return fChildren; }
  // Moves the control under another parent (on top of its new siblings); null takes it out of
  // every parent.
  void SetParent(Control* parent);

  Rect Bounds() const { return fBounds; }
  void SetBounds(Rect bounds);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool enabled);
  bool Visible() const { return fVisible; }
  void SetVisible(bool visible);
  // Visible and enabled, with every parent.
  bool Showing() const;
  bool TabStop() const { return fTabStop; }
  void SetTabStop(bool tabStop) { fTabStop = tabStop; }
  void BringToFront();
  // BringToFront of each of these children in turn, in one step.
  void BringChildrenToFront(const std::vector<Control*>& children);

  const std::string& Text() const { return fText; }
  void SetText(std::string text);
  std::uint32_t Color() const { return fColor; }
  void SetColor(std::uint32_t rgb);
  int FontSize() const { return fFontSize; }
  void SetFontSize(int size);

  // Takes the keyboard focus when the control can (showing, a tab stop or a form).
  bool SetFocus();
  bool Focused() const;

  AccessibleProperties& Accessible() { return fAccessible; }
  const AccessibleProperties& Accessible() const { return fAccessible; }
  void SetAccName(std::string name, Announce announce);
  void SetAccDescription(std::string description, Announce announce);
  void SetAccValue(std::string value);
  void SetAccRole(int role);
  void SetLiveSetting(LiveSetting live);
  // A live region's text changed: screen readers speak it.
  void RaiseLiveRegionChanged();
  // Raises the event as the system's notification does, whatever changed before: the log gets
  // the text the event carries (the description or the value; the spoken name for name, focus
  // and live-region events).
  void NotifyAccEvent(AccEventKind kind);
  // The name a screen reader speaks: the accessible name, else the text.
  std::string SpokenName() const;
  // Tells the form's window that something of the control changed (the kinds call it for their
  // own state; the control's own setters call it themselves).
  void Invalidate(ControlChange change = ControlChange::State);

  // Events. A key handler may change the key; setting it to 0 swallows it.
  std::function<void(Control&, int& key, KeyPhase phase)> OnKey;
  // A character typed for the control (Form::Type), before the kind's own use of it (Char); the
  // handler may change it, and setting it to 0 swallows it.
  std::function<void(Control&, char32_t& ch)> OnTyped;
  std::function<void(Control&, const MouseEvent&)> OnMouse;
  std::function<void(Control&)> OnClick;
  std::function<void(Control&)> OnChange;
  std::function<void(Control&)> OnPaint;

  // The platform's click of the control (a button's press, a check box's toggle).
  virtual void Click();
  // A key reached the control after its handler; the kind's own behaviour.
  virtual void DefaultKey(int key, KeyPhase phase);
  // A character the user typed for the control (after the key that typed it, where a key did):
  // the kind's own use of it. Control characters come as keys, never this way.
  virtual void Char(char32_t ch);
  // True when the control takes `key` itself before the form's own keys (Tab, Enter, Escape)
  // see it, as an open drop-down list takes Enter and Escape.
  virtual bool WantsKey(int) const { return false; }
  // The control has just got the keyboard focus.
  virtual void FocusEntered() {}
  // Mouse coordinates are in the parent's client area, as the bounds are.
  void Mouse(const MouseEvent& event);

protected:
  void Changed();
  // After the bounds changed (the platform's move and size messages).
  virtual void BoundsChanged(Rect) {}
  // The kind's own reaction to the mouse, after OnMouse.
  virtual void DefaultMouse(const MouseEvent& event);

private:
  Form& fForm;
  Control* fParent;
  ControlKind fKind;
  std::vector<Control*> fChildren;
  Rect fBounds;
  bool fEnabled = true;
  bool fVisible = true;
  bool fTabStop;
  std::string fText;
  std::uint32_t fColor = 0xFFFFFF;
  int fFontSize = DefaultFontSize;
  AccessibleProperties fAccessible;
};

class PushButton : public Control {
public:
  PushButton(Form& form, Control* parent) : Control(form, parent, ControlKind::PushButton) {}
  bool Default = false; // Enter anywhere in the form presses it
  bool Cancel = false;  // Escape anywhere in the form presses it
  void DefaultKey(int key, KeyPhase phase) override;
};

class CheckBox : public Control {
public:
  CheckBox(Form& form, Control* parent) : Control(form, parent, ControlKind::CheckBox) {}
  bool Checked() const { return fChecked; }
  // Setting the state from code raises no click.
  void SetChecked(bool checked);
  // As the platform's automatic check box: the state inverts first, then the click is told.
  void Click() override;
  void DefaultKey(int key, KeyPhase phase) override;

private:
  bool fChecked = false;
};

enum class TextAlignment { Left, Center, Right };

// A static text: its alignment, and the control it labels (its focus control), which a click on
// the text would focus; the link goes when either of the two is destroyed.
class StaticText : public Control {
public:
  StaticText(Form& form, Control* parent) : Control(form, parent, ControlKind::StaticText) {}
  TextAlignment Alignment = TextAlignment::Left;
  // The text's colour; the control's colour is the background.
  std::uint32_t FontColor = 0x000000;
  // The platform's own sizing to the text; the toolkit measures itself and switches it off.
  bool AutoSize = true;
  // The text breaks between words onto as many lines as the control's width needs.
  bool WordWrap = false;
  Control* FocusControl() const { return fFocusControl; }
  void SetFocusControl(Control* control);

private:
  friend class Form;
  Control* fFocusControl = nullptr;
};

// A top-level window: owns its controls, knows the focus and the active control, walks the Tab
// order, presses its default and cancel buttons and keeps the accessibility log.
class Form : public Control {
public:
  Form();
  ~Form() override;

  // Makes a control of type T (a Control with a (Form&, Control*) constructor) under `parent`.
  template <typename T = Control, typename... Args> T& Add(Control& parent, Args&&... args);
  Control& AddControl(Control& parent, ControlKind kind);

  Control* FocusedControl() const { return fFocused; }
  Control* ActiveControl() const { return fFocused; }
  // No control has the focus any more (the form keeps it).
  void ClearActiveControl() { fFocused = nullptr; }
  // Tab and Shift+Tab: the next or previous showing tab stop in creation order, wrapping.
  void FocusNext(bool backwards = false);
  // The same from `from` rather than from the focused control: a control whose parts take the
  // focus (a game panel's elements, which are no tab stops) leaves as its own tab stop would.
  void FocusNextFrom(const Control& from, bool backwards = false);
  // A key for the focused control, with the modifiers held (ScShift, ScCtrl, ScAlt, and the
  // KsLeft/KsRight sides where the display tells them; without, the left keys): the
  // shortcuts of the menu bar and the action list first, then the control's handler, then the
  // form's keys (Tab, Enter, Escape), then the control's own behaviour. True when the key was
  // taken before the control's own behaviour (a shortcut, a handler that swallowed it, the form's
  // Tab, Enter or Escape): the characters the key types are then dropped.
  bool Key(int key, KeyPhase phase, int modifiers = 0, KeyText text = KeyText::Translated);
  // Characters the system's text input made, for the focused control: a key's as the keyboard
  // layout gives them (dead keys composed), an input method's commit, what a braille display or an
  // on-screen keyboard sends. Control characters are left out: they come as keys.
  void Type(std::u32string_view text);

  // Frees a control of the form with every control under it.
  void Destroy(Control& control);

  // The reading order of the window's texts (a right-to-left language's): the display mirrors the
  // window's layout and screen readers are told the texts' direction.
  bool RightToLeft() const { return fRightToLeft; }
  void SetRightToLeft(bool rightToLeft);

  // The platform's key preview: the form's own OnKey sees each key after the menu and action
  // shortcuts and before the focused control's handler; zeroing the key swallows it.
  bool KeyPreview = false;
  // Asked with the focused control (or the form) before the form handles a dialog key itself:
  // Tab, Enter, Escape, the arrows, Home and End (the platform's dialog manager moves the focus
  // or presses the default and cancel buttons). True leaves the key to the control, which then
  // gets it as any other key.
  std::function<bool(Form&, Control& focused, int key)> OnDialogKey;
  static bool IsDialogKey(int key);

  MenuItem& MainMenu() { return fMainMenu; }
  Action& AddAction(Action action);
  void RemoveAction(const Action& action);

  AccessibilityLog& Log() { return fLog; }
  // Logs the event and raises it on the form's window, where a screen reader hears it.
  void RaiseAccEvent(AccEvent event);

  // The form's window on the display (null on the headless backend). The form's controls are
  // there whether or not the window is shown.
  FormPeer* Peer() const { return fPeer.get(); }
  // Maps the window and activates it; hides it again.
  void ShowWindow();
  void HideWindow();
  // The user asks the window to close (its system menu, the window manager); without a handler
  // the window is hidden.
  std::function<void(Form&)> OnCloseRequest;
  bool WindowShown() const { return fPeer != nullptr && fPeer->Shown(); }
  const std::vector<Control*>& CreationOrder() const { return fCreationOrder; }
  // The modifiers (ScShift, ScCtrl, ScAlt) held with the key being handled.
  int KeyModifiers() const { return fKeyModifiers; }
  // Which of them, left or right (KsLeftShift ... KsRightAlt), with the key being handled.
  int KeySides() const { return fKeySides; }

private:
  void FocusAfter(const Control* from, bool backwards);
  friend class Control;
  friend class StaticText;
  void Focus(Control* control);
  void Forget(Control* control);
  bool HandleKey(int key, KeyPhase phase, int modifiers);
  Control& Adopt(std::unique_ptr<Control> control);

  std::vector<std::unique_ptr<Control>> fOwned;
  std::vector<Control*> fCreationOrder;
  Control* fFocused = nullptr;
  MenuItem fMainMenu;
  std::vector<std::unique_ptr<Action>> fActions;
  AccessibilityLog fLog;
  int fKeyModifiers = 0;
  int fKeySides = 0;
  bool fRightToLeft = false;
  // Static texts with a focus control: the links a destroyed control takes with it.
  std::vector<StaticText*> fLabelLinks;
  std::unique_ptr<FormPeer> fPeer;
};

template <typename T, typename... Args> T& Form::Add(Control& parent, Args&&... args) {
  auto made = std::make_unique<T>(*this, &parent, std::forward<Args>(args)...);
  T& result = *made;
  Adopt(std::move(made));
  return result;
}

} // namespace qev::platform::ui
