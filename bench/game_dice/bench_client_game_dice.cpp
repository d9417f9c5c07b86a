// The hot paths of dice. The serving side's answer to a roll of five dice: the room program's
// query of the five roll requests (a native query, no script), the five faces written into the
// set's array, and the change processing with its events; target under 5 µs. A die's picture
// made from its cell of the sheet, scaled to 36 px; target under 20 µs. A tick of the roll
// animation of five dice, each redrawn from the sheet; target under 50 µs.
#include "client/games/exPanel.dice.h"
#include "client/rooms/Room.custom.h"
#include "client/shell/Interf.custom.globals.h"
#include "platform/ui/canvas.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

constexpr int Dice = 5;

TPicture16 Sheet() {
  TPicture16 sheet = TPicture16::Blank(6 * DieSheetCell, 6 * DieSheetCell);
  for (size_t i = 0; i < sheet.Pixels.size(); ++i)
    sheet.Pixels[i] = static_cast<uint16_t>(i * 7919);
  return sheet;
}

struct Cup {
  explicit Cup(TCustomExData& data) {
    TConfigParam& param = room.get(u"c__").addGlobalParam(u"cup", cpExData, &data, false);
    set = dynamic_cast<TDiceExDataItem*>(param.Obj());
    TChangeModeScope trusted(room, ChangeModeTrusted);
    for (int i = 0; i < Dice; ++i)
      set->add(3);
  }
  TCustomRoomConfig room{nullptr, u"room"};
  TDiceExDataItem* set = nullptr;
};

void ServingSideAnswersARollOfFiveDice(benchmark::State& state) {
  TDiceExData data(nullptr, u"dice");
  Cup cup(data);
  data.Done();
  int changes = 0;
  cup.set->onChanged.SetNative([&] { ++changes; });
  data.onMoveQuery.SetNative([&] {
    for (size_t i = 0; i < cup.set->QueryMoverCount(); ++i)
      cup.set->QueryMover(i).Allow = true;
  });
  std::vector<Variant> rolls, faces;
  for (int i = 0; i < Dice; ++i)
    rolls.push_back(Variant(static_cast<int64_t>(diecode::WithValue(3, diecode::Rolls))));
  const Variant before = cup.set->Param()->GetValue();
  const Variant request = ArrayValue(rolls);
  TCustomRoomChanger changer(&cup.room, cup.set->Param());
  ProcessRandom().Seed(5);
  // The serving side applies and answers in trusted mode.
  TChangeModeScope trusted(cup.room, ChangeModeTrusted);
  for (auto _ : state) {
    cup.set->ProcessChange(before, request, &changer);
    for (int i = 0; i < Dice; ++i)
      cup.set->get(i)->SetValue(static_cast<uint8_t>(ProcessRandom().Below(6) + 1));
    cup.set->ProcessChange(request, cup.set->Param()->GetValue(), nullptr);
  }
  benchmark::DoNotOptimize(changes);
}
BENCHMARK(ServingSideAnswersARollOfFiveDice);

void DrawDieScalesACellTo36Px(benchmark::State& state) {
  const TPicture16 sheet = Sheet();
  const TDieCell cell = DieCellOf(dvArithmetic, diecode::WithValue(0, 4), false, 0);
  for (auto _ : state) {
    auto picture =
        std::make_shared<TBitMapImage>(DefaultMediaClock(), DrawDieCell(sheet, cell, 36));
    benchmark::DoNotOptimize(picture.get());
  }
}
BENCHMARK(DrawDieScalesACellTo36Px);

class SheetDice final : public TDiceExData {
public:
  explicit SheetDice(const std::filesystem::path& folder) : TDiceExData(nullptr, u"dice") {
    images.SetFolder(folder.u16string());
  }
  TImageManager* Images() const override { return &images; }
  mutable TImageManager images;
};

void ARollTickOfFiveDice(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qev-bench-dice";
  std::filesystem::create_directories(folder / "dice");
  {
    qev::platform::ui::Bitmap bitmap(6 * DieSheetCell, 6 * DieSheetCell);
    std::vector<uint32_t> pixels(static_cast<size_t>(36 * DieSheetCell * DieSheetCell),
                                 0xFF336699u);
    bitmap.FromArgb(pixels);
    bitmap.SavePng((folder / "dice" / "white.png").string());
  }
  {
    TStubWindow window;
    TStubInterf room(window);
    SheetDice data(folder);
    Cup cup(data);
    auto made = std::make_unique<TDiceExPanel>(&room, u"cup", cup.set);
    room.addChild(*made);
    made.release(); // the window owns its children
    for (int i = 0; i < Dice; ++i)
      cup.set->get(i)->StartRollAnimation(0);
    for (auto _ : state)
      for (int i = 0; i < Dice; ++i)
        cup.set->get(i)->RollTick();
    room.Clear();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(ARollTickOfFiveDice);

} // namespace

BENCHMARK_MAIN();
