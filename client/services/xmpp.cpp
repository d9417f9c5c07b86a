// The XMPP connection: stream negotiation, stanza dispatch and the stanzas the client sends.
#include "client/services/xmpp.h"

#include "client/cross_controls/funcs.system.h"
#include "common/asciicase.h"
#include "common/base64.h"
#include "common/utf.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

namespace qev::client {

namespace {

// Carries one chat session over a byte transport. Bytes read in CheckReply go through fReader to
// Sink, and from there ParseElement and DispatchNode route them to a handler by element name. The
// sign-in is a chain in which replies trigger the next request: stream header, STARTTLS, new
// header, PLAIN authentication, new header, bind, session, discovery, roster. Flags such as
// fTlsActive, fAuthSent, FAuthd and FSessAuth record how far it got, and ResetSession puts them
// back for the next connection. Results leave through fSetup.Events, and outgoing text passes
// through SendStanza.
constexpr std::string_view StreamNamespace = "http://etherx.jabber.org/streams";
constexpr std::string_view TlsNamespace = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr std::string_view SaslNamespace = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr std::string_view GoogleAuthNamespace = "http://www.google.com/talk/protocol/auth";
constexpr std::string_view BindNamespace = "urn:ietf:params:xml:ns:xmpp-bind";
constexpr std::string_view SessionNamespace = "urn:ietf:params:xml:ns:xmpp-session";
constexpr std::string_view DiscoItems = "http://jabber.org/protocol/disco#items";
constexpr std::string_view DiscoInfo = "http://jabber.org/protocol/disco#info";
constexpr std::string_view BlockingNamespace = "urn:xmpp:blocking";
constexpr std::string_view RosterNamespace = "jabber:iq:roster";
constexpr std::string_view PingNamespace = "urn:xmpp:ping";
constexpr std::string_view NickNamespace = "http://jabber.org/protocol/nick";
constexpr uint16_t WarmUpPort = 5222;
constexpr std::chrono::milliseconds WarmUpTimeout{100};
constexpr std::chrono::milliseconds ConnectTimeout{30000};

// The element's name with the stream prefix written as part of the name ("stream_features").
std::string NodeName(const pugi::xml_node& node) {
  std::string name = node.name();
  if (name.starts_with("stream:")) {
    // Index 6 is the colon, so "stream:error" becomes "stream_error", the form DispatchNode
    // compares with.
    name[6] = '_';
  }
  return name;
}

std::string Attr(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

// Finds the first child element whose name matches without regard to case. With no match it
// returns an empty node, which tests as false, so callers can use the result directly as a
// condition.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  std::string wanted = common::LowerAscii(TrimText(name));
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element &&
        common::LowerAscii(TrimText(std::string_view(child.name()))) == wanted) {
      return child;
    }
  }
  return {};
}

std::string Text(const pugi::xml_node& node) {
  return node.text().get();
}

// XMPP names an error condition by an element inside the error, so the first child's name serves
// as the error text; `none` stands in when there is no child element.
std::string FirstChildName(const pugi::xml_node& node, std::string_view none) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) {
      return child.name();
    }
  }
  return std::string(none);
}

} // namespace

// Covers the five characters that XML reserves, so the result fits both in element text and in
// quoted attributes. It works byte by byte, and multi-byte UTF-8 sequences pass through unchanged.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Links the reader to the connection for the length of one Feed call. Parsed counts the units that
// were handled without an exception, which is what CheckReply reports to its caller.
class TXmpp::Sink final : public TStreamSink {
public:
  explicit Sink(TXmpp& owner) : fOwner(owner) {}
  void OnUnit(TStreamUnitKind kind, std::string_view text) override {
    // One failing element is logged and lost; the ones behind it are still handled.
    try {
      fOwner.ParseElement(kind, text);
      ++Parsed;
    } catch (const std::exception& error) {
      WriteLogUtf8(std::string("ParseElement\r") + error.what());
    }
  }
  void OnFault(TStreamFault fault) override {
    // A forbidden declaration costs a log line and nothing more; other faults reach the user as
    // error 2, with the message key itself as text when no translator is set.
    if (fault == TStreamFault::Forbidden) {
      WriteLogUtf8("ParseElement\ra declaration in the stream was dropped");
      return;
    }
    fOwner.DoError(2, fOwner.fSetup.Translate ? fOwner.fSetup.Translate("_app_error_xml_data")
                                              : std::string("_app_error_xml_data"));
  }
  int Parsed = 0;

private:
  TXmpp& fOwner;
};

TXmpp::TXmpp(TXmppSetup setup)
    : fSetup(std::move(setup)),
      fRosterList(std::make_unique<TRosterList>(fSetup.Events, fSetup.Clock)),
      fRandom(fSetup.ClusterSeed) {
  switchCluster();
}

// Logout raises events, and an exception from a handler must not leave a destructor. FreeSocket
// runs afterwards because such an exception may have cut Logout short; it does nothing when the
// socket is already gone.
TXmpp::~TXmpp() {
  try {
    Logout(true);
  } catch (...) {
  }
  FreeSocket();
}

// Turns false as soon as Terminate has set its flag, even while the socket is still open.
bool TXmpp::Connected() const {
  return !fTerminated && FSocket && FSocket->Connected();
}

std::string TXmpp::LastPing() const {
  std::lock_guard guard(fPingLock);
  return fLastPing;
}

void TXmpp::SetReadyState(TXMPPReadyState state, bool raiseEvent) {
  // The state is stored before the event, so a handler that asks for it sees the new one.
  fReadyState = state;
  if (raiseEvent && fSetup.Events != nullptr) {
    fSetup.Events->OnReadyState(state);
  }
}

void TXmpp::DoError(int code, const std::string& text) {
  if (!fTerminated && fSetup.Events != nullptr) {
    fSetup.Events->OnError(code, text);
  }
}

// Forgets what belongs to one stream. FMYID is left alone: ids keep rising across connections, so
// a late reply to an old request cannot match a new one. fRosterRequested is reset in DoConnected
// instead.
void TXmpp::ResetSession() {
  FAuthd = false;
  FSessAuth = false;
  fTlsActive = false;
  fStartTlsSent = false;
  fAuthSent = false;
  fBindId.clear();
  fSessionId.clear();
  fForeignLogged = false;
  FCurServer.clear();
  fReader.Reset();
  FSessID.clear();
  FJID.clear();
  FConference.clear();
  FPresenceSet = false;
  std::lock_guard guard(fPingLock);
  fLastPing.clear();
}

namespace {

// Pads to at least eight digits, so 42 becomes "00000042". The largest 64-bit number has 20
// digits, which fits the buffer with its terminator.
std::string FormatID(uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(number));
  return text;
}

} // namespace

std::string TXmpp::NextID() {
  return FormatID(++FMYID);
}

// The first call picks a cluster from the seed, later calls alternate between 'f' and 's'. With
// seed 0, fRandom becomes 12345, which shifted by 16 gives 0, an even number, so the choice is
// 'f'. The shift is there because the low bits of such a generator repeat quickly.
void TXmpp::switchCluster() {
  ++fNumSwitchCluster;
  if (fCluster == 0) {
    fRandom = fRandom * 1103515245u + 12345u;
    fCluster = (fRandom >> 16) % 2 == 0 ? 'f' : 's';
    return;
  }
  fCluster = fCluster == 'f' ? 's' : 'f';
}

void TXmpp::CreateSocket() {
  if (FSocket || !fSetup.MakeTransport) {
    return;
  }
  // The transport is built before the locks are taken, so other threads wait only for the swap.
  std::unique_ptr<platform::ByteTransport> created = fSetup.MakeTransport();
  // Both locks are needed to replace the socket, and FreeSocket takes them in the same order; the
  // reverse order in one of them could deadlock. A writer holds fWriteLock alone, and a thread
  // that wants to wake the socket holds fSocketLock alone.
  std::lock_guard writing(fWriteLock);
  std::lock_guard swapping(fSocketLock);
  FSocket = std::move(created);
}

void TXmpp::FreeSocket() {
  std::unique_ptr<platform::ByteTransport> freed;
  {
    std::lock_guard writing(fWriteLock);
    std::lock_guard swapping(fSocketLock);
    // Moved out under the locks and closed after their release, so a slow Close holds up nobody
    // who needs them.
    freed = std::move(FSocket);
  }
  if (freed) {
    freed->Close();
  }
}

void TXmpp::InterruptWait() {
  // fWriteLock is left out on purpose: a write in progress holds it, and the wake-up must not wait
  // for that write.
  std::lock_guard swapping(fSocketLock);
  if (FSocket) {
    FSocket->Interrupt();
  }
}

// Runs the whole connect on the calling thread, up to sending the first stream header. The rest of
// the sign-in happens in CheckReply as the server's answers arrive, so a return from here does not
// mean signed in.
void TXmpp::Login() {
  if (Connected()) {
    return;
  }
  if (fSetup.MakeTransport) {
    // Wakes the route to the service; whatever happens is of no interest.
    std::unique_ptr<platform::ByteTransport> warmUp = fSetup.MakeTransport();
    if (warmUp) {
      warmUp->Connect(GetServerHost(), WarmUpPort, WarmUpTimeout);
      warmUp->Close();
    }
  }
  CreateSocket();
  if (fTerminated) {
    // A stop that came before the socket existed could not abort its connect.
    FreeSocket();
    return;
  }
  ResetSession();
  SetReadyState(rsConnecting, true);
  int port = 0;
  for (char c : Port) {
    // The value 65536 marks a bad port and sticks, because later digits fail the range test.
    // "5222" grows 5, 52, 522, 5222; "52a2" turns into 65536 at the letter and stays there. The
    // test before multiplying also keeps a long digit string from overflowing.
    port = c >= '0' && c <= '9' && port < 65536 ? port * 10 + (c - '0') : 65536;
  }
  std::string error =
      !FSocket ? std::string("no transport")
      : port >= 65536
          ? "bad port " + Port
          : FSocket->Connect(GetServerHost(), static_cast<uint16_t>(port), ConnectTimeout);
  if (!error.empty()) {
    FreeSocket();
    if (fSetup.Events != nullptr) {
      // True tells the handler that the connection was never made; DoDisconnected passes false for
      // one that was lost. The handler still sees rsConnecting here, and the change to rsOffline
      // then happens without an event.
      fSetup.Events->OnLogout(true);
    }
    SetReadyState(rsOffline, false);
    fPresence = psOffline;
    return;
  }
  DoConnected();
}

void TXmpp::DoConnected() {
  // Lets the new session load the roster again, since RequestRosterOnce would otherwise skip it.
  fRosterRequested = false;
  SetReadyState(rsAuthorization, false);
  ResetSession();
  SendStanza("<?xml version=\"1.0\"?>");
  OpenStream(Host, false);
}

// The socket goes first, so handlers already find Connected() false. The roster and fPresence are
// left alone; if the presence was not offline, a later Logout still clears both in its last
// branch.
void TXmpp::DoDisconnected() {
  FreeSocket();
  SetReadyState(rsOffline, true);
  ResetSession();
  if (fSetup.Events != nullptr) {
    fSetup.Events->OnLogout(false);
  }
}

// The stream element is left open, since the stanzas that follow are its children; Logout and
// SignOff send the closing tag. It is sent anew after TLS starts and after authentication, because
// XMPP restarts the stream at both points.
void TXmpp::OpenStream(std::string_view to, bool) {
  SendStanza("<stream:stream to=\"" + XmlEscape(to) +
             "\"  xmlns=\"jabber:client\" xmlns:stream=\"" + std::string(StreamNamespace) +
             "\"  version=\"1.0\">");
}

bool TXmpp::SendStanza(std::string_view stanza) {
  std::string error;
  {
    std::lock_guard guard(fWriteLock);
    if (!FSocket) {
      // Without a socket the stanza is dropped quietly, with no error event; the caller sees just
      // the false.
      return false;
    }
    std::string line(stanza);
    line += "\r\n";
    error = FSocket->Write(line);
  }
  if (!error.empty()) {
    // Reported after the lock is released, because an error handler that sends a stanza or logs
    // out needs fWriteLock itself.
    DoError(764, error);
    return false;
  }
  return true;
}

// Leaves in one of three ways. A signed-in client says goodbye and keeps the socket, so that the
// server's close ends it through CheckReply. Otherwise, or when withoutChangePresence is set, an
// open connection is dropped at once. With no connection, leftover state is cleaned up.
void TXmpp::Logout(bool withoutChangePresence) {
  if (FAuthd && !withoutChangePresence) {
    SendStanza("<presence type=\"unavailable\"/>");
    SendStanza("</stream:stream>");
    fPresence = psOffline;
    SetReadyState(rsUnauthorization, true);
    FAuthd = false;
    return;
  }
  if (Connected()) {
    fRosterList->Clear();
    fPresence = psOffline;
    SetReadyState(rsDisconnecting, true);
    FAuthd = false;
    FreeSocket();
    // What is still buffered belongs to the closed stream, also when this runs from inside a
    // handler of that stream's reader.
    fReader.Reset();
    SetReadyState(rsOffline, true);
    return;
  }
  // With state and presence both offline nothing is left to do, so repeated calls raise no further
  // events.
  if (fReadyState != rsOffline || fPresence != psOffline) {
    fRosterList->Clear();
    FAuthd = false;
    FreeSocket();
    fReader.Reset();
    fPresence = psOffline;
    SetReadyState(rsOffline, true);
  }
}

void TXmpp::SignOff() {
  // The exchange tests and clears the flag in one step, so of two threads calling together just
  // one sends the goodbye. The socket stays open, and no state event is raised.
  if (!FAuthd.exchange(false))
    return;
  SendStanza("<presence type=\"unavailable\"/>");
  SendStanza("</stream:stream>");
  fPresence = psOffline;
}

void TXmpp::Terminate() {
  // The flag is set before the lock is taken, and Login tests it after CreateSocket. So either the
  // socket already exists here and is aborted, or Login sees the flag and gives the new socket up.
  fTerminated = true;
  // Another thread may be the caller: the session thread closes the socket; this ends whatever
  // the socket is waiting for (a connect, a TLS handshake, a write, a read) for good.
  std::lock_guard swapping(fSocketLock);
  if (FSocket) {
    FSocket->Abort();
  }
}

bool TXmpp::WaitReadable(std::chrono::milliseconds timeout) {
  return FSocket && FSocket->WaitReadable(timeout);
}

bool TXmpp::CheckReply() {
  if (!Connected()) {
    return false;
  }
  std::string data;
  platform::TransportRead outcome = FSocket->Read(data);
  bool parsed = false;
  // Data is handled even when the same read reports a close, so the last stanzas before the end
  // are not lost.
  if (!data.empty() && !fTerminated) {
    Sink sink(*this);
    fReader.Feed(data, sink);
    parsed = sink.Parsed > 0;
  }
  // A handler run by Feed may have freed the socket, so the pointer is tested again before use.
  if (outcome == platform::TransportRead::Closed ||
      (FSocket && !FSocket->Connected() && !fTerminated)) {
    DoDisconnected();
  }
  return parsed;
}

// Runs bytes the caller already holds through the same reader and handlers as CheckReply, without
// reading the socket or checking whether it has closed.
void TXmpp::ParseBuffer(std::string_view data) {
  Sink sink(*this);
  fReader.Feed(data, sink);
}

void TXmpp::ParseElement(TStreamUnitKind kind, std::string_view text) {
  if (kind == TStreamUnitKind::StreamClose) {
    // The server has ended the stream, so sending that needs a sign-in stops now; the socket
    // itself is dealt with when a read reports the close.
    FAuthd = false;
    return;
  }
  std::string element(text);
  // The stream's opening tag has no end yet and would not parse alone. Its final '>' becomes '/'
  // and a new '>' follows, which makes it an empty element whose id and from can be read.
  if (kind == TStreamUnitKind::StreamOpen && !element.ends_with("/>")) {
    element.back() = '/';
    element += '>';
  }
  // Parsed in place: the copy above is the parser's own buffer, and outlives the document.
  pugi::xml_document document;
  pugi::xml_parse_result result = document.load_buffer_inplace(
      element.data(), element.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    // Sink::OnUnit catches this and logs it, so one malformed element does not stop the stream.
    throw std::runtime_error(std::string("asdf\r") + result.description());
  }
  for (pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_element) {
      DispatchNode(node);
    }
  }
}

void TXmpp::DispatchNode(const pugi::xml_node& node) {
  std::string name = NodeName(node);
  if (name == "stream_error") {
    DoError(3, FirstChildName(node, "unknown"));
  } else if (name == "stream_stream") {
    // AuthPlain waits for this id and makes it part of the credentials; the server name becomes
    // the target of later stream headers and discovery requests.
    FSessID = Attr(node, "id");
    FCurServer = Attr(node, "from");
  } else if (name == "stream_features") {
    HandleFeatures(node);
  } else if (name == "proceed") {
    HandleProceed(node);
  } else if (name == "success") {
    HandleSuccess();
  } else if (name == "failure") {
    HandleFailure(node);
  } else if (!FAuthd) {
    // Until the client has signed in over the secured stream, only the negotiation is heard.
    return;
  } else if (name == "iq") {
    HandleIQ(node);
  } else if (name == "presence") {
    HandlePresence(node);
  } else if (name == "message") {
    HandleMessage(node);
  }
}

void TXmpp::Untrusted(const std::string& reason) {
  // The error comes before the disconnect, so the handler learns the reason before OnLogout
  // arrives. It may also log out itself, hence the test for a socket afterwards.
  DoError(UntrustedServerError, reason);
  if (FSocket) {
    DoDisconnected();
  }
}

void TXmpp::EncryptionRequired() {
  // Credentials never cross an unencrypted connection: the sign-in ends here.
  Untrusted("encryption-required");
}

void TXmpp::HandleSuccess() {
  // Only the answer to the client's own authentication over TLS signs it in; a server that says
  // so otherwise is not the service.
  if (!fTlsActive) {
    EncryptionRequired();
    return;
  }
  if (!fAuthSent) {
    Untrusted(std::string(UnexpectedSuccess));
    return;
  }
  // Cleared at once, so a second "success" counts as unexpected.
  fAuthSent = false;
  FAuthd = true;
  SetReadyState(rsOnline, false);
  OpenStream(FCurServer, false);
  // The event waits until the new stream header is out, so stanzas that a handler sends land
  // inside the new stream.
  SetReadyState(rsOnline, true);
}

void TXmpp::HandleFailure(const pugi::xml_node& node) {
  if (fAuthSent) {
    // Lets AuthPlain run again if the server offers its features once more on this stream.
    fAuthSent = false;
    DoError(4, FirstChildName(node, ""));
    return;
  }
  if (!fTlsActive) {
    // The answer to STARTTLS: the server will not secure the stream.
    EncryptionRequired();
  }
  // Over TLS, a failure of nothing the client asked for means nothing.
}

void TXmpp::HandleFeatures(const pugi::xml_node& node) {
  if (FAuthd) {
    // Sends the bind request once: fBindId is set while its answer is awaited, then fSessionId,
    // and FSessAuth after that, so a repeated features element finds one of them set.
    if (!FSessAuth && fBindId.empty() && fSessionId.empty()) {
      fBindId = NextID();
      SendStanza("<iq type=\"set\" id=\"" + fBindId + "\"><bind xmlns=\"" +
                 std::string(BindNamespace) + "\"><resource>" + XmlEscape(Resource) +
                 "</resource></bind></iq>");
    }
    return;
  }
  if (!fTlsActive) {
    // STARTTLS is already requested; the next step is the server's "proceed".
    if (fStartTlsSent) {
      return;
    }
    if (!Child(node, "starttls")) {
      EncryptionRequired();
      return;
    }
    fStartTlsSent = true;
    SendStanza("<starttls xmlns=\"" + std::string(TlsNamespace) + "\"/>");
    return;
  }
  AuthPlain();
}

void TXmpp::HandleProceed(const pugi::xml_node& node) {
  if (!fStartTlsSent || fTlsActive) {
    return; // not an answer to anything the client asked
  }
  // A "proceed" from another namespace is no answer to STARTTLS, so the sign-in ends instead of
  // starting a handshake.
  if (Attr(node, "xmlns") != TlsNamespace) {
    EncryptionRequired();
    return;
  }
  std::string error = FSocket ? FSocket->StartTls(Host) : std::string("not connected");
  if (!error.empty()) {
    // Nothing more is sent to a server whose certificate is not the service's.
    Untrusted(error);
    return;
  }
  fTlsActive = true;
  // Nothing read before the handshake belongs to the secured stream: not the bytes that came
  // behind the "proceed" (a stranger's, perhaps), nor the stream id and server name of the plain
  // header. The secured stream's own header brings them again.
  fReader.Reset();
  // Copied first, because the new header needs the name that is cleared two lines below. With
  // FSessID empty, AuthPlain does nothing until the secured header has arrived.
  std::string to = FCurServer;
  FSessID.clear();
  FCurServer.clear();
  OpenStream(to, false);
}

// Builds the SASL PLAIN message: an empty authorization name, the account and the password,
// separated by zero bytes. The password part is Password, a slash and the stream id, so for id
// "abc" it ends in "/abc".
void TXmpp::AuthPlain() {
  if (FSessID.empty() || fAuthSent || !fTlsActive) {
    return;
  }
  fAuthSent = true;
  std::string payload;
  // Added as a character, because a string literal holding just a zero byte would append nothing.
  payload += '\0';
  payload += JabberID;
  payload += '\0';
  payload += Password + "/" + FSessID;
  SendStanza("<auth xmlns=\"" + std::string(SaslNamespace) + "\" mechanism=\"PLAIN\" xmlns:ga=\"" +
             std::string(GoogleAuthNamespace) + "\" ga:client-uses-full-bind-result=\"true\">" +
             common::Base64Encode(payload) + "</auth>");
}

void TXmpp::SendDisco(std::string_view to, std::string_view xmlns) {
  // The id is not kept: HandleQuery recognises the replies by their namespace.
  std::string id = NextID();
  SendStanza("<iq type=\"get\" id=\"" + id + "\" to=\"" + XmlEscape(to) + "\"><query xmlns=\"" +
             std::string(xmlns) + "\"/></iq>");
}

void TXmpp::RequestRosterOnce() {
  if (fRosterRequested) {
    return;
  }
  // HandleIQ calls this for each query stanza it gets once the session is up, and the flag makes
  // the first one load the lists. It is set before sending and stays set even if sending fails.
  fRosterRequested = true;
  reloadRosterList();
}

// Compares the part before the slash with Host, ignoring case. For Host "example", "Example/x"
// passes, while "user1@example" and an empty sender fail.
bool TXmpp::FromService(std::string_view from) const {
  std::string_view bare = from.substr(0, from.find('/'));
  return !bare.empty() && bare.find('@') == std::string_view::npos &&
         common::LowerAscii(bare) == common::LowerAscii(std::string_view(Host));
}

// A stanza without a sender counts as the own account's, as XMPP has it for stanzas from the
// user's own server. Used for the roster and block lists, where FromService alone would refuse the
// account's own address.
bool TXmpp::FromOwnAccount(std::string_view from) const {
  if (from.empty() || FromService(from)) {
    return true;
  }
  std::string_view bare = from.substr(0, from.find('/'));
  return common::LowerAscii(bare) == common::LowerAscii(std::string_view(JabberID));
}

void TXmpp::HandleRequestIQ(const pugi::xml_node& node, const pugi::xml_node& reqts,
                            const std::string& id, const std::string& type) {
  std::string from = Attr(node, "from");
  if (!FromService(from)) {
    // Another account, or a server of its own, answering or pushing in the service's name.
    if (!fForeignLogged) {
      // ResetSession clears this flag, so there is one log line per connection, however many such
      // stanzas come.
      fForeignLogged = true;
      // The sender's text goes into the log as one line, whatever it holds.
      std::string sender = from.substr(0, 200);
      std::replace_if(
          sender.begin(), sender.end(), [](char c) { return static_cast<unsigned char>(c) < 32; },
          '?');
      WriteLogUtf8("HandleIQ\ra request stanza not from the service was dropped: " + sender);
    }
    return;
  }
  if (fSetup.Events != nullptr) {
    fSetup.Events->OnReqOn(id, from, Text(reqts), type);
  }
}

void TXmpp::HandleSessionStep(const pugi::xml_node& node, const std::string& id,
                              const std::string& type) {
  // Only the answers to the client's own bind and session requests move the step on.
  bool awaited = type == "result" && !id.empty() && (id == fBindId || id == fSessionId);
  if (!awaited) {
    // A late reply of a request of a lost stream may come as soon as the resource is bound.
    if (pugi::xml_node reqts = Child(node, "reqts"); reqts && type != "get") {
      HandleRequestIQ(node, reqts, id, type);
    }
    return;
  }
  if (id == fBindId) {
    // Cleared before the session request goes out, so a repeated bind answer is no longer awaited.
    fBindId.clear();
    if (pugi::xml_node bind = Child(node, "bind")) {
      if (pugi::xml_node jid = Child(bind, "jid")) {
        FJID = Text(jid);
      }
      fSessionId = NextID();
      SendStanza("<iq type=\"set\" id=\"" + fSessionId + "\"><session xmlns=\"" +
                 std::string(SessionNamespace) + "\"/></iq>");
      return;
    }
  }
  // Reached by the session answer, or by a bind answer that has no bind element. From here on
  // HandleIQ handles stanzas itself, and the discovery replies lead to the roster request.
  fSessionId.clear();
  FSessAuth = true;
  SendDisco(FCurServer, DiscoItems);
  SendDisco(FCurServer, DiscoInfo);
}

// Order matters here: errors are settled first, then everything goes to the session step until
// FSessAuth is set, then pings, the service's answers, queries and block lists.
void TXmpp::HandleIQ(const pugi::xml_node& node) {
  std::string id = Attr(node, "id");
  std::string type = Attr(node, "type");
  if (type == "error") {
    // The server answers in the service's name when the service cannot be reached; an error
    // from anyone else says nothing about the service's requests.
    if (FSessAuth && !id.empty() && FromService(Attr(node, "from")) && fSetup.Events != nullptr) {
      fSetup.Events->OnReqFailed(id);
    }
    return;
  }
  if (type != "get" && type != "result" && type != "set") {
    return;
  }
  if (!FSessAuth) {
    HandleSessionStep(node, id, type);
    return;
  }
  if (type == "get") {
    if (Child(node, "reqts") || Child(node, "ping")) {
      // The answer is an empty result with sender and receiver swapped and the same id, so the
      // asker can match it. Other kinds of "get" receive no answer.
      SendStanza("<iq from=\"" + XmlEscape(Attr(node, "to")) + "\" to=\"" +
                 XmlEscape(Attr(node, "from")) + "\" id=\"" + XmlEscape(id) +
                 "\" type=\"result\"/>");
    }
    return;
  }
  {
    std::lock_guard guard(fPingLock);
    // The answer to the client's own ping. Clearing the id is what tells PeriodicallyPerform that
    // the server is alive.
    if (!fLastPing.empty() && id == fLastPing && type == "result") {
      fLastPing.clear();
      return;
    }
  }
  if (pugi::xml_node reqts = Child(node, "reqts")) {
    HandleRequestIQ(node, reqts, id, type);
    return;
  }
  if (pugi::xml_node query = Child(node, "query")) {
    HandleQuery(node, query);
    // Replies to discovery arrive here too, so the first of them starts the roster request.
    RequestRosterOnce();
    return;
  }
  if (!FromOwnAccount(Attr(node, "from"))) {
    return;
  }
  if (pugi::xml_node unblock = Child(node, "unblock")) {
    ParseRosterItems(unblock, 1);
  } else if (pugi::xml_node block = Child(node, "block")) {
    ParseRosterItems(block, -1);
  } else if (pugi::xml_node blocklist = Child(node, "blocklist")) {
    ParseRosterItems(blocklist, -1);
  }
}

void TXmpp::HandleQuery(const pugi::xml_node& iq, const pugi::xml_node& query) {
  std::string xmlns = Attr(query, "xmlns");
  std::string from = Attr(iq, "from");
  if (xmlns == DiscoItems) {
    // Just the own server's item list is followed up; without this test another sender could make
    // the client query addresses of its choice.
    if (from != FCurServer) {
      return;
    }
    for (pugi::xml_node item : query.children("item")) {
      std::string jid = Attr(item, "jid");
      if (!jid.empty()) {
        SendDisco(jid, DiscoInfo);
      }
    }
  } else if (xmlns == DiscoInfo) {
    for (pugi::xml_node identity : query.children("identity")) {
      if (Attr(identity, "category") == "conference" && Attr(identity, "type") == "text") {
        FConference = from;
      }
    }
    for (pugi::xml_node feature : query.children("feature")) {
      if (Attr(feature, "var") == PingNamespace) {
        // Starts the pinging in PeriodicallyPerform, which stays idle until a feature list names
        // ping. The cleared id keeps an old ping from counting as unanswered.
        FTimer = true;
        std::lock_guard guard(fPingLock);
        fLastPing.clear();
      }
    }
  } else if (xmlns == RosterNamespace && FromOwnAccount(from)) {
    ParseRosterItems(query, 0);
    // Until a presence other than offline is sent, a roster reply reports the login as ready.
    // Afterwards the same stanza is just an update to the list.
    if (!FPresenceSet) {
      if (fSetup.Events != nullptr) {
        fSetup.Events->OnReadyAuthd();
        fSetup.Events->OnLogin();
      }
      fNumSwitchCluster = 1;
    }
  }
}

// Stores the items of a roster or block list. `blocked` is 0 for the roster, -1 for blocked and 1
// for unblocked entries, and is passed on to Add.
void TXmpp::ParseRosterItems(const pugi::xml_node& parent, int blocked) {
  for (pugi::xml_node item : parent.children()) {
    if (item.type() != pugi::node_element) {
      continue;
    }
    std::string jid = common::LowerAscii(std::string_view(item.attribute("jid").value()));
    std::string subscription = Attr(item, "subscription");
    if (subscription == "remove") {
      // Deletion goes by the part before the '@': "user1@host" removes "user1". Without an '@',
      // find gives npos and substr keeps the whole text.
      size_t at = jid.find('@');
      fRosterList->Delete(TrimText(std::string_view(jid).substr(0, at)));
      continue;
    }
    pugi::xml_node group = Child(item, "group");
    fRosterList->Add(group ? Text(group) : std::string(), Attr(item, "name"), jid, subscription,
                     blocked);
  }
  // Block lists pass through here too, so the event can come more than once before the first
  // presence is sent.
  if (!FPresenceSet && fSetup.Events != nullptr) {
    fSetup.Events->OnRosterLoaded();
  }
}

void TXmpp::HandlePresence(const pugi::xml_node& node) {
  std::string from = common::LowerAscii(std::string_view(node.attribute("from").value()));
  std::string bare = from;
  std::string resource;
  // Splits at the first slash, so a resource may contain further slashes. The text is already in
  // lower case: "user1@host/Lib" gives "user1@host" and "lib".
  if (size_t slash = from.find('/'); slash != std::string::npos) {
    resource = TrimText(std::string_view(from).substr(slash + 1));
    bare = TrimText(std::string_view(from).substr(0, slash));
  }
  TXMPPPresenceType type = PresenceTypeFromText(Attr(node, "type"));
  if (bare == common::LowerAscii(std::string_view(JabberID))) {
    // When the account's own "lib" resource goes offline or reports an error, the connection is
    // closed at once, without a goodbye. Other presences of the own account are ignored.
    if (resource == "lib" && (type == ptUnavailable || type == ptError) && Connected()) {
      FAuthd = false;
      Logout(true);
    }
    return;
  }
  pugi::xml_node nickNode = Child(node, "nick");
  std::string nick = nickNode ? Text(nickNode) : std::string();
  // A sender who is not in the roster gets an entry here, so a subscription request from a
  // stranger has an item to be reported with.
  TRoster& item = fRosterList->FindOrCreate(from);
  if (!nick.empty()) {
    item.SetName(nick);
  }
  if (!resource.empty()) {
    item.SetResource(resource);
  }
  TXMPPRosterChangeType change = rctNone;
  if (type == ptSubscribe || type == ptSubscribed || type == ptUnsubscribe ||
      type == ptUnsubscribed) {
    TXMPPSubscribe before = item.Subscribe();
    if (type == ptSubscribe) {
      item.SetSubscribe(csFrom);
    } else if (type == ptSubscribed) {
      item.SetSubscribe(csTo);
    } else {
      item.SetSubscribe(csRemove);
      item.StorePresence(psOffline);
    }
    // A repeated request that leaves the subscription as it was is reported as rctNone.
    change = item.Subscribe() != before ? rctSubscribe : rctNone;
  } else {
    if (pugi::xml_node status = Child(node, "status")) {
      item.SetStatus(Text(status));
    }
    if (type == ptUnavailable) {
      item.StorePresence(psOffline);
      change = rctPresence;
    } else if (pugi::xml_node show = Child(node, "show")) {
      item.StorePresence(PresenceFromShow(Text(show)));
      change = rctPresence;
    }
  }
  if (fSetup.Events != nullptr) {
    // Raised even for rctNone, since the name, resource or status may have changed without setting
    // a change type.
    fSetup.Events->RosterChange(item, change);
  }
}

void TXmpp::HandleMessage(const pugi::xml_node& node) {
  if (std::optional<TXmppMessage> message = ReadChatMessage(node);
      message && fSetup.Events != nullptr) {
    fSetup.Events->OnMessage(*message);
  }
}

// Sends a ping on one call and looks for its answer on the next, so the time between calls is also
// the time the server has to reply. A missing answer gives error 114, and the call after that
// pings again.
void TXmpp::PeriodicallyPerform() {
  try {
    if (FTimer && FSessAuth && !fWaitResponde && Connected() && fReadyState == rsOnline &&
        fPresence != psOffline) {
      bool unanswered;
      {
        // The lock covers just the look at the id, because SendPing takes it again and an error
        // handler may do so through LastPing.
        std::lock_guard guard(fPingLock);
        unanswered = !fLastPing.empty();
        fLastPing.clear();
      }
      if (unanswered) {
        DoError(114, "ping-timeout");
        return;
      }
      SendPing();
      return;
    }
    // While pinging is paused the pending id is dropped, so an old ping is not taken for a timeout
    // when it resumes.
    std::lock_guard guard(fPingLock);
    fLastPing.clear();
  } catch (const std::exception& error) {
    WriteLogUtf8(std::string("PeriodicallyPerform\r") + error.what());
  }
}

void TXmpp::SendPing() {
  std::string id = NextID();
  {
    std::lock_guard guard(fPingLock);
    // Stored before the ping is sent, so that even a very quick answer finds its id.
    fLastPing = id;
  }
  SendStanza("<iq type=\"get\" id=\"" + id + "\"><ping xmlns=\"" + std::string(PingNamespace) +
             "\"/></iq>");
}

void TXmpp::SetPresence(TXMPPPresence presence, std::string_view status,
                        std::string_view nickname) {
  if (!FAuthd) {
    DoError(543, "fail_send_presence");
    return;
  }
  if (presence == psOffline) {
    SendStanza("<presence type=\"unavailable\"/>");
  } else {
    // From here on roster replies no longer raise the login events. Going offline does not set it.
    FPresenceSet = true;
    std::string stanza = "<presence><show>" + ShowText(presence) + "</show><status>" +
                         XmlEscape(status) + "</status>";
    if (!nickname.empty()) {
      stanza +=
          "<nick xmlns=\"" + std::string(NickNamespace) + "\">" + XmlEscape(nickname) + "</nick>";
    }
    SendStanza(stanza + "</presence>");
  }
  fPresence = presence;
}

// Returns the number for matching the answer: OnReqOn and OnReqFailed get the same id as padded
// text, so request 42 comes back as "00000042". The number is returned whether or not the stanza
// could be sent.
uint64_t TXmpp::GetRequest(std::string_view data) {
  uint64_t number = ++FMYID;
  std::string id = FormatID(number);
  SendStanza("<iq to=\"" + XmlEscape(Host) + "\" type=\"get\" id=\"" + id + "\"><reqts xmlns=\"" +
             std::string(ReqtsNamespace) + "\">" + XmlEscape(data) + "</reqts></iq>");
  return number;
}

bool TXmpp::reloadRosterList() {
  if (!FAuthd) {
    return false;
  }
  // The block list is requested before the roster. Neither id is kept, since HandleIQ tells the
  // replies apart by their child element. True means the client was signed in, not that the lists
  // have arrived.
  std::string blockId = NextID();
  SendStanza("<iq type=\"get\" id=\"" + blockId + "\"><blocklist xmlns=\"" +
             std::string(BlockingNamespace) + "\"/></iq>");
  std::string rosterId = NextID();
  SendStanza("<iq type=\"get\" id=\"" + rosterId + "\"><query xmlns=\"" +
             std::string(RosterNamespace) + "\"/></iq>");
  return true;
}

bool TXmpp::FriendPresenceProbe(std::string_view jid) {
  if (!FAuthd) {
    return false;
  }
  // The answer is an ordinary presence and comes back through HandlePresence.
  SendStanza("<presence to=\"" + XmlEscape(jid) + "\" type=\"probe\"/>");
  return true;
}

// The local roster is not touched here; the entry changes when HandleIQ receives a block stanza
// from the server.
void TXmpp::blockRoster(std::string_view jid) {
  std::string id = NextID();
  SendStanza("<iq type=\"set\" id=\"" + id + "\"><block xmlns=\"" + std::string(BlockingNamespace) +
             "\"><item jid=\"" + XmlEscape(jid) + "\"/></block></iq>");
}

void TXmpp::unblockRoster(std::string_view jid) {
  std::string id = NextID();
  SendStanza("<iq type=\"set\" id=\"" + id + "\"><unblock xmlns=\"" +
             std::string(BlockingNamespace) + "\"><item jid=\"" + XmlEscape(jid) +
             "\"/></unblock></iq>");
}

bool TXmpp::SendChatMessage(std::string_view jid, std::string_view body) {
  if (!FAuthd || jid.empty()) {
    return false;
  }
  char id[16];
  // The counter wraps to keep five digits: message 100000 gets "msg00000". That makes eight
  // characters, well within the buffer.
  std::snprintf(id, sizeof id, "msg%05u", static_cast<unsigned>(++FMSGID % 100000));
  return SendStanza("<message to=\"" + XmlEscape(jid) + "\" type=\"chat\" id=\"" + id +
                    "\"><body>" + XmlEscape(body) + "</body></message>");
}

// The entry belongs to fRosterList, which Logout clears, so callers should look it up again rather
// than keep the pointer.
TRoster* TXmpp::FindRoster(std::string_view jid, bool createIfNotExists) {
  return createIfNotExists ? &fRosterList->FindOrCreate(jid) : fRosterList->Find(jid);
}

} // namespace qev::client
