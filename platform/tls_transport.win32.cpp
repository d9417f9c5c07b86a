// The XMPP transport on Windows: a non-blocking Winsock socket, and the system's TLS (Schannel,
// through SSPI) once STARTTLS proceeds. The server's certificate is checked here rather than left
// to Schannel, so that both cases go one way: against the system's trusted roots, or, when the
// caller gives authorities (tests), against those alone; in both, the name must match.
#include "platform/tls_transport.h"

#include "platform/wide_text.h"

#define SECURITY_WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: windows.h would otherwise bring in the old Winsock.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <schannel.h>
#include <security.h>
#include <vector>
#include <wincrypt.h>
#include <windows.h>

namespace qev::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Limits each stall rather than a whole write: SendAll starts a fresh wait whenever the socket
// refuses more bytes, so a slow peer that keeps taking some data is not cut off.
constexpr std::chrono::milliseconds WriteTimeout{30000};
// select() cannot wait for an event besides the socket: the waits look at the stop between slices.
constexpr std::chrono::milliseconds AbortSlice{50};
// The one text for an operation ended by Abort, whether it had not begun or was waiting at the
// time.
constexpr std::string_view Stopped = "stopped";
// The SSL policy's "unknown authority" check flag (declared with the system's internet API,
// which this file has no other use for).
constexpr DWORD IgnoreUnknownAuthority = 0x00000100;

// The lambda runs once per process, on the first call, and later calls return the remembered
// result. It is called before any other Winsock function of this class.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// The system's text of an error code, without its line end.
std::string SystemText(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system writes the address of its own buffer into this
  // pointer, hence the cast at the call and the LocalFree. No arguments are passed, so inserts
  // such as %1 have to be left as they are.
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length > 0 && text != nullptr) {
    result = Utf8FromWide(std::wstring_view(text, length));
    ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
      result.pop_back();
    }
  }
  // Room for "0x", eight digits and the terminator, 11 bytes. Code 10054 gives "0x00002746", put
  // in brackets after the text, or after "error" when the system has no text for the code.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return result.empty() ? std::string("error ") + hex : result + " (" + hex + ")";
}

// Reads the thread's last Winsock error, so it must be called before another socket call,
// closesocket included, can replace it.
std::string SocketText() {
  return SystemText(static_cast<DWORD>(::WSAGetLastError()));
}

// Never negative, so the result can go straight into a select() limit. The cast drops fractions:
// with 0.4 ms to go this is already 0, which callers take as time passed.
std::chrono::milliseconds Left(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// Ready says only that select() reported the socket, which includes a failure on it; the caller
// learns which from its next socket call or from SO_ERROR.
enum class WaitOutcome { Ready, TimedOut, Aborted };

// Waits until the socket can be read (or written), the time passes, or `aborted` is set.
WaitOutcome WaitFor(SOCKET socket, bool write, std::chrono::milliseconds timeout,
                    const std::atomic<bool>& aborted) {
  // The deadline is fixed once, so the slices add up to the timeout: 120 ms is waited as about 50,
  // 50 and 20 ms, with `aborted` looked at before each.
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (aborted) {
      return WaitOutcome::Aborted;
    }
    std::chrono::milliseconds slice = std::min(Left(deadline), AbortSlice);
    // select() overwrites the sets with its result, so they are filled anew on each round.
    fd_set ready;
    // Windows reports a failed non-blocking connect in the exception set, not the write set.
    // Without this set a refused connection would look like a timeout.
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval limit{static_cast<long>(slice.count() / 1000),
                  static_cast<long>((slice.count() % 1000) * 1000)};
    // Windows ignores the first argument. A 50 ms slice arrives here as 0 seconds and 50000
    // microseconds.
    int result = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
    if (result > 0) {
      return WaitOutcome::Ready;
    }
    // A zero timeout still gets one select() call, since the time is looked at only afterwards.
    // `aborted` is read again so that a stop during the last slice is not reported as a timeout.
    if (result < 0 || Left(deadline).count() == 0) {
      return aborted ? WaitOutcome::Aborted : WaitOutcome::TimedOut;
    }
  }
}

// The certificates of PEM text, in their order; unreadable blocks are skipped.
std::vector<PCCERT_CONTEXT> ReadAuthorities(const std::string& pem) {
  static constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view End = "-----END CERTIFICATE-----";
  std::vector<PCCERT_CONTEXT> found;
  size_t at = 0;
  while ((at = pem.find(Begin, at)) != std::string::npos) {
    size_t end = pem.find(End, at);
    if (end == std::string::npos) {
      break;
    }
    // The block handed to the decoder includes both marker lines, which CRYPT_STRING_BASE64HEADER
    // expects. The search goes on behind the end marker, whether or not this block could be read.
    end += End.size();
    const char* block = pem.data() + at;
    DWORD blockLength = static_cast<DWORD>(end - at);
    DWORD size = 0;
    // The first call only asks for the decoded size; the second fills the buffer and sets `size`
    // to the bytes written.
    if (::CryptStringToBinaryA(block, blockLength, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                               nullptr, nullptr) &&
        size > 0) {
      std::vector<BYTE> der(size);
      if (::CryptStringToBinaryA(block, blockLength, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                 nullptr, nullptr)) {
        if (PCCERT_CONTEXT certificate =
                ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size)) {
          found.push_back(certificate);
        }
      }
    }
    at = end;
  }
  return found;
}

std::string PolicyText(DWORD error) {
  // The policy gives its error as an unsigned DWORD, while the CERT_E_ constants are signed
  // HRESULTs, so the cast is needed for the cases to match.
  switch (static_cast<HRESULT>(error)) {
  case CERT_E_CN_NO_MATCH:
    return "its name is not the server's";
  case CERT_E_UNTRUSTEDROOT:
  case CERT_E_CHAINING:
    return "no trusted authority signed it";
  case CERT_E_EXPIRED:
    return "it has expired or is not valid yet";
  case CERT_E_WRONG_USAGE:
    return "it is not for servers";
  default:
    return SystemText(error);
  }
}

// The order of calls is Connect, then StartTls if wanted, then Read and Write; Close or a new
// Connect starts over. Each of these holds fLock for its whole length, waits included.
// WaitReadable holds it only to look at the state, and Interrupt, Abort and Connected do without
// it, so they get through while another call is blocked.
class SchannelTransport final : public ByteTransport {
public:
  // Winsock has to be started before its events can be created. A failure of either is not
  // reported here but by Connect, which can return a text.
  explicit SchannelTransport(TlsOptions options) : fOptions(std::move(options)) {
    StartWinsock();
    fSocketEvent = ::WSACreateEvent();
    fWakeEvent = ::WSACreateEvent();
  }
  ~SchannelTransport() override {
    // The socket goes first, as it is tied to fSocketEvent. The events are closed without the
    // lock, so no other thread may still be in WaitReadable or about to call Interrupt or Abort.
    Close();
    for (WSAEVENT event : {fSocketEvent, fWakeEvent}) {
      if (event != WSA_INVALID_EVENT) {
        ::WSACloseEvent(event);
      }
    }
  }

  std::string Connect(std::string_view host, uint16_t port,
                      std::chrono::milliseconds timeout) override {
    std::lock_guard guard(fLock);
    // A second Connect drops the earlier connection and its TLS state, so the code below starts
    // from a plain, unconnected transport.
    CloseLocked();
    if (fAborted) {
      return std::string(Stopped);
    }
    if (!StartWinsock() || fSocketEvent == WSA_INVALID_EVENT || fWakeEvent == WSA_INVALID_EVENT) {
      return "cannot start the system's network layer";
    }
    addrinfo hints{};
    // Asks for IPv4 and IPv6 addresses alike. They are tried one after another in the order given,
    // each with the full `timeout`: two silent addresses at 10 s take about 20 s.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string hostText(host);
    std::string portText = std::to_string(port);
    if (int failed = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &found)) {
      return "cannot resolve " + hostText + ": " + SystemText(static_cast<DWORD>(failed));
    }
    std::string error = "cannot connect to " + hostText;
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
      SOCKET socket = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
      if (socket == INVALID_SOCKET) {
        continue;
      }
      u_long nonBlocking = 1;
      ::ioctlsocket(socket, FIONBIO, &nonBlocking);
      int result = ::connect(socket, at->ai_addr, static_cast<int>(at->ai_addrlen));
      // A non-blocking connect normally ends with WSAEWOULDBLOCK, meaning it is under way. Any
      // other error leaves `result` as it is and goes to the error text below.
      if (result == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        WaitOutcome outcome = WaitFor(socket, true, timeout, fAborted);
        if (outcome == WaitOutcome::Aborted) {
          ::closesocket(socket);
          ::freeaddrinfo(found);
          return std::string(Stopped);
        }
        if (outcome == WaitOutcome::Ready) {
          // WaitFor returns Ready for a refused connection as well as a made one; SO_ERROR tells
          // them apart. The error is then set as the thread's last error, where SocketText finds
          // it.
          int soError = 0;
          int length = sizeof soError;
          ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
          result = soError == 0 ? 0 : SOCKET_ERROR;
          ::WSASetLastError(soError);
        } else {
          ::WSASetLastError(WSAETIMEDOUT);
        }
      }
      // From here arriving bytes and the peer's end set fSocketEvent for WaitReadable. FD_WRITE is
      // not asked for, because writers wait with select() in WaitFor.
      if (result == 0 && ::WSAEventSelect(socket, fSocketEvent, FD_READ | FD_CLOSE) == 0) {
        // Turns off the delay that gathers small sends, so a short message leaves at once.
        BOOL on = TRUE;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on);
        fSocket = socket;
        fConnected = true;
        break;
      }
      // Each failed address adds its reason to the same text: "cannot connect to host: first
      // reason: second reason". It is read before closesocket can change the last error, and the
      // text is dropped if a later address succeeds.
      error += ": " + SocketText();
      ::closesocket(socket);
    }
    ::freeaddrinfo(found);
    return fConnected ? std::string() : error;
  }

  bool Connected() const override { return fConnected; }

  // Empties the socket without waiting, then decrypts if TLS is on. Data means `into` has grown,
  // Nothing that no complete content was there, Closed that the connection is over. Plain text and
  // decrypted text are both appended, so what `into` held before stays.
  TransportRead Read(std::string& into) override {
    std::lock_guard guard(fLock);
    if (!fConnected) {
      return TransportRead::Closed;
    }
    // Cleared first because this call takes up whatever the handshake left in fEncrypted, even if
    // the socket itself has nothing new.
    fPendingRecords = false;
    TransportRead outcome = TransportRead::Nothing;
    bool ended = false;
    char buffer[16384];
    for (;;) {
      int got = ::recv(fSocket, buffer, sizeof buffer, 0);
      if (got > 0) {
        if (fSecure) {
          fEncrypted.append(buffer, static_cast<size_t>(got));
        } else {
          into.append(buffer, static_cast<size_t>(got));
          outcome = TransportRead::Data;
        }
        continue;
      }
      // Zero bytes is the peer's end and WSAEWOULDBLOCK merely an empty socket; other errors count
      // as the end too.
      ended = got == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK;
      break;
    }
    if (fSecure) {
      size_t before = into.size();
      // Decrypt stands first on purpose: with `ended` in front, the short circuit would skip it
      // and lose records that arrived just before the peer closed.
      ended = !Decrypt(into) || ended;
      if (into.size() > before) {
        outcome = TransportRead::Data;
      }
    }
    if (ended) {
      // The end of the connection: what arrived before it is still delivered.
      fConnected = false;
      // When the last bytes and the end come together the caller gets Data now, and Closed from
      // the next call, since fConnected is already false.
      return outcome == TransportRead::Data ? outcome : TransportRead::Closed;
    }
    return outcome;
  }

  // True means "call Read now", not that bytes are certain: it is also returned when the transport
  // is closed or aborted. False is a timeout or an Interrupt.
  bool WaitReadable(std::chrono::milliseconds timeout) override {
    SOCKET socket;
    {
      // The lock covers only this look at the state. Holding it through the wait would keep
      // writers out for as long as the peer is silent.
      std::lock_guard guard(fLock);
      if (!fConnected || fPendingRecords || fAborted) {
        return true;
      }
      socket = fSocket;
    }
    WSAEVENT events[2] = {fSocketEvent, fWakeEvent};
    // A negative timeout becomes 0, and a huge one stays one below INFINITE, which would otherwise
    // mean waiting without end.
    DWORD limit = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    ::WSAWaitForMultipleEvents(2, events, FALSE, limit, FALSE);
    // WSACreateEvent makes manual-reset events, so looking at the wake event does not clear it;
    // without the reset each later wait would return at once.
    if (::WaitForSingleObject(fWakeEvent, 0) == WAIT_OBJECT_0) {
      ::WSAResetEvent(fWakeEvent);
    }
    WSANETWORKEVENTS happened{};
    // Fetches what happened on the socket and resets fSocketEvent in one step, so an arrival
    // between the two cannot be lost.
    if (::WSAEnumNetworkEvents(socket, fSocketEvent, &happened) != 0) {
      return true; // closed under the wait: Read tells the caller
    }
    return (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
  }

  // The event stays set until a wait clears it, so an Interrupt that comes just before
  // WaitReadable still ends that wait. Several in a row before the wait count as one.
  void Interrupt() override { ::WSASetEvent(fWakeEvent); }

  // Final for this object, as nothing sets fAborted back: later calls of Connect and Write return
  // "stopped". It takes no lock, since the call to be stopped may be holding it; WaitFor sees the
  // flag within about 50 ms.
  void Abort() override {
    fAborted = true;
    ::WSASetEvent(fWakeEvent);
  }

  std::string Write(std::string_view bytes) override {
    std::lock_guard guard(fLock);
    if (fAborted) {
      return std::string(Stopped);
    }
    if (!fConnected) {
      return "not connected";
    }
    if (!fSecure) {
      return SendAll(bytes.data(), bytes.size());
    }
    std::string record;
    while (!bytes.empty()) {
      // A record holds at most cbMaximumMessage bytes of content, so longer input is split: with a
      // maximum of 16384, 40000 bytes go out as 16384, 16384 and 7232.
      size_t chunk = std::min<size_t>(bytes.size(), fSizes.cbMaximumMessage);
      // EncryptMessage works in place and wants header, content and trailer side by side, so the
      // content is copied in behind room for the header.
      record.assign(fSizes.cbHeader + chunk + fSizes.cbTrailer, '\0');
      std::copy_n(bytes.data(), chunk, record.data() + fSizes.cbHeader);
      SecBuffer buffers[4] = {
          {fSizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
          {static_cast<unsigned long>(chunk), SECBUFFER_DATA, record.data() + fSizes.cbHeader},
          {fSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + fSizes.cbHeader + chunk},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = ::EncryptMessage(&fContext, 0, &description, 0);
      if (status != SEC_E_OK) {
        // A record that could not be encrypted leaves the session unusable, so the transport
        // counts as closed from here on.
        fConnected = false;
        return "TLS write failed: " + SystemText(static_cast<DWORD>(status));
      }
      std::string error =
          SendAll(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      if (!error.empty()) {
        return error;
      }
      bytes.remove_prefix(chunk);
    }
    return {};
  }

  // Needs a plain connection on which no TLS attempt was made; fHaveContext refuses a second one.
  // fSecure is set only once the certificate has passed, and until then no caller's bytes go
  // through the TLS context.
  std::string StartTls(std::string_view serverName) override {
    std::lock_guard guard(fLock);
    if (!fConnected || fHaveContext) {
      return "no plain connection to secure";
    }
    std::string error = fAborted ? std::string(Stopped) : Handshake(serverName);
    if (error.empty()) {
      error = VerifyServer(serverName);
    }
    if (!error.empty()) {
      // After a failed attempt the stream may already carry TLS bytes and cannot go back to plain
      // text, so the whole connection is dropped. The caller has to Connect again.
      CloseLocked();
      return error;
    }
    fSecure = true;
    return {};
  }

  void Close() override {
    std::lock_guard guard(fLock);
    CloseLocked();
  }

private:
  // The caller holds fLock. Returns an empty text only when all bytes were handed to the socket.
  // Every failure clears fConnected, since part of a message or TLS record may already be out and
  // nothing can sensibly follow it.
  std::string SendAll(const char* data, size_t size) {
    while (size > 0) {
      // send() takes its length as an int, so one call is given at most 1 << 30 bytes. It may
      // accept fewer, and the loop carries on behind those.
      int put = ::send(fSocket, data, static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
      if (put > 0) {
        data += put;
        size -= static_cast<size_t>(put);
        continue;
      }
      if (put == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        WaitOutcome outcome = WaitFor(fSocket, true, WriteTimeout, fAborted);
        if (outcome == WaitOutcome::Ready) {
          continue;
        }
        fConnected = false;
        return outcome == WaitOutcome::Aborted ? std::string(Stopped)
                                               : std::string("write timed out");
      }
      std::string error = "write failed: " + SocketText();
      fConnected = false;
      return error;
    }
    return {};
  }

  // Appends what the complete records received so far hold; false when the peer ended the
  // session or sent something that cannot be read.
  bool Decrypt(std::string& into) {
    // Each round takes one record off the front of fEncrypted, so this buffer must always begin at
    // a record's start.
    while (!fEncrypted.empty()) {
      SecBuffer buffers[4] = {
          {static_cast<unsigned long>(fEncrypted.size()), SECBUFFER_DATA, fEncrypted.data()},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = ::DecryptMessage(&fContext, &description, 0, nullptr);
      // The last record is not whole yet. Its bytes stay in fEncrypted, and the next Read appends
      // to them and tries again.
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        return true;
      }
      if (status != SEC_E_OK) {
        // SEC_I_CONTEXT_EXPIRED is the peer's orderly end; a renegotiation is not taken part in.
        return false;
      }
      // If 3000 bytes were given and the first record took 2000, the EXTRA buffer reports 1000,
      // and the last 1000 bytes are kept for the next round. With no such buffer `extra` stays
      // empty and the loop ends.
      std::string extra;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
          into.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0) {
          // Decryption works in place: the rest lies at the end of the received bytes.
          extra.assign(fEncrypted.data() + fEncrypted.size() - buffer.cbBuffer, buffer.cbBuffer);
        }
      }
      fEncrypted.swap(extra);
    }
    return true;
  }

  // Receives at least one more byte of the handshake into `received`.
  std::string ReceiveMore(std::string& received, SteadyClock::time_point deadline) {
    char buffer[16384];
    for (;;) {
      int got = ::recv(fSocket, buffer, sizeof buffer, 0);
      if (got > 0) {
        received.append(buffer, static_cast<size_t>(got));
        return {};
      }
      if (got == 0) {
        return "the server ended the connection during the TLS handshake";
      }
      if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        return "TLS handshake failed: " + SocketText();
      }
      WaitOutcome outcome = WaitFor(fSocket, false, Left(deadline), fAborted);
      if (outcome == WaitOutcome::Aborted) {
        return std::string(Stopped);
      }
      if (outcome == WaitOutcome::TimedOut) {
        return "TLS handshake timed out";
      }
    }
  }

  // Frees the token that Schannel allocated (ISC_REQ_ALLOCATE_MEMORY), whether or not sending
  // worked. An empty token is no error: nothing is sent and the text returned is empty.
  std::string SendToken(SecBuffer& token) {
    std::string error;
    if (token.cbBuffer > 0 && token.pvBuffer != nullptr) {
      error = SendAll(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
    }
    if (token.pvBuffer != nullptr) {
      ::FreeContextBuffer(token.pvBuffer);
      token.pvBuffer = nullptr;
    }
    return error;
  }

  // Exchanges tokens with the server until Schannel reports SEC_E_OK. On an error it leaves
  // handles and socket as they are; StartTls then calls CloseLocked, which goes by
  // fHaveCredentials and fHaveContext. The server's certificate has not been judged when this
  // returns.
  std::string Handshake(std::string_view serverName) {
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // The certificate is checked after the handshake (VerifyServer), the same way whether the
    // system's roots or the caller's authorities are trusted.
    credentials.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    SECURITY_STATUS status = ::AcquireCredentialsHandleW(
        nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &credentials,
        nullptr, nullptr, &fCredentials, nullptr);
    if (status != SEC_E_OK) {
      return "cannot start TLS: " + SystemText(static_cast<DWORD>(status));
    }
    fHaveCredentials = true;

    // A wide, terminated copy of the name; Schannel also sends it to the server as the name wanted
    // (SNI).
    std::wstring target = WideFromUtf8(serverName);
    const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                 ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                 ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    unsigned long granted = 0;
    SecBuffer outToken{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDescription{SECBUFFER_VERSION, 1, &outToken};
    status =
        ::InitializeSecurityContextW(&fCredentials, nullptr, target.data(), wanted, 0, 0, nullptr,
                                     0, &fContext, &outDescription, &granted, nullptr);
    // The client always speaks first, so the only good result of the first call is a token to send
    // and a request for more.
    if (status != SEC_I_CONTINUE_NEEDED) {
      SendToken(outToken);
      return "cannot start TLS: " + SystemText(static_cast<DWORD>(status));
    }
    // Set before the token is sent, so that CloseLocked deletes the context even if sending fails.
    fHaveContext = true;
    if (std::string error = SendToken(outToken); !error.empty()) {
      return error;
    }

    const SteadyClock::time_point deadline = SteadyClock::now() + fOptions.HandshakeTimeout;
    std::string received;
    while (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
      // Bytes left from the last round are tried before more are waited for; the server may have
      // sent several messages at once, and waiting then could last until the deadline.
      if (received.empty() || status == SEC_E_INCOMPLETE_MESSAGE) {
        if (std::string error = ReceiveMore(received, deadline); !error.empty()) {
          return error;
        }
      }
      SecBuffer inBuffers[2] = {
          {static_cast<unsigned long>(received.size()), SECBUFFER_TOKEN, received.data()},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inDescription{SECBUFFER_VERSION, 2, inBuffers};
      outToken = {0, SECBUFFER_TOKEN, nullptr};
      status = ::InitializeSecurityContextW(&fCredentials, &fContext, target.data(), wanted, 0, 0,
                                            &inDescription, 0, nullptr, &outDescription, &granted,
                                            nullptr);
      // This has to come before the FAILED check, because the code is an error value though it
      // only means "more bytes". `received` is kept whole and offered again once it has grown.
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        SendToken(outToken);
        continue;
      }
      // A failed handshake may still carry an alert for the server.
      std::string sendError = SendToken(outToken);
      // This code is not an error value, so FAILED would let it pass.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
        return "the server asks for a client certificate";
      }
      if (FAILED(status)) {
        return "TLS handshake failed: " + SystemText(static_cast<DWORD>(status));
      }
      if (!sendError.empty()) {
        return sendError;
      }
      // The unused bytes lie at the end: of 5000 received with 200 extra, the first 4800 are
      // erased. After the last round these may already be encrypted content.
      if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0) {
        received.erase(0, received.size() - inBuffers[1].cbBuffer);
      } else {
        received.clear();
      }
    }
    if (status != SEC_E_OK) {
      return "TLS handshake failed: " + SystemText(static_cast<DWORD>(status));
    }
    status = ::QueryContextAttributesW(&fContext, SECPKG_ATTR_STREAM_SIZES, &fSizes);
    if (status != SEC_E_OK) {
      return "TLS handshake failed: " + SystemText(static_cast<DWORD>(status));
    }
    // Records that came right behind the handshake wait for the next Read.
    fEncrypted = std::move(received);
    // These bytes have left the socket, so fSocketEvent need not be set for them; without the flag
    // WaitReadable could sleep while a record is waiting.
    fPendingRecords = !fEncrypted.empty();
    return {};
  }

  // Each step runs only while `error` is empty, and all of them lead to the releases at the end,
  // so a new step should set `error` rather than return. An empty result means that both the chain
  // and the name were accepted.
  std::string VerifyServer(std::string_view serverName) {
    PCCERT_CONTEXT remote = nullptr;
    if (::QueryContextAttributesW(&fContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote) !=
            SEC_E_OK ||
        remote == nullptr) {
      return "certificate not accepted: the server sent none";
    }
    std::vector<PCCERT_CONTEXT> authorities;
    HCERTSTORE extra = nullptr;
    std::string error;
    if (!fOptions.CaPem.empty()) {
      authorities = ReadAuthorities(fOptions.CaPem);
      // This store lets the chain engine find the caller's authorities as issuers; being in it
      // does not make them trusted.
      extra = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
      for (PCCERT_CONTEXT authority : authorities) {
        if (extra != nullptr) {
          ::CertAddCertificateContextToStore(extra, authority, CERT_STORE_ADD_ALWAYS, nullptr);
        }
      }
      // Authorities that were given but cannot be read are an error; the check never falls back to
      // the system's roots.
      if (authorities.empty() || extra == nullptr) {
        error = "cannot read the trusted authorities";
      }
    }
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (error.empty()) {
      LPSTR serverUse = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
      CERT_CHAIN_PARA chainPara{};
      chainPara.cbSize = sizeof chainPara;
      // The chain is asked to be good for server authentication, so a certificate issued for
      // another use only is refused.
      chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
      chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
      chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = &serverUse;
      // The server's own intermediates come with `remote`, whose store the engine searches.
      if (!::CertGetCertificateChain(nullptr, remote, nullptr, extra, &chainPara, 0, nullptr,
                                     &chain)) {
        error = "certificate not accepted: " + SystemText(::GetLastError());
      }
    }
    if (error.empty()) {
      error =
          authorities.empty() ? ChainFaults(chain, Tolerated) : CheckAuthority(chain, authorities);
    }
    if (error.empty()) {
      std::wstring name = WideFromUtf8(serverName);
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      ssl.pwszServerName = name.data();
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      if (!authorities.empty()) {
        // The root is one of the caller's authorities (checked above), which the system does
        // not know.
        ssl.fdwChecks = IgnoreUnknownAuthority;
        policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
      }
      CERT_CHAIN_POLICY_STATUS outcome{};
      outcome.cbSize = sizeof outcome;
      // The call's own result says only whether the policy could be evaluated; the verdict is in
      // outcome.dwError, and both must be looked at.
      if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &outcome)) {
        error = "certificate not accepted: " + SystemText(::GetLastError());
      } else if (outcome.dwError != 0) {
        error = "certificate not accepted: " + PolicyText(outcome.dwError);
      }
    }
    if (chain != nullptr) {
      ::CertFreeCertificateChain(chain);
    }
    for (PCCERT_CONTEXT authority : authorities) {
      ::CertFreeCertificateContext(authority);
    }
    if (extra != nullptr) {
      ::CertCloseStore(extra, 0);
    }
    ::CertFreeCertificateContext(remote);
    return error;
  }

  // The chain must end at one of the caller's authorities, with no fault but that the system
  // does not trust that root.
  static std::string CheckAuthority(PCCERT_CHAIN_CONTEXT chain,
                                    const std::vector<PCCERT_CONTEXT>& authorities) {
    if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
      return "certificate not accepted: no chain";
    }
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // Elements run from the server's certificate up to the last issuer found, so the last one is
    // the root of a complete chain.
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    bool ours = std::any_of(authorities.begin(), authorities.end(), [&](PCCERT_CONTEXT authority) {
      return ::CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo, authority->pCertInfo);
    });
    if (!ours) {
      return "certificate not accepted: " + PolicyText(static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
    }
    // An untrusted root is tolerated only now that it is known to be the caller's. A partial chain
    // is not: an intermediate given as authority, with its own issuer missing, is still refused.
    return ChainFaults(chain, Tolerated | CERT_TRUST_IS_UNTRUSTED_ROOT);
  }

  // No revocation lists are fetched, so their state is unknown in every chain.
  static constexpr DWORD Tolerated =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

  // The chain's own verdict, checked besides the SSL policy's: not every system's policy reports
  // a chain that ends at an unknown or missing root.
  static std::string ChainFaults(PCCERT_CHAIN_CONTEXT chain, DWORD tolerated) {
    // Bits outside `tolerated` count as faults. A status of 0x00000041, expired and revocation
    // unknown, leaves 0x00000001 and is reported as expired.
    DWORD faults = chain->TrustStatus.dwErrorStatus & ~tolerated;
    if (faults == 0) {
      return {};
    }
    if ((faults & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) {
      return "certificate not accepted: " + PolicyText(static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
    }
    if ((faults & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
      return "certificate not accepted: " + PolicyText(static_cast<DWORD>(CERT_E_EXPIRED));
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(faults));
    return std::string("certificate not accepted: its chain has faults ") + hex;
  }

  // The caller holds fLock. The flags and INVALID_SOCKET make repeated calls harmless, and also
  // calls after a handshake that stopped halfway. fAborted is left alone, so closing does not undo
  // an Abort.
  void CloseLocked() {
    if (fHaveContext) {
      ::DeleteSecurityContext(&fContext);
      fHaveContext = false;
    }
    if (fHaveCredentials) {
      ::FreeCredentialsHandle(&fCredentials);
      fHaveCredentials = false;
    }
    if (fSocket != INVALID_SOCKET) {
      ::closesocket(fSocket);
      fSocket = INVALID_SOCKET;
    }
    fEncrypted.clear();
    fSecure = false;
    fPendingRecords = false;
    fConnected = false;
  }

  TlsOptions fOptions;
  // The reading (session) thread and a writing thread share the socket and the TLS context,
  // which the system does not allow two threads to use at once.
  mutable std::mutex fLock;
  SOCKET fSocket = INVALID_SOCKET;
  WSAEVENT fSocketEvent = WSA_INVALID_EVENT; // set by arriving bytes and the peer's end
  WSAEVENT fWakeEvent = WSA_INVALID_EVENT;   // set by Interrupt and Abort
  // Atomic because Connected reads it without the lock. It can turn false while fSocket is still
  // open; the socket is released by CloseLocked.
  std::atomic<bool> fConnected{false};
  std::atomic<bool> fAborted{false};
  CredHandle fCredentials{};
  bool fHaveCredentials = false;
  CtxtHandle fContext{};
  bool fHaveContext = false;
  bool fSecure = false;
  // Filled at the end of Handshake and valid only while fSecure is set; Write takes its record
  // layout from it.
  SecPkgContext_StreamSizes fSizes{};
  std::string fEncrypted;       // received records not yet decrypted
  bool fPendingRecords = false; // records came with the handshake's end
};

} // namespace

std::unique_ptr<ByteTransport> CreateTlsTransport(TlsOptions options) {
  return std::make_unique<SchannelTransport>(std::move(options));
}

} // namespace qev::platform
