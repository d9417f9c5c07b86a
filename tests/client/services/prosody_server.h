// The session's side of the tests and benchmarks against a real Prosody on loopback
// (sim/service/community/prosody.h): a session thread for that server, and an external component
// that answers requests. Prosody comes from scripts/install-deps.sh; without it `Error()` says
// so and the caller fails.
#pragma once

#include "client/services/request.thread.h"
#include "sim/service/community/component.h"
#include "sim/service/community/prosody.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace qev::client::testing {

inline constexpr uint32_t ProsodyDevice = sim::ProsodyDevice;

class TestProsody : public sim::ProsodyServer {
public:
  TestProsody() = default;
  explicit TestProsody(sim::ProsodyOptions options) : sim::ProsodyServer(std::move(options)) {}

  // A started session thread for this server, not yet signed in; `port` replaces the server's
  // (a relay in between, say).
  std::unique_ptr<TRequest> Client(TSessionHost& host, platform::Clock& clock,
                                   uint16_t port = 0) const {
    TRequestSetup setup =
        sim::LoopbackSessionSetup(Certificates().CaPem, port != 0 ? port : ClientPort);
    setup.Host = &host;
    setup.Clock = &clock;
    setup.KeyFolder = Folder() / "keys";
    auto session = std::make_unique<TRequest>(std::move(setup));
    session->Start();
    return session;
  }
};

// How the component answers a request (by its request name): the reply text, and whether the
// reply is held back until ReleaseHeld.
struct TComponentAnswer {
  std::string Text;
  bool Hold = false;
};
using TComponentAnswerer = std::function<TComponentAnswer(const std::string& requestName)>;

// The external component: answers every request with "answer:" and the request's path (or as
// its answerer says), and pushes once after its first answer.
class TestComponent {
public:
  TestComponent(uint16_t port, std::string domain, TComponentAnswerer answerer = nullptr)
      : fAnswerer(std::move(answerer)),
        fLink(port, std::move(domain), std::string(sim::ProsodyComponentSecret),
              [this](const std::string& stanza) { Handle(stanza); }) {}

  // Sends the replies held back so far, in the order of their requests.
  void ReleaseHeld() {
    std::lock_guard guard(fHeldLock);
    for (const std::string& stanza : fHeld) {
      fLink.Send(stanza);
    }
    fHeld.clear();
  }

  std::atomic<int> answered{0};
  std::atomic<int> held{0};
  bool Accepted() const { return fLink.Accepted(); }

private:
  void Handle(const std::string& text) {
    if (!text.starts_with("<iq") || text.find("urn:xmpp:reqts") == std::string::npos) {
      return;
    }
    std::smatch path;
    static const std::regex pathPattern("interf(?:\r|\n|&#13;|&#xD;)([a-z]+/[a-z]*)");
    std::regex_search(text, path, pathPattern);
    std::string from = sim::StanzaAttribute(text, "from");
    TComponentAnswer answer{"answer:" + path[1].str()};
    if (fAnswerer) {
      std::smatch name;
      static const std::regex namePattern("win32R(?:\r|\n|&#13;|&#xD;)([A-Za-z0-9_]+)");
      std::regex_search(text, name, namePattern);
      answer = fAnswerer(name[1].str());
    }
    const std::string& domain = fLink.Domain();
    std::string stanza = "<iq type='result' from='" + domain + "' to='" + from + "' id='" +
                         sim::StanzaAttribute(text, "id") + "'><reqts xmlns='urn:xmpp:reqts'>" +
                         answer.Text + "</reqts></iq>";
    if (answer.Hold) {
      std::lock_guard guard(fHeldLock);
      fHeld.push_back(stanza);
      ++held;
      return;
    }
    fLink.Send(stanza);
    if (++answered == 1) {
      fLink.Send("<iq type='set' from='" + domain + "' to='" + from +
                 "' id='push1'><reqts xmlns='urn:xmpp:reqts'>pushed &amp; sent</reqts></iq>");
    }
  }

  TComponentAnswerer fAnswerer;
  std::mutex fHeldLock;
  std::vector<std::string> fHeld;
  sim::ComponentLink fLink; // last: its thread may call Handle until it goes
};

} // namespace qev::client::testing
