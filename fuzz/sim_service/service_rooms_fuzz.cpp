// Feeds random room requests from random users, with random server ids, entries, terms and
// texts, to the rooms the service hosts (the chat, user, custom and game packages of the room
// tests), with the rooms' clock moving and sessions cut off. After every call: nothing escaped,
// no room's c__.id went down, every room lists each of its users once and has at least one, and
// a new room's id is above every id given before. Each input ends with a downtime that must
// leave no room.
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace service_rooms_fuzz {

using qev::client::fuzzing::FuzzRoomTerm;
using qev::client::fuzzing::RunWithoutEscape;
using qev::client::fuzzing::TFuzzInput;
using namespace qev::sim;

namespace {

const char16_t* const Paths[] = {u"rcha/lobby", u"ruse/den",  u"rcus/table", u"rgam/race",
                                 u"rgam/pile",  u"rgam/none", u"rcha/../x"};
// A name listed more than once has more slots to be picked from: synch fills 3 of the 16 here, get
// 2 and the others one each.
const char16_t* const Requests[] = {
    u"get",   u"get", u"synch", u"synch", u"synch", u"out",          u"info", u"msgtxt",
    u"msgvc", u"bot", u"draw",  u"wake",  u"close", u"getserverstr", u"roll", u"x|y"};
const char16_t* const Kinds[] = {u"new", u"open", u"open", u"upd", u"info", u"offline", u""};
const char16_t* const Entries[] = {u"hello", u"hello/cd", u"hello/ri", u""};
const char16_t* const Sections[] = {u"i__",  u"c__",  u"p__0", u"p__1", u"t__0",
                                    u"u__1", u"u__2", u"r__1", u"s__",  u"zz"};
const char16_t* const Names[] = {u"done",  u"mode", u"manager",     u"started", u"countplayers",
                                 u"index", u"id",   u"player",      u"chat",    u"add",
                                 u"take",  u"left", u"loss",        u"winn",    u"hurry",
                                 u"score", u"mood", u"activeplayer"};
const char16_t* const Values[] = {u"0",    u"1",     u"2",     u"3",     u"4", u"-1",
                                  u"true", u"false", u"\"x\"", u"99999", u"",  u"{a}"};
const char16_t* const Ends[] = {u"synchd", u"nosynchd", u""};

// The abort turns a broken rule into a crash, which libFuzzer reports together with the input that
// led to it.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "%s: %s\n", what, detail.c_str());
  abort();
}

std::string U8(const std::u16string& text) {
  return qev::common::Utf16ToUtf8(text);
}

// One service for the whole process, made at first use and never deleted, so what it holds carries
// over from one input to the next.
ServiceRooms& Rooms() {
  static ServiceRooms* rooms = new ServiceRooms(
      [](const std::string& path) { return qev::sim::testing::FolderPackage(path); },
      ServiceRoomsOptions{5, {}});
  return *rooms;
}

struct World {
  std::map<uint32_t, uint64_t> Steps; // c__.id of each room seen
  // Never lowered, neither when rooms close nor when an input ends, since Run keeps its World
  // static.
  uint32_t HighestId = 0;

  // Compares the hosted rooms with what the last check noted, then notes the new state. It has to
  // follow every call: a c__.id that fell and rose again between two checks would go unseen.
  void Check(const std::string& what) {
    std::set<uint32_t> open;
    for (const HostedRoomView& view : Rooms().Rooms()) {
      open.insert(view.Id);
      if (view.Users.empty())
        Fail("a room without users stays open", what);
      // The set drops repeats, so users 1, 2, 2 give a set of 2 against a list of 3 and fail.
      const std::set<uint32_t> unique(view.Users.begin(), view.Users.end());
      if (unique.size() != view.Users.size())
        Fail("a user is listed twice", what);
      const auto seen = Steps.find(view.Id);
      if (seen != Steps.end() && view.ConfigId < seen->second)
        Fail("c__.id went down", what);
      // A room missing from Steps counts as new. HighestId moves up inside this loop, so two rooms
      // that are new in the same check must also be listed by rising id.
      if (seen == Steps.end() && view.Id <= HighestId)
        Fail("a new room took an id given before", what);
      Steps[view.Id] = view.ConfigId;
      HighestId = std::max(HighestId, view.Id);
    }
    // Closed rooms are forgotten, so an id that comes back counts as new: with HighestId at 7,
    // room 5 closed and then listed again fails the check above.
    std::erase_if(Steps, [&](const auto& entry) { return !open.contains(entry.first); });
  }
};

// Half of the draws (3, 4 and 5) name a room that was open at the last check; the others give 0, a
// text that is no number, or the id one above the highest seen.
std::string RoomIdText(TFuzzInput& in, const World& world) {
  switch (in.Byte() % 6) {
  case 0:
    return "0";
  case 1:
    return "x";
  case 2:
    return std::to_string(world.HighestId + 1);
  default:
    if (world.Steps.empty())
      return "1";
    auto it = world.Steps.begin();
    std::advance(it, in.Byte() % world.Steps.size());
    return std::to_string(it->first);
  }
}

// Plays at most 48 calls from the input. Of the 16 op values, 14 moves the clock, 15 cuts a
// session off and the remaining ones make a request as one of the users 1 to 6.
void Run(TFuzzInput& in) {
  static World world;
  for (int calls = 0; in.More() && calls < 48; ++calls) {
    const uint8_t op = in.Byte() % 16;
    const uint32_t user = 1 + in.Byte() % 6;
    if (op == 14) {
      // Whole seconds from 0 to 63: a byte of 70 gives 70 % 64 = 6, so 6000 ms.
      Rooms().Advance(std::chrono::milliseconds((in.Byte() % 64) * 1000));
      world.Check("advance");
      continue;
    }
    if (op == 15) {
      Rooms().Disconnected(user);
      world.Check("disconnected");
      continue;
    }
    const std::string path = U8(in.Pick(Paths));
    const std::string name = U8(in.Pick(Requests));
    // "rcha/lobby" becomes "rcha_lobby", the room name used in synch terms. The min keeps substr
    // from throwing on a path shorter than 5.
    const std::string room =
        path.substr(0, 4) + "_" + path.substr(std::min<size_t>(5, path.size()));
    std::vector<std::string> params;
    if (name == "get") {
      params = {U8(in.Pick(Entries)), U8(in.Pick(Kinds)), RoomIdText(in, world)};
      // One get in 16 goes out without its room id.
      if (in.Byte() % 16 == 0)
        params.pop_back();
    } else {
      params.push_back(RoomIdText(in, world));
      if (name == "synch") {
        params.push_back(
            U8(FuzzRoomTerm(in, qev::common::Utf8ToUtf16(room), {Sections, Names, Values})));
        params.push_back(U8(in.Pick(Ends)));
        // The last parameter is the c__.id noted at the last check, or 0 for a room not in Steps.
        // atoi reads the text "x" as 0, so that id needs no case of its own.
        const auto it = world.Steps.find(static_cast<uint32_t>(std::atoi(params[0].c_str())));
        params.push_back(std::to_string(it == world.Steps.end() ? 0 : it->second));
      } else {
        for (int n = in.Byte() % 5; n > 0; --n)
          params.push_back(U8(in.Chunk()));
      }
    }
    RoomCaller caller{user, qev::sim::testing::Record(user), "en", in.Byte() % 8 == 0};
    // The formula never yields the caller: user 3 gets record 4, and 6 wraps round to 1.
    if (in.Byte() % 32 == 0)
      caller.Record = qev::sim::testing::Record(user % 6 + 1); // a record that is not the caller's
    const RoomAnswer answer = Rooms().Request(caller, path, name, params);
    for (const RoomPush& push : answer.Pushes)
      if (push.To.empty() || push.Line.find_first_of("\r\n") != std::string::npos)
        Fail("a push without addressees or with a line break", push.Line);
    world.Check(name + " " + answer.Reply.substr(0, 80));
  }
  Rooms().Downtime("fuzz");
  if (!Rooms().Rooms().empty())
    Fail("rooms outlived the downtime", "");
  // With no room left, this empties Steps while HighestId stays: the next input starts without
  // rooms, yet its first room must still get a higher id.
  world.Check("downtime");
  // Script errors are no failure here; they are taken and dropped.
  Rooms().TakeScriptErrors();
}

} // namespace

QEV_FUZZ_TARGET(fuzz_service_rooms, const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  TFuzzInput in(data, size);
  RunWithoutEscape([&] { Run(in); });
  return 0;
}

} // namespace service_rooms_fuzz
