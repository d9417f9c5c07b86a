// Wave output for short beeps: output devices found by number (with their names, -1 the system's
// default), opened for one PCM format, fed one buffer at a time. Backends: ALSA here, waveOut on
// Windows, and a capturing sink that keeps every buffer for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::platform {

// Interleaved signed little-endian PCM.
struct WaveFormat {
  std::uint16_t Channels = 2;
  std::uint32_t SamplesPerSecond = 4100;
  std::uint16_t BitsPerSample = 16;
  std::uint16_t BlockAlign() const {
    return static_cast<std::uint16_t>(Channels * BitsPerSample / 8);
  }
};

// The system's default output device.
inline constexpr int DefaultWaveDevice = -1;

// One open device. A buffer is handed over in two steps, as the wave output does it: Prepare once,
// then Write; Reset takes a playing buffer back at once, so it may be written again. Unprepare
// must succeed before Close. Every step answers whether the device accepted it; a refused step
// changes nothing, so the caller may try it again.
class WaveOutDevice {
public:
  virtual ~WaveOutDevice() = default;
  virtual bool Prepare(const std::uint8_t* data, std::size_t size) = 0;
  // Plays the prepared buffer (its bytes as they are now) and returns without waiting for the end.
  virtual bool Write() = 0;
  virtual bool Reset() = 0;
  virtual bool Unprepare() = 0;
  virtual bool Close() = 0;
};

class AudioOutput {
public:
  virtual ~AudioOutput() = default;
  // The devices' names; a device's number is its index.
  virtual std::vector<std::string> DeviceNames() = 0;
  // Null when the device does not exist or refuses the format.
  virtual std::unique_ptr<WaveOutDevice> Open(int device, const WaveFormat& format) = 0;
};

// The build's backend: ALSA's PCM devices here, waveOut on Windows.
AudioOutput& SystemAudioOutput();

#ifndef _WIN32
// ALSA over a configuration of the caller's (the text of an ALSA configuration file) instead of
// the system's: its `pcm` entries are the devices, in their order, and "default" is the device -1.
std::unique_ptr<AudioOutput> MakeAlsaAudioOutput(const std::string& configuration);
#endif

// Keeps what a device was given instead of playing it. Steps can be made to fail a number of
// times, as a busy device refuses them.
class CapturingAudioOutput final : public AudioOutput {
public:
  struct Call {
    enum Kind { Open, Prepare, Write, Reset, Unprepare, Close } What;
    int Device = 0;
    std::vector<std::uint8_t> Bytes; // a Write's buffer
  };

  explicit CapturingAudioOutput(std::vector<std::string> names = {"Capture"});
  std::vector<std::string> DeviceNames() override;
  std::unique_ptr<WaveOutDevice> Open(int device, const WaveFormat& format) override;

  // Calls in order (copies: a device may record from another thread meanwhile).
  std::vector<Call> Calls() const;
  std::vector<std::vector<std::uint8_t>> Written() const;
  // The next `times` calls of the kind fail.
  void FailNext(Call::Kind kind, int times);
  WaveFormat LastFormat() const;

private:
  class Device;
  struct State;
  std::shared_ptr<State> fState;
};

} // namespace qev::platform
