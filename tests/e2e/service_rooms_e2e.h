// What the rooms' end-to-end programs share: users in client processes of their own
// (qev-client-driver), each with its own data folder, against the test community service serving
// the example room packages through a real Prosody on loopback (scripts/install-deps.sh; without
// it the tests fail). Each scenario reads as what the users do and what they are told: keys in;
// speech, the windows' trees and status lines out. Every wait is bounded in real time; the
// clients' clocks and the rooms' clock move only when the test says so.
#pragma once

#include "client/services/xmpp.h"
#include "sim/driver/client_process.h"
#include "sim/driver/room_keys.h"
#include "sim/service/community/community.h"
#include "tests/common/speechd_daemon.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qev::sim::rooms_e2e {

namespace fs = std::filesystem;

struct Account {
  const char* Number;
  uint32_t Key;
  uint32_t Id;
  const char* Nickname;
};
constexpr Account Alice{"79001234567", 1'000'000'001, 7001, "Alice"};
constexpr Account Bob{"79007654321", 1'000'000'002, 7002, "Bobby"};
constexpr Account Carol{"79005550123", 1'000'000'003, 7003, "Carol"};

// The three users and any `more` a scenario needs, served under the client's own domain with its
// own device number, as the client ships; the main window lists the example rooms.
inline CommunitySetup RoomsCommunity(const std::vector<Account>& more = {}) {
  CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = AnyDevice;
  setup.Fixtures = QEV_E2E_ROOM_FIXTURES;
  setup.RoomPackages = QEV_ROOM_PACKAGES;
  std::vector<Account> users{Alice, Bob, Carol};
  users.insert(users.end(), more.begin(), more.end());
  for (const Account& user : users) {
    setup.Users.push_back(
        ServiceUser{user.Number, user.Key, user.Id, user.Nickname, 1, 1500, {}, {}, {}});
    // A few invisible entries this month.
    setup.Users.back().Quotas = "65535.65535.65535.65535.3";
  }
  return setup;
}

// The same community, in which Alice and Bobby are friends.
inline CommunitySetup FriendsCommunity() {
  CommunitySetup setup = RoomsCommunity();
  setup.Users.front().Friends = {Bob.Number};
  return setup;
}

// Looks every 20 ms until `done` holds, at most `looks` times (ten seconds: a bound on what the
// service does over its sockets, not a measure).
template <class Condition> bool WaitFor(Condition done, int looks = 500) {
  for (; looks > 0; --looks) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// One user's client: what the test does with it reads as what the user does and is told.
class User {
public:
  User(const Account& account, std::unique_ptr<ClientProcess> process)
      : fName(account.Nickname), fLogin(account.Number), fProcess(std::move(process)) {}

  ClientProcess& Process() { return *fProcess; }
  const std::string& Name() const { return fName; }
  const std::string& Login() const { return fLogin; }

  // A command that must succeed; its answer.
  DriverAnswer Ok(const std::string& command) {
    DriverAnswer answer = fProcess->Command(command);
    EXPECT_TRUE(answer.Ok()) << fName << ": " << command << ": " << answer.Line << "\n"
                             << fProcess->Diagnostics();
    return answer;
  }
  void Press(const std::string& keys) { Ok("keys " + keys); }
  // Waits (a few seconds of real time, the clock standing) until the user has been told the text
  // since the last look.
  bool Hears(const std::string& text, int ms = 10'000) {
    const DriverAnswer answer =
        fProcess->Command("until-spoken " + std::to_string(ms) + " " + text);
    return answer.Ok();
  }
  bool Sees(const std::string& text, int ms = 10'000) {
    return fProcess->Command("until-tree " + std::to_string(ms) + " " + text).Ok();
  }
  std::string Spoken() { return Ok("spoken").Text(); }
  std::string Tree() { return Ok("tree").Text(); }
  std::string TreeAll() { return Ok("tree all").Text(); }
  // The menu bar of the window in front as it shows: each shown item's caption and key.
  std::string Menus() { return Ok("menus").Text(); }
  void Advance(int ms) { Ok("advance " + std::to_string(ms)); }
  // The user moves with `key` (Tab, Shift+Tab) until the control named `name` (its role and
  // name as the tree shows them, `Button role=43 "Start, 2 players"`) has the focus, as a screen
  // reader user listens to each stop; false when it is not among the next dozen stops.
  bool TabTo(const std::string& control, const std::string& key = "Tab") {
    return TabUntil([&] { return Tree().find(control + " focused") != std::string::npos; }, key);
  }
  // Presses the key (a dozen times at most) until `there` holds; whether it does.
  template <class Condition> bool TabUntil(Condition there, const std::string& key = "Tab") {
    for (int stops = 0; stops < 12; ++stops) {
      if (there()) {
        return true;
      }
      Press(key);
    }
    return there();
  }
  // Whether a control of the role ("role=34", a die) has the focus, whatever its name.
  bool FocusIsOnRole(const std::string& role) {
    const std::string tree = Tree();
    for (size_t at = tree.find(role + " "); at != std::string::npos;
         at = tree.find(role + " ", at + 1))
      if (tree.substr(at, tree.find('\n', at) - at).ends_with(" focused"))
        return true;
    return false;
  }
  // The user closes the room window in front and some time passes.
  void Leave() {
    Press("Alt+F4");
    Advance(300);
  }

private:
  std::string fName;
  std::string fLogin;
  std::unique_ptr<ClientProcess> fProcess;
};

class ServiceRoomsEndToEnd : public ::testing::Test {
protected:
  ServiceRoomsEndToEnd() : ServiceRoomsEndToEnd(RoomsCommunity()) {}
  // A scenario's own user table.
  explicit ServiceRoomsEndToEnd(CommunitySetup setup)
      : service(std::make_unique<CommunityService>(std::move(setup))) {}

  void SetUp() override { ASSERT_EQ(service->Error(), ""); }
  void TearDown() override {
    users.clear();
    fSpeechd.reset();
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
  }

  // A user's client signed in and showing the main window. With `heard`, the client speaks
  // through this system's screen-reader library to a speech-dispatcher of the test's own, whose
  // logger's record is what the user hears.
  enum class Speech { StandIn, SpeechDispatcher };
  User& SignIn(const Account& account, Speech heard = Speech::StandIn) {
    ClientProcessSetup setup;
    setup.Data = fFolder / account.Number;
    setup.Host = "127.0.0.1:" + std::to_string(service->ClientPort());
    setup.Ca = service->CaFile().string();
    setup.Login = account.Number;
    setup.Key = std::to_string(account.Key);
    std::string program = QEV_CLIENT_DRIVER;
    if (heard == Speech::SpeechDispatcher) {
      program = SpeechProgram();
      setup.SpeechDispatcher = fSpeechd ? fSpeechd->Folder() : fs::path();
    }
    auto process = std::make_unique<ClientProcess>(program, setup);
    EXPECT_TRUE(process->Ready()) << process->Failure() << "\n" << process->Diagnostics();
    users.push_back(std::make_unique<User>(account, std::move(process)));
    User& user = *users.back();
    // The session waits on the client's clock before its first attempt, from whenever its
    // thread gets there.
    bool online = false;
    for (int attempt = 0; attempt < 10 && !online; ++attempt) {
      user.Advance(200);
      online = user.Hears("online", 3000);
    }
    EXPECT_TRUE(online) << user.Process().Diagnostics();
    EXPECT_TRUE(user.Sees("\"Rooms\"", 30'000)) << user.Tree();
    user.Spoken();
    return user;
  }

  // The user chooses the room in the main window's list (Down `row` times from the first) and
  // types its number (none: a new room) where Enter opens it.
  static void OpenRoom(User& user, int row, const std::string& number) {
    user.Press(OpenRoomKeys(row, number));
  }
  // The user opens a new room of the list's row, types `settings` on its settings panel and
  // passes it with its default button "Done"; whether the room's window then shows `shown` and
  // the service has taken the settings. The window shows the room before the service has them,
  // and on a busy machine the entry of a user who comes next could otherwise overtake them.
  bool OpenNewRoom(User& user, int row, const std::string& shown,
                   const std::string& settings = "") {
    OpenRoom(user, row, "");
    if (!user.Sees("\"Done\"")) {
      return false;
    }
    if (!settings.empty()) {
      user.Press(settings);
    }
    const size_t steps = RoomStepsOf(user);
    user.Press("Enter");
    return user.Sees(shown) && WaitFor([&] { return RoomStepsOf(user) > steps; });
  }
  // How many steps of a room the service has had from the user.
  size_t RoomStepsOf(const User& user) const {
    const std::vector<ServedRequest> served = service->Requests();
    return static_cast<size_t>(std::count_if(served.begin(), served.end(), [&](const auto& s) {
      return s.Request.Login == user.Login() && s.Request.Path.starts_with("r") &&
             s.Request.Name == "synch";
    }));
  }
  // The user opens a new meeting room from the first row of the room list of the main window
  // served by hand (sim/service/fixtures) and passes its settings; whether its window shows.
  static bool OpensAMeetingRoom(User& user) {
    if (!user.TabTo("SysListView32 role=33 \"Rooms\""))
      return false;
    user.Press("Home Enter");
    if (!user.Sees("\"Done\""))
      return false;
    user.Press("Enter");
    return user.Sees("\"Chat history\"");
  }
  // `manager` opens the meeting room of the list and `joining`, signed in, enters it by its
  // number; the room's id (0 when something failed) once the manager has heard the other come.
  struct Meeting {
    uint32_t Room = 0;
    User* Joined = nullptr;
  };
  Meeting MeetInTheMeetingRoom(User& manager, const Account& joining) {
    Meeting meeting;
    EXPECT_TRUE(OpenNewRoom(manager, 0, "\"Chat history\"")) << manager.Tree();
    const uint32_t room = OnlyRoom("rcha/meeting");
    meeting.Joined = &SignIn(joining);
    OpenRoom(*meeting.Joined, 0, std::to_string(room));
    const bool heard = manager.Hears(std::string(joining.Nickname) + " joins…");
    EXPECT_TRUE(heard) << manager.Tree();
    meeting.Room = heard ? room : 0;
    return meeting;
  }
  // The id of the one open room of that package; 0 when there is none.
  uint32_t OnlyRoom(const std::string& path) {
    uint32_t id = 0;
    WaitFor([&] {
      const std::vector<HostedRoomView> rooms = service->Rooms();
      id = rooms.size() == 1 && rooms.front().Path == path ? rooms.front().Id : 0;
      return id != 0;
    });
    return id;
  }
  // The user's client waits its back-off on its own clock, signs in again and asks for its room;
  // true once `back` holds (looked at for `steps` steps of 200 ms of the client's clock).
  template <class Condition> static bool ComesBack(User& user, Condition back, int steps = 20) {
    for (int attempt = 0; attempt < steps; ++attempt) {
      user.Advance(200);
      if (WaitFor([&] { return back(); }, 25)) {
        return true;
      }
    }
    return false;
  }
  // How often the user's room windows of that package asked for their room's state, as a window
  // does once its session is back ("get" with "info").
  size_t AskedForItsRoom(const User& user, const std::string& path) const {
    const std::vector<ServedRequest> served = service->Requests();
    return static_cast<size_t>(std::count_if(served.begin(), served.end(), [&](const auto& s) {
      const std::vector<std::string>& params = s.Request.Params;
      return s.Request.Login == user.Login() && s.Request.Path == path && s.Request.Name == "get" &&
             params.size() >= 3 && params[1] == "info";
    }));
  }
  // The room requests the service got, one a line, for a failure's message.
  std::string RoomRequests() const {
    std::string text;
    for (const ServedRequest& served : service->Requests()) {
      if (served.Request.Path.starts_with("r")) {
        text += served.Request.Login + " " + served.Request.Path + " " + served.Request.Name;
        for (const auto& p : served.Request.Params)
          text += " [" + p + "]";
        if (served.PackageSent)
          text += " (package sent for " + served.Request.Validator + ")";
        text += "\n";
      }
    }
    return text;
  }
  std::vector<uint32_t> UsersOf(uint32_t room) {
    for (const HostedRoomView& view : service->Rooms()) {
      if (view.Id == room) {
        std::vector<uint32_t> users(view.Users.begin(), view.Users.end());
        std::sort(users.begin(), users.end());
        return users;
      }
    }
    return {};
  }

  // The driver in a program folder of its own beside this system's screen-reader library (the
  // client loads it from there), and the speech-dispatcher it speaks to; empty (with a failure)
  // when either is missing.
  std::string SpeechProgram() {
#ifndef QEV_TOLK32_LIBRARY
    ADD_FAILURE() << "libTolk32.so was not built: libspeechd-dev is missing "
                     "(scripts/install-deps.sh)";
    return {};
#else
    EXPECT_TRUE(qev::testing::ProgramInstalled("speech-dispatcher") &&
                qev::testing::ProgramInstalled("spd-say"))
        << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
    if (!fSpeechd) {
      // A short path: the daemon's socket lies in it.
      fSpeechd = std::make_unique<qev::testing::SpeechdDaemon>(fFolder / "sd");
      EXPECT_TRUE(fSpeechd->Ready()) << "the speech-dispatcher did not start";
    }
    const fs::path folder = fFolder / "program";
    const fs::path driver = folder / fs::path(QEV_CLIENT_DRIVER).filename();
    fs::create_directories(folder);
    for (const auto& [from, to] : {std::pair{fs::path(QEV_CLIENT_DRIVER), driver},
                                   std::pair{fs::path(QEV_TOLK32_LIBRARY),
                                             folder / fs::path(QEV_TOLK32_LIBRARY).filename()}}) {
      std::error_code linked;
      if (!fs::exists(to)) {
        fs::create_hard_link(from, to, linked);
      }
      if (linked) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      }
    }
    return driver.string();
#endif
  }

  std::unique_ptr<CommunityService> service;
  std::unique_ptr<qev::testing::SpeechdDaemon> fSpeechd;
  std::vector<std::unique_ptr<User>> users;
  fs::path fFolder = fs::temp_directory_path() / ("qev-rooms-e2e-" + std::to_string(::getpid()));
};

} // namespace qev::sim::rooms_e2e
