// The capturing sink of the wave output: what tests read back instead of hearing it.
#include "platform/audio.h"

#include <array>
#include <mutex>

namespace qev::platform {

// Shared by the output and its devices, so a device that outlives the output still has a valid
// place to record into. Lock guards all the fields.
struct CapturingAudioOutput::State {
  mutable std::mutex Lock;
  std::vector<std::string> Names;
  std::vector<Call> Calls;
  // Calls still to fail, indexed by Call::Kind.
  std::array<int, 6> Failures{};
  WaveFormat Format;

  // Records the call; false when it was made to fail.
  bool Record(Call call) {
    // Takes the lock itself, and the mutex is not recursive, so callers must not hold it. A failed
    // call leaves no trace in Calls: after FailNext(Call::Write, 2) two writes return false and
    // the third is recorded.
    std::lock_guard held(Lock);
    int& failures = Failures[static_cast<std::size_t>(call.What)];
    if (failures > 0) {
      --failures;
      return false;
    }
    Calls.push_back(std::move(call));
    return true;
  }
};

class CapturingAudioOutput::Device final : public WaveOutDevice {
public:
  Device(std::shared_ptr<State> state, int number) : fState(std::move(state)), fNumber(number) {}

  // Keeps the pointer only; the caller's bytes must stay alive and in place until the last Write.
  bool Prepare(const std::uint8_t* data, std::size_t size) override {
    if (!fState->Record({Call::Prepare, fNumber, {}})) {
      return false;
    }
    fData = data;
    fSize = size;
    return true;
  }
  bool Write() override {
    if (fData == nullptr) {
      return false;
    }
    // Copies the bytes as they are now, so later changes to the caller's buffer don't alter what
    // tests read back.
    return fState->Record({Call::Write, fNumber, std::vector<std::uint8_t>(fData, fData + fSize)});
  }
  bool Reset() override { return fState->Record({Call::Reset, fNumber, {}}); }
  // When made to fail, the block stays prepared and can still be written.
  bool Unprepare() override {
    if (!fState->Record({Call::Unprepare, fNumber, {}})) {
      return false;
    }
    fData = nullptr;
    return true;
  }
  bool Close() override { return fState->Record({Call::Close, fNumber, {}}); }

private:
  std::shared_ptr<State> fState;
  int fNumber;
  const std::uint8_t* fData = nullptr;
  std::size_t fSize = 0;
};

CapturingAudioOutput::CapturingAudioOutput(std::vector<std::string> names)
    : fState(std::make_shared<State>()) {
  fState->Names = std::move(names);
}

std::vector<std::string> CapturingAudioOutput::DeviceNames() {
  std::lock_guard held(fState->Lock);
  return fState->Names;
}

// A device number out of range gives null without being recorded or using up a planned failure.
std::unique_ptr<WaveOutDevice> CapturingAudioOutput::Open(int device, const WaveFormat& format) {
  {
    std::lock_guard held(fState->Lock);
    if (device < DefaultWaveDevice || device >= static_cast<int>(fState->Names.size())) {
      return nullptr;
    }
  }
  // The block above has released the lock, as Record takes it again.
  if (!fState->Record({Call::Open, device, {}})) {
    return nullptr;
  }
  std::lock_guard held(fState->Lock);
  // Set after a successful open only, so a failed one leaves LastFormat as it was.
  fState->Format = format;
  return std::make_unique<Device>(fState, device);
}

std::vector<CapturingAudioOutput::Call> CapturingAudioOutput::Calls() const {
  std::lock_guard held(fState->Lock);
  return fState->Calls;
}

std::vector<std::vector<std::uint8_t>> CapturingAudioOutput::Written() const {
  std::lock_guard held(fState->Lock);
  std::vector<std::vector<std::uint8_t>> written;
  for (const Call& call : fState->Calls) {
    if (call.What == Call::Write) {
      written.push_back(call.Bytes);
    }
  }
  return written;
}

// Replaces the count rather than adding to it; 0 cancels failures still pending.
void CapturingAudioOutput::FailNext(Call::Kind kind, int times) {
  std::lock_guard held(fState->Lock);
  fState->Failures[static_cast<std::size_t>(kind)] = times;
}

WaveFormat CapturingAudioOutput::LastFormat() const {
  std::lock_guard held(fState->Lock);
  return fState->Format;
}

} // namespace qev::platform
