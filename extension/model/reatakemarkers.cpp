// Take markers: the per-command list, writes through REAPER and the nearest marker.
#include "extension/model/reatakemarkers.h"

#include "extension/host/reapersdk.h"
#include "extension/model/reaitems.h"
#include "extension/model/reatakes.h"

#include <array>

namespace qev::ext {

namespace {

// Take markers' nearest search starts with a nearer bound than the other lists'.
constexpr double TakeMarkerFarAway = 268435455.0;

} // namespace

TTakeMarker::TTakeMarker(TTakeMarkers& owner, double position, std::string name, TColor color)
    : fOwner(owner) {
  // Construction fills the fields through Assign, so a new wrapper and one reused by Refresh are
  // set in the same way.
  Assign(std::move(name), color, position);
}

// Changes only the wrapper and writes nothing to REAPER. Refresh calls it to refill a wrapper in
// place, so a pointer to it stays valid but may then describe another marker.
void TTakeMarker::Assign(std::string name, TColor color, double position) {
  fName = std::move(name);
  fColor = color;
  fPosition = position;
}

// The index is looked up in the owner's list, not stored, so it follows the wrapper's place there;
// a wrapper that is not in the list gives -1.
int TTakeMarker::Index() const {
  return fOwner.IndexOf(this);
}

void TTakeMarker::SetPosition(double value) {
  TTakeMarkers& list = fOwner;
  // REAPER keeps the marker in source time, so the value is multiplied by the rate that Refresh
  // divides by. At rate 2 a value of 3 is sent as 6 and read back as 3.
  double position = value * list.Owner().PlayRate();
  if (ReaperApi.SetTakeMarker(list.Owner().Handle(), Index(), fName.c_str(), &position, nullptr) <
      0) {
    return;
  }
  fPosition = value;
  // A moved marker can change its index in REAPER, so the whole list is read again. Nothing may
  // touch this object's members after the call.
  list.Rebuild(); // may free this wrapper
}

void TTakeMarker::SetName(const std::string& value) {
  // The null position leaves the marker where it is, so the order of indexes stands and no Rebuild
  // is needed.
  if (ReaperApi.SetTakeMarker(fOwner.Owner().Handle(), Index(), value.c_str(), nullptr, nullptr) >=
      0) {
    fName = value;
  }
}

void TTakeMarker::SetColor(TColor value) {
  int native = NamedColorToRGB(static_cast<int>(value), true);
  if (ReaperApi.SetTakeMarker(fOwner.Owner().Handle(), Index(), nullptr, nullptr, &native) >= 0) {
    // The wrapper keeps the colour as it was given, not the native value sent to REAPER.
    fColor = value;
  }
}

bool TTakeMarker::Delete() {
  TTakeMarkers& list = fOwner;
  if (!ReaperApi.DeleteTakeMarker(list.Owner().Handle(), Index())) {
    return false;
  }
  // Wrappers belong to indexes, not to markers. If the second of three markers is deleted, the
  // second wrapper now shows the former third marker and the third wrapper is freed.
  list.Rebuild(); // may free this wrapper
  return true;
}

TTakeMarkers::~TTakeMarkers() {
  while (!fItems.empty()) {
    // The wrapper leaves the vector before it is destroyed, so the list never holds one that is
    // half gone.
    const std::unique_ptr<TTakeMarker> marker = std::move(fItems.back());
    fItems.pop_back();
  }
}

void TTakeMarkers::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  MediaItem_Take* take = fOwner.Handle();
  const int n = std::max(ReaperApi.GetNumTakeMarkers(take), 0);
  const double rate = fOwner.PlayRate();
  for (int i = 0; i < n; ++i) {
    std::array<char, 1024> buffer{};
    int color = 0;
    const double position = ReaperApi.GetTakeMarker(take, i, buffer.data(), 1024, &color);
    buffer.back() = '\0';
    std::string name = TrimControl(buffer.data());
    const TColor named = RGBToNamedColor(static_cast<std::uint32_t>(color), true);
    if (static_cast<std::size_t>(i) < fItems.size()) {
      fItems[static_cast<std::size_t>(i)]->Assign(std::move(name), named, position / rate);
    } else {
      fItems.push_back(
          std::make_unique<TTakeMarker>(*this, position / rate, std::move(name), named));
    }
  }
  while (fItems.size() > static_cast<std::size_t>(n)) {
    const std::unique_ptr<TTakeMarker> marker = std::move(fItems.back());
    fItems.pop_back();
  }
}

void TTakeMarkers::Rebuild() {
  // Without this, a list already read during the current command would return early from Refresh
  // and keep the old markers.
  fStamp.Invalidate();
  Refresh();
}

// Works on the list as last read and does not call Refresh, so asking for an index cannot free the
// wrapper that asks.
int TTakeMarkers::IndexOf(const TTakeMarker* marker) const {
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].get() == marker) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TTakeMarkers::Count() {
  Refresh();
  return static_cast<int>(fItems.size());
}

TTakeMarker* TTakeMarkers::items(int index) {
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TTakeMarker* TTakeMarkers::FindNearest(double pos) {
  Refresh();
  const double base = fOwner.Owner().Position() -
                      ReaperApi.GetMediaItemTakeInfo_Value(fOwner.Handle(), "D_STARTOFFS");
  return NearestByPosition(
      fItems, pos, [base](const TTakeMarker& marker) { return base + marker.Position(); },
      TakeMarkerFarAway);
}

} // namespace qev::ext
