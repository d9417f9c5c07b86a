// The extension's menu in REAPER's menu bar, which the algorithms fill: sub-menus, entries that
// show one of REAPER's actions with its shortcuts, and entries with a handler and a check mark.
// Each entry owns one native item; the entry finds its item again by the tag it gave it, since
// positions shift as entries are inserted before it. UI thread only.
#pragma once

#include "extension/commands/reamenus.route.h"
#include "extension/dialogs/virtcontrols.controls.h"
#include "extension/model/modelbase.h"
#include "platform/win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::ext {

class TSection;
class TReaSubMenu;
class TReaCommandMenu;
class TReaActionMenu;

class TReaCustomMenu : public TObject {
public:
  ~TReaCustomMenu() override;
  TReaCustomMenu(const TReaCustomMenu&) = delete;
  TReaCustomMenu& operator=(const TReaCustomMenu&) = delete;

  TReaSubMenu* Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  // The position the entry was inserted at; it does not follow later inserts before it.
  std::int32_t Index() const { return fIndex; }
  virtual void Update() {}

protected:
  TReaCustomMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                 std::string name);
  // Inserts the entry's native item at Index, tagged as this entry's.
  bool InsertNative(platform::MenuItem item);
  // Deletes the entry's own native item, wherever it stands now.
  void DeleteNative();
  platform::MenuHandle ParentMenu() const { return fParent; }

private:
  TReaSubMenu* fOwner;
  platform::MenuHandle fParent;
  std::string fName;
  std::int32_t fIndex;
};

class TReaSubMenu : public TReaCustomMenu {
public:
  TReaSubMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
              std::string name);
  ~TReaSubMenu() override;

  TReaSubMenu* insertSubMenu(std::int32_t index, const std::string& name);
  TReaSubMenu* addSubMenu(const std::string& name);
  TReaActionMenu* insertActionMenu(std::int32_t index, const std::string& command,
                                   TSection* section);
  TReaActionMenu* addActionMenu(const std::string& command, TSection* section);
  TReaCommandMenu* insertCommandMenu(std::int32_t index, const std::string& name,
                                     TNotifyEvent onClick);
  TReaCommandMenu* addCommandMenu(const std::string& name, TNotifyEvent onClick);
  // Frees every entry, the last first.
  void Clear();
  TReaCustomMenu* GetItems(std::int32_t index) const;
  std::int32_t GetCount() const { return static_cast<std::int32_t>(fItems.size()); }
  // The first command entry with that id here or in the sub-menus, depth first in item order.
  TReaCommandMenu* FindCommandEntry(std::int32_t id) const;
  void Update() override;
  platform::MenuHandle OwnMenu() const { return fMenu; }

protected:
  // The tree below changed: the main menu's lookup of command ids is out of date.
  virtual void TreeChanged();

private:
  // Puts an entry made for this menu into the item list at its index.
  template <typename T> T* Adopt(std::int32_t index, std::unique_ptr<T> item);

  platform::MenuHandle fMenu = nullptr;
  std::vector<std::unique_ptr<TReaCustomMenu>> fItems;
};

// The extension's menu in REAPER's menu bar.
class TReaMainMenu final : public TReaSubMenu {
public:
  TReaMainMenu();
  ~TReaMainMenu() override;
  // FindCommandEntry's answer, from a lookup kept between changes of the tree: REAPER asks for
  // check states each time it draws a menu or a toolbar.
  TReaCommandMenu* CommandEntry(std::int32_t id);

protected:
  void TreeChanged() override { fLookupValid = false; }

private:
  std::unordered_map<std::int32_t, TReaCommandMenu*> fLookup;
  bool fLookupValid = false;
};

class TReaCommandMenu final : public TReaCustomMenu {
public:
  TReaCommandMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                  std::string name, TNotifyEvent onClick);
  ~TReaCommandMenu() override;

  std::int32_t CommandId() const { return fCommandId; }
  // 0 none (never set), 1 unchecked, 2 checked.
  std::uint8_t CheckState() const { return fCheckState; }
  bool GetChecked() const { return fCheckState == 2; }
  void SetChecked(bool value);
  void Click();

  TVariantData Data;
  TNotifyEvent onClick;

private:
  // "qev_menu_" + Name, both to register and to take back: one name in every language.
  std::string fRegisteredName;
  std::int32_t fCommandId = 0;
  std::uint8_t fCheckState = 0;
};

class TReaActionMenu final : public TReaCustomMenu {
public:
  TReaActionMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                 const std::string& command, TSection* section);
  ~TReaActionMenu() override;

  std::int32_t Command() const { return fCommand; }
  TSection* Section() const { return fSection; }
  void Update() override;

private:
  std::int32_t fCommand = 0;
  TSection* fSection = nullptr;
};

} // namespace qev::ext
