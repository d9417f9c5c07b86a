// The peak inspector: its settings, the pass of its loop over play state, markers and meter peaks,
// and the beep it writes into the wave output.
#include "extension/model/peakwatch.h"

#include "extension/host/configuration.h"
#include "extension/host/profiles.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "platform/thread.h"
#include "platform/win.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qev::ext {

namespace {

using namespace std::chrono_literals;

// Watches playback and meter peaks and reports them by beeps and by messages posted to the main
// window. Create loads the settings, opens the wave device and may start a thread, where Execute
// repeats Pass: WatchPlayback looks at play state and markers, then WatchPeaks at the meters, and
// the result decides how long to sleep. Setters called meanwhile change fields that the next pass
// reads. fChannelsLock guards the channel list and the peaks, fDeviceLock the device and its
// buffer.
constexpr std::string_view SettingsSection = "peak_inspector";
// A device step the device keeps refusing is given up after this many tries, 1 ms apart, so a
// broken driver cannot hold up shutdown or the settings dialog.
constexpr int DeviceRetries = 1000;
// Caps the idle count and with it the sleep that Pass derives from it: 10000 / 1000 is 10 ms at
// most.
constexpr std::uint32_t MaxIdlePasses = 10000;
// While peaks keep coming, the passes are this far apart instead of back to back.
constexpr platform::Duration PeakPassInterval = 1ms;

// Null stands for a setting that cannot be read, whether the configuration, the section or the
// parameter is absent; callers then use their fallback.
const TConfigParam* Setting(std::string_view name) {
  if (!conf || !conf->SectionExists(SettingsSection)) {
    return nullptr;
  }
  return conf->Sections(SettingsSection).ParamByName(name);
}

template <typename T, typename Read> T ReadSetting(std::string_view name, T fallback, Read read) {
  // The fallback serves only an unregistered setting; a registered one always gives its own value.
  const TConfigParam* param = Setting(name);
  return param != nullptr ? static_cast<T>(read(param->Value())) : fallback;
}

void SaveSetting(std::string_view name, const TConfigValue& value) {
  // An unregistered setting is not written, though the setter that called has already changed its
  // field.
  if (Setting(name) == nullptr) {
    return;
  }
  conf->Sections(SettingsSection).SetParams(name, value);
  if (TFileStatus saved = conf->Save(); !saved) {
    // Nothing to tell the user from here; the value stays in effect until the next start.
  }
}

bool ProfileMainFlag(std::string_view key) {
  if (!profile || !profile->SectionExists("main")) {
    return false;
  }
  const TConfigParam* param = profile->Sections("main").ParamByName(key);
  return param != nullptr && ValueAsBool(param->Value());
}

std::int32_t ProfileMainInt(std::string_view key) {
  if (!profile || !profile->SectionExists("main")) {
    return 0;
  }
  const TConfigParam* param = profile->Sections("main").ParamByName(key);
  return param != nullptr ? ValueAsInt(param->Value()) : 0;
}

// The number after "=" of the device list's item the setting's index names; -1 when none.
std::int32_t DeviceOfSetting() {
  const TConfigParam* param = Setting("hout");
  if (param == nullptr) {
    return platform::DefaultWaveDevice;
  }
  const std::int32_t index = ValueAsInt(param->Value());
  if (index < 0 || static_cast<std::size_t>(index) >= param->Enums.size()) {
    return platform::DefaultWaveDevice;
  }
  const std::string& item = param->Enums[static_cast<std::size_t>(index)];
  // The last equals sign is the separator, so "Line=2" gives 2.
  const std::size_t equals = item.rfind('=');
  if (equals == std::string::npos) {
    return platform::DefaultWaveDevice;
  }
  // stoi throws on text that is no number or is too large; both mean the default device.
  try {
    return std::stoi(item.substr(equals + 1));
  } catch (...) {
    return platform::DefaultWaveDevice;
  }
}

// The index of the device list's item for the device, or nothing when it is not listed.
std::optional<std::int32_t> SettingOfDevice(std::int32_t device) {
  const TConfigParam* param = Setting("hout");
  if (param == nullptr) {
    return std::nullopt;
  }
  // The equals sign belongs to the comparison: without it, device 1 would also match an item
  // ending in "=11".
  const std::string wanted = "=" + std::to_string(device);
  for (std::size_t i = 0; i < param->Enums.size(); ++i) {
    const std::string& item = param->Enums[i];
    if (item.size() >= wanted.size() &&
        item.compare(item.size() - wanted.size(), wanted.size(), wanted) == 0) {
      return static_cast<std::int32_t>(i);
    }
  }
  return std::nullopt;
}

std::vector<std::int32_t> ChannelsOfValue(std::uint32_t value) {
  // One channel is stored as it is. Two are packed with the second raised by one in the upper 16
  // bits, so that a pair is always at least 65536: 131072 has 0 below and 2 above, which gives
  // channels 0 and 1. ChannelsValue does the reverse.
  if (value < 65536) {
    return {static_cast<std::int32_t>(value)};
  }
  return {static_cast<std::int32_t>(value & 0xFFFF), static_cast<std::int32_t>(value >> 16) - 1};
}

std::int16_t BeepSample(std::size_t offset, double pitch, double extra, std::uint16_t level) {
  if (level == 0 || pitch == 0) {
    return 0;
  }
  // Scales the 16-bit level to the range of a signed sample: 65535 gives 32767, and 32767 gives
  // 16383. As a sine stays within -1 and 1, the result fits 16 bits.
  const auto amplitude = static_cast<std::int32_t>((std::int64_t{level} * 32767) / 65535);
  return static_cast<std::int16_t>(std::trunc(
      std::sin(static_cast<double>(offset) * std::numbers::pi * (pitch + extra) / 6) * amplitude));
}

} // namespace

TPeakInspector::TPeakInspector(const TReaperApi& api, TOptions options)
    : fApi(api), fOptions(options),
      fAudio(options.Audio != nullptr ? *options.Audio : platform::SystemAudioOutput()) {}

std::unique_ptr<TPeakInspector> TPeakInspector::Create(const TReaperApi& api, TOptions options) {
  std::unique_ptr<TPeakInspector> inspector(new TPeakInspector(api, options));
  TPeakInspector& self = *inspector;
  // The value is made unsigned before the limit applies, so a negative setting becomes a huge
  // number and ends as 100.
  self.fBeepVolume = static_cast<std::uint8_t>(std::min<std::uint32_t>(
      ReadSetting<std::uint32_t>(
          "beep_volume", 100,
          [](const TConfigValue& v) { return static_cast<std::uint32_t>(ValueAsInt(v)); }),
      100));
  self.fOutDev = DeviceOfSetting();
  self.fEnabled = ReadSetting<bool>("enabled", false, ValueAsBool);
  self.fMaster = ReadSetting<bool>("master", true, ValueAsBool);
  self.fBeepEnabled = ReadSetting<bool>("beep_enabled", true, ValueAsBool);
  self.fSpeakEnabled = ReadSetting<bool>("speak_enabled", false, ValueAsBool);
  self.fThreshold = ReadSetting<double>("threshold", 1.0, ValueAsFloat);
  self.fTrackIndex = ReadSetting<std::int32_t>("track_index", 0, ValueAsInt);
  self.fBeepRange = ReadSetting<double>("beep_range", 3.0, ValueAsFloat);
  self.fTalkingMarkers =
      static_cast<std::uint8_t>(std::clamp(ProfileMainInt("talking_markers"), 0, 3));
  self.fSpeakPlayState = ProfileMainFlag("speak_play_state");
  const auto channels = ReadSetting<std::uint32_t>("channels", 131072, [](const TConfigValue& v) {
    return static_cast<std::uint32_t>(ValueAsInt(v));
  });
  {
    std::lock_guard held(self.fChannelsLock);
    self.fChannels = ChannelsOfValue(channels);
  }
  // After the channels are set, because Reset sizes both peak lists by them.
  self.Reset();
  // No lock is taken: the thread has not been started yet.
  self.OpenDevice();
  // Both handlers hold a reference to the inspector, so the destructor must clear them. Moving the
  // unique_ptr out does not change the object's address.
  OnTalkingMarkersSetting = [&self](std::int32_t mode) {
    self.SetTalkingMarkers(static_cast<std::uint8_t>(std::clamp(mode, 0, 3)));
  };
  OnSpeakPlayStateSetting = [&self](bool speak) { self.SetSpeakPlayState(speak); };
  if (options.StartThread) {
    self.Start();
  }
  return inspector;
}

void TPeakInspector::Start() {
  // A second call leaves the running thread alone.
  if (fThread) {
    return;
  }
  fThread = platform::Thread::Start([this] { Execute(); }, platform::WorkerStackSize,
                                    platform::Thread::Ownership::Joinable, "qev peak inspector");
}

TPeakInspector::~TPeakInspector() {
  // The handlers go first, so that a settings change can no longer reach an object being
  // destroyed.
  OnTalkingMarkersSetting = nullptr;
  OnSpeakPlayStateSetting = nullptr;
  {
    // The flag is set under the lock the loop sleeps with. Otherwise it could change between the
    // loop's test and its wait, and the wake-up would be missed.
    std::lock_guard held(fSleepLock);
    fTerminated = true;
  }
  fWake.notify_all();
  if (fThread) {
    // The thread has to end before the device is released, since its passes may still play a beep.
    fThread->Join();
  }
  std::lock_guard held(fDeviceLock);
  ReleaseDevice();
}

// ---- settings

void TPeakInspector::SetEnabled(bool value) {
  // FollowEnabledSetting applies the value without saving it; this setter also writes it to the
  // settings.
  FollowEnabledSetting(value);
  SaveSetting("enabled", value);
}

void TPeakInspector::FollowEnabledSetting(bool value) {
  fEnabled = value;
  // Switching on starts with fresh peaks and no remembered marker.
  if (value) {
    Reset();
  }
}

void TPeakInspector::SetoutDev(std::int32_t value) {
  fOutDev = value;
  // A device missing from the list is still used, but the saved setting keeps its old value.
  if (const std::optional<std::int32_t> index = SettingOfDevice(value)) {
    SaveSetting("hout", *index);
  }
  // Held over both steps, so a beep from the loop waits and finds the new device or none, never a
  // half-closed one.
  std::lock_guard held(fDeviceLock);
  ReleaseDevice();
  OpenDevice();
}

void TPeakInspector::Setmaster(bool value) {
  fMaster = value;
  SaveSetting("master", value);
}

void TPeakInspector::SetbeepEnabled(bool value) {
  fBeepEnabled = value;
  SaveSetting("beep_enabled", value);
}

void TPeakInspector::SetSpeakEnabled(bool value) {
  fSpeakEnabled = value;
  SaveSetting("speak_enabled", value);
}

void TPeakInspector::SetThreshold(double value) {
  fThreshold = value;
  SaveSetting("threshold", value);
}

void TPeakInspector::SetTrackIndex(std::int32_t value) {
  fTrackIndex = value;
  SaveSetting("track_index", value);
}

void TPeakInspector::SetbeepVolume(std::uint32_t value) {
  const auto volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 100));
  fBeepVolume = volume;
  SaveSetting("beep_volume", std::uint32_t{volume});
}

void TPeakInspector::SetbeepRange(double value) {
  fBeepRange = value;
  SaveSetting("beep_range", value);
}

void TPeakInspector::Reset() {
  {
    // The peaks can be cleared here under the lock, but the marker memory belongs to the loop, so
    // only a flag asks the next Pass to clear it.
    std::lock_guard held(fChannelsLock);
    fPeaks.assign(fChannels.size(), 0.0);
    fMasterPeaks.assign(fChannels.size(), 0.0);
  }
  fResetPending = true;
}

double TPeakInspector::peaks(std::int32_t index) const {
  std::lock_guard held(fChannelsLock);
  // The index is a position in the channel list, not a channel number; outside the list the answer
  // is 0.
  return index >= 0 && static_cast<std::size_t>(index) < fPeaks.size()
             ? fPeaks[static_cast<std::size_t>(index)]
             : 0.0;
}

double TPeakInspector::masterPeaks(std::int32_t index) const {
  std::lock_guard held(fChannelsLock);
  return index >= 0 && static_cast<std::size_t>(index) < fMasterPeaks.size()
             ? fMasterPeaks[static_cast<std::size_t>(index)]
             : 0.0;
}

std::vector<std::int32_t> TPeakInspector::Channels() const {
  std::lock_guard held(fChannelsLock);
  return fChannels;
}

std::optional<std::uint32_t> TPeakInspector::ChannelsValue() const {
  std::lock_guard held(fChannelsLock);
  if (fChannels.size() == 1) {
    return static_cast<std::uint32_t>(fChannels[0]);
  }
  if (fChannels.size() == 2) {
    // Channels 0 and 1 give 0 + 65536 + 65536 = 131072. An empty list or one of more than two has
    // no packed form, so SetChannels uses it without saving it.
    return static_cast<std::uint32_t>(fChannels[0]) +
           static_cast<std::uint32_t>(fChannels[1]) * 65536u + 65536u;
  }
  return std::nullopt;
}

void TPeakInspector::SetChannels(const std::vector<std::int32_t>& channels) {
  {
    // The lock ends with this block, because Reset and ChannelsValue take it themselves.
    std::lock_guard held(fChannelsLock);
    fChannels = channels;
  }
  Reset();
  if (const std::optional<std::uint32_t> value = ChannelsValue()) {
    SaveSetting("channels", *value);
  }
}

void TPeakInspector::GetOutDevices(std::vector<std::string>& list, platform::AudioOutput& audio) {
  list.clear();
  list.emplace_back("default=-1");
  const std::vector<std::string> names = audio.DeviceNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Unnamed devices are skipped but keep their number: names "A", "" and "B" give "A=0" and
    // "B=2". An item's position in the list is therefore not its device number.
    if (names[i].empty()) {
      continue;
    }
    // The wave output's names hold at most 31 characters.
    std::string name = names[i].substr(0, Utf8Offset(names[i], 31));
    // Leaves a single equals sign in each item, the one before the number.
    std::replace(name.begin(), name.end(), '=', ' ');
    list.push_back(name + "=" + std::to_string(i));
  }
}

// ---- the device

void TPeakInspector::OpenDevice() {
  // The device may be null afterwards, which PlayBeep checks. A cleared fQueued tells it that the
  // buffer must be prepared for this device first.
  fDevice = fAudio.Open(fOutDev, platform::WaveFormat{});
  fQueued = false;
}

template <typename Step> bool TPeakInspector::Retry(Step step) {
  platform::Clock& clock = platform::Windows().GetClock();
  // Nothing notifies this local condition; it only lets the clock wait 1 ms between tries.
  std::mutex lock;
  std::condition_variable wake;
  for (int attempt = 0; attempt < DeviceRetries; ++attempt) {
    if (step()) {
      return true;
    }
    std::unique_lock held(lock);
    clock.WaitUntil(held, wake, clock.Now() + 1ms);
  }
  return false;
}

bool TPeakInspector::ReleaseDevice() {
  if (!fDevice) {
    return true;
  }
  // Closing is tried only after the buffer has been unprepared. Each step has its own 1000 tries,
  // so a stubborn device holds the caller for about two seconds, and the object is dropped in
  // either case.
  const bool released =
      Retry([this] { return fDevice->Unprepare(); }) && Retry([this] { return fDevice->Close(); });
  fDevice.reset();
  fQueued = false;
  return released;
}

void TPeakInspector::PlayBeep(std::uint16_t levelL, std::uint16_t levelR, double fL, double fR) {
  std::lock_guard held(fDeviceLock);
  // Each side is computed again only when its pitch or level changed; a steady tone reuses the
  // samples in the buffer.
  const bool leftChanged = fL != fLastPitch[0] || levelL != fLastLevel[0];
  const bool rightChanged = fR != fLastPitch[1] || levelR != fLastLevel[1];
  if (leftChanged || rightChanged) {
    // A frame takes four bytes: the left sample, then the right, each with its low byte first.
    for (std::size_t i = 0; i < BeepBufferSize; i += 4) {
      if (leftChanged) {
        const auto sample = static_cast<std::uint16_t>(BeepSample(i, fL, 0.2001, levelL));
        fBuffer[i] = static_cast<std::uint8_t>(sample & 0xFF);
        fBuffer[i + 1] = static_cast<std::uint8_t>(sample >> 8);
      }
      if (rightChanged) {
        const auto sample = static_cast<std::uint16_t>(BeepSample(i, fR, 0.2, levelR));
        fBuffer[i + 2] = static_cast<std::uint8_t>(sample & 0xFF);
        fBuffer[i + 3] = static_cast<std::uint8_t>(sample >> 8);
      }
    }
    fLastPitch[0] = fL;
    fLastPitch[1] = fR;
    fLastLevel[0] = levelL;
    fLastLevel[1] = levelR;
  }
  if (!fDevice) {
    return;
  }
  // The buffer is prepared once per device. Later beeps stop the current one with Reset and write
  // the same buffer again; a failed Write clears fQueued, so the next beep prepares anew.
  if (!fQueued) {
    if (!fDevice->Prepare(fBuffer.data(), fBuffer.size())) {
      return;
    }
    fQueued = fDevice->Write();
    return;
  }
  fDevice->Reset();
  fQueued = fDevice->Write();
}

std::array<std::uint8_t, BeepBufferSize> TPeakInspector::SampleBuffer() const {
  std::lock_guard held(fDeviceLock);
  return fBuffer;
}

// ---- the loop

void TPeakInspector::Execute() {
  platform::Clock& clock = platform::Windows().GetClock();
  while (!fTerminated && !Unloading) {
    const platform::Duration pause = Pass();
    // A zero pause starts the next pass at once, without touching the sleep lock.
    if (pause <= platform::Duration::zero()) {
      continue;
    }
    std::unique_lock held(fSleepLock);
    // The sleep ends early when either flag is set and fWake is notified, so shutdown need not
    // wait out a pause of up to a second.
    clock.SleepUntil(held, fWake, clock.Now() + pause,
                     [this] { return fTerminated.load() || Unloading.load(); });
  }
}

bool TPeakInspector::Watching() const {
  return !ScreenreaderMuted() && PlayAlongThread.load() == nullptr &&
         (fTalkingMarkers != 0 || fSpeakPlayState);
}

platform::Duration TPeakInspector::WatchPlayback() {
  // With nothing to watch, the marker memory is cleared and a look once a second is enough to
  // notice a change.
  if (!Watching()) {
    fLastMarker = -1;
    fLastPlayPosition = 0;
    return 1000ms;
  }
  const int state = fApi.GetPlayState();
  // Posted only when the state differs from the last one reported, not on every pass.
  if (fSpeakPlayState && state != fLastPlayState) {
    fLastPlayState = state;
    platform::PostWindowMessage(MainHwnd, WmPeakPlayState, 0, state);
  }
  const std::uint8_t mode = fTalkingMarkers;
  // In REAPER's play state bit 1 is playing, 2 paused and 4 recording. Recording usually comes as
  // 5, so mode 1 must also exclude bit 4. Mode 1 follows plain playback, mode 2 recording and mode
  // 3 both.
  const bool playing = (state & 1) != 0;
  const bool recording = (state & 4) != 0;
  const bool watched =
      mode != 0 && state > 0 && (state & 2) == 0 &&
      (mode == 3 || (mode == 1 && playing && !recording) || (mode == 2 && recording));
  if (!watched) {
    fLastMarker = -1;
    fLastPlayPosition = 0;
    return 100ms;
  }
  const double position = fApi.GetPlayPosition2();
  // The position went back, by a loop or a jump, so markers already reported may be reported
  // again: picked starts at 1 and is always above 0.
  if (position < fLastPlayPosition) {
    fLastMarker = 0;
  }
  fLastPlayPosition = position;
  int picked = -1;
  int pickedIndex = -1;
  double nearest = 0;
  int markerCount = -1;
  // The enumeration mixes markers and regions. picked counts both, to compare with fLastMarker,
  // while pickedIndex counts markers alone, for the message. With a region first, the second
  // marker has picked 3 and pickedIndex 1.
  for (int k = 0;; ++k) {
    bool region = false;
    double at = 0;
    if (fApi.EnumProjectMarkers(k, &region, &at, nullptr, nullptr, nullptr) <= 0) {
      break;
    }
    if (region) {
      continue;
    }
    ++markerCount;
    const double distance = std::fabs(position - at);
    // Accepts a marker at the position or less than half a second behind it, with a tiny allowance
    // for rounding ahead. At 10.3 seconds a marker at 10.0 qualifies and one at 9.7 does not. Of
    // several the nearest wins.
    if (at <= position + 0.000001 && position - at < 0.5 && (picked < 0 || distance < nearest)) {
      picked = k + 1;
      pickedIndex = markerCount;
      nearest = distance;
    }
  }
  // The same marker stays within the half second for several passes; the comparison lets it be
  // posted once.
  if (picked >= 0 && picked > fLastMarker) {
    fLastMarker = picked;
    platform::PostWindowMessage(MainHwnd, WmPeakMarkerPassed, 0, pickedIndex);
  }
  return 100ms;
}

bool TPeakInspector::WatchPeaks() {
  std::unique_lock held(fChannelsLock);
  const std::size_t n = fChannels.size();
  if (n == 0) {
    return false;
  }
  MediaTrack* masterTrack = fApi.GetMasterTrack(nullptr);
  const std::int32_t trackIndex = fTrackIndex;
  // Index 0 follows the track last touched instead of a fixed one.
  MediaTrack* track =
      trackIndex == 0 ? fApi.GetLastTouchedTrack() : fApi.CSurf_TrackFromID(trackIndex, false);
  if (masterTrack == nullptr && track == nullptr) {
    return false;
  }
  const bool useMaster = fMaster;
  const double threshold = fThreshold;
  const double range = fBeepRange;
  // Turns percent into the 16-bit level: 50 gives 32767, 100 gives 65535. The product needs 32
  // bits.
  const auto beepLevel = static_cast<std::uint16_t>((std::uint32_t{fBeepVolume} * 65535) / 100);
  float highest[2] = {0, 0};
  std::uint16_t level[2] = {0, 0};
  double pitch[2] = {0, 0};
  bool newPeak = false;
  const double pending[2] = {
      (fOptions.PendingLeft != nullptr ? *fOptions.PendingLeft : PendingPeak[0]).load(),
      (fOptions.PendingRight != nullptr ? *fOptions.PendingRight : PendingPeak[1]).load()};
  for (std::size_t j = 0; j < n; ++j) {
    const int channel = fChannels[j];
    const double mp = masterTrack != nullptr ? fApi.Track_GetPeakInfo(masterTrack, channel) : 0;
    // Both lists keep the highest value since the last Reset, even for peaks below the threshold.
    fMasterPeaks[j] = std::max(fMasterPeaks[j], mp);
    const double tp = track != nullptr ? fApi.Track_GetPeakInfo(track, channel) : 0;
    fPeaks[j] = std::max(fPeaks[j], tp);
    const double v = useMaster ? mp : tp;
    if (v <= threshold) {
      continue;
    }
    // The excess over the threshold in decibels becomes a pitch below 1. With a range of 3, an
    // excess of 1.5 gives 0.5, while 3 or more is held at 2.9 and gives about 0.967.
    double x = Val2DB(v) - Val2DB(threshold);
    x = std::min(x, range - 0.1);
    x /= range;
    // With an even number of channels, even ones feed the left side and odd ones the right; with
    // an odd number, as for a single channel, each feeds both.
    const bool feedsLeft = n % 2 == 1 || channel % 2 == 0;
    const bool feedsRight = n % 2 == 1 || channel % 2 != 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0 && !feedsLeft) || (side == 1 && !feedsRight)) {
        continue;
      }
      // A value is new only above both the highest of this pass and the pending peak of its side,
      // so a steady overload is not announced again while that value stands.
      if (v > highest[side] && v > pending[side]) {
        newPeak = true;
        highest[side] = static_cast<float>(v);
      }
      level[side] = std::max(level[side], beepLevel);
      pitch[side] = std::max(pitch[side], x);
    }
  }
  // Released before the beep, which may wait for the device lock; readers of the peaks are not
  // held up by that.
  held.unlock();
  bool reported = false;
  if (fBeepEnabled && (pitch[0] != 0 || pitch[1] != 0) && (level[0] != 0 || level[1] != 0)) {
    fIdlePasses = 0;
    reported = true;
    PlayBeep(level[0], level[1], pitch[0], pitch[1]);
  }
  if (newPeak && fSpeakEnabled) {
    fIdlePasses = 0;
    reported = true;
    // The message carries whole thousandths, left in the first parameter and right in the second:
    // a peak of 1.25 is sent as 1250.
    platform::PostWindowMessage(
        MainHwnd, WmPeakValues,
        static_cast<platform::WParam>(
            static_cast<std::int64_t>(std::trunc(static_cast<double>(highest[0]) * 1000))),
        static_cast<platform::LParam>(std::trunc(static_cast<double>(highest[1]) * 1000)));
  }
  return reported;
}

platform::Duration TPeakInspector::Pass() {
  // Reads and clears the request in one step, so a Reset arriving at the same moment is kept for
  // the next pass.
  if (fResetPending.exchange(false)) {
    fLastMarker = -1;
    fLastPlayPosition = 0;
  }
  // This pause counts only while peaks are not watched; otherwise the peak result below sets the
  // pace.
  const platform::Duration pause = WatchPlayback();
  const bool extensionEnabled =
      fOptions.ExtensionEnabled == nullptr || fOptions.ExtensionEnabled->load();
  if (!fEnabled || !extensionEnabled) {
    return pause;
  }
  const bool reported = WatchPeaks();
  // WatchPeaks sets the count to 0 whenever it reports, so it measures passes in a row without a
  // report.
  if (fIdlePasses < MaxIdlePasses) {
    ++fIdlePasses;
  }
  if (reported) {
    return PeakPassInterval;
  }
  // The first 999 idle passes follow each other at once; from 1000 on the pause grows by 1 ms per
  // thousand, so 2500 idle passes give 2 ms.
  if (fIdlePasses >= 1000) {
    return std::chrono::milliseconds(fIdlePasses / 1000);
  }
  return platform::Duration::zero();
}

} // namespace qev::ext
