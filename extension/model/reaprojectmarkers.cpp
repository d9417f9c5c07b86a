// Markers and regions of a project, read from REAPER's enumeration once per command.
#include "extension/model/reaprojectmarkers.h"

#include "extension/model/reaprojects.h"

#include <cmath>

namespace qev::ext {

// ---- one marker or region

TProjectMarker::TProjectMarker(TProjectMarkers& owner, int number, double position,
                               std::string name, TColor color)
    : fOwner(owner), fPosition(position), fName(std::move(name)), fNumber(number), fColor(color) {}

// The owner is told while this wrapper still holds its number, so an active entry is cleared
// before the object is gone. The list must therefore outlive its wrappers.
TProjectMarker::~TProjectMarker() {
  fOwner.Forget(this);
}

void TProjectMarker::Assign(int number, const std::string& name, double position, TColor color) {
  fNumber = number;
  fName = name;
  fPosition = position;
  fColor = color;
}

// The place is searched for on each call rather than stored, because Refresh and Delete can shift
// it. It does not refresh the list, and gives -1 for a wrapper the list does not hold.
int TProjectMarker::Index() const {
  return fOwner.IndexOf(this);
}

// REAPER finds the entry by number and region flag, and takes position, end and name together. A
// caller therefore passes the cached value for whatever it is not changing.
bool TProjectMarker::Write(double position, double end, const std::string& name) {
  // Always the wrapper's own project: the current tab may be another one.
  return ReaperApi.SetProjectMarker2(fOwner.Owner().Handle(), fNumber, fOwner.IsRegion(), position,
                                     end, name.c_str());
}

// The cached position follows only after REAPER accepts the write. The end is passed unchanged, so
// a region from 10 to 14 set to 12 is left 2 seconds long.
void TProjectMarker::SetPosition(double value) {
  if (Write(value, fEnd, fName)) {
    fPosition = value;
  }
}

// The placeholder exists only in the returned text. fName stays blank, so later writes of position
// or colour do not store the placeholder in the project.
std::string TProjectMarker::Name() const {
  const std::string trimmed = TrimControl(fName);
  return trimmed.empty() ? LangText("_app_noname") : fName;
}

void TProjectMarker::SetName(const std::string& value) {
  if (Write(fPosition, fEnd, value)) {
    fName = value;
  }
}

// fColor keeps the named form of the colour, while REAPER receives the converted one; Refresh
// applies the opposite conversion when it reads the marker back.
void TProjectMarker::SetColor(TColor value) {
  if (ReaperApi.SetProjectMarker3(
          fOwner.Owner().Handle(), fNumber, fOwner.IsRegion(), fPosition, fEnd, fName.c_str(),
          static_cast<int>(NamedColorToRGB(static_cast<int>(value), true)))) {
    fColor = value;
  }
}

TProjectRegion::TProjectRegion(TProjectMarkers& owner, int number, double position, double end,
                               std::string name, TColor color)
    : TProjectMarker(owner, number, position, std::move(name), color) {
  fEnd = end;
}

// This is an overload, not an override, so it must be called through a TProjectRegion. The
// four-argument Assign would leave fEnd as it was.
void TProjectRegion::Assign(int number, const std::string& name, double position, double end,
                            TColor color) {
  TProjectMarker::Assign(number, name, position, color);
  fEnd = end;
}

void TProjectRegion::SetLength(double value) {
  if (Write(fPosition, fPosition + value, fName)) {
    fEnd = fPosition + value;
  }
}

void TProjectRegion::SelectTime() {
  double start = fPosition;
  double end = fPosition + Length();
  ReaperApi.GetSet_LoopTimeRange2(fOwner.Owner().Handle(), true, false, &start, &end, true);
}

// ---- the lists

TProjectMarkers::~TProjectMarkers() {
  // Each wrapper leaves the vector before it is destroyed, because its destructor calls back into
  // Forget while this list is still being emptied.
  while (!fItems.empty()) {
    const std::unique_ptr<TProjectMarker> dropped = std::move(fItems.back());
    fItems.pop_back();
  }
}

void TProjectMarkers::Forget(const TProjectMarker* marker) {
  if (fActiveNumber >= 0 && marker->Number() == fActiveNumber) {
    fActiveNumber = -1;
  }
}

// Refreshing first lets a vanished marker's destructor reset fActiveNumber through Forget; the
// lookup afterwards then works on the current entries.
TProjectMarker* TProjectMarkers::Active() {
  if (fActiveNumber < 0) {
    return nullptr;
  }
  Refresh();
  return FindByNumber(fActiveNumber);
}

void TProjectMarkers::SetActive(TProjectMarker* value) {
  if (value == nullptr) {
    fActiveNumber = -1;
    return;
  }
  if (&value->Owner() != this || IndexOf(value) < 0) {
    throw EModelError(fRegion ? "Not a region of this list" : "Not a marker of this list");
  }
  fActiveNumber = value->Number();
}

int TProjectMarkers::IndexOf(const TProjectMarker* marker) const {
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].get() == marker) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TProjectMarker* TProjectMarkers::FindByNumber(int number) const {
  for (const auto& item : fItems) {
    if (item->Number() == number) {
      return item.get();
    }
  }
  return nullptr;
}

// Gives the lowest unused number from 1 up: with 1, 2 and 4 in the list it returns 3. It searches
// the cached entries without refreshing them.
int TProjectMarkers::GetFreeNumber() const {
  int number = 1;
  while (FindByNumber(number) != nullptr) {
    ++number;
  }
  return number;
}

// Merges REAPER's enumeration into the existing list instead of rebuilding it, so wrappers keep
// their addresses. With 1, 2, 3 cached and REAPER giving 1, 3, entry 3 moves to slot 1, the list
// becomes 1, 3, 2, and the tail beyond two kept entries is dropped.
void TProjectMarkers::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  std::size_t kept = 0;
  for (int i = 0;; ++i) {
    bool region = false;
    double position = 0;
    double end = 0;
    const char* name = nullptr;
    int number = 0;
    int color = 0;
    if (ReaperApi.EnumProjectMarkers3(fOwner.Handle(), i, &region, &position, &end, &name, &number,
                                      &color) == 0) {
      break;
    }
    // Markers and regions share one enumeration, so i counts both kinds while kept counts those of
    // this list. The current entry belongs in slot kept - 1.
    if (region != fRegion) {
      continue;
    }
    ++kept;
    const std::string text = name != nullptr ? name : "";
    const TColor named = RGBToNamedColor(static_cast<std::uint32_t>(color), true);
    TProjectMarker* found = FindByNumber(number);
    if (found == nullptr) {
      std::unique_ptr<TProjectMarker> made =
          fRegion ? std::make_unique<TProjectRegion>(*this, number, position, end, text, named)
                  : std::make_unique<TProjectMarker>(*this, number, position, text, named);
      fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(kept - 1), std::move(made));
      continue;
    }
    if (fRegion) {
      static_cast<TProjectRegion*>(found)->Assign(number, text, position, end, named);
    } else {
      found->Assign(number, text, position, named);
    }
    const auto at = static_cast<std::size_t>(IndexOf(found));
    if (at > kept - 1) {
      // Ownership is taken out before the erase; erasing the slot directly would destroy the
      // wrapper that callers may still hold.
      std::unique_ptr<TProjectMarker> moved = std::move(fItems[at]);
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(at));
      fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(kept - 1), std::move(moved));
    }
  }
  while (fItems.size() > kept) {
    const std::unique_ptr<TProjectMarker> dropped = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TProjectMarkers::Count() {
  Refresh();
  return static_cast<int>(fItems.size());
}

TProjectMarker* TProjectMarkers::items(int index) {
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TProjectMarker* TProjectMarkers::FindNearest(double pos) {
  Refresh();
  return NearestByPosition(fItems, pos, [](const TProjectMarker& m) { return m.position(); });
}

// The stamp is invalidated because the list may already count as fresh, and Refresh would then
// miss the new entry. Null is returned when REAPER refuses or assigns a number other than the one
// requested.
TProjectMarker* TProjectMarkers::AddEntry(double pos, double end, const std::string& name) {
  const int number = GetFreeNumber();
  const int given =
      ReaperApi.AddProjectMarker(fOwner.Handle(), fRegion, pos, end, name.c_str(), number);
  if (given < 0) {
    return nullptr;
  }
  fStamp.Invalidate();
  Refresh();
  return given == number ? FindByNumber(number) : nullptr;
}

TProjectMarker* TProjectMarkers::add(const std::string& name, double pos) {
  return AddEntry(pos, 0.0, name);
}

void TProjectMarkers::Delete(int index) {
  Refresh();
  const std::size_t at = CheckedListIndex(index, fItems.size());
  // The wrapper is dropped only once REAPER has deleted the entry, and the following indexes move
  // down at once without waiting for a refresh.
  if (ReaperApi.DeleteProjectMarker(fOwner.Handle(), fItems[at]->Number(), fRegion)) {
    const std::unique_ptr<TProjectMarker> dropped = std::move(fItems[at]);
    fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// The cast holds because this class passes true for the region flag, which makes Refresh create
// TProjectRegion objects.
TProjectRegion* TProjectRegions::items(int index) {
  return static_cast<TProjectRegion*>(TProjectMarkers::items(index));
}

TProjectRegion* TProjectRegions::Active() {
  return static_cast<TProjectRegion*>(TProjectMarkers::Active());
}

// Both edges of a region compete. With regions 0 to 10 and 10 to 20 and pos 10, the first matches
// by its end, then the second replaces it because its start is equally near. An empty list gives
// null.
TProjectRegion* TProjectRegions::FindNearest(double pos) {
  Refresh();
  TProjectRegion* best = nullptr;
  double bestDistance = 2147483647.0;
  bool bestIsEnd = false;
  for (const auto& item : fItems) {
    auto* region = static_cast<TProjectRegion*>(item.get());
    const double start = std::fabs(pos - region->position());
    const double end = std::fabs(pos - (region->position() + region->Length()));
    // A start beats an equally near end; between two starts or two ends the earlier one stays.
    if (start < bestDistance || (start == bestDistance && bestIsEnd)) {
      bestDistance = start;
      bestIsEnd = false;
      best = region;
    }
    if (end < bestDistance) {
      bestDistance = end;
      bestIsEnd = true;
      best = region;
    }
  }
  return best;
}

TProjectRegion* TProjectRegions::add(const std::string& name, double pos, double length) {
  return static_cast<TProjectRegion*>(AddEntry(pos, pos + length, name));
}

} // namespace qev::ext
