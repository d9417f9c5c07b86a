/*
 * Pins down the text of a log record and what appending does to the folder and the file, including
 * when a write fails. The tests pass one fixed moment, so expected logs can be built with
 * FormatLogRecord, whose own format the first test checks literally. Each test works below a
 * temporary folder of its own.
 */
#include "common/logfile.h"
#include "tests/common/temp_folder.h"
#include "tests/common/write_fault.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::common {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
protected:
  static std::string Read(const fs::path& path) { return testing::ReadWholeFile(path); }
  // 2026-03-04 05:06:07 in the local time of the test: the record shows local time.
  static std::chrono::system_clock::time_point LocalMoment() {
    // tm counts years from 1900 and months from 0, so 2 is March.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // -1 lets mktime work out whether daylight saving applies; a fixed value could move the hour
    // in some time zones.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
  }
  // Must stay declared before fRoot, which is initialised from it.
  testing::TTempFolder fFolder{"qev_common_"};
  const fs::path fRoot = fFolder.Path();
};

TEST_F(LogFileTest, ARecordIsTheLocalTimeTheMessageAsGivenAndAnEmptyLine) {
  EXPECT_EQ(FormatLogRecord("x", LocalMoment()), "2026-03-04 05:06:07\r\nx\r\n\r\n");
  EXPECT_EQ(FormatLogRecord("two\r\nlines \xC3\xA9", LocalMoment()),
            "2026-03-04 05:06:07\r\ntwo\r\nlines \xC3\xA9\r\n\r\n");
  // An empty message still takes its own line, hence three line ends in a row.
  EXPECT_EQ(FormatLogRecord("", LocalMoment()), "2026-03-04 05:06:07\r\n\r\n\r\n");
}

TEST_F(LogFileTest, AppendingCreatesTheFolderAndKeepsWhatIsThere) {
  const fs::path logs = fRoot / "new" / "logs";
  AppendLogRecord(logs, "first", LocalMoment());
  AppendLogRecord(logs, "second", LocalMoment());
  EXPECT_EQ(Read(logs / "qev.log"),
            FormatLogRecord("first", LocalMoment()) + FormatLogRecord("second", LocalMoment()));
}

TEST_F(LogFileTest, ARecordThatFailsPartWayLeavesTheLogAsItWas) {
  const fs::path logs = fRoot / "logs";
  AppendLogRecord(logs, "first", LocalMoment());
  const std::string before = Read(logs / "qev.log");
  {
    // The fault lasts until the end of the block, so the later append of "second" runs without it.
    const testing::TScopedWriteFault fault(TWriteStep::PartWritten);
    AppendLogRecord(logs, "a record long enough to be cut in two", LocalMoment());
  }
  EXPECT_EQ(Read(logs / "qev.log"), before);
  EXPECT_EQ(testing::FolderNames(logs), std::vector<std::string>{"qev.log"});
  // A failed first record leaves no log at all, not half of one.
  {
    const testing::TScopedWriteFault fault(TWriteStep::PartWritten);
    AppendLogRecord(fRoot / "fresh", "lost", LocalMoment());
  }
  EXPECT_EQ(testing::FolderNames(fRoot / "fresh"), std::vector<std::string>{});
  AppendLogRecord(logs, "second", LocalMoment());
  EXPECT_EQ(Read(logs / "qev.log"), before + FormatLogRecord("second", LocalMoment()));
}

TEST_F(LogFileTest, AnUnwritableFolderLosesTheRecordWithoutThrowing) {
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // append is tried.
  std::ofstream(fRoot / "blocked") << "a file where the folder should be";
  EXPECT_NO_THROW(AppendLogRecord(fRoot / "blocked", "lost", LocalMoment()));
  EXPECT_EQ(Read(fRoot / "blocked"), "a file where the folder should be");
}

} // namespace
} // namespace qev::common
