// The XMPP transport on Linux: a non-blocking TCP socket, and OpenSSL once STARTTLS proceeds.
#include "platform/tls_transport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::platform {

namespace {

// Carries a byte stream over a non-blocking TCP socket that StartTls can switch to TLS. Connect
// sets the socket, StartTls adds fSsl, and from then on Read and Write go through OpenSSL instead
// of recv and send. These calls hold fLock, but WaitReadable releases it before it polls, so that
// a writer can go on meanwhile. Socket waits sit in poll beside a pipe, which lets Interrupt and
// Abort, neither of which takes the lock, end them from another thread.
constexpr std::chrono::milliseconds WriteTimeout{30000};
constexpr std::string_view Stopped = "stopped";

// Takes the oldest entry of this thread's OpenSSL error queue and drops the rest, because
// SSL_get_error also looks at that queue and a leftover could make a later call seem failed. With
// an empty queue the text is just `what`.
std::string OpenSslError(std::string_view what) {
  std::string text(what);
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

enum class WaitOutcome { Ready, TimedOut, Aborted };

// OpenSSL writes to the socket with write(), which raises SIGPIPE once the server has gone, and
// the default action of that signal ends the host program. Around the TLS calls the signal is
// blocked in this thread, and one raised meanwhile is taken back, as if it never came.
class SigpipeBlocked {
public:
  SigpipeBlocked() {
    sigemptyset(&fPipe);
    sigaddset(&fPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A signal already pending here was not raised by the TLS calls, so the destructor must leave
    // it.
    fWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &fPipe, &fBefore);
  }
  ~SigpipeBlocked() {
    sigset_t pending;
    sigpending(&pending);
    // The signal has to be consumed while still blocked: restoring the mask first would deliver
    // it. The zero timeout keeps sigtimedwait from waiting.
    if (!fWasPending && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{};
      sigtimedwait(&fPipe, nullptr, &now);
    }
    // Restoring the old mask, rather than unblocking, keeps SIGPIPE blocked for a caller that had
    // it so.
    pthread_sigmask(SIG_SETMASK, &fBefore, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
  sigset_t fPipe;
  sigset_t fBefore;
  bool fWasPending = false;
};

void ClosePipe(int (&ends)[2]) {
  for (int& end : ends) {
    if (end >= 0) {
      ::close(end);
      end = -1;
    }
  }
}

class SocketTlsTransport final : public ByteTransport {
public:
  explicit SocketTlsTransport(TlsOptions options) : fOptions(std::move(options)) {
    for (int* ends : {fWake, fAbort}) {
      // Non-blocking ends let WaitReadable drain its pipe until empty and keep Interrupt from
      // blocking on a full one. If pipe2 fails, both ends stay -1, which poll ignores.
      if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        ends[0] = ends[1] = -1;
      }
    }
  }
  ~SocketTlsTransport() override {
    Close();
    ClosePipe(fWake);
    ClosePipe(fAbort);
  }

  std::string Connect(std::string_view host, uint16_t port,
                      std::chrono::milliseconds timeout) override {
    std::lock_guard guard(fLock);
    CloseLocked();
    if (fAborted) {
      return std::string(Stopped);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string hostText(host);
    std::string portText = std::to_string(port);
    if (int failed = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &found)) {
      return std::string("cannot resolve ") + hostText + ": " + ::gai_strerror(failed);
    }
    std::string error = "cannot connect to " + hostText;
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
      int socket =
          ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
      if (socket < 0) {
        continue;
      }
      int result = ::connect(socket, at->ai_addr, at->ai_addrlen);
      // A non-blocking connect usually goes on in the background. POLLOUT says only that the
      // attempt has ended; SO_ERROR then tells whether it succeeded.
      if (result < 0 && errno == EINPROGRESS) {
        WaitOutcome outcome = WaitFor(socket, POLLOUT, timeout);
        if (outcome == WaitOutcome::Aborted) {
          ::close(socket);
          ::freeaddrinfo(found);
          return std::string(Stopped);
        }
        if (outcome == WaitOutcome::Ready) {
          int soError = 0;
          socklen_t length = sizeof soError;
          ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &soError, &length);
          result = soError == 0 ? 0 : -1;
          // Puts the real cause where the strerror below looks for it.
          errno = soError;
        }
      }
      if (result == 0) {
        int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fSocket = socket;
        fConnected = true;
        break;
      }
      // The reasons add up over the addresses tried, as in "cannot connect to host: Connection
      // refused: Network is unreachable", and are returned only if no address worked.
      error += std::string(": ") + std::strerror(errno);
      ::close(socket);
    }
    ::freeaddrinfo(found);
    return fConnected ? std::string() : error;
  }

  bool Connected() const override { return fConnected; }

  TransportRead Read(std::string& into) override {
    std::lock_guard guard(fLock);
    if (!fConnected) {
      return TransportRead::Closed;
    }
    char buffer[16384];
    TransportRead outcome = TransportRead::Nothing;
    SigpipeBlocked quiet; // a read may answer the server (an alert)
    // Reads until nothing more is at hand: 40000 waiting bytes may come as 16384, 16384 and 7232,
    // and the next attempt, which would block, returns Data.
    for (;;) {
      if (fSsl != nullptr) {
        int got = SSL_read(fSsl, buffer, sizeof buffer);
        if (got > 0) {
          into.append(buffer, static_cast<size_t>(got));
          outcome = TransportRead::Data;
          continue;
        }
        int reason = SSL_get_error(fSsl, got);
        // OpenSSL needs the socket to become ready first. Read does not wait for that; a later
        // call resumes.
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
          return outcome;
        }
        ERR_clear_error();
      } else {
        ssize_t got = ::recv(fSocket, buffer, sizeof buffer, 0);
        if (got > 0) {
          into.append(buffer, static_cast<size_t>(got));
          outcome = TransportRead::Data;
          continue;
        }
        // A result of 0 is the peer's orderly close and, like a real error, falls through to the
        // end below.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
          return outcome;
        }
      }
      // The end of the connection: what arrived before it is still delivered.
      fConnected = false;
      // After a last Data the next call finds fConnected false and answers Closed.
      return outcome == TransportRead::Data ? outcome : TransportRead::Closed;
    }
  }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    int socket;
    {
      std::lock_guard guard(fLock);
      if (!fConnected) {
        // Sends the caller on to Read, which reports the end.
        return true;
      }
      // Bytes OpenSSL has already decrypted no longer show on the socket, so poll could sleep with
      // data at hand.
      if (fSsl != nullptr && SSL_pending(fSsl) > 0) {
        return true;
      }
      socket = fSocket;
    }
    if (fAborted) {
      return true;
    }
    pollfd entries[3] = {{socket, POLLIN, 0}, {fWake[0], POLLIN, 0}, {fAbort[0], POLLIN, 0}};
    int result;
    do {
      result = ::poll(entries, 3, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // Emptying the pipe makes several Interrupts count as one; a byte left in it would end the
    // next wait too.
    if (fWake[0] >= 0 && (entries[1].revents & POLLIN) != 0) {
      char drained[64];
      while (::read(fWake[0], drained, sizeof drained) > 0) {
      }
    }
    // Only the socket counts: a timeout, an Interrupt or an Abort during the poll gives false. A
    // hangup or error gives true, because Read has to notice it.
    return result > 0 && (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }

  void Interrupt() override {
    if (fWake[1] >= 0) {
      char one = 1;
      // The result may be ignored: if the pipe is full, there are already bytes in it to end the
      // wait.
      [[maybe_unused]] ssize_t written = ::write(fWake[1], &one, 1);
    }
  }

  void Abort() override {
    // The flag goes before the byte. In the other order WaitFor could wake, still see false and
    // report Ready.
    fAborted = true;
    // Never read: once written, every later wait sees it at once.
    if (fAbort[1] >= 0) {
      char one = 1;
      [[maybe_unused]] ssize_t written = ::write(fAbort[1], &one, 1);
    }
  }

  std::string Write(std::string_view bytes) override {
    // Held until the last byte is written, so the texts of two writing threads do not mix.
    std::lock_guard guard(fLock);
    if (fAborted) {
      return std::string(Stopped);
    }
    SigpipeBlocked quiet;
    while (!bytes.empty()) {
      if (!fConnected) {
        return "not connected";
      }
      if (fSsl != nullptr) {
        // After a "want" result OpenSSL expects the same write again; `bytes` moves on only after
        // success, so the retry passes the same data.
        int put = SSL_write(fSsl, bytes.data(), static_cast<int>(bytes.size()));
        if (put > 0) {
          bytes.remove_prefix(static_cast<size_t>(put));
          continue;
        }
        int reason = SSL_get_error(fSsl, put);
        // A TLS write may have to read first, hence POLLIN. Any other reason gives 0, which skips
        // the wait and takes the failure path below.
        short events = reason == SSL_ERROR_WANT_READ    ? POLLIN
                       : reason == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                        : 0;
        WaitOutcome outcome =
            events == 0 ? WaitOutcome::TimedOut : WaitFor(fSocket, events, WriteTimeout);
        if (outcome != WaitOutcome::Ready) {
          // Part of the text may already be sent, so the stream cannot be resumed and counts as
          // ended.
          fConnected = false;
          return outcome == WaitOutcome::Aborted ? std::string(Stopped)
                                                 : OpenSslError("TLS write failed");
        }
        continue;
      }
      ssize_t put = ::send(fSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put > 0) {
        bytes.remove_prefix(static_cast<size_t>(put));
        continue;
      }
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        // Each wait gets the full WriteTimeout, so the limit is on one stall of 30 seconds and not
        // on the whole write.
        WaitOutcome outcome = WaitFor(fSocket, POLLOUT, WriteTimeout);
        if (outcome == WaitOutcome::Ready) {
          continue;
        }
        fConnected = false;
        return outcome == WaitOutcome::Aborted ? std::string(Stopped)
                                               : std::string("write timed out");
      }
      fConnected = false;
      return std::string("write failed: ") + std::strerror(errno);
    }
    return {};
  }

  std::string StartTls(std::string_view serverName) override {
    std::lock_guard guard(fLock);
    if (!fConnected || fSsl != nullptr) {
      return "no plain connection to secure";
    }
    SigpipeBlocked quiet;
    std::string error = fAborted ? std::string(Stopped) : Handshake(std::string(serverName));
    if (!error.empty()) {
      // Closing here keeps the session from going on in plain text after a failed handshake, and
      // frees what Handshake had set up.
      CloseLocked();
    }
    return error;
  }

  void Close() override {
    std::lock_guard guard(fLock);
    CloseLocked();
  }

private:
  // Sets up the context before SSL_new, which copies its settings, and the expected name before
  // SSL_connect, which verifies against it. On failure it leaves fContext and fSsl to StartTls.
  // Requires fLock and a connected socket.
  std::string Handshake(const std::string& serverName) {
    fContext = SSL_CTX_new(TLS_client_method());
    if (fContext == nullptr) {
      return OpenSslError("cannot create a TLS context");
    }
    SSL_CTX_set_min_proto_version(fContext, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(fContext, TLS1_2_VERSION);
    SSL_CTX_set_verify(fContext, SSL_VERIFY_PEER, nullptr);
    // Given authorities replace the system's: the default paths are then not loaded.
    if (fOptions.CaPem.empty()) {
      SSL_CTX_set_default_verify_paths(fContext);
    } else if (!AddAuthorities()) {
      return OpenSslError("cannot read the trusted authorities");
    }
    fSsl = SSL_new(fContext);
    if (fSsl == nullptr || SSL_set_fd(fSsl, fSocket) != 1) {
      return OpenSslError("cannot start TLS");
    }
    // This only tells the server which name is wanted, so that it can pick its certificate;
    // SSL_set1_host below makes the name part of the verification.
    SSL_set_tlsext_host_name(fSsl, serverName.c_str());
    SSL_set_hostflags(fSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(fSsl, serverName.c_str()) != 1) {
      return OpenSslError("cannot set the expected host name");
    }
    // Fixed once, so each wait gets only what is left: with 12000 of 15000 ms gone, 3000 remain.
    const auto deadline = std::chrono::steady_clock::now() + fOptions.HandshakeTimeout;
    for (;;) {
      int result = SSL_connect(fSsl);
      if (result == 1) {
        return {};
      }
      int reason = SSL_get_error(fSsl, result);
      short events = reason == SSL_ERROR_WANT_READ    ? POLLIN
                     : reason == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                      : 0;
      // The handshake cannot go on. The verify result tells a refused certificate from other
      // failures.
      if (events == 0) {
        long verify = SSL_get_verify_result(fSsl);
        if (verify != X509_V_OK) {
          ERR_clear_error();
          return std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify);
        }
        return OpenSslError("TLS handshake failed");
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Past the deadline `left` is negative, which poll would take as no time limit; 0 makes it
      // just look once.
      WaitOutcome outcome = WaitFor(fSocket, events, std::max(left, std::chrono::milliseconds(0)));
      if (outcome == WaitOutcome::Aborted) {
        return std::string(Stopped);
      }
      if (outcome == WaitOutcome::TimedOut) {
        return "TLS handshake timed out";
      }
    }
  }

  // Waits until the socket is ready for `events`, the time passes, or Abort is called.
  WaitOutcome WaitFor(int socket, short events, std::chrono::milliseconds timeout) const {
    if (fAborted) {
      return WaitOutcome::Aborted;
    }
    pollfd entries[2] = {{socket, events, 0}, {fAbort[0], POLLIN, 0}};
    int result;
    do {
      result = ::poll(entries, 2, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // Checked again because the socket and the abort pipe can be ready together; Abort wins.
    if (fAborted) {
      return WaitOutcome::Aborted;
    }
    // Ready also covers a hangup or error on the socket, which the caller's next call on it
    // reports. A failed poll counts as TimedOut.
    return result > 0 ? WaitOutcome::Ready : WaitOutcome::TimedOut;
  }

  bool AddAuthorities() {
    BIO* input = BIO_new_mem_buf(fOptions.CaPem.data(), static_cast<int>(fOptions.CaPem.size()));
    if (input == nullptr) {
      return false;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(fContext);
    int added = 0;
    // The end of the text also shows as a null with an error queued, hence the ERR_clear_error
    // below.
    while (X509* cert = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
      added += X509_STORE_add_cert(store, cert) == 1;
      // The store holds its own reference to a certificate it accepted, so ours is released either
      // way.
      X509_free(cert);
    }
    BIO_free(input);
    ERR_clear_error();
    // One accepted certificate is enough; with none, the handshake is not attempted.
    return added > 0;
  }

  // Expects fLock to be held. Each handle is reset once freed, so repeated calls do nothing.
  // SSL_set_fd leaves the socket ours to close, so SSL_free does not close it.
  void CloseLocked() {
    if (fSsl != nullptr) {
      SSL_free(fSsl);
      fSsl = nullptr;
    }
    if (fContext != nullptr) {
      SSL_CTX_free(fContext);
      fContext = nullptr;
    }
    if (fSocket >= 0) {
      ::close(fSocket);
      fSocket = -1;
    }
    fConnected = false;
  }

  TlsOptions fOptions;
  // The reading (session) thread and a writing thread share the socket and the TLS state, which
  // OpenSSL does not allow to be used by two threads at once.
  mutable std::mutex fLock;
  int fSocket = -1;
  SSL_CTX* fContext = nullptr;
  SSL* fSsl = nullptr;
  // Atomic because Connected reads it without the lock.
  std::atomic<bool> fConnected{false};
  int fWake[2] = {-1, -1};  // a pipe whose byte ends a socket wait early
  int fAbort[2] = {-1, -1}; // a pipe whose byte ends every wait for good
  // Set without the lock, so that Abort can stop a Connect, StartTls or Write that is holding it.
  // It is never cleared, so later calls fail too.
  std::atomic<bool> fAborted{false};
};

} // namespace

std::unique_ptr<ByteTransport> CreateTlsTransport(TlsOptions options) {
  return std::make_unique<SocketTlsTransport>(std::move(options));
}

} // namespace qev::platform
