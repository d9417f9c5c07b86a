// A loopback port claimed for a server this process is about to start.
#pragma once

#include <cstdint>
#include <string>

namespace qev::sim {

// A server that is told its port in a file and binds it later leaves a gap: a port that was free
// when it was picked may be taken by then. Two things take ports there: connections going out,
// which the system gives ports of its ephemeral range, and other servers of these programs (tests
// run side by side). So a claimed port lies below the ephemeral range, is free when claimed, and
// is held against every other claim, in any process, by a lock on a file named after it until the
// claim goes (it stays with the process across its server's restarts).
class PortClaim {
public:
  PortClaim() = default;
  ~PortClaim();
  PortClaim(PortClaim&& other) noexcept;
  PortClaim& operator=(PortClaim&& other) noexcept;
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // A port claimed; an empty claim (`Port()` 0) with `why` said when none could be.
  static PortClaim Claim(std::string* why = nullptr);
  uint16_t Port() const { return fPort; }

private:
  PortClaim(uint16_t port, int lock) : fPort(port), fLock(lock) {}
  uint16_t fPort = 0;
  int fLock = -1;
};

} // namespace qev::sim
