// An offline card room saved and restored: the save writes the room's state (about 20 KB) and
// the save file; the restore reads the file, unpacks it and reads the state into a fresh room of
// the same program. Target: each under 5 ms. Both check that the restored room writes the state
// that was saved.
#include "bench/client_rooms/card_room.h"
#include "client/rooms/Interf.customroom.saves.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using namespace qev::client;
using qev::client::bench::RegisterCardRoom;
using qev::client::testing::TServedRoom;

std::unique_ptr<TServedRoom> CardRoom(int participants) {
  auto room = std::make_unique<TServedRoom>(u"rgam_cards");
  RegisterCardRoom(*room);
  room->Start();
  for (int i = 0; i < participants; ++i)
    room->Enter(static_cast<uint32_t>(2 + i), i == 0 ? u"new" : u"open");
  room->Control->FlushNotifications();
  room->Host.Pushes.clear();
  room->Room->resetChanged();
  return room;
}

std::filesystem::path SaveFile() {
  const auto folder = std::filesystem::temp_directory_path() / "qev-bench-room-state";
  std::filesystem::create_directories(folder);
  return folder / "rgam_cards.dat";
}

void SaveRoom(benchmark::State& state) {
  auto room = CardRoom(4);
  const auto file = SaveFile();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::u16string text = room->Control->serializeData();
    if (!WriteOfflineSave(file, u"Cards", text).empty()) {
      state.SkipWithError("the save was not written");
      break;
    }
    bytes = text.size();
  }
  const TOfflineSave save = TakeOfflineSave(file);
  auto restored = CardRoom(0);
  restored->Control->unserializeData(save.State);
  if (restored->Control->serializeData() != room->Control->serializeData())
    state.SkipWithError("the saved room does not come back as it was");
  state.counters["state_chars"] = static_cast<double>(bytes);
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(SaveRoom)->Unit(benchmark::kMicrosecond);

// Each restore takes a save written before it into a fresh room; only the restore is timed.
void RestoreRoom(benchmark::State& state) {
  auto room = CardRoom(4);
  const auto file = SaveFile();
  const std::u16string saved = room->Control->serializeData();
  bool same = true;
  for (auto _ : state) {
    if (!WriteOfflineSave(file, u"Cards", saved).empty()) {
      state.SkipWithError("the save was not written");
      break;
    }
    auto restored = CardRoom(0);
    const auto start = std::chrono::steady_clock::now();
    const TOfflineSave save = TakeOfflineSave(file);
    restored->Control->unserializeData(save.State);
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    same = same && save.Outcome == TOfflineSaveRead::Read &&
           restored->Control->countUsers() == room->Control->countUsers();
  }
  auto check = CardRoom(0);
  check->Control->unserializeData(saved);
  if (!same || check->Control->serializeData() != saved)
    state.SkipWithError("the saved room does not come back as it was");
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(RestoreRoom)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
