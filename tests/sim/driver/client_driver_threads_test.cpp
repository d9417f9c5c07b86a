// Driven clients, each in a process of its own (qev-client-driver), against the test community
// service through a real Prosody (scripts/install-deps.sh; without it the tests fail): signed in
// with a saved key, their windows read and typed into, their clocks moved by the test, two at
// once as friends, and what a driver answers when it loses its service or gets a bad command.
#include "client/services/request.h"
#include "client/services/xmpp.h"
#include "sim/driver/client_process.h"
#include "sim/service/community/community.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace qev::sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* Alice = "79001234567";
constexpr const char* Bob = "79007654321";
constexpr uint32_t AliceKey = 1'000'000'001;
constexpr uint32_t BobKey = 1'000'000'002;

// Alice and Bob, friends, served under the client's own domain with the device number of this
// machine, which the client as it ships signs in with.
CommunitySetup Friends() {
  CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = client::DeviceNumbersOf(client::SystemMachineIdentity()).Number;
  setup.Users = {ServiceUser{Alice, AliceKey, 7001, "Alice", 1, 1500, {Bob}, {}, {}},
                 ServiceUser{Bob, BobKey, 7002, "Bobby", 1, 1420, {}, {}, {}}};
  return setup;
}

bool Has(const DriverAnswer& answer, const std::string& text) {
  return answer.Text().find(text) != std::string::npos;
}

class ClientDriver : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(service->Error(), ""); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
  }

  // A driven client of its own user in a folder of its own, with the key it keeps; its window
  // is up. Its friend list shows friends offline too.
  std::unique_ptr<ClientProcess> Start(const std::string& number, uint32_t key) {
    ClientProcessSetup setup;
    setup.Data = fFolder / number;
    setup.Host = "127.0.0.1:" + std::to_string(service->ClientPort());
    setup.Ca = service->CaFile().string();
    setup.Login = number;
    setup.Key = std::to_string(key);
    setup.Settings = {"init.friendfilters=3"};
    auto client = std::make_unique<ClientProcess>(QEV_CLIENT_DRIVER, setup);
    EXPECT_TRUE(client->Ready()) << client->Failure() << "\n" << client->Diagnostics();
    return client;
  }
  // Expects the command to succeed; its answer.
  static DriverAnswer Ok(ClientProcess& client, const std::string& command) {
    DriverAnswer answer = client.Command(command);
    EXPECT_TRUE(answer.Ok()) << command << ": " << answer.Line << "\n" << client.Diagnostics();
    return answer;
  }
  // The session waits on the client's clock before its first attempt, from whenever its thread
  // gets there: the test moves the clock on until the client says it is online, then waits for
  // the main window's package to run.
  static void SignIn(ClientProcess& client) {
    bool online = false;
    for (int attempt = 0; attempt < 10 && !online; ++attempt) {
      Ok(client, "advance 200");
      online = client.Command("until-spoken 3000 online").Ok();
    }
    ASSERT_TRUE(online) << client.Diagnostics();
    Ok(client, "until-tree 30000 \"Notifications\"");
  }

  // The client closes, the driver exits with 0 and has nothing to complain of (nor has a
  // sanitizer the driver was built with).
  static void Quits(ClientProcess& client) {
    EXPECT_EQ(client.Quit(), 0) << client.Diagnostics();
    EXPECT_EQ(client.ErrorOutput(), "");
  }

  std::unique_ptr<CommunityService> service = std::make_unique<CommunityService>(Friends());
  fs::path fFolder = fs::temp_directory_path() / ("qev-driver-" + std::to_string(::getpid()));
};

TEST_F(ClientDriver, SignsInWithItsKeyAndIsReadTypedIntoAndTimedByTheTest) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  SignIn(*alice);
  EXPECT_EQ(service->RequestCount("mwnd/main", "get"), 1);

  const DriverAnswer tree = Ok(*alice, "tree");
  ASSERT_FALSE(tree.Lines.empty());
  EXPECT_TRUE(tree.Lines[0].starts_with("window \"qevAr ")) << tree.Text();
  for (const char* shown :
       {"SysListView32 role=33 \"Friends\"\n", "SysListView32 role=33 \"Dialogs\"\n",
        "Button role=43 \"Log out\"\n", "row of \"Dialogs\": \"Your profile\"\n",
        "row of \"Friends\": \"Bobby\""}) {
    EXPECT_TRUE(Has(tree, shown)) << shown << " in\n" << tree.Text();
  }

  // Keys move the focus into the friend list and onto its row; the screen reader is told.
  Ok(*alice, "events");
  Ok(*alice, "keys Tab Down");
  const DriverAnswer moved = Ok(*alice, "tree");
  EXPECT_TRUE(Has(moved, "SysListView32 role=33 \"Friends\" focused\n")) << moved.Text();
  EXPECT_TRUE(Has(moved, "row of \"Friends\": \"Bobby\" \"offline\" focused selected\n"))
      << moved.Text();
  const DriverAnswer told = Ok(*alice, "events");
  EXPECT_TRUE(Has(told, "focus SysListView32: Friends\n")) << told.Text();

  // A rating push is shown at once and spoken a second later on the client's clock: only once
  // the test moves it on.
  ASSERT_TRUE(service->Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8"));
  const std::string announcement = "+5 hertz and that 1.50 kilohertz";
  Ok(*alice, "until-tree 30000 status \"" + announcement + "\"");
  const std::string before = Ok(*alice, "advance 999").Line;
  EXPECT_FALSE(Has(Ok(*alice, "spoken"), announcement));
  // The answer names the clock's time: one more millisecond.
  EXPECT_EQ(Ok(*alice, "advance 1").Line, "ok " + std::to_string(std::stol(before.substr(3)) + 1));
  EXPECT_EQ(Ok(*alice, "spoken").Text(), "output \"" + announcement + "\"\n");
  Quits(*alice);
}

// The main window's menu quits the client from the keyboard: it says so, and a moment later (for
// a screen reader to read that from the window) its window is gone.
TEST_F(ClientDriver, CtrlQInTheMainWindowQuitsTheClient) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  SignIn(*alice);
  Ok(*alice, "keys Ctrl+Q");
  Ok(*alice, "until-spoken 10000 Closing the client");
  alice->Command("advance 1000");
  // The close ends the window's modal loop, which returns only when the loop next turns: a
  // command that arrives first may still find the window, the next ones must not.
  bool gone = false;
  for (int tries = 0; tries < 100 && !gone; ++tries) {
    gone = alice->Command("tree").Line.starts_with("error ");
    if (!gone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(gone) << alice->Diagnostics();
  Quits(*alice);
}

TEST_F(ClientDriver, TwoClientsEachInItsOwnProcessAndFolderSeeEachOtherOnlineAsFriends) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  SignIn(*alice);
  Ok(*alice, "until-tree 30000 row of \"Friends\": \"Bobby\" \"offline\"");

  std::unique_ptr<ClientProcess> bob = Start(Bob, BobKey);
  SignIn(*bob);
  Ok(*bob, "until-tree 30000 row of \"Friends\": \"Alice\" \"online\"");
  Ok(*alice, "until-tree 30000 row of \"Friends\": \"Bobby\" \"online\"");

  // Each signed in as its own user, with the key kept in its own folder.
  std::vector<std::string> logins;
  for (const ServedRequest& served : service->Requests()) {
    logins.push_back(served.Request.Login);
  }
  EXPECT_EQ(logins, (std::vector<std::string>{Alice, Bob}));
  for (const char* number : {Alice, Bob}) {
    EXPECT_FALSE(fs::is_empty(fFolder / number / "home" / "config" / "qevAr")) << number;
  }
  Quits(*bob);
  Quits(*alice);
}

TEST_F(ClientDriver, ADriverThatLostItsServiceOrGotABadCommandAnswersAnErrorAndGoesOn) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  for (const char* bad : {"fly", "until-tree 100 two\nlines", "advance soon", "advance -5",
                          "advance 3600001", "keys", "keys Ctrl+Nothing", "keys wait-for:_QEV_X",
                          "tree some", "until-spoken 100", "until-tree later Notifications",
                          "until-spoken 600001 online", "spoken now", "events now"}) {
    const DriverAnswer answer = alice->Command(bad);
    EXPECT_TRUE(answer.Line.starts_with("error ")) << bad << ": " << answer.Line;
  }
  SignIn(*alice);

  service.reset();
  EXPECT_EQ(alice->Command("until-spoken 1000 never said").Line,
            "error timeout: \"never said\" not spoken within 1000 ms");
  EXPECT_EQ(alice->Command("until-tree 1000 nowhere").Line,
            "error timeout: \"nowhere\" not in the window in front within 1000 ms");
  // The session tries again on its clock, against a port nobody listens on any more; the
  // window goes on taking keys.
  Ok(*alice, "advance 10000");
  Ok(*alice, "keys Tab");
  EXPECT_TRUE(Ok(*alice, "tree").Lines.at(0).starts_with("window "));
  Quits(*alice);
}

TEST(ClientDriverStart, ADriverWithBadOptionsEndsWithItsUsageAndAnswersNothing) {
  ClientProcessSetup setup;
  setup.Data = fs::temp_directory_path() / ("qev-driver-bad-" + std::to_string(::getpid()));
  setup.Key = "1000000001"; // a key without the login it belongs to
  ClientProcess driver(QEV_CLIENT_DRIVER, setup);
  EXPECT_FALSE(driver.Ready(std::chrono::seconds(30)));
  EXPECT_EQ(driver.WaitForExit(std::chrono::seconds(30)), 1);
  EXPECT_TRUE(driver.Command("tree", std::chrono::seconds(5)).Line.starts_with("error "));
  EXPECT_NE(driver.Diagnostics().find("usage: qev-client-driver"), std::string::npos)
      << driver.Diagnostics();
  std::error_code ignored;
  fs::remove_all(setup.Data, ignored);
}

} // namespace
} // namespace qev::sim
