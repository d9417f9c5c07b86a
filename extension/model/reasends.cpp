// Routings: values read and written through REAPER's send functions at every use, the track at
// the other end, and the routing's envelopes.
#include "extension/model/reasends.h"

#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"

namespace qev::ext {

TSend::TSend(TSends& owner, int index) : fOwner(owner), fIndex(index) {}

int TSend::Category() const {
  return fOwner.Category();
}

double TSend::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, ReaperApi.GetTrackSendInfo_Value(fOwner.Owner().Handle(), Category(),
                                                                fIndex, property.Key));
}

void TSend::SetInfo(const TInfoProperty& property, double value) {
  if (!ReaperApi.SetTrackSendInfo_Value(fOwner.Owner().Handle(), Category(), fIndex, property.Key,
                                        InfoAs(property.Kind, value))) {
    Beep();
  }
}

TTrack* TSend::Compound() const {
  const int category = Category();
  // Hardware outputs (category 1) have no track at the other end. Below this, a send (0) asks for
  // its destination and a receive (-1) for its source.
  if (category > 0) {
    return nullptr;
  }
  auto* track = static_cast<MediaTrack*>(
      ReaperApi.GetSetTrackSendInfo(fOwner.Owner().Handle(), category, fIndex,
                                    category == 0 ? "P_DESTTRACK" : "P_SRCTRACK", nullptr));
  return track != nullptr ? fOwner.Owner().Owner().TrackWrapper(track) : nullptr;
}

TEnvelope* TSend::GetEnvelope(std::string_view name, bool create) {
  // The name is upper-cased before the lookup, so "<volenv" and "<VOLENV" both give the key
  // "P_ENV:<VOLENV".
  const std::string key = "P_ENV:" + UpperCaseAscii(name);
  auto* handle = static_cast<TrackEnvelope*>(ReaperApi.GetSetTrackSendInfo(
      fOwner.Owner().Handle(), Category(), fIndex, key.c_str(), nullptr));
  // This must come before FindEnvelope, which takes null as REAPER's selected envelope and would
  // return one unrelated to this routing.
  if (handle == nullptr) {
    return nullptr;
  }
  TProject& project = fOwner.Owner().Owner();
  TEnvelope* found = project.FindEnvelope(handle);
  if (found != nullptr || !create) {
    return found;
  }
  // REAPER has the envelope, but no wrapper was found for it. It is made real first and then
  // searched for again; the second search can still give null.
  TEnvelopes::MakeReal(handle, name);
  return project.FindEnvelope(handle);
}

bool TSend::Delete() {
  // Wrappers keep their numbers: after deleting 1 of the routings 0, 1 and 2, wrapper 1 addresses
  // the former 2 and wrapper 2 addresses nothing.
  return ReaperApi.RemoveTrackSend(fOwner.Owner().Handle(), Category(), fIndex);
}

int TSends::Count() const {
  return ReaperApi.GetTrackNumSends(fOwner.Handle(), fCategory);
}

TSend* TSends::items(int index) {
  // Wrappers are stored in the order they were asked for, so the number is compared and not used
  // as a position: items(5) on an empty list lands at position 0.
  for (const auto& send : fItems) {
    if (send->Index() == index) {
      return send.get();
    }
  }
  fItems.push_back(std::make_unique<TSend>(*this, index));
  return fItems.back().get();
}

// The routing is made between the tracks given; the index REAPER answers is looked up in this
// list whatever its own track and category are.
TSend* TSends::AddSend(TTrack* aSource, TTrack* aDestination) {
  if (aSource == nullptr) {
    return nullptr;
  }
  // A null destination asks REAPER for a hardware output instead of a send to a track.
  const int index = ReaperApi.CreateTrackSend(
      aSource->Handle(), aDestination != nullptr ? aDestination->Handle() : nullptr);
  return index >= 0 ? items(index) : nullptr;
}

} // namespace qev::ext
