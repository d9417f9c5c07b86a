// Driven clients, each in a process of its own (qev-client-driver), against the test community
// service through a real Prosody (scripts/install-deps.sh; without it the tests fail): signed in
// with a saved key, their windows read and typed into, their clocks moved by the test, two at
// once as friends, and what a driver answers when it loses its service or gets a bad command.
#include "client/services/xmpp.h"
#include "sim/driver/client_process.h"
#include "sim/service/community/community.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace qev::sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* Alice = "79001234567";
constexpr const char* Bob = "79007654321";
constexpr uint32_t AliceKey = 1'000'000'001;
constexpr uint32_t BobKey = 1'000'000'002;

// Alice and Bob, friends, served under the client's own domain with its own device number, as
// the client ships.
CommunitySetup Friends() {
  CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = 0;
  setup.Users = {ServiceUser{Alice, AliceKey, 7001, "Alice", 1, 1500, {Bob}, {}, {}},
                 ServiceUser{Bob, BobKey, 7002, "Bob", 1, 1420, {}, {}, {}}};
  return setup;
}

class ClientDriver : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(service->Error(), ""); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
  }

  // A driven client of its own user, signed in by the key it keeps, its window up.
  std::unique_ptr<ClientProcess> Start(const std::string& number, uint32_t key) {
    ClientProcessSetup setup;
    setup.Data = fFolder / number;
    setup.Host = "127.0.0.1:" + std::to_string(service->ClientPort());
    setup.Ca = service->CaFile().string();
    setup.Login = number;
    setup.Key = std::to_string(key);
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
  // The client's session signs in: its first attempt waits on the clock.
  static void SignIn(ClientProcess& client) {
    Ok(client, "advance 100");
    Ok(client, "until-spoken 30000 online");
    Ok(client, "until-tree 30000 Notifications");
  }

  std::unique_ptr<CommunityService> service = std::make_unique<CommunityService>(Friends());
  fs::path fFolder = fs::temp_directory_path() / ("qev-driver-" + std::to_string(::getpid()));
};

TEST_F(ClientDriver, Explore) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  std::unique_ptr<ClientProcess> bob = Start(Bob, BobKey);
  for (ClientProcess* c : {alice.get(), bob.get()})
  for (int i = 0; i < 8; ++i) {
    c->Command("advance 100");
    if (c->Command("until-spoken 1500 online").Ok()) break;
  }
  alice->Command("advance 3000");
  alice->Command("until-tree 5000 Bob");
  std::cerr << alice->Command("tree").Text() << alice->Command("spoken").Text();
  for (const char* k : {"keys Tab", "keys Down", "keys Tab", "keys Tab", "keys Tab"}) {
    std::cerr << "== " << k << " " << alice->Command(k).Line << "\n";
    std::cerr << alice->Command("tree").Text() << alice->Command("spoken").Text();
  }
  service->Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8");
  std::cerr << alice->Command("until-tree 5000 hertz").Line << "\n";
  std::cerr << alice->Command("tree").Text() << alice->Command("spoken").Text();
  std::cerr << alice->Command("advance 1000").Line << "\n";
  std::cerr << alice->Command("tree").Text() << alice->Command("spoken").Text();
  std::cerr << alice->Diagnostics();
  EXPECT_EQ(alice->Quit(), 0);
}

TEST_F(ClientDriver, SignsInWithItsKeyAndIsReadTypedIntoAndTimedByTheTest) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  SignIn(*alice);
  EXPECT_EQ(service->RequestCount("mwnd/main", "get"), 1);

  const DriverAnswer tree = Ok(*alice, "tree");
  ASSERT_FALSE(tree.Lines.empty());
  EXPECT_TRUE(tree.Lines[0].starts_with("window \"qevAr")) << tree.Text();
  EXPECT_NE(tree.Text().find("focused"), std::string::npos) << tree.Text();

  // A key moves the focus, and the screen reader is told where it went.
  Ok(*alice, "spoken");
  Ok(*alice, "keys Tab");
  const DriverAnswer moved = Ok(*alice, "tree");
  EXPECT_NE(moved.Text(), tree.Text());
  std::cerr << moved.Text() << "\n--\n" << Ok(*alice, "spoken").Text();

  // A rating push is shown at once and spoken a second later on the client's clock: only once
  // the test moves it.
  ASSERT_TRUE(service->Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8"));
  Ok(*alice, "until-tree 30000 kilohertz");
  EXPECT_EQ(Ok(*alice, "spoken").Text().find("kilohertz"), std::string::npos);
  const DriverAnswer advanced = Ok(*alice, "advance 1000");
  EXPECT_NE(Ok(*alice, "spoken").Text().find("+5 hertz and that 1.50 kilohertz"),
            std::string::npos);
  EXPECT_EQ(alice->Quit(), 0) << alice->Diagnostics();
}

TEST_F(ClientDriver, TwoClientsEachInItsOwnProcessAndFolderSeeEachOtherAsFriends) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  std::unique_ptr<ClientProcess> bob = Start(Bob, BobKey);
  SignIn(*alice);
  SignIn(*bob);
  Ok(*alice, "until-tree 30000 Bob");
  Ok(*bob, "until-tree 30000 Alice");
  std::cerr << Ok(*alice, "tree").Text() << Ok(*alice, "spoken").Text();
  // Each signed in as its own user, with the key kept in its own folder.
  std::vector<std::string> logins;
  for (const ServedRequest& served : service->Requests()) {
    logins.push_back(served.Request.Login);
  }
  std::sort(logins.begin(), logins.end());
  EXPECT_EQ(logins, (std::vector<std::string>{Alice, Bob}));
  EXPECT_EQ(alice->Quit(), 0) << alice->Diagnostics();
  EXPECT_EQ(bob->Quit(), 0) << bob->Diagnostics();
}

TEST_F(ClientDriver, ADriverThatLostItsServiceOrGotABadCommandAnswersAnErrorAndGoesOn) {
  std::unique_ptr<ClientProcess> alice = Start(Alice, AliceKey);
  for (const char* bad : {"fly", "advance soon", "advance -5", "keys", "keys Ctrl+Nothing",
                          "keys wait-for:_QEV_X", "tree some", "until-spoken 100",
                          "until-tree later Notifications", "spoken now"}) {
    const DriverAnswer answer = alice->Command(bad);
    EXPECT_TRUE(answer.Line.starts_with("error ")) << bad << ": " << answer.Line;
  }
  SignIn(*alice);

  service.reset();
  const DriverAnswer unheard = alice->Command("until-spoken 1000 never said");
  EXPECT_EQ(unheard.Line, "error timeout: \"never said\" not spoken within 1000 ms");
  // The session tries again on its clock, against a port nobody listens on any more.
  Ok(*alice, "advance 10000");
  Ok(*alice, "keys Tab");
  EXPECT_TRUE(Ok(*alice, "tree").Lines[0].starts_with("window "));
  EXPECT_EQ(alice->Quit(), 0) << alice->Diagnostics();
}

} // namespace
} // namespace qev::sim
