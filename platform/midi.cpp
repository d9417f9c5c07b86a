// The process's current MIDI input.
#include "platform/midi.h"

#include <atomic>

namespace qev::platform {

namespace {
std::atomic<MidiInput*> gInstalledMidiInput{nullptr};
} // namespace

MidiInput& MidiInputs() {
  // Loaded once, so the test and the dereference use the same pointer even if another thread
  // installs an input in between.
  MidiInput* installed = gInstalledMidiInput.load();
  return installed != nullptr ? *installed : DefaultMidiInput();
}

MidiInput* InstallMidiInput(MidiInput* input) {
  return gInstalledMidiInput.exchange(input);
}

} // namespace qev::platform
