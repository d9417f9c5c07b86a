// Speech asked for on a worker thread reaches the screen reader only on the UI thread.
#include "extension/host/speaker.h"
#include "platform/thread.h"
#include "tests/extension/host/speech_test_support.h"

namespace qev::ext::testing {
namespace {

using SayFromWorker = TSpeechTest;

TEST_F(SayFromWorker, IsHandedToTheUiThreadAndSpokenThereInOrder) {
  UseTolk();
  auto worker = platform::Thread::Start(
      [] {
        say::text("peak 3 dB");
        say::Stop();
        say::integer(7);
      },
      platform::WorkerStackSize);
  ASSERT_NE(worker, nullptr);
  worker->Join();
  EXPECT_EQ(TolkLog(), "");
  Sim.System().RunUntilIdle();
  EXPECT_EQ(TolkLog(), "output \"peak 3 dB\"\nsilence\noutput \"7\" interrupting\n");
}

} // namespace
} // namespace qev::ext::testing
