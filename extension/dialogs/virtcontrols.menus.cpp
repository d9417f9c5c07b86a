/*
 * Builds trees of menu entries and shows one level of a tree as a dialog of buttons. Each menu
 * owns its entries, and the insert methods return plain pointers that last until the entry is
 * destroyed. New items are linked by command name to a section, which gives them the id and
 * shortcut text used for key lookup and captions. When a level is shown, entry and button point at
 * each other and the button's handler captures the entry, so the menu has to outlive any use of
 * those buttons. A key press arrives separately, as a pending command id that is matched against
 * the linked ids.
 */
#include "extension/dialogs/virtcontrols.menus.h"

#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"

#include <algorithm>

namespace qev::ext {

namespace {

// Only ASCII a to z change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
  return text;
}

// Script commands of a section are not offered as its actions.
bool IsScriptCommand(const std::string& name) {
  if (name.rfind("QEV_COMMAND_", 0) == 0) {
    return true;
  }
  // Matches a two-character section prefix: in QEV_AB_COMMAND_X the text _COMMAND_ starts at
  // position 6. The size test comes first because compare throws when the position lies beyond the
  // end of the string.
  return name.rfind("QEV_", 0) == 0 && name.size() > 6 && name.compare(6, 9, "_COMMAND_") == 0;
}

// Expects names without the leading underscore of a reference, which insertAction has already
// removed from CommandName.
bool HiddenFromMenus(const std::string& name) {
  return name == "QEV_SLEEP" || name == "QEV_SAY" || name == "QEV_CALL_CUSTOM" ||
         name.find("_SPEAK_OBJECT_FROM_SLOT_") != std::string::npos;
}

} // namespace

TMenuEntry::TMenuEntry() {
  NoteDialogObject(this, true);
}

TMenuEntry::~TMenuEntry() {
  NoteDialogObject(this, false);
  // A button can outlive its entry, so its link back is cleared here and does not dangle.
  if (LinkedButton != nullptr) {
    LinkedButton->Data = std::int64_t{0};
    LinkedButton->LinkedEntry = nullptr;
  }
}

// ---- items

TMenuItem::TMenuItem(TDialog* owner, TPopupMenu& parent, std::string name, TNotifyEvent onClick)
    : Name(std::move(name)), onClick(std::move(onClick)), fOwner(owner), fParent(parent) {}

// The plain item only closes its owner and does not run onClick; the action and command overrides
// run onClick and do not call this.
void TMenuItem::Click() {
  if (fOwner != nullptr) {
    fOwner->Close();
  }
}

// CommandName must be set before the call. The first exact match wins; without one, cmdID stays 0
// and the shortcut text stays as it was.
void TMenuItem::LinkCommand(TSection* section) {
  if (section == nullptr) {
    return;
  }
  TDialogHost& host = DialogHost();
  for (const TSectionCommandInfo& command : host.Commands(section)) {
    if (command.Name != CommandName) {
      continue;
    }
    cmdID = command.Id;
    for (const std::string& shortcut : host.Shortcuts(section, command.Id)) {
      // Several shortcuts become one text, joined by the translated word for "or". The text is
      // appended to, not replaced.
      if (!ShortcutText.empty()) {
        ShortcutText += " " + LangText("_app_or") + " ";
      }
      ShortcutText += Trim(shortcut);
    }
    return;
  }
}

TMenuAction::TMenuAction(TDialog* owner, TPopupMenu& parent, std::string name, TNotifyEvent onClick,
                         TSection* section, std::int32_t commandId)
    : TMenuItem(owner, parent, std::move(name), std::move(onClick)), Section(section),
      CommandId(commandId) {}

void TMenuAction::Click() {
  // A reference that named no command runs nothing: command 0 is no command of REAPER's.
  if (CommandId == 0) {
    Beep();
  } else {
    DialogHost().CommandExecute(Section, CommandId);
  }
  if (onClick) {
    onClick(this);
  }
}

// The check state flips before the speech and before onClick, so the handler already reads the new
// state from Checked().
void TMenuCommand::Click() {
  if (IsCheckItem()) {
    SetChecked(!Checked());
    say::text(LangText(Checked() ? "_app_checked" : "_app_unchecked") + " " +
              LangText("_app_" + Name));
  }
  if (onClick) {
    onClick(this);
  }
}

// Parts are separated by tabs: name, then the checked word, then the shortcuts. An unchecked item
// adds no state word.
std::string TMenuCommand::ButtonCaption() const {
  std::string caption = LangText("_app_" + Name);
  if (Checked()) {
    caption += "\t" + LangText("_app_checked");
  }
  if (!ShortcutText.empty()) {
    caption += "\t" + ShortcutText;
  }
  return caption;
}

void TMenuCommand::SetChecked(bool checked) {
  // State 0 is a plain command, 1 unchecked and 2 checked, so the first call turns a plain command
  // into a check item even with false. That first call leaves the caption alone; later ones
  // refresh it.
  const bool wasCheckItem = IsCheckItem();
  fCheckState = checked ? 2 : 1;
  if (wasCheckItem && LinkedButton != nullptr) {
    LinkedButton->SetCaption(ButtonCaption());
  }
}

// ---- menus

TPopupMenu::TPopupMenu(TDialog* owner, TObject* parent) : fOwner(owner), fParent(parent) {}

TPopupMenu::~TPopupMenu() {
  fItems.clear();
}

TMenuEntry* TPopupMenu::Items(int index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return fItems[static_cast<std::size_t>(index)].get();
}

// Out-of-range positions are clamped: in a menu of two entries, index 9 appends and -1 goes to the
// front. The returned pointer survives growth of the vector, because only the owning pointers
// move.
template <class T> T* TPopupMenu::Insert(int index, std::unique_ptr<T> entry) {
  T* raw = entry.get();
  index = std::clamp(index, 0, Count());
  fItems.insert(fItems.begin() + index, std::move(entry));
  return raw;
}

TPopupMenu* TPopupMenu::insertSubMenu(int index, const std::string& name) {
  auto menu = std::make_unique<TPopupMenu>(fOwner, this);
  menu->Name = name;
  // The section is copied straight into the field, not through SetSection, and only at creation; a
  // later SetSection on the parent does not reach this sub-menu.
  menu->fSection = fSection;
  return Insert(index, std::move(menu));
}

TMenuAction* TPopupMenu::insertAction(int index, std::string reference, TNotifyEvent onClick,
                                      TSection* section) {
  TDialogHost& host = DialogHost();
  TSection* itemSection = section != nullptr ? section : host.SectionMain();
  // The reference is parsed while its leading underscore is still there. The underscore is removed
  // afterwards because LinkCommand compares CommandName with section command names, which
  // SetSection shows to be stored without it.
  const std::int32_t id = host.ParseCommand(reference, itemSection);
  if (!reference.empty() && reference.front() == '_') {
    reference.erase(0, 1);
  }
  const std::string name = StripActionPrefix(host.CommandText(itemSection, id));
  auto action =
      std::make_unique<TMenuAction>(fOwner, *this, name, std::move(onClick), itemSection, id);
  action->CommandName = reference;
  TMenuAction* raw = Insert(index, std::move(action));
  // An action with an explicit section, or one from the virtual dialogs section, takes its
  // shortcuts from there. One that merely defaulted to the main section is looked up in the menu's
  // own section.
  const bool own =
      section != nullptr || (itemSection != nullptr && itemSection == host.SectionVirtualDialogs());
  raw->LinkCommand(own ? itemSection : fSection);
  return raw;
}

TMenuCommand* TPopupMenu::insertCommand(int index, const std::string& name, TNotifyEvent onClick,
                                        std::string commandId) {
  if (commandId.empty()) {
    commandId = name;
  }
  auto command = std::make_unique<TMenuCommand>(fOwner, *this, name, std::move(onClick));
  TMenuCommand* raw = Insert(index, std::move(command));
  const std::string prefix =
      fSection != nullptr ? DialogHost().CommandPrefix(fSection) : std::string();
  // With prefix "ab" and id "play" this gives QEV_AB_COMMAND_PLAY; without a prefix,
  // QEV_COMMAND_PLAY. It has to be set before LinkCommand searches for it.
  raw->CommandName = prefix.empty() ? "QEV_COMMAND_" + Upper(commandId)
                                    : "QEV_" + Upper(prefix) + "_COMMAND_" + Upper(commandId);
  raw->LinkCommand(fSection);
  return raw;
}

// Destroys the entries, which ends every pointer the insert methods returned, and leaves later
// commands unlinked until a section is set again.
void TPopupMenu::Clear() {
  fItems.clear();
  fSection = nullptr;
}

void TPopupMenu::SetSection(TSection* section) {
  fSection = section;
  // Only a menu made directly by its dialog gets the "execute" sub-menu; menus of controls and
  // sub-menus just store the section. Each call that gets past here appends a new one.
  if (section == nullptr || fOwner == nullptr || fParent != fOwner) {
    return;
  }
  TDialogHost& host = DialogHost();
  TSection* dialogs = host.SectionVirtualDialogs();
  TPopupMenu* execute = addSubMenu("execute");
  // When the menu's section is the virtual dialogs section itself, the list below already holds
  // these commands.
  if (section != dialogs && dialogs != nullptr) {
    TPopupMenu* general = execute->addSubMenu("general");
    for (const TSectionCommandInfo& command : host.Commands(dialogs)) {
      if (!IsScriptCommand(command.Name)) {
        general->addAction("_" + command.Name, {}, dialogs);
      }
    }
  }
  for (const TSectionCommandInfo& command : host.Commands(section)) {
    if (!IsScriptCommand(command.Name)) {
      execute->addAction("_" + command.Name, {}, section);
    }
  }
}

// Ignores Visible, so a hidden item can be found too. Unlinked items carry cmdID 0, which is why
// PendingMenuItem turns 0 away before searching.
TMenuItem* TPopupMenu::FindCommand(std::int32_t command) {
  for (const auto& entry : fItems) {
    if (auto* menu = dynamic_cast<TPopupMenu*>(entry.get())) {
      if (TMenuItem* found = menu->FindCommand(command)) {
        return found;
      }
    } else if (auto* item = dynamic_cast<TMenuItem*>(entry.get()); item && item->cmdID == command) {
      return item;
    }
  }
  return nullptr;
}

TMenuItem* PendingMenuItem(TPopupMenu& menu) {
  std::int32_t& pending = MenuAccelerators().PendingCommand;
  if (pending == 0) {
    return nullptr;
  }
  // Searched once: a command no item carries must not click one on a later key.
  TMenuItem* item = menu.FindCommand(pending);
  pending = 0;
  return item;
}

// ---- the menu dialog

namespace {

void FillMenuDialog(TDialog& dialog, TPopupMenu& menu) {
  TDialogHost& host = DialogHost();
  for (int i = 0; i < menu.Count(); ++i) {
    TMenuEntry* entry = menu.Items(i);
    TButton* button = nullptr;
    if (auto* sub = dynamic_cast<TPopupMenu*>(entry)) {
      button = dialog.AddControl(std::make_unique<TButton>(
          dialog, LangText("_app_" + sub->Name) + "\t" + LangText("_app_submenu")));
      button->ClickOnPressReturn = true;
      // Opens the sub-menu in a further dialog; this button is not set to close the current one.
      button->OnClick = [sub, &dialog](TObject*) { ShowPopupMenuDialog(*sub, dialog, false); };
    } else if (auto* action = dynamic_cast<TMenuAction*>(entry)) {
      if (!action->Visible || HiddenFromMenus(action->CommandName)) {
        continue;
      }
      button = dialog.AddControl(std::make_unique<TButton>(dialog, action->Name));
      button->ClickOnPressReturn = button->CloseDialogOnClick = true;
      std::string caption = action->Name;
      const int state = host.ToggleState(action->Section, action->CommandId);
      // A negative state means the command has no on/off state, so no word is added; 1 reads as on
      // and other values as off.
      if (state >= 0) {
        caption += "\t" + LangText(state == 1 ? "_app_on" : "_app_off", g_neuter);
      }
      if (!action->ShortcutText.empty()) {
        caption += "\t" + action->ShortcutText;
      }
      button->SetCaption(caption);
      button->OnClick = [action](TObject*) { action->Click(); };
    } else if (auto* command = dynamic_cast<TMenuCommand*>(entry)) {
      if (!command->Visible) {
        continue;
      }
      button = dialog.AddControl(std::make_unique<TButton>(dialog, command->Name));
      // A check item keeps the menu open after a click, and SetChecked refreshes its caption
      // through LinkedButton; a plain command closes the menu.
      const bool plain = !command->IsCheckItem();
      button->ClickOnPressReturn = button->CloseDialogOnClick = plain;
      button->CheckItem = !plain;
      button->SetCaption(command->ButtonCaption());
      button->OnClick = [command](TObject*) { command->Click(); };
    }
    if (button != nullptr) {
      button->LinkedEntry = entry;
      entry->LinkedButton = button;
    }
  }
}

} // namespace

void ShowPopupMenuDialog(TPopupMenu& menu, TDialog& from, bool named) {
  TDialog* dialog = TDialog::Create(from.Algorithms(), named ? "popup_menu" : "");
  dialog->MarkPopupMenuDialog(from.HostWindow());
  dialog->onClose = [](TObject*) {};
  FillMenuDialog(*dialog, menu);
  dialog->ShownMenu = &menu;
  dialog->Show(true);
  // The name "popup_menu" is in place only until Show returns.
  if (named) {
    dialog->SetName("");
  }
}

} // namespace qev::ext
