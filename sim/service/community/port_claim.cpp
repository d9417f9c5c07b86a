/*
 * Claims a loopback port by trying random numbers below the system's ephemeral range until one can
 * be both locked and bound. The lock is an flock on a file per port in a shared temporary folder,
 * and the open descriptor is the claim: moving hands it on, and closing it frees the port for
 * other claims. The lock files themselves stay behind.
 */
#include "sim/service/community/port_claim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <utility>

namespace qev::sim {

namespace {

// The lowest port the system hands to connections going out (32768 where it does not say).
uint16_t EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  if (range >> low && low > 1024 && low <= 65535) {
    return static_cast<uint16_t>(low);
  }
  return 32768;
}

bool FreeOnLoopback(uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  // As a server binds: a port whose last connection is still closing counts as free.
  const int on = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return free;
}

} // namespace

PortClaim PortClaim::Claim(std::string* why) {
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path folder = fs::temp_directory_path(failed) / "qev-ports";
  // An error here is not reported on its own: without the folder each open below fails, and the
  // tries run out into an empty claim.
  fs::create_directories(folder, failed);
  constexpr uint16_t Lowest = 10000;
  const uint16_t high = EphemeralLow();
  if (high <= Lowest + 100) {
    if (why != nullptr) {
      *why = "no ports below the system's ephemeral range to claim";
    }
    return {};
  }
  std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  // Both ends are inclusive, so with 32768 as the ephemeral low the picks run from 10000 to 32767.
  std::uniform_int_distribution<int> ports(Lowest, high - 1);
  for (int tries = 0; tries < 200; ++tries) {
    const auto port = static_cast<uint16_t>(ports(pick));
    const std::string file = (folder / (std::to_string(port) + ".lock")).string();
    const int lock = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) {
      continue;
    }
    // The lock comes first, so that only its holder probes the port. Each open has its own flock,
    // so two claims in one process exclude each other too.
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && FreeOnLoopback(port)) {
      return PortClaim(port, lock);
    }
    ::close(lock);
  }
  if (why != nullptr) {
    *why = "no free port to claim in " + folder.string();
  }
  return {};
}

PortClaim::~PortClaim() {
  if (fLock >= 0) {
    ::close(fLock);
  }
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : fPort(std::exchange(other.fPort, 0)), fLock(std::exchange(other.fLock, -1)) {}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
  if (this != &other) {
    // The claim held so far is given up first, else its descriptor would leak and keep that port
    // locked.
    if (fLock >= 0) {
      ::close(fLock);
    }
    fPort = std::exchange(other.fPort, 0);
    fLock = std::exchange(other.fLock, -1);
  }
  return *this;
}

} // namespace qev::sim
