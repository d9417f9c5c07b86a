// Parameter envelopes of effects: PARMENV blocks inside an effect's entry of its chain block, so
// the chain's chunk, the project file and the envelope calls all read the same lines.
#include "sim/reaper/sim_envelopes.h"

#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_handles.h"

#include <cstdlib>

namespace qev::sim {

namespace {

// Parses the leading digits of the line's word at index 1, so "3:gain" gives 3. A missing word or
// one with no leading number gives -1. The copy into a string is needed because strtol wants a
// terminated buffer.
int ParamOfLine(std::string_view text) {
  const std::string word(ChunkLineWord(text, 1).value_or(std::string_view()));
  char* end = nullptr;
  const long param = std::strtol(word.c_str(), &end, 10);
  return end != word.c_str() ? static_cast<int>(param) : -1;
}

} // namespace

// Walks the chain block once, tracking nesting depth. Blocks are gathered for each entry before
// its FXID is known to match, and the result is returned only once the entry ends.
std::optional<SimFxEnvelopePlace>
FindFxEnvelopePlace(std::string_view lines, std::string_view chainKey, std::string_view fxGuid) {
  const std::optional<ChunkSpan> chain = FindOwnBlock(lines, chainKey);
  if (!chain || fxGuid.empty()) {
    return std::nullopt;
  }
  const std::string_view block = lines.substr(chain->Begin, chain->End - chain->Begin);
  ChunkLineReader reader(block);
  ChunkLine line;
  // The chain's own opening line raises this to 1, so depth 1 means directly inside the chain;
  // deeper lines belong to nested blocks and can't start an entry.
  int depth = 0;
  SimFxEnvelopePlace place;
  bool inEntry = false, matched = false, haveWak = false;
  int openParam = -1;
  std::size_t openAt = std::string_view::npos;
  // An entry ends at the next BYPASS line or at the chain's closing line.
  const auto matchedAt = [&](std::size_t end) {
    // Without a WAK line, a new block goes at the end of the entry.
    if (inEntry && matched && !haveWak) {
      place.InsertAt = end;
    }
    return inEntry && matched;
  };
  while (reader.Next(line)) {
    // The reader's line views point into the block, so pointer distance plus the chain's start
    // gives an offset into the caller's lines.
    const std::size_t at = chain->Begin + static_cast<std::size_t>(line.Raw.data() - block.data());
    if (depth == 1 && line.Kind == ChunkLineKind::Plain) {
      if (line.Key() == "BYPASS") {
        if (matchedAt(at)) {
          return place;
        }
        // Drops whatever the previous, unmatched entry collected.
        place = {};
        place.Style = StyleOf(line.Raw);
        inEntry = true;
        matched = haveWak = false;
      } else if (inEntry && line.Key() == "FXID") {
        matched = ChunkLineWord(line.Text, 1).value_or(std::string_view()) == fxGuid;
      } else if (inEntry && line.Key() == "WAK" && !haveWak) {
        place.InsertAt = at;
        haveWak = true;
      }
    }
    if (line.Kind == ChunkLineKind::Open) {
      if (depth == 1 && inEntry && line.Key() == "PARMENV") {
        openParam = ParamOfLine(line.Text);
        openAt = at;
      }
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close) {
      --depth;
      // Depth is already lowered here, so 1 means a direct child of the chain has closed. openAt
      // is set only for PARMENV, which leaves other child blocks out.
      if (depth == 1 && openAt != std::string_view::npos) {
        place.Blocks.emplace_back(openParam, ChunkSpan{openAt, at + line.Raw.size()});
        openAt = std::string_view::npos;
      } else if (depth == 0) {
        if (matchedAt(at)) {
          return place;
        }
        inEntry = false;
      }
    }
  }
  return std::nullopt;
}

// Chain address, GUID and parameter form the identity, so a handle survives reordering of effects.
// Track and take matter only when a new one is made.
SimEnvelope* FindFxEnvelope(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                            SimFxChain& chain, std::string_view fxGuid, int param) {
  for (const auto& envelope : handles.List) {
    if (envelope->Chain() == &chain && envelope->FxGuid() == fxGuid && envelope->Param() == param) {
      return envelope.get();
    }
  }
  handles.List.push_back(
      std::make_unique<SimEnvelope>(track, take, chain, std::string(fxGuid), param));
  return handles.List.back().get();
}

std::vector<SimEnvelope*> FxEnvelopes(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                                      SimFxChain& chain, const std::string& lines) {
  std::vector<SimEnvelope*> listed;
  const int count = chain.Count();
  for (int i = 0; i < count; ++i) {
    const std::string guid = chain.At(i)->GuidText;
    const std::optional<SimFxEnvelopePlace> place = FindFxEnvelopePlace(lines, chain.Key(), guid);
    // An effect whose entry isn't found contributes an empty list, and the loop goes on to the
    // next effect.
    for (const auto& [param, span] : place ? place->Blocks : decltype(place->Blocks)()) {
      listed.push_back(FindFxEnvelope(handles, track, take, chain, guid, param));
    }
  }
  return listed;
}

SimEnvelope::SimEnvelope(SimTrack* track, SimTake* take, SimFxChain& chain, std::string fxGuid,
                         int param)
    : SimLive(SimKind::Envelope), fTrack(track), fTake(take), fKey("PARMENV"), fChain(&chain),
      fFxGuid(std::move(fxGuid)), fParam(param) {}

// Searches by GUID on each call because the position can change. Index 1 in a track's record chain
// gives 1 + RecordChain, which GetFXEnvelopeApi takes apart again.
int SimEnvelope::FxNumber() const {
  if (fChain == nullptr) {
    return -1;
  }
  const int count = fChain->Count();
  for (int i = 0; i < count; ++i) {
    if (fChain->At(i)->GuidText == fFxGuid) {
      return fTrack != nullptr && fChain == &fTrack->RecFx ? i + RecordChain : i;
    }
  }
  return -1;
}

namespace {

using ext::MediaItem_Take;
using ext::MediaTrack;
using ext::TrackEnvelope;

// Indexes are checked before any handle is made. With create false, a handle may still be added to
// the list although null is returned.
TrackEnvelope* FxEnvelope(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                          SimFxChain& chain, int fx, int param, bool create) {
  const SimFx* effect = chain.At(fx);
  if (effect == nullptr || param < 0 || param >= static_cast<int>(effect->Params.size())) {
    return nullptr;
  }
  SimEnvelope* envelope = FindFxEnvelope(handles, track, take, chain, effect->GuidText, param);
  if (!envelope->IsReal()) {
    if (!create) {
      return nullptr;
    }
    MakeEnvelopeReal(*envelope);
  }
  // Asks again because MakeEnvelopeReal reports no result; if there is still no block, the caller
  // gets null.
  return envelope->IsReal() ? reinterpret_cast<TrackEnvelope*>(envelope) : nullptr;
}

TrackEnvelope* GetFXEnvelopeApi(MediaTrack* tr, int fx, int param, bool create) {
  SimTrack* track = AsTrack(tr);
  // Negative numbers must be refused before the mask test: -1 has all bits set and would select
  // the record chain.
  if (track == nullptr || fx < 0) {
    return nullptr;
  }
  SimFxChain& chain = (fx & RecordChain) != 0 ? track->RecFx : track->Fx;
  return FxEnvelope(track->Envelopes, track, nullptr, chain, fx & ~RecordChain, param, create);
}

TrackEnvelope* TakeFX_GetEnvelopeApi(MediaItem_Take* tk, int fx, int param, bool create) {
  SimTake* take = AsTake(tk);
  if (take == nullptr) {
    return nullptr;
  }
  // The null track keeps FxNumber from adding the record chain's offset for takes.
  return FxEnvelope(take->Envelopes, nullptr, take, take->Fx, fx, param, create);
}

} // namespace

void* FxEnvelopeFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(GetFXEnvelope, GetFXEnvelopeApi),
      QEV_SIM_FUNCTION(TakeFX_GetEnvelope, TakeFX_GetEnvelopeApi),
  };
  return FindSimFunction(table, name);
}

} // namespace qev::sim
