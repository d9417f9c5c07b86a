// A user's client started again in the folder of its last run: the main window it kept (the
// service named the user in it) shows at once, and the session signs in behind it.
#include "tests/e2e/service_rooms_e2e.h"

namespace qev::sim::rooms_e2e {
namespace {

class ClientStartedAgain : public ServiceRoomsEndToEnd {};

// Alice signs in, quits, and starts the client again in the same folder: it goes online (SignIn
// waits to hear "online" and to see the room list) and asks the service for the main window
// again, sending the digest of the one it kept.
TEST_F(ClientStartedAgain, TheKeptMainWindowGoesOnlineWithTheNextStart) {
  User& first = SignIn(Alice);
  ASSERT_EQ(first.Process().Quit(), 0) << first.Process().Diagnostics();
  users.clear();
  const int asked = service->RequestCount("mwnd/main", "get");
  SignIn(Alice);
  EXPECT_EQ(service->RequestCount("mwnd/main", "get"), asked + 1);
}

} // namespace
} // namespace qev::sim::rooms_e2e
