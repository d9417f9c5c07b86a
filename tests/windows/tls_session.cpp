// One STARTTLS exchange through the session transport, as the client makes it:
//   tls_session <port> <server-name> <ca-file or "-" for the system's roots>
// It reads "ready", asks "starttls", secures the connection for <server-name>, sends "ping" and
// prints what comes back ("pong"), or the error. Exit code 0 when "pong" came back.
#include "platform/tls_transport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;

// Reads until `wanted` has arrived, as the session's loop reads: a wait that ends with nothing
// to read is waited again. The error when the connection ended or nothing came for 20 s.
std::string ReadUntil(qev::platform::ByteTransport& transport, std::string& arrived,
                      const std::string& wanted) {
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (arrived.find(wanted) == std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return "nothing came for 20 s (got \"" + arrived + "\")";
    }
    transport.WaitReadable(1s);
    if (transport.Read(arrived) == qev::platform::TransportRead::Closed) {
      return "the connection ended (got \"" + arrived + "\")";
    }
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tls_session <port> <server-name> <ca-file|->\n");
    return 2;
  }
  qev::platform::TlsOptions options;
  if (std::string(argv[3]) != "-") {
    std::ifstream file(argv[3], std::ios::binary);
    options.CaPem.assign(std::istreambuf_iterator<char>(file), {});
  }
  auto transport = qev::platform::CreateTlsTransport(options);
  std::string error =
      transport->Connect("127.0.0.1", static_cast<uint16_t>(std::stoi(argv[1])), 10000ms);
  std::string arrived;
  if (error.empty()) {
    error = ReadUntil(*transport, arrived, "ready\n");
  }
  if (error.empty()) {
    error = transport->Write("starttls\n");
  }
  if (error.empty()) {
    error = transport->StartTls(argv[2]);
  }
  if (error.empty()) {
    error = transport->Write("ping\n");
  }
  arrived.clear();
  if (error.empty()) {
    error = ReadUntil(*transport, arrived, "pong\n");
  }
  if (!error.empty()) {
    std::printf("error: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s", arrived.c_str());
  transport->Close();
  return 0;
}
