// The client's sound model: TAudioManager, an interface's (or the client's) cache of sounds by
// name with a master volume and pan and idle expiry, and TSound, one named sound with its own
// volume, pan, frequency and play state. This client has no audio output: the readiness flags
// stay false and sounds are cached, given volumes, asked to play and expire without being heard.
// An output plugs in behind TSoundOutput and the load hand-over. UI thread only.
//
// Lifetimes: the cache holds its sounds by shared ownership; the idle sweep and Clear forget a
// sound that a game item or other host code still holds without freeing it under them.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "platform/clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

// Readiness of the audio output; nothing in this client sets them.
extern bool SoundInputReady;  // a recording device is usable
extern bool SoundOutputReady; // volume and pan changes reach a playing channel
extern bool SoundLoadReady;   // a new sound is opened when it is created

// Values of TAudioManager::Flags; 4 asks the output to loop.
inline constexpr uint32_t PLAY_STEREO = 0;
inline constexpr uint32_t LOOP_STEREO = 4;

// The client's standard sounds as scripts name them (constant name, file name).
struct TSoundName {
  const char16_t* Constant;
  const char16_t* File;
};
extern const TSoundName StandardSounds[52];

// Open and release the audio output: nothing to do without one.
void AudioInit();
void AudioDone();

// What the model asks of an output for a sound's channel (a playing state and the transport);
// volumes and pans reach it only while SoundOutputReady.
class TSoundOutput {
public:
  virtual ~TSoundOutput() = default;
  virtual bool IsPlaying(uint32_t channel) = 0;
  virtual void Play(uint32_t channel, bool offset) = 0;
  virtual void Stop(uint32_t channel) = 0;
  virtual void Pause(uint32_t channel) = 0;
};

class TAudioManager;

class TSound : public TObject {
public:
  TSound(TAudioManager& aOwner, std::u16string_view aSNDDir, std::u16string_view aName,
         double aFreq, double aVolume, double aPan, uint32_t aFlags);
  std::u16string ClassName() const override { return u"TSound"; }

  TSound& Play(bool aOffset = true, double aVolume = -1, double aPan = -2, double aFreq = 0);
  TSound& SlideVolume(double aValue, uint32_t aTime);
  TSound& SlidePan(double aValue, uint32_t aTime);
  void SetVolume(double value) { SlideVolume(value, 0); }
  void SetPan(double value) { SlidePan(value, 0); }
  void Stop();
  void Pause();
  void Update();
  bool isPlay() const;
  bool isLoad() const { return fLoaded; }
  bool isInit() const { return !fStreamPending; }
  const std::u16string& Error() const { return fError; }
  std::u16string Tags() const { return {}; }
  int64_t Length() const { return 0; }
  int64_t Position() const { return 0; }
  void SetPosition(int64_t) {}

  // The output's report that opening the sound ended: a channel (0 on failure) and an error
  // text. Starts a play asked for while loading.
  void LoadDone(uint32_t channel, std::u16string error);

  const std::u16string& Name() const { return fName; }
  bool IsUrl() const { return fUrl; }
  bool IsFlac() const { return fFlac; }
  bool AutoPlay() const { return fAutoPlay; }
  double OwnVolume() const { return fVolume; }
  double OwnPan() const { return fPan; }
  double Freq() const { return fFreq; }
  uint32_t Flags() const { return fFlags; }
  uint32_t Channel() const { return fChannel; }
  platform::TimePoint LastUsed() const { return fLastUsed; }
  // Own x master, within 0..1; 0 for an own volume of -1 or less.
  double EffectiveVolume() const;
  // Master + own when the own pan is in -1..1, else the master alone; within -1..1.
  double EffectivePan() const;

private:
  TAudioManager& fOwner;
  std::u16string fName;
  std::u16string fError;
  bool fLoaded = false;
  bool fAutoPlay = false;
  bool fUrl = false;
  bool fFlac = false;
  bool fStreamPending = false;
  uint32_t fChannel = 0;
  uint32_t fFlags;
  double fVolume;
  double fPan;
  double fFreq;
  double fVolumePrev;
  double fPanPrev;
  platform::TimePoint fLastUsed;
};

using TSoundRef = std::shared_ptr<TSound>;

class TAudioManager : public TObject {
public:
  // `programFolder`: the folder of the program that loaded the client, whose "sounds" folder
  // holds the client's standard sounds.
  explicit TAudioManager(const platform::Clock& clock, std::u16string programFolder);
  TAudioManager();
  ~TAudioManager() override;
  std::u16string ClassName() const override { return u"TAudioManager"; }

  TSoundRef Sounds(std::u16string_view name);
  bool Exists(std::u16string_view aName) const;
  void Clear();
  void SetSndFolder(std::u16string_view path) { fSndFolder = std::u16string(path); }
  const std::u16string& SndFolder() const { return fSndFolder; }
  size_t Count() const { return fOrder.size(); }
  std::vector<std::u16string> Keys() const;

  double Volume() const { return fVolume; }
  void SetVolume(double value);
  double Pan() const { return fPan; }
  void SetPan(double value);
  uint32_t Flags = 0;
  double DefaultFreq = 0;
  // Cleared (and the cache emptied by the interface) while the interface is deactivated.
  bool fActive = true;
  // Resource-style keys of sounds built into the client (none in this client).
  std::vector<std::u16string> SoundResources;

  const platform::Clock& Clock() const { return fClock; }
  TSoundOutput* Output() const { return fOutput; }
  void SetOutput(TSoundOutput* output) { fOutput = output; }

private:
  void Sweep();

  const platform::Clock& fClock;
  std::u16string fProgramFolder;
  std::u16string fSndFolder;
  double fVolume = 1.0;
  double fPan = 0.0;
  TSoundOutput* fOutput = nullptr;
  std::vector<std::pair<std::u16string, TSoundRef>> fOrder;
  std::unordered_map<std::u16string, size_t> fIndex;
};

} // namespace qev::client
