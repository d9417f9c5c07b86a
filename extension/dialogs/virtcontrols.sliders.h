// Sliders: a number between a minimum and a maximum, stepped by the value keys, clamped, spoken
// and reported through OnChanged. Each kind differs in its range, stepping and value text.
#pragma once

#include "extension/dialogs/virtcontrols.controls.h"

#include <optional>

namespace qev::ext {

class TFXParam;

class TSlider : public TControl {
public:
  TSlider(TDialog& owner, std::string name, double value, double minValue, double maxValue,
          double step);

  bool IsSlider() const override { return true; }
  void Click() override;
  void KeyPress(std::uint16_t key) override;
  std::string GetValueStr(bool speech) override;
  std::string DescBody(bool typeWords) override;
  virtual void SetValue(double value);
  virtual bool SetValueFromText(const std::string& text);

  double Value() const { return fValue; }
  double DefaultValue() const { return fDefault; }
  std::string valueStr() { return GetValueStr(false); }

  double minValue;
  double maxValue;
  double Step;
  bool ManualEditing = false;
  TNotifyEvent OnChanged;

protected:
  // The base stepping: the new value for a key, unclamped.
  double SteppedValue(std::uint16_t key, double step) const;
  // Clamps and sets, or beeps and repeats the value when nothing changes.
  void MoveTo(double value);
  // Volume, pan, shape, fade shape and width speak the value after every change.
  void SpokenSetValue(double value);
  // The number of a text, "." or "," as separator; nothing when it is none.
  static std::optional<double> ParseNumber(const std::string& text);

  double fValue;
  double fDefault;

private:
  bool fInChange = false;
};

// Steps an effect's parameter through the parameter's own value texts. The parameter may go
// while the dialog is open (its effect deleted, the track's wrappers swept): the slider then keeps
// its last value and the keys beep.
class TFXParamSlider final : public TSlider {
public:
  TFXParamSlider(TDialog& owner, TFXParam& param);
  void Click() override;
  void KeyPress(std::uint16_t key) override;
  std::string GetValueStr(bool speech) override;
  std::string DescBody(bool typeWords) override;
  void SetValue(double value) override;
  bool SetValueFromText(const std::string& text) override;
  // The parameter, or null once it is gone.
  TFXParam* Param() const;
  // Re-reads the parameter, without events.
  void Reread();

private:
  TWeakRef<TFXParam> fParam;
};

class TVolumeSlider final : public TSlider {
public:
  TVolumeSlider(TDialog& owner, std::string name, double value);
  void KeyPress(std::uint16_t key) override;
  std::string GetValueStr(bool speech) override;
  void SetValue(double value) override { SpokenSetValue(value); }
  bool SetValueFromText(const std::string& text) override;
};

class TPanSlider final : public TSlider {
public:
  TPanSlider(TDialog& owner, std::string name, double value);
  std::string GetValueStr(bool speech) override;
  void SetValue(double value) override { SpokenSetValue(value); }
  bool SetValueFromText(const std::string& text) override;
};

class TWidthSlider final : public TSlider {
public:
  TWidthSlider(TDialog& owner, std::string name, double value);
  std::string GetValueStr(bool speech) override;
  void SetValue(double value) override { SpokenSetValue(value); }
  bool SetValueFromText(const std::string& text) override;
};

class TShapeSlider final : public TSlider {
public:
  TShapeSlider(TDialog& owner, std::string name, int value);
  std::string GetValueStr(bool speech) override;
  void SetValue(double value) override { SpokenSetValue(value); }
};

class TFadeShapeSlider final : public TSlider {
public:
  TFadeShapeSlider(TDialog& owner, std::string name, int value);
  std::string GetValueStr(bool speech) override;
  void SetValue(double value) override { SpokenSetValue(value); }
};

// Position and length in seconds over the active project; paging goes by the time signature.
class TTimeSlider : public TSlider {
public:
  TTimeSlider(TDialog& owner, std::string name, double value);
  void KeyPress(std::uint16_t key) override;
};

class TPositionSlider final : public TTimeSlider {
public:
  using TTimeSlider::TTimeSlider;
  std::string GetValueStr(bool speech) override;
};

class TLengthSlider final : public TTimeSlider {
public:
  TLengthSlider(TDialog& owner, std::string name, double value, double offset);
  std::string GetValueStr(bool speech) override;
  double Offset;
};

} // namespace qev::ext
