// The Windows build has no TLS stack of its own yet (SChannel comes with the client's shell).
// Rather than seem to connect, this transport refuses every connection with a text the session
// shows once, and its waits really wait: the session loop backs off instead of spinning.
#include "platform/tls_transport.h"

#include <condition_variable>
#include <mutex>

namespace qev::platform {

namespace {

constexpr const char* NoTlsText = "this Windows build has no TLS transport for the session";

class UnavailableTransport final : public ByteTransport {
public:
  std::string Connect(std::string_view, uint16_t, std::chrono::milliseconds) override {
    return NoTlsText;
  }
  bool Connected() const override { return false; }
  TransportRead Read(std::string&) override { return TransportRead::Closed; }
  bool WaitReadable(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(fLock);
    fWake.wait_for(lock, timeout, [this] { return fInterrupted; });
    fInterrupted = false;
    return false;
  }
  void Interrupt() override {
    {
      std::lock_guard guard(fLock);
      fInterrupted = true;
    }
    fWake.notify_all();
  }
  std::string Write(std::string_view) override { return NoTlsText; }
  std::string StartTls(std::string_view) override { return NoTlsText; }
  void Close() override {}

private:
  std::mutex fLock;
  std::condition_variable fWake;
  bool fInterrupted = false;
};

} // namespace

std::unique_ptr<ByteTransport> CreateTlsTransport(TlsOptions) {
  return std::make_unique<UnavailableTransport>();
}

} // namespace qev::platform
