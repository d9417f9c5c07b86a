// What the toolkit's controls, containers and menus use of the script-driven interface (window)
// they belong to. The shell's interfaces implement it; the toolkit never names the shell.
#pragma once

#include <cstdint>
#include <string>

namespace qev::platform::ui {
class AtomTable;
class Control;
class Form;
class UiRuntime;
} // namespace qev::platform::ui

namespace qev::client {

class TCustomControl;
class TContainer;
class TCustomMenu;
class TTextManager;

// The main window as menu commands use it: hot keys registered with the display for it under
// global atoms. A registered combination pressed while any window has the keyboard focus, of the
// client or of another program, is reported to the main window, which hands the atom to the
// ApplyHotKey of the menu that registered it.
class THotKeyWindow {
public:
  virtual ~THotKeyWindow() = default;
  virtual platform::ui::AtomTable& Atoms() = 0;
  // False when the combination cannot be had (another program or command holds it, it names no
  // key, the display has no hot keys). Modifiers: Alt 1, Ctrl 2, Shift 4.
  virtual bool RegisterHotKey(uint16_t atom, int modifiers, int virtualKey, TCustomMenu& menu) = 0;
  virtual void UnregisterHotKey(uint16_t atom) = 0;
};

class TControlInterf {
public:
  virtual ~TControlInterf() = default;
  // The UI thread: timers and the queue of deferred work.
  virtual platform::ui::UiRuntime& Ui() = 0;
  // The interface's window; nil before it exists.
  virtual platform::ui::Form* InterfForm() = 0;
  // The native control that hosts the interface's root container.
  virtual platform::ui::Control* FormContainer() = 0;
  // The interface's language view: the text of a key with gender 0, untransliterated.
  virtual std::u16string Translate(const std::u16string& key) = 0;
  // The control that gets the focus when the window is shown.
  virtual TCustomControl* FocusControl() = 0;
  // Makes `control` the focus control without moving the keyboard focus.
  virtual void SetSoftFocusControl(TCustomControl* control) = 0;
  virtual void Announcement(const std::u16string& text, int32_t lifetime, bool interrupt) = 0;
  virtual bool Deactivated() const = 0;
  virtual bool Destroyed() const = 0;
  virtual bool interfInitialized() const = 0;
  // The main window that receives the menu commands' hot keys; nil when there is none.
  virtual THotKeyWindow* HotKeyWindow() = 0;

  // The interface's store of texts, with the client's built-in pages behind it; nil when it has
  // none.
  virtual TTextManager* InterfTexts() { return nullptr; }
  // The ID of the client's language ("en", "ru", ...).
  virtual std::u16string LanguageId() { return u"en"; }
  // Asks the interface's OnCloseQuery handler, `canClose` coming in true; false when there is no
  // handler.
  virtual bool CloseQuery(bool& canClose) {
    (void)canClose;
    return false;
  }
  // The interface's Close, which asks the handler once more unless forced.
  virtual void Close(bool force) { (void)force; }
  // The client is shutting down: nothing waits for slow windows any more.
  virtual bool ClientClosing() const { return false; }
};

// A chat room window: takes the chat panel its container makes.
class TChatPanelOwner {
public:
  virtual ~TChatPanelOwner() = default;
  virtual void SetChatPanel(TContainer& panel) = 0;
};

// A game-data panel: refreshed from its data item.
class TGameDataPanel {
public:
  virtual ~TGameDataPanel() = default;
  virtual void Update(bool aStartAnimation) = 0;
};

} // namespace qev::client
