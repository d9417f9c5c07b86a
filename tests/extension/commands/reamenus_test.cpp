// The extension's menu in the simulated REAPER's menu bar: its place, its entries' texts, check
// states as REAPER's toggle query reads them, the lookup of command entries, what it leaves behind
// when it goes, and a choice in the menu reaching the entry's handler through the message hook.
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reamenus.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "sim/reaper/sim_menus.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

namespace qev::ext::testing {
namespace {

// A menu entry's name is looked up with the prefix _app_, so an entry named hello shows as "Say
// hello". Names without a line here, such as front or silent, are expected to show as the name
// itself. The line _app_or joins the shortcuts of an action, and _app_unknown is the text of an
// action entry whose command was not found.
constexpr const char* English = "[English]\n"
                                "_app_title=Accessibility\n"
                                "_app_hello=Say hello\n"
                                "_app_more=More\n"
                                "_app_or=or\n"
                                "_app_unknown=Unknown action\n";
// Has the same keys as the English text, so a switch of language changes only what an entry shows
// and not its name.
constexpr const char* German = "[Deutsch]\n"
                               "_app_title=Barrierefreiheit\n"
                               "_app_hello=Hallo sagen\n"
                               "_app_more=Mehr\n"
                               "_app_or=oder\n"
                               "_app_unknown=Unbekannte Aktion\n";

// A menu as the user sees it: each item's text, its command id and, for a sub-menu, its items.
struct TNativeItem {
  std::string Text;
  std::uint32_t Id = 0;
  std::vector<TNativeItem> Items;
  // The comparison goes down through Items, so one EXPECT_EQ on a snapshot covers the nested menus
  // too.
  bool operator==(const TNativeItem&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it when a comparison
// fails; it prints the nested items in braces.
void PrintTo(const TNativeItem& item, std::ostream* out) {
  *out << '"' << item.Text << "\" " << item.Id;
  if (!item.Items.empty()) {
    *out << " {";
    for (const TNativeItem& inner : item.Items) {
      PrintTo(inner, out);
      *out << "; ";
    }
    *out << '}';
  }
}

// Copies the native menu into plain values, depth first, so a snapshot can still be compared after
// the menu has changed or gone. An empty sub-menu gives the same value as a plain item with the
// same text and id, because both have no Items.
std::vector<TNativeItem> Snapshot(platform::MenuHandle menu) {
  std::vector<TNativeItem> items;
  platform::WindowSystem& windows = platform::Windows();
  for (int i = 0; i < windows.GetMenuItemCount(menu); ++i) {
    const platform::MenuItem item = windows.GetMenuItem(menu, i).value();
    items.push_back(
        {item.Text, item.Id,
         item.SubMenu != nullptr ? Snapshot(item.SubMenu) : std::vector<TNativeItem>{}});
  }
  return items;
}

std::vector<std::string> Texts(platform::MenuHandle menu) {
  std::vector<std::string> texts;
  for (const TNativeItem& item : Snapshot(menu)) {
    texts.push_back(item.Text);
  }
  return texts;
}

// REAPER's function table takes a plain function, which cannot carry the fixture along, so the
// calls are collected in a static list. The list outlives each test, which is why SetUp empties
// it.
std::vector<std::pair<int, int>>& RefreshedToolbars() {
  static std::vector<std::pair<int, int>> refreshed;
  return refreshed;
}
void RecordRefresh(int section, int command) {
  RefreshedToolbars().emplace_back(section, command);
}

class MenusTest : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    // The language files must be in the folder before LoadList reads it, and the list must be
    // filled before LanguageIndex can find a code in it.
    Folder.Write("languages/en.lng", English);
    Folder.Write("languages/de.lng", German);
    lang->LoadList();
    ASSERT_TRUE(lang->Init(LanguageIndex("en")));
    Publish();
    ConnectMainMenu();
    // One test puts RecordRefresh in this slot of the shared function table; TearDown writes the
    // saved pointer back so that later tests do not call it.
    fSavedRefresh = ReaperApi.RefreshToolbar2;
    RefreshedToolbars().clear();
  }
  void TearDown() override {
    // Freeing the menu takes its item out of REAPER's bar, so this comes before the connection and
    // the base fixture are taken down. Several tests have freed the menu themselves by now, so a
    // second call has to be harmless.
    reaper::FreeMainMenu();
    DisconnectMainMenu();
    ReaperApi.RefreshToolbar2 = fSavedRefresh;
    RemoveHooks();
    CommandModel::TearDown();
  }

  // The items read "code=..."; the "=" is part of the compared prefix, so "en" does not match a
  // longer code that begins with the same letters. The position depends on the list's order, so
  // tests look it up by code, and -1 means that there is no such language.
  static int LanguageIndex(const std::string& code) {
    for (std::size_t i = 0; i < lang->Items.size(); ++i) {
      if (lang->Items[i].rfind(code + "=", 0) == 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  platform::MenuHandle Bar() { return platform::Windows().GetMenu(MainHwnd); }
  // Creates the extension's menu in place of any earlier one. The reference, and every entry added
  // through it, is good only until the next CreateMainMenu or FreeMainMenu.
  TReaMainMenu& MakeMenu() {
    reaper::CreateMainMenu();
    auto* menu = dynamic_cast<TReaMainMenu*>(reaper::mainMenu());
    EXPECT_NE(menu, nullptr);
    return *menu;
  }
  // The simulated REAPER again, as it starts with or without the extension that adds the
  // "Extensions" menu.
  void RestartReaper(bool extensionsMenu) {
    // The old instance goes before the new one is built. After that both the function table and
    // MainHwnd have to be taken from the new instance, because Bar() and the menu work through
    // them.
    Reaper.reset();
    sim::ResetActions();
    sim::SimReaper::Options options;
    options.ExtensionsMenu = extensionsMenu;
    Reaper = std::make_unique<sim::SimReaper>(options);
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    MainHwnd = Reaper->MainWindow();
  }
  // The names of menu entries registered with REAPER and not taken back.
  std::vector<std::string> MenuRegistrations() const {
    std::vector<std::string> names = Reaper->RegisteredCommandNames();
    // Keeps the names that begin with "qev_menu_": "qev_menu_hello" stays, while a name such as
    // "XYZ_TOOL" is dropped.
    std::erase_if(names, [](const std::string& name) { return name.rfind("qev_menu_", 0) != 0; });
    return names;
  }
  // The handler holds the fixture's address and its own copy of the name. It appends to both lists
  // in one call, so Clicked[i] and Senders[i] belong to the same choice.
  TNotifyEvent Click(std::string name) {
    return [this, name](TObject* sender) {
      Clicked.push_back(name);
      Senders.push_back(sender);
    };
  }

  std::vector<std::string> Clicked;
  std::vector<TObject*> Senders;

private:
  void* fSavedRefresh = nullptr;
};

TEST_F(MenusTest, TheMenuStandsBeforeHelpAfterTheExtensionsMenuWhenThatIsThere) {
  struct Case {
    bool ExtensionsMenu;
    std::int32_t Index;
  };
  // Without the "Extensions" menu eight titles stand before Help, so the new one gets index 8 and
  // pushes Help to 9; with it, each number is one higher.
  for (const Case c : {Case{false, 8}, Case{true, 9}}) {
    SCOPED_TRACE(c.ExtensionsMenu);
    RestartReaper(c.ExtensionsMenu);
    std::vector<std::string> expected = sim::ReaperMenuTitles(c.ExtensionsMenu);
    ASSERT_EQ(Texts(Bar()), expected);
    // A native menu bar is not repainted just because its items change, so the count has to grow
    // when the menu is added.
    const int drawsBefore = Sim.System().MenuBarDraws(MainHwnd);
    TReaMainMenu& menu = MakeMenu();
    EXPECT_EQ(menu.Index(), c.Index);
    EXPECT_EQ(menu.Name(), "title");
    expected.insert(expected.begin() + c.Index, "Accessibility");
    EXPECT_EQ(Texts(Bar()), expected);
    EXPECT_EQ(expected.back(), "Help");
    EXPECT_GT(Sim.System().MenuBarDraws(MainHwnd), drawsBefore);
    // The loop replaces REAPER on its next round, and the menu must have left the old bar before
    // that.
    reaper::FreeMainMenu();
  }
}

TEST_F(MenusTest, ActionEntriesShowTheActionTextAndItsShortcutsOrUnknownWithIdZero) {
  // The menu shows an action's text without the part up to the colon: "Track: Insert new track"
  // becomes "Insert new track". Shortcuts follow after a tab, in the order they were added.
  sim::SetActionText(sim::MainSectionId, 40001, "Track: Insert new track");
  sim::AddActionShortcut(sim::MainSectionId, 40001, "Ctrl+T");
  sim::AddActionShortcut(sim::MainSectionId, 40001, "Ctrl+Shift+T");
  sim::SetActionText(sim::MainSectionId, 40044, "Transport: Play/stop");
  sim::AddActionShortcut(sim::MainSectionId, 40044, "Space");
  sim::SetActionText(sim::MainSectionId, 40026, "File: Save project");
  // REAPER hands out this id at run time, so the case below compares with the returned number. The
  // name is registered without the leading underscore that a lookup by name needs.
  const int named = sim::RegisterNamedCommand("XYZ_TOOL");
  sim::SetActionText(sim::MainSectionId, named, "Tool: Do the thing");
  sim::SetActionText(sim::MediaExplorerSectionId, 1009, "Preview: Play");
  sim::AddActionShortcut(sim::MediaExplorerSectionId, 1009, "Enter");
  struct Case {
    std::string Command;
    TSection* Section;
    std::string Text;
    std::int32_t Id;
  };
  // A null section means Main. An unknown name and an empty one both give an entry with id 0,
  // which still takes its place in the menu, so the shown items match the cases one to one.
  const std::vector<Case> cases = {
      {"40001", nullptr, "Insert new track\tCtrl+T or Ctrl+Shift+T", 40001},
      {"40044", Main, "Play/stop\tSpace", 40044},
      {"40026", nullptr, "Save project", 40026},
      {"_XYZ_TOOL", nullptr, "Do the thing", named},
      {"1009", Explorer, "Play\tEnter", 1009},
      {"_NOT_A_COMMAND", nullptr, "Unknown action", 0},
      {"", nullptr, "Unknown action", 0},
  };
  TReaMainMenu& menu = MakeMenu();
  for (const Case& c : cases) {
    TReaActionMenu* entry = menu.addActionMenu(c.Command, c.Section);
    EXPECT_EQ(entry->Command(), c.Id) << c.Command;
    EXPECT_EQ(entry->Section(), c.Section != nullptr ? c.Section : Main) << c.Command;
    EXPECT_EQ(entry->Name(), c.Command);
  }
  const std::vector<TNativeItem> shown = Snapshot(menu.OwnMenu());
  ASSERT_EQ(shown.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shown[i].Text, cases[i].Text);
    EXPECT_EQ(shown[i].Id, static_cast<std::uint32_t>(cases[i].Id));
  }

  // Update reaches every action entry, in sub-menus too, with its section's unique id.
  ReaperApi.RefreshToolbar2 = reinterpret_cast<void*>(&RecordRefresh);
  menu.addSubMenu("more")->addActionMenu("40044", nullptr);
  menu.Update();
  // The seven entries come in menu order and the one in the sub-menu last. Main reports section id
  // 0, and the two unresolved entries are refreshed as well, with command 0.
  EXPECT_EQ(RefreshedToolbars(),
            (std::vector<std::pair<int, int>>{{0, 40001},
                                              {0, 40044},
                                              {0, 40026},
                                              {0, named},
                                              {sim::MediaExplorerSectionId, 1009},
                                              {0, 0},
                                              {0, 0},
                                              {0, 40044}}));
}

TEST_F(MenusTest, CheckStatesAnswerReapersToggleQueryAndRedrawTheBar) {
  TReaMainMenu& menu = MakeMenu();
  TReaCommandMenu* never = menu.addCommandMenu("never", nullptr);
  TReaCommandMenu* off = menu.addCommandMenu("off", nullptr);
  TReaCommandMenu* on = menu.addSubMenu("more")->addCommandMenu("on", nullptr);
  // Read after the entries were added, so the difference below comes from the two SetChecked calls
  // alone. Setting off to false counts as a change too, because it goes from "never set" to
  // "unchecked".
  const int draws = Sim.System().MenuBarDraws(MainHwnd);
  off->SetChecked(false);
  on->SetChecked(true);
  EXPECT_EQ(Sim.System().MenuBarDraws(MainHwnd), draws + 2);
  // An entry has three states, not two: 0 never set, 1 unchecked, 2 checked. GetChecked gives
  // false for the first two, but REAPER is told -1 for "no toggle state" and 0 for "off".
  struct Case {
    TReaCommandMenu* Entry;
    std::uint8_t State;
    bool Checked;
    int Toggle;
  };
  for (const Case& c : {Case{never, 0, false, -1}, Case{off, 1, false, 0}, Case{on, 2, true, 1}}) {
    SCOPED_TRACE(c.Entry->Name());
    EXPECT_NE(c.Entry->CommandId(), 0);
    EXPECT_EQ(c.Entry->CheckState(), c.State);
    EXPECT_EQ(c.Entry->GetChecked(), c.Checked);
    EXPECT_EQ(ToggleAction(c.Entry->CommandId()), c.Toggle);
  }
  // An id beside the entries' is no entry of the menu.
  EXPECT_EQ(ToggleAction(on->CommandId() + 1), -1);
  EXPECT_EQ(ToggleAction(never->CommandId() - 1), -1);
  // A new menu starts with no entries and answers nothing for the old ids.
  const std::int32_t old = on->CommandId();
  MakeMenu();
  EXPECT_EQ(ToggleAction(old), -1);
}

TEST_F(MenusTest, CommandEntriesAreFoundDepthFirstInItemOrder) {
  TReaMainMenu& menu = MakeMenu();
  // Two entries of one name share its command id.
  TReaSubMenu* first = menu.addSubMenu("one");
  TReaSubMenu* deeper = first->addSubMenu("two");
  TReaCommandMenu* deep = deeper->addCommandMenu("same", nullptr);
  TReaCommandMenu* shallow = menu.addCommandMenu("same", nullptr);
  TReaCommandMenu* other = first->addCommandMenu("other", nullptr);
  ASSERT_EQ(deep->CommandId(), shallow->CommandId());
  const std::int32_t same = deep->CommandId();
  // The cached lookup answers as the search does, also after the tree changed under it.
  const auto check = [&](TReaCommandMenu* expected, std::int32_t id) {
    EXPECT_EQ(menu.FindCommandEntry(id), expected);
    EXPECT_EQ(menu.CommandEntry(id), expected);
  };
  check(deep, same);
  check(other, other->CommandId());
  check(nullptr, other->CommandId() + 100);
  // A search started at a sub-menu sees only what is below it: first reaches into two, but deeper
  // does not find other, which is its sibling.
  EXPECT_EQ(first->FindCommandEntry(same), deep);
  EXPECT_EQ(deeper->FindCommandEntry(other->CommandId()), nullptr);

  // The new entry now stands before "one", so an answer of deep that the lookup has remembered for
  // this id would be out of date.
  TReaCommandMenu* front = menu.insertCommandMenu(0, "same", nullptr);
  check(front, same);
  // This frees deep, so the pointer is not used from here on.
  deeper->Clear();
  // The list keeps its order: front, one, same.
  EXPECT_EQ(menu.GetItems(0), front);
  EXPECT_EQ(menu.GetItems(2), shallow);
  check(front, same);
  menu.Clear();
  check(nullptr, same);
  EXPECT_THROW(menu.GetItems(0), EModelError);
}

TEST_F(MenusTest, EntriesInsertedBeforeOthersAndClearedLeaveReapersMenuBarAsItWas) {
  const std::vector<TNativeItem> before = Snapshot(Bar());
  const std::size_t menusBefore = Sim.System().MenuCount();
  TReaMainMenu& menu = MakeMenu();
  // The list grows as a, b; then a, More, b; then front, a, More, b; then past and negative at the
  // end, at places 4 and 5.
  TReaCommandMenu* a = menu.addCommandMenu("a", nullptr);
  TReaCommandMenu* b = menu.addCommandMenu("b", nullptr);
  TReaSubMenu* sub = menu.insertSubMenu(1, "more");
  TReaCommandMenu* c = sub->addCommandMenu("c", nullptr);
  TReaCommandMenu* front = menu.insertCommandMenu(0, "front", nullptr);
  // Positions past the end and negative ones append, in the list as in the native menu.
  TReaCommandMenu* past = menu.insertCommandMenu(99, "past", nullptr);
  TReaCommandMenu* negative = menu.insertCommandMenu(-1, "negative", nullptr);
  EXPECT_EQ(menu.GetItems(4), past);
  EXPECT_EQ(menu.GetItems(5), negative);
  EXPECT_EQ(negative->Index(), -1);
  // Inserts move the native items of the entries after them, not their Index.
  EXPECT_EQ(Texts(menu.OwnMenu()),
            (std::vector<std::string>{"front", "a", "More", "b", "past", "negative"}));
  // Index keeps the place given when the entry was made, so b and More both say 1. Code that needs
  // the present place of a native item cannot take it from Index.
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(sub->Index(), 1);
  EXPECT_EQ(front->Index(), 0);
  EXPECT_EQ(c->Index(), 0);
  // Another extension puts a menu of its own into the bar before ours, which moves ours.
  const platform::MenuHandle theirs = platform::Windows().CreatePopupMenu();
  // The insertion at 2 moves our item from 8 to 9 while its Index still says 8. Removal by that
  // number would take the neighbour's item, which the snapshots below would show.
  ASSERT_TRUE(platform::Windows().InsertMenuItemAt(Bar(), 2, {"Theirs", 0, theirs, 0}));

  menu.Clear();
  EXPECT_TRUE(Texts(menu.OwnMenu()).empty());
  std::vector<TNativeItem> expected = before;
  expected.insert(expected.begin() + 2, TNativeItem{"Theirs", 0, {}});
  expected.insert(expected.begin() + 9, TNativeItem{"Accessibility", 0, {}});
  EXPECT_EQ(Snapshot(Bar()), expected);

  reaper::FreeMainMenu();
  expected.erase(expected.begin() + 9);
  EXPECT_EQ(Snapshot(Bar()), expected);
  // Deleting the item also destroys the foreign pop-up attached to it, so the menu count can
  // return to the value read before either menu was made.
  ASSERT_TRUE(platform::Windows().DeleteMenuItem(Bar(), 2));
  EXPECT_EQ(Snapshot(Bar()), before);
  // Every pop-up menu of ours went with its item.
  EXPECT_EQ(Sim.System().MenuCount(), menusBefore);
  EXPECT_TRUE(MenuRegistrations().empty());
}

TEST_F(MenusTest, ChoosingAnEntryRunsItsHandlerAndAnActionEntryRunsTheAction) {
  InstallHooks();
  sim::SetActionText(sim::MainSectionId, 40001, "Track: Insert new track");
  TReaMainMenu& menu = MakeMenu();
  TReaCommandMenu* hello = menu.addSubMenu("more")->addCommandMenu("hello", Click("hello"));
  menu.addActionMenu("40001", nullptr);
  const std::int32_t silent = menu.addCommandMenu("silent", nullptr)->CommandId();

  // The path is given by the shown texts, not by the entries' names. The choice only posts a
  // message; the handler runs when RunUntilIdle delivers it through the installed hook.
  ASSERT_TRUE(Sim.System().ChooseMenuItem(MainHwnd, {"Accessibility", "More", "Say hello"}));
  Sim.System().RunUntilIdle();
  EXPECT_EQ(Clicked, (std::vector<std::string>{"hello"}));
  EXPECT_EQ(Senders, (std::vector<TObject*>{hello}));

  // Three kinds of choice are made: an action entry, an item of REAPER's own, and an entry with no
  // handler. None of them may call the recording handler, so the count stays at one.
  ASSERT_TRUE(Sim.System().ChooseMenuItem(MainHwnd, {"Accessibility", "Insert new track"}));
  ASSERT_TRUE(Sim.System().ChooseMenuItem(MainHwnd, {"File", "Save project"}));
  ASSERT_TRUE(Sim.System().ChooseMenuItem(MainHwnd, {"Accessibility", "silent"}));
  Sim.System().RunUntilIdle();
  EXPECT_EQ(Clicked.size(), 1u);
  // REAPER's window takes every command as well: its own actions run, the entries' ids are no
  // action of its own.
  EXPECT_EQ(NativeRuns(), (std::vector<int>{hello->CommandId(), 40001, 40026, silent}));
  // A handler that frees its own entry (a recompile) does not touch it afterwards.
  menu.addCommandMenu("reload", [](TObject*) { reaper::CreateMainMenu(); });
  ASSERT_TRUE(Sim.System().ChooseMenuItem(MainHwnd, {"Accessibility", "reload"}));
  Sim.System().RunUntilIdle();
  EXPECT_EQ(Texts(dynamic_cast<TReaMainMenu*>(reaper::mainMenu())->OwnMenu()),
            std::vector<std::string>{});
}

TEST_F(MenusTest, SwitchingLanguageKeepsOneRegisteredNamePerEntryAndLeavesNoneBehind) {
  TReaMainMenu& english = MakeMenu();
  const std::int32_t id = english.addCommandMenu("hello", nullptr)->CommandId();
  EXPECT_EQ(Texts(english.OwnMenu()), std::vector<std::string>{"Say hello"});
  ASSERT_TRUE(lang->Init(LanguageIndex("de")));
  TReaMainMenu& german = MakeMenu();
  TReaCommandMenu* hallo = german.addCommandMenu("hello", nullptr);
  EXPECT_EQ(Texts(german.OwnMenu()), std::vector<std::string>{"Hallo sagen"});
  EXPECT_EQ(Texts(Bar())[8], "Barrierefreiheit");
  // The id hangs on the registered name, which is built from "hello" and not from the translated
  // text. A shortcut assigned to the command therefore survives the switch.
  EXPECT_EQ(hallo->CommandId(), id);
  EXPECT_EQ(MenuRegistrations(), std::vector<std::string>{"qev_menu_hello"});
  reaper::FreeMainMenu();
  EXPECT_TRUE(MenuRegistrations().empty());
}

} // namespace
} // namespace qev::ext::testing
