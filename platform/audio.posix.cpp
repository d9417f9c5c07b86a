// The wave output over ALSA: each device is a PCM of ALSA's configuration, opened non-blocking so
// that a stalled sound card never holds up the thread that beeps.
#include "platform/audio.h"

#include <alsa/asoundlib.h>
#include <cstring>

namespace qev::platform {

namespace {

// Latency ALSA may buffer: several beeps' worth.
constexpr unsigned LatencyMicroseconds = 200000;

// Prepare only borrows the caller's buffer: its pointer and size are kept, and the bytes are read
// when Write runs, so the buffer must stay alive and may change until then. A null fPcm means
// closed, and Prepare, Write and Reset then answer false.
class AlsaDevice final : public WaveOutDevice {
public:
  AlsaDevice(snd_pcm_t* pcm, WaveFormat format) : fPcm(pcm), fFormat(format) {}
  ~AlsaDevice() override {
    if (fPcm != nullptr) {
      snd_pcm_close(fPcm);
    }
  }

  bool Prepare(const std::uint8_t* data, std::size_t size) override {
    if (fPcm == nullptr || data == nullptr) {
      return false;
    }
    fData = data;
    fSize = size;
    return true;
  }

  bool Write() override {
    if (fPcm == nullptr || fData == nullptr) {
      return false;
    }
    // ALSA counts frames, not bytes. In 16-bit stereo a frame takes 4 bytes, so 8820 bytes make
    // 2205 frames; a trailing part of a frame is dropped by the division.
    const auto frames = static_cast<snd_pcm_uframes_t>(fSize / fFormat.BlockAlign());
    // The stream is non-blocking: the call copies the frames into ALSA's buffer and returns. With
    // no room it gives -EAGAIN, which ends as false below instead of a wait.
    snd_pcm_sframes_t written = snd_pcm_writei(fPcm, fData, frames);
    if (written == -EPIPE || written == -ESTRPIPE) {
      // An underrun after the last beep ended: the stream must be prepared again.
      snd_pcm_prepare(fPcm);
      // Tried once more only; if this fails too, the caller gets false.
      written = snd_pcm_writei(fPcm, fData, frames);
    }
    return written == static_cast<snd_pcm_sframes_t>(frames);
  }

  bool Reset() override {
    if (fPcm == nullptr) {
      return false;
    }
    // Dropping discards what is still queued but leaves the stream stopped, so it has to be
    // prepared before it takes frames again. fData stays set, which lets Write follow without
    // another Prepare.
    snd_pcm_drop(fPcm);
    return snd_pcm_prepare(fPcm) == 0;
  }

  bool Unprepare() override {
    // ALSA holds no reference to the caller's buffer, so forgetting the pointer is enough; Write
    // refuses until the next Prepare.
    fData = nullptr;
    return true;
  }

  bool Close() override {
    if (fPcm == nullptr) {
      return true;
    }
    if (snd_pcm_close(fPcm) != 0) {
      return false;
    }
    // Cleared only after a successful close, so that a repeated Close answers true and the
    // destructor does not close the handle twice.
    fPcm = nullptr;
    return true;
  }

private:
  snd_pcm_t* fPcm;
  WaveFormat fFormat;
  const std::uint8_t* fData = nullptr;
  std::size_t fSize = 0;
};

class AlsaOutput final : public AudioOutput {
public:
  AlsaOutput() = default;
  // Takes ownership of the configuration tree. Without one, names and devices come from the
  // system's configuration.
  explicit AlsaOutput(snd_config_t* config) : fConfig(config) {}
  ~AlsaOutput() override {
    if (fConfig != nullptr) {
      snd_config_delete(fConfig);
    }
  }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  std::vector<std::string> DeviceNames() override {
    return fConfig != nullptr ? ConfiguredNames() : SystemNames();
  }

  std::unique_ptr<WaveOutDevice> Open(int device, const WaveFormat& format) override {
    std::string name = "default";
    if (device != DefaultWaveDevice) {
      const std::vector<std::string> names = DeviceNames();
      // The list is built anew for each numbered open. With two names, 0 and 1 are accepted, while
      // 2 or -2 gives null.
      if (device < 0 || device >= static_cast<int>(names.size())) {
        return nullptr;
      }
      name = names[static_cast<std::size_t>(device)];
    }
    snd_pcm_t* pcm = nullptr;
    const int opened =
        fConfig != nullptr
            ? snd_pcm_open_lconf(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK,
                                 fConfig)
            : snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (opened != 0 || pcm == nullptr) {
      return nullptr;
    }
    // The sample format passed to ALSA is fixed at 16 bits, so another width is refused before the
    // call. The 1 lets ALSA resample a rate the hardware lacks. No AlsaDevice owns the handle yet,
    // so a refusal must close it here.
    if (format.BitsPerSample != 16 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           format.Channels, format.SamplesPerSecond, 1, LatencyMicroseconds) != 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::make_unique<AlsaDevice>(pcm, format);
  }

private:
  std::vector<std::string> ConfiguredNames() const {
    std::vector<std::string> names;
    snd_config_t* pcms = nullptr;
    if (snd_config_search(fConfig, "pcm", &pcms) != 0) {
      return names;
    }
    snd_config_iterator_t i = nullptr;
    snd_config_iterator_t next = nullptr;
    snd_config_for_each(i, next, pcms) {
      const char* id = nullptr;
      // The default entry is reached as -1 and takes no number: entries a, default, b become a = 0
      // and b = 1.
      if (snd_config_get_id(snd_config_iterator_entry(i), &id) == 0 && id != nullptr &&
          std::strcmp(id, "default") != 0) {
        names.emplace_back(id);
      }
    }
    return names;
  }

  static std::vector<std::string> SystemNames() {
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0 || hints == nullptr) {
      return names;
    }
    for (void** hint = hints; *hint != nullptr; ++hint) {
      char* name = snd_device_name_get_hint(*hint, "NAME");
      char* direction = snd_device_name_get_hint(*hint, "IOID");
      // A hint without a direction serves both input and output, so it is kept; only input-only
      // devices drop out.
      if (name != nullptr && std::strcmp(name, "default") != 0 &&
          (direction == nullptr || std::strcmp(direction, "Output") == 0)) {
        names.emplace_back(name);
      }
      // Each hint string is a separate allocation that the caller frees; free accepts the null of
      // an absent one.
      std::free(name);
      std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return names;
  }

  snd_config_t* fConfig = nullptr;
};

} // namespace

AudioOutput& SystemAudioOutput() {
  static AlsaOutput output;
  return output;
}

std::unique_ptr<AudioOutput> MakeAlsaAudioOutput(const std::string& configuration) {
  snd_config_t* config = nullptr;
  if (snd_config_top(&config) != 0) {
    return nullptr;
  }
  snd_input_t* input = nullptr;
  if (snd_input_buffer_open(&input, configuration.data(),
                            static_cast<ssize_t>(configuration.size())) != 0) {
    snd_config_delete(config);
    return nullptr;
  }
  const int loaded = snd_config_load(config, input);
  // The parsed tree stands on its own, so the input can go whether or not loading succeeded.
  snd_input_close(input);
  if (loaded != 0) {
    snd_config_delete(config);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(config);
}

} // namespace qev::platform
