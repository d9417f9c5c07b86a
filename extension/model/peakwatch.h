// The two threads that watch REAPER while it plays: the peak inspector, which beeps with a pitch
// that tells how far a meter peak goes above a threshold, reports new peaks, play-state changes
// and markers passed (talking markers); and the play-along thread, which stops playback at a
// position. Both read REAPER only through their own copy of the function table and reach the UI
// thread only by messages posted to REAPER's main window.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/modelbase.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/win.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qev::platform {
class Thread;
}

namespace qev::ext {

// Posted to MainHwnd by the inspector (wParam 0 unless said otherwise).
inline constexpr std::uint32_t WmPeakPlayState = 115405;    // lParam: REAPER's play state
inline constexpr std::uint32_t WmPeakMarkerPassed = 114925; // lParam: the marker's index
inline constexpr std::uint32_t WmPeakValues = 118509;       // wParam, lParam: left, right × 1000

// The beep's samples: 62 stereo frames of 16-bit little-endian PCM at 4100 frames per second.
inline constexpr std::size_t BeepBufferSize = 248;

class TPeakInspector : public TObject {
public:
  struct TOptions {
    platform::AudioOutput* Audio = nullptr; // null: the system's wave output
    // The extension's main/enabled switch; null: always on.
    const std::atomic<bool>* ExtensionEnabled = nullptr;
    // Tests run the passes themselves, on their own thread.
    bool StartThread = true;
    // The peaks waiting to be spoken where the owner keeps them (left, right); null: PendingPeak.
    const std::atomic<double>* PendingLeft = nullptr;
    const std::atomic<double>* PendingRight = nullptr;
  };

  // Reads the peak_inspector settings and the profile's talking markers and play-state switches,
  // opens the wave output and starts the loop.
  static std::unique_ptr<TPeakInspector> Create(const TReaperApi& api, TOptions options);
  static std::unique_ptr<TPeakInspector> Create(const TReaperApi& api) { return Create(api, {}); }
  // Ends the loop, waits for it, and gives the device back (each retry bounded).
  ~TPeakInspector() override;

  // Published properties: each setter also writes its peak_inspector setting and saves qev.ini.
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool value);
  // SetEnabled without writing the setting back: for the setting's own change handler, which may
  // run while qev.ini is being read, where a save would drop the change events still owed.
  void FollowEnabledSetting(bool value);
  std::int32_t outDev() const { return fOutDev; }
  void SetoutDev(std::int32_t value);
  bool master() const { return fMaster; }
  void Setmaster(bool value);
  bool beepEnabled() const { return fBeepEnabled; }
  void SetbeepEnabled(bool value);
  bool SpeakEnabled() const { return fSpeakEnabled; }
  void SetSpeakEnabled(bool value);
  double Threshold() const { return fThreshold; }
  void SetThreshold(double value);
  std::int32_t TrackIndex() const { return fTrackIndex; }
  void SetTrackIndex(std::int32_t value);
  std::uint8_t beepVolume() const { return fBeepVolume; }
  // A volume above 100 is taken as 100: the beep's level is a share of the loudest sample.
  void SetbeepVolume(std::uint32_t value);
  double beepRange() const { return fBeepRange; }
  void SetbeepRange(double value);

  void Reset();
  // 0.0 for an index outside the channels.
  double peaks(std::int32_t index) const;
  double masterPeaks(std::int32_t index) const;
  std::vector<std::int32_t> Channels() const;
  // The setting's form: the single channel, or first + second × 65536 + 65536; nothing for other
  // counts.
  std::optional<std::uint32_t> ChannelsValue() const;
  void SetChannels(const std::vector<std::int32_t>& channels);

  // The profile's switches.
  void SetTalkingMarkers(std::uint8_t mode) { fTalkingMarkers = mode; }
  void SetSpeakPlayState(bool value) { fSpeakPlayState = value; }

  // "default=-1", then name=number for every device that has a name.
  static void GetOutDevices(std::vector<std::string>& list, platform::AudioOutput& audio);

  // The peaks waiting to be spoken, per side, unless the options name the owner's (the command
  // system's message handler keeps them there). While one is above 0 the inspector reports on
  // that side only peaks above it.
  std::array<std::atomic<double>, 2> PendingPeak{};

  // Starts the loop of an inspector created without its thread; nothing when it runs already.
  void Start();

  // One pass of the loop and the pause before the next.
  platform::Duration Pass();
  void PlayBeep(std::uint16_t levelL, std::uint16_t levelR, double fL, double fR);
  std::array<std::uint8_t, BeepBufferSize> SampleBuffer() const;

private:
  TPeakInspector(const TReaperApi& api, TOptions options);
  void Execute();
  void OpenDevice();
  // Takes the buffer back from the device and closes it; false when the device kept refusing.
  bool ReleaseDevice();
  // A bounded retry of a device step, 1 ms apart.
  template <typename Step> bool Retry(Step step);
  bool Watching() const;
  platform::Duration WatchPlayback();
  // True when the pass beeped or reported a peak.
  bool WatchPeaks();

  TReaperApi fApi; // the thread's own copy
  TOptions fOptions;
  platform::AudioOutput& fAudio;

  std::atomic<std::uint8_t> fBeepVolume{100};
  std::atomic<std::int32_t> fOutDev{platform::DefaultWaveDevice};
  std::uint32_t fIdlePasses = 0;
  std::atomic<double> fBeepRange{3};
  double fLastPlayPosition = 0;
  std::atomic<bool> fEnabled{false};
  std::atomic<bool> fBeepEnabled{true};
  std::atomic<bool> fSpeakEnabled{false};
  std::atomic<bool> fMaster{true};
  std::atomic<std::uint8_t> fTalkingMarkers{0};
  std::atomic<bool> fSpeakPlayState{false};
  std::int32_t fLastPlayState = 0;
  std::atomic<double> fThreshold{1};
  std::atomic<std::int32_t> fTrackIndex{0};
  std::int32_t fLastMarker = -1;
  std::atomic<bool> fResetPending{false}; // the loop's part of Reset, done by the next pass

  // Channels and both peak lists change together.
  mutable std::mutex fChannelsLock;
  std::vector<std::int32_t> fChannels;
  std::vector<double> fPeaks;
  std::vector<double> fMasterPeaks;

  // The device and the buffer it plays; the UI thread reopens the device under this lock.
  mutable std::mutex fDeviceLock;
  std::unique_ptr<platform::WaveOutDevice> fDevice;
  bool fQueued = false;
  std::array<std::uint8_t, BeepBufferSize> fBuffer{};
  std::uint16_t fLastLevel[2] = {0, 0};
  double fLastPitch[2] = {0, 0};

  std::atomic<bool> fTerminated{false};
  std::mutex fSleepLock;
  std::condition_variable fWake;
  std::unique_ptr<platform::Thread> fThread;
};

// The play-along thread: starts playback when REAPER is not playing and stops it when the play
// position reaches the stop position, or ends when playback stops, pauses or records first.
class TPlayWithTitchhiking {
public:
  // Publishes the play-along reference, then starts the thread. UI thread only.
  static TPlayWithTitchhiking* Create(const TReaperApi& api, double stopPosition);
  ~TPlayWithTitchhiking();
  TPlayWithTitchhiking(const TPlayWithTitchhiking&) = delete;
  TPlayWithTitchhiking& operator=(const TPlayWithTitchhiking&) = delete;

  double StopPosition() const { return fStopPosition; }
  // Hands the thread a new stop position and starts playback when REAPER is not playing; false,
  // changing nothing, once the thread has made its last check and ends. UI thread only.
  bool SetStopPosition(double value);
  bool Finished() const { return fFinished; }

private:
  TPlayWithTitchhiking(const TReaperApi& api, double stopPosition);
  void Execute();
  bool StopRequested() const;

  TReaperApi fApi;
  std::atomic<double> fStopPosition;
  std::atomic<bool> fFinished{false};
  std::atomic<bool> fStop{false};
  // Each check of the thread (and its stopping of playback at the end) and each new stop
  // position handed over happen one at a time: a position handed over is either seen by a later
  // check or refused because the thread has ended.
  std::mutex fHandOver;
  bool fEnding = false;             // under fHandOver
  platform::Hwnd fNotify = nullptr; // told when the thread has ended
  std::mutex fSleepLock;
  std::condition_variable fWake;
  std::unique_ptr<platform::Thread> fThread;
};

// Posted by the play-along thread to a window of its own when it has ended.
inline constexpr std::uint32_t WmPlayAlongEnded = platform::WmUser + 0x2115;

// The running play-along thread, or null. Set before the thread starts and cleared only on the UI
// thread once the thread has ended, so it never names a freed thread; the inspector's thread only
// tests it for null.
extern std::atomic<TPlayWithTitchhiking*> PlayAlongThread;

// TProject.Play's seam: a new play-along thread, or the running one's stop position moved.
void PlayAlong(double stopPosition);
// Frees a play-along thread that has ended (its window message does this on the UI thread; the
// shutdown calls it after the unloading flag has ended the thread).
void ReapPlayAlong();
// Fills the model's play-along seam and makes the window the thread's end is posted to; the
// undoing at shutdown waits for a running thread.
void InitializePlayAlong();
void FinalizePlayAlong();

} // namespace qev::ext
