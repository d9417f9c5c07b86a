// Game rooms hosted by the service: a whole game on the rooms' virtual clock.
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <iostream>

namespace qev::sim {
namespace {

using testing::Pushes;
using testing::Readable;

class GameRooms : public testing::ServiceRoomsTest {
protected:
  std::string Cid(uint32_t room) {
    const HostedRoomView* view = Room(room);
    return view ? std::to_string(view->ConfigId) : "?";
  }
  RoomAnswer Step(uint32_t user, const std::string& term, const std::string& mark = "synchd") {
    return Send(user, "rgam/race", 1, "synch", {term, mark, Cid(1)});
  }
  void Show(const char* what, const RoomAnswer& a) {
    std::cout << "== " << what << "\n" << Readable(a.Reply) << "\n";
    for (auto& p : Pushes(a)) std::cout << "  " << p << "\n";
    for (auto& c : a.Commands) std::cout << "  cmd " << c << "\n";
  }
};

TEST_F(GameRooms, Explore) {
  Show("new", New(3, "rgam/race"));
  Show("open", Open(4, "rgam/race", 1));
  Show("done", Step(3, "{rgam_race,[{i__,[{done,true}]}]}.", "nosynchd"));
  Show("role3", Step(3, "{rgam_race,[{u__3,[{player,2}]}]}.", "nosynchd"));
  Show("role4", Step(4, "{rgam_race,[{u__4,[{player,2}]}]}.", "nosynchd"));
  Show("count", Step(3, "{rgam_race,[{i__,[{countplayers,2}]},{c__,[{countplayers,2}]}]}.", "nosynchd"));
  Show("start", Step(3, "{rgam_race,[{i__,[{started,true},{mode,4}]},{p__0,[{index,0},{id,3},{name,\"user3\"}]},{p__1,[{index,1},{id,4},{name,\"user4\"}]}]}."));
  Show("move3", Step(3, "{rgam_race,[{c__,[{add,2}]}]}."));
  Show("move3again", Step(3, "{rgam_race,[{c__,[{add,2}]}]}."));
  Show("move4", Step(4, "{rgam_race,[{c__,[{add,1}]}]}."));
  for (auto& v : rooms.Rooms()) std::cout << v.Id << " " << v.Path << " m" << v.Manager << " n" << v.Users.size() << " mode " << v.Mode << " cid " << v.ConfigId << "\n";
}

} // namespace
} // namespace qev::sim
