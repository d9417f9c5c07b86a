// Compares a picture rendered headless with a PNG kept beside the tests' sources, pixel for
// pixel. QEV_REWRITE_GOLDEN=1 in the environment writes the file afresh (look at it before
// committing it); a difference writes what was rendered into the test's temporary folder.
#pragma once

#include "platform/ui/canvas.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qev::client::testing {

inline void ExpectPictureMatches(const platform::ui::Bitmap& actual, const std::string& path) {
  const char* rewrite = std::getenv("QEV_REWRITE_GOLDEN");
  if (rewrite && std::string(rewrite) == "1") {
    ASSERT_TRUE(actual.SavePng(path));
    return;
  }
  const std::unique_ptr<platform::ui::Bitmap> expected = platform::ui::Bitmap::LoadPng(path);
  ASSERT_TRUE(expected) << path << " is missing";
  ASSERT_EQ(expected->Width(), actual.Width()) << path;
  ASSERT_EQ(expected->Height(), actual.Height()) << path;
  const std::string written = ::testing::TempDir() + "picture_actual.png";
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x)
      if (expected->Pixel(x, y) != actual.Pixel(x, y)) {
        actual.SavePng(written);
        FAIL() << path << " differs first at " << x << "," << y << " (written to " << written
               << ")";
      }
}

} // namespace qev::client::testing
