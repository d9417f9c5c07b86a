// Hands arbitrary "gamestart" and "synch" payloads and "bot" replies to a running offline game
// window of the race package. The first byte picks what the rest is: a start push (its config
// and private texts split at the first CR), a step (id, sender, config and private texts split at
// CRs) or a reply to the bot poll. Nothing may escape, the room is back in its own change mode,
// and a step whose id is below the room's changes nothing.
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

namespace game_window_pushes_fuzz {

using namespace qev::client;

namespace {

// The parts of a payload between CRs; missing ones are empty.
std::vector<std::u16string> Parts(const std::u16string& text, size_t count) {
  std::vector<std::u16string> parts;
  size_t at = 0;
  while (parts.size() + 1 < count) {
    const size_t cr = text.find(u'\r', at);
    if (cr == std::u16string::npos)
      break;
    parts.push_back(text.substr(at, cr - at));
    at = cr + 1;
  }
  parts.push_back(at <= text.size() ? text.substr(at) : std::u16string());
  parts.resize(count);
  return parts;
}

class TGamePushesWorld final : public fuzzing::TOfflineGameWorld {
public:
  void Run(uint8_t pick, const std::u16string& text) {
    Window();
    TCustomRoomConfig& room = *fWindow->Room();
    {
      TChangeModeScope trusted(room, ChangeModeTrusted);
      room.Unserialize(fStart, true);
    }
    switch (pick % 3) {
    case 0: {
      const std::vector<std::u16string> parts = Parts(text, 2);
      fWindow->GameStarted(parts[0], parts[1]);
      break;
    }
    case 1: {
      const std::vector<std::u16string> parts = Parts(text, 4);
      // Ids below the room's are late: they must change nothing.
      const bool late = (pick & 4) != 0;
      const std::u16string id = late ? u"0" : parts[0];
      if (late) {
        TChangeModeScope trusted(room, ChangeModeTrusted);
        room.get(u"c__").Get(u"id").SetValue(Variant::OfInt(varUInt64, 5));
      }
      const std::u16string held = room.Serialize(false, true, false, false, true);
      fWindow->roomSynchronize(id, parts[1], parts[2], parts[3], u"", false);
      if (late && IsOpen(fWindow) && room.Serialize(false, true, false, false, true) != held)
        Fail("a late step changed the room");
      break;
    }
    default:
      fWindow->BotReply(text);
      break;
    }
    Drain();
    if (!IsOpen(fWindow))
      return;
    if (room.ChangeMode() != ChangeModeLocal)
      Fail("the room's change mode changed");
  }
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_game_window_pushes, const uint8_t* data, size_t size) {
  static TGamePushesWorld world;
  fuzzing::RunWorldOnText(world, data, size);
  return 0;
}

} // namespace game_window_pushes_fuzz
