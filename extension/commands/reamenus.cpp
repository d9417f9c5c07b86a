// The extension's menu in REAPER's menu bar.
#include "extension/commands/reamenus.h"

#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qev::ext {

namespace {

// REAPER shows the extension's menu after the "Extensions" menu that this command's extension
// adds, else in that menu's place; either way before "Help".
constexpr std::string_view ExtensionsMenuCommand = "_S&M_SELFX1";
// Positions in the menu bar count from 0, so 9 makes the menu the tenth item.
constexpr std::int32_t PositionAfterExtensionsMenu = 9;
constexpr std::int32_t PositionWithoutExtensionsMenu = 8;

// Without a loaded language the key itself is the text, so a caption still shows something.
std::string Translated(const std::string& key) {
  return lang ? lang->getVariant(key, 0, false) : key;
}

std::string Caption(const std::string& name) {
  return Translated("_app_" + name);
}

// The range only grows: ids 41000 and 41007 give 41000 to 41007. Ids in between may belong to
// others, so being in the range is only a quick first test before the real lookup.
void WidenMenuRange(std::int32_t id) {
  CommandState.MenuIdLow = std::min(CommandState.MenuIdLow, id);
  CommandState.MenuIdHigh = std::max(CommandState.MenuIdHigh, id);
}

// An action entry's text: the action's text without its category, then a tab and its shortcuts
// joined by the word "or".
std::string ActionCaption(std::int32_t command, const TSection* section) {
  // Id 0 stands for a command name that was not found, so there is no action text to ask for.
  std::string text = command != 0 ? StripActionPrefix(reaper_calls::ActionText(
                                        command, section != nullptr ? section->info() : nullptr))
                                  : Translated("_app_unknown");
  const TStringList shortcuts = CommandShortcutsText(section, command);
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    text += i == 0 ? "\t" : " " + Translated("_app_or") + " ";
    text += shortcuts[i];
  }
  return text;
}

// Null when there is no main menu or when it is of another class; callers have to check.
TReaMainMenu* MainMenu() {
  return dynamic_cast<TReaMainMenu*>(reaper::mainMenu());
}

} // namespace

// ---- TReaCustomMenu

TReaCustomMenu::TReaCustomMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                               std::string name)
    : fOwner(owner), fParent(parent), fName(std::move(name)), fIndex(index) {}

// The native item is not removed here: each derived class calls DeleteNative in its own
// destructor.
TReaCustomMenu::~TReaCustomMenu() = default;

// The entry's address serves as the tag. It is unique while the entry lives, and entries cannot be
// copied, so DeleteNative finds exactly this item. On failure there is no item, and DeleteNative
// later finds nothing.
bool TReaCustomMenu::InsertNative(platform::MenuItem item) {
  item.Data = reinterpret_cast<std::uintptr_t>(this);
  return platform::Windows().InsertMenuItemAt(fParent, fIndex, item);
}

void TReaCustomMenu::DeleteNative() {
  // By the entry's own tag, not by Index: entries inserted before it since have moved its item.
  platform::WindowSystem& windows = platform::Windows();
  const auto tag = reinterpret_cast<std::uintptr_t>(this);
  const int count = windows.GetMenuItemCount(fParent);
  // Searched from the end because Clear frees the last entries first, so the item is usually met
  // at once.
  for (int position = count - 1; position >= 0; --position) {
    const std::optional<platform::MenuItem> item = windows.GetMenuItem(fParent, position);
    if (item && item->Data == tag) {
      (void)windows.DeleteMenuItem(fParent, position);
      return;
    }
  }
}

// ---- TReaSubMenu

TReaSubMenu::TReaSubMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                         std::string name)
    : TReaCustomMenu(owner, parent, index, std::move(name)) {
  // The pop-up menu has to exist before the item is inserted, since the item carries its handle.
  fMenu = platform::Windows().CreatePopupMenu();
  if (!InsertNative({Caption(Name()), 0, fMenu, 0}) && fMenu != nullptr) {
    // A pop-up menu no item holds would never be destroyed with one.
    (void)platform::Windows().DestroyMenu(fMenu);
    fMenu = nullptr;
  }
}

TReaSubMenu::~TReaSubMenu() {
  // The entries go first: their destructors look for their items in fMenu, which is destroyed
  // together with this menu's own item.
  Clear();
  // Deleting the item destroys the pop-up menu with it.
  DeleteNative();
}

// Takes ownership and returns a plain pointer that stays valid until the entry is freed. An index
// past the end is cut to the end: 7 with three entries gives 3. The native item was already
// inserted by the entry's constructor, so the list must follow the same order.
template <typename T> T* TReaSubMenu::Adopt(std::int32_t index, std::unique_ptr<T> item) {
  T* made = item.get();
  // A negative index appends, as the system's insert by position does.
  const std::size_t at =
      index < 0 ? fItems.size() : std::min(static_cast<std::size_t>(index), fItems.size());
  fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  TreeChanged();
  return made;
}

TReaSubMenu* TReaSubMenu::insertSubMenu(std::int32_t index, const std::string& name) {
  return Adopt(index, std::make_unique<TReaSubMenu>(this, fMenu, index, name));
}

TReaSubMenu* TReaSubMenu::addSubMenu(const std::string& name) {
  // The present count as index places the new entry after all the others.
  return insertSubMenu(GetCount(), name);
}

TReaActionMenu* TReaSubMenu::insertActionMenu(std::int32_t index, const std::string& command,
                                              TSection* section) {
  return Adopt(index, std::make_unique<TReaActionMenu>(this, fMenu, index, command, section));
}

TReaActionMenu* TReaSubMenu::addActionMenu(const std::string& command, TSection* section) {
  return insertActionMenu(GetCount(), command, section);
}

TReaCommandMenu* TReaSubMenu::insertCommandMenu(std::int32_t index, const std::string& name,
                                                TNotifyEvent onClick) {
  return Adopt(index,
               std::make_unique<TReaCommandMenu>(this, fMenu, index, name, std::move(onClick)));
}

TReaCommandMenu* TReaSubMenu::addCommandMenu(const std::string& name, TNotifyEvent onClick) {
  return insertCommandMenu(GetCount(), name, std::move(onClick));
}

void TReaSubMenu::Clear() {
  // Before any entry goes: no lookup may hand out an entry being freed.
  TreeChanged();
  while (!fItems.empty()) {
    // Out of the list first: nothing reaches an entry while it is being freed.
    std::unique_ptr<TReaCustomMenu> last = std::move(fItems.back());
    fItems.pop_back();
    last.reset();
  }
  // Once more, in case a lookup was rebuilt while the entries were being freed.
  TreeChanged();
}

// Valid indexes run from 0 to the count less one. A negative index throws here, while for an
// insert it means the end.
TReaCustomMenu* TReaSubMenu::GetItems(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= fItems.size()) {
    throw EModelError("Menu item index out of bounds (" + std::to_string(index) + ")");
  }
  return fItems[static_cast<std::size_t>(index)].get();
}

TReaCommandMenu* TReaSubMenu::FindCommandEntry(std::int32_t id) const {
  for (const auto& item : fItems) {
    // Action entries match neither cast and are passed over: they carry ids of REAPER's actions,
    // not ids registered by this menu.
    if (auto* command = dynamic_cast<TReaCommandMenu*>(item.get())) {
      if (command->CommandId() == id) {
        return command;
      }
    } else if (auto* sub = dynamic_cast<TReaSubMenu*>(item.get())) {
      if (TReaCommandMenu* found = sub->FindCommandEntry(id)) {
        return found;
      }
    }
  }
  return nullptr;
}

// Goes down through the sub-menus. Command entries inherit an empty Update, so only action entries
// do any work.
void TReaSubMenu::Update() {
  for (const auto& item : fItems) {
    item->Update();
  }
}

// Passes the news up from owner to owner until it reaches the main menu, whose override marks the
// lookup as out of date.
void TReaSubMenu::TreeChanged() {
  if (Owner() != nullptr) {
    Owner()->TreeChanged();
  }
}

// ---- TReaMainMenu

namespace {

std::int32_t MainMenuPosition() {
  return CommandNameToId(ExtensionsMenuCommand, nullptr) != 0 ? PositionAfterExtensionsMenu
                                                              : PositionWithoutExtensionsMenu;
}

// Called while the base class's constructor arguments are evaluated, so the range is empty before
// an entry can register an id. With the low end at the maximum and the high end at the minimum, no
// id lies within it.
platform::MenuHandle ResetRangeAndGetBar() {
  CommandState.MenuIdLow = std::numeric_limits<std::int32_t>::max();
  CommandState.MenuIdHigh = std::numeric_limits<std::int32_t>::min();
  return platform::Windows().GetMenu(MainHwnd);
}

} // namespace

// No owner makes this the root of the tree. Windows does not repaint a changed menu bar by itself,
// so it is redrawn here and again in the destructor.
TReaMainMenu::TReaMainMenu()
    : TReaSubMenu(nullptr, ResetRangeAndGetBar(), MainMenuPosition(), "title") {
  (void)platform::Windows().DrawMenuBar(MainHwnd);
}

TReaMainMenu::~TReaMainMenu() {
  // Cleared here although the base destructor does it too: by then the lookup would be gone and
  // TreeChanged would no longer reach this class. The base destructor's second pass finds nothing
  // left to remove.
  Clear();
  DeleteNative();
  (void)platform::Windows().DrawMenuBar(MainHwnd);
}

// The lookup is rebuilt only on the first question after a change. Its pointers do not own the
// entries; TreeChanged has to run whenever an entry is freed, or they would dangle.
TReaCommandMenu* TReaMainMenu::CommandEntry(std::int32_t id) {
  if (!fLookupValid) {
    fLookup.clear();
    // Depth first in item order, the first entry of an id kept: FindCommandEntry's answers.
    const auto collect = [this](const TReaSubMenu& menu, const auto& self) -> void {
      for (std::int32_t i = 0; i < menu.GetCount(); ++i) {
        TReaCustomMenu* item = menu.GetItems(i);
        if (auto* command = dynamic_cast<TReaCommandMenu*>(item)) {
          fLookup.emplace(command->CommandId(), command);
        } else if (auto* sub = dynamic_cast<TReaSubMenu*>(item)) {
          self(*sub, self);
        }
      }
    };
    // A lambda cannot name itself, so it is handed to itself to go into the sub-menus.
    collect(*this, collect);
    // Set only after the whole walk: if it throws, the next call starts again from an empty
    // lookup.
    fLookupValid = true;
  }
  const auto found = fLookup.find(id);
  return found != fLookup.end() ? found->second : nullptr;
}

// ---- TReaCommandMenu

TReaCommandMenu::TReaCommandMenu(TReaSubMenu* owner, platform::MenuHandle parent,
                                 std::int32_t index, std::string name, TNotifyEvent onClick)
    : TReaCustomMenu(owner, parent, index, std::move(name)), onClick(std::move(onClick)),
      fRegisteredName("qev_menu_" + Name()) {
  // Registered before the item is inserted, because the item carries the id. An id of 0 means that
  // registration failed, and it must not widen the range down to 0.
  fCommandId = reaper_calls::PluginRegister("command_id", fRegisteredName.data());
  if (fCommandId != 0) {
    WidenMenuRange(fCommandId);
  }
  (void)InsertNative({Caption(Name()), static_cast<std::uint32_t>(fCommandId), nullptr, 0});
}

// Gives the id back under the same name. The id range is not narrowed, so the freed id still
// passes InMenuRange and is turned away by the lookup.
TReaCommandMenu::~TReaCommandMenu() {
  (void)reaper_calls::PluginRegister("-command_id", fRegisteredName.data());
  DeleteNative();
}

// Once this has been called the state is 1 or 2 and does not return to 0, so the entry keeps
// reporting an on or off state.
void TReaCommandMenu::SetChecked(bool value) {
  fCheckState = value ? 2 : 1;
  (void)platform::Windows().DrawMenuBar(MainHwnd);
}

void TReaCommandMenu::Click() {
  // The handler may free this entry (a recompile, Clear): it runs from a copy.
  const TNotifyEvent handler = onClick;
  // After the handler returns, nothing here may touch the entry's members, since it may no longer
  // exist.
  if (handler) {
    handler(this);
  }
}

// ---- TReaActionMenu

TReaActionMenu::TReaActionMenu(TReaSubMenu* owner, platform::MenuHandle parent, std::int32_t index,
                               const std::string& command, TSection* section)
    : TReaCustomMenu(owner, parent, index, command), fCommand(CommandNameToId(command, nullptr)),
      fSection(section != nullptr ? section : sections::Main(true)) {
  (void)InsertNative(
      {ActionCaption(fCommand, fSection), static_cast<std::uint32_t>(fCommand), nullptr, 0});
}

TReaActionMenu::~TReaActionMenu() {
  DeleteNative();
}

// Refreshes the toolbar buttons of the action; the caption, with its shortcuts, stays as it was
// built. Section id 0 is REAPER's main section.
void TReaActionMenu::Update() {
  reaper_calls::RefreshToolbar2(fSection != nullptr ? fSection->UniqueId() : 0, fCommand);
}

// ---- the command system's side

bool InMenuRange(std::int32_t id) {
  return id >= CommandState.MenuIdLow && id <= CommandState.MenuIdHigh;
}

// Turns the stored state into REAPER's toggle answer: 0 (never set) becomes -1, 1 becomes 0 for
// off, and 2 becomes 1 for on. An id that is not in the menu also gives -1.
int MenuToggleState(std::int32_t id) {
  TReaMainMenu* menu = InMenuRange(id) ? MainMenu() : nullptr;
  const TReaCommandMenu* entry = menu != nullptr ? menu->CommandEntry(id) : nullptr;
  return entry != nullptr && entry->CheckState() != 0 ? entry->CheckState() - 1 : -1;
}

// False means that the id is not one of this menu's entries. An entry without a handler still
// counts as clicked.
bool ClickMenuEntry(std::int32_t id) {
  TReaMainMenu* menu = InMenuRange(id) ? MainMenu() : nullptr;
  TReaCommandMenu* entry = menu != nullptr ? menu->CommandEntry(id) : nullptr;
  if (entry == nullptr) {
    return false;
  }
  entry->Click();
  return true;
}

// Only the way to make the menu is set here; the menu is built when the factory is called.
void ConnectMainMenu() {
  ModelServices.MakeMainMenu = [] { return std::make_unique<TReaMainMenu>(); };
}

// Takes away the factory only; a menu already built is not touched.
void DisconnectMainMenu() {
  ModelServices.MakeMainMenu = nullptr;
}

} // namespace qev::ext
