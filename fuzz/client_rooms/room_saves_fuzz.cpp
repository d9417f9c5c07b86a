// Reads arbitrary bytes as an offline save, under small bounds: nothing escapes, the save is
// gone afterwards whatever it held, only a readable one gives a state, and that state reads into
// a room without leaving the room's change mode or batch behind.
#include "client/rooms/Interf.customroom.saves.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_host_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace room_saves_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_room_saves, const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "fuzz_client_room_saves.dat";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const TOfflineSave save = TakeOfflineSave(file, TOfflineSaveLimits{32 * 1024, 256 * 1024});
  if (std::filesystem::exists(file))
    abort();
  if (save.Outcome != TOfflineSaveRead::Read) {
    if (!save.State.empty())
      abort();
    return 0;
  }
  testing::TServedRoom room;
  room.Start();
  room.Control->unserializeData(save.State);
  if (room.Room->ChangeMode() != ChangeModeLocal || room.Room->Updating())
    abort();
  return 0;
}

} // namespace room_saves_fuzz
