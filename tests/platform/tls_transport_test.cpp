// The Windows build's session transport: it says plainly that it cannot connect, and its waits
// are real waits that an interrupt ends (a wait that returned at once made the session spin).
#include "platform/tls_transport.h"

#include <gtest/gtest.h>

namespace qev::platform {
namespace {

#ifdef _WIN32
TEST(TlsTransportWindows, RefusesClearlyAndWaitsUntilInterrupted) {
  using namespace std::chrono_literals;
  std::unique_ptr<ByteTransport> transport = CreateTlsTransport({});
  const std::string why = transport->Connect("127.0.0.1", 4333, 1000ms);
  EXPECT_EQ(why, "this Windows build has no TLS transport for the session");
  EXPECT_FALSE(transport->Connected());
  std::string data;
  EXPECT_EQ(transport->Read(data), TransportRead::Closed);
  EXPECT_EQ(transport->Write("<presence/>"), why);
  EXPECT_EQ(transport->StartTls("qevar.example"), why);
  // An interrupt given before the wait ends it: nothing to read, and no hour spent.
  transport->Interrupt();
  EXPECT_FALSE(transport->WaitReadable(std::chrono::hours(1)));
}
#endif

} // namespace
} // namespace qev::platform
