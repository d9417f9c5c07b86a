/*
 * Checks how records reach the log, what an unwritable log does and whether threads can mix their
 * records. TTestFolder points the log folder into a temporary folder, the calls under test write,
 * and the tests read the file back as raw bytes.
 */
#include "extension/host/funcs.log.h"
#include "platform/thread.h"
#include "platform/win_sim.h"
#include "tests/extension/host/host_test_folder.h"

#include <gtest/gtest.h>
#include <regex>

namespace qev::ext {
namespace {

using testing::TTestFolder;

TEST(FuncsLog, EachRecordIsADateLineTheMessageAndAnEmptyLine) {
  TTestFolder folder;
  platform::ScopedSimWindowSystem sim;
  writelog("first");
  writelog("two\r\nlines");
  const std::string log = folder.Read("logs/qev.log"); // the folder was created on the way
  const std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\nfirst\r\n\r\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\ntwo\r\nlines\r\n\r\n)");
  EXPECT_TRUE(std::regex_match(log, record)) << log;
}

TEST(FuncsLog, AnUnwritableLogLosesTheRecordSilently) {
  TTestFolder folder;
  folder.Write("blocked", "a file where the logs folder should be");
  AppendLogRecord(folder.Path("blocked"), "lost");
  EXPECT_EQ(folder.Read("blocked"), "a file where the logs folder should be");
}

TEST(FuncsLog, RecordsOfConcurrentThreadsNeverInterleave) {
  TTestFolder folder;
  constexpr int Threads = 4;
  constexpr int Records = 50;
  // The long message makes each record over 3000 bytes, so a record written in several pieces
  // would have a good chance of being cut by another thread.
  const std::string message(3000, 'x');
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.push_back(platform::Thread::Start(
        [&, t] {
          for (int i = 0; i < Records; ++i) {
            writelog(std::to_string(t) + message);
          }
        },
        platform::WorkerStackSize));
  }
  for (auto& thread : threads) {
    thread->Join();
  }
  const std::string log = folder.Read("logs/qev.log");
  // A record counts when one digit is followed by the whole message and the empty line. Text from
  // another thread inside it would break the match, and the count would fall below 4 * 50 = 200.
  const std::regex record(R"([^\r\n]+\r\n\d)" + message + R"(\r\n\r\n)");
  size_t count = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator();
       ++it) {
    ++count;
  }
  EXPECT_EQ(count, size_t{Threads * Records});
}

} // namespace
} // namespace qev::ext
