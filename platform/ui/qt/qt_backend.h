// The Qt 6 Widgets display backend of the native-control layer: each form is a top-level QWidget
// that shows the form's cairo picture and feeds the user's keys and clicks to the form, each
// control is an accessible object that Qt's AT-SPI bridge hands to screen readers, and the Qt
// event loop shares the UI thread with the simulated window system (one loop per thread).
#pragma once

#include "platform/clipboard.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/win_sim.h"

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QApplication;
class QAccessibleInterface;
class QAction;
class QMenu;
class QMenuBar;

// For functions that Qt hands objects of any of its modules: its web engine is built without
// run-time type information, so the sanitizer's type check of member calls cannot tell those
// objects' types and would end the process over a sound call.
#if defined(__clang__)
#define QEV_TAKES_ANY_QT_OBJECT __attribute__((no_sanitize("vptr")))
#else
#define QEV_TAKES_ANY_QT_OBJECT
#endif

namespace qev::platform::ui::qt {

class QtBackend;
class FormWindow;
class X11HotKeys;

// The peer of one form: its window and the accessible objects of its controls.
class QtFormPeer final : public FormPeer {
public:
  QtFormPeer(QtBackend& backend, Form& form);
  ~QtFormPeer() override;

  void ControlChanged(Control& control, ControlChange change) override;
  void AccessibleEvent(const AccEvent& event) override;
  void SetShown(bool shown) override;
  bool Shown() const override;
  std::uintptr_t NativeHandle() const override;
  void InjectKey(int key, bool down, int modifiers) override;
  void InjectTypedKey(int key, int modifiers, std::u32string_view text) override;
  void InjectText(std::u32string_view text) override;
  void InjectMouse(int x, int y, bool down) override;
  std::string DumpAccessibleTree() override;

  Form& GetForm() { return fForm; }
  FormWindow& Window() { return *fWindow; }
  // The accessible object of a control, made on first use; null for a control that is gone.
  QAccessibleInterface* AccessibleOf(const Control& control);
  // The accessible object of a row (list view, list box, combo box item) of a control.
  QAccessibleInterface* AccessibleOfRow(const Control& control, int row);
  // Where the control lies in the window's client area.
  Rect ClientRectOf(const Control& control) const;
  // The showing control that a point of the client area hits (the form when no other).
  Control& ControlAt(int x, int y);
  // How many accessible objects are alive now (the tree's consistency checks read it).
  std::size_t AccessibleCount() const { return fAccessibles.size(); }
  // Every control's drawn area of the last paint, in client coordinates, by control.
  const std::map<const Control*, Rect>& PaintedAreas() const { return fPainted; }
  void RecordPainted(std::map<const Control*, Rect> areas) { fPainted = std::move(areas); }
  // A native widget that stands in a control's place (a web page's view): kept over the
  // control's area, shown while the control and its parents are visible, and read by screen
  // readers as the control's child. The widget stays its maker's.
  void Embed(const Control& control, QWidget* widget);
  QWidget* EmbeddedIn(const Control& control) const;
  void SyncEmbedded();
  // Tells screen readers of the focused control once the window is active.
  void ReportFocus();
  // A menu gave the keyboard back: the focus is told again once the loop has served the
  // menu's end, and then what its command announced.
  void RetellFocusLater();
  // Tells readers `text` now, as the window's notification.
  void Announce(const QString& text);
  // Moves the focus on when no showing, enabled control has it; whether it moved.
  bool EnsureFocus();
  void CheckFocusLater();
  // Builds the window's menu bar again when the form's menu changed since it was built.
  void SyncMenu();
  // The window became the active one.
  void Activated();
  // Makes the window the active one, with the keyboard, as showing it does.
  void TakeKeyboard();

private:
  void ForgetAccessible(const Control& control);
  // Frees the accessible objects of a control's rows from `from` on.
  void ForgetRows(const Control* control, int from);
  void PruneRowsLater();
  void HoldAnnouncement(const QString& text);
  void ForgetOldestAnnouncement();
  void TextChanged(const Control& control, QAccessibleInterface* accessible);
  void CaretOrSelectionMoved(const Control& control, QAccessibleInterface* accessible,
                             AccEventKind kind);
  void SelectionMoved(const Control& control, int row, QAccessibleInterface* current);
  void TakeKeyboardWithoutWindowManager(WId window);
  void SyncGeometry();

  QtBackend& fBackend;
  Form& fForm;
  std::unique_ptr<FormWindow> fWindow;
  std::map<const Control*, unsigned> fAccessibles;          // control -> accessible id
  std::map<std::pair<const Control*, int>, unsigned> fRows; // (control, row) -> accessible id
  std::map<const Control*, Rect> fPainted;
  std::map<const Control*, QPointer<QWidget>> fEmbedded;
  std::string fMenuSignature;
  // The notifications of the last announcements (accessible ids), the newest last.
  std::deque<unsigned> fAnnouncements;
  // What the program announced while the window was hidden (its screen changing under it, as a
  // room's window does when a game starts): readers hear nothing of a hidden window, so these
  // are told once it shows again, in their order.
  std::vector<QString> fHeldAnnouncements;
  // What a menu's command announced ("Press Escape again to give up"), told after the focus
  // the menu gives back: told before it, the reader cut it off with the focus.
  std::vector<QString> fAfterMenuAnnouncements;
  bool fFocusRetellPending = false;
  bool fFocusCheckPending = false;
  bool fRowPrunePending = false;
  // The text each edit showed at its last report, to tell what a change put in or took out.
  std::map<const Control*, QString> fEditTexts;
  // The row each list and combo box last told readers it had chosen.
  std::map<const Control*, int> fChosenRows;
  // Whether each control was enabled and visible when readers were last told of its state.
  std::map<const Control*, std::pair<bool, bool>> fToldStates;
};

// The form's top-level window.
class FormWindow final : public QWidget {
public:
  explicit FormWindow(QtFormPeer& peer);
  QtFormPeer& Peer() { return fPeer; }
  // Schedules one repaint of the whole window.
  void Dirty();
  QMenuBar* MenuBar() const { return fMenuBar; }
  void SetMenuBar(QMenuBar* bar);
  // The height of the menu bar above the form's client area.
  int ClientTop() const;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  // Watches the window's own window-system window (see the definition).
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Hands the key to the form; whether the form took it.
  bool KeyEvent(QKeyEvent* event, KeyPhase phase);
  // Starts the walk of the menu bar with the keyboard at its first entry.
  void EnterMenuBar();
  void MouseEvent(QMouseEvent* event, MouseAction action);

  QtFormPeer& fPeer;
  QMenuBar* fMenuBar = nullptr;
  // Alt, or F10 that the window did not take, went down with no other key since: its release
  // starts the menu bar's walk.
  bool fMenuKeyAlone = false;
  bool fStartingWalk = false;
};

// The display's clipboard, which other programs share. Qt's clipboard belongs to the GUI thread:
// asked from another thread it answers as a busy clipboard does.
class QtClipboard final : public Clipboard {
public:
  bool SetText(std::string_view text) override;
  std::optional<std::string> Text() override;
};

// The backend: the application object, the loop shared with the window system, the accessible
// objects' factory.
class QtBackend final : public QObject,
                        public UiBackend,
                        public NativeEventLoop,
                        public QAccessible::ActivationObserver {
public:
  QtBackend();
  ~QtBackend() override;

  // QAccessible::ActivationObserver: the bridge to screen readers is up (or down again).
  void accessibilityActiveChanged(bool active) override;

  // UiBackend
  std::string_view Name() const override { return "qt"; }
  std::unique_ptr<FormPeer> CreateFormPeer(Form& form) override;
  void ServeWindowSystem(WindowSystem& windows) override;
  std::optional<std::string> BrowseForFolder(Form* owner, std::string_view title,
                                             std::string_view start) override;
  WebEngines* Engines() override;
  Rect WorkArea() override;
  void Beep() override;
  void ShowPopupMenu(PopupMenu& menu, int x, int y) override;
  std::unique_ptr<HotKeyGrabber> CreateHotKeyGrabber(Form& window, HotKeyPressed pressed) override;

  // NativeEventLoop
  void ProcessNativeEvents() override;
  void WaitForNativeEvents(std::optional<Duration> within) override;
  void MessagesWaiting() override;
  void WindowSystemGone(SimWindowSystem& system) override;

  std::optional<int> ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                                    unsigned type) override;

  void PeerMade(QtFormPeer* peer) { fPeers.push_back(peer); }
  void PeerGone(QtFormPeer* peer);
  // The peers are kept in the order their windows were last active, the latest last.
  void PeerActivated(QtFormPeer* peer);
  // The shown window active last before `leaving`'s (which is leaving), or null.
  QtFormPeer* PreviouslyActive(const QtFormPeer* leaving) const;
  // The peer whose window this is, or null.
  QtFormPeer* PeerOfWindow(const QObject* window) const;
  std::size_t PeerCount() const { return fPeers.size(); }
  // Runs the item chosen in a menu; what it announces is told after the focus that the menu
  // gives back (see QtFormPeer::AccessibleEvent).
  void RunMenuCommand(MenuItem& item);
  bool RunningMenuCommand() const { return fRunningMenuCommand; }

protected:
  bool event(QEvent* event) override;

private:
  void ServeSimulated();
  void ArmSimulatedTimer();
  // Readers that come late (a reader started, or restarted, after the windows opened; the
  // bridge up after the first window showed): each is told the focus of the active window again
  // once it listens for events.
  void ListenForReaders();
  void TellReadersTheFocus();

  std::unique_ptr<QApplication> fOwnApplication;
  SimWindowSystem* fSim = nullptr;
  std::vector<QtFormPeer*> fPeers;
  QTimer fWaitTimer;
  QTimer fSimTimer;
  std::atomic<bool> fPumpPosted{false};
  // The window system is calling us (its own loop handles its messages then).
  int fSimCalling = 0;
  std::unique_ptr<WebEngines> fEngines;
  QtClipboard fClipboard;
  bool fClipboardInstalled = false;
  // Runs once the loop has served what a reader's registration brought (the bridge's own update
  // of what to send comes first).
  QTimer fReaderTimer;
  bool fListeningForReaders = false;
  bool fRunningMenuCommand = false;
  // Made at the first hot key of a form, where the display is an X server.
  std::unique_ptr<X11HotKeys> fHotKeys;
};

QtBackend* RunningBackend();

// One item's action: its caption and keys as readers hear them; `chosen` gets the item's place
// below the menu's root when it is chosen. The action keeps the place, not the item, which the
// program may free or replace while the display shows its menu.
void SetUpMenuAction(QAction& action, const MenuItem& item, MenuPlace place,
                     const std::function<void(const MenuPlace&)>& chosen);
// The visible items below `item` (at `path` below the menu's root) as actions of `menu`,
// submenus nested: each named by its caption, with its keys as the action's shortcut; the place
// of the item chosen goes to `chosen`.
void FillMenu(QMenu& menu, const MenuItem& item, const std::vector<int>& path,
              const std::function<void(const MenuPlace&)>& chosen);

// Qt key codes to the platform's virtual keys (0 for a key without one); a key whose symbol
// names none (a letter of another alphabet) is known by its place on the keyboard (its X key
// code), as the platform's layouts keep the US layout's keys there.
int VirtualKeyOf(int qtKey, quint32 nativeKeySym, quint32 nativeScanCode = 0);
// The X key code of a key of the main block (0 for another key).
quint32 ScanCodeOfPlace(int virtualKey);
int ModifiersOf(Qt::KeyboardModifiers modifiers);
// The reverse: the Qt key and the key symbol a key gives, plain or with Shift.
struct QtKey {
  int key;
  quint32 symbol;
};
QtKey QtKeyOf(int virtualKey, bool shift);
// The control an accessible object answers for; null for the window, a row or a gone one.
const Control* ControlOfAccessible(QAccessibleInterface* accessible);

// How many rows of a control (list, list box, combo box, status bar) are its accessible children.
int AccessibleRowCount(const Control& control);
// Makes the accessible objects of forms known to Qt; undone by RemoveAccessibleFactory.
void InstallAccessibleFactory();
void RemoveAccessibleFactory();
// A control's accessible object (not registered yet).
QAccessibleInterface* MakeControlAccessible(QtFormPeer& peer, const Control& control);
QAccessibleInterface* MakeRowAccessible(QtFormPeer& peer, const Control& control, int row);
QAccessibleInterface* MakeAnnouncementAccessible(QtFormPeer& peer, const QString& text);
// Marks an accessible object as gone: its control was freed.
void MarkGone(QAccessibleInterface* accessible);

} // namespace qev::platform::ui::qt
