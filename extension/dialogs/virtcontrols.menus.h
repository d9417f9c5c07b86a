// Pop-up menus of dialogs and controls: a tree of sub-menus and items, shown one level at a time
// as a pop-up menu dialog whose buttons are the items.
#pragma once

#include "extension/dialogs/virtcontrols.controls.h"

namespace qev::ext {

class TButton;

// What a sub-menu and an item share: the button that shows it in the open menu dialog.
class TMenuEntry : public TObject {
public:
  TMenuEntry();
  ~TMenuEntry() override;
  TControl* LinkedButton = nullptr;
};

class TMenuItem : public TMenuEntry {
public:
  TMenuItem(TDialog* owner, TPopupMenu& parent, std::string name, TNotifyEvent onClick);
  virtual void Click();
  TDialog* Owner() const { return fOwner; }
  TPopupMenu& Parent() const { return fParent; }

  TVariantData Data;
  std::string Name;
  std::string ShortcutText;
  std::int32_t cmdID = 0;
  std::string CommandName;
  bool Visible = true;
  TNotifyEvent onClick;

  // Links cmdID and the shortcut text to the command of that name in the section.
  void LinkCommand(TSection* section);

private:
  TDialog* fOwner;
  TPopupMenu& fParent;
};

class TMenuAction final : public TMenuItem {
public:
  TMenuAction(TDialog* owner, TPopupMenu& parent, std::string name, TNotifyEvent onClick,
              TSection* section, std::int32_t commandId);
  void Click() override;
  TSection* Section = nullptr;
  std::int32_t CommandId = 0;
};

class TMenuCommand final : public TMenuItem {
public:
  using TMenuItem::TMenuItem;
  void Click() override;
  bool Checked() const { return fCheckState == 2; }
  void SetChecked(bool checked);
  bool IsCheckItem() const { return fCheckState != 0; }
  // The caption of its button in the menu dialog.
  std::string ButtonCaption() const;

private:
  std::uint8_t fCheckState = 0;
};

class TPopupMenu final : public TMenuEntry {
public:
  // parent: the dialog, control or menu that made it.
  TPopupMenu(TDialog* owner, TObject* parent);
  ~TPopupMenu() override;

  TDialog* Owner() const { return fOwner; }
  TObject* Parent() const { return fParent; }
  TSection* Section() const { return fSection; }
  void SetSection(TSection* section);
  int Count() const { return static_cast<int>(fItems.size()); }
  TMenuEntry* Items(int index) const;

  TPopupMenu* addSubMenu(const std::string& name) { return insertSubMenu(Count(), name); }
  TPopupMenu* insertSubMenu(int index, const std::string& name);
  TMenuAction* addAction(const std::string& reference, TNotifyEvent onClick = {},
                         TSection* section = nullptr) {
    return insertAction(Count(), reference, std::move(onClick), section);
  }
  TMenuAction* insertAction(int index, std::string reference, TNotifyEvent onClick = {},
                            TSection* section = nullptr);
  TMenuCommand* addCommand(const std::string& name, TNotifyEvent onClick = {},
                           const std::string& commandId = {}) {
    return insertCommand(Count(), name, std::move(onClick), commandId);
  }
  TMenuCommand* insertCommand(int index, const std::string& name, TNotifyEvent onClick = {},
                              std::string commandId = {});
  void Clear();
  // The first item, depth first, whose cmdID is the command.
  TMenuItem* FindCommand(std::int32_t command);

  std::string Name;

private:
  template <class T> T* Insert(int index, std::unique_ptr<T> entry);

  TDialog* fOwner;
  TObject* fParent;
  TSection* fSection = nullptr;
  std::vector<std::unique_ptr<TMenuEntry>> fItems;
};

// Opens the menu as a pop-up menu dialog on top of the stack; named dialogs ("popup_menu") say
// the pop-up menu text first.
void ShowPopupMenuDialog(TPopupMenu& menu, TDialog& from, bool named);
// The item a key translated through the menu's section asked for, when a menu command is pending.
TMenuItem* PendingMenuItem(TPopupMenu& menu);

} // namespace qev::ext
