// Board data's hot paths. Pairing: a 10 x 8 board whose every piece moves at once (a new game
// set up over the old one), paired as the move query and the processing after a change pair it;
// target under 20 us. Fields: one field of a square read through the room parameter, merged into
// a held value, and written through every copy (the parameter's change protocol included);
// target under 20 ns.
#include "client/games/exData.board.h"
#include "client/rooms/Room.custom.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace qev::client;

// Capablanca's start and a shuffled one: every back-row piece and every pawn's square changes.
std::vector<uint64_t> Setup(const char* backRow) {
  std::vector<uint64_t> squares(80, 0);
  const char* letters = "pnbracqk";
  auto code = [&](char c) {
    for (int i = 0; i < 8; ++i)
      if (letters[i] == c)
        return static_cast<uint64_t>(i + 1);
    return uint64_t{0};
  };
  for (int x = 0; x < 10; ++x) {
    squares[static_cast<size_t>(x)] = code(backRow[x]) + 8;
    squares[static_cast<size_t>(10 + x)] = 9;
    squares[static_cast<size_t>(60 + x)] = 1;
    squares[static_cast<size_t>(70 + x)] = code(backRow[x]);
  }
  return squares;
}

void BM_PairTenByEightResetup(benchmark::State& state) {
  const std::vector<uint64_t> before = Setup("rnabqkbcnr");
  std::vector<uint64_t> after = Setup("bqnrkcrnab");
  // The pawns step forward too, so that every one of them is paired.
  for (int x = 0; x < 10; ++x) {
    after[static_cast<size_t>(10 + x)] = 0;
    after[static_cast<size_t>(20 + x)] = 9;
  }
  std::vector<TBoardPair> pairs;
  for (auto _ : state) {
    PairBoardChanges(before.data(), after.data(), 80, pairs);
    benchmark::DoNotOptimize(pairs.data());
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_PairTenByEightResetup);

// A 10 x 8 board of the room's data with the fields of a chess board and a flag.
struct TBoardFixture {
  TBoardFixture() {
    Data.addData(u"val", 5).addData(u"flag", 1);
    TConfigParam& param = Room.get(u"c__").addGlobalParam(u"b", cpExData, &Data, false);
    Board = &dynamic_cast<TBoardExDataItem&>(*param.Obj());
    Board->setSize(10, 8);
    std::vector<Variant> items;
    for (uint64_t v : Setup("rnabqkbcnr"))
      items.emplace_back(static_cast<int64_t>(v));
    param.SetValue(ArrayValue(std::move(items)));
  }
  TCustomRoomConfig Room{nullptr, u"room"};
  TChangeModeScope Trusted{Room, ChangeModeTrusted};
  TBoardExData Data{nullptr, u"board"};
  TBoardExDataItem* Board = nullptr;
};

void BM_SquareFieldRead(benchmark::State& state) {
  TBoardFixture f;
  const TBoardField val = *f.Data.FindField(u"val");
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.Board->SquareAt(i)->ReadField(val));
    if (++i == 80)
      i = 0;
  }
}
BENCHMARK(BM_SquareFieldRead);

void BM_FieldMergeIntoHeldValue(benchmark::State& state) {
  TBoardFixture f;
  const TBoardField flag = *f.Data.FindField(u"flag");
  uint64_t value = 0x8000000000000007ull;
  uint64_t v = 0;
  for (auto _ : state) {
    value = flag.Merge(value, v ^= 1);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FieldMergeIntoHeldValue);

void BM_SquareFieldWriteThroughParameter(benchmark::State& state) {
  TBoardFixture f;
  const TBoardField flag = *f.Data.FindField(u"flag");
  TSquare& square = *f.Board->SquareAt(35);
  uint64_t v = 0;
  for (auto _ : state)
    square.WriteField(flag, v ^= 1);
}
BENCHMARK(BM_SquareFieldWriteThroughParameter);

} // namespace
