// What a chat message's parts read as: the delay stamps servers write, and the text a user is
// told, whatever bytes another account put into it.
#include "client/services/xmpp.message.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qev::client {
namespace {

// Seconds since 1970 of a stamp; -1 when it is not one.
long long Seconds(std::string_view stamp) {
  const std::optional<platform::WallTime> time = ParseDelayStamp(stamp);
  return time ? std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count()
              : -1;
}

TEST(DelayStamp, BothFormsAndTheirZonesReadAsTheSameMomentAndAnythingElseAsNone) {
  constexpr long long Moment = 1797462005; // 2026-12-16 23:00:05 UTC
  struct Case {
    const char* stamp;
    long long seconds;
  } cases[] = {
      {"2026-12-16T23:00:05Z", Moment},
      {"2026-12-16T23:00:05.123456Z", Moment},
      {"2026-12-17T01:30:05+02:30", Moment},
      {"2026-12-16T20:00:05-03:00", Moment},
      {" 2026-12-16T23:00:05Z\n", Moment},
      {"20261216T23:00:05", Moment},
      {"1970-01-01T00:00:00Z", 0},
      {"2028-02-29T00:00:00Z", 1835395200},
      {"2026-12-16T23:00:05", -1},      // no zone
      {"2026-12-16 23:00:05Z", -1},     // no "T"
      {"2026-13-01T00:00:00Z", -1},     // no 13th month
      {"2026-02-30T00:00:00Z", -1},     // nor a 30th of February
      {"2026-12-16T24:00:00Z", -1},     // nor an hour 24
      {"2026-12-16T23:60:00Z", -1},     //
      {"2026-12-16T23:00:05.Z", -1},    // a fraction without digits
      {"2026-12-16T23:00:05+2:00", -1}, // a zone without two digits
      {"2026-12-16T23:00:05Zjunk", -1},
      {"20261216T23:00:05Z", -1}, // the older form has no zone
      {"2026-12-16", -1},
      {"yesterday", -1},
      {"", -1},
      {"-026-12-16T23:00:05Z", -1},
      {"1013-12-16T23:00:05Z", -1}, // beyond what the clock holds
      {"9999-12-31T23:59:59Z", -1},
      {"2200-12-31T23:59:59Z", 7289654399},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Seconds(c.stamp), c.seconds) << c.stamp;
  }
}

TEST(MessageBody, ControlCharactersAndLineBreaksBecomeOneBlankAndMalformedBytesAMark) {
  struct Case {
    const char* what;
    std::string body;
    std::string told;
  } cases[] = {
      {"plain", "Ann invites you", "Ann invites you"},
      {"trimmed", " \t Ann \r\n", "Ann"},
      {"lines made one", "one\r\ntwo\n\n\nthree", "one two three"},
      {"controls", std::string("a\x01\x02\x1b[31mb\x7f") + "c", "a [31mb c"},
      {"C1 controls",
       "a\xC2\x85\xC2\x9B"
       "b",
       "a b"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8\xE2\x80\xA9"
       "b",
       "a b"},
      {"only controls", std::string("\x00\x01\r\n\t \x7f", 7), ""},
      {"empty", "", ""},
      {"malformed bytes",
       "a\xFF\xC3"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"an encoded surrogate",
       "a\xED\xA0\x80"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"letters of other scripts", "\xD0\x90\xD0\xBD\xD1\x8F \xE2\x99\xA0",
       "\xD0\x90\xD0\xBD\xD1\x8F \xE2\x99\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanMessageBody(c.body), c.told) << c.what;
  }
}

TEST(MessageBody, ALongTextIsCutAtTheLimitWhereACharacterEnds) {
  const std::string exact(MaxMessageLength, 'x');
  EXPECT_EQ(CleanMessageBody(exact), exact);
  EXPECT_EQ(CleanMessageBody(exact + "y"), exact + "\xE2\x80\xA6");
  // A blank at the limit is not kept before the mark.
  EXPECT_EQ(CleanMessageBody(std::string(MaxMessageLength - 1, 'x') + " y"),
            std::string(MaxMessageLength - 1, 'x') + "\xE2\x80\xA6");
  std::string wide;
  for (size_t i = 0; i <= MaxMessageLength; ++i)
    wide += "\xF0\x9F\x82\xA1"; // a playing card, four bytes
  const std::string told = CleanMessageBody(wide);
  EXPECT_EQ(told, wide.substr(0, 4 * MaxMessageLength) + "\xE2\x80\xA6");
  // Megabytes of text cost no more than the limit.
  EXPECT_EQ(CleanMessageBody(std::string(8 << 20, 'z')).size(), MaxMessageLength + 3);
}

} // namespace
} // namespace qev::client
