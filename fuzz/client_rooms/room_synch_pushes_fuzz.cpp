// Hands "synch" pushes made from the input to two windows in one room served by the test service,
// through each window's own push dispatcher: the room id, c__.id (lower, equal or higher than the
// window's, or not a number), the sender (the manager, another participant, one nobody knows,
// "*" or any text), the room's term (of known and unknown sections, parameters and values, or any
// text), the private term and the extra field, or a whole line of the input's text. After every
// line: nothing escaped, the window is back in its own change mode outside a batch, a push older
// than the window's room changed nothing, and c__.id went down only by a term that set it.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.customroom.h"
#include "common/utf.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_service_double.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace room_synch_pushes_fuzz {

using namespace qev::client;
using qev::client::fuzzing::FuzzRoomTerm;
using qev::client::fuzzing::TFuzzInput;

namespace {

const char16_t* const Rooms[] = {u"7", u"7", u"7", u"8", u"0", u"x", u"-7", u"4294967303"};
const char16_t* const Senders[] = {u"*", u"11", u"12", u"99", u"", u"*x", u"11|12"};
const char16_t* const Sections[] = {u"i__", u"c__", u"c__", u"s__", u"r__12", u"u__12", u"zz"};
const char16_t* const Names[] = {u"id", u"score", u"score", u"done", u"mode", u"manager", u"nope"};
const char16_t* const Values[] = {
    u"0",   u"1", u"-1",  u"4294967296", u"true",      u"\"x\"", u"99999999999999999999",
    u"1.5", u"",  u"{a}", u"[1,2]",      u"\"&#124;\""};

std::u16string Term(TFuzzInput& in) {
  if (in.Byte() % 8 == 1)
    return u"*";
  return FuzzRoomTerm(in, in.Byte() % 8 == 0 ? u"rcus_other" : u"rcus_table",
                      {Sections, Names, Values});
}

std::u16string StepId(TFuzzInput& in, uint64_t current) {
  switch (in.Byte() % 6) {
  case 0:
    return current == 0 ? u"0" : UIntToText(current - 1);
  case 1:
  case 2:
    return UIntToText(current);
  case 3:
    return UIntToText(current + 1);
  case 4:
    return in.Chunk();
  default:
    return u"18446744073709551616";
  }
}

[[noreturn]] void Fail(const std::string& what, const std::u16string& line) {
  fprintf(stderr, "%s: %s\n", what.c_str(), qev::common::Utf16ToUtf8(line).c_str());
  abort();
}

class TPushWorld final : public qev::client::testing::RoomParticipantsTest {
public:
  TPushWorld() {
    fWindows[0] = &Enter(11);
    fWindows[1] = &Enter(12);
    Settle();
    for (TCustomRoomInterf* window : fWindows) {
      if (window->roomState() != rsDone)
        Fail("a window did not enter", window->InterfIDStr());
      fStart.push_back(window->Room()->Serialize(false, true, false, false, true));
    }
  }
  void TestBody() override {}

  // Both windows still run the room (a push may have sent one back to its settings panel, or
  // closed it).
  bool Intact() {
    for (TCustomRoomInterf* window : fWindows)
      if (!IsOpen(window) || window->roomState() != rsDone)
        return false;
    return true;
  }

  void Run(TFuzzInput& in) {
    for (size_t i = 0; i < 2; ++i) {
      // Each input starts from the rooms as they entered.
      TCustomRoomConfig& room = *fWindows[i]->Room();
      TChangeModeScope trusted(room, ChangeModeTrusted);
      room.Unserialize(fStart[i], true);
    }
    for (int pushes = 0; in.More() && pushes < 16; ++pushes) {
      const size_t target = in.Byte() % 2;
      TCustomRoomInterf& window = *fWindows[target];
      TCustomRoomConfig& room = *window.Room();
      const uint64_t before = CustomStepId(room);
      std::u16string line;
      std::u16string id;
      std::u16string conf;
      if (in.Byte() % 8 == 0) {
        line = u"synch=" + in.Chunk();
      } else {
        id = StepId(in, before);
        conf = Term(in);
        line = u"synch=" + std::u16string(in.Pick(Rooms)) + u"|" + id + u"|" + in.Pick(Senders) +
               u"|" + conf;
        for (int extra = in.Byte() % 3; extra > 0; --extra)
          line += u"|" + (in.Byte() % 2 == 0 ? Term(in) : in.Chunk());
      }
      const std::u16string term = room.Serialize(false, true, false, false, true);
      // A room sent back to its settings panel (i__.done false) holds a batch open meanwhile,
      // which the next step ends with its own; a step never opens one.
      const bool updating = room.Updating();
      const bool onPanel = window.roomState() == rsPrepare;
      Participants()[target]->Pushes.ServerNotification(line);
      if (room.ChangeMode() != ChangeModeLocal || (room.Updating() && !updating) ||
          (room.Updating() != updating && !onPanel))
        Fail("the room's change mode (" + std::to_string(room.ChangeMode()) + ") or batch (" +
                 std::to_string(room.Updating()) + ") changed",
             line);
      const auto number = TryTextToInt64(id);
      if (number && *number >= 0 && static_cast<uint64_t>(*number) < before &&
          room.Serialize(false, true, false, false, true) != term)
        Fail("an older step changed the room", line);
      if (CustomStepId(room) < before && conf.find(u"{id,") == std::u16string::npos)
        Fail("c__.id went down", line);
      Drain();
    }
  }

private:
  std::vector<std::unique_ptr<qev::client::testing::TServiceDouble::TParticipant>>& Participants() {
    return service.Participants;
  }
  TCustomRoomInterf* fWindows[2] = {nullptr, nullptr};
  std::vector<std::u16string> fStart;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_room_synch_pushes, const uint8_t* data, size_t size) {
  // Each input starts from two windows running the room as they entered it. The world outlives
  // the process's static objects (the shell's globals among them): it is never destroyed at exit.
  static TPushWorld* world = nullptr;
  TFuzzInput in(data, size);
  fuzzing::RunWithoutEscape([&] {
    if (world == nullptr || !world->Intact()) {
      std::unique_ptr<TPushWorld> old(world);
      old.reset();
      world = std::make_unique<TPushWorld>().release();
    }
    world->Run(in);
  });
  return 0;
}

} // namespace room_synch_pushes_fuzz
