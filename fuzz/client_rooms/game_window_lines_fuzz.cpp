// Hands arbitrary reply lines, among them "t=" lines (my player's private params), to a running
// offline game window of the race package, with or without a seat of mine. The first byte picks
// whether the lines are applied and whether I have a seat; the rest is the reply's text, split
// into lines at CR and LF. Nothing may escape; no "t=" line is left for the caller; without a seat
// of mine the last "t=" line's term waits in the window (a line with "#" is a user's line); the
// room is back in its own change mode with its batch as it was.
#include "client/rooms/Interf.gameroom.h"
#include "common/utf.h"
#include "fuzz/client_rooms/game_window_world.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace game_window_lines_fuzz {

using namespace qev::client;

namespace {

class TGameLinesWorld final : public fuzzing::TOfflineGameWorld {
public:
  void Run(uint8_t pick, const std::u16string& text) {
    Window();
    TCustomRoomConfig& room = *fWindow->Room();
    bool seated = (pick & 2) != 0;
    {
      // Each input starts from the room as it started, with or without a seat of mine.
      TChangeModeScope trusted(room, ChangeModeTrusted);
      room.Unserialize(fStart, true);
      room.get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{2}));
      room.get(u"p__0").Get(u"id").SetValue(Variant::OfInt(varLongWord, seated ? 1 : 0));
      room.get(u"p__1").Get(u"id").SetValue(Variant::OfInt(varLongWord, 0));
    }
    seated = fWindow->Game()->myPlayer() != nullptr;
    const bool updating = room.Updating();
    std::vector<std::u16string> lines = RoomTextLines(text);
    std::u16string lastTerm;
    bool error = false;
    for (const std::u16string& line : lines) {
      error = error || line.starts_with(u"err:");
      // A line with "#" is a user's line of the room, whatever its start.
      if (!error && line.starts_with(u"t=") && line.find(u'#') == std::u16string::npos)
        lastTerm = line.substr(2);
    }
    const bool apply = (pick & 1) != 0;
    bool result = false;
    {
      TChangeModeScope trusted(room, ChangeModeTrusted);
      TBatchScope batch(room);
      result = fWindow->ProcessReplyLines(lines, apply);
      if (IsOpen(fWindow))
        batch.End();
    }
    const std::u16string kept = fWindow->PlayerPrivateConf();
    Drain();
    if (!IsOpen(fWindow))
      return;
    if (result)
      for (const std::u16string& line : lines)
        if (line.starts_with(u"t="))
          Fail("a \"t=\" line was left for the caller");
    if (result && !seated && !lastTerm.empty() && kept != lastTerm)
      Fail("the private term did not wait for my player");
    if (room.ChangeMode() != ChangeModeLocal || room.Updating() != updating)
      Fail("the room's change mode or batch changed");
  }
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_game_window_lines, const uint8_t* data, size_t size) {
  static TGameLinesWorld world;
  fuzzing::RunWorldOnText(world, data, size);
  return 0;
}

} // namespace game_window_lines_fuzz
