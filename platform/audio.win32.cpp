// The wave output over the system's waveOut devices, opened without a callback: a written buffer
// plays on its own, and a reset hands it back at once.
#include "platform/audio.h"

#include "platform/wide_text.h"

#include <windows.h>
// mmsystem.h needs the types windows.h declares.
#include <mmsystem.h>

namespace qev::platform {

namespace {

// Plays buffers through waveOut handles: WinOutput lists the devices and opens one for a PCM
// format, and the WinDevice it returns owns that handle. One header, fHeader, describes the
// current buffer and is shared by Prepare, Write and Unprepare, with fPrepared telling whether the
// driver has it prepared. The driver uses both header and bytes while playing, so the device and
// the caller's buffer must stay in place until a reset or the end of playback.
class WinDevice final : public WaveOutDevice {
public:
  explicit WinDevice(HWAVEOUT handle) : fHandle(handle) {}
  ~WinDevice() override {
    if (fHandle != nullptr) {
      // The order matters: a header still queued cannot be unprepared, and a device with queued
      // buffers refuses to close, so playback is stopped first.
      waveOutReset(fHandle);
      if (fPrepared) {
        waveOutUnprepareHeader(fHandle, &fHeader, sizeof(fHeader));
      }
      waveOutClose(fHandle);
    }
  }

  bool Prepare(const std::uint8_t* data, std::size_t size) override {
    fHeader = WAVEHDR{};
    // The header's field is not const, but playback only reads the bytes.
    fHeader.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(data));
    fHeader.dwBufferLength = static_cast<DWORD>(size);
    fPrepared = waveOutPrepareHeader(fHandle, &fHeader, sizeof(fHeader)) == MMSYSERR_NOERROR;
    return fPrepared;
  }
  bool Write() override {
    return fPrepared && waveOutWrite(fHandle, &fHeader, sizeof(fHeader)) == MMSYSERR_NOERROR;
  }
  bool Reset() override { return waveOutReset(fHandle) == MMSYSERR_NOERROR; }
  bool Unprepare() override {
    if (!fPrepared) {
      return true;
    }
    // This fails while the buffer is still playing. fPrepared then stays true, so the caller can
    // reset and try again.
    if (waveOutUnprepareHeader(fHandle, &fHeader, sizeof(fHeader)) != MMSYSERR_NOERROR) {
      return false;
    }
    fPrepared = false;
    return true;
  }
  bool Close() override {
    if (fHandle == nullptr) {
      return true;
    }
    if (waveOutClose(fHandle) != MMSYSERR_NOERROR) {
      return false;
    }
    // Cleared only on success: a refused close can be repeated, and the destructor skips a handle
    // already closed.
    fHandle = nullptr;
    return true;
  }

private:
  HWAVEOUT fHandle;
  WAVEHDR fHeader{};
  bool fPrepared = false;
};

class WinOutput final : public AudioOutput {
public:
  std::vector<std::string> DeviceNames() override {
    std::vector<std::string> names;
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
      WAVEOUTCAPSW caps{};
      if (waveOutGetDevCapsW(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR) {
        // The numbers stay the system's: a device that does not answer keeps its place.
        names.emplace_back();
        continue;
      }
      names.push_back(Utf8FromWide(caps.szPname));
    }
    return names;
  }

  std::unique_ptr<WaveOutDevice> Open(int device, const WaveFormat& format) override {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.Channels;
    wave.nSamplesPerSec = format.SamplesPerSecond;
    wave.wBitsPerSample = format.BitsPerSample;
    wave.nBlockAlign = format.BlockAlign();
    // Bytes per second: 8000 samples in 16-bit stereo, at 4 bytes a block, give 32000.
    wave.nAvgBytesPerSec = format.SamplesPerSecond * format.BlockAlign();
    wave.cbSize = 0;
    HWAVEOUT handle = nullptr;
    const UINT id = device == DefaultWaveDevice ? WAVE_MAPPER : static_cast<UINT>(device);
    if (waveOutOpen(&handle, id, &wave, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      return nullptr;
    }
    return std::make_unique<WinDevice>(handle);
  }
};

} // namespace

AudioOutput& SystemAudioOutput() {
  static WinOutput output;
  return output;
}

} // namespace qev::platform
