// Pin views: counts from the effect's IO sizes, pin names from its named config values, and one
// channel bit of a pin's 64-bit mask read or changed with the other 63 bits kept.
#include "extension/model/reafxs.routing.h"

#include "extension/model/reafxs.h"

#include <cstdint>

namespace qev::ext {

namespace {

// The bit is a position within one 32-bit half, so the caller picks the half first: channel 35
// gives 35 % 32 = 3, the value 8, to be used with the high word. Shifting an unsigned 1 keeps bit
// 31 well defined.
std::uint32_t ChannelBit(int channel) {
  return std::uint32_t{1} << (static_cast<unsigned>(channel) % 32);
}

} // namespace

// Zero pins is the answer for an effect with neither a track nor a take handle; the pin views fall
// back to it.
int TFXRouting::GetCount() {
  return 0;
}

std::string TFXRouting::GetNames(int) {
  return LangText("_app_noname");
}

bool TFXRouting::GetValues(int, int) {
  return false;
}

void TFXRouting::SetValue(int, int, bool) {}

int TFXRoutingPins::GetCount() {
  const TFX& fx = Owner();
  int inputs = 0, outputs = 0;
  // One direction gets a destination and the other pointer stays null, so asked is the variable
  // REAPER fills. It starts at 0, which stands if nothing is written.
  int* asked = fIsOutput != 0 ? &outputs : &inputs;
  int* input = fIsOutput != 0 ? nullptr : asked;
  int* output = fIsOutput != 0 ? asked : nullptr;
  if (fx.TrackHandle() != nullptr) {
    ReaperApi.TrackFX_GetIOSize(fx.TrackHandle(), fx.Number(), input, output);
  } else if (fx.TakeHandle() != nullptr) {
    ReaperApi.TakeFX_GetIOSize(fx.TakeHandle(), fx.Number(), input, output);
  } else {
    return TFXRouting::GetCount();
  }
  return *asked < 0 ? 0 : *asked;
}

std::string TFXRoutingPins::GetNames(int pin) {
  const TFX& fx = Owner();
  const std::string name = (fIsOutput != 0 ? "out_pin_" : "in_pin_") + std::to_string(pin);
  char buffer[TFX::NameBufferSize] = {};
  bool found = false;
  if (fx.TrackHandle() != nullptr) {
    found = ReaperApi.TrackFX_GetNamedConfigParm(fx.TrackHandle(), fx.Number(), name.c_str(),
                                                 buffer, TFX::NameBufferSize);
  } else if (fx.TakeHandle() != nullptr) {
    found = ReaperApi.TakeFX_GetNamedConfigParm(fx.TakeHandle(), fx.Number(), name.c_str(), buffer,
                                                TFX::NameBufferSize);
  }
  // A config value REAPER does not have gives the same text as an effect without handles.
  return found ? std::string(buffer) : TFXRouting::GetNames(pin);
}

// False means the effect has no handle, and low is then untouched; callers must not use the mask.
bool TFXRoutingPins::ReadMask(int pin, int& low, int& high) {
  const TFX& fx = Owner();
  high = 0;
  if (fx.TrackHandle() != nullptr) {
    low = ReaperApi.TrackFX_GetPinMappings(fx.TrackHandle(), fx.Number(), fIsOutput, pin, &high);
    return true;
  }
  if (fx.TakeHandle() != nullptr) {
    low = ReaperApi.TakeFX_GetPinMappings(fx.TakeHandle(), fx.Number(), fIsOutput, pin, &high);
    return true;
  }
  return false;
}

bool TFXRoutingPins::GetValues(int pin, int channel) {
  int low = 0, high = 0;
  if (!ReadMask(pin, low, high)) {
    return TFXRouting::GetValues(pin, channel);
  }
  // Channel 40 reads the high word at bit 8.
  const auto word = static_cast<std::uint32_t>(channel >= 32 ? high : low);
  return (word & ChannelBit(channel)) != 0;
}

void TFXRoutingPins::SetValue(int pin, int channel, bool value) {
  int low = 0, high = 0;
  if (!ReadMask(pin, low, high)) {
    return;
  }
  // A reference, so the edit lands in low or high itself and both halves can be passed back below.
  auto& word = reinterpret_cast<std::uint32_t&>(channel >= 32 ? high : low);
  // Clearing first serves both cases: with low at 5, channel 1 set to true gives 7, and channel 0
  // set to false gives 4.
  word &= ~ChannelBit(channel);
  if (value) {
    word |= ChannelBit(channel);
  }
  const TFX& fx = Owner();
  // ReadMask succeeded, so when there is no track handle the take handle is known to exist.
  if (fx.TrackHandle() != nullptr) {
    ReaperApi.TrackFX_SetPinMappings(fx.TrackHandle(), fx.Number(), fIsOutput, pin, low, high);
  } else {
    ReaperApi.TakeFX_SetPinMappings(fx.TakeHandle(), fx.Number(), fIsOutput, pin, low, high);
  }
}

} // namespace qev::ext
