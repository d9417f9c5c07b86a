// Hands arbitrary reply lines of a step to a running offline room's window, as a step's reply
// (applied, in the serving side's change mode and a batch) or as the lines after an entry reply
// (kept). The first byte picks which; the rest is the reply's text, split into lines at CR and
// LF. Nothing may escape; the room is back in its own change mode with its batch as it was; the
// "c=", "p=" and "h=" lines are taken out of what is left for the caller, up to an "err:" line,
// which alone makes the result false.
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "common/utf.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace room_reply_lines_fuzz {

using namespace qev::client;

namespace {

const std::string Package = "[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                            "self.addglobalparam('score', cpInt, 0);"
                            "self.addglobalparam('note', cpStr, '');\r\n[INTERF_END]\r\n"
                            "offline\r\nCards\r\nFor two";

[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "%s\n", what.c_str());
  abort();
}

bool Taken(const std::u16string& line) {
  return line.starts_with(u"c=") || line.starts_with(u"p=") || line.starts_with(u"h=");
}

class TLinesWorld final : public qev::client::testing::RoomWindowTest {
public:
  void TestBody() override {}

  void Run(uint8_t pick, const std::u16string& text) {
    // A reply line may close the window ("incorrect_composition_of_game_players#"): the next
    // input gets a new one, as it does after lines that sent the room back to its panel.
    if (fRoom != nullptr && IsOpen(fRoom) && fRoom->roomState() != rsDone) {
      // Lines that took the room back to its settings panel: the next input gets a new one.
      fRoom->Close(true);
      Drain();
    }
    if (fRoom == nullptr || !IsOpen(fRoom)) {
      Drain();
      forms.clear();
      fRoom = &StartOffline(Package);
      if (fRoom->roomState() != rsDone)
        Fail("the offline room did not start");
      fStart = fRoom->Room()->Serialize(false, true, false, false, true);
    }
    TCustomRoomConfig& room = *fRoom->Room();
    {
      // Each input starts from the room as it started.
      TChangeModeScope trusted(room, ChangeModeTrusted);
      room.Unserialize(fStart, true);
    }
    const bool updating = room.Updating();
    std::vector<std::u16string> lines = RoomTextLines(text);
    const std::vector<std::u16string> given = lines;
    bool result = false;
    if ((pick & 1) != 0) {
      TChangeModeScope trusted(room, ChangeModeTrusted);
      TBatchScope batch(room);
      result = fRoom->ProcessReplyLines(lines, true);
      if (IsOpen(fRoom))
        batch.End();
    } else {
      result = fRoom->ProcessReplyLines(lines, false);
    }
    size_t error = 0;
    while (error < given.size() && !given[error].starts_with(u"err:"))
      ++error;
    if (result != (error == given.size()))
      Fail("the result does not say whether an error line came");
    std::vector<std::u16string> kept;
    for (size_t i = 0; i < given.size(); ++i)
      if (i >= error || !Taken(given[i]))
        kept.push_back(given[i]);
    if (lines != kept)
      Fail("the lines left for the caller are not the ones the window does not take");
    Drain();
    if (!IsOpen(fRoom))
      return;
    if (room.ChangeMode() != ChangeModeLocal || room.Updating() != updating)
      Fail("the room's change mode or batch changed");
  }

private:
  TCustomRoomInterf* fRoom = nullptr;
  std::u16string fStart;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_room_reply_lines, const uint8_t* data, size_t size) {
  static TLinesWorld world;
  fuzzing::RunWorldOnText(world, data, size);
  return 0;
}

} // namespace room_reply_lines_fuzz
