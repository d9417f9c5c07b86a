// The font loaded on a thread of its own while other threads measure text: what they measure
// meanwhile is what they measure once the load has ended.
#include "platform/ui/fontload.h"
#include "platform/ui/fontmetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qev::platform::ui {
namespace {

// Measures the same texts on the test's thread and on a second one while a third runs LoadFont,
// then again once both are joined. That last list is the reference ExpectSame holds the others to,
// entry by entry. Each pass fills its own list, and `elsewhere` is read only after its writer is
// joined.
struct Measured {
  std::string Text;
  int Size = 0;
  int Width = 0;
  int Height = 0;
};

// The fixed order, 5 texts at each of 3 sizes, lets two lists be compared by index: entry 7 is the
// third text at 12.
std::vector<Measured> MeasureAll() {
  const char* const texts[] = {
      "Sign in",
      "+7 900 111-22-33",
      "\u0412\u043e\u0439\u0442\u0438 \u0432 \u0441\u0435\u0442\u044c", // Войти в сеть
      "\u00c4rger \u00fcber \u00dcbel",
      "blanks at the end  ",
  };
  std::vector<Measured> all;
  for (const int size : {9, 12, 4}) {
    for (const char* text : texts) {
      // Asked for anew at each text, so one pass can straddle the load's end.
      const FontMetrics& metrics = DefaultFontMetrics();
      all.push_back({text, size, metrics.TextWidth(text, size), metrics.TextHeight(size)});
    }
  }
  return all;
}

void ExpectSame(const std::vector<Measured>& measured, const std::vector<Measured>& after,
                const char* when) {
  // Stops before measured[i] could run past a shorter list.
  ASSERT_EQ(measured.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(std::string(when) + ": \"" + after[i].Text + "\" at " +
                 std::to_string(after[i].Size) + " pt");
    // Without this, two widths of zero would pass as equal.
    EXPECT_GT(after[i].Width, 0);
    EXPECT_GT(after[i].Height, 0);
    EXPECT_EQ(measured[i].Width, after[i].Width);
    EXPECT_EQ(measured[i].Height, after[i].Height);
  }
}

TEST(FontLoadThreadsTest, TextMeasuredWhileTheFontLoadsMeasuresAsAfterTheLoad) {
  std::thread load([] { LoadFont(); });
  std::vector<Measured> elsewhere;
  std::thread other([&] { elsewhere = MeasureAll(); });
  const std::vector<Measured> here = MeasureAll();
  other.join();
  load.join();

  const std::vector<Measured> after = MeasureAll();
  ExpectSame(here, after, "measured while loading");
  ExpectSame(elsewhere, after, "measured on another thread while loading");
  LoadFont();
  ExpectSame(MeasureAll(), after, "after a second load");
}

} // namespace
} // namespace qev::platform::ui
