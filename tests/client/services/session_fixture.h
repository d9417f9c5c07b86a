// A session driven pass by pass in virtual time against a server played in memory: the UI
// thread is the test's own, waits move virtual time, and the server answers what the client wrote.
#pragma once

#include "client/services/request.thread.h"
#include "client/services/userinfo.h"
#include "common/utf.h"
#include "tests/client/services/friend_host_stub.h"
#include "tests/client/services/seen_host.h"
#include "tests/client/services/xmpp_transport_stub.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace qev::client::testing {

using namespace std::chrono_literals;

// The UI thread is the test's own: synchronous calls run at once.
struct UiHost : SeenHost<FriendHostSide<TSessionHost>> {
  std::string firstPath = "mwnd/main";
  // A test puts in beforeNextSync what should happen in between. The hook is emptied before it
  // runs, so it fires for one call only, and a hook that itself synchronizes does not start itself
  // again.
  void Synchronize(const std::function<void()>& call) override {
    // What the UI thread did before it came to this call (a window closing, say).
    if (std::function<void()> before = std::exchange(beforeNextSync, nullptr))
      before();
    call();
  }
  std::function<void()> beforeNextSync;
  std::string FirstRequestPath() override { return firstPath; }
  std::vector<std::string> FirstRequestParams() override { return {"device", "win32", "1.1.0.2"}; }
  std::string FirstRequestValidator() override { return firstValidator; }
  // The record is kept even when recordReadable is false, so a test can refuse a record and still
  // see what arrived.
  bool UserRecord(const std::string& record) override {
    records.push_back(record);
    return recordReadable;
  }
  // The first reply brings the user's record, and with it the role the session reset took.
  void FirstReply(const std::string& reply) override {
    // This override replaces the one in SeenHost, so it has to write the same entry itself.
    seen.push_back("first " + reply);
    role = ROLE_USER;
  }
  // Counted apart from `seen`, so going offline adds no entry to the recorded order.
  void SessionOffline() override { ++offlines; }
  bool ClientClosing() override { return closing; }
  bool MainWindowClosing() override { return windowClosing; }
  bool CacheFixed() override { return cacheFixed; }
  std::string LastLogin() override { return lastLogin; }
  std::string lastLogin;
  bool closing = false;
  bool windowClosing = false;
  bool cacheFixed = false;
  int offlines = 0;
  std::string firstValidator;
  std::vector<std::string> records;
  bool recordReadable = true;
};

// Waits move virtual time; the ones that are not socket polls are recorded.
struct VirtualWaits : TSessionWaits {
  explicit VirtualWaits(platform::ManualClock& clock) : clock(clock) {}
  // The callback is ignored, so a wait is never cut short: the clock moves by the whole of upTo.
  // Recorded values are whole milliseconds, rounded toward zero, so 1500 microseconds is stored as
  // 1.
  void Wait(platform::Duration upTo, bool onSocket, const std::function<bool()>&) override {
    if (!onSocket) {
      waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(upTo).count());
    }
    clock.Advance(upTo);
  }
  platform::ManualClock& clock;
  std::vector<long> waits;
};

// Finds the first double-quoted, all-digit id: id="10000007" gives 10000007, while a single-quoted
// id, one with letters or none at all gives an empty string.
std::string IdOf(const std::string& stanza) {
  std::smatch found;
  return std::regex_search(stanza, found, std::regex("id=\"([0-9]+)\"")) ? found[1].str() : "";
}

class SessionTest : public ::testing::Test {
protected:
  SessionTest() { MakeSession(); }

  // A new session against a fresh server, reached at `hostSetting` (init.host) when given.
  void MakeSession(const std::string& hostSetting = {}) {
    // The old session goes first, while the script its transport was made from is still as it left
    // it. Host, clock, waits, requests and the key folder are not reset, so a second session meets
    // what the first one left there.
    session.reset();
    script = {};
    // Must go back to zero together with the script: an old value of 10 against an emptied Written
    // would leave the first ten lines of the new session unanswered.
    served = 0;
    authed = false;
    TRequestSetup setup;
    setup.Host = &host;
    setup.Clock = &clock;
    setup.Waits = &waits;
    setup.MakeTransport = [this] { return std::make_unique<StubTransport>(script); };
    setup.DeviceNumber = 12;
    setup.DeviceFileNumber = 3;
    setup.HostOverride = hostSetting;
    setup.KeyFolder = keys;
    setup.DataFolder = keyFolder.Path() / "data";
    session = std::make_unique<TRequest>(std::move(setup));
    session->CreateConnection();
  }
  // Ends the session while the whole fixture is alive. Left to member destruction, it would
  // outlive the members declared after it, such as `answer`.
  ~SessionTest() override { session.reset(); }

  // The server's answers to what the client wrote since the last look.
  void Serve() {
    // The index lives in the fixture, so each line is answered once however often Serve is called.
    // The first matching branch wins, so the general iq answer has to stay last.
    for (; served < script.Written.size(); ++served) {
      const std::string& line = script.Written[served];
      std::string id = IdOf(line);
      if (line.starts_with("<?xml")) {
        // Signing in is forgotten here, so a stream restarted after a successful auth must come
        // without the XML declaration, or bind would not be offered.
        authed = false; // a new connection
      } else if (line.starts_with("<stream:stream")) {
        script.Inbound +=
            "<stream:stream from='qevar.example' id='S" + std::to_string(served) + "'>";
        // The offer follows the state: the first header gets starttls, the one after TLS gets
        // empty features, and the one after auth gets bind. offerNoTls overrides all of these with
        // an empty mechanism list.
        script.Inbound +=
            offerNoTls           ? "<stream:features><mechanisms "
                                   "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></stream:features>"
            : !script.TlsStarted ? "<stream:features><starttls "
                                   "xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>"
            : !authed            ? "<stream:features/>"
                                 : "<stream:features><bind "
                                   "xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>";
      } else if (line.starts_with("<starttls")) {
        script.Inbound += "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
      } else if (line.starts_with("<auth")) {
        // refuseAuth is the name of the failure element: "not-authorized" yields <not-authorized/>
        // inside the failure, and an empty string accepts the sign-in.
        authed = refuseAuth.empty();
        script.Inbound += authed ? "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                                 : "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><" +
                                       refuseAuth + "/></failure>";
      } else if (line.find("<bind") != std::string::npos) {
        script.Inbound += "<iq type='result' id='" + id +
                          "'><bind><jid>me@qevar.example/lib</jid>"
                          "</bind></iq>";
      } else if (line.find("disco#info") != std::string::npos) {
        script.Inbound += "<iq type='result' from='qevar.example' id='" + id +
                          "'><query xmlns='http://jabber.org/protocol/disco#info'>"
                          "<feature var='urn:xmpp:ping'/></query></iq>";
      } else if (line.find("jabber:iq:roster") != std::string::npos) {
        script.Inbound += "<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'>" +
                          rosterItems + "</query></iq>";
      } else if (line.find("<reqts") != std::string::npos) {
        // Recorded before the answer is chosen, so requests left without a reply are listed too.
        // An empty reply, or no `answer` function, keeps the server silent. The reply goes into
        // the stanza unescaped, so it must be valid XML content.
        requests.push_back(line);
        if (answer) {
          std::string reply = answer(line);
          if (!reply.empty()) {
            script.Inbound += "<iq type='result' from='qevar.example' id='" + id +
                              "'><reqts xmlns='urn:xmpp:reqts'>" + reply + "</reqts></iq>";
          }
        }
      } else if (line.find("<ping") != std::string::npos) {
        // Tested inside the branch, so a ping left unanswered does not fall through to the general
        // iq answer below.
        if (answerPings) {
          script.Inbound += "<iq type='result' id='" + id + "'/>";
        }
      } else if (id.size() == 8 && line.starts_with("<iq")) {
        // Any other iq gets an empty result, but only when its id has exactly eight digits:
        // 10000007 is answered, 7 is not.
        script.Inbound += "<iq type='result' id='" + id + "'/>";
      }
    }
  }

  template <class Done> void RunUntil(Done done, int passes = 200) {
    // The condition is checked before each pass, so one already met costs none. Answers served
    // after a pass are there for the next one. Running out of passes is not reported, so the
    // caller must check the outcome.
    for (int pass = 0; pass < passes && !done(); ++pass) {
      session->RunPass();
      Serve();
    }
  }

  void SignIn() {
    session->Login("+7 900 123-45-67", 5, "");
    RunUntil([&] { return session->SessionReady(); });
    // A failed assertion leaves only SignIn; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(session->SessionReady());
  }

  // Order matters here: `waits` binds to this clock, and `keys` is built from keyFolder, so each
  // must be declared after what it uses.
  platform::ManualClock clock;
  VirtualWaits waits{clock};
  UiHost host;
  TransportScript script;
  common::testing::TTempFolder keyFolder{"qev_session_"};
  std::filesystem::path keys = keyFolder.Path() / "keys";
  // The items of the roster the server gives.
  std::string rosterItems;
  std::unique_ptr<TRequest> session;
  size_t served = 0;
  bool authed = false;
  bool answerPings = true;
  bool offerNoTls = false;
  std::string refuseAuth;
  std::vector<std::string> requests;
  std::function<std::string(const std::string&)> answer = [](const std::string&) {
    return std::string("$ts$=7\rwelcome");
  };
};

} // namespace qev::client::testing
