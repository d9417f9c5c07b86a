// The client's sign-in screen read as a Windows screen reader reads it: the window's accessible
// objects walked from its client object down (role, name, value, states) and the events a reader
// listens to caught with a window-event hook. UI Automation is not asked: Wine 8.0, where this
// runs, registers no client of it (docs/ui.md).
#include "platform/ui/backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/win32_backend.h"
#include "tests/client/shell/builtin_screens_fixture.h"
#include "tests/windows/system_menu_items.h"

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <oleacc.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace qev::client::testing {
namespace {

std::string Narrow(const wchar_t* text, std::size_t size) {
  return common::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), size));
}
std::string Narrow(BSTR text) {
  return text == nullptr ? std::string() : Narrow(text, SysStringLen(text));
}

VARIANT Child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// Roles and states by the interface's own names, not the system's localised texts.
std::string RoleName(LONG role) {
  switch (role) {
  case ROLE_SYSTEM_CLIENT:
    return "client";
  case ROLE_SYSTEM_WINDOW:
    return "window";
  case ROLE_SYSTEM_GROUPING:
    return "grouping";
  case ROLE_SYSTEM_STATUSBAR:
    return "status bar";
  case ROLE_SYSTEM_STATICTEXT:
    return "static text";
  case ROLE_SYSTEM_TEXT:
    return "text";
  case ROLE_SYSTEM_PUSHBUTTON:
    return "push button";
  case ROLE_SYSTEM_CHECKBUTTON:
    return "check button";
  case ROLE_SYSTEM_MENUBAR:
    return "menu bar";
  case ROLE_SYSTEM_MENUPOPUP:
    return "popup menu";
  case ROLE_SYSTEM_MENUITEM:
    return "menu item";
  default:
    return "role " + std::to_string(role);
  }
}

// The states a reader speaks, in the Linux reader's order and words.
std::string StateNames(LONG states) {
  static const std::pair<LONG, const char*> known[] = {{STATE_SYSTEM_FOCUSABLE, "focusable"},
                                                       {STATE_SYSTEM_FOCUSED, "focused"},
                                                       {STATE_SYSTEM_CHECKED, "checked"},
                                                       {STATE_SYSTEM_DEFAULT, "default"},
                                                       {STATE_SYSTEM_UNAVAILABLE, "unavailable"}};
  std::string out;
  for (const auto& [bit, name] : known) {
    if ((states & bit) != 0) {
      out += (out.empty() ? "" : ",") + std::string(name);
    }
  }
  return out.empty() ? out : " [" + out + "]";
}

// One line of what a reader says of an object: role, name, states, and an edit's text (its
// value) and selection, which readers read of the edit itself.
std::string Describe(IAccessible* object, LONG id, HWND window = nullptr) {
  const VARIANT self = Child(id);
  VARIANT answer;
  VariantInit(&answer);
  LONG role = 0;
  if (SUCCEEDED(object->get_accRole(self, &answer)) && answer.vt == VT_I4) {
    role = answer.lVal;
  }
  VariantClear(&answer);
  std::string line = RoleName(role);
  BSTR text = nullptr;
  object->get_accName(self, &text);
  line += " '" + Narrow(text) + "'";
  SysFreeString(text);
  text = nullptr;
  if (SUCCEEDED(object->get_accState(self, &answer)) && answer.vt == VT_I4) {
    line += StateNames(answer.lVal);
  }
  VariantClear(&answer);
  if (role == ROLE_SYSTEM_TEXT && object->get_accValue(self, &text) == S_OK) {
    line += " value='" + Narrow(text) + "'";
    DWORD from = 0, to = 0;
    if (window != nullptr || SUCCEEDED(WindowFromAccessibleObject(object, &window))) {
      SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                   reinterpret_cast<LPARAM>(&to));
      if (from != to) {
        line += " selection=(" + std::to_string(from) + ", " + std::to_string(to) + ")";
      }
    }
  }
  SysFreeString(text);
  return line;
}

// The client object of a window, as a reader gets it.
IAccessible* ClientOf(HWND window) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  return object;
}

// The tree under a client object, one line per object, indented by depth. A child window's
// object stands for the window and its client area together, as readers present them: the walk
// goes on from its client object.
void Walk(IAccessible* object, HWND window, int depth, std::vector<std::string>& out) {
  out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                Describe(object, CHILDID_SELF, window));
  long count = 0;
  object->get_accChildCount(&count);
  if (count <= 0) {
    return;
  }
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  long got = 0;
  AccessibleChildren(object, 0, count, children.data(), &got);
  for (long i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      IAccessible* inner = nullptr;
      HWND window = nullptr;
      if (SUCCEEDED(
              child.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&inner))) &&
          SUCCEEDED(WindowFromAccessibleObject(inner, &window)) && window != nullptr) {
        if (IsWindowVisible(window)) {
          if (IAccessible* client = ClientOf(window)) {
            Walk(client, window, depth + 1, out);
            client->Release();
          }
        }
      }
      if (inner != nullptr) {
        inner->Release();
      }
    } else if (child.vt == VT_I4) {
      out.push_back(std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') +
                    Describe(object, child.lVal));
    }
    VariantClear(&child);
  }
}

// The window-event hook of a reader, in this thread: each event with the object it names.
std::vector<std::string> gEvents;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId,
                         DWORD, DWORD) {
  const char* kind = event == EVENT_OBJECT_FOCUS               ? "focus"
                     : event == EVENT_OBJECT_NAMECHANGE        ? "name of"
                     : event == EVENT_OBJECT_LIVEREGIONCHANGED ? "live region"
                                                               : nullptr;
  if (kind == nullptr || objectId != OBJID_CLIENT) {
    return;
  }
  IAccessible* object = nullptr;
  VARIANT child;
  VariantInit(&child);
  if (SUCCEEDED(AccessibleObjectFromEvent(window, static_cast<DWORD>(objectId),
                                          static_cast<DWORD>(childId), &object, &child))) {
    std::string line = Describe(object, child.lVal);
    // The states of the moment are not part of the event.
    if (const auto at = line.find(" ["); at != std::string::npos) {
      line.erase(at, line.find(']', at) - at + 1);
    }
    if (const auto at = line.find(" value="); at != std::string::npos) {
      line.erase(at);
    }
    gEvents.push_back(std::string(kind) + " " + line);
    object->Release();
  } else {
    gEvents.push_back(std::string(kind) + " (no object)");
  }
}

void TurnTheLoop() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The Linux reader's transcript in this interface's words: its roles by the table, its states
// those the interface has ("editable" is the absence of read-only, which no line here shows), an
// edit's text as its value. The menu bar is read apart (below) and a status bar's parts are no
// objects of the system's status bar under this system's interface; a label's text is its name.
// The notification's name and its showing are the one live-region event of the label. A window
// that cannot be used cannot take the focus here; the window in front holds the focus there and
// is the foreground window here, its focused state its control's.

std::string ToWindowsWords(const std::string& line) {
  static const std::pair<const char*, const char*> roles[] = {{"frame", "client"},
                                                              {"panel", "grouping"},
                                                              {"label", "static text"},
                                                              {"text", "text"},
                                                              {"check box", "check button"},
                                                              {"push button", "push button"},
                                                              {"status bar", "status bar"},
                                                              {"menu bar", "menu bar"},
                                                              {"menu item", "menu item"},
                                                              {"popup menu", "popup menu"},
                                                              {"notification", "static text"}};
  const std::size_t indent = line.find_first_not_of(' ');
  std::string rest = line.substr(indent);
  std::string prefix;
  for (const char* event : {"focus ", "name of "}) {
    if (rest.starts_with(event)) {
      prefix = event;
      rest = rest.substr(prefix.size());
    }
  }
  std::string out = line.substr(0, indent) + prefix;
  for (const auto& [atspi, msaa] : roles) {
    if (rest.starts_with(std::string(atspi) + " '")) {
      out += msaa;
      rest = rest.substr(std::strlen(atspi));
      break;
    }
  }
  if (const auto open = rest.find(" ["); open != std::string::npos) {
    const auto close = rest.find(']', open);
    std::string kept;
    std::string states = rest.substr(open + 2, close - open - 2);
    for (std::size_t at = 0; at <= states.size();) {
      const auto comma = std::min(states.find(',', at), states.size());
      const std::string state = states.substr(at, comma - at);
      const bool frame = line.starts_with("frame ");
      if (state != "editable" && !(state == "focused" && frame) &&
          !(state == "focusable" && states.find("unavailable") != std::string::npos)) {
        kept += (kept.empty() ? "" : ",") + state;
      }
      at = comma + 1;
    }
    rest = rest.substr(0, open) + (kept.empty() ? "" : " [" + kept + "]") + rest.substr(close + 1);
  }
  if (const auto text = rest.find(" text="); text != std::string::npos) {
    rest = out.ends_with("text") && !out.ends_with("static text")
               ? rest.substr(0, text) + " value=" + rest.substr(text + 6)
               : rest.substr(0, text) + rest.substr(rest.find('\'', text + 7) + 1);
  }
  return out + rest;
}

class WalkUnderWindows : public BuiltInScreensTest {
protected:
  WalkUnderWindows() { platform::ui::ChooseBackend(platform::ui::BackendChoice::Win32); }
  ~WalkUnderWindows() override {
    if (fHook != nullptr) {
      UnhookWinEvent(fHook);
    }
  }
  void Listen() {
    fHook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, GetCurrentProcessId(), 0,
                            WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(fHook, nullptr);
    gEvents.clear();
  }
  std::vector<std::string> Heard() {
    Drain();
    TurnTheLoop();
    return std::exchange(gEvents, {});
  }
  // What is heard until `line` is among it: the system hands an out-of-context hook its events
  // through the thread's queue, where one raised during a turn of the loop may come after the
  // turn. Each wait ends when a message comes, and the whole at a bound.
  std::vector<std::string> HeardWith(const std::string& line) {
    std::vector<std::string> heard = Heard();
    for (int turn = 0; turn < 50 && std::find(heard.begin(), heard.end(), line) == heard.end();
         ++turn) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      const std::vector<std::string> more = Heard();
      heard.insert(heard.end(), more.begin(), more.end());
    }
    return heard;
  }
  HWINEVENTHOOK fHook = nullptr;
};

// Keys pressed and let go through the system's keyboard input.
void PressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key;
      input.ki.dwFlags = up;
      inputs.push_back(input);
    }
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
}

std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A menu as the window's menu holds it, in the Linux reader's lines.
void ReadMenu(HMENU menu, int depth, std::vector<std::string>& out) {
  for (const qev::testing::SystemMenuItem& item : qev::testing::SystemMenuItems(menu)) {
    std::string caption = Narrow(item.text.data(), item.text.size());
    caption = caption.substr(0, caption.find('\t'));
    out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + "menu item '" + caption +
                  "'" + (item.unavailable ? " [unavailable]" : ""));
    if (item.submenu != nullptr) {
      out.push_back(std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') + "popup menu ''");
      ReadMenu(item.submenu, depth + 2, out);
    }
  }
}

TEST_F(WalkUnderWindows, TheSignInScreenReadsAsTheLinuxReaderReadsIt) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  Listen();
  // The Linux reader's installation: the last login, the privacy policy not yet accepted.
  Start("");
  auto* peer = dynamic_cast<platform::ui::win32::Win32FormPeer*>(form->Peer());
  ASSERT_NE(peer, nullptr);
  const HWND window = reinterpret_cast<HWND>(peer->NativeHandle());
  Heard();

  // The expected sections, in this interface's words.
  std::map<std::string, std::vector<std::string>> expected;
  std::string section;
  for (const std::string& line : ReadLines(QEV_SIGNIN_READING)) {
    if (line.starts_with("# ")) {
      section = line.substr(2);
    } else if (line.starts_with("notification shown: ")) {
      expected[section].push_back("live region static text " + line.substr(20));
    } else if (!line.starts_with("name of notification")) {
      expected[section].push_back(ToWindowsWords(line));
    }
  }
  ASSERT_EQ(expected.size(), 4u) << "the reading's sections";

  std::vector<std::string> read;
  IAccessible* root = ClientOf(window);
  ASSERT_NE(root, nullptr);
  Walk(root, window, 0, read);
  root->Release();
  // The menu bar, which the system's interface here does not list (see docs/ui.md), in its
  // place before the client area's windows.
  std::vector<std::string> menu{"  menu bar ''"};
  ReadMenu(GetMenu(window), 2, menu);
  read.insert(read.begin() + 1, menu.begin(), menu.end());
  // The status bar's parts, which the Linux reader meets as labels, are no objects here.
  std::vector<std::string> want = expected["the window"];
  std::erase_if(want, [](const std::string& l) { return l.starts_with("    static text ''"); });
  EXPECT_EQ(read, want);
  EXPECT_EQ(GetForegroundWindow(), window);

  Pass(std::chrono::milliseconds(3000));
  EXPECT_EQ(Heard(), expected["heard after the delay"]);

  // The keys as the system's keyboard input makes them, as a user presses them.
  PressKeys({'4', '2'});
  Heard();
  IAccessible* edit = ClientOf(GetFocus());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::vector<std::string>{Describe(edit, CHILDID_SELF, GetFocus())},
            expected["typed 4 2"]);
  edit->Release();

  std::vector<std::string> tabbed;
  for (std::size_t i = 0; i < expected["Tab walk"].size(); ++i) {
    PressKeys({VK_TAB});
    for (const std::string& line : Heard()) {
      if (line.starts_with("focus ")) {
        tabbed.push_back(line);
      }
    }
  }
  EXPECT_EQ(tabbed, expected["Tab walk"]);
}

// What the reader read of the pop-up menu while it was up.
std::vector<std::string> gMenuHeard;

// The user, in the menu's own loop (which serves timers): the menu read once it shows, then
// closed with Escape; a menu that never shows is ended.
int gMenuTurns = 0;

void CALLBACK MenuUser(HWND, UINT, UINT_PTR, DWORD) {
  const HWND window = FindWindowW(L"#32768", nullptr);
  if (++gMenuTurns > 50) {
    gMenuHeard.push_back("ended: no menu window");
    EndMenu();
    return;
  }
  if (window == nullptr || !IsWindowVisible(window) || gMenuTurns < 0) {
    return;
  }
  gMenuTurns = -1000;
  // The system's accessible object of the menu window; under Wine a bare client object, with
  // no items, which a reader cannot read (docs/ui.md).
  if (IAccessible* menu = ClientOf(window)) {
    gMenuHeard.push_back("object: " + Describe(menu, CHILDID_SELF, window));
    menu->Release();
  }
  const auto held = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
  std::vector<std::string> items;
  ReadMenu(held, 1, items);
  gMenuHeard.insert(gMenuHeard.end(), items.begin(), items.end());
  PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The client's own pop-up menu of the focused control, opened with the context-menu key as a
// user opens it, is read while it is up, and closed with Escape it leaves the focus where it
// was, with nothing for a reader to announce anew.
TEST_F(WalkUnderWindows, TheFocusedControlsPopUpMenuIsReadAndClosedWithTheFocusKept) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  Start("");
  auto& phone = Get<TTextEdit>(u"edit_phone");
  phone.EnsurePopupMenu();
  TMenuItemList& items = phone.PopupMenu()->Items();
  items.addItem(u"copy_number")->SetCaption(u"Copy number");
  items.addItem(u"forget_number")->SetCaption(u"Forget number");
  const HWND edit = GetFocus();
  Listen();
  Heard();
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, MenuUser);
  PressKeys({VK_APPS});
  Drain();
  TurnTheLoop();
  KillTimer(nullptr, timer);
  ASSERT_FALSE(gMenuHeard.empty());
  const std::string object = gMenuHeard.front();
  EXPECT_TRUE(object.starts_with("object: ")) << object;
  RecordProperty("menu_object", object);
  // The menu as the system's menu window holds it, which is where readers read it.
  EXPECT_EQ(std::vector<std::string>(gMenuHeard.begin() + 1, gMenuHeard.end()),
            (std::vector<std::string>{"  menu item 'Copy number'", "  menu item 'Forget number'"}));
  std::vector<std::string> focus = Heard();
  std::erase_if(focus, [](const std::string& line) { return !line.starts_with("focus "); });
  EXPECT_EQ(focus, std::vector<std::string>{});
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(HasFocus(u"edit_phone"));
}

// The news page as the product opens it, in the system's browser control, which has nothing to
// render it with here: the control reports the navigation failed, or leaves it loading until the
// view's wait is over. Either way the user hears once that the page did not load (the live
// region a reader announces) and sees it in the window's status line.
TEST_F(WalkUnderWindows, APageThatDoesNotLoadIsHeardAndShown) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  TMainInterf& main = Start();
  Pass(std::chrono::milliseconds(3000));
  const std::string told = common::Utf16ToUtf8(Said("page_not_loaded"));
  ASSERT_EQ(told, "The page could not be loaded");
  const std::string announced = "live region static text '" + told + "'";
  Listen();
  Heard();
  main.Start(u"news_feed", TVariantDynArray{});
  Drain();
  auto& page = Get<TWebBrowser>(u"page");
  ASSERT_NE(page.FallbackBrowser(), nullptr);
  ASSERT_LE(page.FallbackBrowser()->ReadyState(), platform::ui::ReadyStateLoaded)
      << "this system's browser control rendered the page: there is no failure to hear";
  Pass(std::chrono::duration_cast<std::chrono::milliseconds>(PageLoadWait) +
       std::chrono::milliseconds(1000));
  std::vector<std::string> heard = HeardWith(announced);
  Pass(std::chrono::duration_cast<std::chrono::milliseconds>(PageLoadWait) * 3);
  const std::vector<std::string> later = Heard();
  heard.insert(heard.end(), later.begin(), later.end());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), announced), 1)
      << ::testing::PrintToString(heard);
  // Shown in the window: the status line the system's status bar draws.
  auto* peer = dynamic_cast<platform::ui::win32::Win32FormPeer*>(form->Peer());
  ASSERT_NE(peer, nullptr);
  const HWND bar = FindWindowExW(reinterpret_cast<HWND>(peer->NativeHandle()), nullptr,
                                 STATUSCLASSNAMEW, nullptr);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> parts;
  const auto count = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    if (LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, i, 0)) < 256) {
      SendMessageW(bar, SB_GETTEXTW, i, reinterpret_cast<LPARAM>(text));
    }
    parts.push_back(Narrow(text, wcslen(text)));
  }
  EXPECT_NE(std::find(parts.begin(), parts.end(), told), parts.end())
      << ::testing::PrintToString(parts);
  main.Close(false);
  Drain();
}

} // namespace
} // namespace qev::client::testing
