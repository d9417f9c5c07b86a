/*
 * Checks that compressed data expands to what went in and how a failed expansion is reported.
 * Strings pass through input streams into the functions under test, and the output is fed to the
 * opposite function or inspected directly. The failure test depends on RememberUiThread, which
 * decides whether a message box may appear.
 */
#include "extension/host/funcs.streams.h"
#include "extension/host/funcs.timing.h"
#include "platform/thread.h"
#include "platform/win_sim.h"
#include "tests/extension/host/host_test_folder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qev::ext {
namespace {

using testing::TTestFolder;

// The check does not stop the test, because gtest's fatal assertions cannot be used in a function
// that returns a value.
std::string Compress(const std::string& bytes) {
  std::istringstream source(bytes);
  std::ostringstream packed;
  EXPECT_TRUE(ZCompressStream(source, packed));
  return packed.str();
}

TEST(FuncsStreams, CompressesAtLevelNineAndExpandsBack) {
  for (const std::string& payload :
       {std::string(), std::string("hello"), std::string(100000, 'q')}) {
    const std::string packed = Compress(payload);
    // Even the empty payload must give the two header bytes, which are read next.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0xDA); // the header of the best compression
    std::istringstream source(packed);
    std::stringstream expanded;
    ASSERT_TRUE(ZDecompressStream(source, expanded));
    // The expanded stream stands at its beginning, so a caller can read it without seeking.
    EXPECT_EQ(expanded.tellg(), 0);
    EXPECT_EQ(expanded.str(), payload);
  }
}

TEST(FuncsStreams, CompressionReadsTheSourceFromItsStart) {
  std::istringstream source("abc");
  // If compression began at the current position, "c" would come back instead of "abc".
  source.seekg(2);
  std::ostringstream packed;
  ASSERT_TRUE(ZCompressStream(source, packed));
  std::istringstream again(packed.str());
  std::stringstream expanded;
  ASSERT_TRUE(ZDecompressStream(again, expanded));
  EXPECT_EQ(expanded.str(), "abc");
}

TEST(FuncsStreams, BadDataShowsAMessageBoxOnlyOnTheUiThread) {
  TTestFolder folder;
  platform::ScopedSimWindowSystem sim;
  // Has to run on this thread before the first failure, so that the worker below counts as another
  // thread.
  RememberUiThread();
  std::istringstream garbage("not zlib at all");
  std::stringstream out;
  EXPECT_FALSE(ZDecompressStream(garbage, out));
  ASSERT_EQ(sim.System().MessageBoxes().size(), 1u);
  EXPECT_EQ(sim.System().MessageBoxes()[0].caption, "ungz");

  // Starts as true so that a worker that never stored a result would fail the check.
  bool workerResult = true;
  auto worker = platform::Thread::Start(
      [&] {
        // The first two bytes are the header seen in the first test, so this input fails later
        // than the garbage above, in the data after the header.
        std::istringstream bad("\x78\xDA truncated");
        std::stringstream dest;
        workerResult = ZDecompressStream(bad, dest);
      },
      platform::WorkerStackSize);
  worker->Join();
  EXPECT_FALSE(workerResult);
  EXPECT_EQ(sim.System().MessageBoxes().size(), 1u); // no window from the worker
  EXPECT_NE(folder.Read("logs/qev.log").find("ungz: "), std::string::npos);
}

} // namespace
} // namespace qev::ext
