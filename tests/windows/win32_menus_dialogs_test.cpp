// The system's own pop-up menu and folder dialog, which the Windows display backend shows, driven
// as a user drives them and read as a screen reader reads them: the menu opened by the
// context-menu key of a control, its items read and one chosen with the keys; the folder dialog
// answered with a folder chosen in it or cancelled with Escape.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/menus.h"
#include "platform/ui/runtime.h"
#include "platform/wide_text.h"
#include "tests/windows/system_menu_items.h"
#include "tests/windows/win32_display_fixture.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

constexpr int VkApps = 0x5D;
// Past this many turns of the loop the system's window is taken not to come.
constexpr int TurnsToWait = 500;

class Win32SystemWindows : public Win32BackendTest {};

// What a menu window shows of each item: its text, whether it is a separator and whether it is
// unavailable (grayed). The system's accessible object of a menu window reads them from the
// window's menu (MN_GETHMENU) on Windows; Wine's is a plain client object without items, so the
// test reads the menu as that object does.
struct ShownItem {
  std::wstring text;
  bool separator = false;
  bool unavailable = false;
  bool operator==(const ShownItem&) const = default;
};

void PrintTo(const ShownItem& item, std::ostream* out) {
  *out << "{\"" << Utf8FromWide(item.text) << "\"" << (item.separator ? ", separator" : "")
       << (item.unavailable ? ", unavailable" : "") << "}";
}

std::vector<ShownItem> ItemsOfMenuWindow(HWND window) {
  std::vector<ShownItem> items;
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
  for (const qev::testing::SystemMenuItem& item : qev::testing::SystemMenuItems(menu)) {
    items.push_back({item.text, item.separator, item.unavailable});
  }
  return items;
}

// The context-menu key of the focused control opens its pop-up menu as the system's menu (a menu
// window over the form, which screen readers read as a menu): it shows each item's text with its
// shortcut, the separator and the disabled item as such, and the item the user walks to with the
// arrows and chooses with Enter runs. The menu's loop serves the UI thread's queue meanwhile,
// which is how the test reaches the open menu. (Wine raises no menu-popup events, so the test finds
// the menu window by its class, as a reader that missed the event would.)
TEST_F(Win32SystemWindows, APopupMenuShowsItsItemsAsAMenuAndTheItemChosenRuns) {
  Form form;
  form.SetText("Track");
  form.SetBounds({50, 50, 300, 200});
  auto& button = form.Add<PushButton>(form);
  button.SetText("Vocals");
  button.SetBounds({10, 10, 100, 24});
  PopupMenu menu;
  std::vector<std::string> ran;
  const auto item = [&](const char* caption, int shortCut = 0) -> MenuItem& {
    MenuItem& made = menu.Add(caption, shortCut);
    made.OnClick = [&ran](MenuItem& clicked) { ran.push_back(clicked.Caption); };
    return made;
  };
  item("Solo");
  item("Mute", ScCtrl | 'M');
  menu.Add("-");
  item("Delete").Enabled = false;
  item("Rename");
  button.OnKey = [&](Control&, int& key, KeyPhase phase) {
    if (key == VkApps && phase == KeyPhase::Down) {
      menu.Popup(60, 60);
      key = 0;
    }
  };
  form.ShowWindow();
  button.SetFocus();

  UiRuntime ui;
  std::vector<ShownItem> read;
  HWND menuWindow = nullptr;
  int turns = 0;
  bool answered = false;
  std::function<void()> answer = [&] {
    if (answered) {
      return;
    }
    const HWND shown = FindWindowW(L"#32768", nullptr);
    if (shown == nullptr || !IsWindowVisible(shown)) {
      if (++turns < TurnsToWait) {
        ui.Queue(answer);
      } else {
        answered = true;
        EndMenu(); // never shown: the menu, if it is up, goes without a choice
      }
      return;
    }
    answered = true;
    menuWindow = shown;
    read = ItemsOfMenuWindow(shown);
    // The arrows walk the items, never onto the separator: three down and one up come back to
    // the second item, "Mute" (whether the disabled item takes the highlight or is passed over),
    // and Enter chooses it.
    for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}) {
      PostMessageW(shown, WM_KEYDOWN, key, 1);
      PostMessageW(shown, WM_KEYUP, key, 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    }
  };
  ui.Queue(answer);
  TestDriver(form).Press(VkApps);
  answered = true;
  ui.ProcessMessages();

  EXPECT_EQ(menu.PopupCount, 1);
  ASSERT_NE(menuWindow, nullptr) << "no menu window came";
  EXPECT_EQ(read, (std::vector<ShownItem>{{L"Solo"},
                                          {L"Mute\tCtrl+M"},
                                          {L"", true},
                                          {L"Delete", false, true},
                                          {L"Rename"}}));
  EXPECT_EQ(ran, (std::vector<std::string>{"Mute"}));
}

// The texts of the dialog's windows, and whether it holds a tree of the folders.
BOOL CALLBACK CollectTexts(HWND window, LPARAM texts) {
  auto& all = *reinterpret_cast<std::vector<std::wstring>*>(texts);
  all.push_back(ClassOf(window) == WC_TREEVIEWW ? L"<folders>" : TextOf(window));
  return TRUE;
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

// The folder dialog shows the title it is given over a tree of the folders and answers the folder
// the user chose in it (a folder other than the one it opened at, OK pressed with Enter) or nothing
// when the user cancels it with Escape. Keys reach the dialog as the system's dialog loop takes
// them, posted to its window.
TEST_F(Win32SystemWindows, TheFolderDialogAnswersTheFolderChosenOrNothingWhenCancelled) {
  struct Case {
    const char* name;
    std::function<void(HWND dialog)> answer;
    std::optional<std::wstring> chosen;
  };
  const auto press = [](HWND dialog, WPARAM key) {
    PostMessageW(dialog, WM_KEYDOWN, key, 1);
    PostMessageW(dialog, WM_KEYUP, key, 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  };
  const Case cases[] = {
      {"cancelled with Escape", [&](HWND dialog) { press(dialog, VK_ESCAPE); }, std::nullopt},
      {"a folder chosen and OK pressed with Enter",
       [&](HWND dialog) {
         SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                      reinterpret_cast<LPARAM>(L"C:\\windows\\system32"));
         press(dialog, VK_RETURN);
       },
       L"c:\\windows\\system32"},
  };
  Form form;
  form.SetText("Downloads");
  form.ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiRuntime ui;
    std::vector<std::wstring> texts;
    int turns = 0;
    bool answered = false;
    std::function<void()> answer = [&] {
      if (answered) {
        return;
      }
      HWND dialog = nullptr;
      EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) {
        if (++turns < TurnsToWait) {
          ui.Queue(answer);
        }
        return;
      }
      answered = true;
      EnumChildWindows(dialog, CollectTexts, reinterpret_cast<LPARAM>(&texts));
      c.answer(dialog);
    };
    ui.Queue(answer);
    const std::optional<std::string> got =
        ActiveBackend()->BrowseForFolder(&form, "Choose the downloads' folder", "C:\\windows");
    answered = true;
    ui.ProcessMessages();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Choose the downloads' folder"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"<folders>"), texts.end());
    ASSERT_EQ(got.has_value(), c.chosen.has_value()) << (got ? *got : std::string());
    if (got) {
      EXPECT_EQ(Lower(WideFromUtf8(*got)), *c.chosen);
    }
  }
}

} // namespace
} // namespace qev::platform::ui
