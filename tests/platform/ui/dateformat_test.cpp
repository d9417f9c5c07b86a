// Dates in the user's locale: the short date formats of named locales as the system gives them,
// and the conversion of both systems' patterns into the picker's notation.
#include "platform/ui/dateformat.h"
#include "platform/ui/datepicker.h"
#include "platform/win_sim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qev::platform::ui {
namespace {

// de_DE.UTF-8 is made by scripts/install-deps.sh; a missing one fails here.
TEST(DateFormatTest, ALocalesShortDateFormatIsTheSystems) {
#ifdef _WIN32
  // Windows writes German and Japanese days and months with two digits, Wine's locale data with
  // one; both are the system's answer.
  EXPECT_THAT(ShortDateFormatOf("de-DE"), testing::AnyOf("dd.MM.yyyy", "d.M.yyyy"));
  EXPECT_EQ(ShortDateFormatOf("en-US"), "M/d/yyyy");
  EXPECT_THAT(ShortDateFormatOf("ja-JP"), testing::AnyOf("yyyy/MM/dd", "yyyy/M/d"));
#else
  EXPECT_EQ(ShortDateFormatOf("de_DE.UTF-8"), "dd.MM.yyyy");
  EXPECT_EQ(ShortDateFormatOf("C"), "MM/dd/yy");
#endif
  EXPECT_EQ(ShortDateFormatOf("no-such-locale_XX"), FallbackDateFormat);
}

TEST(DateFormatTest, APickerShowsItsDateInTheUsersFormat) {
  ScopedSimWindowSystem windows;
  Form form;
  auto& picker = form.Add<DatePicker>(form);
  EXPECT_EQ(picker.DateFormat, UserShortDateFormat());
  picker.DateFormat = ShortDateFormatOf(
#ifdef _WIN32
      "de-DE"
#else
      "de_DE.UTF-8"
#endif
  );
  EXPECT_EQ(picker.Text(45306), picker.DateFormat == "d.M.yyyy" ? "15.1.2024" : "15.01.2024");
}

TEST(DateFormatTest, PosixPatternsBecomeThePickersNotation) {
  const std::pair<const char*, const char*> cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy"},
      {"%m/%d/%y", "MM/dd/yy"},
      {"%Y-%m-%d", "yyyy-MM-dd"},
      {"%e/%-m/%Y", "d/M/yyyy"},
      {"%D", "MM/dd/yy"},
      {"%F", "yyyy-MM-dd"},
      {"%a %d %b %Y", "dd MM yyyy"},
      {"%Y年%m月%d日", "yyyy年MM月dd日"},
      {"%Ey", "yy"},
      {"%H:%M", ""},
      {"%A, %d %B %Y", "dd MM yyyy"},
  };
  for (const auto& [pattern, format] : cases)
    EXPECT_EQ(DateFormatFromPosix(pattern), format) << pattern;
}

TEST(DateFormatTest, WindowsPatternsBecomeThePickersNotation) {
  const std::pair<const char*, const char*> cases[] = {
      {"dd.MM.yyyy", "dd.MM.yyyy"},
      {"M/d/yyyy", "M/d/yyyy"},
      {"yyyy-MM-dd", "yyyy-MM-dd"},
      {"d-MMM-yy", "d-MM-yy"},
      {"dddd, d MMMM yyyy", "d MM yyyy"},
      {"yy/M/d", "yy/M/d"},
      {"d 'de' MM", "d e MM"},
      {"gg y/M/d", "yy/M/d"},
      {"'today'", ""},
  };
  for (const auto& [pattern, format] : cases)
    EXPECT_EQ(DateFormatFromWindows(pattern), format) << pattern;
}

} // namespace
} // namespace qev::platform::ui
