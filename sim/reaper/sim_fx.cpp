// The simulated REAPER's FX functions over the chains of tracks and takes: effects, parameters
// with ranges, steps and the plug-in's value texts, presets, named config values, pin mappings,
// copy and move, add by name from a small catalogue, and the focused effect.
#include "sim/reaper/sim_fx.h"

#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qev::sim {

namespace {

using ext::MediaItem_Take;
using ext::MediaTrack;

// The small and large steps derive from the step: 0.1 gives 0.01 and 1. With step 0 the parameter
// has no steps, and GetParameterStepSizes answers false for it. Mid is the arithmetic middle of
// the range, so -24 to 24 gives 0.
SimFxParam Param(std::string name, double min, double max, double value, double step = 0) {
  SimFxParam p;
  p.Name = std::move(name);
  p.Min = min;
  p.Max = max;
  p.Mid = (min + max) / 2;
  p.Value = value;
  if (step > 0) {
    p.HasSteps = true;
    p.Step = step;
    p.SmallStep = step / 10;
    p.LargeStep = step * 10;
  }
  return p;
}

// Every installed plug-in ends with the parameters REAPER adds to each effect.
SimFx Plugin(std::string name, std::vector<SimFxParam> params) {
  // The plug-in's own parameters get their index as ident before the common three are appended,
  // which have named idents instead. With two parameters the idents are "0", "1", ":bypass",
  // ":wet" and ":delta", at the indexes 0 to 4.
  SimFx fx;
  fx.Name = std::move(name);
  for (std::size_t i = 0; i < params.size(); ++i) {
    params[i].Ident = std::to_string(i);
  }
  SimFxParam bypass = Param("Bypass", 0, 1, 0, 1);
  bypass.Toggle = true;
  bypass.Ident = ":bypass";
  SimFxParam wet = Param("Wet", 0, 1, 1);
  wet.Ident = ":wet";
  SimFxParam delta = Param("Delta", 0, 1, 0, 1);
  delta.Toggle = true;
  delta.Ident = ":delta";
  params.push_back(bypass);
  params.push_back(wet);
  params.push_back(delta);
  fx.Params = std::move(params);
  fx.Presets = {"Default", "Bright", "Warm"};
  return fx;
}

std::string Decibels(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", value);
  return text;
}

// Each entry pairs a name with a function that builds a new effect, so two instances share no
// values. The name given to Plugin must equal the entry's name: MakeSimFx looks up by the entry's,
// while AddByName compares it with the effect's. The "JS: " prefix also decides which kind of
// block Insert writes.
std::vector<SimFxPlugin> DefaultCatalogue() {
  return {
      {"VST: Sim EQ (Sim Audio)",
       [] {
         SimFxParam gain = Param("Gain", -24, 24, 0, 0.1);
         gain.Text = Decibels;
         return Plugin("VST: Sim EQ (Sim Audio)", {gain, Param("Frequency", 0, 1, 0.5)});
       }},
      {"VST: Sim Compressor (Sim Audio)",
       [] {
         // The step of 1 matters beside Toggle, since the toggle flag is only reported for a
         // parameter that has steps.
         SimFxParam limiter = Param("On/Off - Limiter", 0, 1, 0, 1);
         limiter.Toggle = true;
         limiter.Text = [](double v) { return std::string(v >= 0.5 ? "on" : "off"); };
         return Plugin("VST: Sim Compressor (Sim Audio)",
                       {Param("Threshold", 0, 1, 1), Param("Ratio", 1, 20, 4, 0.5), limiter});
       }},
      {"JS: Volume Adjustment",
       [] {
         SimFxParam volume = Param("Adjustment (dB)", -150, 24, 0, 0.1);
         // Makes FormatParamValue refuse this parameter while GetFormattedParamValue still gives
         // the text of its present value.
         volume.Format = SimFxFormat::CurrentOnly;
         return Plugin("JS: Volume Adjustment", {volume});
       }},
      {"VSTi: Sim Synth (Sim Audio)",
       [] {
         return Plugin("VSTi: Sim Synth (Sim Audio)",
                       {Param("Volume", 0, 1, 0.8), Param("Cutoff", 0, 1, 1)});
       }},
  };
}

// Built at first use and shared by all lookups from then on; changes made through SimFxCatalogue
// last until ResetSimFxCatalogue.
std::vector<SimFxPlugin>& Catalogue() {
  static std::vector<SimFxPlugin> catalogue = DefaultCatalogue();
  return catalogue;
}

// The casts are needed because std::tolower is undefined for negative char values. An empty part
// is found in any text that is not empty.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// The whole catalogue is tried for an exact name first, so that a longer name listed earlier
// cannot win by merely containing it. After that the first entry containing the text wins,
// whatever its case: "volume" finds "JS: Volume Adjustment". An empty name would match the first
// entry and is turned away in between.
const SimFxPlugin* FindPlugin(std::string_view name) {
  for (const SimFxPlugin& plugin : Catalogue()) {
    if (plugin.Name == name) {
      return &plugin;
    }
  }
  if (name.empty()) {
    return nullptr;
  }
  for (const SimFxPlugin& plugin : Catalogue()) {
    if (ContainsNoCase(plugin.Name, name)) {
      return &plugin;
    }
  }
  return nullptr;
}

// The handle is the SimTrack's own address under REAPER's type. Callers get null for one that is
// not a live track, and must test for it before use.
SimTrack* LiveTrack(MediaTrack* track) {
  auto* t = reinterpret_cast<SimTrack*>(track);
  return IsLive(t, SimKind::Track) ? t : nullptr;
}
SimTake* LiveTake(MediaItem_Take* take) {
  auto* t = reinterpret_cast<SimTake*>(take);
  return IsLive(t, SimKind::Take) ? t : nullptr;
}

// An effect number of a track's calls: the chain and the index in it.
struct TPlace {
  // Chain is null for a dead owner. Fx is null also when the chain exists but has nothing at
  // Index, which CopyTo accepts for its destination.
  SimFxChain* Chain = nullptr;
  int Index = -1;
  SimFx* Fx = nullptr;
};

TPlace Place(MediaTrack* track, int fx) {
  SimTrack* t = LiveTrack(track);
  if (t == nullptr) {
    return {};
  }
  // The RecordChain bit in the effect number selects the recording chain and is removed to get the
  // index. At syncs the chain with its text, so Index and Fx describe the present entries.
  SimFxChain& chain = (fx & RecordChain) != 0 ? t->RecFx : t->Fx;
  const int index = fx & ~RecordChain;
  return {&chain, index, chain.At(index)};
}

// A take has just one chain, so the number is the index as it stands.
TPlace Place(MediaItem_Take* take, int fx) {
  SimTake* t = LiveTake(take);
  if (t == nullptr) {
    return {};
  }
  return {&t->Fx, fx, t->Fx.At(fx)};
}

// The pointer leads into the effect's own parameter list, so a write through it changes the effect
// directly, without touching the chunk text.
template <typename O> SimFxParam* ParamOf(O owner, int fx, int param) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || param < 0 || param >= static_cast<int>(effect->Params.size())) {
    return nullptr;
  }
  return &effect->Params[static_cast<std::size_t>(param)];
}

// Without a text function of its own the parameter shows three decimals: 0.5 gives "0.500".
std::string ValueText(const SimFxParam& p, double value) {
  if (p.Text) {
    return p.Text(value);
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// ---- the functions, shared by the track and take variants

template <typename O> int GetCount(O owner);
// Counts the main chain only; the effects of the recording chain are counted by
// TrackFX_GetRecCount.
template <> int GetCount(MediaTrack* track) {
  SimTrack* t = LiveTrack(track);
  return t != nullptr ? t->Fx.Count() : 0;
}
template <> int GetCount(MediaItem_Take* take) {
  SimTake* t = LiveTake(take);
  return t != nullptr ? t->Fx.Count() : 0;
}

int TrackFX_GetRecCount(MediaTrack* track) {
  SimTrack* t = LiveTrack(track);
  return t != nullptr ? t->RecFx.Count() : 0;
}

// Hands out the address inside the effect itself. It survives a re-read of the chain and a move,
// as both keep the SimFx object, and ends when the effect is deleted.
template <typename O> ext::TGUID* GetFXGUID(O owner, int fx) {
  SimFx* effect = Place(owner, fx).Fx;
  return effect != nullptr ? &effect->Guid : nullptr;
}

template <typename O> bool GetFXName(O owner, int fx, char* buf, int size) {
  SimFx* effect = Place(owner, fx).Fx;
  CopyText(effect != nullptr ? effect->Name : std::string(), buf, size);
  return effect != nullptr;
}

template <typename O> bool GetEnabled(O owner, int fx) {
  const TPlace place = Place(owner, fx);
  // Fx must be tested before Chain is used, since a dead owner leaves both null.
  return place.Fx != nullptr && place.Chain->Enabled(place.Index);
}
template <typename O> void SetEnabled(O owner, int fx, bool on) {
  const TPlace place = Place(owner, fx);
  if (place.Fx != nullptr) {
    // Goes through the chain, which changes the BYPASS line and writes it to the owner's text; the
    // open state below is kept in the effect object alone.
    place.Chain->SetEnabled(place.Index, on);
  }
}
template <typename O> bool GetOffline(O owner, int fx) {
  const TPlace place = Place(owner, fx);
  return place.Fx != nullptr && place.Chain->Offline(place.Index);
}
template <typename O> void SetOffline(O owner, int fx, bool on) {
  const TPlace place = Place(owner, fx);
  if (place.Fx != nullptr) {
    place.Chain->SetOffline(place.Index, on);
  }
}
template <typename O> bool GetOpen(O owner, int fx) {
  SimFx* effect = Place(owner, fx).Fx;
  return effect != nullptr && effect->Open;
}
template <typename O> void SetOpen(O owner, int fx, bool open) {
  if (SimFx* effect = Place(owner, fx).Fx) {
    effect->Open = open;
  }
}
template <typename O> void Show(O owner, int fx, int flag) {
  if (SimFx* effect = Place(owner, fx).Fx) {
    // The window and the chain view share one state: flags 1 and 3 open it, every other value
    // closes it.
    effect->Open = flag == 1 || flag == 3;
  }
}
// No window exists here, so the answer is null even for an effect whose Open is set.
template <typename O> platform::Hwnd GetFloatingWindow(O, int) {
  return nullptr;
}

// A missing effect gives -1 and a count of 0, so the caller's variable is set in either case.
template <typename O> int GetPresetIndex(O owner, int fx, int* count) {
  SimFx* effect = Place(owner, fx).Fx;
  if (count != nullptr) {
    *count = effect != nullptr ? static_cast<int>(effect->Presets.size()) : 0;
  }
  return effect != nullptr ? effect->PresetIndex : -1;
}
template <typename O> bool SetPresetByIndex(O owner, int fx, int index) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || index < 0 || index >= static_cast<int>(effect->Presets.size())) {
    return false;
  }
  // Index and name are set together, here and in SetPreset, because the getters read one each.
  // Choosing a preset leaves the parameter values alone.
  effect->PresetIndex = index;
  effect->PresetName = effect->Presets[static_cast<std::size_t>(index)];
  return true;
}
template <typename O> bool GetPreset(O owner, int fx, char* buf, int size) {
  SimFx* effect = Place(owner, fx).Fx;
  CopyText(effect != nullptr ? effect->PresetName : std::string(), buf, size);
  return effect != nullptr && !effect->PresetName.empty();
}
template <typename O> bool SetPreset(O owner, int fx, const char* name) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || name == nullptr) {
    return false;
  }
  // The name must match exactly, case included; an unknown one changes nothing.
  const auto found = std::find(effect->Presets.begin(), effect->Presets.end(), name);
  if (found == effect->Presets.end()) {
    return false;
  }
  effect->PresetIndex = static_cast<int>(found - effect->Presets.begin());
  effect->PresetName = name;
  return true;
}

template <typename O>
bool GetNamedConfigParm(O owner, int fx, const char* name, char* buf, int size) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || name == nullptr) {
    return false;
  }
  // Only values present in Config are answered; a name nobody has set is a failure and leaves buf
  // untouched.
  const auto found = effect->Config.find(std::string_view(name));
  if (found == effect->Config.end()) {
    return false;
  }
  CopyText(found->second, buf, size);
  return true;
}
template <typename O>
bool SetNamedConfigParm(O owner, int fx, const char* name, const char* value) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || name == nullptr || value == nullptr) {
    return false;
  }
  // Any name is accepted and replaces an earlier value, so a later get reads back what was set
  // here, known to REAPER or not.
  effect->Config[name] = value;
  return true;
}

template <typename O> int GetNumParams(O owner, int fx) {
  SimFx* effect = Place(owner, fx).Fx;
  return effect != nullptr ? static_cast<int>(effect->Params.size()) : 0;
}
// Works in the parameter's own units, not in 0 to 1. For a missing parameter the value and the
// limits asked for are all 0. Each output pointer may be null.
template <typename O>
double GetParamEx(O owner, int fx, int param, double* min, double* max, double* mid) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  if (min != nullptr) {
    *min = p != nullptr ? p->Min : 0;
  }
  if (max != nullptr) {
    *max = p != nullptr ? p->Max : 0;
  }
  if (mid != nullptr) {
    *mid = p != nullptr ? p->Mid : 0;
  }
  return p != nullptr ? p->Value : 0;
}
template <typename O>
bool GetParameterStepSizes(O owner, int fx, int param, double* step, double* small, double* large,
                           bool* toggle) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  // False leaves all outputs untouched, so a caller must look at the result before reading them.
  if (p == nullptr || !p->HasSteps) {
    return false;
  }
  if (step != nullptr) {
    *step = p->Step;
  }
  if (small != nullptr) {
    *small = p->SmallStep;
  }
  if (large != nullptr) {
    *large = p->LargeStep;
  }
  if (toggle != nullptr) {
    *toggle = p->Toggle;
  }
  return true;
}
template <typename O> bool GetParamName(O owner, int fx, int param, char* buf, int size) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  CopyText(p != nullptr ? p->Name : std::string(), buf, size);
  return p != nullptr;
}
template <typename O> bool SetParam(O owner, int fx, int param, double value) {
  SimFxParam* p = ParamOf(owner, fx, param);
  // A NaN would pass through std::clamp unchanged, so values that are not finite are refused
  // first.
  if (p == nullptr || !std::isfinite(value)) {
    return false;
  }
  // The limits are sorted because std::clamp needs the lower one first and a range may run
  // downwards. With -24 to 24 a value of 30 becomes 24.
  p->Value = std::clamp(value, std::min(p->Min, p->Max), std::max(p->Min, p->Max));
  return true;
}
// No state of a running edit is kept, so ending one merely reports whether the parameter exists.
template <typename O> bool EndParamEdit(O owner, int fx, int param) {
  return ParamOf(owner, fx, param) != nullptr;
}
template <typename O> double GetParamNormalized(O owner, int fx, int param) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  // A range of zero width would divide by zero below.
  if (p == nullptr || p->Max == p->Min) {
    return 0;
  }
  // For example, a value of 4 in the range 1 to 20 gives 3 / 19, about 0.158.
  return (p->Value - p->Min) / (p->Max - p->Min);
}
template <typename O> bool SetParamNormalized(O owner, int fx, int param, double value) {
  SimFxParam* p = ParamOf(owner, fx, param);
  if (p == nullptr || !std::isfinite(value)) {
    return false;
  }
  // The clamp applies to the normalized value, so this also works for a range that runs downwards.
  // In the range -24 to 24 a value of 0.75 gives -24 + 0.75 * 48 = 12.
  p->Value = p->Min + std::clamp(value, 0.0, 1.0) * (p->Max - p->Min);
  return true;
}
template <typename O>
bool FormatParamValue(O owner, int fx, int param, double value, char* buf, int size) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  // Needs a parameter that can format any value. The value is in the parameter's own units and is
  // not clamped, so a text for one outside the range is possible.
  if (p == nullptr || p->Format != SimFxFormat::Any) {
    return false;
  }
  CopyText(ValueText(*p, value), buf, size);
  return true;
}
template <typename O> bool GetFormattedParamValue(O owner, int fx, int param, char* buf, int size) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  // Less strict than FormatParamValue: just SimFxFormat::None is refused, as the text needed is
  // that of the present value.
  if (p == nullptr || p->Format == SimFxFormat::None) {
    return false;
  }
  CopyText(ValueText(*p, p->Value), buf, size);
  return true;
}
// The reverse of GetParamIdent: the ident must match exactly, and -1 stands for an unknown one or
// a missing effect.
template <typename O> int GetParamFromIdent(O owner, int fx, const char* ident) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || ident == nullptr) {
    return -1;
  }
  for (std::size_t i = 0; i < effect->Params.size(); ++i) {
    if (effect->Params[i].Ident == ident) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
template <typename O> bool GetParamIdent(O owner, int fx, int param, char* buf, int size) {
  const SimFxParam* p = ParamOf(owner, fx, param);
  if (p == nullptr) {
    return false;
  }
  CopyText(p->Ident, buf, size);
  return true;
}

template <typename O> int GetIOSize(O owner, int fx, int* inputs, int* outputs) {
  SimFx* effect = Place(owner, fx).Fx;
  // An effect whose pins are not known answers -1 like a missing one, and leaves both outputs as
  // they were.
  if (effect == nullptr || !effect->IoKnown) {
    return -1;
  }
  if (inputs != nullptr) {
    *inputs = effect->InputPins;
  }
  if (outputs != nullptr) {
    *outputs = effect->OutputPins;
  }
  return 0;
}
template <typename O> int GetPinMappings(O owner, int fx, int isOutput, int pin, int* high) {
  SimFx* effect = Place(owner, fx).Fx;
  std::uint64_t mask = 0;
  if (effect != nullptr) {
    // A stored mapping comes before the default even if it is 0, so a pin can be set to no channel
    // at all. Pins from 32 on have no default and give 0.
    const auto found = effect->Pins.find({isOutput != 0 ? 1 : 0, pin});
    if (found != effect->Pins.end()) {
      mask = found->second;
    } else if (pin >= 0 && pin < 32) {
      mask = std::uint64_t{1} << pin; // REAPER's default: pin n on channel n
    }
  }
  if (high != nullptr) {
    *high = static_cast<int>(static_cast<std::uint32_t>(mask >> 32));
  }
  // The mask has one bit per channel, the low 32 returned and the rest in high. Pin 3 by default
  // gives 8 and a high part of 0.
  return static_cast<int>(static_cast<std::uint32_t>(mask));
}
template <typename O>
bool SetPinMappings(O owner, int fx, int isOutput, int pin, int low, int high) {
  SimFx* effect = Place(owner, fx).Fx;
  if (effect == nullptr || pin < 0) {
    return false;
  }
  // Both halves become unsigned before they are widened. A low half with its top bit set is a
  // negative int and would otherwise fill the high half with ones.
  effect->Pins[{isOutput != 0 ? 1 : 0, pin}] =
      (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | static_cast<std::uint32_t>(low);
  return true;
}

template <typename O> bool Delete(O owner, int fx) {
  const TPlace place = Place(owner, fx);
  // The effect returned by Remove is destroyed at the end of this expression, and with it any GUID
  // address handed out for it.
  return place.Fx != nullptr && place.Chain->Remove(place.Index, nullptr) != nullptr;
}

// A copy gets a GUID of its own; a move keeps the effect (and so its GUID's address).
template <typename S, typename D> void CopyTo(S src, int srcFx, D dest, int destFx, bool move) {
  const TPlace from = Place(src, srcFx);
  TPlace to = Place(dest, destFx);
  // The destination needs only a live owner: its index may lie past the end, and Put clamps it.
  if (from.Fx == nullptr || to.Chain == nullptr) {
    return;
  }
  if (!move) {
    SimFx copy = *from.Fx;
    copy.GuidText.clear();
    std::string entry = from.Chain->Entry(from.Index);
    const std::size_t id = entry.find("FXID ");
    copy.Guid = NewGuid();
    // The new text goes both into the effect and into the entry's FXID line, since the chain's
    // Sync pairs the two by it.
    copy.GuidText = GuidText(copy.Guid);
    if (id != std::string::npos) {
      // The 5 skips "FXID " itself; the replaced part ends before the line end, which is kept.
      entry.replace(id + 5, entry.find_first_of("\r\n", id) - id - 5, copy.GuidText);
    }
    to.Chain->Put(std::make_unique<SimFx>(std::move(copy)), entry, to.Index);
    return;
  }
  std::string entry;
  // The effect is taken out before it is put in, so within one chain the target index counts
  // without it: moving 0 to 2 in A, B, C gives B, C, A.
  std::unique_ptr<SimFx> moved = from.Chain->Remove(from.Index, &entry);
  to.Chain->Put(std::move(moved), entry, to.Index);
}

int AddByName(SimFxChain& chain, const char* name, int instantiate) {
  if (name == nullptr) {
    return -1;
  }
  const SimFxPlugin* plugin = FindPlugin(name);
  if (plugin == nullptr) {
    return -1;
  }
  // Zero only searches, a positive number adds if the search fails, and a negative one skips the
  // search and always adds. The comparison uses the full name of the plug-in found, so a partial
  // name also finds an instance already there.
  if (instantiate >= 0) {
    for (int i = 0; i < chain.Count(); ++i) {
      if (chain.At(i)->Name == plugin->Name) {
        return i;
      }
    }
    if (instantiate == 0) {
      return -1;
    }
  }
  // Values from -1000 downwards carry the position: -1000 gives 0 and -1003 gives 3. Other values
  // give -1, which Insert takes as the end.
  const int at = instantiate <= -1000 ? -1000 - instantiate : -1;
  return chain.Insert(plugin->Make(), at);
}

int TrackFX_AddByName(MediaTrack* track, const char* name, bool recFX, int instantiate) {
  SimTrack* t = LiveTrack(track);
  // The result is the index within the chosen chain; for the recording chain it comes without the
  // RecordChain bit.
  return t != nullptr ? AddByName(recFX ? t->RecFx : t->Fx, name, instantiate) : -1;
}
int TakeFX_AddByName(MediaItem_Take* take, const char* name, int instantiate) {
  SimTake* t = LiveTake(take);
  return t != nullptr ? AddByName(t->Fx, name, instantiate) : -1;
}

// Answers what the session's FocusedFx holds; opening or showing an effect here does not change
// it.
int GetFocusedFX(int* track, int* item, int* fx) {
  const SimFocusedFx& focused = Session().FocusedFx;
  if (track != nullptr) {
    *track = focused.Track;
  }
  if (item != nullptr) {
    *item = focused.Item;
  }
  if (fx != nullptr) {
    *fx = focused.Fx;
  }
  return focused.Result;
}

ext::TGUID* GetTrackGUID(MediaTrack* track) {
  SimTrack* t = LiveTrack(track);
  return t != nullptr ? &t->Guid() : nullptr;
}

MediaItem_Take* GetMediaItemTakeByGUID(ext::ReaProject* project, const ext::TGUID* guid) {
  auto* p =
      project == nullptr ? &Session().CurrentProject() : reinterpret_cast<SimProject*>(project);
  if (guid == nullptr || !IsLive(p, SimKind::Project)) {
    return nullptr;
  }
  for (SimItem* item : p->AllItems()) {
    for (const auto& take : item->Takes) {
      // Empty takes are passed over before their GUID is read, and the comparison is byte by byte
      // over the whole GUID. The first match wins.
      if (!take->IsEmpty() && std::memcmp(&take->Guid(), guid, sizeof *guid) == 0) {
        return reinterpret_cast<MediaItem_Take*>(take.get());
      }
    }
  }
  return nullptr;
}

// Registers one template for both owners: Show gives the names TrackFX_Show and TakeFX_Show, each
// with its own instance.
#define QEV_SIM_FX_PAIR(name, function)                                                            \
  QEV_SIM_FUNCTION(TrackFX_##name, function<MediaTrack*>),                                         \
      QEV_SIM_FUNCTION(TakeFX_##name, function<MediaItem_Take*>)

// The names here are what the lookup compares, taken from the first macro argument. The CopyTo
// instances need their extra parentheses, because the preprocessor would split the arguments at
// the comma between the template types.
const SimFunction FxFunctions[] = {
    QEV_SIM_FUNCTION(TrackFX_GetCount, GetCount<MediaTrack*>),
    QEV_SIM_FUNCTION(TakeFX_GetCount, GetCount<MediaItem_Take*>),
    QEV_SIM_FUNCTION(TrackFX_GetRecCount, TrackFX_GetRecCount),
    QEV_SIM_FX_PAIR(GetFXGUID, GetFXGUID),
    QEV_SIM_FX_PAIR(GetFXName, GetFXName),
    QEV_SIM_FX_PAIR(GetEnabled, GetEnabled),
    QEV_SIM_FX_PAIR(SetEnabled, SetEnabled),
    QEV_SIM_FX_PAIR(GetOffline, GetOffline),
    QEV_SIM_FX_PAIR(SetOffline, SetOffline),
    QEV_SIM_FX_PAIR(GetOpen, GetOpen),
    QEV_SIM_FX_PAIR(SetOpen, SetOpen),
    QEV_SIM_FX_PAIR(Show, Show),
    QEV_SIM_FX_PAIR(GetFloatingWindow, GetFloatingWindow),
    QEV_SIM_FX_PAIR(GetPresetIndex, GetPresetIndex),
    QEV_SIM_FX_PAIR(SetPresetByIndex, SetPresetByIndex),
    QEV_SIM_FX_PAIR(GetPreset, GetPreset),
    QEV_SIM_FX_PAIR(SetPreset, SetPreset),
    QEV_SIM_FX_PAIR(GetNamedConfigParm, GetNamedConfigParm),
    QEV_SIM_FX_PAIR(SetNamedConfigParm, SetNamedConfigParm),
    QEV_SIM_FX_PAIR(GetNumParams, GetNumParams),
    QEV_SIM_FX_PAIR(GetParamEx, GetParamEx),
    QEV_SIM_FX_PAIR(GetParameterStepSizes, GetParameterStepSizes),
    QEV_SIM_FX_PAIR(GetParamName, GetParamName),
    QEV_SIM_FX_PAIR(SetParam, SetParam),
    QEV_SIM_FX_PAIR(EndParamEdit, EndParamEdit),
    QEV_SIM_FX_PAIR(GetParamNormalized, GetParamNormalized),
    QEV_SIM_FX_PAIR(SetParamNormalized, SetParamNormalized),
    QEV_SIM_FX_PAIR(FormatParamValue, FormatParamValue),
    QEV_SIM_FX_PAIR(GetFormattedParamValue, GetFormattedParamValue),
    QEV_SIM_FX_PAIR(GetIOSize, GetIOSize),
    QEV_SIM_FX_PAIR(GetPinMappings, GetPinMappings),
    QEV_SIM_FX_PAIR(SetPinMappings, SetPinMappings),
    QEV_SIM_FX_PAIR(Delete, Delete),
    QEV_SIM_FUNCTION(TrackFX_CopyToTrack, (CopyTo<MediaTrack*, MediaTrack*>)),
    QEV_SIM_FUNCTION(TrackFX_CopyToTake, (CopyTo<MediaTrack*, MediaItem_Take*>)),
    QEV_SIM_FUNCTION(TakeFX_CopyToTrack, (CopyTo<MediaItem_Take*, MediaTrack*>)),
    QEV_SIM_FUNCTION(TakeFX_CopyToTake, (CopyTo<MediaItem_Take*, MediaItem_Take*>)),
    QEV_SIM_FUNCTION(TrackFX_AddByName, TrackFX_AddByName),
    QEV_SIM_FUNCTION(TakeFX_AddByName, TakeFX_AddByName),
    QEV_SIM_FUNCTION(GetFocusedFX, GetFocusedFX),
    QEV_SIM_FUNCTION(GetTrackGUID, GetTrackGUID),
    QEV_SIM_FUNCTION(GetMediaItemTakeByGUID, GetMediaItemTakeByGUID),
};

#undef QEV_SIM_FX_PAIR

// The four ident functions are optional entries (untyped in the table): their own signatures.
struct TIdentFunction {
  std::string_view Name;
  void* Function;
};
// These casts skip the compile-time check that QEV_SIM_FUNCTION makes, so a change to the two
// templates' signatures must be matched by hand with the callers.
const TIdentFunction IdentFunctions[] = {
    {"TrackFX_GetParamFromIdent", reinterpret_cast<void*>(&GetParamFromIdent<MediaTrack*>)},
    {"TakeFX_GetParamFromIdent", reinterpret_cast<void*>(&GetParamFromIdent<MediaItem_Take*>)},
    {"TrackFX_GetParamIdent", reinterpret_cast<void*>(&GetParamIdent<MediaTrack*>)},
    {"TakeFX_GetParamIdent", reinterpret_cast<void*>(&GetParamIdent<MediaItem_Take*>)},
};

} // namespace

std::vector<SimFxPlugin>& SimFxCatalogue() {
  return Catalogue();
}

void ResetSimFxCatalogue() {
  // Assigns into the same vector, so a reference from SimFxCatalogue stays valid, while pointers
  // to single entries do not. Effects already in chains are separate objects and keep their state.
  Catalogue() = DefaultCatalogue();
}

// Takes exact names only, unlike AddByName, as the name comes from a chunk. An unknown one still
// yields an effect, marked as not installed, so that its entry keeps its place in the chain.
SimFx MakeSimFx(std::string_view name) {
  for (const SimFxPlugin& plugin : Catalogue()) {
    if (plugin.Name == name) {
      return plugin.Make();
    }
  }
  SimFx missing;
  missing.Name = std::string(name);
  missing.Installed = false;
  return missing;
}

// Takes the same effect numbers as the track functions, RecordChain bit included. The pointer ends
// with the effect, so it should not be held across a deletion.
SimFx* TrackFx(MediaTrack* track, int fx) {
  return Place(track, fx).Fx;
}

SimFx* TakeFx(MediaItem_Take* take, int fx) {
  return Place(take, fx).Fx;
}

// The ident functions have a table of another type, which FindSimFunction does not take, hence the
// second loop. Null means that no function of that name is provided here.
void* FxFunction(std::string_view name) {
  if (void* function = FindSimFunction(FxFunctions, name)) {
    return function;
  }
  for (const TIdentFunction& entry : IdentFunctions) {
    if (entry.Name == name) {
      return entry.Function;
    }
  }
  return nullptr;
}

} // namespace qev::sim
