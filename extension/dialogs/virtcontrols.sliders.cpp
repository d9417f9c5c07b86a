/*
 * Turns keys, typed text and clicks into new slider values, and announces the result or beeps at a
 * limit. Key handling works out a target, limits it to the range and passes it to SetValue, which
 * stores it and runs OnChanged. That event may close the dialog and free the slider, so code that
 * goes on to use members first asks IsLiveDialogObject. The derived sliders differ mainly in
 * units: volume is kept as gain but moved in decibels, pan and width are typed as percentages,
 * time moves by pixels or note lengths, and effect sliders follow a live parameter.
 */
#include "extension/dialogs/virtcontrols.sliders.h"

#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaprojects.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qev::ext {

namespace {

using TTimeToBeats = double (*)(ReaProject*, double, int*, int*, double*, int*);

// These limits are in decibels, while the value a TVolumeSlider stores is a linear gain, so the
// two must be converted before they are compared.
constexpr double MinVolumeDB = -150;
constexpr double MaxVolumeDB = 24;

// Each counted modifier multiplies the step by ten: none gives 1, two give 100.
double ModifierFactor(const TModifiers& m) {
  return std::pow(10.0, m.Count());
}

double ProjectLength() {
  TProject* project = reaper::activeProject();
  return project != nullptr ? project->Length() : 0.0;
}

// The step is the inverse of the zoom, so a zoom of 50 gives 0.02. A zoom of zero or less falls
// back to 0.01 and avoids the division.
double PixelStep() {
  const double zoom = reaper::HZoom();
  return zoom > 0 ? 1.0 / zoom : 0.01;
}

ReaProject* ProjectHandle() {
  TProject* project = reaper::activeProject();
  return project != nullptr ? project->Handle() : nullptr;
}

} // namespace

// ---- TSlider

TSlider::TSlider(TDialog& owner, std::string name, double value, double minValue, double maxValue,
                 double step)
    : TControl(owner, std::move(name)), minValue(minValue), maxValue(maxValue), Step(step),
      fValue(value), fDefault(value) {}

std::optional<double> TSlider::ParseNumber(const std::string& text) {
  std::optional<double> value = TryStrToFloatAnySep(text);
  // Infinity and NaN are refused here because callers pass the result to std::clamp, which cannot
  // bring a NaN into range.
  if (value && !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}

// The first click returns to the value the slider was built with. At that value a click speaks it
// instead, unless an OnClick handler is there to respond.
void TSlider::Click() {
  if (fValue != fDefault) {
    SetValue(fDefault);
    if (!IsLiveDialogObject(this)) {
      return; // the change event closed the dialog
    }
  } else if (!OnClick) {
    say::text(GetValueStr(true));
  }
  TControl::Click();
}

// The result may lie outside the range, as MoveTo does the clamping. An unlisted key returns the
// current value.
double TSlider::SteppedValue(std::uint16_t key, double s) const {
  switch (key) {
  case vk::Prior:
    return fValue + 5 * s;
  case vk::Next:
    return fValue - 5 * s;
  case vk::End:
    return maxValue;
  case vk::Home:
    return minValue;
  case vk::Left:
  case vk::Down:
    return fValue - s;
  case vk::Up:
  case vk::Right:
    return fValue + s;
  default:
    return fValue;
  }
}

// A target equal to the current value after clamping beeps and repeats the value. That covers a
// step beyond either end as well as keys that SteppedValue does not know.
void TSlider::MoveTo(double value) {
  value = std::clamp(value, minValue, maxValue);
  if (value != fValue) {
    SetValue(value);
  } else {
    Beep();
    say::text(GetValueStr(true));
  }
}

void TSlider::KeyPress(std::uint16_t key) {
  MoveTo(SteppedValue(key, Step * ModifierFactor(ReadModifiers())));
}

void TSlider::SetValue(double value) {
  // Besides saving work, this ends the recursion when a change handler sets the value that is
  // already there.
  if (value == fValue) {
    return;
  }
  if (Owner().Initialized()) {
    say::Muffle();
  }
  fValue = value;
  // Only the outermost call speaks. If a handler answers a change to 5 by setting 4, the inner
  // call stays silent and the outer one then says 4 once.
  const bool outer = !fInChange;
  fInChange = true;
  if (OnChanged) {
    OnChanged(this);
    // A change event that closed the dialog freed the slider.
    if (!IsLiveDialogObject(this)) {
      return;
    }
  }
  if (outer) {
    say::text(GetValueStr(false));
    fInChange = false;
  }
}

// Unlike SetValue it asks for the speech form of the text and leaves fInChange alone, so a
// SetValue made inside the handler speaks for itself.
void TSlider::SpokenSetValue(double value) {
  if (value == fValue) {
    return;
  }
  if (Owner().Initialized()) {
    say::Muffle();
  }
  fValue = value;
  if (OnChanged) {
    OnChanged(this);
    if (!IsLiveDialogObject(this)) {
      return;
    }
  }
  say::text(GetValueStr(true));
}

std::string TSlider::GetValueStr(bool) {
  std::string text;
  // A whole-number step shows the value truncated, so 2.7 reads as 2; otherwise four decimals are
  // written before trailing zeros are removed.
  if (Step == std::trunc(Step)) {
    text = std::to_string(static_cast<long long>(std::trunc(fValue)));
  } else {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.4f", fValue);
    text = buffer;
  }
  return RemoveTrailingZeros(Formatted(text));
}

std::string TSlider::DescBody(bool typeWords) {
  return (typeWords ? LangText("_app_slider") + ": " : std::string(": ")) + GetValueStr(true);
}

// False means the text was no finite number. An out-of-range number is clamped and still counts as
// success, even if the value does not change.
bool TSlider::SetValueFromText(const std::string& text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) {
    return false;
  }
  SetValue(std::clamp(*value, minValue, maxValue));
  return true;
}

// ---- TFXParamSlider

TFXParamSlider::TFXParamSlider(TDialog& owner, TFXParam& param)
    : TSlider(owner, param.Name(), param.Value(), param.minValue(), param.maxValue(), 0.01),
      fParam(&param) {
  ManualEditing = true;
  // The parameter is looked up again at each change, so one that has gone is skipped.
  OnChanged = [this](TObject*) {
    if (TFXParam* live = Param()) {
      live->SetValue(fValue);
    }
  };
}

TFXParam* TFXParamSlider::Param() const {
  return fParam.Get();
}

// Writes fValue directly, so taking over the parameter's value neither runs OnChanged nor speaks.
void TFXParamSlider::Reread() {
  if (TFXParam* live = Param()) {
    live->Update();
    fValue = live->Value();
  }
}

std::string TFXParamSlider::DescBody(bool typeWords) {
  if (const TFXParam* live = Param()) {
    // The parameter can change outside the slider, so the stored value is refreshed before it is
    // described.
    fValue = live->Value();
  }
  return TSlider::DescBody(typeWords);
}

std::string TFXParamSlider::GetValueStr(bool speech) {
  TFXParam* live = Param();
  if (live == nullptr) {
    return TSlider::GetValueStr(speech);
  }
  return RemoveTrailingZeros(Formatted(live->FormatValue()));
}

void TFXParamSlider::KeyPress(std::uint16_t key) {
  TFXParam* live = Param();
  if (live == nullptr) {
    Beep();
    say::text(GetValueStr(true));
    return;
  }
  // Syncing first lets the SetValue at the end compare against the value just before this key; if
  // ChangeValue altered nothing, no change event runs.
  fValue = live->Value();
  const TModifiers m = ReadModifiers();
  const auto count = static_cast<std::uint8_t>(m.Count() + int{m.Win});
  std::uint8_t algorithm = 0;
  switch (key) {
  case vk::Prior:
    algorithm = 3;
    break;
  case vk::Next:
    algorithm = 4;
    break;
  case vk::End:
    algorithm = 6;
    break;
  case vk::Home:
    algorithm = 5;
    break;
  case vk::Left:
  case vk::Down:
    algorithm = 2;
    break;
  case vk::Up:
  case vk::Right:
    algorithm = 1;
    break;
  default:
    break;
  }
  if (algorithm != 0) {
    live->ChangeValue(algorithm, count);
  }
  // The parameter has already moved by itself; this brings fValue level with it and runs
  // OnChanged.
  SetValue(live->Value());
}

void TFXParamSlider::SetValue(double value) {
  if (value == fValue) {
    return;
  }
  if (Owner().Initialized()) {
    fValue = value;
  }
  if (OnChanged) {
    OnChanged(this);
  }
  // The change event may have closed the dialog or removed the effect.
  if (!IsLiveDialogObject(this)) {
    return;
  }
  // Looked up afresh, since the handler may have removed the parameter. Writing it here too means
  // it is updated even when OnChanged has been replaced by another handler.
  if (TFXParam* live = Param()) {
    live->SetValue(fValue);
  }
}

void TFXParamSlider::Click() {
  TFXParam* live = Param();
  if (live == nullptr) {
    TSlider::Click();
    return;
  }
  if (fValue != fDefault) {
    SetValue(fDefault);
    if (!IsLiveDialogObject(this)) {
      return; // the change event closed the dialog
    }
    if (TFXParam* still = Param()) {
      still->SpeakValue();
    }
  } else if (!OnClick) {
    live->SpeakValue();
  }
  // Goes past TSlider::Click on purpose: with the value now at its default, that method could
  // speak it a second time.
  TControl::Click();
}

bool TFXParamSlider::SetValueFromText(const std::string& text) {
  const std::optional<double> value = ParseNumber(text);
  const TFXParam* live = Param();
  // The base version covers both cases: it returns false for text that is no number, and uses the
  // range stored at construction when the parameter is gone.
  if (!value || live == nullptr) {
    return TSlider::SetValueFromText(text);
  }
  SetValue(std::clamp(*value, live->minValue(), live->maxValue()));
  return true;
}

// ---- volume, pan, width, shapes

TVolumeSlider::TVolumeSlider(TDialog& owner, std::string name, double value)
    : TSlider(owner, std::move(name), value, MinVolumeDB, MaxVolumeDB, 0.01) {
  ManualEditing = true;
}

void TVolumeSlider::KeyPress(std::uint16_t key) {
  const double d = Val2DB(fValue);
  static constexpr double bases[] = {1, 10, 100};
  // InitialVolumeStep() must be 0, 1 or 2. With base 100 and two modifiers b reaches 10000 and
  // wraps to 1, so the step falls from the coarse end back to 0.01 dB; base 10 with one modifier
  // gives 100, a step of 1 dB.
  double b = bases[InitialVolumeStep()] * ModifierFactor(ReadModifiers());
  if (b >= 10000) {
    b /= 10000;
  }
  const double s = b * Step;
  double db = d;
  switch (key) {
  case vk::Prior:
    db = d + 5 * s;
    break;
  case vk::Next:
    db = d - 5 * s;
    break;
  case vk::End:
    db = maxValue;
    break;
  case vk::Home:
    db = minValue;
    break;
  case vk::Left:
  case vk::Down:
    db = d - s;
    break;
  case vk::Up:
  case vk::Right:
    db = d + s;
    break;
  default:
    break;
  }
  db = std::clamp(db, minValue, maxValue);
  // The floor maps to a gain of exactly 0, because converting -150 dB would leave a tiny gain
  // above silence.
  const double gain = db <= MinVolumeDB ? 0.0 : DB2Val(db);
  if (gain != fValue) {
    SetValue(gain);
  } else {
    Beep();
    say::text(GetValueStr(true));
  }
}

std::string TVolumeSlider::GetValueStr(bool speech) {
  return Formatted(FormatVolume(!speech, fValue));
}

// Typed text is in decibels, so "-6" becomes a gain of about 0.5.
bool TVolumeSlider::SetValueFromText(const std::string& text) {
  const std::optional<double> db = ParseNumber(text);
  if (!db) {
    return TSlider::SetValueFromText(text);
  }
  const double clamped = std::clamp(*db, minValue, maxValue);
  // The floor of the range is silence, as the keys make it.
  SetValue(clamped <= MinVolumeDB ? 0.0 : DB2Val(clamped));
  return true;
}

TPanSlider::TPanSlider(TDialog& owner, std::string name, double value)
    : TSlider(owner, std::move(name), value, -1, 1, 0.01) {
  ManualEditing = true;
}

std::string TPanSlider::GetValueStr(bool speech) {
  return Formatted(FormatPan(!speech, fValue));
}

bool TPanSlider::SetValueFromText(const std::string& text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) {
    return TSlider::SetValueFromText(text);
  }
  // Typed text is a percentage: "50" sets 0.5, and "250" is clamped to 1.
  SetValue(std::clamp(*value / 100, minValue, maxValue));
  return true;
}

TWidthSlider::TWidthSlider(TDialog& owner, std::string name, double value)
    : TSlider(owner, std::move(name), value, -1, 1, 0.01) {
  ManualEditing = true;
}

std::string TWidthSlider::GetValueStr(bool speech) {
  return Formatted(FormatWidth(!speech, fValue));
}

bool TWidthSlider::SetValueFromText(const std::string& text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) {
    return TSlider::SetValueFromText(text);
  }
  // Percent again, and negative widths are allowed: "-50" sets -0.5.
  SetValue(std::clamp(*value / 100, minValue, maxValue));
  return true;
}

// The value is a shape index from 0 to 5, and one key press moves one shape. With a modifier the
// step is 10, which clamping turns into a jump to the end.
TShapeSlider::TShapeSlider(TDialog& owner, std::string name, int value)
    : TSlider(owner, std::move(name), value, 0, 5, 1) {}

std::string TShapeSlider::GetValueStr(bool) {
  return Formatted(EnvelopeShapeName(static_cast<int>(std::trunc(fValue))));
}

// Works like TShapeSlider, but with indexes up to 6 and the names of fade shapes.
TFadeShapeSlider::TFadeShapeSlider(TDialog& owner, std::string name, int value)
    : TSlider(owner, std::move(name), value, 0, 6, 1) {}

std::string TFadeShapeSlider::GetValueStr(bool) {
  return Formatted(FadeShapeName(static_cast<int>(std::trunc(fValue))));
}

// ---- position and length

TTimeSlider::TTimeSlider(TDialog& owner, std::string name, double value)
    : TSlider(owner, std::move(name), value, 0, ProjectLength(), PixelStep()) {}

void TTimeSlider::KeyPress(std::uint16_t key) {
  const TModifiers m = ReadModifiers();
  const double s = Step * ModifierFactor(m);
  ReaProject* project = ProjectHandle();
  // Project time at quarter note 1, used as the length of one quarter note; without the API
  // function it is taken as half a second.
  const double q =
      ReaperApi.TimeMap2_QNToTime != nullptr ? ReaperApi.TimeMap2_QNToTime(project, 1.0) : 0.5;
  double target = fValue;
  if (key == vk::Prior || key == vk::Next) {
    double page = q;
    // With Ctrl a page is one quarter note; otherwise it is the denominator at the current
    // position times that length, so 4 and 0.5 s give 2 s. The preset 4 stays when the API
    // function is absent.
    if (!m.Ctrl) {
      int denominator = 4;
      if (ReaperApi.TimeMap2_timeToBeats != nullptr) {
        reinterpret_cast<TTimeToBeats>(ReaperApi.TimeMap2_timeToBeats)(
            project, fValue, nullptr, nullptr, nullptr, &denominator);
      }
      page = denominator * q;
    }
    target = key == vk::Prior ? fValue - page : fValue + page;
  } else {
    target = SteppedValue(key, s);
  }
  MoveTo(target);
}

std::string TPositionSlider::GetValueStr(bool speech) {
  return Formatted(FormatPosition(ProjectHandle(), tuDefault, speech, fValue));
}

TLengthSlider::TLengthSlider(TDialog& owner, std::string name, double value, double offset)
    : TTimeSlider(owner, std::move(name), value), Offset(offset) {}

std::string TLengthSlider::GetValueStr(bool speech) {
  const std::string sign = fValue > 0 ? "+" : fValue < 0 ? "-" : "";
  // The sign is put in front separately, so for a value of -2 with Offset 5 the length passed on
  // is 2 and the minus does not appear twice. A zero value gets no sign.
  const double length = Offset > fValue ? std::fabs(fValue) : fValue;
  return Formatted(sign + FormatLength(ProjectHandle(), tuDefault, speech, false, Offset, length));
}

} // namespace qev::ext
