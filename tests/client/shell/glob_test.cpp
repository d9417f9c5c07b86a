// The client's folders and globals: the folder table, the order in which the main window's
// creation makes the globals and its close frees them, a second start made afresh, the cache of
// another version wiped once, the file a last run could not delete, the offline and host
// settings' handlers, and CloseAllInterfaces going on past an interface that cannot be freed.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/speech_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/userinfo.h"
#include "tests/client/shell/shell_fixture.h"

#include <gmock/gmock.h>

namespace qev::client::testing {
namespace {

using ::testing::ElementsAre;

TEST(DirsTest, GivenFoldersAreKeptAndEmptyOnesFallBackBelowTheSystemsFolders) {
  const std::u16string d = std::u16string(1, PathDelimChar());
  const TSystemFolders system{u"P", u"A", u"T"};
  struct Case {
    std::u16string root, config, logs, temp;
    std::vector<std::u16string>
        expected; // App, Data, Config, Temp, Log, SND, Dev, Cache, Lng, Auth
  };
  const std::u16string service(ServiceFolderName);
  const std::vector<Case> cases = {
      {u"",
       u"",
       u"",
       u"",
       {u"P", u"A" + d + service, u"A" + d + service + d + u"config", u"T" + d + service,
        u"A" + d + service + d + u"logs", u"P" + d + u"sounds",
        u"A" + d + service + d + u"developer", u"A" + d + service + d + u"cache",
        u"A" + d + service + d + u"langs", u"A" + d + service}},
      // The host's folders; Auth stays the user's own.
      {u"R" + d,
       u"C",
       u"L",
       u"X",
       {u"P", u"R", u"C", u"X", u"L", u"P" + d + u"sounds", u"R" + d + u"developer",
        u"R" + d + u"cache", u"R" + d + u"langs", u"A" + d + service}},
  };
  for (const Case& c : cases) {
    InitDirs(c.root, c.config, c.logs, c.temp, system);
    EXPECT_THAT(
        (std::vector<std::u16string>{TDirs.App, TDirs.Data, TDirs.Config, TDirs.Temp, TDirs.Log,
                                     TDirs.SND, TDirs.Dev, TDirs.Cache, TDirs.Lng, TDirs.Auth}),
        ::testing::ElementsAreArray(c.expected));
  }
}

using GlobalsTest = ShellTest;

// The session is made once the user, the language and speech exist; the main interface once the
// session and the list exist; the close stops the session before any interface goes, and frees
// the rest in its own order.
TEST_F(GlobalsTest, TheMainWindowMakesTheGlobalsInOrderAndItsCloseFreesThemInReverse) {
  std::vector<std::string> atSession;
  OnSessionMade = [&] {
    atSession = {Globals().Me ? "Me" : "-", ClientSpeech() != nullptr ? "Speech" : "-",
                 Globals().Interfaces ? "list" : "-"};
  };
  MakeMainForm();
  EXPECT_THAT(atSession, ElementsAre("Me", "Speech", "-"));
  EXPECT_THAT(steps,
              ElementsAre("made Platform", "made Painter", "made Audio", "made App", "made Lang",
                          "loaded app.ini", "checked the version", "deleted the pending file",
                          "made Recorder", "selected the language", "made Me", "made Speech",
                          "started the session", "made the open-interface list",
                          "made the main interface", "started the web view loader"));
  EXPECT_TRUE(Library().GlobalsMade);
  EXPECT_TRUE(session->Started());
  EXPECT_EQ(Globals().MainInterface, main);
  ASSERT_EQ(OpenInterfaces().size(), 1u);
  EXPECT_EQ(GetScriptGlobal().GetObj(u"Me"), Globals().Me.get());
  EXPECT_EQ(GetScriptGlobal().GetObj(u"conf"), Globals().App.get());

  main->OnRecord = [&](const std::string& what) {
    if (what == "freed") {
      log.push_back(std::string("session ") + (Globals().Session ? "kept" : "gone") +
                    (Globals().Me ? ", Me kept" : ", Me gone"));
    }
  };
  steps.clear();
  form.reset();
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_THAT(log, ::testing::IsSupersetOf({"main freed", "session gone, Me kept"}));
  EXPECT_THAT(steps, ElementsAre("freed Session", "closed the interfaces", "freed Me",
                                 "freed Recorder", "freed Audio", "freed Painter", "freed Lang",
                                 "freed Speech", "freed App", "freed Platform",
                                 "freed the open-interface list", "freed the web view loader"));
  EXPECT_EQ(GetScriptGlobal().GetObj(u"Me"), nullptr);
  EXPECT_EQ(ClientSpeech(), nullptr);
}

// A second start makes everything afresh: nothing of the first run's objects or unsaved settings
// is left, and the close saved nothing.
TEST_F(GlobalsTest, ASecondStartMakesFreshGlobalsAndTheCloseSavesNoSettings) {
  MakeMainForm();
  Globals().Me->SetName(u"first");
  AppParam(u"games", u"default_room_private").SetValue(Variant(true));
  const uint32_t firstSpeech = Globals().Speech->Handle();
  form.reset();
  EXPECT_FALSE(Library().GlobalsMade);

  steps.clear();
  MakeMainForm();
  EXPECT_EQ(steps.front(), "made Platform");
  EXPECT_TRUE(Globals().Me->StoredName().empty());
  EXPECT_NE(Globals().Speech->Handle(), firstSpeech);
  EXPECT_EQ(ObjectOfHandle(firstSpeech), nullptr);
  EXPECT_FALSE(AppParam(u"games", u"default_room_private").GetValue().AsBoolean());
  EXPECT_EQ(session->Stops(), 0);
  EXPECT_EQ(OpenInterfaces().size(), 1u);
}

// What the rooms read of the user's Boolean settings is what the main window's start loaded:
// the defaults where the file says nothing (the chat on, the room not private), the user's own
// choice where it does, and nothing once the window has closed.
TEST_F(GlobalsTest, TheRoomsReadTheUsersOnOffSettingsWhileTheMainWindowLives) {
  struct Case {
    const char* ini;
    bool chat, hidden;
  };
  const Case cases[] = {
      {"", true, false},
      {"[games]\r\ndefault_chat_enabled=0\r\ndefault_room_private=1\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteAppIni(c.ini);
    MakeMainForm();
    EXPECT_EQ(AppSettingBool(u"games", u"default_chat_enabled"), c.chat);
    EXPECT_EQ(AppSettingBool(u"games", u"default_room_private"), c.hidden);
    form.reset();
    EXPECT_FALSE(AppSettingBool(u"games", u"default_chat_enabled"));
  }
}

TEST_F(GlobalsTest, TheCacheOfAnotherVersionIsWipedOnceAndKeptAfterwards) {
  const fs::path cache = ToFsPath(TDirs.Cache);
  fs::create_directories(cache / "user" / "en");
  std::ofstream(cache / "user" / "en" / "mwnd_main.cin") << "package";
  WriteAppIni("[init]\r\nversion=16842753\r\n");
  MakeMainForm();
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(AppParam(u"init", u"version").GetValue().AsInt64(), ClientVersionNumber);
  form.reset();

  fs::create_directories(cache);
  std::ofstream(cache / "kept.cin") << "package";
  MakeMainForm();
  EXPECT_TRUE(fs::exists(cache / "kept.cin"));
}

// The file of init.deletefile goes and the setting is emptied; a missing file leaves the setting;
// a file that cannot go is tried until the bound on the clock, logged, and the setting stays for
// the next start.
TEST_F(GlobalsTest, TheFileALastRunCouldNotDeleteIsDeletedMissingOrLeftForTheNextStart) {
  enum class Kind { Gone, Missing, NeverDeletable };
  for (const Kind kind : {Kind::Gone, Kind::Missing, Kind::NeverDeletable}) {
    const fs::path file = fTemp.Path() / "old installer.exe";
    if (kind != Kind::Missing) {
      std::ofstream(file) << "x";
    }
    desktop.Undeletable.clear();
    if (kind == Kind::NeverDeletable) {
      desktop.Undeletable.insert(FromFsPath(file));
    }
    desktop.DeleteAttempts = 0;
    WriteAppIni("[init]\r\nversion=16842754\r\ndeletefile=" + file.string() + "\r\n");
    const platform::TimePoint start = sim.Clock().Now();
    MakeMainForm();
    const std::u16string setting = AppParam(u"init", u"deletefile").GetValue().ToText();
    switch (kind) {
    case Kind::Gone:
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(setting, u"");
      EXPECT_EQ(desktop.DeleteAttempts, 1);
      break;
    case Kind::Missing:
      EXPECT_EQ(setting, FromFsPath(file));
      EXPECT_EQ(desktop.DeleteAttempts, 0);
      break;
    case Kind::NeverDeletable:
      EXPECT_TRUE(fs::exists(file));
      EXPECT_EQ(setting, FromFsPath(file));
      EXPECT_EQ(sim.Clock().Now() - start, platform::Duration(DeleteFileRetryBound));
      EXPECT_EQ(desktop.DeleteAttempts, DeleteFileRetryBound / DeleteFileRetryPause + 1);
      EXPECT_THAT(LogText(), ::testing::HasSubstr("could not be deleted"));
      break;
    }
    form.reset();
    fs::remove(file);
  }
}

TEST_F(GlobalsTest, SwitchingOfflineMakesTheUserOneAndStartsTheOfflineOrTheSignInScreen) {
  MakeMainForm();
  TConfigParam& offline = AppParam(u"init", u"offline");
  offline.SetValue(Variant(true));
  EXPECT_EQ(Globals().Me->ID(), 1u);
  offline.SetValue(Variant(false));
  EXPECT_THAT(log, ::testing::IsSupersetOf({"main start offline", "main start login"}));
  EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(GlobalsTest, SwitchingOfflineWithoutAMainInterfaceBeeps) {
  WithMainInterface = false;
  MakeMainForm();
  AppParam(u"init", u"offline").SetValue(Variant(true));
  EXPECT_EQ(desktop.Beeps, 1);
  EXPECT_EQ(Globals().Me->ID(), 0u);
}

TEST_F(GlobalsTest, TheHostSettingGivesTheScriptConstantItsTrimmedValueOrTheServicesHost) {
  WriteAppIni("[init]\r\nhost= test.example \r\n");
  MakeMainForm();
  THtScriptParser& engine = GetScriptGlobal();
  EXPECT_EQ(engine.Evaluate(u"_host").ToText(), u"test.example");
  TConfigParam& host = AppParam(u"init", u"host");
  host.SetValue(Variant(std::u16string(u"   ")));
  EXPECT_EQ(engine.Evaluate(u"_host").ToText(), BuiltInHostName);
  host.SetValue(Variant(std::u16string(u" other.example")));
  EXPECT_EQ(engine.Evaluate(u"_host").ToText(), u"other.example");
}

TEST_F(GlobalsTest, AnInterfaceThatCannotBeFreedDoesNotStopTheOthersClosing) {
  MakeMainForm();
  auto* first = new TStandInInterface("first", log);
  auto* failing = new TStandInInterface("failing", log);
  auto* last = new TStandInInterface("last", log);
  failing->FailsToFree = true;
  (void)first;
  (void)last;
  log.clear();
  CloseAllInterfaces();
  EXPECT_TRUE(OpenInterfaces().empty());
  EXPECT_THAT(log,
              ElementsAre("last freed", "failing failed to free", "first freed", "main freed"));
  EXPECT_EQ(sessionStops, 1);
  EXPECT_EQ(Globals().Session, nullptr);
  CloseAllInterfaces(); // once per start
  EXPECT_EQ(sessionStops, 1);
  delete failing;
}

// The process's interface counter starts at nought: the first interface made has the number 0,
// each one after it one more.
TEST_F(GlobalsTest, TheFirstInterfaceIsNumberedNoughtAndEachNextOneMore) {
  MakeMainForm();
  Library().InterfaceCounter = 0; // as the library is loaded
  auto* first = new TStandInInterface("first", log);
  auto* second = new TStandInInterface("second", log);
  EXPECT_EQ(first->FullID(), u"first_0");
  EXPECT_EQ(second->FullID(), u"second_1");
}

TEST_F(GlobalsTest, TheLanguageSettingSelectsTheLanguageForTheClientAndTheUser) {
  MakeMainForm();
  TCustomLang& lang = *Globals().Lang;
  const int russian = lang.IndexOfCode(u"ru");
  ASSERT_GT(russian, 0);
  AppParam(u"init", u"language").SetValue(Variant(russian));
  EXPECT_EQ(CurrentLanguageCode, u"ru");
  EXPECT_EQ(Globals().Me->Lang(), u"ru");
}

// What a start names this device by: the number in the user cache folder's name and the first
// request, and those the real session signs in with and names saved keys by.
struct TDeviceSeen {
  uint32_t context;
  uint32_t session;
  int32_t keyFile;
  bool operator==(const TDeviceSeen&) const = default;
};

TDeviceSeen DeviceSeen() {
  const std::unique_ptr<TShellSession> real = MakeSessionThread();
  return {ShellClientContext().DeviceNumber(), real->DeviceNumber(), real->DeviceFileNumber()};
}

// Two installations on two machines name their cache folders and saved keys apart; one keeps its
// numbers from one start to the next. A machine whose system names it by nothing is named by an
// identity made at the first start and kept in the user's registry.
TEST_F(GlobalsTest, EveryMachineHasDeviceNumbersOfItsOwnKeptFromStartToStart) {
  desktop.MachineId = "4c4c4544-0042-3510-8058-b8c04f4e3132";
  MakeMainForm();
  const TDeviceSeen first = DeviceSeen();
  EXPECT_EQ(first.session, first.context);
  EXPECT_NE(first.context, 0u);
  EXPECT_NE(first.keyFile, 0);
  EXPECT_NE(static_cast<int64_t>(first.keyFile), static_cast<int64_t>(first.context))
      << "two numbers, not one";
  form.reset();
  MakeMainForm();
  EXPECT_EQ(DeviceSeen(), first) << "the next start";

  form.reset();
  desktop.MachineId = "b1d2f1ac3e6f4a5c9d0e7f8a9b0c1d2e";
  MakeMainForm();
  const TDeviceSeen other = DeviceSeen();
  EXPECT_NE(other.context, first.context);
  EXPECT_NE(other.keyFile, first.keyFile);

  form.reset();
  desktop.MachineId.clear();
  MakeMainForm();
  const TDeviceSeen kept = DeviceSeen();
  EXPECT_NE(kept.context, first.context);
  EXPECT_NE(kept.context, other.context);
  ASSERT_TRUE(desktop.CurrentUser.ReadString("Software\\qevAr", "DeviceIdentity"));
  form.reset();
  MakeMainForm();
  EXPECT_EQ(DeviceSeen(), kept) << "the identity kept";
  form.reset();
  // Another user's registry (or another machine's) keeps another identity.
  ASSERT_TRUE(desktop.CurrentUser.WriteString("Software\\qevAr", "DeviceIdentity", "another"));
  MakeMainForm();
  EXPECT_NE(DeviceSeen().context, kept.context);
}

} // namespace
} // namespace qev::client::testing
