// The client's own XMPP client: one connection to the community service that negotiates the
// stream (STARTTLS with TLS 1.2, SASL PLAIN, bind, session), discovers features, loads the
// blocking list and the roster, sends presence, keeps alive with pings, and carries every
// request, reply and push as IQs of the service's namespace "urn:xmpp:reqts".
//
// Threads: the session thread creates, connects, reads and frees it and receives its events.
// The sending operations may also be called from another thread: stanza writes go through one
// writer lock, which is never held while an event runs.
#pragma once

#include "client/services/xmpp.message.h"
#include "client/services/xmpp.reader.h"
#include "client/services/xmpp.roster.h"
#include "client/services/xmpp.types.h"
#include "platform/clock.h"
#include "platform/tls_transport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace qev::client {

// The built-in XMPP domain of the service; tests replace it through TXmpp::Host.
inline constexpr std::string_view ServiceDomain = "qevar.example";
inline constexpr std::string_view ReqtsNamespace = "urn:xmpp:reqts";

// The error code of a sign-in that broke the trust rules, with its reason as the text: the
// server offered no TLS ("encryption-required"), the TLS handshake or the certificate was
// refused (the transport's reason), or the server claimed a sign-in the client had not made over
// TLS ("unexpected-success"). Nothing of such a server is believed.
inline constexpr int UntrustedServerError = 6;
inline constexpr std::string_view UnexpectedSuccess = "unexpected-success";

// What the session thread hears from its connection. Every event runs on the thread that read
// the stanza (or made the failing call), with no lock of the connection held.
class TXmppEvents : public TRosterEvents {
public:
  virtual void OnError(int /*code*/, const std::string& /*text*/) {}
  virtual void OnLogin() {}
  virtual void OnLogout(bool /*autoAuthorize*/) {}
  virtual void OnReadyState(TXMPPReadyState /*state*/) {}
  virtual void OnRosterLoaded() {}
  virtual void OnReadyAuthd() {}
  virtual void OnReqOn(const std::string& /*id*/, const std::string& /*from*/,
                       const std::string& /*msg*/, const std::string& /*type*/) {}
  // The service's address answered the request of `id` with an error (its component gone, the
  // service unavailable): no reply of the service's will come for it.
  virtual void OnReqFailed(const std::string& /*id*/) {}
  // A chat message from another account (ReadChatMessage): who it is from is for the listener to
  // judge.
  virtual void OnMessage(const TXmppMessage& /*message*/) {}
  void RosterInsert(TRoster&) override {}
  void RosterChange(TRoster&, TXMPPRosterChangeType) override {}
  void RosterDelete(TRoster&) override {}
};

// Escapes the five markup characters, for attribute values and texts alike.
std::string XmlEscape(std::string_view text);

struct TXmppSetup {
  TXmppEvents* Events = nullptr;
  const platform::Clock* Clock = nullptr;
  // Makes the transport of each connection attempt (and of the warm-up connect).
  std::function<std::unique_ptr<platform::ByteTransport>()> MakeTransport;
  // The client language's text of a key ("_app_error_xml_data"); the key itself when unset.
  std::function<std::string(std::string_view)> Translate;
  // Seeds the random first cluster letter.
  unsigned ClusterSeed = 0;
};

class TXmpp {
public:
  explicit TXmpp(TXmppSetup setup);
  ~TXmpp();
  TXmpp(const TXmpp&) = delete;
  TXmpp& operator=(const TXmpp&) = delete;

  // Identity, set by the sign-in before Login.
  std::string JabberID;
  std::string Password;
  std::string Resource = "lib";
  std::string Host{ServiceDomain};
  std::string Port = "4333";
  std::string IP;

  void Login();
  void Logout(bool withoutChangePresence);
  // The user leaves for good (the client closes): when authenticated, the unavailable presence
  // and the stream end are written, from any thread, so that friends and the service hear the
  // user go at once rather than when the connection's loss is noticed. The socket stays for the
  // session's own end.
  void SignOff();
  void Terminate();
  // Reads and handles what has arrived; true when something was parsed.
  bool CheckReply();
  // Waits until the connection has something to read, at most `timeout`.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Ends a WaitReadable early; callable from any thread.
  void InterruptWait();
  // The connection vanished without the server closing the stream (a failed write, say).
  void Disconnected() { DoDisconnected(); }
  void PeriodicallyPerform();
  void switchCluster();
  void SetPresence(TXMPPPresence presence, std::string_view status, std::string_view nickname);
  uint64_t GetRequest(std::string_view data);
  bool reloadRosterList();
  bool FriendPresenceProbe(std::string_view jid);
  void blockRoster(std::string_view jid);
  void unblockRoster(std::string_view jid);
  // A chat message to another account, ids "msg" and five digits; false when not signed in or
  // the write failed.
  bool SendChatMessage(std::string_view jid, std::string_view body);
  void SendPing();
  TRoster* FindRoster(std::string_view jid, bool createIfNotExists);
  void ResetSession();
  // Cuts and handles received text (what CheckReply feeds; tests feed it directly).
  void ParseBuffer(std::string_view data);

  bool Connected() const;
  TXMPPReadyState ReadyState() const { return fReadyState; }
  TXMPPPresence Presence() const { return fPresence; }
  bool Authenticated() const { return FAuthd; }
  bool SessionEstablished() const { return FSessAuth; }
  bool WaitResponde() const { return fWaitResponde; }
  void SetWaitResponde(bool waiting) { fWaitResponde = waiting; }
  std::string Cluster() const { return std::string(1, fCluster.load()); }
  int NumSwitchCluster() const { return fNumSwitchCluster; }
  TRosterList& RosterList() { return *fRosterList; }
  const std::string& SessionID() const { return FSessID; }
  const std::string& CurrentServer() const { return FCurServer; }
  const std::string& BoundJID() const { return FJID; }
  const std::string& Conference() const { return FConference; }
  std::string LastPing() const;
  bool PingFeature() const { return FTimer; }
  std::string GetServerHost() const { return IP.empty() ? Cluster() + "." + Host : IP; }
  // The service's own address: its domain, with or without a resource. Only it answers requests
  // and pushes.
  bool FromService(std::string_view from) const;

private:
  class Sink;
  void CreateSocket();
  void FreeSocket();
  void DoConnected();
  void DoDisconnected();
  void SetReadyState(TXMPPReadyState state, bool raiseEvent);
  void DoError(int code, const std::string& text);
  std::string NextID();
  // Writes one stanza (UTF-8 and CR LF) under the writer lock; false when it failed.
  bool SendStanza(std::string_view stanza);
  void OpenStream(std::string_view to, bool withDeclaration);
  void ParseElement(TStreamUnitKind kind, std::string_view text);
  void DispatchNode(const pugi::xml_node& node);
  void HandleFeatures(const pugi::xml_node& node);
  void HandleProceed(const pugi::xml_node& node);
  void HandleSuccess();
  void HandleFailure(const pugi::xml_node& node);
  void AuthPlain();
  void HandleIQ(const pugi::xml_node& node);
  void HandleSessionStep(const pugi::xml_node& node, const std::string& id,
                         const std::string& type);
  void HandleRequestIQ(const pugi::xml_node& node, const pugi::xml_node& reqts,
                       const std::string& id, const std::string& type);
  // Roster and blocking stanzas come from the account itself (no sender, or its own address)
  // or from its server.
  bool FromOwnAccount(std::string_view from) const;
  void HandleQuery(const pugi::xml_node& iq, const pugi::xml_node& query);
  void HandlePresence(const pugi::xml_node& node);
  void HandleMessage(const pugi::xml_node& node);
  void ParseRosterItems(const pugi::xml_node& parent, int blocked);
  void RequestRosterOnce();
  void SendDisco(std::string_view to, std::string_view xmlns);
  void EncryptionRequired();
  // Reports the broken trust rule and ends the connection (unless the report ended it).
  void Untrusted(const std::string& reason);

  TXmppSetup fSetup;
  std::unique_ptr<platform::ByteTransport> FSocket;
  std::atomic<bool> fTerminated{false};
  bool fRosterRequested = false;
  // The sign-in's own steps in this stream: what the client asked for, so that only the answers
  // to it count.
  bool fStartTlsSent = false;
  bool fAuthSent = false;
  std::string fBindId;
  std::string fSessionId;
  bool fForeignLogged = false;
  std::atomic<bool> fWaitResponde{false};
  mutable std::mutex fPingLock;
  std::string fLastPing;
  bool FTimer = false;
  std::atomic<char> fCluster{0}; // read by the UI thread (GetCluster)
  int fNumSwitchCluster = 0;
  std::atomic<bool> FAuthd{false};
  bool FSessAuth = false;
  bool fTlsActive = false;
  std::atomic<bool> FPresenceSet{false};
  std::string FCurServer;
  std::string FSessID;
  std::string FJID;
  std::string FConference;
  // Stanza ids are unique for the life of the connection object (the session thread's), not only
  // within a stream: a late reply of a lost stream can only find its own request.
  std::atomic<uint64_t> FMYID{0};
  std::atomic<uint32_t> FMSGID{0};
  std::atomic<TXMPPReadyState> fReadyState{rsOffline};
  std::atomic<TXMPPPresence> fPresence{psOffline};
  std::unique_ptr<TRosterList> fRosterList;
  TStanzaReader fReader;
  std::mutex fWriteLock;  // one stanza at a time; taken before fSocketLock
  std::mutex fSocketLock; // the socket's replacement, against InterruptWait of another thread
  unsigned fRandom;
};

} // namespace qev::client
