// The Windows display backend of the native-control layer, for the Windows build only: each form
// is a top-level window, each control a child window of the system's common control of its class
// ("Button", "Static", "Edit", "SysListView32", ...) or, for the kinds without one (the layout
// panel, the image, the paint box, the scroll box), of a window class of ours under the control's
// class name. The form's model stays the one authority: the child windows show its state and
// answer screen readers, and the user's keys and clicks on them go to the form, never to the
// common controls' own handling, so that the layer's semantics hold exactly as they do headless.
// Screen readers read the controls through the system's accessible objects, with the name,
// description, value, role and live setting of the model put on each window as annotations of
// the system's property service (or, where it takes none, answered by the window itself). The system's message loop is the one loop of the thread: the
// runtime's posted wake-ups reach it, and every modal loop of the system (message boxes, the
// folder dialog, menus) dispatches them too.
#pragma once

#include "platform/ui/backend.h"
#include "platform/ui/combobox.h"
#include "platform/ui/controls.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/statusbar.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

struct IAccPropServices;

namespace qev::platform::ui::win32 {

// What the backend put on a window for screen readers, and whether the system's property service
// took it. Where the service is missing or refuses (Wine answers "not implemented"), this record
// is what the window would have been annotated with: what the window answers a reader's request
// for its accessible object with, and what the backend's own tree dump reads.
struct Annotations {
  std::wstring name, description, value;
  int role = 0;
  int live = 0; // 0 off, 1 polite, 2 assertive
  bool taken = false; // the system's service took the last annotation
};

// One event raised with NotifyWinEvent on a window's client object, or on one of its items (a
// list's row: child 1 is the first).
struct RaisedEvent {
  HWND window;
  DWORD event;
  LONG child = CHILDID_SELF;
  LONG object = OBJID_CLIENT; // the caret's events are OBJID_CARET's
};

// The system's accessibility property service and window events, with the record kept beside.
class AccessibilityBridge {
public:
  AccessibilityBridge();
  ~AccessibilityBridge();
  AccessibilityBridge(const AccessibilityBridge&) = delete;
  AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

  // Puts the model's properties on the window (every one, so that what the common control would
  // say of itself never shows through where the model says otherwise).
  void Annotate(HWND window, const AccessibleProperties& properties, const std::string& name);
  void Raise(HWND window, DWORD event, LONG child = CHILDID_SELF, LONG object = OBJID_CLIENT);
  // An event the system raised itself (the focus it moved), kept with the raised ones.
  void Log(HWND window, DWORD event, LONG child = CHILDID_SELF, LONG object = OBJID_CLIENT);
  void Forget(HWND window);
  // A screen reader's request for the window's client object (WM_GETOBJECT): where the service
  // did not take the annotations, the answer is the system's own object with the record's name,
  // description, value and role on it, so that a reader hears the model all the same. False
  // leaves the request to the window's own procedure.
  bool AnswerObjectRequest(HWND window, WPARAM flags, LPARAM object, LRESULT& result);

  bool ServiceExists() const { return fService != nullptr; }
  const Annotations* RecordOf(HWND window) const;
  // The latest events, oldest first.
  const std::deque<RaisedEvent>& Raised() const { return fRaised; }

private:
  bool SetString(HWND window, const GUID& property, const std::wstring& text);
  bool SetInteger(HWND window, const GUID& property, int value);
  bool Clear(HWND window, const GUID& property);
  bool Took(HRESULT result);

  IAccPropServices* fService = nullptr;
  bool fRefuses = false; // the service answered that it has no such call
  // Shared with the objects handed to readers, which may outlive the bridge: they read the record
  // as it is when asked, and the system's own answers once it is gone.
  std::shared_ptr<std::map<HWND, Annotations>> fRecord =
      std::make_shared<std::map<HWND, Annotations>>();
  std::deque<RaisedEvent> fRaised;
};

class Win32Backend;

class Win32FormPeer final : public FormPeer {
public:
  Win32FormPeer(Win32Backend& backend, Form& form);
  ~Win32FormPeer() override;
  Win32FormPeer(const Win32FormPeer&) = delete;
  Win32FormPeer& operator=(const Win32FormPeer&) = delete;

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
  HWND WindowOf(const Control& control) const;
  // The window procedure's share: true when the message was the form's and is answered.
  bool Handle(HWND window, Control& control, UINT message, WPARAM wParam, LPARAM lParam,
              LRESULT& result);

private:
  HWND Find(const Control& control) const;
  void Defer(Control& control);
  void Realize();
  bool IsPending(const Control& control) const;
  void PostSync();
  void Raise(const Control& control, AccEventKind kind);
  // An edit's caret moved or its selection changed: its window shows the model's, and readers
  // hear of it once, from the system's control where it tells them itself, else from us
  // (win32_caret.win32.cpp).
  void TellCaret(HWND window, const Control& control, AccEventKind kind);
  void Create(Control& control);
  void Destroy(const Control& control);
  void SyncBounds(const Control& control);
  void SyncText(Control& control);
  // Quiet: a window made with the state it shows, which is no change to tell. Focus: a list
  // that the model told focused, which is told on its current item once the window shows it.
  enum class StateNews { Tell, Quiet, Focus };
  void SyncState(Control& control, StateNews news = StateNews::Tell);
  // The control's window shows its state now, before an event about it is raised.
  void SyncNow(const Control& control, StateNews news);
  void SyncStyle(const Control& control);
  // The system's control draws its text in the client's font at the control's size, the font
  // the layout measured it with.
  void SyncFont(HWND window, const Control& control, bool redraw);
  HFONT FontOf(int fontSize);
  void SyncTree(const Control& control);
  // The windows of the parent's children stand in the model's order.
  bool InModelOrder(const Control& parent) const;
  // A UTF-16 unit of a character message.
  void Typed(char16_t unit);
  HWND KeyTarget();
  void InjectKey(int key, bool down, int modifiers, std::u32string_view text);
  void SyncMenu();
  void SyncAccessible(const Control& control);
  void SyncRows(HWND window, const ListView& view, StateNews news);
  void SyncPanels(HWND window, const StatusBar& bar);
  void SyncList(HWND window, const ListBox& list, StateNews news);
  // The system's drop-down shown open or closed as the model has it.
  void SyncDropped(HWND window, const ComboBox& combo, StateNews news);
  // A drop-down the system opened or closed itself (CBN_DROPDOWN, CBN_CLOSEUP of the combo box's
  // window), for the model to follow.
  void DroppedBySystem(HWND window, UINT notification);
  // Made again, in its place among its siblings: a style the system's control reads only when
  // the window is made changed.
  HWND Remake(Control& control);
  // The rows' selection, focus and check marks, before and after the window showed the model's,
  // told on the rows (a list view's state bits: LVIS_FOCUSED, LVIS_SELECTED, the check image).
  void TellRows(HWND window, const std::vector<unsigned>& before,
                const std::vector<unsigned>& after, bool multiple, StateNews news);
  void MarkDirty(const Control& control);
  void FlushState();
  void RunMenuCommand(UINT id);
  void Dump(HWND window, int depth, std::string& out);

  Win32Backend& fBackend;
  Form& fForm;
  HWND fWindow = nullptr;
  std::map<const Control*, HWND> fWindows;
  // What each list view's window shows: the caption and state of each row.
  struct ShownRow {
    std::string caption;
    unsigned state;
  };
  std::map<const Control*, std::vector<ShownRow>> fRows;
  // What each list box's window shows: its items and each one's state bits, as a list view's.
  struct ShownList {
    std::vector<std::string> texts;
    std::vector<unsigned> states;
  };
  std::map<const Control*, ShownList> fLists;
  // The client's font by size, made once for the form's windows and released after them.
  std::map<int, HFONT> fFonts;
  HMENU fMenu = nullptr;
  std::string fMenuSignature;
  std::vector<MenuItem*> fMenuCommands; // by command id - 1
  bool fSyncingFocus = false;
  bool fDestroying = false;
  std::set<const Control*> fDirty;
  std::vector<Control*> fPending; // added, their windows still to be made
  // Events told while windows wait to be made, raised once they are.
  struct HeldEvent {
    const Control* control;
    AccEventKind kind;
  };
  std::vector<HeldEvent> fHeld;
  bool fSyncPosted = false;
  // The key-down just handled was taken: the characters it typed are dropped.
  bool fCharsOfTakenKey = false;
  char16_t fHighSurrogate = 0;
};

class Win32Backend final : public UiBackend {
public:
  Win32Backend();
  ~Win32Backend() override;

  std::string_view Name() const override { return "win32"; }
  std::unique_ptr<FormPeer> CreateFormPeer(Form& form) override;
  void ServeWindowSystem(WindowSystem&) override {} // the system's loop is the thread's one
  std::optional<std::string> BrowseForFolder(Form* owner, std::string_view title,
                                             std::string_view start) override;
  // The Edge web runtime's loader and the system's web browser control (win32_webview.h).
  WebEngines* Engines() override;
  Rect WorkArea() override;
  void Beep() override { MessageBeep(MB_OK); }
  void ShowPopupMenu(PopupMenu& menu, int x, int y) override;
  // The system's own hot keys of the form's window (win32_hotkeys.win32.cpp).
  std::unique_ptr<HotKeyGrabber> CreateHotKeyGrabber(Form& window, HotKeyPressed pressed) override;
  // A form's window got WM_HOTKEY: its grabber hears of it.
  void ReportHotKey(HWND window, int id);
  void HotKeysOf(HWND window, HotKeyPressed pressed);
  void ForgetHotKeysOf(HWND window);

  AccessibilityBridge& Accessibility() { return *fAccessibility; }
  HINSTANCE Module() const { return fModule; }
  std::size_t PeerCount() const { return fPeers; }
  void PeerMade() { ++fPeers; }
  void PeerGone() { --fPeers; }

private:
  HINSTANCE fModule;
  bool fComStarted = false;
  std::unique_ptr<AccessibilityBridge> fAccessibility;
  std::unique_ptr<WebEngines> fEngines;
  std::size_t fPeers = 0;
  std::map<HWND, HotKeyPressed> fHotKeyReports;
};

// The running backend (null when none), started by the first StartBackend and ended by the last
// StopBackend; and the window classes of ours by control kind.
Win32Backend* RunningBackend();
Win32Backend* StartBackend(std::string* error);
void StopBackend();
const wchar_t* OwnClassOf(ControlKind kind);
// Registers the classes of ours; they are taken back by UnregisterOwnClasses, which the backend's
// end and the module's unload both run, so that a later load of the module registers them afresh
// with its own window procedure.
bool RegisterOwnClasses(HINSTANCE module);
void UnregisterOwnClasses();
LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Readers read an edit's caret and selection of its window: the window shows the model's, the
// caret at the selection's moving end (nothing for a control that is no edit).
void ShowSelection(HWND window, const Control& control);
// The same where the window shows another selection than the model's (a program moved it).
void ShowMovedSelection(HWND window, const Control& control);
// The painting messages of a window of our own classes (WM_ERASEBKGND, WM_PAINT, WM_PRINTCLIENT):
// true when answered, with the answer in `result`.
bool PaintOwnWindow(HWND window, Control& control, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT& result);
// The off-screen buffers a paint goes through: a memory context and bitmap of our own, or the
// system's buffered painting.
enum class PaintBuffer { Memory, System };
// Paints `area` (client coordinates) of a window of our own classes into `target` through
// `buffer`, as its paint does.
void PaintWindowArea(HWND window, Control& control, HDC target, RECT area, PaintBuffer buffer);

} // namespace qev::platform::ui::win32
