// Every window of the client: a top-level form of the UI layer that carries one script-driven
// interface, two hidden live-region texts through which announcements reach screen readers, a
// menu bar and an action list, and the keyboard rules that let the interface's shortcuts and the
// toolkit's own key handling win over the form's dialog keys. Closing a window closes its
// interface; the last window of the client to go brings the main window back.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/win.h"

#include <string>
#include <vector>

namespace qev::client {

class TCustomControl;
class TShellInterface;

// What becomes of a window after its close handler ran.
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

class TMirelForm : public platform::ui::Form, public platform::ui::ModalForm, public TObject {
public:
  // `isMainForm`: the client's main window, which makes its live regions in its own creation.
  explicit TMirelForm(TObject* aOwner = nullptr, bool isMainForm = false);
  ~TMirelForm() override;
  std::u16string ClassName() const override { return u"TMirelForm"; }

  // --- Virtual operations, in the order the windows above override them ---
  // The control that hosts the interface; nil here.
  virtual platform::ui::Control* Container() { return nullptr; }
  virtual void FormActivate();
  virtual void FormDeactivate() { fActivated = false; }
  virtual void setInterf(TShellInterface* aValue) { fInterf = aValue; }
  // Around a script run of the interface.
  virtual void BeginFormUpdate() {}
  virtual void EndFormUpdate() {}
  // Lays out the form's own panels.
  virtual void Realign() {}

  // --- Event handlers ---
  virtual void FormClose(TCloseAction& action);
  virtual void FormCloseQuery(bool& canClose);
  virtual void FormHide();
  virtual void FormShow() {}
  // Key preview: a key that is not a modifier alone goes to the interface's shortcut handler
  // first; one it takes is cleared.
  // Enter on a check box presses the default button; Escape closes a window whose EscapeCloses
  // holds.
  void FormKeyDown(int& key, int modifiers);
  // The release of an Enter that pressed the default button from a check box is the form's.
  void FormKeyUp(int& key);
  // Escape that nothing else took (no menu item, no script, no cancel button) closes the window:
  // a script dialog's has no other way out by the keyboard.
  void SetEscapeCloses(bool value) { fEscapeCloses = value; }
  void FormResize();
  // A shortcut held by the pop-up menu of the focused list, list box, layout host, button or
  // combo box is that menu's: true when it took the key.
  bool formShortCut(int shortCut);
  // The context-menu key's work: the focused control's pop-up menu shown beside it; false when
  // the control has none.
  bool ShowFocusedPopupMenu();
  // The form's dialog keys: true leaves the key to the focused control.
  bool CMDialogKey(platform::ui::Control& focused, int key);

  // --- The window ---
  // Shows the window in front of the others and activates it.
  void Show();
  void Hide();
  // The close a user asks for (Alt+F4, the close button): the close query, then the close
  // handler and its action.
  void Close();
  // Frees the window once the message being handled has returned.
  void Release();
  // The system activated or deactivated the window.
  void Activate();
  void Caption(const std::u16string& text);
  std::u16string Caption() const;
  // The window system's window behind the form: it takes the keys the system sends it and is
  // what the system brings to the front. Made when the form is first shown, with its caption;
  // under the system's own display, the form's window there.
  platform::Hwnd WindowHandle() const { return fWindow; }

  // --- Fields ---
  platform::ui::StaticText& accessibilityPolite() { return *fPolite; }
  platform::ui::StaticText& accessibilityAssertive() { return *fAssertive; }
  TShellInterface* Interf() const { return fInterf; }
  bool Showing() const { return fShowing; }
  bool Activated() const { return fActivated; }
  TCustomControl* FirstControl() const { return fFirstControl; }
  // Also moves the keyboard focus to that control's native window.
  void SetFirstControl(TCustomControl* aValue);
  void setSoftFirstControl(TCustomControl* aValue) { fFirstControl = aValue; }
  std::vector<TObject*>& ListWebBrowserCollection() { return fListWebBrowserCollection; }
  TObject* Owner() const { return fOwner; }
  // The form the system activated last, of all the client's windows; nil when none is active.
  static TMirelForm* ActiveForm();
  bool IsMainForm() const;

protected:
  void BoundsChanged(platform::ui::Rect old) override;
  void MakeLiveRegions();
  bool fShowing = false;

private:
  friend void FreeLeftForms();
  friend void KeyboardBackAfterBox(TMirelForm* owner);
  platform::LResult WindowMessage(std::uint32_t message, platform::WParam wParam);
  void EnsureWindow();
  // Off the screen: the window system's window and the display's.
  void HideWindows();
  // The enabled default (else cancel) button on the screen; nil for none.
  platform::ui::PushButton* ShowingButton(bool isDefault) const;

  TObject* fOwner;
  int fOldWidth = 0;
  int fOldHeight = 0;
  TCustomControl* fFirstControl = nullptr;
  std::vector<TObject*> fListWebBrowserCollection;
  bool fActivated = false;
  TShellInterface* fInterf = nullptr;
  platform::ui::StaticText* fPolite = nullptr;
  platform::ui::StaticText* fAssertive = nullptr;
  platform::Hwnd fWindow = nullptr;
  // fWindow is the display's, which the form's peer owns.
  bool fDisplayWindow = false;
  bool fReleased = false;
  // The form that was active when this one became active: it is active again when this one goes
  // while active (a dialog closed), as the system gives the window the user came from back.
  TMirelForm* fActivatedFrom = nullptr;
  void ActivateFormCameFrom();
  bool fEnterReleaseTaken = false;
  bool fEscapeCloses = false;
};

// A message box closed: the keyboard goes back to the box's window when it shows, else to the
// main window when it shows. Where no window manager runs nothing gives it back, and the user's
// keys would reach no window of the client (a box over a window that never showed, or that went).
void KeyboardBackAfterBox(TMirelForm* owner);

// Frees every window that is left when the client's start ends (one whose release was still
// queued, or one nothing closed).
void FreeLeftForms();

// Reads a Boolean of the application settings; `fallback` without them.
bool AppSetting(std::u16string_view section, std::u16string_view name, bool fallback);

} // namespace qev::client
