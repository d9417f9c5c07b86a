// The wave output: the capturing sink that the peak inspector's tests read, ALSA driven through a
// configuration of the test's own (a file PCM over the null device, so no sound card is needed),
// and the missing device that the beeps skip silently.
#include "platform/audio.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::platform {
namespace {

// Counts up from start, keeping the low eight bits, so that a lost or moved byte shows in a
// comparison. Ramp(8, 0) gives 0 to 7; Ramp(248, 1) gives 1 to 248, with no byte repeated.
std::vector<std::uint8_t> Ramp(std::size_t size, std::uint8_t start) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(start + i);
  }
  return bytes;
}

TEST(CapturingAudio, KeepsEachWrittenBufferAsItWasAtTheWrite) {
  CapturingAudioOutput output({"One", "Two"});
  EXPECT_EQ(output.DeviceNames(), (std::vector<std::string>{"One", "Two"}));
  // Two names make the numbers 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(output.Open(2, WaveFormat{}), nullptr);
  auto device = output.Open(DefaultWaveDevice, WaveFormat{});
  ASSERT_NE(device, nullptr);
  std::vector<std::uint8_t> buffer = Ramp(8, 0);
  ASSERT_TRUE(device->Prepare(buffer.data(), buffer.size()));
  ASSERT_TRUE(device->Write());
  // Changed between the two writes without a second Prepare. The first capture must keep its 0, so
  // the sink has to copy the bytes at the write; the second must show 99, so Write reads the
  // prepared memory anew.
  buffer[0] = 99;
  ASSERT_TRUE(device->Reset());
  ASSERT_TRUE(device->Write());
  const auto written = output.Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], Ramp(8, 0));
  EXPECT_EQ(written[1][0], 99);
}

TEST(CapturingAudio, AStepMadeToFailRecordsNothingAndSucceedsLater) {
  CapturingAudioOutput output;
  auto device = output.Open(0, WaveFormat{});
  ASSERT_NE(device, nullptr);
  // The count is of calls to come: two Close calls fail and the third goes through.
  output.FailNext(CapturingAudioOutput::Call::Close, 2);
  EXPECT_FALSE(device->Close());
  EXPECT_FALSE(device->Close());
  EXPECT_TRUE(device->Close());
  const auto calls = output.Calls();
  // One Open and three Close calls leave two entries: the failed ones are not recorded, and the
  // Close that succeeded comes last.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].What, CapturingAudioOutput::Call::Close);
}

#ifndef _WIN32

class AlsaFile : public ::testing::Test {
protected:
  void SetUp() override {
    fFolder = std::filesystem::temp_directory_path() /
              ("qev-audio-" + qev::common::testing::ProcessTag() + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(fFolder);
    fFile = fFolder / "beep.raw";
  }
  void TearDown() override { std::filesystem::remove_all(fFolder); }

  std::string Configuration() const {
    // What is played on "beep" is written raw to fFile and passed on to "silent", which discards
    // it. The order matters to the tests: "beep" is device 0 and "silent" device 1.
    return "pcm.beep { type file slave.pcm \"silent\" file \"" + fFile.string() +
           "\" format \"raw\" }\npcm.silent { type null }\n";
  }

  // Gives an empty vector when the file does not exist, so a device that wrote nothing fails the
  // comparison.
  std::vector<std::uint8_t> FileBytes() const {
    std::ifstream in(fFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path fFolder;
  std::filesystem::path fFile;
};

TEST_F(AlsaFile, TheConfigurationsPcmsAreTheDevicesInTheirOrder) {
  auto output = MakeAlsaAudioOutput(Configuration());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->DeviceNames(), (std::vector<std::string>{"beep", "silent"}));
}

TEST_F(AlsaFile, WrittenBuffersReachTheFileByteForByte) {
  auto output = MakeAlsaAudioOutput(Configuration());
  ASSERT_NE(output, nullptr);
  auto device = output->Open(0, WaveFormat{});
  ASSERT_NE(device, nullptr);
  std::vector<std::uint8_t> buffer = Ramp(248, 1);
  ASSERT_TRUE(device->Prepare(buffer.data(), buffer.size()));
  ASSERT_TRUE(device->Write());
  ASSERT_TRUE(device->Reset());
  ASSERT_TRUE(device->Write());
  ASSERT_TRUE(device->Unprepare());
  ASSERT_TRUE(device->Close());
  // The file is read only once the device is closed and gone, when no more bytes can come.
  device.reset();
  std::vector<std::uint8_t> expected = buffer;
  // The same buffer was written twice, so 2 x 248 = 496 bytes are due.
  expected.insert(expected.end(), buffer.begin(), buffer.end());
  EXPECT_EQ(FileBytes(), expected);
}

TEST_F(AlsaFile, AMissingDeviceDoesNotOpen) {
  auto output = MakeAlsaAudioOutput(Configuration());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->Open(DefaultWaveDevice, WaveFormat{}), nullptr); // no "default" in it
  EXPECT_EQ(output->Open(2, WaveFormat{}), nullptr);
  // The brace is never closed: a configuration that does not parse gives no output at all, not one
  // without devices.
  EXPECT_EQ(MakeAlsaAudioOutput("pcm.broken { type"), nullptr);
}

#else

TEST(WaveOut, ADeviceNumberPastTheLastDoesNotOpen) {
  EXPECT_EQ(SystemAudioOutput().Open(4096, WaveFormat{}), nullptr);
}

#endif

} // namespace
} // namespace qev::platform
