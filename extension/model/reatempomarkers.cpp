// Tempo markers of a project, read from REAPER's enumeration once per command.
#include "extension/model/reatempomarkers.h"

#include "extension/model/reaprojects.h"

namespace qev::ext {

int TTempoMarker::Index() const {
  return fOwner.IndexOf(this);
}

void TTempoMarker::Write(const TTempoValues& values) {
  // The measure of -1 and the beat of -1.0 tell REAPER to place the marker by its time position.
  if (ReaperApi.SetTempoTimeSigMarker(fOwner.Owner().Handle(), Index(), values.Position, -1, -1.0,
                                      values.BPM, values.X, values.Y, values.LinearTempo)) {
    // The wrapper changes only when REAPER accepts the write. Measure and Beat keep what the last
    // Refresh read, even after the position has moved.
    fValues = values;
  }
}

void TTempoMarker::SetPosition(double value) {
  // Change copies all current values and replaces one, because REAPER's call writes the whole
  // marker; the others go back as they were last read.
  Change(&TTempoValues::Position, value);
}

void TTempoMarker::SetBPM(double value) {
  Change(&TTempoValues::BPM, value);
}

void TTempoMarker::SetX(int value) {
  Change(&TTempoValues::X, value);
}

void TTempoMarker::SetY(int value) {
  Change(&TTempoValues::Y, value);
}

void TTempoMarker::SetLinearTempo(bool value) {
  Change(&TTempoValues::LinearTempo, value);
}

bool TTempoMarker::Edit() {
  // The wrapper is not updated from the dialog here; it shows new values after a later Refresh has
  // read them.
  return ReaperApi.EditTempoTimeSigMarker(fOwner.Owner().Handle(), Index());
}

bool TTempoMarker::Delete() {
  if (!ReaperApi.DeleteTempoTimeSigMarker(fOwner.Owner().Handle(), Index())) {
    return false;
  }
  // Remove frees this very object, so only the constant result may follow.
  fOwner.Remove(this);
  return true;
}

TTempoMarkers::~TTempoMarkers() {
  while (!fItems.empty()) {
    const std::unique_ptr<TTempoMarker> dropped = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TTempoMarkers::IndexOf(const TTempoMarker* marker) const {
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].get() == marker) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TTempoMarkers::Remove(const TTempoMarker* marker) {
  const int at = IndexOf(marker);
  if (at >= 0) {
    // Holding the wrapper in a local keeps it alive until the erase is done. The later wrappers
    // move down one place, as REAPER's own indexes do.
    const std::unique_ptr<TTempoMarker> dropped = std::move(fItems[static_cast<std::size_t>(at)]);
    fItems.erase(fItems.begin() + at);
  }
}

void TTempoMarkers::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  // REAPER is asked for marker 0, 1, 2 and so on until it refuses; found is then the number of
  // markers, and wrappers from that index on are surplus.
  std::size_t found = 0;
  for (;; ++found) {
    TTempoValues values;
    if (!ReaperApi.GetTempoTimeSigMarker(fOwner.Handle(), static_cast<int>(found), &values.Position,
                                         &values.Measure, &values.Beat, &values.BPM, &values.X,
                                         &values.Y, &values.LinearTempo)) {
      break;
    }
    if (found < fItems.size()) {
      fItems[found]->Assign(values);
    } else {
      fItems.push_back(std::make_unique<TTempoMarker>(*this, values));
    }
  }
  while (fItems.size() > found) {
    const std::unique_ptr<TTempoMarker> dropped = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TTempoMarkers::Count() {
  Refresh();
  return static_cast<int>(fItems.size());
}

TTempoMarker* TTempoMarkers::items(int index) {
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TTempoMarker* TTempoMarkers::FindNearest(double pos) {
  Refresh();
  return NearestByPosition(fItems, pos, [](const TTempoMarker& m) { return m.Position(); });
}

} // namespace qev::ext
