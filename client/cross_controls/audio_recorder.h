// The voice recorder of chat and game rooms. Recorded blocks arrive on the audio input's thread
// and wait in a locked queue until the UI thread hands them to OnBlockRecord (RecordSynch).
// Without an input (this client) every recording request fails and rooms take their error path.
#pragma once

#include "platform/audio_input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qev::client {

enum TAudioRecorderMode : uint8_t { armFile = 0, armBuffer = 1 };

// One recorded block as the rooms receive it: bytes and their count.
using TBlockRecordEvent = std::function<void(const void* aBlock, uint32_t aLength)>;

class TAudioRecorder {
public:
  // `volume`: the setting init.audiodevice_in_volume. `input`: the audio input, none here.
  explicit TAudioRecorder(float volume, platform::AudioInput* input = nullptr);
  ~TAudioRecorder();
  TAudioRecorder(const TAudioRecorder&) = delete;
  TAudioRecorder& operator=(const TAudioRecorder&) = delete;

  // Records into the stream (a room's memory buffer) or a file; false when no input records.
  bool Start(std::vector<uint8_t>* stream);
  bool Start(const std::u16string& fn);
  // Ends the recording; false when none ran.
  bool Stop(std::vector<uint8_t>* stream);
  bool Play() { return false; }
  bool SetVolume(float vol);
  uint32_t createUserChannel() { return 0; }
  void destroyUserChannel() {}
  // UI thread: hands every queued block to OnBlockRecord, in arrival order, and frees it.
  void RecordSynch();

  bool isRecording() const { return fRecording; }
  float Volume() const { return fVolume; }
  TAudioRecorderMode Mode() const { return fMode; }
  const std::vector<uint8_t>& Memory() const { return fMemory; }
  // The blocks waiting for the UI thread (taken under the lock).
  size_t QueuedBlocks() const;
  // The input's thread: one recorded block joins the queue.
  void QueueBlock(const void* data, size_t length);

  TBlockRecordEvent OnBlockRecord;

private:
  bool StartInput();

  TAudioRecorderMode fMode = armFile;
  std::u16string fFileName;
  std::vector<uint8_t> fMemory;
  float fVolume;
  platform::AudioInput* fInput;
  bool fRecording = false;
  std::vector<uint8_t>* fTarget = nullptr;
  mutable std::mutex fQueueLock;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> fQueue;
};

} // namespace qev::client
