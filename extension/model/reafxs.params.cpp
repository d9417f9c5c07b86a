// Effect parameters: value and range read on every use, the value text by REAPER's or the
// extension's own formatting, the key-by-key stepping that scans to the next value whose text
// changes, and the delayed speaking some plug-ins need, on a timer that dies with its list.
#include "extension/model/reafxs.h"

#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qev::ext {

namespace {

// Each list has a hidden window of its own for its timer, so one fixed id cannot collide with that
// of another list.
constexpr std::uintptr_t SpeakTimerId = 1;

// Asked once or twice per pass of a scan: without raising, which would cost more than the pass.
bool ReadsAsNumber(const std::string& text) {
  return TryStrToFloatAnySep(text).has_value();
}

std::string FixedFour(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.4f", value);
  return text;
}

// The value truncated toward zero, as a whole number's text (the ends of the 64-bit range for
// values beyond it).
std::string TruncatedText(double value) {
  // Tested first because NaN passes through the clamp unchanged, and converting it to an integer
  // is undefined.
  if (std::isnan(value)) {
    return "0";
  }
  // A little below 2^63, about 9.22e18, so the conversion to 64 bits cannot overflow on either
  // side.
  constexpr double limit = 9.2e18;
  return std::to_string(static_cast<std::int64_t>(std::clamp(std::trunc(value), -limit, limit)));
}

// "0.25 -6.0 dB" is spoken "-6.0 dB": a number before the first blank goes when a text that is
// no number and no bracketed note follows it.
std::string RemoveAbsoluteValue(const std::string& text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos || blank == 0) {
    return text;
  }
  const std::string head = text.substr(0, blank);
  const std::string rest = text.substr(blank + 1);
  // "12 34" stays whole because the rest is a number too, "0.5 [x]" because of the brackets, and
  // "Mode 2" because it does not begin with a number.
  if (!ReadsAsNumber(head) || rest.empty() || ReadsAsNumber(rest) || rest.front() == '[' ||
      rest.back() == ']') {
    return text;
  }
  return rest;
}

} // namespace

// Expects a local named fx and the member fIndex where it is used, which is why the methods below
// begin by fetching the effect.
#define QEV_PARAM_CALL(fallback, name, ...)                                                        \
  (fx.TrackHandle() != nullptr                                                                     \
       ? ReaperApi.TrackFX_##name(fx.TrackHandle(), fx.Number(), fIndex, __VA_ARGS__)              \
   : fx.TakeHandle() != nullptr                                                                    \
       ? ReaperApi.TakeFX_##name(fx.TakeHandle(), fx.Number(), fIndex, __VA_ARGS__)                \
       : (fallback))
#define QEV_PARAM_CALL0(fallback, name)                                                            \
  (fx.TrackHandle() != nullptr  ? ReaperApi.TrackFX_##name(fx.TrackHandle(), fx.Number(), fIndex)  \
   : fx.TakeHandle() != nullptr ? ReaperApi.TakeFX_##name(fx.TakeHandle(), fx.Number(), fIndex)    \
                                : (fallback))

// ---- TFXParams

TFXParams::TFXParams(TFX& owner) : fOwner(owner) {}

// The timer is killed before its window is destroyed, since StopSpeakTimer() needs the window. The
// timer's callback holds a plain pointer to this list.
TFXParams::~TFXParams() {
  // A pending timer must never fire on a freed list.
  StopSpeakTimer();
  if (fTimerWindow != nullptr) {
    platform::Windows().DestroyWindow(fTimerWindow);
  }
}

int TFXParams::Count() const {
  const TFX& fx = fOwner;
  if (fx.TrackHandle() != nullptr) {
    return ReaperApi.TrackFX_GetNumParams(fx.TrackHandle(), fx.Number());
  }
  return fx.TakeHandle() != nullptr ? ReaperApi.TakeFX_GetNumParams(fx.TakeHandle(), fx.Number())
                                    : 0;
}

// Wrappers are made on demand and kept by index. Value and range are reread on each lookup, while
// name and step sizes stay as first read.
TFXParam* TFXParams::items(int index) {
  // The count is asked anew each time, so an index the plug-in no longer has gives nullptr even if
  // a wrapper for it exists.
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  TFXParam* param = nullptr;
  for (const auto& item : fItems) {
    if (item->Index() == index) {
      param = item.get();
    }
  }
  const bool made = param == nullptr;
  if (made) {
    fItems.push_back(std::make_unique<TFXParam>(*this, index));
    param = fItems.back().get();
  }
  param->Update();
  if (made) {
    param->ReadOnce();
  }
  return param;
}

bool TFXParams::GetOptionBool(std::string_view key) const {
  return GetOptionValue(key) != 0;
}

// A missing configuration, section or option reads as 0, so whatever is absent counts as switched
// off.
std::int64_t TFXParams::GetOptionValue(std::string_view key) const {
  const TConfigManager* config = fOwner.Config();
  if (config == nullptr || !config->SectionExists("algorithms")) {
    return 0;
  }
  const TConfigParam* param =
      const_cast<TConfigManager*>(config)->Sections("algorithms").ParamByName(key);
  if (param == nullptr) {
    return 0;
  }
  const TConfigValue& value = param->Value();
  // Unsigned options such as "delayed_speaking" are widened directly, so one above 2147483647
  // stays positive.
  if (const auto* unsignedValue = std::get_if<std::uint32_t>(&value)) {
    return *unsignedValue;
  }
  return ValueAsInt(value);
}

// There is one timer for the whole list. Restarting it on each key means a quick run of keys
// speaks only the last value.
void TFXParams::StartSpeakTimer(int index) {
  StopSpeakTimer();
  if (fTimerWindow == nullptr) {
    fTimerWindow = platform::Windows().CreateHiddenWindow(
        "qev fx speak", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
          return platform::LResult{0};
        });
  }
  // The index is kept, not a pointer, so that OnSpeakTimer() goes through items() with its range
  // check and fresh value.
  fTimerTag = index;
  fTimerPending = true;
  // Read at each start, so a changed option counts from the next key on. The value is in
  // milliseconds.
  const auto interval = std::chrono::milliseconds(GetOptionValue("delayed_speaking"));
  platform::Windows().SetTimer(fTimerWindow, SpeakTimerId, interval,
                               [this](platform::Hwnd, std::uintptr_t) { OnSpeakTimer(); });
}

void TFXParams::StopSpeakTimer() {
  if (fTimerPending && fTimerWindow != nullptr) {
    platform::Windows().KillTimer(fTimerWindow, SpeakTimerId);
  }
  fTimerPending = false;
}

void TFXParams::OnSpeakTimer() {
  // Window timers repeat until killed, so stopping first makes this one fire once.
  StopSpeakTimer();
  TFXParam* param = items(fTimerTag);
  if (param == nullptr) {
    return;
  }
  const std::string text = param->FormatValue();
  say::text(text, false);
  // An unchanged text beeps. With scanning disabled it does so only at an end of the range: on a
  // range of 0 to 1, the same text at 0.5 stays silent and at 1.0 beeps.
  if (text == LastText &&
      (!GetOptionBool("disable_scanning") || param->Value() <= param->minValue() ||
       param->Value() >= param->maxValue())) {
    Beep();
  }
}

// ---- TFXParam

TFXParam::TFXParam(TFXParams& owner, int index) : fOwner(owner), fIndex(index) {}

void TFXParam::StoreRange(double value, double minValue, double maxValue, double midValue) {
  fValue = value;
  fMinValue = minValue;
  fMaxValue = maxValue;
  fMidValue = midValue;
}

void TFXParam::Update() {
  const TFX& fx = fOwner.Owner();
  double minValue = 0, maxValue = 0, midValue = 0;
  const double value = QEV_PARAM_CALL(0.0, GetParamEx, &minValue, &maxValue, &midValue);
  // Without an owner the call above yields only the fallback and zeros, which must not replace the
  // stored value and range.
  if (fx.TrackHandle() == nullptr && fx.TakeHandle() == nullptr) {
    return;
  }
  StoreRange(value, minValue, maxValue, midValue);
}

// Step sizes REAPER does not supply stay 0, and StepSize() has a substitute for each. A parameter
// without a name is numbered from one, so index 0 becomes "PARAM#1".
void TFXParam::ReadOnce() {
  const TFX& fx = fOwner.Owner();
  QEV_PARAM_CALL(false, GetParameterStepSizes, &fStep, &fMinStep, &fMaxStep, &fIsToggle);
  char buffer[TFX::NameBufferSize] = {};
  QEV_PARAM_CALL(false, GetParamName, buffer, TFX::NameBufferSize);
  fName = buffer[0] != '\0' ? buffer : "PARAM#" + std::to_string(fIndex + 1);
}

void TFXParam::SetValue(double value) {
  const TFX& fx = fOwner.Owner();
  if (QEV_PARAM_CALL(false, SetParam, value)) {
    // The stored value changes only when REAPER accepted the new one. The edit is ended below in
    // either case.
    fValue = value;
  }
  QEV_PARAM_CALL0(false, EndParamEdit);
}

double TFXParam::valueNormalized() {
  const TFX& fx = fOwner.Owner();
  fValue = QEV_PARAM_CALL0(0.0, GetParamNormalized);
  return fValue;
}

void TFXParam::SetValueNormalized(double value) {
  const TFX& fx = fOwner.Owner();
  if (QEV_PARAM_CALL(false, SetParamNormalized, value)) {
    fValue = value;
  }
}

// The lookup functions are optional, so each is tested before it is called. An absent function and
// an identifier REAPER cannot give both return an empty string.
std::string TFXParam::Ident() const {
  const TFX& fx = fOwner.Owner();
  using TTrackIdent = bool (*)(MediaTrack * track, int fx, int param, char* buffer, int size);
  using TTakeIdent = bool (*)(MediaItem_Take * take, int fx, int param, char* buffer, int size);
  char buffer[TFX::NameBufferSize] = {};
  bool found = false;
  if (fx.TrackHandle() != nullptr && ReaperApi.TrackFX_GetParamIdent != nullptr) {
    found = reinterpret_cast<TTrackIdent>(ReaperApi.TrackFX_GetParamIdent)(
        fx.TrackHandle(), fx.Number(), fIndex, buffer, TFX::NameBufferSize);
  } else if (fx.TakeHandle() != nullptr && ReaperApi.TakeFX_GetParamIdent != nullptr) {
    found = reinterpret_cast<TTakeIdent>(ReaperApi.TakeFX_GetParamIdent)(
        fx.TakeHandle(), fx.Number(), fIndex, buffer, TFX::NameBufferSize);
  }
  return found ? std::string(buffer) : std::string();
}

TEnvelope* TFXParam::Envelope(bool aCreate) {
  const TFX& fx = fOwner.Owner();
  TrackEnvelope* handle = nullptr;
  bool isNew = false;
  TEnvelopes* envelopes = nullptr;
  if (TTake* take = fx.Owner().OwnerTake()) {
    // Asked first without creating. Only that tells an envelope that was already there, whose
    // settings must be left alone, from one made below.
    handle = ReaperApi.TakeFX_GetEnvelope(take->Handle(), fx.Number(), fIndex, false);
    isNew = handle == nullptr;
    if (isNew && aCreate) {
      handle = ReaperApi.TakeFX_GetEnvelope(take->Handle(), fx.Number(), fIndex, true);
    }
    envelopes = &take->Envelopes();
  } else if (TTrack* track = fx.Owner().OwnerTrack()) {
    handle = ReaperApi.GetFXEnvelope(track->Handle(), fx.Number(), fIndex, false);
    // For a track the handle is also validated, and one REAPER no longer knows counts as absent.
    isNew = handle == nullptr || !ReaperApi.ValidatePtr(handle, "TrackEnvelope*");
    if (isNew && aCreate) {
      handle = ReaperApi.GetFXEnvelope(track->Handle(), fx.Number(), fIndex, true);
    }
    envelopes = &track->Envelopes();
  }
  if (handle == nullptr || envelopes == nullptr) {
    return nullptr;
  }
  // The caller needs the owner's wrapper, not the raw handle, so the owner's envelopes are
  // searched for the one with this handle. If none has it, the result is nullptr.
  const int count = envelopes->Count();
  for (int i = 0; i < count; ++i) {
    TEnvelope* envelope = envelopes->items(i);
    if (envelope == nullptr || envelope->Handle() != handle) {
      continue;
    }
    if (isNew) {
      // A new parameter envelope starts unarmed, bypassed and hidden: the user arms and shows
      // it when wanted.
      envelope->SetRecArmed(false);
      envelope->SetByPass(true);
      envelope->SetVisible(false);
    }
    return envelope;
  }
  return nullptr;
}

// Outside a scan this rereads the parameter and only formats it. In edit mode it first writes
// fValue to REAPER, so each candidate of ChangeValue() really reaches the plug-in.
std::string TFXParam::FormatValue() {
  fFormatSource = 0;
  if (fEditMode) {
    SetValue(fValue);
  } else {
    Update();
  }
  const TFX& fx = fOwner.Owner();
  std::string text;
  char buffer[TFX::NameBufferSize] = {};
  if (fx.TrackHandle() != nullptr) {
    // This call formats the value passed to it. The second route formats the plug-in's present
    // value, which is why a scan must set the value before asking for its text.
    if (ReaperApi.TrackFX_FormatParamValue(fx.TrackHandle(), fx.Number(), fIndex, fValue, buffer,
                                           TFX::NameBufferSize)) {
      fFormatSource = 1;
    } else if (!Cockos) {
      // With Cockos set this second route is skipped, and an empty text is then replaced by the
      // number built below.
      if (ReaperApi.TrackFX_GetFormattedParamValue(fx.TrackHandle(), fx.Number(), fIndex, buffer,
                                                   TFX::NameBufferSize)) {
        fFormatSource = 2;
      } else {
        buffer[0] = '\0';
      }
    }
    text = buffer;
  } else if (fx.TakeHandle() != nullptr) {
    if (ReaperApi.TakeFX_FormatParamValue(fx.TakeHandle(), fx.Number(), fIndex, fValue, buffer,
                                          TFX::NameBufferSize)) {
      fFormatSource = 1;
    } else if (ReaperApi.TakeFX_GetFormattedParamValue(fx.TakeHandle(), fx.Number(), fIndex, buffer,
                                                       TFX::NameBufferSize)) {
      fFormatSource = 2;
    } else {
      buffer[0] = '\0';
    }
    text = buffer;
  } else {
    text = FixedFour(fValue);
  }
  if (fx.TrackHandle() != nullptr || fx.TakeHandle() != nullptr) {
    // Neither route gave a text, so the number itself is used. A whole step shows whole numbers:
    // 3.9 with step 1 gives "3", with step 0.5 "3.9000" before the zeros are trimmed.
    if (text.empty()) {
      fFormatSource = 0;
      text = fStep == std::round(fStep) ? TruncatedText(fValue) : FixedFour(fValue);
    } else if (ReadsAsNumber(text)) {
      // A bare number counts as source 0 even when the plug-in supplied it. ChangeValue() uses
      // this to tell numbers from real texts.
      fFormatSource = 0;
    }
  }
  text = RemoveTrailingZeros(text);
  if (fOwner.GetOptionBool("remove_absolute_values")) {
    text = RemoveAbsoluteValue(text);
  }
  return text;
}

void TFXParam::SpeakValue() {
  if (fOwner.GetOptionBool("delayed_speaking")) {
    // The present text is kept for the comparison in OnSpeakTimer(), which formats the value again
    // when the interval is over.
    fOwner.LastText = FormatValue();
    fOwner.StartSpeakTimer(fIndex);
    return;
  }
  say::text(FormatValue(), false);
}

// The on/off rule comes first, then the 128 steps, and only then the plug-in's own step sizes.
// Modifiers 1 to 4 make the step coarser, and any other value gives the finest one.
double TFXParam::StepSize(std::uint8_t modificators, const std::string& before) const {
  const std::string lower = LowerCaseAscii(before);
  if (fOwner.GetOptionBool("on_off_params") &&
      (LowerCaseAscii(fName).find("on/off - ") != std::string::npos || lower == "on" ||
       lower == "off")) {
    // A step as large as the maximum crosses a range of 0 to 1 with one key. ChangeValue() clamps
    // whatever goes beyond.
    return fMaxValue;
  }
  if (fOwner.GetOptionBool("128_gradations")) {
    switch (modificators) {
    case 1:
      // Modifiers take 10, 30, 50 or 100 of the 128 steps at once, here 0.078125. These are
      // fractions of 1, whatever range the parameter has.
      return 10.0 / 128;
    case 2:
      return 30.0 / 128;
    case 3:
      return 50.0 / 128;
    case 4:
      return 100.0 / 128;
    default:
      return 1.0 / 128;
    }
  }
  const double S = fStep, s = fMinStep, L = fMaxStep;
  switch (modificators) {
  case 1:
    // When the smallest step is no finer than the normal one, the modifier would change little or
    // nothing, so ten small steps are used. 0.01 for both gives 0.1, while 0.001 and 0.01 give
    // 0.01.
    if (s > 0 && s >= S)
      return 10 * s;
    if (S != 0)
      return S;
    return 0.001;
  case 2:
    // The same idea against the large step: 0.01, 0.05 and 0.1 give 0.1. With a normal step of 0.1
    // and no other sizes, the result is 1.
    if (s > 0 && s >= L)
      return 100 * s;
    if (S > 0 && S >= L)
      return 10 * S;
    if (L != 0)
      return L;
    return 0.01;
  case 3:
    // Ten times the result of modifier 2 in each branch, so the two cases have to be changed
    // together.
    if (s > 0 && s >= L)
      return 1000 * s;
    if (S > 0 && S >= L)
      return 100 * S;
    if (L != 0)
      return 10 * L;
    return 0.1;
  case 4:
    return 1.0;
  default:
    if (s > 0)
      return s;
    // Without step sizes from the plug-in, the steps run 0.0001, 0.001, 0.01, 0.1 and 1.0, from no
    // modifier up to modifier 4.
    return 0.0001;
  }
}

double TFXParam::ChangeValue(std::uint8_t algorithm, std::uint8_t modificators) {
  return ChangeValue(algorithm, modificators, false);
}

// Moves the value pass by pass until its text differs from the starting one. If no new text turns
// up, the parameter goes back and the call is repeated once with repeat set, which takes a single
// step.
double TFXParam::ChangeValue(std::uint8_t algorithm, std::uint8_t modificators, bool repeat) {
  double result = fValue;
  Update();
  const std::string before = FormatValue();
  // Saved now because each FormatValue() in the loop overwrites fFormatSource.
  const int beforeSource = fFormatSource;
  const double startValue = fValue;
  // A repeat keeps the text of the first try, which the beep test at the end compares with.
  if (!repeat) {
    fOwner.LastText = before;
  }
  const double step = StepSize(modificators, before);
  const bool noScan = fOwner.GetOptionBool("disable_scanning");
  double k = 1.0;
  std::string after = before;
  bool changed = false;
  int passes = 0;
  // Set only after the starting text was read. Without it FormatValue() would reread the parameter
  // and lose the value computed in each pass.
  fEditMode = true;
  for (;;) {
    ++passes;
    const double previous = fValue;
    switch (algorithm) {
    case 1:
      fValue += k * step;
      break;
    case 2:
      fValue -= k * step;
      break;
    case 3:
      fValue += 5 * k * step;
      break;
    case 4:
      fValue -= 5 * k * step;
      break;
    case 5:
      fValue = fMinValue;
      break;
    case 6:
      fValue = fMaxValue;
      break;
    default:
      break;
    }
    // Clamped before FormatValue() sends the value to REAPER. It also makes the test for the ends
    // of the range below exact.
    if (fValue > fMaxValue) {
      fValue = fMaxValue;
    } else if (fValue < fMinValue) {
      fValue = fMinValue;
    }
    after = FormatValue();
    changed = after != before;
    // The scan speeds up: pass 101 moves twice the step. For a single-step key, 1000 passes cover
    // 5995 steps in all.
    k += 0.01;
    if (noScan || repeat) {
      break;
    }
    // A plug-in may show a bare number between two named values. When the scan began at a real
    // text, such a number does not end it, and the search goes on to the next text.
    if (changed && !(fFormatSource == 0 && beforeSource > 0)) {
      break;
    }
    // There is nothing beyond an end of the range. Algorithms 5 and 6 jump straight there, so they
    // stop here after one pass if not before.
    if (fValue <= fMinValue || fValue >= fMaxValue) {
      break;
    }
    // A pass that left the value where it was (an unknown algorithm, a step of 0) would be
    // repeated forever; the pass bound ends every other scan that finds no new text.
    if (fValue == previous || passes >= MaxScanPasses) {
      break;
    }
  }
  fEditMode = false;
  fLastPasses = passes;
  // The text stayed the same over more than one step, so scanning was pointless. On a range of 0
  // to 1 with step 0.1, a constant text lets the key at 0.2 run to 1.0 in 8 passes; the value
  // returns to 0.2 and the repeat leaves it at 0.3.
  if (!repeat && !changed && std::fabs(fValue - startValue) > step) {
    // The scan left REAPER at the value it ended on; the single step starts where the key
    // found the parameter, so that value goes back to REAPER too.
    SetValue(startValue);
    fValue = startValue;
    const double repeated = ChangeValue(algorithm, modificators, true);
    // The inner call stored its own single pass, so the passes of the scan are added: 8 and 1 give
    // 9 in that example.
    fLastPasses += passes;
    return repeated;
  }
  // Nothing is spoken here: the timer formats the value again later, when the plug-in has had time
  // to update its text.
  if (fOwner.GetOptionBool("delayed_speaking")) {
    fOwner.LastText = after;
    fOwner.StartSpeakTimer(fIndex);
    return result;
  }
  say::Muffle();
  result = fValue;
  say::text(after, false);
  // A first try beeps when its text did not change, a repeat when its text still equals the one
  // before the key. With scanning disabled, an unchanged text in mid-range is expected, so only
  // the ends of the range beep.
  if ((!repeat && !changed) || (repeat && fOwner.LastText == after)) {
    if (!noScan || fValue >= fMaxValue || fValue <= fMinValue) {
      Beep();
    }
  }
  return result;
}

} // namespace qev::ext

#undef QEV_PARAM_CALL
#undef QEV_PARAM_CALL0
