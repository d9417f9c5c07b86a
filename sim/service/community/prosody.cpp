// Starts Prosody with a config of its own in a temporary folder and waits until it listens.
#include "sim/service/community/prosody.h"

#include "client/services/request.h"
#include "platform/process.h"
#include "platform/tls_transport.h"
#include "sim/service/community/leftovers.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace qev::sim {

namespace {
// The server's folder under the temporary folder: this prefix, the process's id, "_", a number.
constexpr std::string_view ProsodyFolderPrefix = "qev_prosody_";
} // namespace

std::filesystem::path ProsodyModulesFolder() {
  return QEV_SIM_PROSODY_MODULES;
}

client::TRequestSetup LoopbackSessionSetup(const std::string& caPem, uint16_t port) {
  client::TRequestSetup setup;
  setup.MakeTransport = [caPem] {
    return platform::CreateTlsTransport(platform::TlsOptions{caPem});
  };
  setup.ServiceDomain = std::string(ProsodyDomain);
  setup.HostOverride = "127.0.0.1";
  setup.Port = std::to_string(port);
  setup.DeviceNumber = ProsodyDevice;
  return setup;
}

ProsodyServer::ProsodyServer(ProsodyOptions options) {
  namespace fs = std::filesystem;
  // Several servers of one process (a test starts more than one) each get their own folder.
  static std::atomic<int> made{0};
  RemoveFoldersOfEndedProcesses(ProsodyFolderPrefix);
  fFolder = fs::temp_directory_path() / (std::string(ProsodyFolderPrefix) +
                                         std::to_string(::getpid()) + "_" + std::to_string(made++));
  fs::remove_all(fFolder);
  for (const char* sub : {"data", "plugins", "keys", "certs"}) {
    fs::create_directories(fFolder / sub);
  }
  // The server ends with the process that started it (its standard output is our pipe).
  std::vector<std::string> modules = {"auth_qevtest", "reqts", "qevlifeline"};
  modules.insert(modules.end(), options.ExtraModules.begin(), options.ExtraModules.end());
  for (const std::string& module : modules) {
    std::error_code failed;
    fs::copy_file(options.Modules / ("mod_" + module + ".lua"),
                  fFolder / "plugins" / ("mod_" + module + ".lua"), failed);
    if (failed) {
      fError = "no module " + module + " in " + options.Modules.string() + ": " + failed.message();
      return;
    }
  }
  std::vector<std::string> enabledModules = options.ExtraModules;
  for (const fs::path& file : options.ModuleFiles) {
    const std::string name = file.stem().string();
    std::error_code failed;
    fs::copy_file(file, fFolder / "plugins" / file.filename(), failed);
    if (failed || !name.starts_with("mod_")) {
      fError = "no module " + file.string() + ": " + failed.message();
      return;
    }
    enabledModules.push_back(name.substr(4));
  }
  // The same certificate serves the content archives, whose addresses name "localhost" (the
  // service's domain is the client's own, which only init.host points here).
  fCerts = MakeTestCertificates(options.Domain, "localhost");
  std::ofstream(fFolder / "localhost.crt") << fCerts.CertPem;
  std::ofstream(fFolder / "localhost.key") << fCerts.KeyPem;
  // Prosody binds its ports once it has started: they are claimed until then and for the
  // server's life (ports made from the process id collided between test processes started one
  // after the other; ports merely free when picked were sometimes taken before Prosody bound
  // them, and its probes then reached another test's server).
  std::string why;
  fClientClaim = PortClaim::Claim(&why);
  fComponentClaim = PortClaim::Claim(&why);
  if (fClientClaim.Port() == 0 || fComponentClaim.Port() == 0) {
    fError = "no ports for prosody: " + why;
    return;
  }
  ClientPort = fClientClaim.Port();
  ComponentPort = fComponentClaim.Port();
  const std::string w = fFolder.string();
  std::string keys;
  for (const auto& [login, key] : options.Keys) {
    keys += "[\"" + login + "\"] = " + std::to_string(key) + "; ";
  }
  std::string guests;
  for (const std::string& login : options.GuestResources) {
    guests += "\"" + login + "\"; ";
  }
  std::string enabled;
  for (const std::string& module : enabledModules) {
    enabled += "\"" + module + "\"; ";
  }
  std::ofstream config(fFolder / "prosody.cfg.lua");
  config << "run_as_root = true\n"
         << "pidfile = \"" << w << "/prosody.pid\"\n"
         << "data_path = \"" << w << "/data\"\n"
         << "plugin_paths = { \"" << w << "/plugins\" }\n"
         << "log = { { levels = { min = \"warn\" }, to = \"console\" } }\n"
         // Sent at once: else a reply longer than a segment waits for the client's delayed
         // acknowledgement (some 40 ms) before its last segment goes. Larger reads from the
         // component let Prosody route more of a busy room's stanzas per turn of its loop.
         << "network_settings = { nagle = false; read_size = 65536 }\n"
         // Most of what Prosody allocates lives for one stanza: the young-object collector
         // spends less of its one thread on a busy room.
         << "gc = { mode = \"generational\" }\n"
         << "interfaces = { \"127.0.0.1\" }\n"
         << "c2s_ports = { " << ClientPort << " }\n"
         << "component_ports = { " << ComponentPort << " }\n"
         << "component_interface = \"127.0.0.1\"\n"
         << "modules_disabled = { \"s2s\" }\n"
         << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; "
            "\"blocklist\"; \"reqts\"; \"qevlifeline\"; "
         << enabled << "}\n"
         << "c2s_require_encryption = true\n"
         << "allow_unencrypted_plain_auth = false\n"
         << "authentication = \"qevtest\"\n"
         << "qevtest_keys = { " << keys << "}\n"
         << "qevtest_guest_resources = { " << guests << "}\n"
         << "qevtest_device = \"" << (options.Device ? std::to_string(*options.Device) : "*")
         << "\"\n"
         << "qevtest_salt = \"" << client::PasswordSalt << "\"\n";
  if (!options.AccountsFile.empty()) {
    config << "qevtest_accounts_file = \"" << options.AccountsFile.string() << "\"\n";
  }
  if (!options.CodesFile.empty()) {
    config << "qevtest_codes_file = \"" << options.CodesFile.string() << "\"\n";
  }
  config << "storage = \"internal\"\n"
         << "VirtualHost \"" << options.Domain << "\"\n"
         << "  ssl = { key = \"" << w << "/localhost.key\"; certificate = \"" << w
         << "/localhost.crt\" }\n"
         << "Component \"reqts." << options.Domain << "\"\n"
         << "  component_secret = \"" << ProsodyComponentSecret << "\"\n";
  config.close();
  Launch();
}

bool ProsodyServer::Restart() {
  // Stopped gracefully, it ends its sessions itself (each session's end is heard by its modules,
  // as the service's component hears it) and closes every connection; one that does not end
  // within the bound is killed.
  if (fProsody != nullptr) {
    fProsody->Terminate();
    fProsody->Wait(std::chrono::seconds(10));
  }
  fProsody.reset();
  fError.clear();
  Launch();
  return fError.empty();
}

void ProsodyServer::Launch() {
  const std::string w = fFolder.string();
  std::string why;
  fProsody = platform::Process::Start(
      {"prosody", {"--config", (fFolder / "prosody.cfg.lua").string(), "-F"}, w},
      platform::ProcessOutput::Collect, &why);
  if (fProsody == nullptr) {
    fError = "prosody is missing (scripts/install-deps.sh): " + why;
    return;
  }
  // Up when its client and component ports take connections; the waits are on the child,
  // which also tells when it stopped instead.
  using namespace std::chrono_literals;
  bool up = false;
  for (uint16_t port : {ClientPort, ComponentPort}) {
    up = false;
    for (int tries = 0; tries < 200 && !up; ++tries) {
      std::unique_ptr<platform::ByteTransport> probe = platform::CreateTlsTransport({});
      up = probe->Connect("127.0.0.1", port, 100ms).empty();
      if (!up && fProsody->Wait(25ms)) {
        break;
      }
    }
  }
  if (!up) {
    fError = "prosody did not start: " + Output();
  } else if (Output().find("Failed to open server port") != std::string::npos) {
    // It goes on without the port; what answered there is somebody else's.
    fError = "prosody could not listen on its ports: " + Output();
  }
}

ProsodyServer::~ProsodyServer() {
  fProsody.reset();
  std::error_code ignored;
  std::filesystem::remove_all(fFolder, ignored);
}

std::string ProsodyServer::Output() {
  if (fProsody == nullptr) {
    return {};
  }
  fProsody->Wait(std::chrono::milliseconds(10));
  return fProsody->Output() + fProsody->ErrorOutput();
}

} // namespace qev::sim
