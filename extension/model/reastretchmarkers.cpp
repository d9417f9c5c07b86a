// Stretch markers: the per-command list, writes through REAPER, the nearest marker, and taking
// the markers out of REAPER and back within a command.
#include "extension/model/reastretchmarkers.h"

#include "extension/host/reapersdk.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

namespace qev::ext {

namespace {

TProject& ProjectOf(const TStretchMarkers& list) {
  // Climbs from the list to its take, item, track and finally project.
  return list.Owner().Owner().Owner().Owner();
}

double StartOffset(const TTake& take) {
  return ReaperApi.GetMediaItemTakeInfo_Value(take.Handle(), "D_STARTOFFS");
}

} // namespace

TStretchMarker::TStretchMarker(TStretchMarkers& owner, double position, double slope,
                               double sourcePosition)
    : fOwner(owner) {
  Assign(position, slope, sourcePosition);
}

TStretchMarker::~TStretchMarker() {
  // Clears the project's last-used slot whatever it holds, then the list's active pointer if it is
  // this marker. The list and its owners must therefore still be alive when a marker is destroyed.
  ProjectOf(fOwner).SetLastUsedSlot(nullptr);
  fOwner.Forget(this);
}

void TStretchMarker::Assign(double position, double slope, double sourcePosition) {
  fPosition = position;
  fSlope = slope;
  fSourcePosition = sourcePosition;
}

// Searched by pointer at each call, since the number is not stored; a wrapper that is not in the
// list gives -1.
int TStretchMarker::Index() const {
  return fOwner.IndexOf(this);
}

void TStretchMarker::SetPosition(double value) {
  const TTake& take = fOwner.Owner();
  // REAPER's position is not divided by the play rate, so it is multiplied back: 3 at rate 2 is
  // written as 6. The stored value changes only when REAPER accepts the write.
  if (ReaperApi.SetTakeStretchMarker(take.Handle(), Index(), value * take.PlayRate(), nullptr) >=
      0) {
    fPosition = value;
  }
}

void TStretchMarker::SetSlope(double value) {
  if (ReaperApi.SetTakeStretchMarkerSlope(fOwner.Owner().Handle(), Index(), value)) {
    fSlope = value;
  }
}

bool TStretchMarker::Delete() {
  // The list reference and the project position (item at 10, marker at 1.5: 11.5) are taken up
  // front, because nothing of this object may be touched after Rebuild.
  TStretchMarkers& list = fOwner;
  const double position = list.Owner().Owner().Position() + fPosition;
  if (ReaperApi.DeleteTakeStretchMarkers(list.Owner().Handle(), Index(), nullptr) < 0) {
    return false;
  }
  list.SetLastDelPos(position);
  list.Rebuild(); // may free this wrapper
  return true;
}

TStretchMarkers::~TStretchMarkers() {
  while (!fItems.empty()) {
    // The marker leaves the vector before it is destroyed, because its destructor calls back into
    // this list, which must still be whole at that point.
    const std::unique_ptr<TStretchMarker> marker = std::move(fItems.back());
    fItems.pop_back();
  }
}

void TStretchMarkers::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  fHidden = false;
  MediaItem_Take* take = fOwner.Handle();
  const int n = ReaperApi.GetTakeNumStretchMarkers(take);
  const double rate = fOwner.PlayRate();
  const double offset = StartOffset(fOwner);
  std::size_t kept = 0;
  for (int i = 0; i < n; ++i) {
    double position = 0, source = 0;
    if (ReaperApi.GetTakeStretchMarker(take, i, &position, &source) < 0) {
      continue;
    }
    const double slope = ReaperApi.GetTakeStretchMarkerSlope(take, i);
    // Existing wrappers are refilled in order, so pointers to them stay valid but may stand for a
    // different marker afterwards. At rate 2 and start offset 1, a raw position of 4 with source 5
    // is stored as 2 and 2.
    if (kept < fItems.size()) {
      fItems[kept]->Assign(position / rate, slope, (source - offset) / rate);
    } else {
      fItems.push_back(std::make_unique<TStretchMarker>(*this, position / rate, slope,
                                                        (source - offset) / rate));
    }
    ++kept;
  }
  // Only the surplus at the end is freed, each taken out of the vector first as in the destructor.
  while (fItems.size() > kept) {
    const std::unique_ptr<TStretchMarker> marker = std::move(fItems.back());
    fItems.pop_back();
  }
}

void TStretchMarkers::Rebuild() {
  // Without this, a Refresh already done in the same command would keep the old list after an
  // edit.
  fStamp.Invalidate();
  Refresh();
}

int TStretchMarkers::IndexOf(const TStretchMarker* marker) const {
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].get() == marker) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TStretchMarkers::Forget(const TStretchMarker* marker) {
  if (fActive == marker) {
    fActive = nullptr;
  }
}

int TStretchMarkers::Count() {
  Refresh();
  return static_cast<int>(fItems.size());
}

TStretchMarker* TStretchMarkers::Active() const {
  // A stretch marker in the project's last-used slot wins over the one set here; any other kind of
  // object there fails the cast and is passed over.
  if (auto* marker = dynamic_cast<TStretchMarker*>(ProjectOf(*this).lastUsedSlot())) {
    return marker;
  }
  return fActive;
}

void TStretchMarkers::SetActive(TStretchMarker* marker) {
  // Emptied first, otherwise a marker left in the slot would still be returned by Active instead
  // of the new one.
  ProjectOf(*this).SetLastUsedSlot(nullptr);
  fActive = marker;
}

TStretchMarker* TStretchMarkers::items(int index) {
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TStretchMarker* TStretchMarkers::Add(double aPos) {
  const double itemPosition = fOwner.Owner().Position();
  // Index -1 asks REAPER for a new marker. The project time becomes take time and is scaled by the
  // rate: 13 with the item at 10 and rate 2 is sent as 6.
  const int index = ReaperApi.SetTakeStretchMarker(
      fOwner.Handle(), -1, (aPos - itemPosition) * fOwner.PlayRate(), nullptr);
  if (index < 0) {
    return nullptr;
  }
  // The returned index is REAPER's, so the list has to be read again before it is used. Wrappers
  // at or after that index then stand for other markers than before.
  Rebuild();
  return static_cast<std::size_t>(index) < fItems.size()
             ? fItems[static_cast<std::size_t>(index)].get()
             : nullptr;
}

TStretchMarker* TStretchMarkers::FindNearest(double pos) {
  Refresh();
  const double itemPosition = fOwner.Owner().Position();
  return NearestByPosition(fItems, pos, [itemPosition](const TStretchMarker& marker) {
    return itemPosition + marker.sourcePosition();
  });
}

void TStretchMarkers::Hide() {
  if (fHidden) {
    return;
  }
  // Must run before the deletion: the wrappers hold the only copy that Show can put back. It can
  // also clear the hidden flag, which is why that is set last.
  Refresh();
  const int count = ReaperApi.GetTakeNumStretchMarkers(fOwner.Handle());
  if (count > 0) {
    ReaperApi.DeleteTakeStretchMarkers(fOwner.Handle(), 0, &count);
  }
  fHidden = true;
}

// Only within the command of the Hide: a later command reads REAPER afresh (where the markers
// are gone) and clears the hidden state.
void TStretchMarkers::Show() {
  Refresh();
  if (!fHidden) {
    return;
  }
  const double rate = fOwner.PlayRate();
  const double offset = StartOffset(fOwner);
  for (const auto& marker : fItems) {
    // Reverses the conversion of Refresh: at rate 2 and offset 1, a stored source of 2 becomes 5
    // again.
    const double source = marker->sourcePosition() * rate + offset;
    const int index =
        ReaperApi.SetTakeStretchMarker(fOwner.Handle(), -1, marker->Position() * rate, &source);
    // The slope needs a call of its own, addressed by the index REAPER gave the new marker.
    if (index >= 0) {
      ReaperApi.SetTakeStretchMarkerSlope(fOwner.Handle(), index, marker->Slope());
    }
  }
  // Keeps a second Show from adding every marker twice.
  fHidden = false;
}

} // namespace qev::ext
