// The main window's interface in virtual time over the scripted session: the first screen it
// picks, the reconnect and logout steps while the old session takes its time to end, the
// openers with their already-open rules over stand-in rooms, the rooms the service names, the
// status line's announcements, and the friend list, its filter, requests and presence.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/media.script.h"
#include "client/cross_controls/speech_manager.h"
#include "client/resources/resstore.h"
#include "client/services/config_manager.h"
#include "client/services/request.h"
#include "client/services/request.reply.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "client/shell/dialog.h"
#include "client/shell/interf.dialog.h"
#include "tests/client/shell/interf_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"
#include "tests/client/shell/push_stand_ins.h"
#include "tests/client/shell/stand_in_room.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace qev::client::testing {
namespace {

// --- The first screen ---------------------------------------------------------------------------

TEST_F(MainInterfTest, TheFirstScreenFollowsTheOfflineSettingTheSavedKeyAndTheCachedMain) {
  // The fields above the nil ones are what the client finds when it starts, and the rest is what
  // it must do with them. A case with a screen expects the offline working mode, and a case
  // without one expects the cached main to run online.
  struct Case {
    const char* what;
    bool offline;
    uint32_t key; // 0: none saved
    const char16_t* cachedData; // nil: no cached main
    const char* screen;         // nil: the cached main runs online
    bool signsIn;
  };
  // The key's size decides whether it lasts: 999999999 still goes to the login screen although the
  // cache holds a named main, while 1000000000 goes on to the cache. There the name is trimmed
  // before it is judged, so "$ni$= Nick " counts as a name and "$ni$=  " does not, which leads to
  // the wait screen and a sign-in.
  const Case cases[] = {
      {"offline whatever the cache holds", true, 1000000000, u"$ni$=Nick\r\na=1", "offline",
       false},
      {"a key below the lasting ones", false, 999999999, u"$ni$=Nick", "login", false},
      {"no key at all", false, 0, nullptr, "login", false},
      {"a lasting key without a cache", false, 1000000000, nullptr, "wait", true},
      {"a lasting key and a cached main naming the user", false, 1000000000,
       u"$ni$= Nick \r\na=1", nullptr, false},
      {"a cached main without a name", false, 1000000000, u"a=1", "wait", true},
      {"a cached main with an empty name", false, 1000000000, u"$ni$=  \r\na=1", "wait", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The client is closed before its folders are emptied, so nothing of the previous case is left
    // on disk or in memory. The key and the cache are then written ahead of Start, because the
    // first screen is chosen from what is found there.
    CloseClient();
    fs::remove_all(KeyFolder());
    fs::remove_all(ToFsPath(TDirs.Cache));
    if (c.key != 0)
      SaveKey(c.key);
    if (c.cachedData != nullptr)
      CacheMain(c.cachedData);
    TMainInterf& main = Start(c.offline ? "offline=1\r\n" : "");
    Drain();
    if (c.screen != nullptr) {
      EXPECT_TRUE(Noted(std::string("screen ") + c.screen)) << ::testing::PrintToString(notes);
      EXPECT_FALSE(Noted("main runs"));
      EXPECT_EQ(main.IWM(), iwmOffline);
    } else {
      EXPECT_TRUE(Noted("main runs")) << ::testing::PrintToString(notes);
      EXPECT_EQ(main.IWM(), iwmOnline);
    }
    // A sign-in is expected just where the wait screen is shown. The cached main runs without one
    // having been recorded, so its window does not depend on the service having answered.
    EXPECT_EQ(session->SignIns(),
              c.signsIn ? std::vector<std::string>{std::string(Login) + "/0/"}
                        : std::vector<std::string>{});
  }
}

TEST_F(MainInterfTest, AFirstScreenTheLibraryLacksIsLoggedAndTheWindowStaysUp) {
  // The screens listed as built in, the login screen's text missing as in this build.
  class TWithoutLogin final : public TResourceStore {
  public:
    explicit TWithoutLogin(const TResourceStore& rest) : fRest(rest) {}
    // LOGIN_PAS alone is reported as absent and other names go on to the real store, so what the
    // test sees comes from that one gap and not from an empty store.
    std::optional<std::string_view> Find(std::string_view name) const override {
      return name == "LOGIN_PAS" ? std::nullopt : fRest.Find(name);
    }

  private:
    // Held by reference: the wrapped store has to outlive this one, which it does here because
    // fScreens was there before the local object was made.
    const TResourceStore& fRest;
  } withoutLogin(fScreens);
  // Declared after the store it points to, so it is destroyed first and the override never names a
  // store that is gone. It also has to stand before Start, which looks the login screen up.
  const TResourceStoreOverride use(withoutLogin);
  TMainInterf& main = Start();
  Drain();
  EXPECT_NE(LogText().find(common::Utf16ToUtf8(main.InterfIDStr()) +
                           ": Resource LOGIN_PAS not found"),
            std::string::npos)
      << LogText();
  // No note means that no screen's script ran in place of the missing one. The form still holds
  // the main interface, in the offline mode it has before a main runs.
  EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
  EXPECT_EQ(form->Interf(), &main);
  EXPECT_EQ(main.IWM(), iwmOffline);
}

TEST_F(MainInterfTest, TheClientsLinksAreRegisteredUnderTheUsersClasses) {
  TMainInterf& main = Start();
  // Windows takes a class key for a link scheme when it holds a value named "URL Protocol", and an
  // empty value is enough. The test therefore asks for the value to be empty, not for some text in
  // it.
  EXPECT_EQ(desktop.CurrentUser.ReadString("Software\\Classes\\qev", "URL Protocol"), "");
  const std::optional<std::string> command =
      desktop.CurrentUser.ReadString("Software\\Classes\\qev\\shell\\open\\command", "");
  ASSERT_TRUE(command.has_value());
  // The command must have the form "program" "%1". Without the quotes a program path or a link
  // with a space in it would be split into several arguments.
  EXPECT_TRUE(command->ends_with("\" \"%1\"")) << *command;
  EXPECT_EQ(command->front(), '"');
  (void)main;
}

TEST_F(MainInterfTest, TheMainScriptReachesTheWindowsMembersPropertiesAndConstants) {
  SaveKey(1000000000);
  // The lines run as the body of the cached main, and each note call leaves one entry, so the
  // order of the expected list below is the order of the calls here.
  CacheMain(u"$ni$=Nick", {
                              u"note(IntToStr(self.friendFilters));",
                              u"self.friendFilters := 37;",
                              u"note(IntToStr(self.friendFilters));",
                              u"note(IntToStr(ROOM_OFFLINE));",
                              u"note(IntToStr(ffBlocked));",
                              u"r := self.startautoroom('rgam/chess', 5);",
                              u"note(r.uniqueID);",
                              u"self.statusbar[1] := 'line';",
                              u"note(self.statusbar[1]);",
                              u"if self.istester then note('guest') else note('user');",
                              u"if self.cachegameroomexists('chess') then note('cached');",
                          });
  Start("friendfilters=14\r\n");
  Drain();
  // The first 14 comes from the ini line given to Start. The filter is then set to 37, which is 32
  // + 4 + 1; the 32 lies outside the five flags, so 5 is read back. No "cached" follows at the end
  // because no chess room is in the cache.
  EXPECT_EQ(notes, (std::vector<std::string>{"14", "5", "2147483647", "16", "rgam_chess_5",
                                             "line", "user"}));
}

TEST_F(MainInterfTest, KeyFilesAreNamedByTheLoginsDigitsAndRemovedWithTheUsersCache) {
  TMainInterf& main = Start();
  Drain();
  EXPECT_FALSE(main.authKeyExists(u"79001112233"));
  // The key is saved under the fixture's login and then looked up with other spellings of the same
  // digits, so the check fails if the file were named by the login's raw text.
  SaveKey(1000000000);
  // The digits name the file, whatever else the login is written with.
  EXPECT_TRUE(main.authKeyExists(u"+7 900 111-22-33"));
  // The user's cache is a folder of its own, reached here as the parent of a file in it. A file is
  // put inside so that the removal has to cope with a folder that is not empty.
  const fs::path cache = CacheFile(u"x").parent_path();
  fs::create_directories(cache);
  std::ofstream(cache / "mwnd_main.cin") << "x";
  EXPECT_TRUE(main.RemoveAuthKey(u"7 900 111 22 33"));
  EXPECT_FALSE(main.authKeyExists(u"79001112233"));
  EXPECT_FALSE(fs::exists(cache));
  // The second removal finds no key file and says so by returning false, which is how a caller
  // tells that there was nothing to remove.
  EXPECT_FALSE(main.RemoveAuthKey(u"79001112233"));
}

// --- Reconnect and logout -----------------------------------------------------------------------

TEST_F(MainInterfTest, ReconnectAndLogoutWaitOnTheClockForTheOldSessionThenMakeANewOne) {
  struct Case {
    const char* what;
    bool logout;
  };
  for (const Case& c : {Case{"reconnect", false}, Case{"logout", true}}) {
    SCOPED_TRACE(c.what);
    // The window goes before the globals it works with, and the counters and notes are reset, so
    // the logout case starts from the same state as the reconnect case.
    form.reset();
    DoneGlobals();
    notes.clear();
    sessionStops = 0;
    fs::remove_all(ToFsPath(TDirs.Cache));
    CacheMain(u"$ni$=Nick");
    TMainInterf& main = Start();
    Drain();
    // Keep this pointer apart from session, which names the new session once that is made. It is
    // read only up to the wait below, while the old session is still the current one.
    TFakeSession* old = session;
    old->SignedIn("79005556677");
    old->DisconnectingPolls = 6;
    old->FriendCalls.clear();
    int made = 0;
    OnSessionMade = [&made] { ++made; };
    if (c.logout) {
      main.Logout();
    } else {
      // The reconnect is marked as wanted before it is asked for. A logout needs no such mark.
      main.SetReconnectWanted(true);
      main.reconnect();
    }
    Drain();
    EXPECT_EQ(old->Stops(), 1);
    EXPECT_EQ(old->FriendCalls, std::vector<std::string>{"clear"});
    // The reconnect forgets the main window's cache; the logout keeps it.
    EXPECT_EQ(fs::exists(CacheFile(u"mwnd_main.cin")), c.logout);
    // While the old session ends, the UI thread has nothing queued: the step waits on a timer.
    EXPECT_EQ(ui.QueuedCount(), 0u);
    EXPECT_EQ(made, 0);
    const uint64_t ticksBefore = ui.TimerTicks();
    // Virtual time passes here, so the timer's looks at the old session happen without a real
    // delay. No new session may exist before this point, and exactly one must exist after it.
    Pass(std::chrono::milliseconds(400));
    ASSERT_EQ(made, 1);
    // The callback refers to the local counter, so it is taken away before the counter goes out of
    // scope at the end of the pass.
    OnSessionMade = nullptr;
    // At most one look at the ending session per pause, however many passes of the loop ran.
    EXPECT_LE(ui.TimerTicks() - ticksBefore, 7u);
    EXPECT_EQ(sessionStops, 1);
    EXPECT_TRUE(session->Started());
    // The new session is started in both cases, but after a logout nobody is signed in and the
    // login screen is shown. A reconnect signs in once, under the login the old session was using.
    if (c.logout) {
      EXPECT_TRUE(session->SignIns().empty());
      EXPECT_TRUE(Noted("screen login")) << ::testing::PrintToString(notes);
    } else {
      EXPECT_EQ(session->SignIns(), std::vector<std::string>{"79005556677/0/"});
    }
  }
}

// The user's own commands are never silent: a reconnect that is not needed says the
// connection's state, and the status bar is read panel by panel, or as that state when empty.
TEST_F(MainInterfTest, TheUsersReconnectAndStatusBarCommandsAlwaysSaySomething) {
  CacheMain(u"$ni$=Nick");
  TMainInterf& main = Start();
  Drain();
  session->SignedIn("79005556677");
  // Takes the log's lines, empties the log and keeps those starting with "live ", so each call
  // tells what was spoken since the last time the log was cleared.
  const auto said = [this] {
    const std::vector<std::string> lines = form->Log().Lines();
    form->Log().Clear();
    std::vector<std::string> live;
    for (const std::string& line : lines)
      if (line.starts_with("live "))
        live.push_back(line);
    return live;
  };
  // The state's text is read before the command and must not be empty, since the expected line is
  // built from it and an empty one would let a silent command look right.
  const std::string state = common::Utf16ToUtf8(main.GetSubtitle());
  ASSERT_FALSE(state.empty());
  form->Log().Clear();
  main.ReconnectCommand();
  Drain();
  // The session is signed in, so the command must leave it running: it speaks the state and stops
  // nothing.
  EXPECT_EQ(session->Stops(), 0);
  EXPECT_EQ(said(), std::vector<std::string>{"live Static: " + state});

  // A panel holding just a space is left out like an empty one, so "3 friends", " " and "ready"
  // are read as "3 friends, ready", without a second comma. With all three empty the connection's
  // state is spoken instead.
  const struct {
    std::u16string panels[3];
    std::string said;
  } cases[] = {{{u"", u"", u""}, state}, {{u"3 friends", u" ", u"ready"}, "3 friends, ready"}};
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i)
      main.SetStatusText(i, c.panels[i]);
    // Cleared after the panels are set, so that anything said while setting them is not taken for
    // the announcement.
    form->Log().Clear();
    main.AnnounceStatusBar();
    Drain();
    EXPECT_EQ(said(), std::vector<std::string>{"live Static: " + c.said});
    EXPECT_EQ(main.StatusText(2), c.panels[2]) << "reading leaves the status bar as it is";
  }
}

// --- Openers ------------------------------------------------------------------------------------

TEST_F(MainInterfTest, RoomOpenersNameTheirWindowsByKindNameAndId) {
  TMainInterf& main = Start();
  Drain();
  struct Case {
    const char* what;
    // The opener is kept as a function and called inside the loop, after the list of openings is
    // emptied; calling it while the table is built would record the openings of all cases
    // together.
    std::function<TGuiInterf*()> open;
    const char16_t* id;
    const char16_t* name;
    int64_t roomId;
    TControlRequestMode mode;
  };
  // Names are trimmed and put in lower case before they are used, so " Chess " opens as chess.
  // ROOM_OFFLINE becomes 0 in the window's id, giving rgam_chess_0, while the opening itself still
  // carries ROOM_OFFLINE and the offline mode. Either "/" or "_" may stand between kind and name.
  const Case cases[] = {
      {"an offline game", [&] { return main.startGameRoom(u" Chess ", ROOM_OFFLINE); },
       u"rgam_chess_0", u"chess", ROOM_OFFLINE, crmOffline},
      {"kind and name with a slash", [&] { return main.startAutoRoom(u"rgam/chess", 5); },
       u"rgam_chess_5", u"chess", 5, crmInternet},
      {"kind and name with an underscore", [&] { return main.startAutoRoom(u"rcha_Lobby", 7); },
       u"rcha_lobby_7", u"lobby", 7, crmInternet},
      {"a user room", [&] { return main.startUserRoom(u"Den", 8); }, u"ruse_den_8", u"den", 8,
       crmInternet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openings.clear();
    TGuiInterf* made = c.open();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->uniqueID(), c.id);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].Name, c.name);
    EXPECT_EQ(openings[0].RoomId, c.roomId);
    EXPECT_EQ(openings[0].Mode, c.mode);
    EXPECT_EQ(openings[0].Replaced, nullptr);
  }
  // One text has no kind, one has a kind that is not known, and one lacks the separator. Each must
  // raise a script error that quotes the text as it was given.
  for (const char16_t* bad : {u"chess", u"room_chess", u"rgamchess"}) {
    SCOPED_TRACE(common::Utf16ToUtf8(bad));
    try {
      main.startAutoRoom(bad, 5);
      ADD_FAILURE() << "no error";
    } catch (const ScriptException& error) {
      EXPECT_EQ(error.Message(), std::u16string(bad) + u": invalid name and group of room.");
    }
  }
}

TEST_F(MainInterfTest, AnOpenWindowIsFocusedReplacedOrRefusedWhileItLoads) {
  TMainInterf& main = Start();
  Drain();
  TStandInRoom* first = Room(main.startGameRoom(u"chess", 5));
  ASSERT_NE(first, nullptr);

  // Still loading: nothing new, the user hears that the window is on its way.
  first->Ready = false;
  openings.clear();
  // A nil result means that no new window was made. It is returned here while the window loads and
  // again below when the open one is focused, so callers cannot take it alone for a failure.
  EXPECT_EQ(main.startGameRoom(u"chess", 5), nullptr);
  EXPECT_TRUE(openings.empty());
  EXPECT_TRUE(Asked(main, u"error.ogg"));
  EXPECT_EQ(main.StatusText(1), main.Translate(u"please_wait"));

  // Playing: focused, not replaced.
  first->Ready = true;
  first->Mode = rmPlaying;
  EXPECT_EQ(main.startGameRoom(u"chess", 5), nullptr);
  EXPECT_TRUE(openings.empty());

  // Waiting: a new window takes the same form over.
  first->Mode = rmWaiting;
  // The old interface is marked as being replaced and handed to the opening, and the new one gets
  // the same form, so the user keeps one window on the screen instead of seeing a second.
  TGuiInterf* second = main.startGameRoom(u"chess", 5);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->Replacing());
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].Replaced, first);
  EXPECT_EQ(second->Form(), first->Form());
}

TEST_F(MainInterfTest, ADialogThatStillLoadsIsNotOpenedTwice) {
  TMainInterf& main = Start();
  Drain();
  session->SignedIn(Login);
  TGuiInterf* dialog = main.startDialog(u" Shop ", {Variant(int32_t{5})}, -1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->InterfIDStr(), u"dlgs_shop");
  // A dialog is known by its name and its arguments together: shop with 5 is found, shop with 6 is
  // not. The name is trimmed and put in lower case first, which is why " Shop " is found as shop.
  EXPECT_EQ(main.findDialog(u"shop", {Variant(int32_t{5})}, -1), dialog);
  EXPECT_EQ(main.findDialog(u"shop", {Variant(int32_t{6})}, -1), nullptr);
  // The package has not come: the dialog is not initialized.
  EXPECT_EQ(main.startDialog(u"shop", {Variant(int32_t{5})}, -1), nullptr);
  EXPECT_TRUE(Asked(main, u"error.ogg"));
  dialog->Close(true);
  Drain();
}

TEST_F(MainInterfTest, ShowBringsAVisibleWindowToTheFront) {
  TMainInterf& main = Start();
  Drain();
  form->Hide();
  main.Show();
  // The qualified call asks the base form itself whether it is visible, whatever a derived class
  // may declare under that name.
  EXPECT_TRUE(form->platform::ui::Form::Visible());
  // The first Show may already have brought the window forward, so the record is emptied to make
  // sure the entry found below comes from calling Show on a visible window.
  desktop.Fronts.clear();
  main.Show();
  EXPECT_EQ(desktop.Fronts, std::vector<TMirelForm*>{form.get()});
}

// --- Rooms the service names, offline games -----------------------------------------------------

TEST_F(MainInterfTest, PendingRoomsOpenOnceLeavingOutBadEntriesAndRoomsAlreadyOpen) {
  TMainInterf& main = Start();
  Drain();
  session->SignedIn(Login);
  ASSERT_NE(main.startChatRoom(u"lobby", 3), nullptr);
  openings.clear();
  // Entries are split at "|" and each is a kind and name, "#" and a room id. Left out are "#9" for
  // its missing name, rcha_lobby#3 because it is open already, ruse_den#x for an id that is no
  // number and bad#4 for its unknown kind. " rgam_go #6" is trimmed and opens as go with id 6.
  session->Values().RoomsToOpen = "rgam_chess#5|#9|rcha_lobby#3|ruse_den#x|bad#4| rgam_go #6";
  EXPECT_TRUE(main.StartPendingRooms());
  std::vector<std::u16string> opened;
  for (const TRoomOpening& opening : openings)
    opened.push_back(opening.Name + u"#" + common::Utf8ToUtf16(std::to_string(opening.RoomId)));
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"chess#5", u"go#6"}));
  // The value is emptied once it has been used, so a second call opens nothing and returns false.
  // Without that, rooms the user has closed would be opened again by the next call.
  EXPECT_TRUE(session->Values().RoomsToOpen.empty());
  EXPECT_FALSE(main.StartPendingRooms());

  // The guest account opens none, and leaves the value as it is.
  session->SignedIn(std::string(GuestAccount));
  session->Values().RoomsToOpen = "rgam_chess#8";
  EXPECT_FALSE(main.StartPendingRooms());
  EXPECT_EQ(session->Values().RoomsToOpen, "rgam_chess#8");
}

TEST_F(MainInterfTest, SavedOfflineGamesAreListedWithTheirTitlesUnlessOpen) {
  TMainInterf& main = Start();
  Drain();
  const fs::path folder = ToFsPath(OfflineDataPath(ShellClientContext()));
  fs::create_directories(folder);
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  };
  // A saved game is listed when its file name starts with its kind, rgam_, and its text has a
  // title before the first carriage return. So rgam_go.dat fails for an empty title, rgam_dice.dat
  // for having no carriage return and other.dat for its name.
  write("rgam_chess.dat", "My chess\rstate");
  write("rgam_go.dat", "\rno title");
  write("rgam_dice.dat", "no line break");
  write("rgam_durak.dat", "Cards\rstate");
  write("other.dat", "Other\rstate");
  // The result is one flat text of name and title in turn, so a reader has to take the parts two
  // at a time: chess with My chess, then durak with Cards.
  EXPECT_EQ(main.getofflinegames(), u"chess|My chess|durak|Cards");
  ASSERT_NE(main.startGameRoom(u"durak", ROOM_OFFLINE), nullptr);
  EXPECT_EQ(main.getofflinegames(), u"chess|My chess");
}

TEST_F(MainInterfTest, WaitingRoomsCloseOnceAGameStartedByItselfAndLogoutClosesEveryRoom) {
  TMainInterf& main = Start("[games]\r\nautostart_offline_games=1\r\n");
  Drain();
  session->SignedIn(Login);
  const fs::path folder = ToFsPath(OfflineDataPath(ShellClientContext()));
  fs::create_directories(folder);
  // The saved game is written before StartOfflineGames is called, since it is what gives that call
  // something to open.
  std::ofstream(folder / "rgam_chess.dat", std::ios::binary) << "Saved\rstate";
  TStandInRoom* chat = Room(main.startChatRoom(u"lobby", 3));
  TStandInRoom* game = Room(main.startGameRoom(u"go", 4));
  ASSERT_TRUE(chat != nullptr && game != nullptr);
  chat->Mode = rmWaiting;
  game->Mode = rmPlaying;
  // Autostart is still on from the ini, so this call must do nothing although the chat room is
  // waiting.
  main.CloseWaitingRooms(nullptr);
  EXPECT_FALSE(chat->Destroying()) << "nothing closes while rooms may still start by themselves";

  // Opening the saved game turns autostart off, and that is what lets the same CloseWaitingRooms
  // call take effect a few lines below. The game opened from the file is found by its id, with 0
  // in the place of the room id.
  EXPECT_TRUE(main.StartOfflineGames());
  EXPECT_FALSE(main.Autostart());
  TStandInRoom* offline = Room(TGuiInterf::FindInterface(u"rgam_chess_0"));
  ASSERT_NE(offline, nullptr);
  main.CloseWaitingRooms(nullptr);
  EXPECT_TRUE(chat->Destroying());
  EXPECT_FALSE(game->Destroying());
  EXPECT_FALSE(offline->Destroying()) << "an offline game has no room id";

  // Logout closes playing and offline rooms too, which CloseWaitingRooms spares, and turns
  // autostart on again for the next user. The flags are read before Drain, so the test does not
  // count on the rooms still existing once queued work has run.
  main.Logout();
  EXPECT_TRUE(game->Destroying());
  EXPECT_TRUE(offline->Destroying());
  EXPECT_TRUE(main.Autostart());
  Drain();
}

// --- The status line ----------------------------------------------------------------------------

TEST_F(MainInterfTest, AnAnnouncementShowsForItsLifetimeThenTheStatusLineComesBack) {
  TMainInterf& main = Start();
  Drain();
  main.SetStatusText(1, u"ready");
  // An announcement without text must leave the status line alone rather than blank it for a
  // second.
  main.Announcement(u"", 1000, false);
  EXPECT_EQ(main.StatusText(1), u"ready");
  // 300 ms shown after a delay of 200 ms.
  main.Announcement(u"hello", (200 << 16) | 300, false);
  EXPECT_EQ(main.StatusText(1), u"hello");
  sim.Clock().Advance(std::chrono::milliseconds(450));
  ui.ProcessMessages();
  EXPECT_EQ(main.StatusText(1), u"hello");
  sim.Clock().Advance(std::chrono::milliseconds(60));
  ui.ProcessMessages();
  EXPECT_EQ(main.StatusText(1), u"ready");
}

// --- The caption --------------------------------------------------------------------------------

TEST_F(MainInterfTest, TheSubtitleTellsTheScriptsOwnTextOrElseTheUserAndTheConnection) {
  struct Case {
    const char* what;
    const char* ini;
    const char16_t* own; // the script's subtitle
    bool invisible;
    TInterfaceWorkingMode mode;
    uint8_t role;
    TXMPPPresence presence;
    std::optional<TXMPPReadyState> state; // none: no session
    // The language key shown, or a presence's status text; nil: the script's own text, trimmed.
    const char16_t* key;
    std::optional<TXMPPPresence> status;
  };
  // The rows follow the order in which the rules are asked. The script's own text wins; with the
  // offline setting or no session it is kept even when empty. Then come invisibility, the offline
  // working mode and, for role 0, the connection's state. A user with a role shows the presence,
  // except that psOffline on a live connection reads as online.
  const Case cases[] = {
      {"the script's text over the state",
       "",
       u" Playing chess ",
       true,
       iwmOffline,
       1,
       psDnd,
       rsOnline,
       nullptr,
       {}},
      {"the offline setting keeps the script's empty text",
       "offline=1\r\n",
       u"",
       true,
       iwmOffline,
       0,
       psOffline,
       rsOffline,
       nullptr,
       {}},
      {"no session keeps the script's empty text",
       "",
       u"  ",
       true,
       iwmOnline,
       1,
       psDnd,
       std::nullopt,
       nullptr,
       {}},
      {"invisible before the working mode",
       "",
       u"",
       true,
       iwmOffline,
       1,
       psDnd,
       rsOnline,
       u"userstatus_invisible",
       {}},
      {"a built-in screen is offline",
       "",
       u"",
       false,
       iwmOffline,
       1,
       psDnd,
       rsOnline,
       u"userstatus_offline",
       {}},
      {"a user with a presence", "", u"", false, iwmOnline, 1, psDnd, rsOnline, nullptr, psDnd},
      {"a user before any presence",
       "",
       u"",
       false,
       iwmOnline,
       1,
       psOffline,
       rsOnline,
       u"userstatus_online",
       {}},
      {"no user yet, connecting",
       "",
       u"",
       false,
       iwmOnline,
       0,
       psChat,
       rsConnecting,
       u"connect",
       {}},
      {"no user yet, signing in",
       "",
       u"",
       false,
       iwmOnline,
       0,
       psChat,
       rsAuthorization,
       u"authorize",
       {}},
      {"no user yet, connected", "", u"", false, iwmOnline, 0, psChat, rsOnline, u"authorize", {}},
      {"no user, the connection ending",
       "",
       u"",
       false,
       iwmOnline,
       0,
       psChat,
       rsDisconnecting,
       u"userstatus_offline",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseClient();
    TMainInterf& main = Start(c.ini);
    Drain();
    TUser& me = *Globals().Me;
    me.SetInvisible(c.invisible);
    me.SetRole(c.role);
    // The state is set by hand after Drain, so that what the start itself does cannot overwrite
    // it.
    main.SetIWM(c.mode);
    if (!c.state) {
      Globals().Session.reset();
    } else {
      session->Presence = c.presence;
      session->HoldState(*c.state);
    }
    // Set last, once the role, mode, presence and connection are in place, because this call also
    // writes the caption that is checked below.
    main.SetSubtitle(c.own);
    const std::u16string expected = c.status ? GetUserStatusText(ShellClientContext(), *c.status)
                                    : c.key  ? main.Translate(c.key)
                                             : TrimStr(c.own);
    EXPECT_EQ(main.GetSubtitle(), expected);
    // The caption shows it after the title.
    const std::u16string caption = form->Caption();
    // With nothing to tell, the caption must not end in the space that otherwise parts the title
    // from the subtitle.
    EXPECT_TRUE(expected.empty() ? !caption.ends_with(u" ") : caption.ends_with(u" " + expected))
        << common::Utf16ToUtf8(caption);
  }
}

TEST_F(MainInterfTest, TheDebugCaptionNamesTheSessionsClusterOnce) {
  struct Case {
    const char* what;
    const char* ini;
    bool session;
    bool marked;
  };
  const Case cases[] = {
      {"debugging with a session", "debug=1\r\n", true, true},
      {"debugging without a session", "debug=1\r\n", false, false},
      {"not debugging", "debug=0\r\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseClient();
    TMainInterf& main = Start(c.ini);
    Drain();
    if (!c.session)
      Globals().Session.reset();
    // The title, the subtitle and titleUpdate each write the caption anew. Were the mark put
    // before the caption already shown, it would pile up as "[t] [t] Lobby busy"; comparing the
    // whole text catches that.
    main.SetTitle(u"Lobby");
    // Each change of the caption's parts writes it again from them.
    main.SetSubtitle(u"busy");
    main.titleUpdate();
    const std::u16string caption = form->Caption();
    EXPECT_EQ(caption, std::u16string(c.marked ? u"[t] " : u"") + u"Lobby busy");
  }
}

// --- Friends ------------------------------------------------------------------------------------

TEST_F(MainInterfTest, TheFriendFilterKeepsItsFiveFlagsAndStoresTheValueAsGiven) {
  TMainInterf& main = Start("friendfilters=3\r\n");
  EXPECT_EQ(main.friendFilters(), 3);
  const fs::path ini = ToFsPath(TDirs.Config) / "app.ini";
  // Reads the file's text, not its time, so a save that writes the same bytes is not seen as a
  // change.
  const auto stamp = [&] { return common::testing::ReadWholeFile(ini); };
  const std::string before = stamp();
  session->FriendCalls.clear();
  // Setting the value already held leaves the file alone but still refreshes the friend list, so
  // callers may use it to bring the list up to date.
  main.SetfriendFilters(3);
  EXPECT_EQ(stamp(), before) << "saved without a change";
  EXPECT_EQ(session->FriendCalls, std::vector<std::string>{"refresh"});
  // 37 is 100101 in binary and the five low flags keep 00101, so the filter in use is 5. The
  // setting and the file keep 37, so the extra bit is not lost.
  main.SetfriendFilters(37);
  EXPECT_EQ(main.friendFilters(), 5);
  EXPECT_EQ(AppParam(u"init", u"friendfilters").GetValue().AsInt64(), 37);
  EXPECT_NE(stamp().find("friendfilters=37"), std::string::npos) << stamp();
}

TEST_F(MainInterfTest, FriendRequestsGoOnlyWhenTheRosterAllowsThem) {
  TMainInterf& main = Start();
  Drain();
  session->SignedIn(Login);
  // One friend is mutual and the other subscribed one way only. The flag before the last number
  // marks From as blocked, which the isFriendBlocked check at the end relies on.
  session->Roster = {
      TRosterInfo{"both@x", "Both", "", "", psChat, csBoth, false, 1},
      TRosterInfo{"from@x", "From", "", "", psChat, csFrom, true, 2},
  };
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* request; // nil: nothing sent
  };
  // Adding is refused just for a mutual friend, so a half friend can still be asked. Removing
  // needs the name in the roster. Blocking and unblocking do not look at the roster at all.
  const Case cases[] = {
      {"add a mutual friend", [&] { return main.addToFriends(u"Both"); }, nullptr},
      {"add a half friend", [&] { return main.addToFriends(u"From"); }, "afriend"},
      {"add a stranger", [&] { return main.addToFriends(u"Nobody"); }, "afriend"},
      {"remove a stranger", [&] { return main.removeFromFriends(u"Nobody"); }, nullptr},
      {"remove a friend", [&] { return main.removeFromFriends(u"Both"); }, "rfriend"},
      {"block anyone", [&] { return main.blockUser(u"Nobody"); }, "bfriend"},
      {"unblock anyone", [&] { return main.unblockUser(u"Nobody"); }, "ufriend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Requests pile up over the cases, so each case compares with the count before its own call.
    const size_t before = session->Requests().size();
    EXPECT_EQ(c.call(), c.request != nullptr);
    if (c.request == nullptr) {
      EXPECT_EQ(session->Requests().size(), before);
      continue;
    }
    ASSERT_EQ(session->Requests().size(), before + 1);
    EXPECT_EQ(session->Requests().back().Request, c.request);
    EXPECT_EQ(session->Requests().back().Params.size(), 1u);
  }
  EXPECT_TRUE(main.isFriendBlocked(u"From"));
  EXPECT_FALSE(main.isFriendBlocked(u"both")) << "names are compared with case";
}

TEST_F(MainInterfTest, FriendRepliesChangeTheRosterAndTheBlockedListsOrSpeak) {
  TMainInterf& main = Start();
  Drain();
  session->SignedIn(Login);
  struct Case {
    const char* what;
    std::function<void()> reply;
    std::vector<std::string> calls;
    bool error; // error.ogg asked for
    const char16_t* status; // the status line after it; nil: unchanged
  };
  // Replies are split at "/". For adding and removing, the address is the third part and the name
  // the fourth, and without a name nothing is renamed. For blocking, the address is second and the
  // user's id third. The codes sr and bl sound an error without touching the status line, while an
  // unknown reply is shown there without the sound.
  const Case cases[] = {
      {"added", [&] { main.AddFriendReply(u"ok/1/jid@x/Nick"); }, {"rename jid@x Nick"}, false,
       nullptr},
      {"added without the name", [&] { main.AddFriendReply(u"ok/1/jid@x"); }, {}, false, nullptr},
      {"refused", [&] { main.AddFriendReply(u"err:no_such_user"); }, {}, true,
       u"no_such_user"},
      {"add said sr", [&] { main.AddFriendReply(u"sr"); }, {}, true, nullptr},
      {"removed", [&] { main.RemoveFriendReply(u"ok/1/jid@x"); }, {"remove jid@x"}, false,
       nullptr},
      {"remove said something else", [&] { main.RemoveFriendReply(u"odd"); }, {}, false, u"odd"},
      {"blocked", [&] { main.BlockReply(u"ok/jid@x/42", true); }, {"block jid@x"}, false,
       nullptr},
      {"unblocked", [&] { main.BlockReply(u"ok/jid@x/43", false); }, {"unblock jid@x"}, false,
       nullptr},
      {"block said bl", [&] { main.BlockReply(u"bl", true); }, {}, true, nullptr},
  };
  TUser& me = *Globals().Me;
  // 43 starts out blocked so that the unblock case has an entry to take away, and 42 is put in by
  // the block case. Both are checked after the loop.
  me.AddBlocked(43);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->FriendCalls.clear();
    main.Audio().Clear();
    // A text that no reply produces is put in the status line first, so finding it again proves
    // that the line was left alone.
    main.SetStatusText(1, u"-");
    c.reply();
    EXPECT_EQ(session->FriendCalls, c.calls);
    EXPECT_EQ(Asked(main, u"error.ogg"), c.error);
    EXPECT_EQ(main.StatusText(1), c.status != nullptr ? c.status : u"-");
  }
  EXPECT_TRUE(me.IsBlockedID(42));
  EXPECT_FALSE(me.IsBlockedID(43));

  // The service has agreed but the session now fails to change its roster. Each of the two replies
  // must then beep once, hence two more than before.
  session->FriendOperationsSucceed = false;
  const int beeps = desktop.Beeps;
  main.AddFriendReply(u"ok/1/jid@x/Nick");
  main.RemoveFriendReply(u"ok/1/jid@x");
  EXPECT_EQ(desktop.Beeps, beeps + 2);
}

TEST_F(MainInterfTest, TheGuestSeesSampleFriendsUntilTheNamesRunOut) {
  struct Case {
    const char* what;
    std::map<std::u16string, std::u16string> texts;
    size_t rows;
  };
  std::u16string many;
  for (int i = 0; i < 30; ++i)
    many += (i != 0 ? u"/" : u"") + common::Utf8ToUtf16("Name" + std::to_string(i));
  // The first case offers 32 names over two texts and the list stops at 21 rows. In the second,
  // the names are trimmed and repeats dropped, so Ann, Eve, Ann, Eve and Zoe make 3 rows. With no
  // names the list stays empty.
  const Case cases[] = {
      {"plenty of names", {{u"nicknames_male", many}, {u"nicknames_female", u"Ann / Eve"}}, 21},
      {"a few names in one text", {{u"nicknames_female", u"Ann/Eve/Ann/ Eve /Zoe"}}, 3},
      {"texts without names", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    DoneGlobals();
    TMainInterf& main = Start();
    Drain();
    // The language's own texts are labels, not lists of names: each case says all three.
    for (const char16_t* key : {u"nicknames_male", u"nicknames_female", u"nicknames_neuter"})
      main.SetLangText(key, c.texts.contains(key) ? c.texts.at(key) : u"");
    session->FriendCalls.clear();
    session->SignedIn(std::string(GuestAccount));
    // The window owns its controls.
    TListView& view = *new TListView(&main, u"friends");
    main.addChild(view);
    EXPECT_EQ(main.friendList(&view), &view);
    ASSERT_EQ(static_cast<size_t>(view.Count()), c.rows);
    std::set<std::u16string> names;
    for (int32_t row = 0; row < view.Count(); ++row)
      names.insert(view.items(row));
    EXPECT_EQ(names.size(), c.rows) << "every row its own name";
    // For the guest the session's own friend list is cleared and not refreshed, so real friends
    // cannot mix with the samples. Letting go of the view with nil clears once more and then
    // refreshes.
    EXPECT_EQ(session->FriendCalls, std::vector<std::string>{"clear"});
    main.friendList(nullptr);
    EXPECT_EQ(session->FriendCalls, (std::vector<std::string>{"clear", "clear", "refresh"}));
  }
}

TEST_F(MainInterfTest, ThePresenceFollowsTheRoomsOpenTheLaterOverridingTheEarlier) {
  TMainInterf& main = Start();
  Drain();
  // Without rooms the user is free to chat. The game is opened after the chat room, so its state
  // wins for as long as it counts: psDnd when managing a waiting game, psXa when playing a started
  // one. Once it is hidden or offline it no longer counts, and the chat room's psAway shows again.
  EXPECT_EQ(main.GetPresence(), psChat);
  TStandInRoom* chat = Room(main.startChatRoom(u"lobby", 3));
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(main.GetPresence(), psAway);
  TStandInRoom* game = Room(main.startGameRoom(u"chess", 5));
  ASSERT_NE(game, nullptr);
  game->Mode = rmWaiting;
  game->Manager = true;
  EXPECT_EQ(main.GetPresence(), psDnd);
  game->Manager = false;
  game->Started = true;
  game->Playing = true;
  EXPECT_EQ(main.GetPresence(), psXa);
  game->Mode = rmHidden;
  EXPECT_EQ(main.GetPresence(), psAway);
  game->Mode = rmPlaying;
  game->Offline = true;
  EXPECT_EQ(main.GetPresence(), psAway);
}


// --- Pushes -------------------------------------------------------------------------------------

// A room window that takes pushes too, as the room layers will make it: its push calls go to a
// journal.
class TPushTakingRoom final : public TStandInRoom, public TStandInPushRoom {
public:
  // Both bases are told the same room, one by its number as text and the other by the number
  // itself, so that the window and the push side agree on the id. Both declare GameStarted, and
  // without the using lines below a call by that name would be ambiguous.
  TPushTakingRoom(TMirelForm& form, const std::u16string& id, TPushJournal& journal, uint32_t room)
      : TStandInRoom(form, id, TRoomKind::Chat, UIntToText(room)),
        TStandInPushRoom(journal, room, TRoomKind::Chat, id) {
    Id = room;
  }
  using TStandInPushRoom::GameStarted;
  using TStandInRoom::GameStarted;
};

TEST_F(MainInterfTest, APushGivenToTheSessionReachesItsEffectOnTheMainWindow) {
  SaveKey(1000000000);
  CacheMain(u"$ni$=Nick",
            {u"procedure Told(Sender: TObject);", u"begin",
             u"  note('unread ' + IntToStr(self.unreadNotifications));", u"end;",
             u"self.onNotification := @Told;"});
  TMainInterf& main = Start();
  Drain();
  ASSERT_EQ(main.IWM(), iwmOnline);
  Globals().Me->SetID(7001);
  session->SignedIn(Login);
  // Builds a push of 23 fields numbered from 0, in which field 21 holds the unread count 3 and the
  // others are filler. The count must be taken from that place.
  std::u16string notification = u"notification=0";
  for (int field = 1; field < 23; ++field)
    notification += field == 21 ? u"|3" : u"|x";

  struct Case {
    const char* what;
    std::u16string push;
    std::function<void()> check;
  };
  // The cases run in order on one client and build on each other: the last one expects capinv=0 to
  // end the invisibility that capinv=1 began. Its first line has a room id that is no number,
  // which must be logged without stopping the line after it.
  const Case cases[] = {
      {"a rating gain is heard and told", u"ratingchanged=0|1|2|3|4|5|1505|plus|8",
       [&] {
         EXPECT_TRUE(Asked(main, u"ruplus5.ogg"));
         EXPECT_EQ(main.StatusText(1).substr(0, 2), u"+5");
         // The expected rating is built from the same text as the push and compared in its
         // formatted form, so the test does not depend on how a rating is written out.
         TRating expected;
         expected.SetFromText(u"1505");
         EXPECT_EQ(Globals().Me->Rating().FormattedValue(*Globals().Lang),
                   expected.FormattedValue(*Globals().Lang));
       }},
      {"notifications are counted and the script told",
       notification,
       [&] {
         EXPECT_TRUE(Asked(main, u"notification.ogg"));
         EXPECT_EQ(main.unreadNotifications(), 3u);
         EXPECT_TRUE(Noted("unread 3")) << ::testing::PrintToString(notes);
       }},
      {"invisibility is heard and the presence sent again", u"capinv=1",
       [&] {
         EXPECT_TRUE(Globals().Me->Invisible());
         EXPECT_TRUE(Asked(main, u"cap_on.ogg"));
         EXPECT_EQ(session->PresenceUpdates(), 1);
       }},
      {"the friend list follows the session's roster",
       u"friendlistchanged=\r\nfriendlistchanged=a@localhost|Ann\r\nfriendlistchanged=b@localhost",
       [&] {
         EXPECT_EQ(session->FriendCalls,
                   (std::vector<std::string>{"reload", "rename a@localhost Ann",
                                             "remove b@localhost"}));
       }},
      {"a bad line is logged and the next one handled", u"mngr=abc|1\r\ncapinv=0",
       [&] {
         EXPECT_NE(LogText().find("Push line skipped"), std::string::npos) << LogText();
         EXPECT_FALSE(Globals().Me->Invisible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->FriendCalls.clear();
    // The push enters through the session, as one from the service would, and takes effect when
    // the queue is drained, so the checks have to come after Drain.
    session->InjectPush("localhost", common::Utf16ToUtf8(c.push));
    Drain();
    c.check();
  }
}

// Chat rooms open as rooms that take pushes, each call into the journal.
class MainPushRoomsTest : public MainInterfTest {
protected:
  MainPushRoomsTest() {
    // Set in the constructor so that it is in place before a test opens its first chat room. The
    // forms are kept in the fixture's list, which has to hold them for as long as their rooms use
    // them.
    SetRoomConstructor(TRoomKind::Chat, [this](const TRoomOpening& opening) -> TGuiInterf* {
      roomForms.push_back(std::make_unique<client::TDialogForm>());
      return new TPushTakingRoom(*roomForms.back(), u"rcha_" + opening.Name, journal,
                                 static_cast<uint32_t>(opening.RoomId));
    });
  }
  // The rooms go while the journal they write to is there.
  ~MainPushRoomsTest() override {
    // The journal is a member of this class and is destroyed before the base class's destructor
    // runs. Leaving the teardown to the base would let closing rooms write to a journal that is
    // gone.
    form.reset();
    DoneGlobals();
  }

  TPushJournal journal;
};

TEST_F(MainPushRoomsTest, PushesReachTheRoomsOpenAtTheTimeInListOrder) {
  TMainInterf& main = Start();
  Drain();
  // With no room open the push has nobody to go to and must be dropped without an error.
  main.ServerNotification(u"mngr=3|9");
  EXPECT_TRUE(journal.Lines.empty());
  TGuiInterf* lobby = main.startChatRoom(u"lobby", 3);
  ASSERT_NE(lobby, nullptr);
  // The second room has the same id under another name, which the id-based lookup cannot tell
  // apart. That makes the order of the open rooms decide who gets the push.
  ASSERT_NE(main.startChatRoom(u"hall", 3), nullptr);
  main.ServerNotification(u"mngr=3|9");
  // Pushes by room id reach the first room of that id.
  EXPECT_EQ(journal.Lines, std::vector<std::u16string>{u"rcha_lobby managerChanged 9"});
  journal.Lines.clear();
  lobby->Close(true);
  Drain();
  main.ServerNotification(u"mngr=3|4");
  EXPECT_EQ(journal.Lines, std::vector<std::u16string>{u"rcha_hall managerChanged 4"});
}

TEST_F(MainPushRoomsTest, APushSkipsARoomWhoseWindowWasTornDownWhileItStaysOpen) {
  TMainInterf& main = Start();
  Drain();
  TGuiInterf* lobby = main.startChatRoom(u"lobby", 3);
  ASSERT_NE(lobby, nullptr);
  ASSERT_NE(main.startChatRoom(u"hall", 3), nullptr);
  // The room is given an empty program and run, so that it has a script for FreeScript to tear
  // down in the steps below.
  lobby->SetSource(u"");
  lobby->compileAndRun(false);
  ASSERT_NE(lobby->Scripter(), nullptr);
  // The dispatcher's index is built with both rooms in it.
  main.ServerNotification(u"mngr=3|9");
  ASSERT_EQ(journal.Lines, std::vector<std::u16string>{u"rcha_lobby managerChanged 9"});

  struct Step {
    const char* what;
    std::function<void()> change;
    const char16_t* reached;
  };
  // The second step depends on the first, since it remakes the program the first tore down. While
  // the lobby has none, the push passes on to the hall; once it has one again, the lobby is first
  // in line as before.
  const Step steps[] = {
      {"the first room's program torn down", [&] { lobby->FreeScript(); }, u"rcha_hall"},
      {"its program made anew", [&] { lobby->LoadSource(u"main", true); }, u"rcha_lobby"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The lobby must still be among the open interfaces. Otherwise the hall would get the push
    // simply because the lobby had been closed, and the skipping would not be tested.
    const std::vector<TShellInterface*> open = OpenInterfaces();
    ASSERT_NE(std::find(open.begin(), open.end(), lobby), open.end()) << "it stays listed";
    journal.Lines.clear();
    main.ServerNotification(u"mngr=3|4");
    EXPECT_EQ(journal.Lines,
              std::vector<std::u16string>{std::u16string(step.reached) + u" managerChanged 4"});
  }
}

} // namespace
} // namespace qev::client::testing
