// The driver's line protocol: commands split into name and rest, bounded waits read, and blocks
// of read lines that survive lines of their own that look like the block's end.
#include "sim/driver/driver_protocol.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qev::sim {
namespace {

using std::chrono::milliseconds;

TEST(DriverProtocol, ACommandLineSplitsIntoItsNameAndTheRestTrimmed) {
  struct Case {
    std::string Line, Name, Rest;
  };
  // In the second case the outer blanks, the carriage return and the double blank after the name
  // go, while the blank between the two keys stays. A tab separates as well, and an empty line
  // gives two empty parts.
  for (const Case& c :
       std::vector<Case>{{"tree", "tree", ""},
                         {"  keys  Tab Ctrl+Home \r", "keys", "Tab Ctrl+Home"},
                         {"until-spoken\t500 Please wait", "until-spoken", "500 Please wait"},
                         {"", "", ""}}) {
    const DriverCommand command = ParseDriverCommand(c.Line);
    EXPECT_EQ(command.Name, c.Name) << c.Line;
    EXPECT_EQ(command.Rest, c.Rest) << c.Line;
  }
}

TEST(DriverProtocol, AWaitTakesABoundWithinTheLimitAndAText) {
  const milliseconds limit{1000};
  const std::optional<DriverWait> wait = ParseDriverWait("250 We have sent you  a code", limit);
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->Bound, milliseconds(250));
  EXPECT_EQ(wait->Text, "We have sent you  a code");
  // A bound without text, a sign, a fraction and 1001 against the limit of 1000 are all refused.
  // The last number exceeds 64 bits, so it must fail and not wrap into range.
  for (const char* bad :
       {"", "250", "-1 text", "1001 text", "2.5 text", "ms text", "99999999999999999999 text"}) {
    EXPECT_FALSE(ParseDriverWait(bad, limit)) << bad;
  }
}

TEST(DriverProtocol, ABlockGivesBackEveryLineEvenOnesThatLookLikeItsEnd) {
  const std::string text = "window \"qevAr\"\n.\n..two\n\n  Button role=43 \"next\"\n";
  const std::string answer = BlockAnswer(text);
  std::istringstream lines(answer);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "ok");
  std::string back;
  // The raw line is compared before it is unstuffed: the text's own "." line would otherwise end
  // the block after one line.
  while (std::getline(lines, line) && line != BlockEnd) {
    back += UnstuffedLine(line) + "\n";
  }
  // Tells a block that reached its terminator from input that merely ran out.
  EXPECT_EQ(line, BlockEnd);
  EXPECT_EQ(back, text);
  EXPECT_FALSE(std::getline(lines, line)) << "after the end: " << line;
  EXPECT_EQ(BlockAnswer(""), "ok\n.\n");
}

} // namespace
} // namespace qev::sim
