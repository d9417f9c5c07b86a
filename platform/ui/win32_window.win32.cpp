// A form's windows under Windows: the top-level window and a child window per control, kept in
// step with the form's model; the user's keys and clicks on them handed to the form; the menu bar
// mirrored from the form's menu; the accessible tree read back through the system's accessible
// objects.
#include "platform/ui/win32_backend.h"

#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/syscolor.h"
#include "platform/ui/trackbar.h"
#include "platform/wide_text.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>

namespace qev::platform::ui::win32 {

namespace {

constexpr DWORD EventLiveRegionChanged = 0x8019;
// Posted to a form's window when controls' state waits to be shown.
constexpr UINT WmSyncState = WM_APP + 0x51;
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                            WS_CLIPCHILDREN;

// What a window procedure needs of a window of ours: its peer and control, and the procedure of
// its class that it stands in front of.
struct WindowLink {
  Win32FormPeer* peer;
  Control* control;
  WNDPROC original;
};

// By window, kept in the process: a window property would cost a call of the system's window
// server for each window made, and the windows are all the UI thread's.
std::unordered_map<HWND, WindowLink*>& Links() {
  static std::unordered_map<HWND, WindowLink*> links;
  return links;
}

WindowLink* LinkOf(HWND window) {
  const auto found = Links().find(window);
  return found == Links().end() ? nullptr : found->second;
}

// The system's window class of a kind, and the styles that make it behave as the kind.
struct NativeClass {
  const wchar_t* name;
  DWORD style;
};

NativeClass NativeClassOf(ControlKind kind) {
  if (const wchar_t* own = OwnClassOf(kind)) {
    return {own, WS_CLIPCHILDREN};
  }
  switch (kind) {
  case ControlKind::StaticText:
    return {L"Static", SS_LEFT | SS_NOPREFIX};
  case ControlKind::PushButton:
    return {L"Button", BS_PUSHBUTTON};
  case ControlKind::CheckBox:
    return {L"Button", BS_CHECKBOX};
  case ControlKind::Edit:
    return {L"Edit", WS_BORDER | ES_AUTOHSCROLL};
  case ControlKind::DatePicker:
    return {DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT};
  case ControlKind::TrackBar:
    return {TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS};
  case ControlKind::ComboBox:
    return {L"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL};
  case ControlKind::ListView:
    return {WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER};
  case ControlKind::ListBox:
    return {L"ListBox", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL};
  case ControlKind::ProgressBar:
    return {PROGRESS_CLASSW, 0};
  case ControlKind::StatusBar:
    // The bounds are the model's: the bar neither docks nor sizes itself.
    return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE};
  default:
    return {L"Static", 0};
  }
}

// A list box that selects several items shows them selected, as the system's list of that style
// (which screen readers read as one with several selected): the style is read when the window is
// made.
DWORD ListBoxSelectionStyle(const ListBox& list) {
  return list.Selection() == ListSelection::Single ? 0 : LBS_EXTENDEDSEL;
}

// Above this many rows changed at once, screen readers are told that the selection changed
// within the list, not of each row.
constexpr std::size_t RowsToldOneByOne = 20;

// The kinds whose window text is not their content.
bool ShowsText(ControlKind kind) {
  switch (kind) {
  case ControlKind::ComboBox:
  case ControlKind::ListBox:
  case ControlKind::ListView:
  case ControlKind::DatePicker:
    return false;
  default:
    return true;
  }
}

// A kind whose window text is not its content carries the model's name (the name given, else its
// text) as its window's title instead, so that what takes a window's title for its name (the
// system's accessible object where no annotation is taken, a screen reader reading the window)
// says what the model says. The title is stored past the control's own handling of a text given
// to it, which belongs to its content: a drop-down list takes such a text as the item to select
// (and answers a read of its text with its selection), a date picker drops it.
void ShowName(HWND window, const Control& control) {
  const std::wstring name = WideFromUtf8(control.SpokenName());
  std::wstring shown(name.size() + 2, L'\0');
  shown.resize(static_cast<std::size_t>(
      std::max(InternalGetWindowText(window, shown.data(), static_cast<int>(shown.size())), 0)));
  if (shown == name) {
    return;
  }
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// The modifiers held and their sides, as the system's keyboard state has them while the key is
// handled (the side keys' own state tells left from right).
int HeldModifiers() {
  static constexpr std::pair<int, int> SideKeys[] = {
      {VK_LSHIFT, KsLeftShift},   {VK_RSHIFT, KsRightShift}, {VK_LCONTROL, KsLeftCtrl},
      {VK_RCONTROL, KsRightCtrl}, {VK_LMENU, KsLeftAlt},     {VK_RMENU, KsRightAlt}};
  int modifiers = 0;
  for (const auto& [virtualKey, side] : SideKeys) {
    if (GetKeyState(virtualKey) < 0) {
      modifiers |= side;
    }
  }
  if (GetKeyState(VK_SHIFT) < 0) {
    modifiers |= ScShift;
  }
  if (GetKeyState(VK_CONTROL) < 0) {
    modifiers |= ScCtrl;
  }
  if (GetKeyState(VK_MENU) < 0) {
    modifiers |= ScAlt;
  }
  return WithKeySides(modifiers);
}

bool Reaches(const MenuItem& root, const MenuItem* item) {
  for (int i = 0; i < root.Count(); ++i) {
    if (&root.Item(i) == item || Reaches(root.Item(i), item)) {
      return true;
    }
  }
  return false;
}

// A list told many items at once draws once, at the end, and works out its scroll bars once: told
// an item while it draws, a list of the system's works them out again, and each bar that comes or
// goes redoes the window's frame, a round of calls of the window server (several rounds where a
// list too small for its rows has one bar bring the other in and out). A window out of sight
// draws nothing, so a change that adds or takes no item is told there as it comes: turning the
// drawing off and on again costs calls of its own. A window hidden itself is left alone: the
// system shows a hidden window that is told to draw again.
class HoldRedraw {
public:
  HoldRedraw(HWND window, bool itemsChange)
      : fWindow(window),
        fHeld((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0 &&
              (itemsChange || IsWindowVisible(window))) {
    if (fHeld) {
      SendMessageW(fWindow, WM_SETREDRAW, FALSE, 0);
    }
  }
  ~HoldRedraw() {
    if (fHeld) {
      SendMessageW(fWindow, WM_SETREDRAW, TRUE, 0);
      if (IsWindowVisible(fWindow)) {
        InvalidateRect(fWindow, nullptr, TRUE);
      }
    }
  }
  HoldRedraw(const HoldRedraw&) = delete;
  HoldRedraw& operator=(const HoldRedraw&) = delete;

private:
  HWND fWindow;
  bool fHeld;
};

// A list view works out the size of its rows at its first paint after it gets rows, and lays its
// scroll bars out again then: on screen, with each bar that comes or goes drawn. Painted once into
// memory while its drawing is held, it does that work there, where nothing is drawn and its bars
// are laid out once when the drawing is let go; its first paint on screen only paints.
void SettleRowMetrics(HWND window) {
  if (HDC memory = CreateCompatibleDC(nullptr)) {
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    DeleteDC(memory);
  }
}

// The system calls it with its own calling convention (stdcall on 32-bit Windows).
BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

std::string Utf8Of(BSTR text) {
  return text == nullptr ? std::string() : Utf8FromWide(std::wstring_view(text, SysStringLen(text)));
}

} // namespace

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowLink* link = LinkOf(window);
  if (link == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  const WNDPROC original = link->original;
  if (message == WM_NCDESTROY) {
    // The window's last message: the control's own procedure frees what it keeps.
    Links().erase(window);
    return CallWindowProcW(original, window, message, wParam, lParam);
  }
  LRESULT result = 0;
  bool handled = false;
  // Nothing of ours may reach the system's code as an exception.
  try {
    handled = link->peer->Handle(window, *link->control, message, wParam, lParam, result);
  } catch (...) {
    handled = false;
  }
  return handled ? result : CallWindowProcW(original, window, message, wParam, lParam);
}

Win32FormPeer::Win32FormPeer(Win32Backend& backend, Form& form) : fBackend(backend), fForm(form) {
  fBackend.PeerMade();
  Create(fForm);
}

Win32FormPeer::~Win32FormPeer() {
  fPending.clear();
  fHeld.clear();
  Destroy(fForm);
  fWindow = nullptr;
  // A bar set on the window went with it.
  if (fMenu != nullptr && IsMenu(fMenu)) {
    DestroyMenu(fMenu);
  }
  // The windows that drew with them are gone.
  for (const auto& [size, font] : fFonts) {
    DeleteObject(font);
  }
  fBackend.PeerGone();
}

HWND Win32FormPeer::WindowOf(const Control& control) const {
  // Whoever asks for a window reads what the model says now.
  const_cast<Win32FormPeer*>(this)->Realize();
  return Find(control);
}

HWND Win32FormPeer::Find(const Control& control) const {
  const auto found = fWindows.find(&control);
  return found == fWindows.end() ? nullptr : found->second;
}

// A control added is made at the loop's next turn, or before anything reads its window, with what
// the model says by then: a window made with its final text, bounds and style costs one call of
// the window server where making it bare and then telling it each change costs one per change.
void Win32FormPeer::Defer(Control& control) {
  fPending.push_back(&control);
  PostSync();
}

void Win32FormPeer::Realize() {
  while (!fPending.empty()) {
    std::vector<Control*> pending = std::move(fPending);
    fPending.clear();
    // By parent, in the order each parent's first child was added: a parent is added before its
    // children, so its group comes before theirs and its window is there when they are made.
    std::vector<std::pair<const Control*, std::vector<Control*>>> groups;
    for (Control* control : pending) {
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.first == control->Parent(); });
      if (group == groups.end()) {
        group = groups.insert(groups.end(), {control->Parent(), {}});
      }
      group->second.push_back(control);
    }
    for (const auto& [parent, children] : groups) {
      // The system puts a child window made at the bottom of its siblings, which is where the
      // model has a control added: made in the order added, they stand in the model's order
      // (the reading and Tab order, which screen readers walk from the first child window), with
      // no call to move each.
      for (Control* child : children) {
        Create(*child);
        // Made with the model's state: nothing waits to be shown.
        if (Find(*child) != nullptr) {
          SyncState(*child, StateNews::Quiet);
          fDirty.erase(child);
        }
      }
      // Added at the end of the model's children (as nearly always), they stand where the model
      // has them; otherwise the parent's windows are put in its order.
      const std::vector<Control*>& all = parent->Children();
      const bool appended =
          all.size() >= children.size() &&
          std::equal(children.begin(), children.end(), all.end() - std::ssize(children));
      if (!appended && !InModelOrder(*parent)) {
        SyncTree(*children.front());
      }
    }
  }
  std::vector<HeldEvent> held = std::move(fHeld);
  fHeld.clear();
  for (const HeldEvent& event : held) {
    Raise(*event.control, event.kind);
  }
}

bool Win32FormPeer::IsPending(const Control& control) const {
  return std::find(fPending.begin(), fPending.end(), &control) != fPending.end();
}

void Win32FormPeer::Create(Control& control) {
  const bool form = &control == &fForm;
  HWND parent = form ? nullptr : (control.Parent() != nullptr ? Find(*control.Parent()) : fWindow);
  if (!form && parent == nullptr) {
    parent = fWindow;
  }
  const NativeClass native = NativeClassOf(control.Kind());
  DWORD style = form ? FormStyle : WS_CHILD | WS_CLIPSIBLINGS | native.style;
  if (!form && control.Visible() && control.Parent() != nullptr) {
    style |= WS_VISIBLE;
  }
  if (!control.Enabled()) {
    style |= WS_DISABLED;
  }
  if (!form && control.TabStop()) {
    style |= WS_TABSTOP;
  }
  if (const auto* button = dynamic_cast<const PushButton*>(&control); button && button->Default) {
    style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_DEFPUSHBUTTON;
  }
  if (const auto* list = dynamic_cast<const ListBox*>(&control)) {
    style |= ListBoxSelectionStyle(*list);
  }
  const Rect b = control.Bounds();
  const DWORD extended = form && fForm.RightToLeft() ? WS_EX_LAYOUTRTL : 0;
  const std::wstring text = ShowsText(control.Kind()) ? WideFromUtf8(control.Text()) : std::wstring();
  HWND window = CreateWindowExW(extended, native.name, text.c_str(), style,
                                b.left, b.top, std::max(b.width, 0), std::max(b.height, 0),
                                parent, nullptr, fBackend.Module(), nullptr);
  if (window == nullptr) {
    return;
  }
  // A window of our own class runs our procedure already; a common control gets it in front of
  // its own, which then sees only what the form does not take.
  auto link = std::make_unique<WindowLink>();
  link->peer = this;
  link->control = &control;
  link->original = OwnClassOf(control.Kind()) != nullptr
                       ? DefWindowProcW
                       : reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  Links()[window] = link.release();
  if (OwnClassOf(control.Kind()) == nullptr) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc));
  }
  fWindows[&control] = window;
  // Before its first paint: nothing drawn in another font needs drawing again.
  SyncFont(window, control, false);
  // A child window is made with the model's style; Realize puts it in its place among siblings.
  if (form) {
    fWindow = window;
    SyncBounds(fForm);
    SyncStyle(control);
  }
  SyncAccessible(control);
}

void Win32FormPeer::Destroy(const Control& control) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  // The window takes its child windows with it; their controls' entries go too.
  std::vector<HWND> links;
  EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&links));
  links.push_back(window);
  std::sort(links.begin(), links.end());
  for (auto it = fWindows.begin(); it != fWindows.end();) {
    if (std::binary_search(links.begin(), links.end(), it->second)) {
      fBackend.Accessibility().Forget(it->second);
      fRows.erase(it->first);
      fLists.erase(it->first);
      fDirty.erase(it->first);
      it = fWindows.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<std::unique_ptr<WindowLink>> owned;
  for (HWND w : links) {
    owned.emplace_back(LinkOf(w));
  }
  // The system moves the focus and tells the windows as they go: none of that is the user's.
  const bool outer = fDestroying;
  fDestroying = true;
  DestroyWindow(window);
  fDestroying = outer;
}

void Win32FormPeer::ControlChanged(Control& control, ControlChange change) {
  if (fWindow == nullptr) {
    return;
  }
  if (change == ControlChange::Added) {
    Defer(control);
    return;
  }
  if (change == ControlChange::Removed) {
    // A control going before it was made takes nothing with it (its children went before it).
    // One with a window takes its child windows with it: those still to be made are made first,
    // so that none is left to be made for a control that is gone.
    if (IsPending(control)) {
      std::erase(fPending, &control);
      fDirty.erase(&control);
      std::erase_if(fHeld, [&](const HeldEvent& e) { return e.control == &control; });
      return;
    }
    Realize();
    Destroy(control);
    return;
  }
  if (change == ControlChange::Tree) {
    Realize(); // the places among siblings are the model's, not the order added
  } else if (IsPending(control)) {
    return; // made with the model's state by then
  }
  switch (change) {
  case ControlChange::Added:
  case ControlChange::Removed:
    return;
  case ControlChange::Bounds:
    SyncBounds(control);
    return;
  case ControlChange::Visible:
  case ControlChange::Enabled:
  case ControlChange::Look:
    SyncStyle(control);
    return;
  case ControlChange::Text:
    SyncText(control);
    SyncAccessible(control);
    return;
  case ControlChange::Tree:
    SyncTree(control);
    return;
  case ControlChange::State:
    MarkDirty(control);
    return;
  case ControlChange::Accessible:
    SyncAccessible(control);
    return;
  }
}

// A kind tells of a change before it makes it (and makes many at a time): its windows are told
// once the change is done, at the loop's next turn, or before anything reads them.
void Win32FormPeer::MarkDirty(const Control& control) {
  fDirty.insert(&control);
  PostSync();
}

void Win32FormPeer::PostSync() {
  if (!fSyncPosted) {
    fSyncPosted = PostMessageW(fWindow, WmSyncState, 0, 0) != FALSE;
  }
}

void Win32FormPeer::FlushState() {
  fSyncPosted = false;
  Realize();
  const std::set<const Control*> dirty = std::move(fDirty);
  fDirty.clear();
  for (const Control* control : dirty) {
    if (fWindows.contains(control)) {
      SyncState(*const_cast<Control*>(control));
      SyncStyle(*control);
    }
  }
}

void Win32FormPeer::SyncBounds(const Control& control) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  const Rect b = control.Bounds();
  if (&control != &fForm) {
    MoveWindow(window, b.left, b.top, std::max(b.width, 0), std::max(b.height, 0), TRUE);
    return;
  }
  // The form's bounds are its client area; the frame and the menu bar come around it.
  RECT frame{b.left, b.top, b.left + std::max(b.width, 1), b.top + std::max(b.height, 1)};
  AdjustWindowRectEx(&frame, FormStyle, fMenu != nullptr, 0);
  SetWindowPos(window, nullptr, b.left, b.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormPeer::SyncText(Control& control) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  if (ShowsText(control.Kind())) {
    SetWindowTextW(window, WideFromUtf8(control.Text()).c_str());
    ShowSelection(window, control);
  }
}

void Win32FormPeer::SyncStyle(const Control& control) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  if (&control != &fForm) {
    // A control out of every parent is out of the window too.
    const bool visible = control.Visible() && control.Parent() != nullptr;
    if (visible != ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0)) {
      ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
    }
    LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG tabStop = control.TabStop() ? WS_TABSTOP : 0;
    if ((style & WS_TABSTOP) != tabStop) {
      SetWindowLongW(window, GWL_STYLE, (style & ~WS_TABSTOP) | tabStop);
    }
    if (const auto* button = dynamic_cast<const PushButton*>(&control)) {
      const WPARAM kind = button->Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      if ((GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) != static_cast<LONG>(kind)) {
        SendMessageW(window, BM_SETSTYLE, kind, TRUE);
      }
    }
  } else {
    LONG extended = GetWindowLongW(window, GWL_EXSTYLE);
    const LONG mirrored = fForm.RightToLeft() ? WS_EX_LAYOUTRTL : 0;
    if ((extended & WS_EX_LAYOUTRTL) != mirrored) {
      SetWindowLongW(window, GWL_EXSTYLE, (extended & ~WS_EX_LAYOUTRTL) | mirrored);
    }
  }
  if (control.Enabled() != (IsWindowEnabled(window) != FALSE)) {
    EnableWindow(window, control.Enabled() ? TRUE : FALSE);
  }
  SyncFont(window, control, true);
  if (OwnClassOf(control.Kind()) != nullptr) {
    // The picture is ours to paint, and shows through the children that leave places unpainted.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

void Win32FormPeer::SyncTree(const Control& control) {
  const HWND window = Find(control);
  if (window == nullptr || &control == &fForm) {
    return;
  }
  const HWND parent = control.Parent() != nullptr ? Find(*control.Parent()) : fWindow;
  if (parent != nullptr && GetParent(window) != parent) {
    SetParent(window, parent);
  }
  SyncStyle(control);
  // The model's order of the children from the system's first child window on: each put at the
  // bottom in turn.
  if (const Control* p = control.Parent(); p != nullptr && !InModelOrder(*p)) {
    for (const Control* sibling : p->Children()) {
      if (const HWND w = Find(*sibling)) {
        SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
  }
}

bool Win32FormPeer::InModelOrder(const Control& parent) const {
  const HWND parentWindow = &parent == &fForm ? fWindow : Find(parent);
  if (parentWindow == nullptr) {
    return true;
  }
  HWND next = GetWindow(parentWindow, GW_CHILD);
  for (const Control* child : parent.Children()) {
    const HWND w = Find(*child);
    if (w == nullptr) {
      continue;
    }
    // Windows of the system's own (a list view's header) are not the model's.
    while (next != nullptr && next != w && LinkOf(next) == nullptr) {
      next = GetWindow(next, GW_HWNDNEXT);
    }
    if (next != w) {
      return false;
    }
    next = GetWindow(next, GW_HWNDNEXT);
  }
  return true;
}

void Win32FormPeer::SyncState(Control& control, StateNews news) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  if (const auto* box = dynamic_cast<const CheckBox*>(&control)) {
    // A screen reader that hears the state change asks the box then: it has the new state.
    const WPARAM check = box->Checked() ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(window, BM_GETCHECK, 0, 0)) != check) {
      SendMessageW(window, BM_SETCHECK, check, 0);
      if (news == StateNews::Tell) {
        SyncAccessible(control);
        fBackend.Accessibility().Raise(window, EVENT_OBJECT_STATECHANGE);
      }
    }
  } else if (const auto* bar = dynamic_cast<const TrackBar*>(&control)) {
    SendMessageW(window, TBM_SETRANGEMIN, FALSE, bar->Min());
    SendMessageW(window, TBM_SETRANGEMAX, FALSE, bar->Max());
    SendMessageW(window, TBM_SETPOS, TRUE, bar->Position());
  } else if (const auto* progress = dynamic_cast<const ProgressBar*>(&control)) {
    SendMessageW(window, PBM_SETRANGE32, static_cast<WPARAM>(progress->Min()), progress->Max());
    SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(progress->Position()), 0);
  } else if (const auto* list = dynamic_cast<const ListBox*>(&control)) {
    SyncList(window, *list, news);
  } else if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
    SendMessageW(window, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : combo->Items()) {
      SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    }
    SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
    SyncDropped(window, *combo, news);
  } else if (const auto* view = dynamic_cast<const ListView*>(&control)) {
    SyncRows(window, *view, news);
  } else if (const auto* bar = dynamic_cast<const StatusBar*>(&control)) {
    SyncPanels(window, *bar);
  } else if (dynamic_cast<const Edit*>(&control) != nullptr) {
    // A program's move of the caret or selection (its text set, the whole text selected as the
    // edit takes the focus) is shown, not told: readers read it of the window when they next look.
    ShowMovedSelection(window, control);
  }
}

void Win32FormPeer::SyncDropped(HWND window, const ComboBox& combo, StateNews news) {
  // The open list is the system's to show, so that a screen reader asking the combo box hears
  // it expanded; a hidden window's list is not put up on the screen.
  const bool shown = SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
  if (shown == combo.DroppedDown() || (combo.DroppedDown() && IsWindowVisible(window) == FALSE)) {
    return;
  }
  SendMessageW(window, CB_SHOWDROPDOWN, combo.DroppedDown() ? TRUE : FALSE, 0);
  if (news == StateNews::Tell) {
    fBackend.Accessibility().Raise(window, EVENT_OBJECT_STATECHANGE);
  }
}

void Win32FormPeer::SyncNow(const Control& control, StateNews news) {
  fDirty.erase(&control);
  SyncState(const_cast<Control&>(control), news);
  SyncStyle(control);
}

HWND Win32FormPeer::Remake(Control& control) {
  const HWND old = Find(control);
  const bool focused = old != nullptr && GetFocus() == old;
  Destroy(control);
  Create(control);
  const HWND window = Find(control);
  if (window == nullptr) {
    return nullptr;
  }
  if (const Control* parent = control.Parent(); parent != nullptr && !InModelOrder(*parent)) {
    SyncTree(control);
  }
  if (focused) {
    fSyncingFocus = true;
    SetFocus(window);
    fSyncingFocus = false;
  }
  return window;
}

void Win32FormPeer::SyncList(HWND window, const ListBox& list, StateNews news) {
  const bool multiple = list.Selection() != ListSelection::Single;
  if ((static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & LBS_EXTENDEDSEL) !=
      ListBoxSelectionStyle(list)) {
    window = Remake(const_cast<ListBox&>(list));
    if (window == nullptr) {
      return;
    }
  }
  ShownList& shown = fLists[&list];
  std::vector<unsigned> before = shown.states;
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    texts.push_back(list.Item(i).text);
  }
  if (texts != shown.texts) {
    const HoldRedraw hold(window, true);
    SendMessageW(window, LB_RESETCONTENT, 0, 0);
    for (const std::string& text : texts) {
      SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
    }
    shown.texts = std::move(texts);
    shown.states.assign(shown.texts.size(), 0); // a list filled afresh selects nothing
  }
  std::vector<unsigned> after(shown.texts.size(), 0);
  int selected = -1;
  for (int i = 0; i < list.Count(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    after[at] =
        (list.Selected(i) ? LVIS_SELECTED : 0U) | (i == list.ItemIndex() ? LVIS_FOCUSED : 0U);
    if (list.Selected(i) && selected < 0) {
      selected = i;
    }
  }
  if (multiple) {
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (((after[i] ^ shown.states[i]) & LVIS_SELECTED) != 0) {
        SendMessageW(window, LB_SETSEL, (after[i] & LVIS_SELECTED) != 0, static_cast<LPARAM>(i));
      }
    }
    if (list.ItemIndex() >= 0) {
      SendMessageW(window, LB_SETCARETINDEX, static_cast<WPARAM>(list.ItemIndex()), FALSE);
    }
  } else if (after != shown.states) {
    // One selected item, which is the current one: the current item alone where none is.
    SendMessageW(window, LB_SETCURSEL,
                 static_cast<WPARAM>(selected >= 0 ? selected : list.ItemIndex()), 0);
  }
  shown.states = after;
  before.resize(after.size(), 0);
  TellRows(window, before, after, multiple, news);
}

void Win32FormPeer::TellRows(HWND window, const std::vector<unsigned>& before,
                             const std::vector<unsigned>& after, bool multiple, StateNews news) {
  if (news == StateNews::Quiet) {
    return;
  }
  AccessibilityBridge& bridge = fBackend.Accessibility();
  constexpr unsigned Told = LVIS_SELECTED | LVIS_STATEIMAGEMASK;
  // The current row where the model told the list focused: a screen reader asks the list then,
  // and hears the row.
  if (news == StateNews::Focus && GetFocus() == window) {
    const auto current = std::find_if(after.begin(), after.end(),
                                      [](unsigned state) { return (state & LVIS_FOCUSED) != 0; });
    bridge.Raise(window, EVENT_OBJECT_FOCUS,
                 current == after.end() ? CHILDID_SELF
                                        : static_cast<LONG>(current - after.begin()) + 1);
  }
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
    changed += ((before[i] ^ after[i]) & Told) != 0 ? 1 : 0;
  }
  if (changed > RowsToldOneByOne) {
    bridge.Raise(window, EVENT_OBJECT_SELECTIONWITHIN);
    return;
  }
  for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
    const unsigned change = before[i] ^ after[i];
    const auto child = static_cast<LONG>(i) + 1;
    const bool selected = (after[i] & LVIS_SELECTED) != 0;
    if ((change & LVIS_SELECTED) != 0) {
      // In a list of one selected row the new one's selection says the old one's ended.
      if (selected || multiple) {
        bridge.Raise(window,
                     !multiple ? EVENT_OBJECT_SELECTION
                     : selected ? EVENT_OBJECT_SELECTIONADD
                                : EVENT_OBJECT_SELECTIONREMOVE,
                     child);
        bridge.Raise(window, EVENT_OBJECT_STATECHANGE, child);
      }
    } else if ((change & LVIS_STATEIMAGEMASK) != 0) {
      bridge.Raise(window, EVENT_OBJECT_STATECHANGE, child); // the check mark
    }
  }
}

void Win32FormPeer::SyncRows(HWND window, const ListView& view, StateNews news) {
  // Only the rows that differ from what the window shows are told: a list changes a row or two
  // at a time, and telling it every row at every change costs the whole list each time.
  std::vector<ShownRow>& shown = fRows[&view];
  constexpr UINT StateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;
  const auto count = static_cast<std::size_t>(view.Count());
  const HWND header = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0));
  const bool needsColumn = header == nullptr || Header_GetItemCount(header) == 0;
  const bool firstRows = shown.empty() && count > 0;
  // The column, like a row, has the list work out its scroll bars again.
  const HoldRedraw hold(window, needsColumn || count != shown.size());
  SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               (view.CheckBoxes ? LVS_EX_CHECKBOXES : 0) | LVS_EX_FULLROWSELECT);
  // A list that selects several rows shows them selected (the list's own style says so to screen
  // readers).
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG single = view.MultiSelect ? 0 : LVS_SINGLESEL;
  if ((style & LVS_SINGLESEL) != single) {
    SetWindowLongW(window, GWL_STYLE, (style & ~LVS_SINGLESEL) | single);
  }
  std::vector<unsigned> before, after;
  before.reserve(count);
  after.reserve(count);
  if (needsColumn) {
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = std::max(view.Bounds().width, 16);
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  }
  while (shown.size() > count) {
    SendMessageW(window, LVM_DELETEITEM, shown.size() - 1, 0);
    shown.pop_back();
  }
  for (const ShownRow& row : shown) {
    before.push_back(row.state);
  }
  if (count > shown.size() + 1) {
    SendMessageW(window, LVM_SETITEMCOUNT, count, 0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const ListRow& row = view.Row(static_cast<int>(i));
    ShownRow want{row.columns.empty() ? std::string() : row.columns[0], row.state & StateMask};
    after.push_back(want.state);
    std::wstring caption = WideFromUtf8(want.caption);
    LVITEMW item{};
    item.iItem = static_cast<int>(i);
    item.pszText = caption.data();
    item.stateMask = StateMask;
    item.state = want.state;
    if (i >= shown.size()) {
      item.mask = LVIF_TEXT | LVIF_STATE;
      SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      SendMessageW(window, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
      shown.push_back(std::move(want));
      continue;
    }
    if (shown[i].caption != want.caption) {
      SendMessageW(window, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    }
    if (shown[i].state != want.state) {
      SendMessageW(window, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
    shown[i] = std::move(want);
  }
  if (firstRows) {
    SettleRowMetrics(window);
  }
  before.resize(after.size(), 0);
  TellRows(window, before, after, view.MultiSelect, news);
}

void Win32FormPeer::SyncAccessible(const Control& control) {
  if (const HWND window = Find(control)) {
    if (!ShowsText(control.Kind())) {
      ShowName(window, control);
    }
    fBackend.Accessibility().Annotate(window, control.Accessible(), control.SpokenName());
  }
}

void Win32FormPeer::SyncMenu() {
  const std::string signature = MenuSignature(fForm.MainMenu());
  if (signature == fMenuSignature && (fMenu != nullptr) == (fForm.MainMenu().Count() > 0)) {
    return;
  }
  fMenuSignature = signature;
  fMenuCommands.clear();
  if (fForm.MainMenu().Count() == 0) {
    if (fMenu != nullptr) {
      SetMenu(fWindow, nullptr);
      DestroyMenu(fMenu);
      fMenu = nullptr;
      SyncBounds(fForm);
    }
    return;
  }
  const bool made = fMenu == nullptr;
  if (made) {
    fMenu = CreateMenu();
  }
  // The bar is filled again in place: it may be the one the system is about to show.
  while (GetMenuItemCount(fMenu) > 0) {
    DeleteMenu(fMenu, 0, MF_BYPOSITION);
  }
  // The menu shows each shortcut's text after a tab; the form's own key handling runs it.
  const std::function<void(HMENU, MenuItem&)> fill = [&](HMENU menu, MenuItem& item) {
    for (int i = 0; i < item.Count(); ++i) {
      MenuItem& child = item.Item(i);
      if (!child.Visible) {
        continue;
      }
      UINT flags = MF_STRING | (child.Enabled ? MF_ENABLED : MF_GRAYED) |
                   (child.Checked ? MF_CHECKED : MF_UNCHECKED);
      if (child.Count() > 0) {
        HMENU sub = CreatePopupMenu();
        fill(sub, child);
        AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                    WideFromUtf8(child.Caption).c_str());
        continue;
      }
      fMenuCommands.push_back(&child);
      AppendMenuW(menu, flags, fMenuCommands.size(), WideFromUtf8(child.DisplayText()).c_str());
    }
  };
  fill(fMenu, fForm.MainMenu());
  if (made) {
    SetMenu(fWindow, fMenu);
    SyncBounds(fForm);
  }
  DrawMenuBar(fWindow);
}

void Win32FormPeer::RunMenuCommand(UINT id) {
  if (id == 0 || id > fMenuCommands.size()) {
    return;
  }
  MenuItem* item = fMenuCommands[id - 1];
  // An item freed since the bar was filled is not run.
  if (Reaches(fForm.MainMenu(), item)) {
    item->Click();
  }
}

void Win32FormPeer::AccessibleEvent(const AccEvent& event) {
  if (event.control == nullptr) {
    return;
  }
  if (event.kind == AccEventKind::ValueChange) {
    MarkDirty(*event.control); // a check box's state and a slider's position come this way
  }
  // While windows wait to be made, the events wait with them, in order, and are raised on the
  // windows once made: a screen reader reads a window, and making it for each event would cost
  // the calls that making it at once saves. A focus the user is to see moves now.
  if (!fPending.empty() && !(event.kind == AccEventKind::Focus && Shown())) {
    fHeld.push_back({event.control, event.kind});
    return;
  }
  Realize();
  Raise(*event.control, event.kind);
}

void Win32FormPeer::Raise(const Control& control, AccEventKind kind) {
  const HWND window = Find(control);
  if (window == nullptr) {
    return;
  }
  SyncAccessible(control);
  AccessibilityBridge& bridge = fBackend.Accessibility();
  switch (kind) {
  case AccEventKind::Focus:
    // A hidden form takes no focus from the window in front (the host's); it gives its control
    // the focus when it is shown.
    if (!Shown()) {
      return;
    }
    ShowSelection(window, control);
    if (GetFocus() != window) {
      fSyncingFocus = true;
      SetFocus(window);
      fSyncingFocus = false;
    }
    // A list's focus is its current row's, told once the window shows that row current.
    if (dynamic_cast<const ListBox*>(&control) != nullptr ||
        dynamic_cast<const ListView*>(&control) != nullptr) {
      SyncNow(control, StateNews::Focus);
      return;
    }
    // The system told readers of the focus it gave the window: a second event would be heard
    // twice.
    bridge.Log(window, EVENT_OBJECT_FOCUS);
    return;
  case AccEventKind::NameChange:
    bridge.Raise(window, EVENT_OBJECT_NAMECHANGE);
    return;
  case AccEventKind::DescriptionChange:
    bridge.Raise(window, EVENT_OBJECT_DESCRIPTIONCHANGE);
    return;
  case AccEventKind::ValueChange:
    // A check box has a state, not a value: its state change is told once its window shows it.
    if (control.Kind() == ControlKind::CheckBox) {
      return;
    }
    // A value the system's control shows itself (a slider's position, a drop-down list's
    // selection) is shown before it is told: a screen reader asks the control then.
    if (dynamic_cast<const TrackBar*>(&control) != nullptr ||
        dynamic_cast<const ProgressBar*>(&control) != nullptr ||
        dynamic_cast<const ComboBox*>(&control) != nullptr) {
      SyncNow(control, StateNews::Tell);
    }
    bridge.Raise(window, EVENT_OBJECT_VALUECHANGE);
    return;
  case AccEventKind::LiveRegionChanged:
    bridge.Raise(window, EventLiveRegionChanged);
    return;
  case AccEventKind::CaretMoved:
  case AccEventKind::SelectionChanged:
    TellCaret(window, control, kind);
    return;
  case AccEventKind::StateChange:
    // A row's check mark is told as its state change once the window shows it (StateNews).
    return;
  }
}

void Win32FormPeer::SetShown(bool shown) {
  if (fWindow == nullptr) {
    return;
  }
  if (!shown) {
    ShowWindow(fWindow, SW_HIDE);
    return;
  }
  FlushState();
  SyncMenu();
  SyncBounds(fForm);
  ShowWindow(fWindow, SW_SHOW);
  SetForegroundWindow(fWindow);
  const Control* focused = fForm.FocusedControl();
  const HWND target = focused != nullptr ? Find(*focused) : nullptr;
  fSyncingFocus = true;
  SetFocus(target != nullptr ? target : fWindow);
  fSyncingFocus = false;
}

bool Win32FormPeer::Shown() const {
  return fWindow != nullptr && IsWindowVisible(fWindow) != FALSE;
}

std::uintptr_t Win32FormPeer::NativeHandle() const {
  return reinterpret_cast<std::uintptr_t>(fWindow);
}

bool Win32FormPeer::Handle(HWND window, Control& control, UINT message, WPARAM wParam,
                           LPARAM lParam, LRESULT& result) {
  if (fDestroying) {
    return false;
  }
  switch (message) {
  case WM_GETOBJECT:
    return fBackend.Accessibility().AnswerObjectRequest(window, wParam, lParam, result);
  case WM_GETDLGCODE:
    result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    return true;
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP: {
    // Alt+F4 is the system's close of the window, which its default handling turns into the
    // close the form hears of (WM_CLOSE), as the window manager's close on other displays.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN) != 0) {
      return false;
    }
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    // The carrier of a character of the system's Unicode input (and of an input method's) is no
    // key: its character follows as WM_CHAR.
    if (wParam == VK_PACKET || wParam == VK_PROCESSKEY) {
      fCharsOfTakenKey = false;
      return true;
    }
    // The characters the loop made of the key wait in the queue (it translated the key before
    // handing it over): taken out first, they are not handed to the form by a loop that the key
    // starts (a dialog's) before the form knows whether the key was taken.
    std::vector<MSG> typed;
    MSG waiting;
    while (down && PeekMessageW(&waiting, window, WM_CHAR, WM_CHAR, PM_REMOVE)) {
      typed.push_back(waiting);
    }
    const bool taken = fForm.Key(static_cast<int>(wParam), down ? KeyPhase::Down : KeyPhase::Up,
                                 HeldModifiers(), KeyText::Separate);
    // Those of a key that a shortcut or a handler took are dropped, and so are the ones that
    // come after (a character message sent rather than posted).
    fCharsOfTakenKey = down && taken;
    for (const MSG& ch : typed) {
      Typed(static_cast<char16_t>(ch.wParam));
    }
    // A caret moved by the key, in a window the key did not close.
    if (const WindowLink* link = LinkOf(window); link != nullptr && !fDestroying) {
      ShowSelection(window, *link->control);
    }
    // Alt alone and F10 open the menu bar, as the system does it, when there is one.
    const bool menuKey = wParam == VK_MENU || wParam == VK_F10;
    return !(message == WM_SYSKEYUP && menuKey && fMenu != nullptr);
  }
  case WM_CHAR:
  case WM_IME_CHAR:
    Typed(static_cast<char16_t>(wParam));
    return true;
  case WM_UNICHAR:
    // Asked whether the window takes UTF-32 characters: it does.
    result = wParam == UNICODE_NOCHAR ? TRUE : FALSE;
    if (wParam != UNICODE_NOCHAR && !fCharsOfTakenKey && wParam <= 0x10FFFF) {
      const auto ch = static_cast<char32_t>(wParam);
      fForm.Type(std::u32string_view(&ch, 1));
    }
    return true;
  case WM_IME_COMPOSITION:
    // The system's own handling turns a composed result into WM_IME_CHAR, not the common
    // control's, which would type into its own text.
    result = DefWindowProcW(window, message, wParam, lParam);
    return true;
  case WM_PASTE:
    if (auto* edit = dynamic_cast<Edit*>(&control)) {
      edit->Paste();
      return true;
    }
    return false;
  case WM_DEADCHAR:
  case WM_SYSDEADCHAR:
    return true; // the character it makes comes with the next key's WM_CHAR
  case WM_SYSCHAR:
    return fMenu == nullptr; // Alt and a letter: the menu bar's access keys
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_LBUTTONUP:
  case WM_MOUSEMOVE: {
    if (&control == &fForm) {
      return message != WM_MOUSEMOVE;
    }
    const MouseAction action = message == WM_LBUTTONUP    ? MouseAction::Up
                               : message == WM_MOUSEMOVE ? MouseAction::Move
                                                         : MouseAction::Down;
    const Rect b = control.Bounds();
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    control.Mouse({action, x + b.left, y + b.top});
    return true;
  }
  case WM_SETFOCUS:
    // The user put the focus here (a click, the system's activation): the model follows.
    if (!fSyncingFocus && &control != &fForm && fForm.FocusedControl() != &control) {
      control.SetFocus();
    }
    return false;
  case WM_CLOSE:
    if (&control != &fForm) {
      return false;
    }
    if (fForm.OnCloseRequest) {
      fForm.OnCloseRequest(fForm);
    } else {
      fForm.HideWindow();
    }
    return true;
  case WmSyncState:
    if (&control != &fForm) {
      return false;
    }
    FlushState();
    return true;
  case WM_HOTKEY:
    if (&control != &fForm) {
      return false;
    }
    fBackend.ReportHotKey(window, static_cast<int>(wParam));
    return true;
  case WM_INITMENU:
    if (&control == &fForm) {
      SyncMenu();
    }
    return false;
  case WM_COMMAND:
    if (&control == &fForm && lParam == 0 && HIWORD(wParam) == 0) {
      RunMenuCommand(LOWORD(wParam));
      return true;
    }
    if (lParam != 0) {
      DroppedBySystem(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    }
    return false;
  case WM_ERASEBKGND:
  case WM_PAINT:
  case WM_PRINTCLIENT:
    return OwnClassOf(control.Kind()) != nullptr &&
           PaintOwnWindow(window, control, message, wParam, lParam, result);
  default:
    return false;
  }
}

void Win32FormPeer::DroppedBySystem(HWND window, UINT notification) {
  if (notification != CBN_DROPDOWN && notification != CBN_CLOSEUP) {
    return;
  }
  const WindowLink* link = LinkOf(window);
  auto* combo = link != nullptr ? dynamic_cast<ComboBox*>(link->control) : nullptr;
  const bool dropped = notification == CBN_DROPDOWN;
  // The system tells of the list it opens or closes itself (a click out of it, the focus
  // going) as it does of ours: the model follows, so that the two never disagree.
  if (combo == nullptr || combo->DroppedDown() == dropped) {
    return;
  }
  combo->SetDroppedDown(dropped);
  // The list is closed by now; an opening is told once the window shows it (at the sync).
  if (!dropped) {
    fBackend.Accessibility().Raise(window, EVENT_OBJECT_STATECHANGE);
  }
}

void Win32FormPeer::Typed(char16_t unit) {
  if (fCharsOfTakenKey) {
    fHighSurrogate = 0;
    return;
  }
  // A character beyond the first plane comes as two messages, its surrogates in turn.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    fHighSurrogate = unit;
    return;
  }
  char32_t ch = unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (fHighSurrogate == 0) {
      return;
    }
    ch = 0x10000 + ((static_cast<char32_t>(fHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
  }
  fHighSurrogate = 0;
  fForm.Type(std::u32string_view(&ch, 1));
}

HWND Win32FormPeer::KeyTarget() {
  HWND target = GetFocus();
  if (target == nullptr || GetAncestor(target, GA_ROOT) != fWindow) {
    const Control* focused = fForm.FocusedControl();
    target = focused != nullptr && Find(*focused) != nullptr ? Find(*focused) : fWindow;
  }
  return target;
}

void Win32FormPeer::InjectTypedKey(int key, int modifiers, std::u32string_view text) {
  // As the message loop hands over a key of another layout: the key, the characters its
  // translation made, the release.
  InjectKey(key, true, modifiers, text);
  InjectKey(key, false, modifiers, {});
}

void Win32FormPeer::InjectText(std::u32string_view text) {
  FlushState();
  // As the system's Unicode input (SendInput with KEYEVENTF_UNICODE) arrives: for each UTF-16
  // unit a VK_PACKET key carrying it, its WM_CHAR, and the key's release.
  const HWND target = KeyTarget();
  for (const char32_t ch : text) {
    std::u16string units;
    if (ch >= 0x10000) {
      units = {static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF))};
    } else {
      units = {static_cast<char16_t>(ch)};
    }
    for (const char16_t unit : units) {
      const LPARAM flags = 1 | (static_cast<LPARAM>(unit) << 16);
      SendMessageW(target, WM_KEYDOWN, VK_PACKET, flags);
      SendMessageW(target, WM_CHAR, unit, flags);
      SendMessageW(target, WM_KEYUP, VK_PACKET,
                   flags | (LPARAM{1} << 30) | static_cast<LPARAM>(0x80000000u));
    }
  }
}

void Win32FormPeer::InjectKey(int key, bool down, int modifiers) {
  // The US layout's character of the key, as the loop's translation gives it there (with Alt
  // it would be the menu bar's access key, which these keys leave alone).
  const char32_t ch = KeyCharacter(key, WithKeySides(modifiers));
  const bool types = down && ch != 0 && (WithKeySides(modifiers) & ScAlt) == 0;
  InjectKey(key, down, modifiers, types ? std::u32string_view(&ch, 1) : std::u32string_view());
}

void Win32FormPeer::InjectKey(int key, bool down, int modifiers, std::u32string_view text) {
  FlushState();
  // The keyboard state as the display would have it while the key is down, then as it was.
  BYTE saved[256];
  GetKeyboardState(saved);
  BYTE state[256];
  std::copy(std::begin(saved), std::end(saved), std::begin(state));
  const auto hold = [&](int vk, bool held) { state[vk] = held ? 0x80 : 0; };
  modifiers = WithKeySides(modifiers);
  hold(VK_SHIFT, (modifiers & ScShift) != 0);
  hold(VK_LSHIFT, (modifiers & KsLeftShift) != 0);
  hold(VK_RSHIFT, (modifiers & KsRightShift) != 0);
  hold(VK_CONTROL, (modifiers & ScCtrl) != 0);
  hold(VK_LCONTROL, (modifiers & KsLeftCtrl) != 0);
  hold(VK_RCONTROL, (modifiers & KsRightCtrl) != 0);
  hold(VK_MENU, (modifiers & ScAlt) != 0);
  hold(VK_LMENU, (modifiers & KsLeftAlt) != 0);
  hold(VK_RMENU, (modifiers & KsRightAlt) != 0);
  if (key > 0 && key < 256) {
    hold(key, down);
  }
  SetKeyboardState(state);
  const HWND target = KeyTarget();
  const bool alt = (modifiers & ScAlt) != 0;
  const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  LPARAM flags = 1 | static_cast<LPARAM>(scan << 16);
  if (alt) {
    flags |= LPARAM{1} << 29;
  }
  if (!down) {
    flags |= (LPARAM{1} << 30) | static_cast<LPARAM>(0x80000000u);
  }
  SendMessageW(target, message, static_cast<WPARAM>(key), flags);
  for (const char32_t ch : text) {
    if (ch >= 0x10000) {
      SendMessageW(target, WM_CHAR, 0xD800 + ((ch - 0x10000) >> 10), flags);
      SendMessageW(target, WM_CHAR, 0xDC00 + ((ch - 0x10000) & 0x3FF), flags);
    } else {
      SendMessageW(target, WM_CHAR, ch, flags);
    }
  }
  SetKeyboardState(saved);
}

void Win32FormPeer::InjectMouse(int x, int y, bool down) {
  FlushState();
  // The showing window deepest under the point, as the system finds it: hidden and disabled
  // windows take no clicks.
  HWND target = fWindow;
  POINT at{x, y};
  for (;;) {
    HWND hit = nullptr;
    for (HWND child = GetWindow(target, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      if ((style & WS_VISIBLE) == 0 || (style & WS_DISABLED) != 0 || LinkOf(child) == nullptr) {
        continue;
      }
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, target, reinterpret_cast<POINT*>(&r), 2);
      if (PtInRect(&r, at)) {
        hit = child;
        at.x -= r.left;
        at.y -= r.top;
        break;
      }
    }
    if (hit == nullptr) {
      break;
    }
    target = hit;
  }
  SendMessageW(target, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0,
               MAKELPARAM(at.x, at.y));
}

void Win32FormPeer::Dump(HWND window, int depth, std::string& out) {
  if ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) == 0 && window != fWindow) {
    return;
  }
  WindowLink* link = LinkOf(window);
  if (link == nullptr) {
    return; // a part of a common control (a list view's header), not a control of the form
  }
  wchar_t className[257] = {};
  GetClassNameW(window, className, 257);
  std::string name, value, description;
  int role = 0;
  LONG states = 0;
  IAccessible* accessible = nullptr;
  if (SUCCEEDED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                           IID_IAccessible,
                                           reinterpret_cast<void**>(&accessible)))) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK) {
      name = Utf8Of(text);
    }
    SysFreeString(text);
    text = nullptr;
    if (accessible->get_accValue(self, &text) == S_OK) {
      value = Utf8Of(text);
    }
    SysFreeString(text);
    text = nullptr;
    if (accessible->get_accDescription(self, &text) == S_OK) {
      description = Utf8Of(text);
    }
    SysFreeString(text);
    VARIANT answer;
    VariantInit(&answer);
    if (SUCCEEDED(accessible->get_accRole(self, &answer)) && answer.vt == VT_I4) {
      role = answer.lVal;
    }
    VariantClear(&answer);
    if (SUCCEEDED(accessible->get_accState(self, &answer)) && answer.vt == VT_I4) {
      states = answer.lVal;
    }
    VariantClear(&answer);
    accessible->Release();
  } else {
    states = (GetFocus() == window ? STATE_SYSTEM_FOCUSED : 0) |
             (IsWindowEnabled(window) ? 0 : STATE_SYSTEM_UNAVAILABLE);
  }
  // Where the system did not take the annotations, what it answers is the common control's own
  // idea; the record is what a screen reader on Windows reads.
  if (const Annotations* record = fBackend.Accessibility().RecordOf(window);
      record != nullptr && !record->taken) {
    name = Utf8FromWide(record->name);
    value = Utf8FromWide(record->value);
    description = Utf8FromWide(record->description);
    role = record->role;
  }
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
  out += Utf8FromWide(className) + " role=" + std::to_string(role) + " \"" + name + "\"";
  if (!value.empty()) {
    out += " value=\"" + value + "\"";
  }
  if (!description.empty()) {
    out += " description=\"" + description + "\"";
  }
  // A hidden form has no focus of the system's: what it reads as focused is the control that
  // takes the focus when the form is shown.
  const bool focused = Shown() ? (states & STATE_SYSTEM_FOCUSED) != 0 || GetFocus() == window
                               : link->control->Focused();
  if (focused) {
    out += " focused";
  }
  if ((states & STATE_SYSTEM_UNAVAILABLE) != 0) {
    out += " unavailable";
  }
  out += "\n";
  // From the first child window on, as screen readers walk them.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    Dump(child, depth + 1, out);
  }
}

std::string Win32FormPeer::DumpAccessibleTree() {
  FlushState();
  std::string out;
  if (fWindow != nullptr) {
    Dump(fWindow, 0, out);
  }
  return out;
}

} // namespace qev::platform::ui::win32
