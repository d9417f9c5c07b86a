// The voice recorder. The queue's lock is held only while blocks go in or come out, never while
// OnBlockRecord runs, so a handler may stop the recording.
#include "client/cross_controls/audio_recorder.h"

namespace qev::client {

TAudioRecorder::TAudioRecorder(float volume, platform::AudioInput* input)
    : fVolume(volume), fInput(input) {}

TAudioRecorder::~TAudioRecorder() {
  Stop(nullptr);
  std::lock_guard lock(fQueueLock);
  fQueue.clear();
}

bool TAudioRecorder::StartInput() {
  if (!fInput || fRecording)
    return false;
  fRecording = fInput->Open({}, 0, fVolume,
                            [this](const void* data, size_t length) { QueueBlock(data, length); });
  return fRecording;
}

bool TAudioRecorder::Start(std::vector<uint8_t>* stream) {
  fMode = armBuffer;
  fTarget = stream;
  return StartInput();
}

bool TAudioRecorder::Start(const std::u16string& fn) {
  fMode = armFile;
  fFileName = fn;
  fTarget = nullptr;
  return StartInput();
}

bool TAudioRecorder::Stop(std::vector<uint8_t>* /*stream*/) {
  if (!fRecording)
    return false;
  // Blocks still queued stay for RecordSynch, which the room calls next.
  fInput->Close();
  fRecording = false;
  fTarget = nullptr;
  return true;
}

bool TAudioRecorder::SetVolume(float vol) {
  fVolume = vol;
  return true;
}

void TAudioRecorder::QueueBlock(const void* data, size_t length) {
  auto block = std::make_unique<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                      static_cast<const uint8_t*>(data) + length);
  std::lock_guard lock(fQueueLock);
  fQueue.push_back(std::move(block));
}

size_t TAudioRecorder::QueuedBlocks() const {
  std::lock_guard lock(fQueueLock);
  return fQueue.size();
}

void TAudioRecorder::RecordSynch() {
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
  {
    std::lock_guard lock(fQueueLock);
    blocks.swap(fQueue);
  }
  if (!OnBlockRecord)
    return;
  for (const auto& block : blocks)
    OnBlockRecord(block->data(), static_cast<uint32_t>(block->size()));
}

} // namespace qev::client
