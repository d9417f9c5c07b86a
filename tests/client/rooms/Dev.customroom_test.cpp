// Development room packages over the real main window and room windows, in virtual time: the
// folder a package is read from, what of it becomes the window's texts, sounds and pictures, its
// title and description, and several windows of one package in one process, the first serving
// the others as further local users.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/rooms/Dev.gameroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "client/shell/Dev.dialog.h"
#include "common/utf.h"
#include "platform/ui/menus.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/rooms/chat_room_fixture.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// Parent folders are made first because an ofstream creates only the file itself. Binary mode puts
// the bytes on disk exactly as given, which the title and description cases rely on for their
// "\r\n" and byte-order mark. An existing file is replaced.
void WriteFile(const std::u16string& path, const std::string& text) {
  std::filesystem::create_directories(ToFsPath(path).parent_path());
  std::ofstream(ToFsPath(path), std::ios::binary) << text;
}

// The path is taken by value and serves as the accumulator, so the caller's root stays unchanged
// and can be joined again. Join(root, {u"content", u"snd"}) adds "content" first and then "snd"
// below it.
std::u16string Join(std::u16string path, std::initializer_list<std::u16string_view> parts) {
  for (std::u16string_view part : parts)
    path = JoinPathU(path, part);
  return path;
}

// A room program with one parameter of its own that notes each window's run.
void WriteTablePackage(const std::u16string& root) {
  WriteFile(Join(root, {u"source", u"config.custom.pas"}),
            "self.addglobalparam('score', cpInt, 0);");
  // Each run of this program adds one "run" to the fixture's notes, so counting "run" tells how
  // many windows really executed the package.
  WriteFile(Join(root, {u"source", u"interface.pas"}), "note('run');");
}

// Tests call StartMain() first, then open a package's first window, usually with OpenServer(), and
// add further windows with Connect(). The helpers wait with Drain() after each step, so a test can
// check states as soon as they return.
class DevRoomTest : public MainInterfTest {
protected:
  DevRoomTest() {
    RegisterRoomWindowScripts();
    // The script engine is global while gtest builds a new fixture for every test, so the package
    // classes are registered through a static initialiser that runs once per process.
    static const bool registered = [] {
      THtScriptParser& engine = GetScriptGlobal();
      // TCustomDev may already be known to the shared engine from another registration, so it is
      // looked up first and registered only when absent.
      if (HostClassOf(engine, typeid(TCustomDev)) == nullptr)
        RegisterDevScript(engine);
      RegisterCustomRoomDevScript(engine);
      RegisterUserRoomDevScript(engine);
      RegisterChatRoomDevScript(engine);
      RegisterGameRoomDevScript(engine);
      return true;
    }();
    (void)registered;
  }

  TMainInterf& StartMain() {
    // Sign-in and the room constructor come after the main window has started and its pending work
    // is done. Tests that open rooms depend on this whole sequence, not just on Start().
    TMainInterf& main = Start();
    Drain();
    SignInForRooms(*session, 1);
    // The main window opens real room windows of the custom kind.
    RegisterCustomRoomConstructor();
    return main;
  }
  // Root(u"rcus", u"table") is the folder "rcus/table" below TDirs.Dev, where a custom room window
  // opened as "@table" looks for its package.
  static std::u16string Root(std::u16string_view kind, std::u16string_view name) {
    return Join(TDirs.Dev, {kind, name});
  }
  // The package's first window, its program run and its settings panel done.
  TCustomRoomInterf& OpenServer(TMainInterf& main, const std::u16string& name) {
    // The leading "@" asks for a development package by name. A missing window throws because
    // gtest's ASSERT macros need a function returning void, and this one returns a reference.
    auto* server = dynamic_cast<TCustomRoomInterf*>(main.startCustomRoom(u"@" + name, 0, -1, {}));
    if (server == nullptr)
      throw std::runtime_error("no server window");
    Drain();
    // After the first Drain() the room is still in rsPrepare with its settings panel open.
    // PanelDone() answers that panel, and the second Drain() lets the room go on to rsDone.
    server->PanelDone();
    Drain();
    return *server;
  }
  // Chooses "developmentconnect_client" (Alt+Shift+Ctrl+C) of the window; the window it made.
  TCustomRoomInterf* Connect(TCustomRoomInterf& window) {
    TMenuItem* item = ItemOf(DevelopmentMenu(window), u"developmentconnect_client");
    // A missing, actionless or disabled item gives null instead of a test failure, so a test can
    // also use Connect() to show that connecting is refused.
    if (item == nullptr || item->NativeAction() == nullptr || !item->Enabled())
      return nullptr;
    // The action is executed directly, so the number of open windows before and after it tells
    // whether a window was made. Without this comparison the front of the list could be mistaken
    // for a new client. Taking front() relies on the newest window being listed first.
    const size_t before = OpenInterfaces().size();
    item->NativeAction()->OnExecute(*item->NativeAction());
    Drain();
    if (OpenInterfaces().size() == before)
      return nullptr;
    return dynamic_cast<TCustomRoomInterf*>(OpenInterfaces().front());
  }
  // The pointer is compared and not dereferenced, so this may be asked about a window that has
  // already closed.
  static bool IsOpen(const TShellInterface* interf) {
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }
  // The window must belong to a package, since DevPackage() is used unchecked. The clients come in
  // the order in which they connected.
  static std::vector<TCustomDev*> ClientsOf(TCustomRoomInterf& window) {
    return window.DevPackage()->Clients();
  }
};

// --- The package folder -------------------------------------------------------------------------

TEST_F(DevRoomTest, EachKindReadsItsFolderUnderTheDevelopmentFolderOrTheSetPath) {
  const std::u16string developer = JoinPathU(TDirs.Data, u"developer");
  struct Case {
    std::unique_ptr<TCustomDev> dev;
    const char16_t* kind;
    const char16_t* className;
  };
  // Case owns its package through a unique_ptr and cannot be copied, so the rows are pushed one by
  // one. Calling the lambda once per folder also makes new packages after the path setting has
  // changed.
  auto cases = [] {
    std::vector<Case> made;
    made.push_back({std::make_unique<TCustomDev>(nullptr, u"chess"), u"", u"TCustomDev"});
    made.push_back(
        {std::make_unique<TCustomRoomDev>(nullptr, u"chess"), u"rcus", u"TCustomRoomDev"});
    made.push_back({std::make_unique<TUserRoomDev>(nullptr, u"chess"), u"ruse", u"TUserRoomDev"});
    made.push_back({std::make_unique<TChatRoomDev>(nullptr, u"chess"), u"rcha", u"TChatRoomDev"});
    made.push_back({std::make_unique<TGameRoomDev>(nullptr, u"chess"), u"rgam", u"TGameRoomDev"});
    made.push_back({std::make_unique<TDialogDev>(nullptr, u"chess"), u"dlgs", u"TDialogDev"});
    return made;
  };
  StartMain();
  const std::u16string chosen = JoinPathU(TDirs.Data, u"my packages");
  // Order matters: the default folder is checked while the setting is still untouched, and the
  // second pass then sets "development/path" and leaves it set.
  for (const std::u16string& folder : {developer, chosen}) {
    if (folder == chosen)
      AppParam(u"development", u"path").SetValue(Variant(chosen));
    for (const Case& c : cases()) {
      SCOPED_TRACE(common::Utf16ToUtf8(std::u16string(c.className) + u" in " + folder));
      EXPECT_EQ(c.dev->ClassName(), c.className);
      EXPECT_EQ(c.dev->GetKind(), c.kind);
      const std::u16string root = Join(folder, {c.kind, u"chess"});
      // For the row "rcus" the default pass expects "developer/rcus/chess" below TDirs.Data, and
      // the second pass "my packages/rcus/chess".
      EXPECT_EQ(c.dev->RootPath(), root);
      EXPECT_EQ(c.dev->SourcePath(), JoinPathU(root, u"source"));
      EXPECT_EQ(c.dev->LanguagePath(), JoinPathU(root, u"language"));
      EXPECT_EQ(c.dev->ContentPath(), JoinPathU(root, u"content"));
      // Nothing to load into without a window.
      EXPECT_FALSE(c.dev->Load());
    }
  }
}

// Scripts name the package classes; a package a script makes belongs to no window and reads
// nothing.
TEST_F(DevRoomTest, ScriptsMakePackagesOfEveryKindByName) {
  SaveKey(1000000000);
  // Every line makes a package with a name but no window, notes the class name the script sees,
  // and frees it before the next line reuses the variable.
  CacheMain(u"$ni$=Nick", {
                              u"d := TCustomDev.Create('a'); note(d.ClassName); d.Free;",
                              u"d := TCustomRoomDev.Create('a'); note(d.ClassName); d.Free;",
                              u"d := TUserRoomDev.Create('a'); note(d.ClassName); d.Free;",
                              u"d := TChatRoomDev.Create('a'); note(d.ClassName); d.Free;",
                              u"d := TGameRoomDev.Create('a'); note(d.ClassName); d.Free;",
                              u"d := TDialogDev.Create('a'); note(d.ClassName); d.Free;",
                          });
  // The key and the program have to be in place before the main window starts, because nothing
  // else in the test runs those lines.
  Start();
  Drain();
  EXPECT_EQ(notes, (std::vector<std::string>{"TCustomDev", "TCustomRoomDev", "TUserRoomDev",
                                             "TChatRoomDev", "TGameRoomDev", "TDialogDev"}));
}

TEST_F(DevRoomTest, TitleAndDescriptionAreTheTrimmedFilesOrTheNameAndNothing) {
  struct Case {
    const char* what;
    // An absent value means the file is not written, while "" writes an empty file. The two differ
    // for the title: without a file it falls back to the package name "table", but an empty file
    // gives an empty title.
    std::optional<std::string> title, description;
    const char16_t* wantTitle;
    const char16_t* wantDescription;
  } const cases[] = {
      {"both files", "  My room \r\n", "\tFor two\r\n\r\n", u"My room", u"For two"},
      {"no files", std::nullopt, std::nullopt, u"table", u""},
      {"a byte-order mark and inner lines", "\xEF\xBB\xBFTable\r\n", " One\r\nTwo ", u"Table",
       u"One\r\nTwo"},
      {"empty files", "", " \r\n", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string root = Root(u"rcus", u"table");
    // All cases share one folder. Without clearing it, "no files" would still find the "My room"
    // title written by the case before it.
    std::filesystem::remove_all(ToFsPath(root));
    if (c.title)
      WriteFile(JoinPathU(root, u"title.dev"), *c.title);
    if (c.description)
      WriteFile(JoinPathU(root, u"description.dev"), *c.description);
    TCustomRoomDev dev(nullptr, u"table");
    EXPECT_EQ(dev.GetTitle(), c.wantTitle);
    EXPECT_EQ(dev.GetDescription(), c.wantDescription);
  }
}

TEST_F(DevRoomTest, LoadingTakesTheSourceIncludesLanguageSoundsAndPicturesAndNothingElse) {
  TMainInterf& main = StartMain();
  const std::u16string root = Root(u"rcus", u"table");
  CopyFixturePackage(u"rcus", u"table");

  // The window is opened as "Table" although the folder is "table", and the paths expected below
  // are the lower-case ones.
  TCustomRoomInterf& window = OpenServer(main, u"Table");
  ASSERT_NE(window.DevPackage(), nullptr);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "run"), 1);
  EXPECT_EQ(window.roomState(), rsDone);

  TTextManager& store = window.Text();
  // Read under the store's own names; the prefix scripts read under is on again.
  EXPECT_TRUE(store.fDataPrefix);
  // With the prefix on, a lookup would not go by the plain names in the table below. The switch is
  // turned back on after the checks because the window keeps using this store.
  store.fDataPrefix = false;
  // Included sources keep their folder in the stored name, as in "inc/util.pas". The rows marked
  // false must be missing from the store, among them names one folder deeper than that include.
  struct Text {
    const char16_t* name;
    bool stored;
  } const texts[] = {
      {u"main.pas", true},
      {u"interface.pas", true},
      {u"config.custom.pas", true},
      {u"inc/util.pas", true},
      {u"lng", true},
      {u"hidden.pas", false},
      {u"inc/hidden.pas", false},
      {u"inc/deeper/hidden.pas", false},
      {u"other.pas", false},
      {u"other/other.pas", false},
  };
  for (const Text& t : texts)
    EXPECT_EQ(store.Exists(t.name), t.stored) << common::Utf16ToUtf8(t.name);
  EXPECT_EQ(TrimStr(store.items(u"lng").GetText()), u"greeting=Hello");
  store.fDataPrefix = true;

  EXPECT_EQ(window.ContentFolder(), JoinPathU(root, u"content"));
  EXPECT_EQ(window.Audio().SndFolder(), Join(root, {u"content", u"snd"}));
  EXPECT_EQ(window.Image().Folder(), Join(root, {u"content", u"img"}));
  EXPECT_FALSE(window.dataCacheEnabled());
  EXPECT_EQ(window.PackageTitle(), u"The table");
  EXPECT_EQ(window.PackageDescription(), u"For two");
  EXPECT_EQ(window.Description(), u"For two");
  // Served here: the service heard nothing of it.
  for (const auto& request : session->Requests())
    EXPECT_NE(request.Path, "rcus/table");
  window.Close(true);
  Drain();
}

TEST_F(DevRoomTest, ANameLeadingOutOfTheDevelopmentFolderIsRefusedUnread) {
  TMainInterf& main = StartMain();
  // A package the names below would reach from the kind's folder.
  WriteTablePackage(JoinPathU(TDirs.Dev, u"outside"));
  // This second package sits inside the kind's folder. It is the one the plain name opens at the
  // end, which shows that the earlier refusals come from the names and not from a lack of
  // packages.
  WriteTablePackage(Root(u"rcus", u"outside"));
  // From the "rcus" folder, "../outside" and "x/../../outside" both lead to the package written
  // one level up. The other names try the parent itself, a backslash, a drive prefix and a
  // subfolder. "sub/outside" would stay below the kind's folder and is refused all the same.
  for (const char16_t* name : {u"@../outside", u"@..", u"@x/../../outside", u"@..\\outside",
                               u"@c:outside", u"@sub/outside"}) {
    SCOPED_TRACE(common::Utf16ToUtf8(name));
    notes.clear();
    TGuiInterf* made = main.startCustomRoom(name, 0, -1, {});
    Drain();
    // Refusal may show as a null result or as a window that has closed again by now, and both
    // pass.
    EXPECT_FALSE(made != nullptr && IsOpen(made));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "run"), 0);
  }
  TCustomRoomDev dev(nullptr, u"../outside");
  // Made directly, a package with such a name has an empty root path, so its title falls back to
  // the name as given.
  EXPECT_FALSE(dev.NameIsSafe());
  EXPECT_EQ(dev.RootPath(), u"");
  EXPECT_EQ(dev.GetTitle(), u"../outside");
  // The plain name opens.
  TCustomRoomInterf& window = OpenServer(main, u"outside");
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "run"), 1);
  window.Close(true);
  Drain();
}

// --- Several windows of one package -------------------------------------------------------------

TEST_F(DevRoomTest, EveryWindowIsAnotherLocalUserAndTheFirstServesTheOthers) {
  TMainInterf& main = StartMain();
  CopyFixturePackage(u"rcus", u"table");
  TCustomRoomInterf& server = OpenServer(main, u"table");
  ASSERT_EQ(server.roomState(), rsDone);
  EXPECT_TRUE(server.isManager());
  // User ids follow a counter kept by the window class, so the test reads the current value
  // instead of assuming one. If first is 4, the server's user is 4 and the two clients' users are
  // 5 and 6.
  const uint32_t first = TCustomRoomInterf::RoomWindowCounter();
  ASSERT_NE(server.User(), nullptr);
  EXPECT_EQ(server.User()->ID(), first);
  EXPECT_EQ(server.User()->StoredName(), server.Translate(u"userrole_user") + IntToText(first));

  // The item and its key.
  TMenuItem* connect = ItemOf(DevelopmentMenu(server), u"developmentconnect_client");
  ASSERT_NE(connect, nullptr);
  ASSERT_NE(connect->NativeAction(), nullptr);
  EXPECT_EQ(connect->NativeAction()->ShortCut, platform::ui::TextToShortCut("alt+shift+ctrl+c"));

  TCustomRoomInterf* client = Connect(server);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->DevPackage(), nullptr);
  EXPECT_EQ(client->DevPackage()->Server(), server.DevPackage());
  EXPECT_EQ(ClientsOf(server), std::vector<TCustomDev*>{client->DevPackage()});
  // Connect() does not call PanelDone(), so the client has reached the running state without its
  // own settings being confirmed.
  EXPECT_EQ(client->roomState(), rsDone);
  EXPECT_FALSE(client->isManager());
  ASSERT_NE(client->User(), nullptr);
  EXPECT_EQ(client->User()->ID(), first + 1);
  EXPECT_EQ(client->User()->StoredName(),
            server.Translate(u"userrole_user") + IntToText(first + 1));
  // The serving window lists the client's user as a participant.
  EXPECT_NE(server.Control()->findUserByID(first + 1), nullptr);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "run"), 2);

  // The serving side's pushes for the client's user reach the client's window, and only it.
  main.ServerNotification(u"synch=" + IntToText(first + 1) +
                          u"|5|*|{rcus_table,[{c__,[{score,7}]}]}.|*");
  Drain();
  EXPECT_EQ(client->Room()->get(u"c__").Get(u"score").GetValue().AsInt64(), 7);
  EXPECT_EQ(server.Room()->get(u"c__").Get(u"score").GetValue().AsInt64(), 0);

  // From the client: the new window is the server's client too, not the client's.
  TCustomRoomInterf* second = Connect(*client);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->DevPackage()->Server(), server.DevPackage());
  EXPECT_TRUE(client->DevPackage()->Clients().empty());
  EXPECT_EQ(ClientsOf(server),
            (std::vector<TCustomDev*>{client->DevPackage(), second->DevPackage()}));
  EXPECT_NE(server.Control()->findUserByID(first + 2), nullptr);

  // A client leaving: the server hears it; the others stay.
  client->Close(false);
  Drain();
  EXPECT_TRUE(IsOpen(&server));
  EXPECT_TRUE(IsOpen(second));
  EXPECT_EQ(ClientsOf(server), std::vector<TCustomDev*>{second->DevPackage()});
  EXPECT_EQ(server.Control()->findUserByID(first + 1), nullptr);

  // The server closing closes its clients without asking them.
  bool asked = false;
  // This handler would veto the closing if it were asked. The window being gone and the flag still
  // being false together show that the server closes its clients without the query.
  second->SetOnCloseQuery([&asked](TObject*, bool& canClose) {
    asked = true;
    canClose = false;
  });
  server.Close(false);
  Drain();
  EXPECT_FALSE(IsOpen(&server));
  EXPECT_FALSE(IsOpen(second));
  EXPECT_FALSE(asked);
}

TEST_F(DevRoomTest, AClientCanBeConnectedOnlyOnceTheRoomRuns) {
  TMainInterf& main = StartMain();
  WriteTablePackage(Root(u"rcus", u"table"));
  // OpenServer() is not used here because it would confirm the settings panel, and the test needs
  // the room while it is still being prepared.
  auto* server = dynamic_cast<TCustomRoomInterf*>(main.startCustomRoom(u"@table", 0, -1, {}));
  ASSERT_NE(server, nullptr);
  Drain();
  ASSERT_EQ(server->roomState(), rsPrepare);
  TMenuItem* connect = ItemOf(DevelopmentMenu(*server), u"developmentconnect_client");
  ASSERT_NE(connect, nullptr);
  EXPECT_FALSE(connect->Enabled());
  EXPECT_EQ(Connect(*server), nullptr);
  server->PanelDone();
  Drain();
  // The menus built again for the running room: one development submenu, its item enabled.
  int submenus = 0;
  // Each match adds one, so a rebuild that left the old submenu beside the new one would give 2.
  for (int i = 0; i < server->Menu()->Count(); ++i)
    submenus += server->Menu()->items(i)->Name() == u"development";
  EXPECT_EQ(submenus, 1);
  // The item is looked up again because the menus were rebuilt, and the pointer from before
  // PanelDone() may no longer belong to them.
  connect = ItemOf(DevelopmentMenu(*server), u"developmentconnect_client");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->Enabled());
  server->Close(true);
  Drain();
}

// The user room package beside the tests: each window's user has the public parameter the
// package's user.public.pas makes, and every window sees the others'.
TEST_F(DevRoomTest, AUserRoomPackageShowsEveryWindowTheOthersPublicParameters) {
  RegisterChatRoomScripts();
  TMainInterf& main = StartMain();
  RegisterUserRoomConstructor();
  CopyFixturePackage(u"ruse", u"den");
  // The user room has its own start method, so the steps of OpenServer() are repeated here by
  // hand.
  auto* server = dynamic_cast<TUserRoomInterf*>(main.startUserRoom(u"@den", 0));
  ASSERT_NE(server, nullptr);
  Drain();
  server->PanelDone();
  Drain();
  ASSERT_EQ(server->roomState(), rsDone);
  EXPECT_EQ(server->PackageTitle(), u"The den");
  TCustomRoomInterf* client = Connect(*server);
  ASSERT_NE(client, nullptr);
  // The item must open a window of the same kind as its server, not a plain custom room.
  ASSERT_NE(dynamic_cast<TUserRoomInterf*>(client), nullptr);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "den runs"), 2);
  // The cast gives both entries one type, which the braced list needs. Each window is then asked
  // for both users, its own included, and the count of 2 is asserted first so that the indexes 0
  // and 1 are valid.
  for (TCustomRoomInterf* window : {static_cast<TCustomRoomInterf*>(server), client}) {
    ASSERT_EQ(window->Control()->countUsers(), 2);
    for (int i = 0; i < 2; ++i) {
      TUser* user = window->Control()->getUser(i);
      ASSERT_NE(user->PublicSection(), nullptr);
      EXPECT_EQ(user->PublicSection()->Get(u"mood").GetValue().ToText(), u"calm");
    }
  }
  client->Close(false);
  Drain();
  EXPECT_EQ(server->Control()->countUsers(), 1);
  server->Close(true);
  Drain();
}

// --- The game's "start" item --------------------------------------------------------------------

// A game window as the game room will make it: what the "start" item asks of it.
class TGameWindowStandIn final : public TCustomRoomInterf, public TDevGameStart {
public:
  using TCustomRoomInterf::TCustomRoomInterf;
  bool isStart() override { return Started; }
  // The call is counted and Started is left alone, so the item stays enabled after a successful
  // click in the "running, not started" case.
  void StartGame() override { ++Starts; }
  bool Started = false;
  int Starts = 0;
};

TEST_F(DevRoomTest, TheGamesStartItemWorksOnlyWhileTheRoomRunsAndItsGameHasNotStarted) {
  StartMain();
  WriteTablePackage(Root(u"rcus", u"chess"));
  TCustomRoomForm form;
  // The form is a local object the window works on, so the window has to be closed and drained
  // before the test returns.
  auto* window = new TGameWindowStandIn(crmInternet, u"@chess", form, nullptr, 0, {}, -1, nullptr);
  Drain();
  TGameRoomDev game(window, u"chess");
  // Beside the window's own menus, which it builds again once the room runs.
  TMenuItemList* menu = window->Menu()->addList(u"game development");
  // The lambda captures the variable by reference, so after menu is pointed at a new list below,
  // start() searches that one. It also finds the current item after every refill, where a stored
  // pointer would go stale.
  auto start = [&] { return ItemOf(menu, u"start"); };

  // Being prepared.
  ASSERT_EQ(window->roomState(), rsPrepare);
  game.SetMenu(menu);
  ASSERT_NE(ItemOf(menu, u"developmentconnect_client"), nullptr);
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(menu->IndexOf(start()), menu->IndexOf(ItemOf(menu, u"developmentconnect_client")) + 1);
  EXPECT_EQ(start()->NativeAction()->ShortCut, platform::ui::TextToShortCut("alt+shift+ctrl+s"));
  EXPECT_FALSE(start()->Enabled());

  // The window builds its menus again once the room runs, so the list is emptied beforehand and a
  // new one is added afterwards.
  menu->Clear();
  window->PanelDone();
  Drain();
  menu = window->Menu()->addList(u"game development");
  // Started is set twice per case: its value when the menu is filled decides whether the item is
  // enabled, and its value at the click decides whether the game starts. In "started in the
  // meantime" the item is enabled with false, the flag then turns true, and the click starts
  // nothing and disables the item.
  struct Case {
    const char* what;
    bool startedBeforeFill, startedBeforeClick;
    bool enabled, enabledAfterClick;
    int starts;
  } const cases[] = {
      {"running, not started", false, false, true, true, 1},
      {"started in the meantime", false, true, true, false, 0},
      {"started", true, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one window and one list, so old items and the count of starts are cleared
    // first. Otherwise start() could find an item left from the previous case.
    menu->Clear();
    window->Starts = 0;
    window->Started = c.startedBeforeFill;
    game.SetMenu(menu);
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(start()->Enabled(), c.enabled);
    window->Started = c.startedBeforeClick;
    // StartClick() is called directly, past the item's enabled state, so the "started" case shows
    // that the click itself checks whether the game has begun.
    game.StartClick();
    EXPECT_EQ(start()->Enabled(), c.enabledAfterClick);
    EXPECT_EQ(window->Starts, c.starts);
  }
  menu->Clear();
  window->Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
