// The winmm backend of MIDI input against the system (Wine in CI, which has no MIDI input
// devices): nothing is listed, a device that does not exist neither opens nor names itself, and
// a handle never opened is refused by every call.
#include "platform/midi.h"

#include <gtest/gtest.h>

namespace {

using namespace qev::platform;

void NeverCalled(MidiInHandle, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  ADD_FAILURE() << "the callback of a device that did not open was called";
}

TEST(WinmmMidiInput, WithoutDevicesNothingIsListedOrOpened) {
  MidiInput& input = DefaultMidiInput();
  ASSERT_EQ(input.NumDevices(), 0u);
  EXPECT_FALSE(input.DeviceName(0).has_value());
  EXPECT_EQ(input.Open(0, &NeverCalled, 0), nullptr);
  auto* stranger = reinterpret_cast<MidiInHandle>(static_cast<std::uintptr_t>(0x1234));
  EXPECT_FALSE(input.Start(stranger));
  EXPECT_FALSE(input.Stop(stranger));
  EXPECT_FALSE(input.Close(stranger));
  EXPECT_FALSE(input.DeviceOf(stranger).has_value());
}

} // namespace
