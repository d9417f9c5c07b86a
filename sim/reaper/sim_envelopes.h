// The simulated REAPER's automation envelopes. A track's or take's envelope is a block of its
// lines ("<VOLENV2" ... ">"): its points are the block's PT lines, its flags the ACT, VIS, ARM
// and DEFSHAPE lines, its automation items the POOLEDENVINST lines, whose points stand in the
// project's "<POOLEDENV" block of their pool. Every call reads and writes those lines, so the
// state chunk and the point and automation-item calls always agree. REAPER hands out an
// envelope it knows by name (a track's volume, say) before the track has its block; such an
// envelope is not enumerated until a chunk with content is set for it.
#pragma once

#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_project.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct SimEnvelopePoint {
  double Time = 0;
  double Value = 0;
  int Shape = 0;
  double Tension = 0;
  bool Selected = false;
};

class SimEnvelope : SimLive {
public:
  SimEnvelope(SimTrack* track, SimTake* take, std::string key);
  // An envelope of a send: it stands in the receiving track after the receive's line (number
  // `receive` among its AUXRECV lines), and belongs to the sending track.
  SimEnvelope(SimTrack& receiver, int receive, SimTrack& source, std::string key);
  // The envelope of parameter `param` of an effect (found by its FXID) in a chain of a track or
  // take: a PARMENV block inside the effect's entry.
  SimEnvelope(SimTrack* track, SimTake* take, SimFxChain& chain, std::string fxGuid, int param);
  // The track it belongs to (a send's is the sending track); null for a take's.
  SimTrack* Track() const {
    return fSource != nullptr && IsLive(fSource, SimKind::Track) ? fSource : fTrack;
  }
  int Receive() const { return fReceive; }
  SimTake* Take() const { return fTake; }
  const std::string& Key() const { return fKey; }
  SimFxChain* Chain() const { return fChain; }
  const std::string& FxGuid() const { return fFxGuid; }
  int Param() const { return fParam; }
  // The effect's number as the track's or take's calls give it (the record chain's with its
  // offset); -1 for an envelope of no effect or of one no longer in the chain.
  int FxNumber() const;
  // The name REAPER shows ("Volume", "Pan (Pre-FX)", ...).
  std::string Name() const;
  // Whether its block stands among the owner's lines (then it is enumerated).
  bool IsReal() const;

  // The block as REAPER hands it to extensions (LF line ends, ending with ">\n").
  std::string Chunk() const;
  // Replaces the block; a block without any line of its own takes the envelope out of the list.
  bool SetChunk(std::string_view chunk);

  // The points of the envelope (autoItem -1) or of an automation item, in project time.
  // (Valid until the next call.)
  const std::vector<SimEnvelopePoint>& Points(int autoItem) const;
  bool SetPoints(int autoItem, const std::vector<SimEnvelopePoint>& points);
  int CountAutomationItems() const;

private:
  SimLines& Holder() const;
  std::optional<ChunkSpan> Block() const;
  // Where a new block of this envelope goes in the holder.
  std::size_t InsertAt() const;
  ChunkLineStyle HolderStyle() const;
  std::string DefaultChunk() const;

  SimTrack* fTrack;
  SimTake* fTake;
  std::string fKey;
  int fReceive = -1;
  SimTrack* fSource = nullptr;
  // The envelope's own points as last read, with the block's raw text and where it stood.
  mutable std::vector<SimEnvelopePoint> fPoints;
  mutable std::string fPointsText;
  mutable std::size_t fPointsAt = std::string::npos;
  mutable std::vector<SimEnvelopePoint> fItemPoints;
  SimFxChain* fChain = nullptr;
  std::string fFxGuid;
  int fParam = -1;
};

// Where an effect's parameter envelopes stand in its owner's lines: each PARMENV block (with its
// parameter number) and where a new one goes, with the entry's indentation.
struct SimFxEnvelopePlace {
  std::vector<std::pair<int, ChunkSpan>> Blocks;
  std::size_t InsertAt = 0;
  ChunkLineStyle Style;
};
std::optional<SimFxEnvelopePlace>
FindFxEnvelopePlace(std::string_view lines, std::string_view chainKey, std::string_view fxGuid);
// The envelope of an effect's parameter, made on first request (not yet real).
SimEnvelope* FindFxEnvelope(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                            SimFxChain& chain, std::string_view fxGuid, int param);
// The enumerated parameter envelopes of the effects of a chain, in chain order.
std::vector<SimEnvelope*> FxEnvelopes(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                                      SimFxChain& chain, const std::string& lines);
// Writes the block of an envelope that has none yet, active and shown, as REAPER does when a
// point or item is put on it.
void MakeEnvelopeReal(SimEnvelope& envelope);
// The stand-ins of GetFXEnvelope and TakeFX_GetEnvelope, or null.
void* FxEnvelopeFunction(std::string_view name);

// The envelope of a track or take for a chunk name ("VOLENV2" or "<VOLENV2") or a shown name
// ("Volume"), made on first request; null for a name REAPER does not know.
// (A track's list holds the envelopes of its sends after its own.)
SimEnvelope* FindTrackEnvelope(SimTrack& track, std::string_view name);
SimEnvelope* FindTakeEnvelope(SimTake& take, std::string_view name);
// The envelope ("AUXVOLENV", "Send Volume", ...) of a send, made on first request.
SimEnvelope* FindSendEnvelope(SimTrack& receiver, int receive, SimTrack& source,
                              std::string_view name);
// The enumerated envelopes, in the order their blocks stand.
std::vector<SimEnvelope*> TrackEnvelopes(SimTrack& track);
std::vector<SimEnvelope*> TakeEnvelopes(SimTake& take);

// The stand-in of an envelope function (CountTrackEnvelopes, GetEnvelopePointEx, ...), or null.
void* EnvelopeFunction(std::string_view name);

} // namespace qev::sim
