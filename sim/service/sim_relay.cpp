// The relay between a client and a server on loopback: one connection at a time, relayed with
// poll on the thread of the relay, cut on demand after a count of the server's bytes.
#include "sim/service/sim_service.h"

#include <algorithm>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::sim {

namespace {

// One thread accepts a client, connects to the server port and copies bytes both ways until a side
// ends, a cut falls due or the relay stops. It sleeps in poll without a time-out, so the
// destructor sets the stop flag and then writes to the wake pipe, which both polls watch. The cut
// count is an atomic shared with the caller's thread: negative means no cut is due, otherwise it
// is the server bytes still to pass.
bool WriteAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::send(socket, data, size, MSG_NOSIGNAL);
    if (put <= 0) {
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

int ConnectLoopback(uint16_t port) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (socket >= 0 &&
      ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

} // namespace

TcpRelay::TcpRelay(uint16_t serverPort) : fServerPort(serverPort) {
  fListener = ListenOnLoopback(fPort);
  if (::pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fListener);
    throw std::runtime_error("the relay cannot make its wake-up pipe");
  }
  // Started last, since Run uses the listener and the wake pipe at once.
  fThread = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  fStop = true;
  char one = 1;
  // Nothing reads this byte, so the pipe stays readable and whichever poll comes next returns at
  // once.
  [[maybe_unused]] ssize_t written = ::write(fWake[1], &one, 1);
  fThread.join();
  for (int end : {fListener, fWake[0], fWake[1]}) {
    if (end >= 0) {
      ::close(end);
    }
  }
}

void TcpRelay::CutAfter(size_t bytes) {
  fCutAfter = static_cast<long long>(bytes);
}

void TcpRelay::Run() {
  while (!fStop) {
    pollfd entries[2] = {{fListener, POLLIN, 0}, {fWake[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) <= 0 || fStop) {
      continue;
    }
    int client = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    ++fAccepted;
    int server = ConnectLoopback(fServerPort);
    if (server >= 0) {
      Relay(client, server);
      ::close(server);
    }
    ::close(client);
  }
}

void TcpRelay::Relay(int client, int server) {
  char buffer[16384];
  while (!fStop) {
    pollfd entries[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {fWake[0], POLLIN, 0}};
    if (::poll(entries, 3, -1) <= 0) {
      continue;
    }
    if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0 || !WriteAll(server, buffer, static_cast<size_t>(got))) {
        return;
      }
    }
    if ((entries[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
      if (got <= 0) {
        return;
      }
      long long left = fCutAfter;
      // With 100 bytes left and 300 read, 100 go to the client and the other 200 are dropped with
      // the connection; with 500 left, all 300 pass and 200 remain.
      size_t pass = left < 0 ? static_cast<size_t>(got)
                             : std::min(static_cast<size_t>(got), static_cast<size_t>(left));
      if (!WriteAll(client, buffer, pass)) {
        return;
      }
      if (left >= 0) {
        if (static_cast<long long>(pass) == left) {
          // Back to no cut, so the next connection is relayed whole until CutAfter is called
          // again.
          fCutAfter = -1;
          ++fCuts;
          return;
        }
        fCutAfter = left - static_cast<long long>(pass);
      }
    }
  }
}

} // namespace qev::sim
