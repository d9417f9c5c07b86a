// The simulated REAPER's effect chains. A chain lives in its track's or take's chunk text (the
// FXCHAIN, FXCHAIN_REC or TAKEFX block: order, bypass and offline flags, LASTSEL, FXID), so state
// chunks and the API always agree; what REAPER keeps inside the plug-in (parameter values,
// presets, pin mappings) lives beside the text in one SimFx per effect, found again by its FXID,
// so an effect's GUID keeps its address while the effect moves or its chunk is written back.
#pragma once

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.lines.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::sim {

// The flag on an effect's index that picks the track's record (input) chain.
inline constexpr int RecordChain = 0x1000000;

// Which of REAPER's two formatting calls a plug-in answers.
enum class SimFxFormat {
  Any,         // FormatParamValue for any value, GetFormattedParamValue for the current one
  CurrentOnly, // only GetFormattedParamValue
  None,        // neither: the extension formats the number itself
};

struct SimFxParam {
  std::string Name;
  std::string Ident; // what GetParamIdent answers and GetParamFromIdent finds
  double Value = 0;
  double Min = 0, Max = 1, Mid = 0.5;
  bool HasSteps = false; // GetParameterStepSizes answers false without them
  double Step = 0, SmallStep = 0, LargeStep = 0;
  bool Toggle = false;
  SimFxFormat Format = SimFxFormat::Any;
  // The plug-in's text for a value; empty: the value with up to three decimals.
  std::function<std::string(double value)> Text;
};

// What REAPER keeps of one effect outside the chain text.
struct SimFx {
  std::string Name; // the plug-in as the chain names it ("VST: Name (Maker)")
  std::string GuidText;
  ext::TGUID Guid{}; // its address is the effect's identity
  bool Installed = true;
  bool Open = false;
  std::vector<SimFxParam> Params; // a missing plug-in has none
  std::vector<std::string> Presets;
  int PresetIndex = -1;
  std::string PresetName;
  std::map<std::string, std::string, std::less<>> Config; // named config values
  int InputPins = 2, OutputPins = 2; // IO sizes; GetIOSize answers -1 when IoKnown is false
  bool IoKnown = true;
  std::map<std::pair<int, int>, std::uint64_t> Pins; // (is output, pin) -> channel mask
};

// A plug-in the simulated REAPER can add by name: the effect it makes.
struct SimFxPlugin {
  std::string Name;
  std::function<SimFx()> Make;
};
// The small catalogue AddByName looks in; tests may add plug-ins of their own (ResetSession
// restores it).
std::vector<SimFxPlugin>& SimFxCatalogue();
void ResetSimFxCatalogue();
// The effect a catalogue entry (or, for an unknown name, a missing plug-in) makes.
SimFx MakeSimFx(std::string_view name);

// One chain of a track or a take: the effects in chain order, kept in step with the block of the
// owner's text that `Text` points at.
class SimFxChain {
public:
  explicit SimFxChain(std::string_view blockKey) : fKey(blockKey) {}
  SimFxChain(const SimFxChain&) = delete;
  SimFxChain& operator=(const SimFxChain&) = delete;

  // The owner's lines that hold (or will hold) the block; set by the owner.
  SimLines* Text = nullptr;
  const std::string& Key() const { return fKey; }

  int Count();
  SimFx* At(int index);
  int IndexOf(const SimFx* fx);
  bool Enabled(int index);
  bool SetEnabled(int index, bool on);
  bool Offline(int index);
  bool SetOffline(int index, bool on);
  int LastSel();
  // Adds a new effect at `index` (the end when out of range); its index.
  int Insert(SimFx fx, int index);
  // Takes the effect out of the chain with its entry text; null when the index is out of range.
  std::unique_ptr<SimFx> Remove(int index, std::string* entry);
  void Put(std::unique_ptr<SimFx> fx, std::string entry, int index);
  // The chain's text entry of an effect (BYPASS line up to its WAK line).
  std::string Entry(int index);

private:
  struct TEntry {
    std::string Raw; // the lines from BYPASS to the next entry, as read
    SimFx* Fx = nullptr;
  };
  void Sync();
  void Write();
  std::string& EnsureBlock();

  std::string fKey;
  std::string fSynced;              // the block as last read or written
  std::uint64_t fSyncedVersion = 0; // the version of the owner's lines it was read from
  bool fHasBlock = false;
  std::string fHead, fTail;
  std::vector<TEntry> fEntries;
  std::vector<std::unique_ptr<SimFx>> fFx; // every effect of the chain, also ones just removed
};

// Where GetFocusedFX points (REAPER's own answer values).
struct SimFocusedFx {
  int Result = 0; // 0 none, 1 a track's effect, 2 a take's effect
  int Track = 0;  // 1-based, 0 the master track
  int Item = 0;   // item index + 65536 × take index
  int Fx = 0;
};

// The effect `fx` of a track's chain (16777216 + index for the record chain) or a take's chain;
// null when there is none. Tests use them to script plug-ins.
SimFx* TrackFx(ext::MediaTrack* track, int fx);
SimFx* TakeFx(ext::MediaItem_Take* take, int fx);

// The stand-in of one of REAPER's FX functions, or null.
void* FxFunction(std::string_view name);

} // namespace qev::sim
