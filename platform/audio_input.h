// Audio input for voice recording: a device opened for one recording, delivering blocks of
// recorded bytes on a thread of its own until closed. This build has no backend (the client's
// recorder refuses every recording); tests put a stand-in behind it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace qev::platform {

class AudioInput {
public:
  using BlockHandler = std::function<void(const void* data, std::size_t length)>;
  virtual ~AudioInput() = default;
  // Starts recording from `device` (its channel) at `volume` (0..1); `onBlock` is called on the
  // input's own thread for each block until Close returns. False when the device cannot record.
  virtual bool Open(const std::string& device, int channel, float volume, BlockHandler onBlock) = 0;
  // Stops recording; no block is delivered after it returns.
  virtual void Close() = 0;
};

} // namespace qev::platform
