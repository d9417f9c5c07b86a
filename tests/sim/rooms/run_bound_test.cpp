// A room program that never returns: its run is halted once it passes the bound, the room that ran
// it closes with its users told, and the rooms go on serving the others.
#include "platform/clock.h"
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qev::sim {
namespace {

using testing::Pushes;
using testing::Readable;

constexpr std::chrono::milliseconds Bound{1000};

ServiceRoomsOptions Bounded(platform::Clock& clock) {
  ServiceRoomsOptions options;
  options.RunBound = Bound;
  options.RunClock = &clock;
  return options;
}

// The clock the rooms' watchdog reads, made before the rooms that start the watchdog.
struct BoundClock {
  platform::ManualClock clock;
};

class StuckRooms : protected BoundClock, public testing::ServiceRoomsTest {
protected:
  StuckRooms() : ServiceRoomsTest(Bounded(clock)) {
    const std::string spin = "procedure Spin;\r\nvar i: integer;\r\nbegin\r\n  i := 0;\r\n"
                             "  while true do\r\n    i := 1 - i;\r\nend;";
    // A request of its own that spins.
    packages["ruse/request"] =
        RoomPackage{{{"server.pas", "control.requestIntercept('spin').onRequest := @Spin;"},
                     {"inc/main.server.pas",
                      "procedure Spin(req: TRequestIntercept);\r\nbegin\r\n  while true do\r\n"
                      "    req.Response := 'again';\r\nend;"}},
                    "main",
                    "Request",
                    ""};
    // The program's own run at the opening spins.
    packages["ruse/opening"] =
        RoomPackage{{{"server.pas", "while true do\r\nbegin\r\nend;"}}, "main", "", ""};
    // A timer that spins, set once the room is done.
    packages["ruse/timer"] = RoomPackage{
        {{"inc/main.server.pas", spin}, {"done.server.pas", "SetTimeout(@Spin, 5000);"}},
        "main",
        "",
        ""};
  }

  // Runs `call` while the bound's clock moves on, a bound at a time, as a watchdog's real time
  // would: the watchdog sees the time pass only as this clock moves.
  RoomAnswer WhileTimePasses(const std::function<RoomAnswer()>& call) {
    std::atomic<bool> returned{false};
    std::thread mover([&] {
      // At most a minute of real time: a bound on a run that would not stop, not a measure.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!returned && std::chrono::steady_clock::now() < giveUp) {
        clock.Advance(Bound);
        std::this_thread::yield();
      }
    });
    RoomAnswer answer = call();
    returned = true;
    mover.join();
    return answer;
  }
};

TEST_F(StuckRooms, ARunPastTheBoundIsHaltedAndItsRoomClosesWhileTheOthersServe) {
  const std::string failed = "err:room_program_failed#the program ran for more than 1000 ms";
  const struct {
    const char* where;
    // What the users do before (the stuck room's id, 0 when none opens), and the call that runs
    // the program that never returns.
    std::function<uint32_t()> before;
    std::function<RoomAnswer(uint32_t room)> stuck;
    std::string reply;
    // Whether users 1 and 2 are told that the room closed.
    bool told;
  } cases[] = {
      {"a request of the program's own",
       [&] {
         New(1, "ruse/request");
         const uint32_t room = rooms.Rooms().back().Id;
         Open(2, "ruse/request", room);
         return room;
       },
       [&](uint32_t room) { return Send(2, "ruse/request", room, "spin", {"a"}); }, failed, true},
      {"the program's run as the room opens", [] { return 0u; },
       [&](uint32_t) { return New(1, "ruse/opening"); }, failed, false},
      {"a timer of the serving side",
       [&] {
         New(1, "ruse/timer");
         const uint32_t room = rooms.Rooms().back().Id;
         Open(2, "ruse/timer", room);
         EXPECT_EQ(Send(1, "ruse/timer", room, "synch",
                        {"{ruse_timer,[{i__,[{done,true}]}]}.", "synchd", "0"})
                       .Reply,
                   "ok");
         return room;
       },
       [&](uint32_t) { return rooms.Advance(std::chrono::milliseconds(6000)); }, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Another room serves beside the stuck one, and goes on serving.
    ASSERT_EQ(New(7, "rcha/lobby").Reply.substr(0, 4), "{rch");
    const uint32_t lobby = rooms.Rooms().back().Id;
    const uint32_t room = c.before();
    const RoomAnswer answer = WhileTimePasses([&] { return c.stuck(room); });
    EXPECT_EQ(answer.Reply, c.reply) << Readable(answer.Reply);
    // Nothing of the halted run is heard; its users hear that the room closed.
    EXPECT_EQ(Pushes(answer),
              c.told
                  ? std::vector<std::string>{"1,2 <- downtime=" + std::to_string(room) + "|error"}
                  : std::vector<std::string>{});
    EXPECT_TRUE(answer.Commands.empty());
    ASSERT_EQ(rooms.Rooms().size(), 1u);
    EXPECT_EQ(rooms.Rooms().front().Path, "rcha/lobby");
    const std::vector<std::string> errors = rooms.TakeScriptErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("the program ran for more than 1000 ms"), std::string::npos)
        << errors.back();
    EXPECT_EQ(Send(7, "rcha/lobby", lobby, "info").Reply, "The lobby|Talk before a game|0");
    EXPECT_EQ(Send(7, "rcha/lobby", lobby, "out").Reply, "ok");
    EXPECT_TRUE(rooms.Rooms().empty());
  }
}

// A run that ends within the bound is not halted, however long the rooms' own clock says it
// took: the program's timers are virtual time, the bound is the watchdog's.
TEST_F(StuckRooms, ARoomWhoseRunsEndServesOnAfterTheBoundsTimeHasPassed) {
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  clock.Advance(Bound * 10);
  EXPECT_EQ(Pushes(Send(2, "rcha/lobby", 1, "msgtxt", {"*", "aGVsbG8="})),
            (std::vector<std::string>{"1 <- txt=1|2|*|aGVsbG8="}));
  EXPECT_EQ(rooms.Rooms().size(), 1u);
  EXPECT_TRUE(rooms.TakeScriptErrors().empty());
}

} // namespace
} // namespace qev::sim
