// A die sheet of the tests' own, written into a temporary folder, and dice whose room pictures
// come from that folder.
#pragma once

#include "client/games/exData.dice.h"
#include "client/games/exPanel.dice.h"
#include "platform/ui/canvas.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {

constexpr int SheetSide = 6 * DieSheetCell;

// The fixture sheet: every cell one colour of its column and row, with the top-left quarter of
// each cell in a second colour, so that a wrong cell, a wrong offset or a wrong scale shows.
inline uint32_t CellColor(int column, int row, bool corner) {
  return 0xFF000000u | static_cast<uint32_t>(column * 40 + 10) << 16 |
         static_cast<uint32_t>(row * 40 + 10) << 8 | (corner ? 0xF0u : 0x30u);
}

inline std::filesystem::path WriteSheet() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qev-dice-" + qev::common::testing::ProcessTag());
  std::filesystem::create_directories(folder / "dice");
  std::vector<uint32_t> pixels(static_cast<size_t>(SheetSide) * SheetSide);
  for (int y = 0; y < SheetSide; ++y)
    for (int x = 0; x < SheetSide; ++x)
      pixels[static_cast<size_t>(y) * SheetSide + x] =
          CellColor(x / DieSheetCell, y / DieSheetCell,
                    x % DieSheetCell < DieSheetCell / 2 && y % DieSheetCell < DieSheetCell / 2);
  platform::ui::Bitmap sheet(SheetSide, SheetSide);
  sheet.FromArgb(pixels);
  EXPECT_TRUE(sheet.SavePng((folder / "dice" / "white.png").string()));
  return folder;
}

// Dice whose room pictures come from the fixture sheet's folder.
class TSheetDice final : public TDiceExData {
public:
  explicit TSheetDice(const std::filesystem::path& folder) : TDiceExData(nullptr, u"dice") {
    fImages.SetFolder(folder.u16string());
  }
  TImageManager* Images() const override { return &fImages; }

private:
  mutable TImageManager fImages;
};

} // namespace qev::client::testing
