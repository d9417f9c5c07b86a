// The sound cache: keys, "#" variants and URL names, volume and pan rules, auto-play across the
// load hand-over, idle expiry in virtual time (not while playing, not for a holder), the lookup
// order of Exists, and the standard sound names.
#include "client/cross_controls/audio_manager.h"
#include "tests/client/cross_controls/media/media_fixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace qev::client {
namespace {

using namespace std::chrono_literals;

class FakeOutput : public TSoundOutput {
public:
  bool IsPlaying(uint32_t channel) override { return Playing.contains(channel); }
  void Play(uint32_t channel, bool) override { Playing.insert(channel); }
  void Stop(uint32_t channel) override { Playing.erase(channel); }
  void Pause(uint32_t channel) override { Playing.erase(channel); }
  std::set<uint32_t> Playing;
};

class AudioManagerTest : public ::testing::Test {
protected:
  common::testing::TTempFolder fFolder{"qev_sounds_"};
  platform::ManualClock fClock;
  TAudioManager fAudio{fClock, fFolder.Path().u16string() + u"/program"};
};

TEST_F(AudioManagerTest, KeysAreTrimmedAndUpperCasedAndHashesMakeVariants) {
  const TSoundRef click = fAudio.Sounds(u" click.ogg");
  EXPECT_EQ(fAudio.Sounds(u"CLICK.OGG"), click);
  EXPECT_EQ(click->Name(), u" click.ogg"); // the name as given
  const TSoundRef second = fAudio.Sounds(u"click.ogg#2");
  EXPECT_NE(second, click);
  EXPECT_EQ(second->Name(), u"click.ogg");
  EXPECT_EQ(fAudio.Keys(), (std::vector<std::u16string>{u"CLICK.OGG", u"CLICK.OGG#2"}));

  const TSoundRef stream = fAudio.Sounds(u"https://radio.example/live#flac");
  EXPECT_TRUE(stream->IsUrl());
  EXPECT_TRUE(stream->IsFlac());
  EXPECT_EQ(stream->Name(), u"https://radio.example/live");
  EXPECT_FALSE(fAudio.Sounds(u"file#flac")->IsFlac());
  // Without an output nothing plays, loads or streams.
  EXPECT_FALSE(click->isPlay());
  EXPECT_FALSE(click->isLoad());
  EXPECT_TRUE(click->isInit());
  EXPECT_EQ(click->Length(), 0);
  EXPECT_EQ(click->Tags(), u"");
}

TEST_F(AudioManagerTest, VolumeAndPanRules) {
  struct Case {
    double Master, Own, Effective;
  };
  for (const Case& c : {Case{0.5, 0.5, 0.25}, Case{1, -1, 0}, Case{0.5, -3, 0}, Case{1, 1, 1}}) {
    TAudioManager audio(fClock, u"");
    audio.SetVolume(c.Master);
    TSound copy(audio, u"", u"a.ogg", 0, c.Own, 0, 0); // the own volume as constructed
    EXPECT_DOUBLE_EQ(copy.EffectiveVolume(), c.Effective);
  }
  fAudio.SetVolume(2); // ignored
  fAudio.SetPan(-1.5); // ignored
  EXPECT_EQ(fAudio.Volume(), 1);
  EXPECT_EQ(fAudio.Pan(), 0);

  fAudio.SetPan(0.8);
  TSound& sound = *fAudio.Sounds(u"pan.ogg");
  sound.SetPan(0.5);
  EXPECT_DOUBLE_EQ(sound.EffectivePan(), 1); // limited
  sound.SetPan(5);
  EXPECT_EQ(sound.OwnPan(), -2); // no own pan: the master alone
  EXPECT_DOUBLE_EQ(sound.EffectivePan(), 0.8);
  sound.SetPan(0.1);
  sound.Play(true, -1, 5, 0); // out of range: kept
  EXPECT_DOUBLE_EQ(sound.OwnPan(), 0.1);
  sound.Play(true, 0.3, -0.5, 0);
  EXPECT_DOUBLE_EQ(sound.OwnVolume(), 0.3);
  EXPECT_DOUBLE_EQ(sound.OwnPan(), -0.5);
  sound.SetVolume(7);
  EXPECT_DOUBLE_EQ(sound.OwnVolume(), 0.3);
}

TEST_F(AudioManagerTest, APlayBeforeLoadingEndsPlaysWhenLoaded) {
  FakeOutput output;
  fAudio.SetOutput(&output);
  TSound& sound = *fAudio.Sounds(u"a.ogg");
  sound.Play();
  EXPECT_TRUE(sound.AutoPlay());
  sound.Stop();
  EXPECT_FALSE(sound.AutoPlay());
  sound.Play();
  sound.LoadDone(7, u"");
  EXPECT_TRUE(sound.isLoad());
  EXPECT_TRUE(sound.isPlay());
  // Loaded without a channel: a later play does not wait for anything.
  TSound& failed = *fAudio.Sounds(u"b.ogg");
  failed.LoadDone(0, u"no such file");
  failed.Play();
  EXPECT_FALSE(failed.AutoPlay());
  EXPECT_EQ(failed.Error(), u"no such file");
  // A deactivated manager ignores plays on channels.
  output.Playing.clear();
  fAudio.fActive = false;
  sound.Play();
  EXPECT_FALSE(sound.isPlay());
  fAudio.SetOutput(nullptr);
}

TEST_F(AudioManagerTest, IdleSoundsExpireAtTheNextAccessButNotWhilePlayingOrHeld) {
  FakeOutput output;
  fAudio.SetOutput(&output);
  fAudio.Sounds(u"playing.ogg")->LoadDone(1, u"");
  fAudio.Sounds(u"playing.ogg")->Play();
  std::weak_ptr<TSound> idle = fAudio.Sounds(u"idle.ogg");
  TSoundRef held = fAudio.Sounds(u"held.ogg");
  fClock.Advance(60s);
  fAudio.Sounds(u"other.ogg");
  EXPECT_EQ(fAudio.Count(), 4u); // exactly 60 s is not yet idle
  fClock.Advance(1ms);
  EXPECT_TRUE(fAudio.Exists(u"idle.ogg")); // Exists neither touches nor sweeps
  fAudio.Sounds(u"other.ogg");
  EXPECT_EQ(fAudio.Keys(), (std::vector<std::u16string>{u"PLAYING.OGG", u"OTHER.OGG"}));
  EXPECT_TRUE(idle.expired());
  EXPECT_EQ(held->Name(), u"held.ogg"); // forgotten by the cache, alive for its holder
  fAudio.Clear();
  EXPECT_EQ(held->Name(), u"held.ogg");
  fAudio.SetOutput(nullptr);
}

TEST_F(AudioManagerTest, ExistsLooksInTheCachePackageProgramAndResources) {
  const auto program = fFolder.Path() / "program";
  testing::WriteFile(program / "sounds" / "click.ogg", "x");
  testing::WriteFile(fFolder.Path() / "pkg" / "snd" / "table.ogg", "x");
  EXPECT_TRUE(fAudio.Exists(u"click.ogg"));
  EXPECT_FALSE(fAudio.Exists(u"table.ogg"));
  fAudio.SetSndFolder(fFolder.Path().u16string() + u"/pkg/snd");
  EXPECT_TRUE(fAudio.Exists(u"table.ogg"));
  EXPECT_TRUE(fAudio.Exists(u"click.ogg")); // the program's folder, though the package lacks it
  EXPECT_FALSE(fAudio.Exists(u"bell.ogg"));
  fAudio.SoundResources.push_back(u"BELL_OGG");
  EXPECT_TRUE(fAudio.Exists(u"bell.ogg"));
  EXPECT_FALSE(fAudio.Exists(u"chime.ogg"));
  fAudio.Sounds(u"chime.ogg");
  EXPECT_TRUE(fAudio.Exists(u" CHIME.ogg "));
}

} // namespace
} // namespace qev::client
