// The process's current MIDI input.
#include "platform/midi.h"

#include <atomic>

namespace qev::platform {

namespace {
std::atomic<MidiInput*> gInstalled{nullptr};
} // namespace

MidiInput& MidiInputs() {
  MidiInput* installed = gInstalled.load();
  return installed != nullptr ? *installed : DefaultMidiInput();
}

MidiInput* InstallMidiInput(MidiInput* input) {
  return gInstalled.exchange(input);
}

} // namespace qev::platform
