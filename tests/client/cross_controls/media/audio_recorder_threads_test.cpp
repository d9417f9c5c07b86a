// The voice recorder: without an input it refuses and records nothing; with a stand-in input
// whose thread delivers blocks, the UI thread receives them in order through RecordSynch, and a
// recorder destroyed with blocks still queued frees them.
#include "client/cross_controls/audio_recorder.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace qev::client {
namespace {

// An input whose recording thread delivers `Blocks` blocks and then waits to be closed.
class StandInInput : public platform::AudioInput {
public:
  bool Open(const std::string&, int, float volume, BlockHandler onBlock) override {
    Volume = volume;
    fThread = std::thread([this, onBlock] {
      for (int i = 0; i < Blocks; ++i) {
        const std::string block = "block" + std::to_string(i);
        onBlock(block.data(), block.size());
      }
    });
    return true;
  }
  void Close() override {
    if (fThread.joinable())
      fThread.join();
  }
  int Blocks = 0;
  float Volume = 0;

private:
  std::thread fThread;
};

TEST(AudioRecorderTest, WithoutAnInputEveryRequestFails) {
  TAudioRecorder recorder(0.7f);
  std::vector<uint8_t> stream;
  EXPECT_FALSE(recorder.Start(&stream));
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.Start(u"voice.ogg"));
  EXPECT_FALSE(recorder.Stop(&stream));
  EXPECT_FALSE(recorder.Play());
  EXPECT_EQ(recorder.createUserChannel(), 0u);
  EXPECT_FLOAT_EQ(recorder.Volume(), 0.7f);
  recorder.SetVolume(0.2f);
  EXPECT_FLOAT_EQ(recorder.Volume(), 0.2f);
  int calls = 0;
  recorder.OnBlockRecord = [&](const void*, uint32_t) { ++calls; };
  recorder.RecordSynch();
  EXPECT_EQ(calls, 0);
}

TEST(AudioRecorderTest, BlocksFromTheInputThreadReachTheUiThreadInOrder) {
  StandInInput input;
  input.Blocks = 200;
  TAudioRecorder recorder(0.5f, &input);
  std::vector<std::string> received;
  recorder.OnBlockRecord = [&](const void* block, uint32_t length) {
    received.emplace_back(static_cast<const char*>(block), length);
  };
  std::vector<uint8_t> stream;
  ASSERT_TRUE(recorder.Start(&stream));
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FLOAT_EQ(input.Volume, 0.5f);
  // Drained while the input thread may still be adding: the lock keeps both sides whole.
  for (int i = 0; i < 50; ++i)
    recorder.RecordSynch();
  EXPECT_TRUE(recorder.Stop(&stream));
  EXPECT_FALSE(recorder.isRecording());
  recorder.RecordSynch();
  ASSERT_EQ(received.size(), 200u);
  for (size_t i = 0; i < received.size(); ++i)
    EXPECT_EQ(received[i], "block" + std::to_string(i));
  EXPECT_EQ(recorder.QueuedBlocks(), 0u);
}

TEST(AudioRecorderTest, DestroyingTheRecorderFreesQueuedBlocks) {
  StandInInput input;
  input.Blocks = 30;
  auto recorder = std::make_unique<TAudioRecorder>(1.0f, &input);
  ASSERT_TRUE(recorder->Start(u"voice.ogg"));
  recorder->Stop(nullptr);
  EXPECT_EQ(recorder->QueuedBlocks(), 30u);
  recorder.reset(); // the sanitizer's leak check shows the blocks went with it
}

} // namespace
} // namespace qev::client
