// The session transport before TLS: bytes both ways over a loopback connection, waits that a
// peer's bytes or an interrupt end, and the peer's end seen after the last bytes. The TLS half
// is checked against real servers: Prosody (the client's session tests) and, for the Windows
// build, tests/windows/tls_check.sh.
#include "platform/tls_transport.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qev::platform {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NoSocket = INVALID_SOCKET;
void CloseSocket(Socket socket) {
  ::closesocket(socket);
}
#else
using Socket = int;
constexpr Socket NoSocket = -1;
void CloseSocket(Socket socket) {
  ::close(socket);
}
#endif

// A blocking loopback listener on a port the system picks, with the one connection it accepts.
class Peer {
public:
  Peer() {
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    fListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fListener == NoSocket ||
        ::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fListener, 1) != 0 ||
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    fPort = ntohs(address.sin_port);
  }
  ~Peer() {
    for (Socket socket : {fAccepted, fListener}) {
      if (socket != NoSocket) {
        CloseSocket(socket);
      }
    }
  }
  uint16_t Port() const {
    return fPort;
  }
  bool Accept() {
    fAccepted = ::accept(fListener, nullptr, nullptr);
    return fAccepted != NoSocket;
  }
  void Send(std::string_view bytes) {
    ::send(fAccepted, bytes.data(), static_cast<int>(bytes.size()), 0);
  }
  std::string Receive(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      int part =
          static_cast<int>(::recv(fAccepted, bytes.data() + got, static_cast<int>(count - got), 0));
      if (part <= 0) {
        break;
      }
      got += static_cast<size_t>(part);
    }
    bytes.resize(got);
    return bytes;
  }
  void End() {
    CloseSocket(fAccepted);
    fAccepted = NoSocket;
  }

private:
  Socket fListener = NoSocket;
  Socket fAccepted = NoSocket;
  uint16_t fPort = 0;
};

TEST(TlsTransport, CarriesPlainBytesBothWaysAndSeesThePeersEnd) {
  Peer peer;
  ASSERT_NE(peer.Port(), 0);
  std::unique_ptr<ByteTransport> transport = CreateTlsTransport({});
  ASSERT_EQ(transport->Connect("127.0.0.1", peer.Port(), 5000ms), "");
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(transport->Connected());

  std::string arrived;
  EXPECT_EQ(transport->Read(arrived), TransportRead::Nothing);
  EXPECT_EQ(transport->Write("<stream:stream>"), "");
  EXPECT_EQ(peer.Receive(15), "<stream:stream>");

  peer.Send("<features/>");
  while (arrived.size() < 11) {
    ASSERT_TRUE(transport->WaitReadable(10s));
    ASSERT_NE(transport->Read(arrived), TransportRead::Closed);
  }
  EXPECT_EQ(arrived, "<features/>");

  // An interrupt given before the wait ends it, with nothing to read; no hour is spent.
  transport->Interrupt();
  EXPECT_FALSE(transport->WaitReadable(std::chrono::hours(1)));

  peer.Send("last");
  peer.End();
  std::string tail;
  TransportRead outcome = TransportRead::Nothing;
  while (outcome != TransportRead::Closed) {
    ASSERT_TRUE(transport->WaitReadable(10s));
    outcome = transport->Read(tail);
  }
  EXPECT_EQ(tail, "last");
  EXPECT_FALSE(transport->Connected());
  EXPECT_NE(transport->Write("more"), "");
}

TEST(TlsTransport, ExplainsWhatItCannotDo) {
  Peer peer;
  ASSERT_NE(peer.Port(), 0);
  std::unique_ptr<ByteTransport> transport = CreateTlsTransport({});
  EXPECT_EQ(transport->StartTls("qevar.example"), "no plain connection to secure");
  EXPECT_NE(transport->Connect("name.invalid", 5222, 2000ms).find("cannot resolve name.invalid"),
            std::string::npos);
  EXPECT_FALSE(transport->Connected());
}

} // namespace
} // namespace qev::platform
