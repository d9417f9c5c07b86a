// The client started as the product starts it (its own services, main interface and session
// thread), its session pointed at the test community service through a real Prosody (from
// scripts/install-deps.sh; without it the tests fail): the first sign-in and its key, the main
// package fetched, cached and run, the next starts, service dialogs and their cache, and the
// service's pushes reaching the main window, the session and stand-in rooms. The window system
// runs on the real clock, as the session thread and Prosody do.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.codec.h"
#include "client/qevAr.services.h"
#include "client/resources/resstore.h"
#include "client/services/downloader.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "client/shell/dialog.h"
#include "client/shell/interf.dialog.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "sim/service/community/community.h"
#include "sim/service/community/prosody.h"
#include "tests/client/services/ui_queue_host.h"
#include "tests/client/shell/push_stand_ins.h"
#include "tests/client/shell/room_view_stand_in.h"
#include "tests/client/shell/shell_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

constexpr const char* Alice = "79001234567";
constexpr const char* Bob = "79007654321";
constexpr const char* Carol = "79005550000";
constexpr const char* Dave = "79009990000";

sim::CommunitySetup Table() {
  sim::CommunitySetup setup;
  setup.Users = {
      sim::ServiceUser{Alice, 1'000'000'001, 7001, "Alice", 2, 1500, {Dave}, {}, {}},
      sim::ServiceUser{Bob, 1'000'000'002, 7002, "Bobby", 1, 1420, {}, {}, {}},
      sim::ServiceUser{Carol, 0, 7003, "Carol", 1, 1200, {}, {}, {}},
      sim::ServiceUser{Dave, 1'000'000'004, 7004, "Dave", 1, 1300, {}, {}, {}},
  };
  return setup;
}

// The built-in screens the main window shows before and while it signs in, until the library
// has its own: each does nothing but stay up.
class TScreenResources final : public TResourceStore {
public:
  explicit TScreenResources(const TResourceStore& built) : fBuilt(built) {}
  std::optional<std::string_view> Find(std::string_view name) const override {
    if (name == "LOGIN_PAS" || name == "WAIT_PAS")
      return std::string_view("Lang.Get('please_wait');");
    return fBuilt.Find(name);
  }

private:
  const TResourceStore& fBuilt;
};

// One step of a run of the client: once `ready` holds, `act` runs and the next step waits.
struct Step {
  std::string What;
  std::function<bool()> Ready;
  std::function<void()> Act = [] {};
};

class ClientStartTest : public ShellTest {
protected:
  ClientStartTest() {
    GlobalsSetup().MakeMainInterface = nullptr;
    GlobalsSetup().MakeSession = [this] {
      ++sessionsMade;
      return MakeSessionThread(sim::LoopbackSessionSetup(service.CaPem(), service.ClientPort()));
    };
    fPrevious = platform::InstallWindowSystem(&realTime);
  }
  ~ClientStartTest() override { platform::InstallWindowSystem(fPrevious); }

  void SetUp() override {
    ASSERT_EQ(service.Error(), "");
    static const TClientLibraryServices services = MakeClientServices();
    const std::u16string root = FromFsPath(fTemp.Path() / "root");
    ASSERT_TRUE(ClientInitialize(services, nullptr, root.c_str(),
                                 JoinPathU(root, u"config").c_str(),
                                 JoinPathU(root, u"logs").c_str(), JoinPathU(root, u"tmp").c_str()));
    // Closing the main window ends the client rather than hiding it.
    WriteAppIni("[init]\r\nclose_on_back=1\r\n");
  }

  // Starts the client and walks the steps as their conditions come true, each within a bound;
  // the main window closes after the last one (or the first that does not come).
  void Run(std::vector<Step> steps) {
    size_t next = 0;
    std::string state;
    platform::TimePoint since = realTime.GetClock().Now();
    realTime.SetTimer(nullptr, TimerId, std::chrono::milliseconds(10),
                      [&](platform::Hwnd, std::uintptr_t) {
                        TMainForm* form = Library().MainForm;
                        if (form == nullptr || Main() == nullptr)
                          return;
                        if (next < steps.size() && steps[next].Ready()) {
                          steps[next].Act();
                          ++next;
                          since = realTime.GetClock().Now();
                        }
                        if (next < steps.size() && realTime.GetClock().Now() - since < StepBound)
                          return;
                        realTime.KillTimer(nullptr, TimerId);
                        if (next < steps.size())
                          state = Describe();
                        form->Close();
                      });
    EXPECT_TRUE(ClientStart(u"en", u"main", u""));
    realTime.KillTimer(nullptr, TimerId);
    EXPECT_EQ(next, steps.size()) << "did not come: " << steps[std::min(next, steps.size() - 1)].What
                                  << "\n" << state << "\n" << LogText() << service.Prosody().Output();
  }

  // What the main window and the session were at, for a step that did not come.
  std::string Describe() {
    TMainInterf* main = Main();
    TShellSession* session = Globals().Session.get();
    TListView* dialogs = Library().MainForm->fDialogList;
    return "script " + common::Utf16ToUtf8(main->scriptName()) + ", online " +
           std::to_string(main->IWM() == iwmOnline) + ", initialized " +
           std::to_string(main->GetinterfInitialized()) + ", data " +
           std::to_string(main->PackageState().DataReceived) + ", dialogs " +
           std::to_string(dialogs != nullptr ? dialogs->Count() : -1) + "; session " +
           (session != nullptr ? session->CurrentLogin() + " state " +
                                     std::to_string(session->GetReadyState())
                               : std::string("none")) +
           "; main requests " + std::to_string(service.RequestCount("mwnd/main", "get")) +
           "; me " + (Globals().Me ? std::to_string(Globals().Me->ID()) : std::string("none")) +
           "; caption \"" + common::Utf16ToUtf8(Library().MainForm->Caption()) + "\"" +
           OpenDialogs();
  }
  // The open dialogs: id, creation state and status line.
  static std::string OpenDialogs() {
    std::string text;
    for (TShellInterface* open : OpenInterfaces())
      if (auto* dialog = dynamic_cast<TDialogInterf*>(open))
        text += "; " + common::Utf16ToUtf8(dialog->InterfIDStr()) + " state " +
                std::to_string(dialog->ICS()) + " \"" + common::Utf16ToUtf8(dialog->statusBar()) +
                "\"";
    return text;
  }

  static TMainInterf* Main() {
    TMainForm* form = Library().MainForm;
    return form != nullptr ? dynamic_cast<TMainInterf*>(form->Interf()) : nullptr;
  }
  // The fixture's main window ran: its dialog list holds the dialogs its data names.
  static bool FixtureMainRuns() {
    TMainInterf* main = Main();
    TListView* dialogs = Library().MainForm->fDialogList;
    return main->scriptName() == u"main" && main->IWM() == iwmOnline &&
           main->GetinterfInitialized() && dialogs != nullptr && dialogs->Count() > 0;
  }
  static bool SessionOnline() {
    TShellSession* session = Globals().Session.get();
    return session != nullptr && session->GetReadyState() == rsOnline && session->IsAuthorized();
  }
  static bool Asked(const std::u16string& sound) {
    const std::vector<std::u16string> keys = Main()->Audio().Keys();
    return std::find(keys.begin(), keys.end(), LangUpperCase(sound)) != keys.end();
  }
  // The "get" requests for a path the service answered from the `from`-th request on.
  std::vector<sim::ServedRequest> GetsOf(const std::string& path, size_t from = 0) const {
    std::vector<sim::ServedRequest> gets;
    const std::vector<sim::ServedRequest> served = service.Requests();
    for (size_t i = from; i < served.size(); ++i)
      if (served[i].Request.Path == path && served[i].Request.Name == "get")
        gets.push_back(served[i]);
    return gets;
  }
  // The user signed in before: the next start signs in with the key.
  void KeyKept(const std::string& number, uint32_t key, const std::string& settings = "") {
    ASSERT_TRUE(SaveAuthKey(ToFsPath(TDirs.Auth), number, 0, std::to_string(key)));
    WriteAppIni("[init]\r\nclose_on_back=1\r\nlastauth=" + number + "\r\n" + settings);
  }
  static bool MainCached() {
    TMainInterf* main = Main();
    return fs::exists(main->Packages().CacheFile(main->InterfIDStr(), u"cin")) &&
           fs::exists(main->Packages().CacheFile(main->InterfIDStr(), u"cda"));
  }

  TScreenResources fScreens{Resources()};
  TResourceStoreOverride fOverride{fScreens};
  static constexpr std::uintptr_t TimerId = 0x51E;
  static constexpr platform::Duration StepBound = std::chrono::seconds(20);
  sim::CommunityService service{Table()};
  platform::SimWindowSystem realTime;
  int sessionsMade = 0;

private:
  platform::WindowSystem* fPrevious = nullptr;
};

TEST_F(ClientStartTest, AFirstSignInKeepsItsKeyAndTheNextStartsRunTheMainWindowFromTheCache) {
  // The first start knows nobody: the sign-in screen, then the number signs in as the guest and
  // the service hands over a key with the main window's package.
  int mainRequests = 0;
  Run({
      {"the sign-in screen", [] { return Main()->scriptName() == u"login"; },
       [] { Main()->login(common::Utf8ToUtf16(Carol), 0); }},
      {"the fixture's main window", [] { return FixtureMainRuns(); },
       [&] { mainRequests = service.RequestCount("mwnd/main", "get"); }},
  });
  const uint32_t key = service.User(Carol)->Key;
  EXPECT_GE(key, sim::FirstServiceKey);
  EXPECT_EQ(ReadAuthKey(ToFsPath(TDirs.Auth), Carol, 0), key);
  EXPECT_EQ(Library().LastLogin, common::Utf8ToUtf16(Carol));
  EXPECT_EQ(mainRequests, 1);

  // The next start signs in with the key as Carol herself; her main window's data names her.
  Run({
      {"the wait screen while the saved key signs in",
       [] { return Main()->scriptName() == u"wait"; }},
      {"the fixture's main window", [] { return FixtureMainRuns() && MainCached(); }},
  });

  // Then the cached main window runs at once, before any word from the service; the sign-in's
  // first request says which package it holds, and the reply leaves the package out.
  const int before = service.RequestCount("mwnd/main", "get");
  const size_t served = service.Requests().size();
  Run({{"the cached main window before the sign-in",
        [&] {
          return FixtureMainRuns() && !SessionOnline() &&
                 service.RequestCount("mwnd/main", "get") == before;
        },
        // Its program signs in with the saved key.
        [] { Main()->login(common::Utf8ToUtf16(Carol), 0); }},
       {"the cached main window signed in, with the reply's data",
        [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; }}});
  const std::vector<sim::ServedRequest> gets = GetsOf("mwnd/main", served);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].Request.Validator, "*#" + service.Packages().at("mwnd/main").Digest);
  EXPECT_FALSE(gets[0].PackageSent);
}

TEST_F(ClientStartTest, ThePushesOfTheServiceReachTheMainWindow) {
  KeyKept(Alice, 1'000'000'001);
  std::u16string notification = u"notification=0";
  for (int field = 1; field < 23; ++field)
    notification += field == 21 ? u"|4" : u"|x";
  Run({
      {"the signed-in main window",
       [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
       [&] { ASSERT_TRUE(service.Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8")); }},
      {"the rating heard and told",
       [] { return Asked(u"ruplus5.ogg") && Main()->StatusText(1).substr(0, 2) == u"+5"; },
       [&] {
         ASSERT_TRUE(service.Push(Alice, {"capinv=1", common::Utf16ToUtf8(notification)}));
       }},
      {"the invisibility heard", [] { return Asked(u"cap_on.ogg") && Globals().Me->Invisible(); }},
      {"the notifications counted and listed", [] {
         TListView* list = Library().MainForm->fNotificationList;
         return Main()->unreadNotifications() == 4 && list != nullptr && list->Count() > 0;
       }},
  });
}

TEST_F(ClientStartTest, AReconnectSignsInAgainAndALogoutLeavesTheSignInScreen) {
  KeyKept(Alice, 1'000'000'001);
  Run({
      {"the signed-in main window",
       [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
       [&] {
         EXPECT_EQ(sessionsMade, 1);
         Main()->SetReconnectWanted(true);
         Main()->reconnect();
       }},
      // A new session signs in as the same user and fetches the main window again.
      {"the main window again over a new session",
       [&] {
         return sessionsMade == 2 && SessionOnline() &&
                Globals().Session->CurrentLogin() == Alice && FixtureMainRuns() &&
                service.RequestCount("mwnd/main", "get") == 2;
       },
       [] { Main()->Logout(); }},
      {"the sign-in screen over a session that is not signed in",
       [&] {
         TShellSession* session = Globals().Session.get();
         return sessionsMade == 3 && Main()->scriptName() == u"login" && session != nullptr &&
                !session->IsConnecting();
       }},
  });
  EXPECT_EQ(service.RequestCount("mwnd/main", "get"), 2);
}

TEST_F(ClientStartTest, TheMainWindowsFriendRequestsReachProsodysRosterAndBlockingList) {
  KeyKept(Alice, 1'000'000'001);
  const std::string bob = std::string(Bob) + "@localhost";
  const auto server = [this] { return service.ServerSide(Alice).value_or(sim::ServerUserView{}); };
  Run({
      {"the signed-in main window",
       [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
       [] { EXPECT_TRUE(Main()->addToFriends(u"Bobby")); }},
      {"Bob in Alice's roster on the server, and in the session's",
       [&] {
         return server().Roster ==
                    std::vector<sim::ServerRosterItem>{
                        {bob, "Bobby", "both"},
                        {std::string(Dave) + "@localhost", "Dave", "both"}} &&
                Main()->friendExists(u"Bobby");
       },
       [] { EXPECT_TRUE(Main()->blockUser(u"Bobby")); }},
      {"Bob on Alice's blocking list on the server, and blocked in the session",
       [&] {
         return server().Blocked == std::vector<std::string>{bob} &&
                Main()->isFriendBlocked(u"Bobby");
       }},
  });
}

TEST_F(ClientStartTest, AWatchingFriendSeesThePresenceTheMainWindowPublishes) {
  // Dave watches through a session of his own, served on this thread between the client's steps.
  testing::UiQueueHost daveHost;
  TRequestSetup setup = sim::LoopbackSessionSetup(service.CaPem(), service.ClientPort());
  setup.Host = &daveHost;
  setup.Clock = &realTime.GetClock();
  setup.KeyFolder = fTemp.Path() / "dave" / "keys";
  setup.DataFolder = fTemp.Path() / "dave" / "data";
  TRequest dave(std::move(setup));
  dave.Start();
  dave.Login(Dave, 1'000'000'004, "");
  // Alice as Dave's session keeps her (read on its own thread, handed over through the flag).
  const auto aliceSeen = [&] {
    std::optional<TXMPPPresence> presence;
    std::atomic<bool> looked{false};
    dave.PostToSession([&](TXmpp& xmpp) {
      if (TRoster* entry = xmpp.FindRoster(Alice, false))
        presence = entry->Presence();
      looked = true;
    });
    daveHost.PumpUntil([&] { return looked.load(); });
    return looked ? presence : std::nullopt;
  };
  ASSERT_TRUE(daveHost.PumpUntil([&] { return aliceSeen() == psOffline; }));

  KeyKept(Alice, 1'000'000'001);
  Run({{"Alice free to chat in Dave's roster", [&] { return aliceSeen() == psChat; }}});
  // The client's end takes her presence away.
  EXPECT_TRUE(daveHost.PumpUntil([&] { return aliceSeen() == psOffline; }));
  dave.Stop();
}

// The same user signing in elsewhere ends this session: the service says so, and the main window
// shows the sign-in screen with the reason, through the session's calls into the shipped client.
TEST_F(ClientStartTest, ASignInElsewhereBringsBackTheSignInScreenWithItsReason) {
  KeyKept(Alice, 1'000'000'001);
  testing::UiQueueHost elsewhereHost;
  std::optional<TRequest> elsewhere;
  Run({{"the signed-in main window",
        [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
        [&] {
          TRequestSetup setup = sim::LoopbackSessionSetup(service.CaPem(), service.ClientPort());
          setup.Host = &elsewhereHost;
          setup.Clock = &realTime.GetClock();
          setup.KeyFolder = fTemp.Path() / "elsewhere" / "keys";
          setup.DataFolder = fTemp.Path() / "elsewhere" / "data";
          elsewhere.emplace(std::move(setup));
          elsewhere->Start();
          elsewhere->Login(Alice, 1'000'000'001, "");
        }},
       {"the sign-in screen told why", [&] {
          elsewhereHost.ProcessPending();
          const TVariantDynArray& params = Main()->params();
          return Main()->scriptName() == u"login" && params.size() == 1 &&
                 params[0].ToText() == u"error_conflict_authorization";
        }}});
  elsewhere->Stop();
}

// The dialog as its window shows it: ran, and titled so.
bool DialogShows(const std::u16string& id, const std::u16string& title) {
  auto* dialog = dynamic_cast<TDialogInterf*>(TGuiInterf::FindInterface(id));
  return dialog != nullptr && dialog->ICS() == icsDone && dialog->GetinterfInitialized() &&
         dialog->Form() != nullptr && dialog->Form()->Caption() == title;
}

// Content archives come from the service's HTTPS server, whose authority only the test knows:
// the client's own download window fetches them, trusting it.
class TArchivesFromTheService {
public:
  explicit TArchivesFromTheService(const std::filesystem::path& authority) {
    TGuiInterf::SetArchiveDownload([authority](TGuiInterf&, const std::u16string& url,
                                               const std::u16string& target) {
      TDownloaderSetup setup;
      setup.Ui = ClientUi();
      setup.Language = Globals().Lang.get();
      setup.AppSettings = Globals().App.get();
      setup.CaFile = authority.string();
      THSH record;
      record.url = common::Utf16ToUtf8(url);
      TDownloaderForm window(setup, u"", common::Utf16ToUtf8(target), record);
      return setup.Ui != nullptr && setup.Ui->RunModal(window) == mrOk;
    });
  }
  ~TArchivesFromTheService() { TGuiInterf::SetArchiveDownload(nullptr); }
  TArchivesFromTheService(const TArchivesFromTheService&) = delete;
  TArchivesFromTheService& operator=(const TArchivesFromTheService&) = delete;
};

TEST_F(ClientStartTest, AServiceDialogRunsFromItsCacheAndTakesAChangedPackage) {
  TArchivesFromTheService archives(service.CaFile());
  KeyKept(Alice, 1'000'000'001);
  const std::u16string profile = u"dlgs_profile";
  const std::u16string about = u"dlgs_about";
  const std::u16string aboutTitle = u"About the community";
  const sim::ServicePackage aboutPackage = service.Packages().at("dlgs/about");
  const auto open = [](std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
      EXPECT_NE(Main()->startDialog(name, {}, -1), nullptr) << common::Utf16ToUtf8(name);
  };
  const auto close = [&] {
    for (const std::u16string& id : {profile, about})
      if (TGuiInterf* dialog = TGuiInterf::FindInterface(id))
        dialog->Close(false);
  };
  const auto closed = [&] {
    return TGuiInterf::FindInterface(profile) == nullptr &&
           TGuiInterf::FindInterface(about) == nullptr;
  };
  const auto cached = [](const std::u16string& id, const char16_t* ext) {
    return fs::exists(Main()->Packages().CacheFile(id, ext));
  };
  const fs::path welcome = ToFsPath(TDirs.Data) / "content" / "dlgs_about" / "text" / "welcome.txt";
  size_t served = 0;
  Run({
      {"the signed-in main window",
       [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
       [&] { open({u"profile", u"about"}); }},
      {"both dialogs ran, the archive installed",
       [&] {
         return DialogShows(profile, u"Your profile") && DialogShows(about, aboutTitle) &&
                fs::exists(welcome);
       },
       close},
      // The profile keeps its data, the about dialog (its settings say so) only its package.
      {"both closed, their packages cached",
       [&] {
         return closed() && cached(profile, u"cin") && cached(profile, u"cda") &&
                cached(about, u"cin") && cached(about, u"ncd") && !cached(about, u"cda");
       },
       [&] {
         served = service.Requests().size();
         open({u"profile", u"about"});
       }},
      {"both ran again from the cache",
       [&] {
         return DialogShows(profile, u"Your profile") && DialogShows(about, aboutTitle) &&
                GetsOf("dlgs/profile", served).size() == 1 &&
                GetsOf("dlgs/about", served).size() == 1;
       },
       close},
      {"both closed again",
       [&] { return closed(); },
       [&] {
         ASSERT_TRUE(service.ChangePackageFile("dlgs/about", "lng", "title=A changed community"));
         served = service.Requests().size();
         open({u"about"});
       }},
      {"the changed about dialog", [&] { return DialogShows(about, u"A changed community"); }},
  });
  const std::string aboutHeld = aboutPackage.ContentHash + "#" + aboutPackage.Digest;
  const std::vector<sim::ServedRequest> profileGets = GetsOf("dlgs/profile");
  const std::vector<sim::ServedRequest> aboutGets = GetsOf("dlgs/about");
  ASSERT_EQ(profileGets.size(), 2u);
  ASSERT_EQ(aboutGets.size(), 3u);
  struct Expected {
    const sim::ServedRequest& Get;
    std::string Validator;
    bool PackageSent;
    bool ArchiveOffered;
  };
  const Expected expected[] = {
      {profileGets[0], "*", true, false},
      {aboutGets[0], "*", true, true},
      // Opened again: the validators name what is cached and installed; nothing comes twice.
      {profileGets[1], "*#" + service.Packages().at("dlgs/profile").Digest, false, false},
      {aboutGets[1], aboutHeld, false, false},
      // The package changed on the service: it comes in, the archive stays.
      {aboutGets[2], aboutHeld, true, false},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.Get.Request.Path + " " + e.Get.Request.Validator);
    EXPECT_EQ(e.Get.Request.Validator, e.Validator);
    EXPECT_EQ(e.Get.PackageSent, e.PackageSent);
    EXPECT_EQ(e.Get.ArchiveOffered, e.ArchiveOffered);
  }
  EXPECT_EQ(service.ArchiveDownloads("dlgs/about"), 1);
}

// One push and what it must do, seen on the main window or the session.
struct PushEffect {
  const char* What;
  std::vector<std::string> Push;
  std::function<bool()> Done;
};

// The steps that send each push once the one before has had its effect.
std::vector<Step> PushSteps(sim::CommunityService& service, const std::string& number,
                            Step ready, const std::vector<PushEffect>& pushes) {
  std::vector<Step> steps{std::move(ready)};
  for (const PushEffect& push : pushes) {
    steps.back().Act = [&service, number, texts = push.Push,
                        before = steps.back().Act] {
      before();
      ASSERT_TRUE(service.Push(number, texts));
    };
    steps.push_back({push.What, push.Done});
  }
  return steps;
}

TEST_F(ClientStartTest, EveryPushForTheMainWindowOrTheSessionHasItsEffect) {
  // The service's record of Alice gives the session her user id, which pushes name her by.
  TUser record(true);
  record.SetID(7001);
  record.SetName(u"Alice");
  record.SetRole(ROLE_USER);
  sim::ServiceUser alice = *service.User(Alice);
  alice.SessionLines = {"$ud$=" + common::Utf16ToUtf8(record.Serialize())};
  service.AddUser(alice);
  // Friends offline or online are listed: a friend leaves the list only from its row.
  KeyKept(Alice, 1'000'000'001, "friendfilters=3\r\n");
  const std::string dave = std::string(Dave) + "@localhost";
  const auto me = [] { return Globals().Me.get(); };
  Run(PushSteps(
      service, Alice,
      // Its caption names what the user is online as once the service has answered.
      {"the signed-in main window", [&] {
         return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived &&
                me()->ID() == 7001 && Library().MainForm->fFriendList->Count() == 1 &&
                Library().MainForm->Caption() ==
                    u"qevAr " + GetUserStatusText(ShellClientContext(), psChat);
       }},
      {
          {"the rank and growth of the signed-in user",
           {"userrankchanged=x|7001|4|250"},
           [&] { return me()->Rank() == 4 && me()->growthRate() == 250; }},
          {"the resources of the signed-in user",
           {"userreschanged=x|7001|1.2.3.4.5"},
           [&] { return me()->Resources().toString() == u"1.2.3.4.5"; }},
          {"a friend gone from the session's list",
           {"friendlistchanged=" + dave},
           [&] {
             return !Main()->friendExists(u"Dave") && Library().MainForm->fFriendList->Count() == 0;
           }},
          {"the roster read again from Prosody", {"friendlistchanged="},
           [&] {
             return Main()->friendExists(u"Dave") && Library().MainForm->fFriendList->Count() == 1;
           }},
          {"the main window's program told of a change of the general settings",
           {"change_general_config=sound|volume|80"},
           [&] { return Main()->StatusText(1) == u"sound volume 80"; }},
          // A bad line costs only itself, in a push of several lines or over several pushes;
          // "mail" is for nobody.
          {"the lines after a bad one",
           {"userreschanged=x|seven|9.9.9.9.9",
            "userrankchanged=x|7001|five\r\nmail=7001|x\r\nuserrankchanged=x|7001|6"},
           [&] {
             return me()->Rank() == 6 && me()->Resources().toString() == u"1.2.3.4.5" &&
                    LogText().find("Push line skipped") != std::string::npos;
           }},
      }));
}

// A room window as the room layers will make it, taking the pushes addressed to its id: each
// call it receives becomes a line of the journal.
class TPushedRoom final : public TGuiInterf, public TStandInRoomView, public TStandInPushRoom {
public:
  TPushedRoom(TRoomKind kind, const TRoomOpening& opening, TPushJournal& journal)
      : TGuiInterf(*new TDialogForm(), std::u16string(RoomIdPrefix(kind)) + u"_" + opening.Name),
        TStandInRoomView(kind, opening.RoomId),
        TStandInPushRoom(journal, static_cast<uint32_t>(opening.RoomId),
                         kind, InterfIDStr()) {}
  bool GetinterfInitialized() const override { return true; }
  std::u16string GetuniqueID() const override {
    return InterfIDStr() + u"_" + common::Utf8ToUtf16(std::to_string(Id));
  }
  using TStandInPushRoom::GameStarted;
  using TStandInRoomView::GameStarted;
};

// The room constructors of the room layers, for one test.
class TPushedRooms {
public:
  explicit TPushedRooms(TPushJournal& journal) {
    for (TRoomKind kind : Kinds)
      SetRoomConstructor(kind, [&journal, kind](const TRoomOpening& opening) -> TGuiInterf* {
        return new TPushedRoom(kind, opening, journal);
      });
  }
  ~TPushedRooms() {
    for (TRoomKind kind : Kinds)
      SetRoomConstructor(kind, nullptr);
  }
  TPushedRooms(const TPushedRooms&) = delete;
  TPushedRooms& operator=(const TPushedRooms&) = delete;

  static TPushedRoom* Find(const std::u16string& uniqueId) {
    return dynamic_cast<TPushedRoom*>(TGuiInterf::FindInterface(uniqueId));
  }

private:
  static constexpr TRoomKind Kinds[] = {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat,
                                        TRoomKind::Game};
};

TEST_F(ClientStartTest, RoomPushesReachTheFirstRoomOpenWithTheirId) {
  TPushJournal journal;
  TPushedRooms rooms(journal);
  KeyKept(Alice, 1'000'000'001);
  TUser joining(false);
  joining.SetID(21);
  const std::string joiningRecord = common::Utf16ToUtf8(joining.Serialize());
  const std::string hello = common::Utf16ToUtf8(EncodeBase64Line(u"hello"));
  // Each push with the journal lines it makes; "capinv" ends a run, its effect seen on the user.
  struct RoomPush {
    std::string Text;
    std::vector<std::u16string> Lines;
  };
  const std::vector<RoomPush> pushes = {
      {"mngr=5|77", {u"rcus_board managerChanged 77"}},
      {"rud=7|13", {u"rcha_lobby userDisconnect 13"}},
      {"ruc=7|" + joiningRecord + "|pub", {u"rcha_lobby userConnect 21 id 21 [][pub] control"}},
      {"synch=5|12|13|conf", {u"rcus_board roomSynchronize [12][13][conf][][]"}},
      {"gamestart=9|a|b", {u"rgam_chess GameStarted [a][b]"}},
      {"txt=7|13|*|" + hello, {u"rcha_lobby ChatText 13 to * [hello]"}},
      {"voice=7|13|*|true|0|data", {u"rcha_lobby ChatVoice 13 to * last new [data]"}},
      {"downtime=9|30", {u"rgam_chess Downtime 30"}},
      {"userratingchanged=x|13|1500", {u"rgam_chess user 13 rating event"}},
      {"quiz=5|a|b", {u"rcus_board intercept quiz [a][b]"}},
      // A name the room did not ask for is logged; a room id nobody has reaches nobody.
      {"other=5|a", {}},
      {"mngr=6|77", {}},
  };
  std::vector<std::string> texts;
  std::vector<std::u16string> expected;
  for (const RoomPush& push : pushes) {
    texts.push_back(push.Text);
    expected.insert(expected.end(), push.Lines.begin(), push.Lines.end());
  }
  const auto pushed = [&](std::vector<std::string> lines, bool invisible) {
    lines.push_back(invisible ? "capinv=1" : "capinv=0");
    ASSERT_TRUE(service.Push(Alice, lines));
  };
  const auto invisible = [](bool on) { return Globals().Me->Invisible() == on; };
  Run({
      {"the signed-in main window",
       [] { return FixtureMainRuns() && SessionOnline() && Main()->PackageState().DataReceived; },
       [&] { pushed({"mngr=5|1"}, true); }},
      // No room was open: nothing took it. Then two rooms share an id.
      {"the push before any room",
       [&] { return invisible(true); },
       [&] {
         EXPECT_EQ(journal.Lines, std::vector<std::u16string>{});
         ASSERT_NE(Main()->startCustomRoom(u"board", 5, -1, {}), nullptr);
         ASSERT_NE(Main()->startCustomRoom(u"second", 5, -1, {}), nullptr);
         ASSERT_NE(Main()->startChatRoom(u"lobby", 7), nullptr);
         ASSERT_NE(Main()->startGameRoom(u"chess", 9), nullptr);
         TPushedRooms::Find(u"rgam_chess_9")->AddUser(13);
         TPushedRooms::Find(u"rcus_board_5")->intercepts[u"quiz"] = true;
         pushed(texts, false);
       }},
      {"the pushes to the open rooms",
       [&] { return invisible(false); },
       [&] {
         EXPECT_EQ(journal.Lines, expected);
         EXPECT_NE(LogText().find("Unknown command: other for server #5#rcus_board"),
                   std::string::npos)
             << LogText();
         journal.Lines.clear();
         TPushedRooms::Find(u"rcus_board_5")->Close(true);
       }},
      {"the first room with the id closed",
       [] { return TPushedRooms::Find(u"rcus_board_5") == nullptr; },
       [&] { pushed({"mngr=5|2"}, true); }},
      {"the push to the room after it",
       [&] { return invisible(true); },
       [&] {
         EXPECT_EQ(journal.Lines, std::vector<std::u16string>{u"rcus_second managerChanged 2"});
       }},
  });
}

} // namespace
} // namespace qev::client::testing
