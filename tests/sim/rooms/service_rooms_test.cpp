// Chat, user and custom rooms hosted by the service: entering, leaving, relays and who hears what.
#include "tests/sim/rooms/service_rooms_fixture.h"

namespace qev::sim {
namespace {

using testing::Pushes;
using testing::Readable;

class ChatRooms : public testing::ServiceRoomsTest {};

TEST_F(ChatRooms, Explore) {
  RoomAnswer a = New(1, "rcha/lobby");
  std::cout << Readable(a.Reply) << "\n";
  for (auto& p : Pushes(a)) std::cout << p << "\n";
  a = Open(2, "rcha/lobby", 1);
  std::cout << Readable(a.Reply) << "\n";
  for (auto& p : Pushes(a)) std::cout << p << "\n";
  a = Send(2, "rcha/lobby", 1, "msgtxt", {"*", "hello"});
  std::cout << Readable(a.Reply) << "\n";
  for (auto& p : Pushes(a)) std::cout << p << "\n";
  a = Send(1, "rcha/lobby", 1, "out");
  std::cout << Readable(a.Reply) << "\n";
  for (auto& p : Pushes(a)) std::cout << p << "\n";
  for (auto& v : rooms.Rooms()) std::cout << v.Id << " " << v.Path << " m" << v.Manager << " n" << v.Users.size() << "\n";
}

} // namespace
} // namespace qev::sim
