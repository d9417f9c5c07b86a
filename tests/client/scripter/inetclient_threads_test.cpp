// The library's HTTP client against a loopback server that the test starts itself, on a thread
// of its own (bounded by timeouts).
#include "client/scripter/htscriptparse.library.documents.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qev::client {
namespace {

#ifdef _WIN32
using socket_t = SOCKET;
constexpr int ShutBoth = SD_BOTH;
void CloseSocket(socket_t s) {
  ::closesocket(s);
}
void SetReceiveTimeout(socket_t s, int seconds) {
  const DWORD ms = seconds * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// Winsock wants its start-up call before the first socket.
const bool gWinsockStarted = [] {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using socket_t = int;
constexpr int ShutBoth = SHUT_RDWR;
void CloseSocket(socket_t s) {
  ::close(s);
}
void SetReceiveTimeout(socket_t s, int seconds) {
  timeval timeout{seconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}
#endif

// Answers each connection with the status and body given, after reading the request; records
// the request text.
class LoopbackServer {
public:
  LoopbackServer(std::string status, std::string body) {
    fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    auto length = static_cast<socklen_t>(sizeof address);
    ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(address.sin_port);
    ::listen(fSocket, 4);
    fThread = std::thread([this, status, body] {
      SetReceiveTimeout(fSocket, 5);
      const socket_t client = ::accept(fSocket, nullptr, nullptr);
      if (client == static_cast<socket_t>(-1))
        return;
      SetReceiveTimeout(client, 5);
      char buffer[4096];
      // Reads until the headers end and, for a POST, the body has come.
      while (Request.find("\r\n\r\n") == std::string::npos ||
             (Request.rfind("POST", 0) == 0 && !Request.ends_with("x=1&y=%C3%A9"))) {
        const auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        Request.append(buffer, n);
      }
      const std::string reply = "HTTP/1.1 " + status +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      ::send(client, reply.data(), static_cast<int>(reply.size()), 0);
      CloseSocket(client);
    });
  }
  ~LoopbackServer() {
    Join();
    if (!fClosed)
      CloseSocket(fSocket);
  }
  // Waits for the server's thread; afterwards Request may be read.
  void Join() {
    if (!fThread.joinable())
      return;
    ::shutdown(fSocket, ShutBoth);
#ifdef _WIN32
    // Only closing the socket ends a wait in accept there.
    CloseSocket(fSocket);
    fClosed = true;
#endif
    fThread.join();
  }
  std::u16string Url(const char* path) const {
    return common::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(Port) + path);
  }
  int Port = 0;
  std::string Request;

private:
  socket_t fSocket;
  bool fClosed = false;
  std::thread fThread;
};

TEST(InetClient, GetsAndPostsOverLoopback) {
  THtInetClient client;
  client.TimeoutMs = 5000;
  {
    LoopbackServer server("200 OK", "h\xC3\xA9llo");
    EXPECT_EQ(client.Get(server.Url("/page?q=1")), u"h\u00e9llo");
    EXPECT_EQ(client.StatusCode, 200);
  }
  LoopbackServer server("404 Not Found", "");
  EXPECT_EQ(client.Post(server.Url("/form"), u"x=1&y=%C3%A9"), u"");
  EXPECT_EQ(client.StatusCode, 404);
  server.Join();
  EXPECT_EQ(server.Request.rfind("POST /form HTTP/1.1", 0), 0u) << server.Request;
}

TEST(InetClient, RefusesOtherSchemesAndReportsUnreachableHosts) {
  THtInetClient client;
  client.TimeoutMs = 2000;
  EXPECT_THROW(client.Get(u"file:///etc/passwd"), EVariantError);
  EXPECT_FALSE(client.LastError.empty());
  // A port nobody listens on: the connection is refused at once.
  const std::u16string closed = common::Utf8ToUtf16("http://127.0.0.1:1/");
  EXPECT_THROW(client.Get(closed), EVariantError);
  EXPECT_EQ(client.StatusCode, 0);
}

} // namespace
} // namespace qev::client
