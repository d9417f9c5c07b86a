// The test community service against the client's session layer: a real Prosody on loopback
// (from scripts/install-deps.sh; without it the tests fail), the service's component, its
// package store, user table and friend requests, checked from the client and from Prosody.
#include "client/cross_controls/text_manager.h"
#include "client/services/request.thread.h"
#include "client/shell/glob.h"
#include "client/shell/Interf.gui.packages.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/tls_transport.h"
#include "platform/ui/runtime.h"
#include "sim/service/community/community.h"
#include "sim/service/community/prosody.h"
#include "tests/common/temp_folder.h"
#include "tests/sim/service/table_users.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::sim {
namespace {

using client::TRequest;
using Host = SessionHost;

CommunitySetup Table() {
  CommunitySetup setup;
  setup.Users = {
      ServiceUser{Alice, 1'000'000'001, 7001, "Alice", 2, 1500, {Bob}, {}, {"$cn$=3"}},
      ServiceUser{Bob, 1'000'000'002, 7002, "Bobby", 1, 1420, {}, {}, {}},
      ServiceUser{Carol, 0, 7003, "Carol", 1, 1200, {}, {}, {}},
  };
  return setup;
}

class CommunityServiceTest : public ::testing::Test {
protected:
  explicit CommunityServiceTest(CommunitySetup setup = Table()) : service(std::move(setup)) {}
  void SetUp() override { ASSERT_EQ(service.Error(), ""); }

  // A started session thread for the service, with its own key and data folders.
  std::unique_ptr<TRequest> Client(Host& host, const std::string& name = "client") {
    client::TRequestSetup setup = LoopbackSessionSetup(service.CaPem(), service.ClientPort());
    setup.Host = &host;
    setup.Clock = &clock;
    setup.KeyFolder = KeyFolder(name);
    setup.DataFolder = DataFolder(name);
    auto session = std::make_unique<TRequest>(std::move(setup));
    session->Start();
    return session;
  }
  std::filesystem::path KeyFolder(const std::string& name) const {
    return temp.Path() / name / "keys";
  }
  std::filesystem::path DataFolder(const std::string& name) const {
    return temp.Path() / name / "data";
  }

  std::unique_ptr<TRequest> SignedIn(Host& host, const std::string& login,
                                     const std::string& name = "client") {
    std::unique_ptr<TRequest> session = Client(host, name);
    // The key the client would have saved; 0 for a first sign-in, or to read the saved one.
    session->Login(login, service.User(login)->Key, "");
    EXPECT_TRUE(host.PumpUntil([&] { return session->SessionReady(); }))
        << service.Prosody().Output() << ::testing::PrintToString(host.seen);
    return session;
  }

  // The final reply of a request (status and text).
  std::pair<client::TRequestStatus, std::string>
  Ask(Host& host, TRequest& session, const std::string& path, const std::string& request,
      const std::vector<std::string>& params = {}, const std::string& digest = "") {
    std::optional<std::pair<client::TRequestStatus, std::string>> answer;
    session.SendRequest(
        nullptr, 1,
        [&](client::TRequestStatus status, const std::string&, const std::string& reply) {
          if (status != client::rsWait) {
            answer.emplace(status, reply);
          }
        },
        path, request, digest, params, nullptr);
    EXPECT_TRUE(host.PumpUntil([&] { return answer.has_value(); })) << path << " " << request;
    return answer.value_or(std::make_pair(client::rsFail, std::string("no reply")));
  }

  // The roster entry the session keeps for a contact, as the UI thread may see it.
  std::optional<client::TRosterInfo> Contact(Host& host, TRequest& session,
                                             const std::string& number) {
    // Filled on the session thread; the flag's store hands it over.
    std::optional<client::TRosterInfo> info;
    std::atomic<bool> looked{false};
    session.PostToSession([&](client::TXmpp& xmpp) {
      if (client::TRoster* entry = xmpp.FindRoster(number, false)) {
        info = client::TRosterInfo{entry->JID(),      entry->Name(),      entry->Status(),
                                   entry->Resource(), entry->Presence(), entry->Subscribe(),
                                   entry->Blocked(),  entry->Data()};
      }
      looked = true;
    });
    EXPECT_TRUE(host.PumpUntil([&] { return looked.load(); }));
    return looked ? info : std::nullopt;
  }

  common::testing::TTempFolder temp{"qev_community_"};
  CommunityService service;
  platform::RealClock clock;
};

// What the client makes of a "get" reply: its package text (lines joined), data and record.
struct Parsed {
  client::TGetReply Reply;
  std::u16string PackageText;
};
Parsed Parse(const std::string& reply) {
  Parsed parsed{client::ParseGetReply(common::Utf8ToUtf16(reply)), {}};
  for (size_t i = 0; i < parsed.Reply.PackageLines.size(); ++i) {
    parsed.PackageText += (i == 0 ? u"" : u"\r\n") + parsed.Reply.PackageLines[i];
  }
  return parsed;
}

TEST_F(CommunityServiceTest, AFirstSignInGetsAKeyThatTheNextSignInUses) {
  {
    Host host;
    std::unique_ptr<TRequest> first = SignedIn(host, Carol);
    EXPECT_EQ(first->CurrentLogin(), client::GuestAccount);
    EXPECT_EQ(first->CurrentResource(), Carol);
    first->Stop();
  }
  const uint32_t key = service.User(Carol)->Key;
  EXPECT_GE(key, FirstServiceKey);
  EXPECT_EQ(client::ReadAuthKey(KeyFolder("client"), Carol, 0), key);

  // The same client again: the saved key signs it in as its own account, and its main window's
  // data now names it.
  Host host;
  std::unique_ptr<TRequest> again = Client(host);
  again->Login(Carol, 0, "");
  ASSERT_TRUE(host.PumpUntil([&] { return again->SessionReady(); }));
  EXPECT_EQ(again->CurrentLogin(), Carol);
  EXPECT_TRUE(again->IsAuthorized());
  EXPECT_EQ(service.User(Carol)->Key, key) << "a signed-in user keeps its key";
  ASSERT_FALSE(host.seen.empty());
  EXPECT_NE(host.seen.front().find("$ni$=Carol"), std::string::npos) << host.seen.front();
  again->Stop();
}

// The service with the code step, phoning the codes of a list in turn.
CommunitySetup CodeStepSetup() {
  CommunitySetup setup = Table();
  setup.ConfirmationCode = [codes = std::vector<std::string>{"5555", "0042"},
                            next = size_t{0}](const std::string&) mutable {
    return codes[std::min(next++, codes.size() - 1)];
  };
  return setup;
}

class CodeStepTest : public CommunityServiceTest {
protected:
  CodeStepTest() : CommunityServiceTest(CodeStepSetup()) {}
  // The client keeps the number it signed in with last beyond any one session.
  struct ClientHost : Host {
    std::string LastLogin() override { return Number; }
  };
  static constexpr const char* Number = "79005551234"; // not in the table
};

// A number the service does not know, through the steps the client takes: the keyless session
// is phoned a code; the guest without a number (the client's reconnect) is refused, and the
// client asks for the code of its last number; a wrong code is refused, and the client, signing
// in keyless again, is phoned a new one and asks for it saying the code was wrong; the new code,
// sent as a number ("0042" as 42), signs the number in and earns it a key of its own, which signs
// it in from then on.
TEST_F(CodeStepTest, ANewNumberIsPhonedACodeAndTheCodeEarnsItsKey) {
  ClientHost host;
  std::unique_ptr<TRequest> keyless = Client(host);
  keyless->Login(Number, 0, "");
  ASSERT_TRUE(host.PumpUntil([&] { return keyless->SessionReady(); })) << service.Prosody().Output();
  EXPECT_EQ(keyless->CurrentLogin(), client::GuestAccount);
  EXPECT_EQ(service.CodesSent(), (std::vector<SentCode>{{Number, "5555"}}));
  keyless->Stop();

  std::unique_ptr<TRequest> guest = Client(host);
  guest->Login(std::string(client::GuestAccount), 0, "");
  const std::string codeStep = "window login confirmation_code_info " + std::string(Number);
  EXPECT_TRUE(host.PumpUntil([&] { return !host.seen.empty() && host.seen.back() == codeStep; }))
      << ::testing::PrintToString(host.seen);
  EXPECT_FALSE(guest->SessionReady());
  guest->Stop();

  // The keyless session after the wrong code is never ready: it only earns the new code, and the
  // code step comes back saying the code was wrong.
  std::unique_ptr<TRequest> wrong = Client(host);
  wrong->Login(Number, 1234, "");
  const std::string wrongStep =
      "window login error_confirmation_code_incorrect " + std::string(Number);
  EXPECT_TRUE(host.PumpUntil([&] { return !host.seen.empty() && host.seen.back() == wrongStep; }))
      << ::testing::PrintToString(host.seen);
  EXPECT_FALSE(wrong->SessionReady());
  EXPECT_EQ(wrong->CurrentLogin(), client::GuestAccount) << "the wrong code signed nobody in";
  EXPECT_EQ(service.CodesSent(), (std::vector<SentCode>{{Number, "5555"}, {Number, "0042"}}));
  EXPECT_FALSE(service.User(Number).has_value());
  wrong->Stop();

  std::unique_ptr<TRequest> coded = Client(host);
  coded->Login(Number, 42, "");
  ASSERT_TRUE(host.PumpUntil([&] { return coded->SessionReady(); }));
  EXPECT_EQ(coded->CurrentLogin(), Number);
  const std::optional<ServiceUser> user = service.User(Number);
  ASSERT_TRUE(user.has_value());
  EXPECT_GE(user->Key, FirstServiceKey);
  EXPECT_EQ(client::ReadAuthKey(KeyFolder("client"), Number, 0), user->Key);
  coded->Stop();

  // The code is spent; the key signs the number in.
  std::unique_ptr<TRequest> keyed = Client(host);
  keyed->Login(Number, 0, "");
  ASSERT_TRUE(host.PumpUntil([&] { return keyed->SessionReady(); }));
  EXPECT_EQ(keyed->CurrentLogin(), Number);
  EXPECT_EQ(keyed->KeyNumber(), user->Key);
  EXPECT_EQ(service.CodesSent().size(), 2u);
  keyed->Stop();
}

TEST_F(CommunityServiceTest, TheMainPackageComesUntilTheClientHoldsItsDigest) {
  Host host;
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);
  ASSERT_FALSE(host.seen.empty());
  ASSERT_TRUE(host.seen.front().starts_with("first ")) << host.seen.front();
  Parsed first = Parse(host.seen.front().substr(6));
  ASSERT_TRUE(first.Reply.HasPackage);
  // The session took its own lines; the interface's data and the package are left.
  // (The user's record, "$ud$", is one of the session's own lines.)
  EXPECT_EQ(first.Reply.Data, u"$ni$=Alice\r\n$sn$=main\r\nlogin=79001234567\r\n"
                              u"dialog=profile|Your profile\r\n"
                              u"dialog=about|About the community\r\n"
                              u"room=The meeting room, a new one|rcha|meeting\r\n"
                              u"room=Chess, a new game|rgam|chess\r\n"
                              u"room=Chess against the computer|rgam|chess|offline\r\n"
                              u"room=Match, a new card game|rgam|match\r\n"
                              u"room=Thirty, a new dice game|rgam|thirty\r\n"
                              u"room=The tally, a new one|rcus|tally\r\n"
                              u"room=Raised hands, a new room|ruse|hands");
  client::TTextManager store;
  client::UnpackPackageText(first.Reply.PackageLines, store);
  store.fDataPrefix = false;
  for (const char16_t* file : {u"main.pas", u"main.ini", u"lng"}) {
    EXPECT_TRUE(store.Exists(file)) << common::Utf16ToUtf8(file);
  }
  const std::string digest = common::Utf16ToUtf8(client::PackageDigest(first.PackageText));
  EXPECT_EQ(digest, service.Packages().at("mwnd/main").Digest);

  // With the digest the client computed, only the data comes; with another, the package again.
  struct Case {
    std::string digest;
    bool package;
  };
  for (const Case& c : {Case{digest, false}, Case{std::string(40, '0'), true}, Case{"", true}}) {
    SCOPED_TRACE(c.digest);
    auto [status, reply] = Ask(host, *session, "mwnd/main", "get", {}, c.digest);
    ASSERT_EQ(status, client::rsSuccess);
    Parsed again = Parse(reply);
    EXPECT_EQ(again.Reply.HasPackage, c.package);
    EXPECT_EQ(again.Reply.Data, first.Reply.Data);
    if (c.package) {
      EXPECT_EQ(again.PackageText, first.PackageText);
    }
  }
  EXPECT_EQ(service.RequestCount("mwnd/main", "get"), 4);
  session->Stop();
}

// Fetches a file of the service's HTTPS server, trusting only the service's authority.
std::string Download(const CommunityService& service, const std::string& url) {
  const std::string prefix = "https://localhost:" + std::to_string(service.HttpsPort()) + "/";
  if (!url.starts_with(prefix)) {
    return "bad address " + url;
  }
  std::unique_ptr<platform::ByteTransport> socket =
      platform::CreateTlsTransport(platform::TlsOptions{service.CaPem()});
  if (!socket->Connect("127.0.0.1", service.HttpsPort(), std::chrono::seconds(2)).empty() ||
      !socket->StartTls("localhost").empty() ||
      !socket->Write("GET /" + url.substr(prefix.size()) +
                     " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
           .empty()) {
    return "no connection";
  }
  std::string response;
  for (int waits = 0; waits < 500; ++waits) {
    socket->WaitReadable(std::chrono::milliseconds(20));
    if (socket->Read(response) == platform::TransportRead::Closed) {
      break;
    }
  }
  size_t body = response.find("\r\n\r\n");
  return response.starts_with("HTTP/1.1 200") && body != std::string::npos
             ? response.substr(body + 4)
             : "failed: " + response.substr(0, 40);
}

TEST_F(CommunityServiceTest, DialogsBringTheirDataAndTheirContentUntilItIsInstalled) {
  Host host;
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);

  // The profile's data is the asking user's.
  auto [status, profile] = Ask(host, *session, "dlgs/profile", "get", {"5"});
  ASSERT_EQ(status, client::rsSuccess);
  EXPECT_EQ(Parse(profile).Reply.Data, u"nickname=Alice\r\nrating=1500\r\nnumber=79001234567");

  // Its script's own request goes to the handler the test gave; one without a handler fails.
  service.Handle("dlgs/profile setnick", [](const ServiceRequest& request) {
    return "saved " + request.Params.at(0) + " for " + request.Login;
  });
  EXPECT_EQ(Ask(host, *session, "dlgs/profile", "setnick", {"Alicia"}),
            std::make_pair(client::rsSuccess, std::string("saved Alicia for 79001234567")));
  // A double quote travels as the client writes it in a parameter, and arrives as a quote.
  EXPECT_EQ(Ask(host, *session, "dlgs/profile", "setnick", {"&#34;Al&#34; &#34;"}),
            std::make_pair(client::rsSuccess, std::string("saved \"Al\" \" for 79001234567")));
  EXPECT_EQ(Ask(host, *session, "dlgs/profile", "unknown").first, client::rsFail);
  EXPECT_EQ(Ask(host, *session, "dlgs/nothing", "get").first, client::rsFail);

  // The content archive is announced, downloads from the service's HTTPS server, and installs
  // as the client installs it; after that it is no longer announced.
  auto [aboutStatus, about] = Ask(host, *session, "dlgs/about", "get");
  ASSERT_EQ(aboutStatus, client::rsSuccess);
  client::THSH record = Parse(about).Reply.Record;
  ASSERT_TRUE(client::ArchiveDue(record)) << about;
  const std::filesystem::path archive = temp.Path() / "about.zip";
  std::ofstream(archive, std::ios::binary) << Download(service, record.url);
  EXPECT_EQ(client::VerifyArchive(archive, record), "");
  EXPECT_EQ(client::InstallContentArchive(archive, DataFolder("client") / "content", u"dlgs_about",
                                          record, [](int) {}),
            "");
  EXPECT_TRUE(std::filesystem::exists(DataFolder("client") / "content" / "dlgs_about" / "text" /
                                      "welcome.txt"));
  auto [againStatus, again] = Ask(host, *session, "dlgs/about", "get");
  ASSERT_EQ(againStatus, client::rsSuccess);
  EXPECT_FALSE(client::ArchiveDue(Parse(again).Reply.Record)) << again;
  session->Stop();
}

TEST_F(CommunityServiceTest, FriendRequestsChangeRostersAndBlockingListsInProsody) {
  Host host;
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);
  const std::string bob = std::string(Bob) + "@localhost";
  const std::string carol = std::string(Carol) + "@localhost";
  auto rosterOf = [&](const std::string& number) {
    std::optional<ServerUserView> view = service.ServerSide(number);
    EXPECT_TRUE(view.has_value());
    return view ? view->Roster : std::vector<ServerRosterItem>{};
  };
  auto blockedBy = [&](const std::string& number) {
    std::optional<ServerUserView> view = service.ServerSide(number);
    return view ? view->Blocked : std::vector<std::string>{"no answer"};
  };
  // The table's friendship is in both rosters from the start.
  EXPECT_EQ(rosterOf(Alice), (std::vector<ServerRosterItem>{{bob, "Bobby", "both"}}));
  EXPECT_EQ(rosterOf(Bob), (std::vector<ServerRosterItem>{
                               {std::string(Alice) + "@localhost", "Alice", "both"}}));

  struct Case {
    const char* request;
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"afriend", "Carol", "ok/7003/" + carol + "/Carol"},
      {"afriend", "Carol", "err:already_friends"},
      {"afriend", "carol", "err:user_not_found"}, // names are compared with case
      {"afriend", "Alice", "err:user_is_yourself"},
      {"rfriend", "Bobby", "ok/7002/" + bob},
      {"rfriend", "Bobby", "err:not_friends"},
      {"bfriend", "Bobby", "ok/" + bob + "/7002"},
      {"bfriend", "Bobby", "err:already_blocked"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(host, *session, "mwnd/main", c.request, {c.name}),
              std::make_pair(client::rsSuccess, c.reply))
        << c.request << " " << c.name;
  }
  EXPECT_EQ(rosterOf(Alice), (std::vector<ServerRosterItem>{{carol, "Carol", "both"}}));
  EXPECT_EQ(rosterOf(Carol), (std::vector<ServerRosterItem>{
                                 {std::string(Alice) + "@localhost", "Alice", "both"}}));
  EXPECT_TRUE(rosterOf(Bob).empty());
  EXPECT_EQ(blockedBy(Alice), std::vector<std::string>{bob});
  // The session heard the changes as Prosody pushed them.
  std::optional<client::TRosterInfo> added = Contact(host, *session, Carol);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->Name, "Carol");
  EXPECT_EQ(added->Subscribe, client::csBoth);
  std::optional<client::TRosterInfo> blocked = Contact(host, *session, Bob);
  ASSERT_TRUE(blocked.has_value()) << "the blocking list names it";
  EXPECT_TRUE(blocked->Blocked);
  EXPECT_NE(blocked->Subscribe, client::csBoth);

  EXPECT_EQ(Ask(host, *session, "mwnd/main", "ufriend", {"Bobby"}),
            std::make_pair(client::rsSuccess, "ok/" + bob + "/7002"));
  EXPECT_TRUE(blockedBy(Alice).empty());
  blocked = Contact(host, *session, Bob);
  EXPECT_FALSE(blocked && blocked->Blocked);
  EXPECT_EQ(Ask(host, *session, "mwnd/main", "ufriend", {"Bobby"}).second, "err:not_blocked");
  session->Stop();
}

// The client hides a roster entry whose name its nickname rule refuses: the service hands out
// no such name, neither from its table nor from a user added while it runs.
TEST_F(CommunityServiceTest, ANicknameTheClientWouldHideIsRefused) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"Bob", "too_short#nickname"},
      {"", "too_short#nickname"},
      {"-Dora", "simbol_begin#nickname"},
      {"Dora2", "nickname_request#nickname"},
      {"Do  ra", "too_many_whitespaces#nickname"}};
  for (const auto& [nickname, why] : refused) {
    CommunitySetup setup = Table();
    setup.Users[1].Nickname = nickname;
    CommunityService refusing(std::move(setup));
    EXPECT_NE(refusing.Error().find("\"" + nickname + "\" of " + std::string(Bob)),
              std::string::npos)
        << refusing.Error();
    EXPECT_NE(refusing.Error().find(why), std::string::npos) << refusing.Error();

    ServiceUser dora{"79001112233", 0, 7009, nickname, 1, 1000, {}, {}, {}};
    EXPECT_FALSE(service.AddUser(dora)) << nickname;
    EXPECT_FALSE(service.User(dora.Number).has_value()) << nickname;
    ServiceUser bob = *service.User(Bob);
    bob.Nickname = nickname;
    EXPECT_FALSE(service.AddUser(bob)) << nickname;
    EXPECT_EQ(service.User(Bob)->Nickname, "Bobby");
  }
  EXPECT_TRUE(service.AddUser(ServiceUser{"79001112233", 0, 7009, "Dora", 1, 1000, {}, {}, {}}));
  EXPECT_EQ(service.User("79001112233")->Nickname, "Dora");
}

TEST_F(CommunityServiceTest, PushesOnCommandReachTheSessionsPushHandlerInOrder) {
  Host host;
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);
  const size_t before = host.seen.size();
  const std::vector<std::string> pushes = {
      "ratingchanged\r1\r2\r3", "notification/<b>&'quoted'", "userratingchanged"};
  ASSERT_TRUE(service.Push(Alice, pushes));
  ASSERT_TRUE(host.PumpUntil([&] { return host.seen.size() >= before + pushes.size(); }))
      << ::testing::PrintToString(host.seen);
  std::vector<std::string> heard(host.seen.begin() + static_cast<std::ptrdiff_t>(before),
                                 host.seen.end());
  std::vector<std::string> wanted;
  for (const std::string& push : pushes) {
    wanted.push_back("push localhost " + push);
  }
  // XML carries a line break as LF: the session reads CR and LF alike.
  for (std::string& line : heard) {
    std::replace(line.begin(), line.end(), '\r', '\n');
  }
  for (std::string& line : wanted) {
    std::replace(line.begin(), line.end(), '\r', '\n');
  }
  EXPECT_EQ(heard, wanted);
  session->Stop();
}

TEST_F(CommunityServiceTest, AWatchingFriendSeesThePresenceComeAndGo) {
  Host bobHost;
  std::unique_ptr<TRequest> bob = SignedIn(bobHost, Bob, "bob");
  std::optional<client::TRosterInfo> alice = Contact(bobHost, *bob, Alice);
  ASSERT_TRUE(alice.has_value());
  EXPECT_EQ(alice->Presence, client::psOffline);

  Host aliceHost;
  std::unique_ptr<TRequest> session = SignedIn(aliceHost, Alice, "alice");
  client::TXMPPPresence seen = client::psOffline;
  ASSERT_TRUE(bobHost.PumpUntil([&] {
    aliceHost.ProcessPending();
    std::optional<client::TRosterInfo> now = Contact(bobHost, *bob, Alice);
    seen = now ? now->Presence : client::psOffline;
    return seen != client::psOffline;
  }));
  EXPECT_EQ(seen, client::psChat);
  session->Stop();
  ASSERT_TRUE(bobHost.PumpUntil([&] {
    std::optional<client::TRosterInfo> now = Contact(bobHost, *bob, Alice);
    return now && now->Presence == client::psOffline;
  }));
  bob->Stop();
}

// The rooms make the thread they run on the UI thread of the client's process-wide state; a
// client in the same process as a service that hosts no room keeps its own. The client once lost
// it now and then, and its session never came online.
// Prosody stops and starts again: the service's component connects again on its own, and the
// client, back online on its own back-off, is answered as before. It used to get "Component
// unavailable" from the server for every request after the restart. The client is back before
// the component here: the server bounces its sign-in's first request, which goes again until the
// service answers it (the session once stayed online and never ready).
TEST_F(CommunityServiceTest, TheServiceOutlivesARestartOfItsServer) {
  Host host;
  // The server's stop ends the stream with an error, after which the session signs in again with
  // the key it saved, as the client keeps it.
  ASSERT_TRUE(client::SaveAuthKey(KeyFolder("client"), Alice, 0,
                                  std::to_string(service.User(Alice)->Key)));
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);
  ASSERT_EQ(Ask(host, *session, "dlgs/profile", "get", {"5"}).first, client::rsSuccess);
  ASSERT_EQ(service.ComponentAccepts(), 1);
  service.HoldComponentReconnects(true);
  ASSERT_TRUE(service.Prosody().Restart()) << service.Prosody().Error();
  ASSERT_TRUE(host.PumpUntil([&] { return session->FirstRequestResends() >= 1; }))
      << service.Prosody().Output() << ::testing::PrintToString(host.seen);
  EXPECT_FALSE(session->SessionReady());
  EXPECT_EQ(service.ComponentAccepts(), 1);
  service.HoldComponentReconnects(false);
  EXPECT_TRUE(host.PumpUntil([&] { return service.ComponentAccepts() == 2; }));
  EXPECT_TRUE(host.PumpUntil([&] { return session->SessionReady(); }))
      << service.Prosody().Output() << ::testing::PrintToString(host.seen);
  const auto answer = Ask(host, *session, "dlgs/profile", "get", {"5"});
  EXPECT_EQ(answer.first, client::rsSuccess) << answer.second;
  session->Stop();
}

// Any user may send the component an answer with the id of one of its admin requests. A forger
// whose answer comes before the server's, from a user's address, saying the opposite (a module of
// the test's own answers each admin request first), changes nothing: the component takes only
// the server's own answers. The table's rosters were set (the forger refused them), the
// server's side reads as the server has it (the forger made up a friend and a session), and a
// cut-off of a user who is not signed in fails (the forger said it took).
class ForgedAdminAnswersTest : public CommunityServiceTest {
protected:
  ForgedAdminAnswersTest() : CommunityServiceTest(WithForger()) {}
  static CommunitySetup WithForger() {
    CommunitySetup setup = Table();
    setup.ProsodyModules = {std::filesystem::path(QEV_TEST_PROSODY_MODULES) / "mod_qevforge.lua"};
    return setup;
  }
};

TEST_F(ForgedAdminAnswersTest, OnlyTheServersOwnAnswersCount) {
  const std::optional<ServerUserView> alice = service.ServerSide(Alice);
  ASSERT_TRUE(alice.has_value());
  EXPECT_EQ(alice->Roster,
            (std::vector<ServerRosterItem>{{std::string(Bob) + "@localhost", "Bobby", "both"}}));
  EXPECT_TRUE(alice->Sessions.empty());
  EXPECT_FALSE(service.CutOff(Carol));
  // Prosody's own answer to a change it takes still counts.
  Host host;
  std::unique_ptr<TRequest> session = SignedIn(host, Alice);
  EXPECT_TRUE(service.CutOff(Alice));
  session->Stop();
}

TEST(CommunityServiceBeside, AClientKeepsItsUiWhenTheServiceHostsNoRoom) {
  platform::ui::UiRuntime clientUi;
  struct Restore {
    platform::ui::UiRuntime* before;
    ~Restore() { client::GlobalsSetup().Ui = before; }
  } restore{client::GlobalsSetup().Ui};
  client::GlobalsSetup().Ui = &clientUi;
  {
    CommunityService service(Table());
    ASSERT_EQ(service.Error(), "");
    // A round trip through Prosody and the component's thread.
    EXPECT_TRUE(service.ServerSide(Alice).has_value());
  }
  EXPECT_EQ(client::GlobalsSetup().Ui, &clientUi);
  EXPECT_TRUE(clientUi.OnUiThread());
}

} // namespace
} // namespace qev::sim
