// The peak inspector's passes, run from the test's thread in virtual time over the simulated
// REAPER: which channels feed which beep, the threshold and the pitch, the messages for play
// states, passed markers and new peaks, the settings it reads and saves, and the beep's samples.
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "peak_fixture.h"

#include <cstdio>

namespace qev::ext {
namespace {

using namespace std::chrono_literals;

// A frame is four bytes, left then right, each a little-endian 16-bit sample: the right side of
// frame 10 is at bytes 42 and 43. The final cast turns values from 0x8000 up into negative
// samples.
std::int16_t Sample(const std::vector<std::uint8_t>& buffer, std::size_t frame, int side) {
  const std::size_t at = frame * 4 + static_cast<std::size_t>(side) * 2;
  return static_cast<std::int16_t>(buffer[at] | (buffer[at + 1] << 8));
}

// A beep has 62 frames. The first is zero even in a sounding beep, because the sine starts at 0,
// so one frame would not be enough to tell.
bool SideSounds(const std::vector<std::uint8_t>& buffer, int side) {
  for (std::size_t frame = 0; frame < 62; ++frame) {
    if (Sample(buffer, frame, side) != 0) {
      return true;
    }
  }
  return false;
}

// A single channel feeds both sides, and two channels feed left and right. The last case picks
// channel 2 twice, 3 being 2 + 1 in the upper half, and is expected on the left side alone.
TEST_F(PeakTest, TheChannelsSettingChoosesTheChannelsAndTheSidesTheyFeed) {
  struct Case {
    std::uint32_t Setting;
    std::vector<std::int32_t> Channels;
    int PeakChannel;
    bool Left, Right;
  };
  const Case cases[] = {
      {131072, {0, 1}, 0, true, false},
      {131072, {0, 1}, 1, false, true},
      {5, {5}, 5, true, true},
      {(3 << 16) + 2, {2, 2}, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setting);
    Set("enabled", true);
    Set("channels", c.Setting);
    platform::CapturingAudioOutput audio;
    TPeakInspector& inspector = Make(&audio);
    EXPECT_EQ(inspector.Channels(), c.Channels);
    // Removes the peak of the case before, which would otherwise sound along with this one.
    sim::ResetPlayback();
    sim::SetTrackPeak(Master(), c.PeakChannel, 2.0);
    inspector.Pass();
    const auto written = audio.Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(SideSounds(written[0], 0), c.Left);
    EXPECT_EQ(SideSounds(written[0], 1), c.Right);
  }
}

TEST_F(PeakTest, APeakAtTheThresholdIsSilentAndOneAboveItIsBeepedAndReported) {
  Set("enabled", true);
  Set("speak_enabled", true);
  TPeakInspector& inspector = Make();
  // The threshold is 1.0, and a peak must be greater, not equal, to count.
  sim::SetTrackPeak(Master(), 0, 1.0);
  inspector.Pass();
  EXPECT_TRUE(fAudio.Written().empty());
  EXPECT_TRUE(Posted().empty());
  // The silent peak is still stored for those who ask for it.
  EXPECT_DOUBLE_EQ(inspector.masterPeaks(0), 1.0);

  sim::SetTrackPeak(Master(), 0, 1.5);
  sim::SetTrackPeak(Master(), 1, 1.25);
  inspector.Pass();
  EXPECT_EQ(fAudio.Written().size(), 1u);
  EXPECT_EQ(Posted(), (std::vector<TPosted>{{WmPeakValues, 1500, 1250}}));

  // A side whose peak waits to be spoken reports only what goes above it.
  inspector.PendingPeak[0] = 1.6;
  inspector.PendingPeak[1] = 1.1;
  // The left peak is still 1.5, below the pending 1.6, and is reported as 0; the right one, 1.375,
  // is above 1.1.
  sim::SetTrackPeak(Master(), 1, 1.375);
  inspector.Pass();
  EXPECT_EQ(Posted(), (std::vector<TPosted>{{WmPeakValues, 0, 1375}}));
  // The values travel in single precision, as kept: 1.3 arrives as 1299.
  inspector.PendingPeak[1] = 0;
  // In single precision 1.3 is slightly less than 1.3, and the thousandths are cut off, not
  // rounded. The values used before, 1.5, 1.25 and 1.375, are exact in binary.
  sim::SetTrackPeak(Master(), 0, 1.3);
  sim::SetTrackPeak(Master(), 1, 1.3);
  inspector.PendingPeak[0] = 0;
  inspector.Pass();
  EXPECT_EQ(Posted(), (std::vector<TPosted>{{WmPeakValues, 1299, 1299}}));
}

TEST_F(PeakTest, ThePitchFollowsTheDecibelsAboveTheThresholdUpToItsCap) {
  Set("enabled", true);
  Set("beep_range", 6.0);
  TPeakInspector& inspector = Make();
  // The order fixes the indices below: 0 and 1 are at the cap, 2 is under it.
  for (const double peak : {2.0, 100.0, 1.5}) {
    sim::SetTrackPeak(Master(), 0, peak);
    inspector.Pass();
  }
  const auto written = fAudio.Written();
  ASSERT_EQ(written.size(), 3u);
  // 2.0 is 6.02 dB above 1.0, past the cap of (6 - 0.1) / 6, like 100.0.
  EXPECT_EQ(written[0], written[1]);
  EXPECT_NE(written[0], written[2]);
  const double capped = 5.9 / 6;
  // The threshold of 1.0 is 0 dB, so 1.5 lies 3.52 dB above it, which is 0.587 of the range of 6.
  const double below = Val2DB(1.5) / 6;
  for (std::size_t frame = 0; frame < 62; ++frame) {
    // The phase advances by the frame's byte offset, not its number, and the share of the range
    // then scales it. Even a peak just above the threshold has a tone, since 0.2001 is added to
    // that share.
    const double at = static_cast<double>(frame * 4) * 3.141592653589793 / 6;
    EXPECT_EQ(Sample(written[0], frame, 0),
              static_cast<std::int16_t>(std::trunc(std::sin(at * (capped + 0.2001)) * 32767)));
    EXPECT_EQ(Sample(written[2], frame, 0),
              static_cast<std::int16_t>(std::trunc(std::sin(at * (below + 0.2001)) * 32767)));
    // Channel 1 was given no peak, so the right side stays silent while the left one sounds.
    EXPECT_EQ(Sample(written[2], frame, 1), 0);
  }
}

// Left at the cap of the default range (2.9 / 3), right 1.2 (0.53 of it), half volume. Pinned:
// the samples are what the user hears, so any change of the formula shows here.
constexpr const char* GoldenBeep =
    "000000002029ed3ffcc0ec057137a0c010ea35f42dea493e61379011f6c058c33729d1e8e2ff823a"
    "f8d69a1cff3e24c880c839de0d16bb34b615aa26aec8dace0f3fc9d4b1d6252d3d00662ff02840d7"
    "06c1d3cc8f370324d6e9833667ea0ae142379fc6ecc0a5196629c13ba4ffe4eb27d762c2f43e660e"
    "61c8f43e47166ff77c1541c0cdc8a902193ffe3f82d644037b004fc0c128d6f612c1d73eae37fd0e"
    "9ce98cc2a2ea52eb2337893be1c0321a9529e4c666ff83e057d73136e93e822443c831cd8116c9d6"
    "4115fe2eedc8922d243f3bd553d678ceb9002e26912812351dc1bcdecc37d9c763e9101cdceac03a"
    "043762e9d7c027c3";

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Two digits and the terminating null that snprintf writes.
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

TEST_F(PeakTest, TheBeepsSamplesAreTheGoldenBuffer) {
  Set("enabled", true);
  // Half volume changes the height of the samples, not their number.
  Set("beep_volume", std::uint32_t{50});
  TPeakInspector& inspector = Make();
  sim::SetTrackPeak(Master(), 0, 4.0);
  sim::SetTrackPeak(Master(), 1, 1.2);
  inspector.Pass();
  const auto written = fAudio.Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(Hex(written[0]), GoldenBeep);
  // At this rate the 62 frames last about 15 ms.
  EXPECT_EQ(fAudio.LastFormat().SamplesPerSecond, 4100u);
}

#ifndef _WIN32
// The configuration defines a device that writes what it receives to a file and passes it on to a
// null device, so the test needs no sound card. It plays the same peaks at the same volume as the
// test above and must give the same bytes.
TEST_F(PeakTest, TheSameBeepReachesAnAlsaFileDeviceByteForByte) {
  const std::filesystem::path raw = fFolder / "beep.raw";
  auto alsa = platform::MakeAlsaAudioOutput("pcm.beep { type file slave.pcm \"silent\" file \"" +
                                            raw.string() +
                                            "\" format \"raw\" }\npcm.silent { type null }\n");
  ASSERT_NE(alsa, nullptr);
  Set("enabled", true);
  Set("beep_volume", std::uint32_t{50});
  Set("hout", 1); // "Capture=0": device 0, the file
  Make(alsa.get());
  sim::SetTrackPeak(Master(), 0, 4.0);
  sim::SetTrackPeak(Master(), 1, 1.2);
  fInspector->Pass();
  fInspector.reset(); // closing the device writes the file out
  std::ifstream in(raw, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  EXPECT_EQ(Hex(bytes), GoldenBeep);
}

#endif

TEST_F(PeakTest, AMissingDeviceSkipsTheBeepsButNotTheReports) {
  Set("enabled", true);
  Set("speak_enabled", true);
  platform::CapturingAudioOutput none(std::vector<std::string>{});
  // Make() tries to open the device, and this lets that one attempt fail.
  none.FailNext(platform::CapturingAudioOutput::Call::Open, 1);
  Make(&none);
  sim::SetTrackPeak(Master(), 0, 2.0);
  fInspector->Pass();
  // With no open device, the pass does not even try to prepare or write a buffer.
  EXPECT_TRUE(none.Calls().empty());
  EXPECT_EQ(Posted(), (std::vector<TPosted>{{WmPeakValues, 2000, 0}}));
}

TEST_F(PeakTest, PlayStatesArePostedAsTheyChange) {
  TPeakInspector& inspector = Make();
  inspector.SetSpeakPlayState(true);
  // The values are REAPER's bits: 1 playing, 2 paused, 4 recording, so 5 is recording. The
  // repeated 1 must not be posted again, which leaves four messages for five passes.
  for (const int state : {1, 1, 0, 2, 5}) {
    SimProject().PlayState = state;
    EXPECT_EQ(inspector.Pass(), 100ms);
  }
  EXPECT_EQ(Posted(), (std::vector<TPosted>{{WmPeakPlayState, 0, 1},
                                            {WmPeakPlayState, 0, 0},
                                            {WmPeakPlayState, 0, 2},
                                            {WmPeakPlayState, 0, 5}}));
  // Nothing is watched while speech is off: the loop rests a second.
  SetScreenreaderMuted(true);
  SimProject().PlayState = 1;
  EXPECT_EQ(inspector.Pass(), 1000ms);
  SetScreenreaderMuted(false);
  EXPECT_TRUE(Posted().empty());
}

TEST_F(PeakTest, MarkersAreAnnouncedInTheirModesOnly) {
  // The mode has one bit for playback and one for recording, so 3 covers both. The paused states,
  // 3 and 6, announce nothing whatever the mode.
  struct Case {
    std::uint8_t Mode;
    int State;
    bool Announced;
  };
  const Case cases[] = {
      {1, 1, true}, {1, 5, false}, {2, 1, false}, {2, 5, true},  {3, 1, true},
      {3, 5, true}, {3, 3, false}, {1, 3, false}, {2, 6, false}, {0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.Mode} << " " << c.State);
    // A new inspector per case has no memory of the marker announced in the case before.
    TPeakInspector& inspector = Make();
    inspector.SetTalkingMarkers(c.Mode);
    SimProject().PlayState = c.State;
    // Shortly after marker A at 2, close enough for a pass to report it.
    sim::SetPlayPosition(2.2);
    inspector.Pass();
    const std::vector<TPosted> expected =
        c.Announced ? std::vector<TPosted>{{WmPeakMarkerPassed, 0, 0}} : std::vector<TPosted>{};
    EXPECT_EQ(Posted(), expected);
  }
}

TEST_F(PeakTest, AMarkerIsAnnouncedOnceAndAgainAfterASeekBack) {
  TPeakInspector& inspector = Make();
  inspector.SetTalkingMarkers(3);
  SimProject().PlayState = 1;
  // Markers A at 2, B at 4 and C at 4.3 (a region between them is not counted).
  const std::vector<std::pair<double, std::vector<TPosted>>> steps = {
      {1.9, {}},
      {2.0, {{WmPeakMarkerPassed, 0, 0}}},
      {2.3, {}},
      {2.6, {}},
      {4.35, {{WmPeakMarkerPassed, 0, 2}}}, // C is nearer than B
      {4.45, {}},
      {1.0, {}},
      {2.1, {{WmPeakMarkerPassed, 0, 0}}},
  };
  // One inspector takes all the steps, because its memory is what is tested. A stays quiet at 2.3
  // after its report at 2.0, and going back to 1.0 makes it due again at 2.1. The jump to 4.35
  // passes B and C but reports one marker; B does not follow at 4.45.
  for (const auto& [position, expected] : steps) {
    SCOPED_TRACE(position);
    sim::SetPlayPosition(position);
    inspector.Pass();
    EXPECT_EQ(Posted(), expected);
  }
}

TEST_F(PeakTest, SettingsAreReadAtCreationWithTheVolumeCapped) {
  std::ofstream(fFolder / "qev.ini") << "[peak_inspector]\nbeep_volume=150\nthreshold=0.5\n"
                                        "master=0\ntrack_index=2\nchannels=7\nhout=Capture\n";
  // Has to come before Make(), which takes the values over once.
  ASSERT_TRUE(conf->Load());
  TPeakInspector& inspector = Make();
  EXPECT_EQ(inspector.beepVolume(), 100);
  EXPECT_DOUBLE_EQ(inspector.Threshold(), 0.5);
  EXPECT_FALSE(inspector.master());
  EXPECT_EQ(inspector.TrackIndex(), 2);
  // A channels value without an upper half means a single channel.
  EXPECT_EQ(inspector.Channels(), std::vector<std::int32_t>{7});
  // The file names the device, and the number behind the equals sign in "Capture=0" is what
  // counts.
  EXPECT_EQ(inspector.outDev(), 0);
  EXPECT_EQ(fAudio.Calls().front().Device, 0);
}

TEST_F(PeakTest, SettersSaveTheirSettingsAndTheVolumeIsCapped) {
  TPeakInspector& inspector = Make();
  inspector.SetbeepVolume(150);
  EXPECT_EQ(inspector.beepVolume(), 100);
  inspector.SetThreshold(0.25);
  inspector.SetTrackIndex(3);
  inspector.SetSpeakEnabled(true);
  inspector.SetChannels({4, 9});
  // 4 + (9 + 1) * 65536 = 655364, the number the file must contain. The added one tells a second
  // channel 0 from no second channel.
  EXPECT_EQ(inspector.ChannelsValue(), std::optional<std::uint32_t>(4 + 9 * 65536 + 65536));
  // Read from the disk without an explicit save, so the setters must have written the file
  // themselves.
  const std::string ini = IniText();
  EXPECT_NE(ini.find("threshold=0.25"), std::string::npos) << ini;
  EXPECT_NE(ini.find("track_index=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("speak_enabled=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("channels=655364"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("beep_volume"), std::string::npos) << ini; // 100 is the default
}

TEST_F(PeakTest, ChangingTheChannelsResizesAndClearsThePeaks) {
  Set("enabled", true);
  TPeakInspector& inspector = Make();
  sim::SetTrackPeak(Master(), 1, 0.5);
  sim::SetTrackPeak(Track(0), 1, 0.75);
  // Marks the track whose levels peaks() is to show beside those of the master.
  sim::Session().LastTouched = sim::Session().CurrentProject().Tracks[0].get();
  inspector.Pass();
  EXPECT_DOUBLE_EQ(inspector.masterPeaks(1), 0.5);
  EXPECT_DOUBLE_EQ(inspector.peaks(1), 0.75);
  // An index outside the channel list gives 0.0 instead of failing.
  EXPECT_DOUBLE_EQ(inspector.peaks(2), 0.0);
  EXPECT_DOUBLE_EQ(inspector.peaks(-1), 0.0);
  // Peaks are indexed by position in this list, not by channel number: channel 1 was at index 1
  // and is at index 0 from here on. The old values must be gone at once, before the next pass
  // fills the new list.
  inspector.SetChannels({1});
  EXPECT_DOUBLE_EQ(inspector.masterPeaks(0), 0.0);
  EXPECT_DOUBLE_EQ(inspector.peaks(1), 0.0);
  inspector.Pass();
  EXPECT_DOUBLE_EQ(inspector.peaks(0), 0.75);
  EXPECT_EQ(inspector.ChannelsValue(), std::optional<std::uint32_t>(1));
  // The setting has room for two channels, so a list of three has no value to save.
  inspector.SetChannels({1, 2, 3});
  EXPECT_EQ(inspector.ChannelsValue(), std::nullopt);
}

TEST_F(PeakTest, PassesWithPeaksArePacedAndIdlePassesRestLonger) {
  Set("enabled", true);
  TPeakInspector& inspector = Make();
  sim::SetTrackPeak(Master(), 0, 2.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inspector.Pass(), 1ms);
  }
  // Below the threshold, which makes the following passes idle although there is still some level.
  sim::SetTrackPeak(Master(), 0, 0.5);
  std::vector<platform::Duration> pauses;
  for (int i = 0; i < 12000; ++i) {
    pauses.push_back(inspector.Pass());
  }
  // The first idle pass does not wait. The pause then grows by 1 ms for about a thousand idle
  // passes and stops at 10 ms, though 12000 passes would otherwise bring it to 12.
  EXPECT_EQ(pauses[0], 0ms);
  EXPECT_EQ(pauses[998], 1ms);
  EXPECT_EQ(pauses[1998], 2ms);
  EXPECT_EQ(pauses.back(), 10ms);
}

TEST_F(PeakTest, ANewDeviceIsOpenedAfterBoundedRetriesToReleaseTheOld) {
  Set("enabled", true);
  TPeakInspector& inspector = Make();
  sim::SetTrackPeak(Master(), 0, 2.0);
  // Plays one beep, so there is a prepared buffer and an open device to release.
  inspector.Pass();
  // Unprepare succeeds after three failures, but Close fails for far longer than a caller could
  // wait. SetoutDev has to give up on it and open the new device anyway.
  fAudio.FailNext(platform::CapturingAudioOutput::Call::Unprepare, 3);
  fAudio.FailNext(platform::CapturingAudioOutput::Call::Close, 100000);
  inspector.SetoutDev(0);
  const auto calls = fAudio.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().What, platform::CapturingAudioOutput::Call::Open);
  EXPECT_EQ(calls.back().Device, 0);
  // The setting is saved by the entry's name in lower case, not by its number.
  EXPECT_NE(IniText().find("hout=capture"), std::string::npos) << IniText();
  // Lifts the remaining failures, so the next pass can show that the new device plays: one beep
  // from before the change and one after.
  fAudio.FailNext(platform::CapturingAudioOutput::Call::Close, 0);
  inspector.Pass();
  EXPECT_EQ(fAudio.Written().size(), 2u);
}

TEST_F(PeakTest, TheDeviceListStartsWithTheDefault) {
  // The entries have the form name=number, so an equals sign inside a name becomes a space. The
  // nameless device is left out but keeps its number, which is why the last one is 2. Long names
  // are cut to 31 characters.
  platform::CapturingAudioOutput audio(
      {"Speakers (A=B)", "", "A very long device name that goes on"});
  // The old entry must be gone afterwards: the list is replaced, not extended.
  std::vector<std::string> list{"old"};
  TPeakInspector::GetOutDevices(list, audio);
  EXPECT_EQ(list, (std::vector<std::string>{"default=-1", "Speakers (A B)=0",
                                            "A very long device name that go=2"}));
}

} // namespace
} // namespace qev::ext
