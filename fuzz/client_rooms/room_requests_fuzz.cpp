// Drives a served game room with requests made from the input: entering, leaving, steps with
// terms of known and unknown sections, parameters and values, and raw text, from participants
// that are listed and ones that are not. After every request: nothing escaped, a reply "err:"
// left the room's data as it was, c__.id never went down, and no push carried a participant's
// private section to anyone else.
#include "client/cross_controls/funcs.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_host_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace room_requests_fuzz {

using namespace qev::client;
using qev::client::fuzzing::FuzzRoomTerm;
using qev::client::fuzzing::TFuzzInput;
using qev::client::testing::TServedRoom;
using qev::client::testing::TTestRoomCtrl;
using qev::client::testing::UserRecord;

namespace {

// Op 6 below toggles only ids 2 to 5 in Host.Entering, so "1", "9", "*" and the empty name are
// never put there by this target.
const char16_t* const Users[] = {u"1", u"2", u"3", u"4", u"5", u"9", u"*", u""};
const char16_t* const Requests[] = {u"get", u"out", u"synch", u"info", u"deal", u"GET", u"x"};
const char16_t* const Kinds[] = {u"open", u"new", u"upd", u"", u"other"};
const char16_t* const Options[] = {u"/ri", u"/cd", u"/ri/cd", u"", u"x"};
const char16_t* const Sections[] = {u"i__", u"c__", u"s__", u"r__2", u"r__3", u"u__2", u"zz"};
const char16_t* const Names[] = {u"id",      u"done",  u"view", u"mode", u"eternal",
                                 u"manager", u"score", u"hand", u"nope"};
// The values reach past number widths: 4294967296 is 2^32, one more than 32 bits hold, and the
// twenty nines exceed 64 bits. The empty one makes a parameter such as "{id,}".
const char16_t* const Values[] = {u"0",
                                  u"1",
                                  u"2",
                                  u"5",
                                  u"-1",
                                  u"4294967296",
                                  u"true",
                                  u"false",
                                  u"\"x\"",
                                  u"\"\"",
                                  u"99999999999999999999",
                                  u"1.5",
                                  u"",
                                  u"{a}"};
const char16_t* const Ends[] = {u"synchd", u"nosynchd", u""};

std::u16string Term(TFuzzInput& in) {
  return FuzzRoomTerm(in, u"rgam_table", {Sections, Names, Values});
}

// The first byte decides the shape: remainder 0 gives raw text, 1 an empty parameter, and 2 to 5
// go on to a value that suits the request and the position.
std::u16string Param(TFuzzInput& in, const std::u16string& user, const std::u16string& request,
                     size_t index) {
  switch (in.Byte() % 6) {
  case 0:
    return in.Chunk();
  case 1:
    return u"";
  default:
    break;
  }
  if (request == u"get") {
    // Mostly the requesting user's own record, sometimes another's.
    if (index == 0) {
      // One byte serves both choices. For user "3", 7 gives the record of 3 and 8 gives that of 2;
      // for "*", which is no number, 7 gives 2 + 3 = 5.
      const uint8_t pick = in.Byte();
      const auto own = TryTextToInt64(user);
      return UserRecord(pick % 4 != 0 && own ? static_cast<uint32_t>(*own) : 2 + pick % 4);
    }
    return index == 1 ? in.Pick(Kinds) : in.Pick(Options);
  }
  if (request == u"synch") {
    if (index == 0)
      return Term(in);
    return index == 1 ? in.Pick(Ends) : IntToText(in.Byte() % 4);
  }
  // "GET" ends here too, since the comparisons above are case-sensitive.
  return in.Chunk();
}

[[noreturn]] void Fail(const char* what, const std::u16string& detail) {
  fprintf(stderr, "%s: %s\n", what, qev::common::Utf16ToUtf8(detail).c_str());
  abort();
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_room_requests, const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  // The room is built anew for each input, so a failing input replays without the ones before it.
  TServedRoom room(u"rgam_table");
  room.Host.PrivateHook = true;
  room.Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"score", cpInt, int32_t{0}); };
  room.Ctrl().OnInitUser = [&](TUser& u) {
    if (TConfigSection* hand = u.PrivateSection()) {
      hand->addGlobalParam(u"hand", cpStr, u"");
      room.Room->DefaultQuery(*hand, TCustomRoomConfig::TRoomQuery::userPrivate);
    }
  };
  room.Start();
  room.Control->requestIntercept(u"deal");
  uint64_t highest = 0;
  // Byte() gives 0 once the input is used up, so a step begun on the last byte still completes,
  // with first picks and no further parameters.
  for (int steps = 0; in.More() && steps < 64; ++steps) {
    const uint8_t op = in.Byte() % 8;
    if (op == 6) {
      const uint32_t id = 2 + in.Byte() % 4;
      // erase returns 0 for an absent id, which is then inserted: the same id drawn twice is back
      // where it was.
      if (!room.Host.Entering.erase(id))
        room.Host.Entering.insert(id);
      continue;
    }
    if (op == 7) {
      room.Room->resetChanged();
      continue;
    }
    const std::u16string user = in.Pick(Users);
    const std::u16string request = in.Pick(Requests);
    std::vector<Variant> params;
    for (size_t i = 0, count = in.Byte() % 5; i < count; ++i)
      params.emplace_back(Param(in, user, request, i));
    // Taken after the parameters are read and right before the request, with the same flags as the
    // later call, so that a difference can only come from the request.
    const std::u16string before = room.Room->Serialize(false, true, false, false, true);
    const std::u16string reply = room.Request(user, request, params);
    if (reply.starts_with(u"err:") &&
        room.Room->Serialize(false, true, false, false, true) != before)
      Fail("an error reply changed the room", reply);
    const uint64_t step = CustomStepId(*room.Room);
    // An equal id passes, as a request need not advance the room.
    if (step < highest)
      Fail("c__.id went down", reply);
    highest = step;
    // Lets the flush interval pass first, so that buffered pushes are in Host.Pushes when the loop
    // reads them.
    room.Host.RunFor(PushFlushIntervalMs);
    for (const std::string& push : room.Host.Pushes) {
      const std::string users = push.substr(0, push.find(" <- "));
      // A private section "r__<id>" belongs to the participant of that id alone.
      const TUser* addressee = room.Control->findUserByName(qev::common::Utf8ToUtf16(users));
      for (size_t at = push.find("{r__"); at != std::string::npos; at = push.find("{r__", at + 1)) {
        // For "{r__2,[" at position 0 the comma is at 5, so one character is taken from position
        // 4: "2".
        const std::string owner = push.substr(at + 4, push.find(',', at) - at - 4);
        // Without a matching participant, a push holding a private section fails whoever owns it.
        if (!addressee || std::to_string(addressee->ID()) != owner)
          Fail("a private section went to another participant", qev::common::Utf8ToUtf16(push));
      }
    }
    // Emptied so that the next request is judged by its own pushes.
    room.Host.Pushes.clear();
  }
  return 0;
}

} // namespace room_requests_fuzz
