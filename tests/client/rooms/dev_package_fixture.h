// Development packages over the real main window: the fixture packages beside the rooms' tests
// copied into the development folder, and the window's "development" submenu.
#pragma once

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/rooms/Interf.customroom.h"
#include "client/shell/glob.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>

namespace qev::client::testing {

// The fixture packages beside the rooms' tests (tests/client/rooms/packages), copied into the
// development folder as an author would put them there.
inline void CopyFixturePackage(std::u16string_view kind, std::u16string_view name) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::filesystem::path packages =
      root ? std::filesystem::path(root) / "tests/client/rooms/packages" : "packages";
  const std::filesystem::path from = packages / ToFsPath(kind) / ToFsPath(name);
  const std::filesystem::path to = ToFsPath(JoinPathU(JoinPathU(TDirs.Dev, kind), name));
  ASSERT_TRUE(std::filesystem::is_directory(from)) << "no fixture package at " << from;
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

// The item of that name in a menu list; nil when it has none.
inline TMenuItem* ItemOf(TMenuItemList* list, std::u16string_view name) {
  for (int i = 0; list != nullptr && i < list->Count(); ++i)
    if (auto* item = dynamic_cast<TMenuItem*>(list->items(i));
        item != nullptr && item->Name() == name)
      return item;
  return nullptr;
}

inline TMenuItemList* DevelopmentMenu(TCustomRoomInterf& window) {
  TMenuItemList* menu = window.Menu();
  for (int i = 0; i < menu->Count(); ++i)
    if (auto* list = dynamic_cast<TMenuItemList*>(menu->items(i));
        list != nullptr && list->Name() == u"development")
      return list;
  return nullptr;
}

} // namespace qev::client::testing
