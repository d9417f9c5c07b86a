// Native menus against the real system (under Wine in CI): a window's menu bar, items inserted by
// position and read back with their UTF-8 texts, ids and tags, deleted with their pop-up menus,
// and the bar gone with its window.
#include "platform/win.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace qev::platform;

std::vector<std::string> Texts(WindowSystem& windows, MenuHandle menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < windows.GetMenuItemCount(menu); ++i) {
    texts.push_back(windows.GetMenuItem(menu, i).value_or(MenuItem{}).Text);
  }
  return texts;
}

TEST(NativeMenus, AMenuEntersTheBarAtItsPlaceAndLeavesItWithItsPopup) {
  WindowSystem& windows = Windows();
  const Hwnd window = windows.CreateHiddenWindow(
      "menus", [](Hwnd, std::uint32_t, WParam, LParam) { return LResult{0}; });
  ASSERT_NE(window, nullptr);
  const MenuHandle bar = windows.CreateMenuBar();
  ASSERT_NE(bar, nullptr);
  for (const char* title : {"File", "Edit", "Help"}) {
    ASSERT_TRUE(windows.InsertMenuItemAt(bar, windows.GetMenuItemCount(bar),
                                         {title, 0, windows.CreatePopupMenu(), 0}));
  }
  ASSERT_TRUE(windows.SetMenu(window, bar));
  ASSERT_EQ(windows.GetMenu(window), bar);

  const MenuHandle ours = windows.CreatePopupMenu();
  ASSERT_TRUE(windows.InsertMenuItemAt(ours, 0, {"Sag «hallo»\tCtrl+H or F2", 40123, nullptr, 7}));
  ASSERT_TRUE(windows.InsertMenuItemAt(bar, 2, {"Zugänglichkeit", 0, ours, 42}));
  EXPECT_TRUE(windows.DrawMenuBar(window));
  EXPECT_EQ(Texts(windows, bar),
            (std::vector<std::string>{"File", "Edit", "Zugänglichkeit", "Help"}));
  const MenuItem item = windows.GetMenuItem(bar, 2).value();
  EXPECT_EQ(item.SubMenu, ours);
  EXPECT_EQ(item.Data, 42u);
  const MenuItem entry = windows.GetMenuItem(ours, 0).value();
  EXPECT_EQ(entry.Text, "Sag «hallo»\tCtrl+H or F2");
  EXPECT_EQ(entry.Id, 40123u);
  EXPECT_EQ(entry.Data, 7u);
  EXPECT_EQ(entry.SubMenu, nullptr);
  EXPECT_FALSE(windows.GetMenuItem(ours, 1).has_value());

  ASSERT_TRUE(windows.DeleteMenuItem(bar, 2));
  EXPECT_EQ(Texts(windows, bar), (std::vector<std::string>{"File", "Edit", "Help"}));
  EXPECT_EQ(windows.GetMenuItemCount(ours), -1); // destroyed with its item

  windows.DestroyWindow(window);
  EXPECT_EQ(windows.GetMenuItemCount(bar), -1);
}

} // namespace
