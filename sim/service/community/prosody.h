// A real Prosody on loopback for tests, benchmarks and the test community service: its own config,
// test authority and certificate, sign-in module and folder, on loopback ports free at its start.
// Prosody comes from scripts/install-deps.sh; without it `Error()` says so and the caller fails.
#pragma once

#include "client/services/request.thread.h"
#include "sim/service/community/port_claim.h"
#include "sim/service/sim_service.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::platform {
class Process;
}

namespace qev::sim {

inline constexpr uint32_t ProsodyDevice = 5;
// A service that takes every device number a client signs in with (its password's digest still
// has to match it).
inline constexpr std::optional<uint32_t> AnyDevice = std::nullopt;
inline constexpr std::string_view ProsodyComponentSecret = "compsecret";
inline constexpr std::string_view ProsodyDomain = "localhost";
inline constexpr std::string_view ProsodyComponent = "reqts.localhost";

// The folder of the Prosody modules in the source tree.
std::filesystem::path ProsodyModulesFolder();

struct ProsodyOptions {
  std::filesystem::path Modules = ProsodyModulesFolder();
  // Accounts known from the start: login and key number.
  std::map<std::string, uint32_t> Keys = {{"79001234567", 42}};
  // Logins that may sign in as the guest with themselves as resource.
  std::vector<std::string> GuestResources = {"79005550000"};
  // Accounts the test changes while Prosody runs ("login=key" lines); empty: none.
  std::filesystem::path AccountsFile;
  // Confirmation codes sent and not yet used ("login=code" lines); empty: no code step, the
  // guest signs in as before.
  std::filesystem::path CodesFile;
  // Modules beyond the sign-in and request ones (by name, without "mod_"), from `Modules`.
  std::vector<std::string> ExtraModules;
  // Modules of the caller's own, each a "mod_<name>.lua" file anywhere, loaded after those.
  std::vector<std::filesystem::path> ModuleFiles;
  // The service domain (its certificate's name; the component is "reqts.<domain>") and the
  // device number the sign-in module wants. A client as it ships has a number of its own
  // machine, which the service takes as it comes, as the real one does: nothing (AnyDevice).
  std::string Domain{ProsodyDomain};
  std::optional<uint32_t> Device = ProsodyDevice;
};

// What a client's session needs to reach a server of this kind on `port`, trusting `caPem`: the
// domain, the loopback address, the device number and the transport (host, clock and folders are
// the caller's).
client::TRequestSetup LoopbackSessionSetup(const std::string& caPem, uint16_t port);

class ProsodyServer {
public:
  explicit ProsodyServer(ProsodyOptions options = {});
  ~ProsodyServer();
  ProsodyServer(const ProsodyServer&) = delete;
  ProsodyServer& operator=(const ProsodyServer&) = delete;

  // Empty once Prosody takes connections on both ports.
  const std::string& Error() const { return fError; }
  // Stops Prosody as an administrator stops it (it ends every session itself, and its modules
  // hear each end) and starts it again on the same ports, with what it stored: a server's
  // restart. False when it did not come back (`Error()` says why).
  bool Restart();
  // What Prosody printed so far.
  std::string Output();
  const TestCertificates& Certificates() const { return fCerts; }
  // The server's own folder (removed with it).
  const std::filesystem::path& Folder() const { return fFolder; }

  uint16_t ClientPort = 0;
  uint16_t ComponentPort = 0;

private:
  // Starts the process on the config written and waits until both ports take connections.
  void Launch();

  std::filesystem::path fFolder;
  PortClaim fClientClaim;
  PortClaim fComponentClaim;
  TestCertificates fCerts;
  std::unique_ptr<platform::Process> fProsody;
  std::string fError;
};

} // namespace qev::sim
