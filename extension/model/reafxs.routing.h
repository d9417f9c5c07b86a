// The pin views of an effect: which of its track's or take's channels each input or output pin
// is mapped to, as two 32-bit halves of a 64-bit mask per pin, read and written on every access.
#pragma once

#include "extension/model/modelbase.h"

#include <string>

namespace qev::ext {

class TFX;

class TFXRouting : public TObject {
public:
  explicit TFXRouting(TFX& owner) : fOwner(owner) {}

  TFX& Owner() const { return fOwner; }
  int Count() { return GetCount(); }
  std::string names(int pin) { return GetNames(pin); }
  bool values(int pin, int channel) { return GetValues(pin, channel); }
  void SetValues(int pin, int channel, bool value) { SetValue(pin, channel, value); }

protected:
  virtual int GetCount();
  virtual std::string GetNames(int pin);
  virtual bool GetValues(int pin, int channel);
  virtual void SetValue(int pin, int channel, bool value);

private:
  TFX& fOwner;
};

// The views of one pin kind: REAPER's is-output flag and the prefix of the pins' config names.
class TFXRoutingPins : public TFXRouting {
protected:
  TFXRoutingPins(TFX& owner, int isOutput) : TFXRouting(owner), fIsOutput(isOutput) {}

  int GetCount() override;
  std::string GetNames(int pin) override;
  bool GetValues(int pin, int channel) override;
  void SetValue(int pin, int channel, bool value) override;

private:
  // The pin's mask as REAPER gives it: the low word answered, the high word written.
  bool ReadMask(int pin, int& low, int& high);

  int fIsOutput;
};

class TFXRoutingInput final : public TFXRoutingPins {
public:
  explicit TFXRoutingInput(TFX& owner) : TFXRoutingPins(owner, 0) {}
};

class TFXRoutingOutput final : public TFXRoutingPins {
public:
  explicit TFXRoutingOutput(TFX& owner) : TFXRoutingPins(owner, 1) {}
};

} // namespace qev::ext
