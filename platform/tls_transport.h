// A byte stream to a server that can turn into TLS in mid-stream (STARTTLS), as the client's
// XMPP session needs: plain TCP first, then TLS 1.2 only, the server's certificate verified
// against the service domain. Reads never block; writes may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qev::platform {

enum class TransportRead {
  Data,    // bytes were appended
  Nothing, // nothing has arrived yet
  Closed,  // the peer closed the connection, or it failed
};

class ByteTransport {
public:
  virtual ~ByteTransport() = default;
  // Opens the connection; an empty text on success, else why it failed.
  virtual std::string Connect(std::string_view host, uint16_t port,
                              std::chrono::milliseconds timeout) = 0;
  virtual bool Connected() const = 0;
  // Appends what has arrived, without waiting.
  virtual TransportRead Read(std::string& into) = 0;
  // Blocks until bytes can be read, the connection ends or `timeout` passes; true when
  // something is there to read (or to notice: the end).
  virtual bool WaitReadable(std::chrono::milliseconds timeout) = 0;
  // Ends a WaitReadable of another thread early (or the next one, when none is running).
  virtual void Interrupt() = 0;
  // Ends every wait of the transport for good, from any thread: a Connect, StartTls or Write
  // under way or to come fails at once, and WaitReadable no longer waits. For a stop that must
  // not wait out a stalled server.
  virtual void Abort() = 0;
  // Writes every byte; an empty text on success, else why it failed.
  virtual std::string Write(std::string_view bytes) = 0;
  // Runs the TLS handshake on the open connection and verifies the certificate for
  // `serverName`; an empty text on success, else why it failed (the connection is then unusable).
  virtual std::string StartTls(std::string_view serverName) = 0;
  virtual void Close() = 0;
};

struct TlsOptions {
  // PEM text of the authorities to trust instead of the system's (tests give their own CA).
  std::string CaPem;
  // The whole TLS handshake must be done within this time, however the server trickles it.
  std::chrono::milliseconds HandshakeTimeout{15000};
};

// Sockets and OpenSSL on Linux; Winsock and the system's TLS (Schannel) on Windows.
std::unique_ptr<ByteTransport> CreateTlsTransport(TlsOptions options);

} // namespace qev::platform
