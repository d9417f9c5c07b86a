// The Windows build's place holder: the client's shell brings an SChannel transport there.
#include "platform/tls_transport.h"

namespace qev::platform {

namespace {

class UnavailableTransport final : public ByteTransport {
public:
  std::string Connect(std::string_view, uint16_t, std::chrono::milliseconds) override {
    return "no TLS transport in this build";
  }
  bool Connected() const override { return false; }
  TransportRead Read(std::string&) override { return TransportRead::Closed; }
  bool WaitReadable(std::chrono::milliseconds) override { return true; }
  void Interrupt() override {}
  std::string Write(std::string_view) override { return "not connected"; }
  std::string StartTls(std::string_view) override { return "not connected"; }
  void Close() override {}
};

} // namespace

std::unique_ptr<ByteTransport> CreateTlsTransport(TlsOptions) {
  return std::make_unique<UnavailableTransport>();
}

} // namespace qev::platform
