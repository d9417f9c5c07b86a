// The control layer's Windows display backend against the system itself: what the system's own
// calls read of the controls' windows, what screen readers are told, the system's modal loops
// serving the UI thread's queue, other programs' windows reached through the window registry,
// and a library that used the backend unloaded and loaded again.
#include "platform/ui/backend.h"
#include "platform/ui/combobox.h"
#include "platform/ui/controls.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/datepicker.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/registry.h"
#include "platform/ui/runtime.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/win32_backend.h"
#include "platform/wide_text.h"
#include "tests/windows/win32_display_fixture.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <oleacc.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qev::platform::ui {
namespace {

// The title the window holds, read without asking the window (a drop-down list answers a read of
// its text with its selection).
std::wstring TitleOf(HWND window) {
  wchar_t text[256] = {};
  InternalGetWindowText(window, text, 256);
  return text;
}

// What the system's accessible object of the window's client area answers as its name or value.
std::wstring AccessibleTextOf(HWND window,
                              HRESULT (STDMETHODCALLTYPE IAccessible::*read)(VARIANT, BSTR*)) {
  IAccessible* accessible = nullptr;
  std::wstring answer;
  if (SUCCEEDED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                           IID_IAccessible,
                                           reinterpret_cast<void**>(&accessible)))) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if ((accessible->*read)(self, &text) == S_OK && text != nullptr) {
      answer = text;
    }
    SysFreeString(text);
    accessible->Release();
  }
  return answer;
}

std::wstring AccessibleNameOf(HWND window) {
  return AccessibleTextOf(window, &IAccessible::get_accName);
}

std::wstring AccessibleValueOf(HWND window) {
  return AccessibleTextOf(window, &IAccessible::get_accValue);
}

win32::Win32FormPeer& PeerOf(Form& form) {
  return *static_cast<win32::Win32FormPeer*>(form.Peer());
}

using Win32Display = Win32BackendTest;

TEST_F(Win32Display, EachControlIsTheSystemsControlOfItsClassWithTheModelsState) {
  Form form;
  form.SetText("Mixer");
  auto& ok = form.Add<PushButton>(form);
  ok.SetText("OK");
  ok.Default = true;
  ok.Invalidate(ControlChange::Look);
  auto& loud = form.Add<CheckBox>(form);
  loud.SetText("Loud");
  loud.SetChecked(true);
  Control& label = form.AddControl(form, ControlKind::StaticText);
  label.SetText("Level");
  auto& level = form.Add<TrackBar>(form);
  level.SetPosition(30);
  auto& list = form.Add<ListBox>(form);
  list.Add("alpha");
  list.Add("beta");
  list.SetItemIndex(1);
  Control& panel = form.AddControl(form, ControlKind::HostLayout);
  Control& inner = form.AddControl(panel, ControlKind::Edit);
  inner.SetText("typed");
  inner.SetBounds({4, 5, 60, 20});
  panel.SetEnabled(false);
  // The windows show the state once the loop has turned, as the user sees it.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }

  win32::Win32FormPeer& peer = PeerOf(form);
  const HWND window = reinterpret_cast<HWND>(peer.NativeHandle());
  EXPECT_EQ(ClassOf(window), L"TQevForm");
  EXPECT_EQ(TextOf(window), L"Mixer");
  struct Expected {
    const Control* control;
    const wchar_t* className;
    const wchar_t* text;
    LONG styleMask, style;
  };
  const Expected table[] = {
      {&ok, L"Button", L"OK", BS_TYPEMASK | WS_TABSTOP, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {&loud, L"Button", L"Loud", BS_TYPEMASK | WS_TABSTOP, BS_CHECKBOX | WS_TABSTOP},
      {&label, L"Static", L"Level", WS_TABSTOP, 0},
      {&level, L"msctls_trackbar32", L"", WS_TABSTOP, WS_TABSTOP},
      {&list, L"ListBox", L"", WS_TABSTOP, WS_TABSTOP},
      {&panel, L"TQevLayout", L"", WS_DISABLED, WS_DISABLED},
      {&inner, L"Edit", L"typed", WS_TABSTOP | WS_DISABLED, WS_TABSTOP},
  };
  for (const Expected& e : table) {
    const HWND w = peer.WindowOf(*e.control);
    ASSERT_NE(w, nullptr) << e.control->ClassName();
    EXPECT_EQ(ClassOf(w), e.className);
    EXPECT_EQ(TextOf(w), e.text) << e.control->ClassName();
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & e.styleMask, e.style) << e.control->ClassName();
    const HWND parent = e.control->Parent() == &form ? window : peer.WindowOf(*e.control->Parent());
    EXPECT_EQ(GetParent(w), parent) << e.control->ClassName();
  }
  EXPECT_EQ(SendMessageW(peer.WindowOf(loud), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(peer.WindowOf(level), TBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(SendMessageW(peer.WindowOf(list), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(peer.WindowOf(list), LB_GETCURSEL, 0, 0), 1);
  RECT r;
  GetWindowRect(peer.WindowOf(inner), &r);
  MapWindowPoints(nullptr, peer.WindowOf(panel), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right - r.left, 60);

  // A control freed goes with its window; one moved goes under its new parent's window.
  const HWND gone = peer.WindowOf(label);
  form.Destroy(label);
  EXPECT_FALSE(IsWindow(gone));
  inner.SetParent(&form);
  EXPECT_EQ(GetParent(peer.WindowOf(inner)), window);
}

// The keyboard focus of the system follows the model: Tab and Shift+Tab walk the creation order,
// and what the system says has the focus is what the model focused.
TEST_F(Win32Display, TheSystemsFocusFollowsTheTabOrder) {
  Form form;
  auto& first = form.Add<PushButton>(form);
  first.SetText("First");
  Control& edit = form.AddControl(form, ControlKind::Edit);
  auto& hidden = form.Add<CheckBox>(form);
  hidden.SetVisible(false);
  auto& last = form.Add<PushButton>(form);
  last.SetText("Last");
  form.ShowWindow();
  win32::Win32FormPeer& peer = PeerOf(form);
  TestDriver driver(form);
  std::vector<HWND> focused;
  for (int i = 0; i < 4; ++i) {
    driver.Tab();
    focused.push_back(GetFocus());
  }
  driver.Tab(true);
  focused.push_back(GetFocus());
  EXPECT_EQ(focused, (std::vector<HWND>{peer.WindowOf(first), peer.WindowOf(edit),
                                        peer.WindowOf(last), peer.WindowOf(first),
                                        peer.WindowOf(last)}));
  EXPECT_EQ(form.FocusedControl(), &last);
  // The user's own focus move (a click, the system's activation) reaches the model.
  SetFocus(peer.WindowOf(edit));
  EXPECT_EQ(form.FocusedControl(), &edit);
}

// The form's menu is the window's menu bar of the system, each shortcut's text after a tab; an
// item chosen there and its shortcut pressed in the window both run it, and a menu changed since
// is filled again when the system opens it.
TEST_F(Win32Display, TheMenuBarIsTheSystemsAndItsShortcutsRunItsItems) {
  Form form;
  int opened = 0;
  MenuItem& file = form.MainMenu().Add("File");
  MenuItem& open = file.Add("Open", ScCtrl | 'O');
  open.OnClick = [&](MenuItem&) { ++opened; };
  file.Add("Quit").Enabled = false;
  Control& edit = form.AddControl(form, ControlKind::Edit);
  form.ShowWindow();
  edit.SetFocus();
  const HWND window = reinterpret_cast<HWND>(form.Peer()->NativeHandle());
  HMENU bar = GetMenu(window);
  ASSERT_NE(bar, nullptr);
  wchar_t text[64] = {};
  GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"File");
  HMENU items = GetSubMenu(bar, 0);
  ASSERT_NE(items, nullptr);
  GetMenuStringW(items, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"Open\tCtrl+O");
  EXPECT_EQ(GetMenuState(items, 1, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  SendMessageW(window, WM_COMMAND, GetMenuItemID(items, 0), 0);
  TestDriver(form).Press('O', ScCtrl);
  EXPECT_EQ(opened, 2);
  file.Add("Save");
  SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(window), 0)), 3);
}

// What a screen reader reads: names through the system's accessible objects where it takes the
// annotations, the record where it does not (Wine has no property service that takes them), and
// every event raised on the control's window in order.
std::vector<std::pair<HWND, DWORD>>* gHeard = nullptr;

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                    DWORD) {
  if (gHeard != nullptr && object == OBJID_CLIENT && child == CHILDID_SELF &&
      event != EVENT_OBJECT_FOCUS) {
    gHeard->emplace_back(window, event);
  }
}

TEST_F(Win32Display, ScreenReadersReadTheModelsPropertiesAndHearItsEvents) {
  // A screen reader's hook, told out of context as one in another process is.
  std::vector<std::pair<HWND, DWORD>> heard;
  gHeard = &heard;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, 0x8019, nullptr, Heard,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  Form form;
  form.SetText("Room");
  form.ShowWindow(); // a hidden form moves no focus of the system's
  Control& status = form.AddControl(form, ControlKind::StaticText);
  status.SetLiveSetting(LiveSetting::Polite);
  auto& ok = form.Add<PushButton>(form);
  ok.SetText("OK");
  Control& volume = form.AddControl(form, ControlKind::TrackBar);
  volume.SetAccName("Volume", Announce::No);
  volume.SetAccRole(AccRole::Slider);
  volume.SetFocus();
  volume.SetAccValue("50");
  volume.SetAccDescription("master volume", Announce::Yes);
  status.SetText("Connected");
  status.RaiseLiveRegionChanged();

  win32::Win32FormPeer& peer = PeerOf(form);
  win32::AccessibilityBridge& bridge = win32::RunningBackend()->Accessibility();
  const auto nameOf = AccessibleNameOf;
  // The button's own name is its text: the system's accessible object answers it either way.
  EXPECT_EQ(nameOf(peer.WindowOf(ok)), L"OK");
  const HWND slider = peer.WindowOf(volume);
  const win32::Annotations* record = bridge.RecordOf(slider);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, L"Volume");
  EXPECT_EQ(record->description, L"master volume");
  EXPECT_EQ(record->value, L"50");
  EXPECT_EQ(record->role, AccRole::Slider);
  EXPECT_EQ(bridge.RecordOf(peer.WindowOf(status))->live, 1);
  if (record->taken) {
    EXPECT_EQ(nameOf(slider), L"Volume"); // the annotation is what the system answers
  }

  std::vector<std::pair<HWND, DWORD>> raised;
  for (const win32::RaisedEvent& e : bridge.Raised()) {
    if (GetAncestor(e.window, GA_ROOT) == reinterpret_cast<HWND>(peer.NativeHandle())) {
      raised.emplace_back(e.window, e.event);
    }
  }
  EXPECT_EQ(raised, (std::vector<std::pair<HWND, DWORD>>{
                        {slider, EVENT_OBJECT_FOCUS},
                        {slider, EVENT_OBJECT_VALUECHANGE},
                        {slider, EVENT_OBJECT_DESCRIPTIONCHANGE},
                        {peer.WindowOf(status), 0x8019}}));
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  gHeard = nullptr;
  // The hook hears each of them, in order, among whatever the system's controls raise themselves
  // (the system raises the focus events of its own focus moves too, which the hook leaves out).
  std::size_t next = 1;
  for (const auto& e : heard) {
    if (next < raised.size() && e == raised[next]) {
      ++next;
    }
  }
  EXPECT_EQ(next, raised.size()) << heard.size() << " events heard";
}

// The kinds whose window shows no text of the model's (the date picker, the drop-down list, the
// list box, the list view) carry the model's name as their window's title, the name given or else
// the control's text, as the Linux backend's accessible names are; kept as either changes. Where
// an annotation is taken the system's accessible object answers it; where none is (Wine), it
// answers a read of the window's text: the title for the lists, the value for the date picker
// (its date) and the drop-down list (its selection), which their own controls answer. A drop-down
// list keeps its selection when its name is one of its items.
TEST_F(Win32Display, KindsWithoutTextOfTheirOwnCarryTheModelsNameAsTheirTitle) {
  Form form;
  form.SetText("Song");
  auto& date = form.Add<DatePicker>(form);
  date.SetAccName("Release date", Announce::No);
  auto& combo = form.Add<ComboBox>(form);
  combo.Add("alpha");
  combo.Add("beta");
  combo.SetItemIndex(0);
  combo.SetAccName("beta", Announce::No);
  auto& list = form.Add<ListBox>(form);
  list.Add("one");
  static_cast<Control&>(list).SetText("Takes"); // the list's own SetText is an item's
  auto& view = form.Add<ListView>(form);
  view.SetAccName("Tracks", Announce::No);
  TurnTheLoop();

  win32::Win32FormPeer& peer = PeerOf(form);
  win32::AccessibilityBridge& bridge = win32::RunningBackend()->Accessibility();
  const auto check = [&](const Control& control, const wchar_t* name) {
    const HWND window = peer.WindowOf(control);
    ASSERT_NE(window, nullptr) << control.ClassName();
    EXPECT_EQ(TitleOf(window), name) << control.ClassName();
    const win32::Annotations* record = bridge.RecordOf(window);
    ASSERT_NE(record, nullptr) << control.ClassName();
    EXPECT_EQ(record->name, name) << control.ClassName();
    if (record->taken || control.Kind() == ControlKind::ListBox ||
        control.Kind() == ControlKind::ListView) {
      EXPECT_EQ(AccessibleNameOf(window), name) << control.ClassName();
    }
  };
  check(date, L"Release date");
  check(combo, L"beta");
  check(list, L"Takes");
  check(view, L"Tracks");
  const HWND comboWindow = peer.WindowOf(combo);
  EXPECT_EQ(SendMessageW(comboWindow, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(TextOf(comboWindow), L"alpha");

  // A name given later takes the place of the text; a name taken away gives the text back.
  list.SetAccName("Takes of the day", Announce::Yes);
  combo.SetAccName("", Announce::No);
  combo.SetText("Instrument");
  date.SetAccName("", Announce::No);
  TurnTheLoop();
  check(list, L"Takes of the day");
  check(combo, L"Instrument");
  check(date, L"");
  EXPECT_EQ(SendMessageW(comboWindow, CB_GETCURSEL, 0, 0), 0);
}

// A list shows the model's items however it was filled: out of sight (the form hidden, the list's
// drawing held and let go there), on screen, or hidden itself, which it stays. A list view filled
// out of sight has its scroll bars as one filled on screen has them, before and after the loop
// has painted it.
TEST_F(Win32Display, ListsShowTheirItemsWhetherFilledOutOfSightOrOnScreen) {
  Form form;
  form.SetBounds({0, 0, 400, 300});
  struct Lists {
    ListView* view;
    ListBox* box;
  };
  const auto add = [&](int top, bool visible) {
    Lists lists{&form.Add<ListView>(form), &form.Add<ListBox>(form)};
    lists.view->SetBounds({0, top, 150, 60});
    lists.box->SetBounds({200, top, 150, 40});
    lists.view->SetVisible(visible);
    lists.box->SetVisible(visible);
    return lists;
  };
  const auto fill = [](const Lists& lists) {
    for (int i = 0; i < 10; ++i) {
      lists.view->Add(static_cast<std::uint64_t>(i + 1), {"row " + std::to_string(i)});
      lists.box->Add("item " + std::to_string(i));
    }
    lists.view->SetItemIndex(2);
    lists.box->SetItemIndex(3);
  };
  const Lists outOfSight = add(0, true);
  const Lists onScreen = add(70, true);
  const Lists hiddenBefore = add(140, false);
  const Lists hiddenAfter = add(210, false);
  fill(outOfSight);
  fill(hiddenBefore);
  TurnTheLoop();
  form.ShowWindow();
  fill(onScreen);
  fill(hiddenAfter);
  TurnTheLoop();

  win32::Win32FormPeer& peer = PeerOf(form);
  constexpr LONG Bars = WS_HSCROLL | WS_VSCROLL;
  const auto check = [&](const Lists& lists, bool visible, const char* what) {
    const HWND view = peer.WindowOf(*lists.view);
    const HWND box = peer.WindowOf(*lists.box);
    ASSERT_NE(view, nullptr) << what;
    ASSERT_NE(box, nullptr) << what;
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 10) << what;
    wchar_t text[32] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(view, LVM_GETITEMTEXTW, 9, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"row 9") << what;
    EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2)
        << what;
    EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 10) << what;
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 3) << what;
    for (const HWND w : {view, box}) {
      EXPECT_EQ((GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0, visible) << what;
      if (visible) {
        const HWND twin = w == view ? peer.WindowOf(*onScreen.view) : peer.WindowOf(*onScreen.box);
        EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & Bars, GetWindowLongW(twin, GWL_STYLE) & Bars)
            << what;
        RECT client, twinClient;
        GetClientRect(w, &client);
        GetClientRect(twin, &twinClient);
        EXPECT_TRUE(EqualRect(&client, &twinClient)) << what;
      }
    }
  };
  check(outOfSight, true, "filled out of sight");
  check(onScreen, true, "filled on screen");
  check(hiddenBefore, false, "hidden, filled out of sight");
  check(hiddenAfter, false, "hidden, filled on screen");
  EXPECT_NE(GetWindowLongW(peer.WindowOf(*onScreen.view), GWL_STYLE) & WS_VSCROLL, 0);
}

// The loop as the thread's message loop runs it: each key translated into the characters the
// system's layout makes of it before it is handed over.
void TurnTheLoopTranslating() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Characters reach an edit as the system makes them: its Unicode input (SendInput with
// KEYEVENTF_UNICODE, as on-screen keyboards and braille displays type, surrogates of a character
// beyond the first plane one by one), the character messages of a layout's keys (a Russian
// layout's letters on the Latin keys, a dead key with the letter it accents, the number pad's
// digits), a character posted alone and a UTF-32 one, and a paste; a key that a shortcut takes
// types nothing. A screen reader reads the text back through the system's accessible object.
TEST_F(Win32Display, TextReachesTheEditAsTheSystemTypesIt) {
  Form form;
  form.SetBounds({0, 0, 300, 100});
  auto& edit = form.Add<Edit>(form);
  edit.SetBounds({10, 10, 250, 24});
  int saved = 0;
  Action& save = form.AddAction({});
  save.ShortCut = ScCtrl | 'S';
  save.OnExecute = [&](Action&) { ++saved; };
  form.ShowWindow();
  edit.SetFocus();
  TurnTheLoop();
  const HWND window = PeerOf(form).WindowOf(edit);
  ASSERT_EQ(GetFocus(), window);

  struct Case {
    const char* name;
    std::function<void()> type;
    const wchar_t* expected;
  };
  const auto send = [&](UINT message, WPARAM wParam) { SendMessageW(window, message, wParam, 1); };
  const auto unicodeInput = [](std::wstring_view units) {
    std::vector<INPUT> inputs;
    for (const wchar_t unit : units) {
      for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = unit;
        input.ki.dwFlags = KEYEVENTF_UNICODE | up;
        inputs.push_back(input);
      }
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
  };
  const Case cases[] = {
      {"Unicode input, beyond the first plane too",
       [&] {
         ASSERT_TRUE(unicodeInput(L"n\u00E9 \U0001D11E"));
         TurnTheLoopTranslating();
       },
       L"n\u00E9 \U0001D11E"},
      {"a Russian layout's letters on the keys of the Latin ones",
       [&] {
         for (const auto& [key, ch] : {std::pair{'G', L'\u041F'}, {'H', L'\u0440'}}) {
           send(WM_KEYDOWN, static_cast<WPARAM>(key));
           send(WM_CHAR, ch);
           send(WM_KEYUP, static_cast<WPARAM>(key));
         }
       },
       L"\u041F\u0440"},
      {"a dead key and the letter it accents",
       [&] {
         send(WM_KEYDOWN, VK_OEM_7);
         send(WM_DEADCHAR, L'\u00B4');
         send(WM_KEYUP, VK_OEM_7);
         send(WM_KEYDOWN, 'E');
         send(WM_CHAR, L'\u00E9');
         send(WM_KEYUP, 'E');
       },
       L"\u00E9"},
      {"the number pad",
       [&] {
         send(WM_KEYDOWN, VK_NUMPAD4);
         send(WM_CHAR, L'4');
         send(WM_KEYUP, VK_NUMPAD4);
       },
       L"4"},
      {"a character posted alone, and one in UTF-32",
       [&] {
         PostMessageW(window, WM_CHAR, L'\u044F', 1);
         TurnTheLoop();
         EXPECT_EQ(SendMessageW(window, WM_UNICHAR, UNICODE_NOCHAR, 0), TRUE);
         send(WM_UNICHAR, 0x1F3B5);
       },
       L"\u044F\U0001F3B5"},
      {"a key a shortcut takes",
       [&] {
         BYTE state[256];
         GetKeyboardState(state);
         state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
         SetKeyboardState(state);
         send(WM_KEYDOWN, 'S');
         send(WM_CHAR, 0x13);
         send(WM_CHAR, L's'); // a layout that types a letter with Ctrl: the key was taken
         send(WM_KEYUP, 'S');
         state[VK_CONTROL] = state[VK_LCONTROL] = 0;
         SetKeyboardState(state);
       },
       L""},
      {"a paste",
       [&] {
         MemoryClipboard clipboard;
         Clipboard* previous = InstallClipboard(&clipboard);
         clipboard.SetText("\xD0\xBF\xD0\xB0\xD1\x81\xD1\x82\xD0\xB0\nsecond line");
         send(WM_PASTE, 0);
         InstallClipboard(previous);
       },
       L"\u043F\u0430\u0441\u0442\u0430"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit.SetText("");
    c.type();
    TurnTheLoop();
    EXPECT_EQ(TextOf(window), c.expected);
    EXPECT_EQ(AccessibleValueOf(window), c.expected);
  }
  EXPECT_EQ(saved, 1);
}

// Readers read an edit's selection and caret of its window: the window shows the model's, in its
// own UTF-16 units (a character beyond the first plane is two), when the edit takes the focus,
// when its text changes and after a key that moves the caret.
TEST_F(Win32Display, AnEditsWindowShowsTheModelsSelectionInItsOwnUnits) {
  Form form;
  form.SetBounds({0, 0, 300, 100});
  auto& edit = form.Add<Edit>(form);
  edit.SetBounds({10, 10, 250, 24});
  auto& other = form.Add<PushButton>(form);
  other.SetBounds({10, 40, 80, 24});
  form.ShowWindow();
  other.SetFocus();
  edit.SetText(std::string("\xF0\x9D\x84\x9E") + "ab"); // a clef, then two letters
  TurnTheLoop();
  const HWND window = PeerOf(form).WindowOf(edit);
  const auto selection = [&] {
    DWORD from = 0, to = 0;
    SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return std::pair{from, to};
  };
  // The focus selects the whole text (the edit's AutoSelect), which the window shows too.
  edit.SetFocus();
  TurnTheLoop();
  ASSERT_EQ(GetFocus(), window);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{0, 4}));
  edit.SetSelStart(1);
  edit.SetSelLength(1);
  TurnTheLoop();
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{2, 3}));
  SendMessageW(window, WM_KEYDOWN, VK_END, 1);
  SendMessageW(window, WM_KEYUP, VK_END, 1);
  EXPECT_EQ(edit.SelStart(), 3);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{4, 4}));
  edit.SetText("x");
  TurnTheLoop();
  EXPECT_EQ(selection(), (std::pair{static_cast<DWORD>(edit.SelStart()),
                                    static_cast<DWORD>(edit.SelStart() + edit.SelLength())}));
}

// What a screen reader reads of an edit when it hears of its caret or selection: the character
// the system caret stands before and the selection, both read of the window at that moment.
std::vector<std::string>* gCaretHeard = nullptr;
HWND gCaretWindow = nullptr;

void CALLBACK CaretHeard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (gCaretHeard == nullptr || window != gCaretWindow) {
    return;
  }
  DWORD from = 0, to = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const std::string selection = std::to_string(from) + "-" + std::to_string(to);
  if (event == EVENT_OBJECT_LOCATIONCHANGE && object == OBJID_CARET) {
    POINT caret{};
    GetCaretPos(&caret);
    const auto at = static_cast<DWORD>(
        SendMessageW(window, EM_CHARFROMPOS, 0, MAKELPARAM(caret.x + 1, caret.y + 1)));
    gCaretHeard->push_back("caret " + std::to_string(LOWORD(at)) + " selection " + selection);
  } else if (event == EVENT_OBJECT_TEXTSELECTIONCHANGED) {
    gCaretHeard->push_back("selection " + selection);
  }
}

// Each move of an edit's caret and change of its selection that the user makes is heard once, as
// a Windows reader hears them (the system caret's location change, the window's text selection
// change), with the window showing the move already: the system caret before the caret's
// character, at the selection's moving end.
TEST_F(Win32Display, ScreenReadersFollowAnEditsCaretAndSelection) {
  Form form;
  form.SetBounds({0, 0, 300, 100});
  auto& edit = form.Add<Edit>(form);
  edit.SetBounds({10, 10, 250, 24});
  edit.SetText("hello");
  form.ShowWindow();
  edit.SetFocus(); // the whole text selected, the caret at its end
  TurnTheLoop();
  gCaretWindow = PeerOf(form).WindowOf(edit);
  ASSERT_EQ(GetFocus(), gCaretWindow);
  struct Step {
    int key;
    int modifiers;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {VkEnd, 0, {"selection 5-5"}},
      {VkLeft, 0, {"caret 4 selection 4-4"}},
      // The caret first, then the selection, each event saying what the window shows then.
      {VkLeft, ScShift, {"caret 3 selection 3-4", "selection 3-4"}},
      {VkHome, ScShift, {"caret 0 selection 0-4", "selection 0-4"}},
      {VkHome, 0, {"selection 0-0"}},
      {VkRight, 0, {"caret 1 selection 1-1"}},
  };
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE,
                                       EVENT_OBJECT_TEXTSELECTIONCHANGED, GetModuleHandleW(nullptr),
                                       CaretHeard, GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
  ASSERT_NE(hook, nullptr);
  TestDriver driver(form);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.key) + (step.modifiers != 0 ? " with Shift" : ""));
    std::vector<std::string> heard;
    gCaretHeard = &heard;
    driver.Press(step.key, step.modifiers);
    TurnTheLoop();
    gCaretHeard = nullptr;
    // The system may tell one move more than once: each heard says what the window shows then.
    std::vector<std::string> told;
    for (const std::string& line : heard) {
      if (told.empty() || told.back() != line) {
        told.push_back(line);
      }
    }
    EXPECT_EQ(told, step.heard);
  }
  UnhookWinEvent(hook);
}

// The windows of a form stand in the order screen readers walk them, from the first child window
// on, as the controls were made: the reading order is the Tab order. A control brought to the
// front keeps the model's order of the children.
TEST_F(Win32Display, ScreenReadersWalkTheWindowsInTabOrder) {
  Form form;
  form.SetBounds({0, 0, 300, 200});
  Control& panel = form.AddControl(form, ControlKind::HostLayout);
  panel.SetBounds({0, 0, 300, 100});
  const auto button = [&](Control& parent, const char* text) -> PushButton& {
    auto& made = form.Add<PushButton>(parent);
    made.SetText(text);
    made.SetBounds({0, 0, 50, 20});
    return made;
  };
  button(panel, "Login");
  form.Add<Edit>(panel).SetText("secret");
  button(panel, "Sign in");
  button(form, "Register");
  button(form, "Exit");
  form.ShowWindow();
  TurnTheLoop();
  // Added later, in a turn of its own: it stands after the others too.
  button(form, "Remember me");
  TurnTheLoop();

  // The accessible tree as a screen reader walks it: the client object's children in turn.
  std::vector<std::wstring> walked;
  const std::function<void(HWND)> walk = [&](HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) == L"TQevLayout") {
        walk(child);
        continue;
      }
      const std::wstring name = AccessibleNameOf(child);
      walked.push_back(name.empty() ? TextOf(child) : name);
    }
  };
  const HWND window = reinterpret_cast<HWND>(form.Peer()->NativeHandle());
  walk(window);
  std::vector<std::wstring> tabbed;
  TestDriver driver(form);
  for (std::size_t i = 0; i < walked.size(); ++i) {
    driver.Tab();
    const std::wstring name = AccessibleNameOf(GetFocus());
    tabbed.push_back(name.empty() ? TextOf(GetFocus()) : name);
  }
  EXPECT_EQ(walked, (std::vector<std::wstring>{L"Login", L"secret", L"Sign in", L"Register",
                                               L"Exit", L"Remember me"}));
  EXPECT_EQ(tabbed, walked);

  // The system's accessible object of the form lists the same windows in the same order.
  IAccessible* accessible = nullptr;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                   IID_IAccessible,
                                                   reinterpret_cast<void**>(&accessible))));
  long count = 0;
  accessible->get_accChildCount(&count);
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  long got = 0;
  AccessibleChildren(accessible, 0, count, children.data(), &got);
  std::vector<HWND> listed;
  for (long i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      IAccessible* object = nullptr;
      if (SUCCEEDED(
              child.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&object)))) {
        HWND w = nullptr;
        WindowFromAccessibleObject(object, &w);
        listed.push_back(w);
        object->Release();
      }
    }
    VariantClear(&child);
  }
  accessible->Release();
  std::vector<HWND> windows;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    windows.push_back(child);
  }
  EXPECT_EQ(listed, windows);
}

// A panel without a colour of its own shows the system's face colour, as the system has it now,
// not the number that names it.
TEST_F(Win32Display, APanelWithoutAColourOfItsOwnShowsTheSystemsFaceColour) {
  Form form;
  form.SetBounds({0, 0, 200, 120});
  Control& panel = form.AddControl(form, ControlKind::HostLayout);
  panel.SetBounds({20, 20, 100, 60});
  panel.SetColor(0xFF00000F); // the system's colour 15, the face of windows
  Control& red = form.AddControl(form, ControlKind::HostLayout);
  red.SetBounds({130, 20, 50, 60});
  red.SetColor(0xFF0000);
  form.ShowWindow();
  TurnTheLoop();
  const auto pixelOf = [&](const Control& control) {
    const HWND w = PeerOf(form).WindowOf(control);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The window's picture as the system paints it: its background erased into a bitmap.
    HDC screen = GetDC(w);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 10);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    const COLORREF pixel = GetPixel(memory, 5, 5);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(w, screen);
    return pixel;
  };
  EXPECT_EQ(pixelOf(panel), GetSysColor(COLOR_BTNFACE));
  EXPECT_NE(GetSysColor(COLOR_BTNFACE), RGB(0, 0, 15));
  EXPECT_EQ(pixelOf(red), RGB(255, 0, 0));
}

// A control's change is told to screen readers once its window shows it: a screen reader's hook
// asks the window when it hears the event, and reads the state the event tells of. The hook is
// told in context, during the raise (as a screen reader's hook inside the process is), so what it
// reads is what the window showed when the event was raised, not after the loop's next turn. A check box's
// toggle is a state change and no value change (a check box has no value). A list's new current
// row is the focus of that row; its selection is the row's ("selection" where one row is selected,
// "added" or "removed" where several may be) and a state change of the row; a list view's check
// mark is a state change of its row. A slider's position and a drop-down list's choice are value
// changes of the control.
struct HeardEvent {
  DWORD event;
  LONG child;
  LRESULT reads; // what the window shows of what the event tells of
  bool operator==(const HeardEvent&) const = default;
};
void PrintTo(const HeardEvent& heard, std::ostream* out) {
  *out << std::hex << "{0x" << heard.event << std::dec << ", child " << heard.child << ", reads "
       << heard.reads << "}";
}
std::vector<HeardEvent>* gStateHeard = nullptr;
HWND gWatched = nullptr;
constexpr LRESULT ListChecked = 0x2000;

LRESULT ReadsOf(HWND window, DWORD event, LONG child) {
  const std::wstring kind = ClassOf(window);
  const WPARAM row = static_cast<WPARAM>(child - 1);
  if (kind == L"Button") {
    return SendMessageW(window, BM_GETCHECK, 0, 0);
  }
  if (kind == TRACKBAR_CLASSW) {
    return SendMessageW(window, TBM_GETPOS, 0, 0);
  }
  if (kind == L"ComboBox") {
    // Its state is whether its list is open.
    return SendMessageW(
        window, event == EVENT_OBJECT_STATECHANGE ? CB_GETDROPPEDSTATE : CB_GETCURSEL, 0, 0);
  }
  if (child == CHILDID_SELF) {
    return -1;
  }
  // A row's state as a list view's bits: focused (current), selected, checked.
  if (kind == L"ListBox") {
    return (SendMessageW(window, LB_GETSEL, row, 0) > 0 ? LVIS_SELECTED : 0) |
           (SendMessageW(window, LB_GETCARETINDEX, 0, 0) == static_cast<LRESULT>(row) ? LVIS_FOCUSED
                                                                                        : 0);
  }
  const LRESULT state = SendMessageW(window, LVM_GETITEMSTATE, row,
                                     LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
  return (state & (LVIS_SELECTED | LVIS_FOCUSED)) |
         ((state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? ListChecked : 0);
}

void CALLBACK StateHeard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                         DWORD) {
  if (gStateHeard == nullptr || window != gWatched || object != OBJID_CLIENT) {
    return;
  }
  switch (event) {
  case EVENT_OBJECT_FOCUS:
  case EVENT_OBJECT_SELECTION:
  case EVENT_OBJECT_SELECTIONADD:
  case EVENT_OBJECT_SELECTIONREMOVE:
  case EVENT_OBJECT_SELECTIONWITHIN:
  case EVENT_OBJECT_STATECHANGE:
  case EVENT_OBJECT_VALUECHANGE:
    gStateHeard->push_back({event, child, ReadsOf(window, event, child)});
    return;
  default:
    return;
  }
}

// What a reader's in-context hook over the events first to last records of a form's control
// while keys are pressed in it: the form shown and the control focused, each key's records, and
// each run of equal records once (the system's own control may tell a change too: each record
// says what the window reads then).
template <typename Record>
std::vector<Record> HeardWhilePressing(Form& form, Control& control, const std::vector<int>& keys,
                                       DWORD first, DWORD last, WINEVENTPROC hear,
                                       std::vector<Record>*& listening) {
  form.ShowWindow();
  control.SetFocus();
  TurnTheLoop();
  gWatched = PeerOf(form).WindowOf(control);
  EXPECT_EQ(GetFocus(), gWatched);
  std::vector<Record> heard;
  listening = &heard;
  HWINEVENTHOOK hook = SetWinEventHook(first, last, GetModuleHandleW(nullptr), hear,
                                       GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
  EXPECT_NE(hook, nullptr);
  TestDriver driver(form);
  for (const int key : keys) {
    driver.Press(key);
    TurnTheLoop();
  }
  UnhookWinEvent(hook);
  listening = nullptr;
  std::vector<Record> told;
  for (const Record& record : heard) {
    if (told.empty() || told.back() != record) {
      told.push_back(record);
    }
  }
  return told;
}

TEST_F(Win32Display, AChangeIsToldAfterTheWindowShowsIt) {
  constexpr LRESULT Current = LVIS_FOCUSED, Chosen = LVIS_SELECTED | LVIS_FOCUSED;
  constexpr DWORD Focus = EVENT_OBJECT_FOCUS, State = EVENT_OBJECT_STATECHANGE,
                  Value = EVENT_OBJECT_VALUECHANGE;
  struct Case {
    const char* name;
    // Makes the control in the form and returns it, with what it shows before the keys.
    std::function<Control&(Form&)> make;
    std::vector<int> keys;
    std::vector<HeardEvent> told;
  };
  const auto items = [](auto& list, int count) {
    for (int i = 0; i < count; ++i) {
      list.Add("item " + std::to_string(i));
    }
  };
  const auto dropDown = [&](Form& form) -> Control& {
    auto& combo = form.Add<ComboBox>(form);
    items(combo, 3);
    combo.SetItemIndex(0);
    return combo;
  };
  const Case cases[] = {
      {"a check box toggled",
       [](Form& form) -> Control& {
         auto& box = form.Add<CheckBox>(form);
         box.SetText("Sound");
         return box;
       },
       {VkSpace, VkSpace, VkSpace},
       {{State, CHILDID_SELF, BST_CHECKED},
        {State, CHILDID_SELF, BST_UNCHECKED},
        {State, CHILDID_SELF, BST_CHECKED}}},
      {"a list box of one selected item walked",
       [&](Form& form) -> Control& {
         auto& list = form.Add<ListBox>(form);
         items(list, 3);
         list.SetItemIndex(0);
         return list;
       },
       {VkDown, VkDown},
       {{Focus, 2, Chosen},
        {EVENT_OBJECT_SELECTION, 2, Chosen},
        {State, 2, Chosen},
        {Focus, 3, Chosen},
        {EVENT_OBJECT_SELECTION, 3, Chosen},
        {State, 3, Chosen}}},
      {"a list box of several selected items walked, an item selected and unselected",
       [&](Form& form) -> Control& {
         auto& list = form.Add<ListBox>(form);
         list.SetSelection(ListSelection::Multiple);
         items(list, 3);
         list.SetItemIndex(0);
         return list;
       },
       {VkDown, VkSpace, VkSpace},
       {{Focus, 2, Current},
        {EVENT_OBJECT_SELECTIONADD, 2, Chosen},
        {State, 2, Chosen},
        {EVENT_OBJECT_SELECTIONREMOVE, 2, Current},
        {State, 2, Current}}},
      {"a list view walked and a row checked",
       [](Form& form) -> Control& {
         auto& view = form.Add<ListView>(form);
         view.CheckBoxes = true;
         for (int i = 0; i < 3; ++i) {
           view.Add(static_cast<std::uint64_t>(i + 1), {"row " + std::to_string(i)});
         }
         view.SetItemIndex(0);
         return view;
       },
       {VkDown, VkSpace},
       {{Focus, 2, Chosen},
        {EVENT_OBJECT_SELECTION, 2, Chosen},
        {State, 2, Chosen},
        {State, 2, Chosen | ListChecked}}},
      {"a slider moved",
       [](Form& form) -> Control& {
         auto& bar = form.Add<TrackBar>(form);
         bar.SetPosition(3);
         return bar;
       },
       {VkRight, VkRight},
       {{Value, CHILDID_SELF, 4}, {Value, CHILDID_SELF, 5}}},
      {"a drop-down list's choice",
       dropDown,
       {VkDown, VkDown},
       {{Value, CHILDID_SELF, 1}, {Value, CHILDID_SELF, 2}}},
      {"a drop-down list opened, walked and closed, then opened and left",
       dropDown,
       {VkF4, VkDown, VkEscape, VkF4, VkReturn},
       // Escape closes the list before it restores the choice.
       {{State, CHILDID_SELF, TRUE},
        {Value, CHILDID_SELF, 1},
        {State, CHILDID_SELF, FALSE},
        {Value, CHILDID_SELF, 0},
        {State, CHILDID_SELF, TRUE},
        {State, CHILDID_SELF, FALSE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form form;
    form.SetBounds({0, 0, 300, 200});
    Control& control = c.make(form);
    control.SetBounds({10, 10, 200, 100});
    EXPECT_EQ(HeardWhilePressing(form, control, c.keys, EVENT_OBJECT_FOCUS,
                                 EVENT_OBJECT_VALUECHANGE, StateHeard, gStateHeard),
              c.told);
  }
}

// A drop-down list the system closes itself (its focus gone elsewhere) is closed in the model
// too, and told once the window shows it closed.
TEST_F(Win32Display, ADropDownTheSystemClosesIsClosedInTheModel) {
  Form form;
  form.SetBounds({0, 0, 300, 200});
  auto& combo = form.Add<ComboBox>(form);
  combo.SetBounds({10, 10, 200, 100});
  for (const char* item : {"alpha", "beta"}) {
    combo.Add(item);
  }
  auto& other = form.Add<PushButton>(form);
  other.SetText("Other");
  other.SetBounds({10, 120, 100, 30});
  form.ShowWindow();
  combo.SetFocus();
  TurnTheLoop();
  const HWND window = PeerOf(form).WindowOf(combo);
  TestDriver driver(form);
  driver.Press(VkF4);
  TurnTheLoop();
  ASSERT_TRUE(combo.DroppedDown());
  ASSERT_NE(SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  std::vector<HeardEvent> heard;
  gStateHeard = &heard;
  gWatched = window;
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, GetModuleHandleW(nullptr),
                      StateHeard, GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
  ASSERT_NE(hook, nullptr);
  SetFocus(PeerOf(form).WindowOf(other));
  TurnTheLoop();
  UnhookWinEvent(hook);
  gStateHeard = nullptr;
  EXPECT_FALSE(combo.DroppedDown());
  EXPECT_EQ(SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(heard, (std::vector<HeardEvent>{{EVENT_OBJECT_STATECHANGE, CHILDID_SELF, FALSE}}));
  // Opened again by its keys, it is the model's open list once more.
  combo.SetFocus();
  TurnTheLoop();
  driver.Press(VkF4);
  TurnTheLoop();
  EXPECT_TRUE(combo.DroppedDown());
  EXPECT_NE(SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

// What a screen reader reads of the object an event names, as it reads it when the event comes:
// the states of the object (a check box) or of its item (a list's row) through the accessible
// object it asks the window for.
std::vector<std::string>* gStatesRead = nullptr;

std::string ReadOf(IAccessible* accessible, const VARIANT& item) {
  std::string line;
  BSTR name = nullptr;
  if (accessible->get_accName(item, &name) == S_OK && name != nullptr) {
    line = Utf8FromWide(std::wstring_view(name, SysStringLen(name)));
  }
  SysFreeString(name);
  VARIANT state;
  VariantInit(&state);
  if (SUCCEEDED(accessible->get_accState(item, &state)) && state.vt == VT_I4) {
    line += (state.lVal & STATE_SYSTEM_CHECKED) != 0 ? " checked" : " not checked";
  } else {
    line += " no state";
  }
  accessible->Release();
  return line;
}

// As a reader reads the object an event names.
std::string ReadThroughTheEvent(HWND window, LONG object, LONG child) {
  IAccessible* accessible = nullptr;
  VARIANT item;
  VariantInit(&item);
  if (FAILED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                       static_cast<DWORD>(child), &accessible, &item))) {
    return "no object";
  }
  return ReadOf(accessible, item);
}

// As a reader reads a window's object and its item of its own accord.
std::string ReadThroughTheWindow(HWND window, LONG child) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&accessible)))) {
    return "no object";
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_I4;
  item.lVal = child;
  return ReadOf(accessible, item);
}

void CALLBACK StateRead(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                        DWORD) {
  if (gStatesRead != nullptr && window == gWatched && object == OBJID_CLIENT &&
      event == EVENT_OBJECT_STATECHANGE) {
    gStatesRead->push_back(ReadThroughTheEvent(window, object, child));
  }
}

// A check box's checked state and a list view row's check mark, read through the accessible
// object the window gives a screen reader (where the system's annotations are refused, the
// backend's own), at each state change it hears and afterwards.
TEST_F(Win32Display, ScreenReadersReadACheckedStateThroughTheAccessibleObject) {
  struct Case {
    const char* name;
    std::function<Control&(Form&)> make;
    std::vector<int> keys;
    std::vector<std::string> heard;
    LONG child; // read afterwards
    std::string after;
  };
  const Case cases[] = {
      {"a check box toggled",
       [](Form& form) -> Control& {
         auto& box = form.Add<CheckBox>(form);
         box.SetText("Sound");
         return box;
       },
       {VkSpace, VkSpace, VkSpace},
       {"Sound checked", "Sound not checked", "Sound checked"},
       CHILDID_SELF,
       "Sound checked"},
      {"a list view's row checked and unchecked, another checked",
       [](Form& form) -> Control& {
         auto& view = form.Add<ListView>(form);
         view.CheckBoxes = true;
         for (const char* row : {"Bot", "Alice", "Bob"}) {
           view.Add(static_cast<std::uint64_t>(view.Count() + 1), {row});
         }
         view.SetItemIndex(0);
         return view;
       },
       {VkSpace, VkSpace, VkDown, VkSpace},
       {"Bot checked", "Bot not checked", "Alice not checked", "Alice checked"},
       2,
       "Alice checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form form;
    form.SetBounds({0, 0, 300, 200});
    Control& control = c.make(form);
    control.SetBounds({10, 10, 200, 100});
    // A row's selection is a state change of its own, heard beside its check mark's.
    EXPECT_EQ(HeardWhilePressing(form, control, c.keys, EVENT_OBJECT_STATECHANGE,
                                 EVENT_OBJECT_STATECHANGE, StateRead, gStatesRead),
              c.heard);
    EXPECT_EQ(ReadThroughTheWindow(gWatched, c.child), c.after);
  }
}

// A list box whose selection style changes once its window is up is the system's list of the new
// style: made again where it stood among its siblings, with the focus it had, its items and the
// model's selection, several items selected at once.
TEST_F(Win32Display, AListBoxTakesTheSystemsStyleOfItsNewSelection) {
  Form form;
  form.SetBounds({0, 0, 300, 200});
  auto& before = form.Add<PushButton>(form);
  before.SetText("Before");
  auto& list = form.Add<ListBox>(form);
  list.SetBounds({10, 30, 200, 100});
  for (const char* item : {"alpha", "beta", "gamma"}) {
    list.Add(item);
  }
  auto& after = form.Add<PushButton>(form);
  after.SetText("After");
  form.ShowWindow();
  list.SetFocus();
  TurnTheLoop();
  win32::Win32FormPeer& peer = PeerOf(form);
  const HWND single = peer.WindowOf(list);
  EXPECT_EQ(GetWindowLongW(single, GWL_STYLE) & LBS_EXTENDEDSEL, 0);

  list.SetSelection(ListSelection::Extended);
  list.SetSelected(0, true);
  list.SetSelected(2, true);
  TurnTheLoop();
  const HWND several = peer.WindowOf(list);
  ASSERT_NE(several, nullptr);
  EXPECT_NE(GetWindowLongW(several, GWL_STYLE) & LBS_EXTENDEDSEL, 0);
  EXPECT_EQ(SendMessageW(several, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(several, LB_GETSELCOUNT, 0, 0), 2);
  EXPECT_GT(SendMessageW(several, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(GetFocus(), several);
  EXPECT_EQ(GetWindow(peer.WindowOf(before), GW_HWNDNEXT), several);
  EXPECT_EQ(GetWindow(several, GW_HWNDNEXT), peer.WindowOf(after));
}

// A modal loop of the system's own keeps serving the UI thread: a worker's synchronous call and a
// deferred call both run while the box or the dialog is up, and the deferred call ends it.
TEST_F(Win32Display, TheSystemsModalLoopsServeTheQueueAndWorkersCalls) {
  struct Case {
    const char* name;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"message box",
       [] { Windows().ShowMessageBox(nullptr, "Still there?", "qev modal", MbOkCancel); }},
      {"folder dialog",
       [] { ActiveBackend()->BrowseForFolder(nullptr, "Choose a folder", "C:\\windows"); }},
  };
  for (const Case& c : cases) {
    UiRuntime ui;
    std::atomic<bool> synchronized{false};
    std::atomic<bool> deferredRan{false};
    // Ends the thread's dialog once it exists; until then it asks again at the next turn.
    std::function<void()> close = [&] {
      HWND dialog = nullptr;
      EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) {
        ui.Queue(close);
        return;
      }
      deferredRan = true;
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
      const CallResult result = ui.Synchronize([&] { synchronized = true; });
      EXPECT_TRUE(result.Ran());
      ui.Queue(close);
      workerDone = true;
    });
    c.show();
    // A box that came back at once left the worker's call unserved: serve it here, so that the
    // test fails instead of waiting forever.
    while (!workerDone) {
      ui.ProcessMessages();
    }
    worker.join();
    EXPECT_TRUE(synchronized) << c.name;
    EXPECT_TRUE(deferredRan) << c.name;
  }
}

// The screen reader's window of another program: found by its class through the system's search
// and told with its copy-data message (the command as wParam, the bytes as data) and its plain
// messages; gone with its window.
struct Seen {
  WPARAM command;
  ULONG_PTR data;
  std::string bytes;
};
std::vector<Seen> gSeen;

// The stand-in screen reader's window: what it is told, and its answer 1.
LRESULT CALLBACK StandInReader(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    gSeen.push_back(
        {wParam, copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData)});
    return 1;
  }
  if (message == 1049) {
    gSeen.push_back({wParam, 1049, {}});
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Win32Display, AnotherProgramsWindowIsFoundByClassAndReachedWithItsMessages) {
  std::vector<Seen>& seen = gSeen;
  seen.clear();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"JFW";
  windowClass.lpfnWndProc = StandInReader;
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND reader = CreateWindowExW(0, L"JFW", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(reader, nullptr);
  WindowRegistry& desktop = DesktopWindows();
  const WindowRegistry::WindowId found = desktop.Find("JFW");
  EXPECT_EQ(found, WindowRegistry::SystemWindow | reinterpret_cast<std::uintptr_t>(reader));
  using std::chrono::milliseconds;
  EXPECT_EQ(desktop.SendCopyData(found, 1051, std::string("Hello\0", 6), milliseconds(250)), 1);
  EXPECT_EQ(desktop.SendWindowMessage(found, 1049, 0, 0, milliseconds(250)), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].command, 1051u);
  EXPECT_EQ(seen[0].data, 0u);
  EXPECT_EQ(seen[0].bytes, std::string("Hello\0", 6));
  EXPECT_EQ(seen[1].data, 1049u);
  DestroyWindow(reader);
  UnregisterClassW(L"JFW", GetModuleHandleW(nullptr));
  EXPECT_EQ(desktop.Find("JFW"), 0u);
  EXPECT_EQ(desktop.SendCopyData(found, 1050, "x", milliseconds(250)), std::nullopt);
}

// A library that showed a window is unloaded and loaded again: its window classes went with it
// (whether it ended the backend itself or left that to its unload), and the new copy makes its
// windows as the first did.
TEST(Win32DisplayModule, ALibraryThatMadeWindowsUnloadsAndLoadsAgain) {
  using Probe = int (*)(int stopBackend);
  for (int stop : {1, 0}) {
    for (int round = 0; round < 2; ++round) {
      HMODULE probe = LoadLibraryA(QEV_UI_PROBE);
      ASSERT_NE(probe, nullptr) << QEV_UI_PROBE;
      const auto run = reinterpret_cast<Probe>(
          reinterpret_cast<void*>(GetProcAddress(probe, "qev_ui_probe_run")));
      ASSERT_NE(run, nullptr);
      EXPECT_EQ(run(stop), 1) << "stop " << stop << ", round " << round;
      FreeLibrary(probe);
      WNDCLASSEXW info{};
      info.cbSize = sizeof(info);
      EXPECT_FALSE(GetClassInfoExW(probe, L"TQevForm", &info)) << "stop " << stop;
      EXPECT_FALSE(GetClassInfoExW(probe, L"TQevLayout", &info)) << "stop " << stop;
    }
  }
}

} // namespace
} // namespace qev::platform::ui
