// Envelopes, automation items and points: the handle-keyed envelope list, the cached point and
// item lists, the flags kept in the state chunk, and making an envelope REAPER names real.
#include "extension/model/reaenvelopes.h"

#include "extension/host/funcs.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/speaker.format.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace qev::ext {

namespace {

// The template search of clone starts with this distance.
constexpr double CloneFarAway = 536870911.0;

// Days since 30 December 1899, the date-time value scripts compare.
double NowAsDays() {
  // 25569 is the number of days from 30 December 1899 to 1 January 1970, so half a day after that
  // later date gives 43200 / 86400 + 25569 = 25569.5.
  const auto since = platform::Windows().GetClock().WallNow().time_since_epoch();
  return std::chrono::duration<double>(since).count() / 86400.0 + 25569.0;
}

// Two blanks in a row give an empty part between them, so "1  0" splits into "1", "" and "0" and
// the later fields keep their numbers. The loop also runs when at equals the size, so an empty
// text still gives one empty part and callers may take front() unchecked. The parts are views into
// the caller's text and must not outlive it.
std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t blank = text.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Calls visit(rest) for each line of the chunk longer than `key` + " " that starts with it (case
// sensitive), rest being the text after that blank; visit answers true to stop.
template <typename Visit>
void ForKeyLines(std::string_view chunk, std::string_view key, Visit visit) {
  std::size_t at = 0;
  while (at < chunk.size()) {
    const std::size_t feed = chunk.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? chunk.size() : feed;
    std::string_view line = chunk.substr(at, end - at);
    // Without this a line ended by "\r\n" would hand over "1\r" as its last field, and the
    // comparisons with "1" would fail.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    at = end + 1;
    // The blank right after the key keeps "VIS" from matching a longer key that begins the same
    // way, and the size test drops a line that has nothing behind the blank.
    if (line.size() > key.size() + 1 && line.starts_with(key) && line[key.size()] == ' ' &&
        visit(line.substr(key.size() + 1))) {
      return;
    }
  }
}

// Fields count from 0 after the key: in "VIS 1 0" field 0 is "1" and field 1 is "0". The first
// line with the key decides, so a field missing there gives the default even if a later line has
// it.
std::string ChunkField(std::string_view chunk, std::string_view key, int n,
                       std::string_view defaultValue) {
  std::string result(defaultValue);
  ForKeyLines(chunk, key, [&](std::string_view rest) {
    const std::vector<std::string_view> fields = SplitBlanks(rest);
    result = n >= 0 && n < static_cast<int>(fields.size())
                 ? std::string(fields[static_cast<std::size_t>(n)])
                 : std::string(defaultValue);
    return true;
  });
  return result;
}

// The whole text must be a number: "12x" and an empty text answer false. After "12x" value already
// holds 12, so use it only when the answer is true.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// ---- points

TEPoint::TEPoint(TEPoints& owner, int index, const TEPointValues& values)
    : fOwner(owner), fIndex(index), fValues(values) {}

// TEnvelopes::Active follows the project's last used slot to a point and from there to its
// envelope, so a freed point must not stay in it. The slot is emptied whatever it holds, and
// Forget then clears the list's own active point.
TEPoint::~TEPoint() {
  fOwner.Owner().Owner().GetProject().SetLastUsedSlot(nullptr);
  fOwner.Forget(this);
}

// Refresh reuses wrappers through this, so a TEPoint pointer stands for a place in the list, and
// after a refresh it may describe another of REAPER's points.
void TEPoint::Assign(int index, const TEPointValues& values) {
  fIndex = index;
  fValues = values;
}

namespace {

// Writes one field of a point (the others absent, so REAPER sorts the points again).
struct TPointWrite {
  double* Time = nullptr;
  double* Value = nullptr;
  int* Shape = nullptr;
  double* Tension = nullptr;
  bool* Selected = nullptr;
};

// The setters below change their cached field only when this answers true, so a write REAPER
// refuses leaves the cache as it was. AutoItemID is -1 for the envelope's own points and an item's
// index for the points inside that automation item.
bool WritePoint(const TEPoint& point, const TPointWrite& write) {
  return ReaperApi.SetEnvelopePointEx(point.Owner().Owner().Handle(), point.Owner().AutoItemID(),
                                      point.Index(), write.Time, write.Value, write.Shape,
                                      write.Tension, write.Selected, nullptr);
}

} // namespace

void TEPoint::SetPosition(double value) {
  // REAPER keeps the points of a take's own envelope in time scaled by the play rate, while
  // fValues.Position holds it unscaled. At rate 2 a position of 1.5 is written as 3.0, and Refresh
  // turns it back with 3.0 / 2 = 1.5.
  double time = value * fOwner.Owner().PlayRate();
  if (WritePoint(*this, {.Time = &time})) {
    fValues.Position = value;
  }
}

void TEPoint::SetValue(double value) {
  if (WritePoint(*this, {.Value = &value})) {
    fValues.Value = value;
  }
}

void TEPoint::SetTension(double value) {
  if (WritePoint(*this, {.Tension = &value})) {
    fValues.Tension = value;
  }
}

void TEPoint::SetShape(int value) {
  if (WritePoint(*this, {.Shape = &value})) {
    fValues.Shape = value;
  }
}

void TEPoint::SetSelected(bool value) {
  if (WritePoint(*this, {.Selected = &value})) {
    fValues.Selected = value;
  }
}

// The value is put into words by REAPER in the envelope's own terms. When it gives no text, the
// bare number stands in, so the result is not empty.
std::string TEPoint::valueStr() const {
  std::array<char, 1024> buffer{};
  ReaperApi.Envelope_FormatValue(fOwner.Owner().Handle(), fValues.Value, buffer.data(), 1024);
  buffer.back() = '\0';
  const std::string text = buffer.data();
  return text.empty() ? FormatFixed(fValues.Value, 2) : text;
}

std::string TEPoint::shapeStr() const {
  return EnvelopeShapeName(fValues.Shape);
}

void TEPoint::ShowContextMenu() {
  // The last argument numbers automation items from 1, with 0 for none: the envelope's own points
  // (-1) pass 0 and those of item 0 pass 1.
  ReaperApi.ShowPopupMenu("envelope_point", 0, 0, MainHwnd, fOwner.Owner().Handle(), fIndex,
                          fOwner.AutoItemID() + 1);
}

TEPoints::TEPoints(TEnvelope& owner, int autoItemId) : fOwner(owner), fAutoItemId(autoItemId) {
  // Sorting first makes the index order the time order, which Next and Prev rely on when they step
  // by index.
  ReaperApi.Envelope_SortPointsEx(owner.Handle(), autoItemId);
}

// A point's destructor calls back into this list and through the envelope to the project. Emptying
// the list here, one point at a time, lets those calls run while the list is still whole and no
// longer holds the point being freed.
TEPoints::~TEPoints() {
  while (!fItems.empty()) {
    const std::unique_ptr<TEPoint> point = std::move(fItems.back());
    fItems.pop_back();
  }
}

// Called as a point is destroyed, so that Next and Prev start afresh instead of reading a freed
// active point.
void TEPoints::Forget(const TEPoint* point) {
  if (fActive == point) {
    fActive = nullptr;
  }
}

// Asks REAPER on each call and can therefore differ from the number of cached points. Code that
// uses it as a bound for fItems takes the smaller of the two.
int TEPoints::Count() const {
  return ReaperApi.CountEnvelopePointsEx(fOwner.Handle(), fAutoItemId);
}

void TEPoints::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  const int n = Count();
  const double rate = fOwner.PlayRate();
  std::size_t kept = 0;
  for (int i = 0; i < n; ++i) {
    double time = 0, value = 0, tension = 0;
    int shape = 0;
    bool selected = false;
    // An unreadable point is skipped, so the list stays dense while each wrapper keeps REAPER's
    // number: if point 1 of 3 fails, places 0 and 1 hold the points numbered 0 and 2.
    if (!ReaperApi.GetEnvelopePointEx(fOwner.Handle(), fAutoItemId, i, &time, &value, &shape,
                                      &tension, &selected)) {
      continue;
    }
    const TEPointValues values{time / rate, value, tension, shape, selected};
    // Existing wrappers are refilled rather than replaced, so pointers handed out earlier stay
    // valid unless the list gets shorter than their place.
    if (kept < fItems.size()) {
      fItems[kept]->Assign(i, values);
    } else {
      fItems.push_back(std::make_unique<TEPoint>(*this, i, values));
    }
    ++kept;
  }
  // Each surplus wrapper leaves the list before it is freed.
  while (fItems.size() > kept) {
    const std::unique_ptr<TEPoint> point = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TEPoints::countSelected() {
  Refresh();
  return static_cast<int>(std::count_if(fItems.begin(), fItems.end(),
                                        [](const auto& point) { return point->Selected(); }));
}

void TEPoints::SetActive(TEPoint* point) {
  // With the slot emptied, TEnvelopes::Active answers from its own active envelope again and not
  // from a point used earlier.
  fOwner.Owner().GetProject().SetLastUsedSlot(nullptr);
  fActive = point;
}

// The neighbours stay within the cached points: REAPER may count more points than the cache
// holds (points added since the cache was read in this command).
TEPoint* TEPoints::Next() {
  // The refresh has to come before fActive is read: it may free the active point, which sets
  // fActive to null. The active point itself is not moved here. There is no wrap at the end: with
  // 3 points and index 2 active, 3 is clamped to 2 and the same point comes back.
  Refresh();
  const int count = std::min(Count(), static_cast<int>(fItems.size()));
  if (count <= 0) {
    return nullptr;
  }
  if (fActive == nullptr) {
    return fItems.front().get();
  }
  return fItems[static_cast<std::size_t>(std::clamp(fActive->Index() + 1, 0, count - 1))].get();
}

TEPoint* TEPoints::Prev() {
  Refresh();
  const int count = std::min(Count(), static_cast<int>(fItems.size()));
  if (count <= 0) {
    return nullptr;
  }
  // With no active point the walk backwards begins at the last one. At index 0 the clamp turns -1
  // into 0, so the first point is returned again.
  if (fActive == nullptr) {
    return fItems[static_cast<std::size_t>(count - 1)].get();
  }
  return fItems[static_cast<std::size_t>(std::clamp(fActive->Index() - 1, 0, count - 1))].get();
}

TEPoint* TEPoints::firstSelected() {
  Refresh();
  for (const auto& point : fItems) {
    if (point->Selected()) {
      return point.get();
    }
  }
  return nullptr;
}

TEPoint* TEPoints::lastSelected() {
  Refresh();
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
    if ((*it)->Selected()) {
      return it->get();
    }
  }
  return nullptr;
}

TEPoint* TEPoints::items(int index) {
  // The index is a place in the cached list, not REAPER's point number, and the two differ once a
  // point could not be read.
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TEPoint* TEPoints::add(double aPos, double aValue, int aShape, double aTension, bool aSelected) {
  if (!ReaperApi.InsertEnvelopePointEx(fOwner.Handle(), fAutoItemId, aPos, aValue, aShape, aTension,
                                       aSelected, nullptr)) {
    return nullptr;
  }
  // The cache may already count as fresh, and Refresh would then return at once without the new
  // point.
  fStamp.Invalidate();
  Refresh();
  // REAPER's call gives no index back, so the point is looked up by its position, and the first
  // match in list order is returned. Null here means that no cached point matches, not that the
  // insertion failed.
  for (const auto& point : fItems) {
    if (CompareFloat(point->Position(), aPos, 5)) {
      return point.get();
    }
  }
  return nullptr;
}

TEPoint* TEPoints::clone(double aPos) {
  Refresh();
  // A point already at this position is returned as it is, and nothing is inserted.
  for (const auto& point : fItems) {
    if (CompareFloat(point->Position(), aPos, 5)) {
      return point.get();
    }
  }
  // The pattern is the closest point before aPos. With points at 1, 4 and 6 and aPos 5 the
  // distances are 4 and 1 and the point at 6 does not count, so the one at 4 is copied. When none
  // lies before aPos the first point serves, and an empty list gives value 0 and shape 1.
  const TEPoint* pattern = fItems.empty() ? nullptr : fItems.front().get();
  double best = CloneFarAway;
  for (const auto& point : fItems) {
    if (point->Position() < aPos && aPos - point->Position() < best) {
      best = aPos - point->Position();
      pattern = point.get();
    }
  }
  if (pattern == nullptr) {
    return add(aPos, 0.0, 1, 0.0, true);
  }
  const TEPointValues values{0, pattern->Value(), pattern->Tension(), pattern->Shape(), true};
  return add(aPos, values.Value, values.Shape, values.Tension, true);
}

TEPoint* TEPoints::findNearest(double pos) {
  Refresh();
  // pos is a project time, but a take's points count from the start of its item. With the item at
  // 10 a point at 2 is compared as 12; for a track's envelope the offset is 0.
  const double offset = fOwner.sourcePosition();
  return NearestByPosition(fItems, pos,
                           [offset](const TEPoint& point) { return offset + point.Position(); });
}

// The result counts the points whose state had to change, not those now selected: with 5 points of
// which 2 are selected, selecting all gives 3 and doing it again gives 0.
int TEPoints::SetAllSelected(bool selected) {
  Refresh();
  const int count = std::min(Count(), static_cast<int>(fItems.size()));
  int written = 0;
  for (int i = 0; i < count; ++i) {
    TEPoint& point = *fItems[static_cast<std::size_t>(i)];
    if (point.Selected() != selected) {
      point.SetSelected(selected);
      ++written;
    }
  }
  return written;
}

int TEPoints::selectAll() {
  return SetAllSelected(true);
}

int TEPoints::UnselectAll() {
  return SetAllSelected(false);
}

void TEPoints::ShowContextMenu() {
  ReaperApi.ShowPopupMenu("envelope_point", 0, 0, MainHwnd, fOwner.Handle(), -1, fAutoItemId + 1);
}

// ---- automation items

TEItem::TEItem(TEItems& owner) : fOwner(owner) {}

// The item's point list is freed after this body, and its points reach the project through the
// item list and the envelope. Both must therefore outlive the item.
TEItem::~TEItem() {
  if (fOwner.Active() == this) {
    fOwner.SetActive(nullptr);
  }
}

// A point list is bound to its item's index for life, so a new index needs a new list, which frees
// the old point wrappers. With the same index the list and the pointers into it stay.
void TEItem::SetIndex(int index) {
  if (index == fIndex) {
    return;
  }
  fIndex = index;
  fPoints = std::make_unique<TEPoints>(fOwner.Owner(), index);
}

double TEItem::Info(const char* key) const {
  // The final false makes this a read, for which the 0.0 is just a filler; the setters pass true
  // and a real value.
  return ReaperApi.GetSetAutomationItemInfo(fOwner.Owner().Handle(), fIndex, key, 0.0, false);
}

double TEItem::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, Info(property.Key));
}

void TEItem::SetInfo(const TInfoProperty& property, double value) {
  ReaperApi.GetSetAutomationItemInfo(fOwner.Owner().Handle(), fIndex, property.Key,
                                     InfoAs(property.Kind, value), true);
}

std::string TEItem::Name() const {
  std::array<char, 1024> buffer{};
  if (!ReaperApi.GetSetAutomationItemInfo_String(fOwner.Owner().Handle(), fIndex, "P_POOL_NAME",
                                                 buffer.data(), false)) {
    return "noname";
  }
  buffer.back() = '\0';
  return buffer.data();
}

void TEItem::SetName(const std::string& value) {
  // REAPER's call takes a writable buffer for reading and writing alike, so the name goes in as a
  // copy.
  std::string copy = value;
  ReaperApi.GetSetAutomationItemInfo_String(fOwner.Owner().Handle(), fIndex, "P_POOL_NAME",
                                            copy.data(), true);
}

bool TEItem::Muted() const {
  // The mute state is taken from the item's line in the envelope's chunk. Field 12 counts from the
  // pool ID as field 0, and a missing line or field reads as not muted. Each call reads the whole
  // chunk, which can be long.
  return fOwner.Owner().GetPoolInstValue(poolID(), 12, "0") == "1";
}

int TEItem::poolID() const {
  return TruncInfo(Info("D_POOL_ID"));
}

double TEItem::Position() const {
  return Info("D_POSITION");
}

bool TEItem::Selected() const {
  return InfoBoolean(Info("D_UISEL"));
}

void TEItem::SetSelected(bool value) {
  ReaperApi.GetSetAutomationItemInfo(fOwner.Owner().Handle(), fIndex, "D_UISEL", value ? 1 : 0,
                                     true);
}

void TEItem::ShowContextMenu() {
  ReaperApi.ShowPopupMenu("envelope_item", 0, 0, MainHwnd, fOwner.Owner().Handle(), fIndex + 1, 0);
}

TEItems::~TEItems() {
  while (!fItems.empty()) {
    const std::unique_ptr<TEItem> item = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TEItems::Count() const {
  return ReaperApi.CountAutomationItems(fOwner.Handle());
}

void TEItems::Refresh() {
  if (!fStamp.NeedsRefresh()) {
    return;
  }
  // A negative count turned into std::size_t would be huge, and the loop at the end would then
  // keep every old wrapper instead of removing them.
  const int n = std::max(Count(), 0);
  for (int i = 0; i < n; ++i) {
    if (static_cast<std::size_t>(i) >= fItems.size()) {
      fItems.push_back(std::make_unique<TEItem>(*this));
    }
    // Wrappers go by index, and SetIndex does nothing for one that already has it, so known items
    // keep their point lists. Position, name and selection are asked of REAPER when needed and
    // have no cache to renew.
    fItems[static_cast<std::size_t>(i)]->SetIndex(i);
  }
  while (fItems.size() > static_cast<std::size_t>(n)) {
    const std::unique_ptr<TEItem> item = std::move(fItems.back());
    fItems.pop_back();
  }
}

int TEItems::CountSelected() {
  Refresh();
  return static_cast<int>(std::count_if(fItems.begin(), fItems.end(),
                                        [](const auto& item) { return item->Selected(); }));
}

TEItem* TEItems::Next() {
  Refresh();
  if (fItems.empty()) {
    return nullptr;
  }
  if (fActive == nullptr) {
    return fItems.front().get();
  }
  // Unlike the points, items end the walk with null: with 3 items and index 2 active, 3 is out of
  // range. Neither this nor Prev changes the active item, so the caller has to set it.
  const int next = fActive->Index() + 1;
  return next >= 0 && next < static_cast<int>(fItems.size())
             ? fItems[static_cast<std::size_t>(next)].get()
             : nullptr;
}

TEItem* TEItems::Prev() {
  Refresh();
  if (fItems.empty()) {
    return nullptr;
  }
  if (fActive == nullptr) {
    return fItems.back().get();
  }
  const int prev = fActive->Index() - 1;
  return prev >= 0 && prev < static_cast<int>(fItems.size())
             ? fItems[static_cast<std::size_t>(prev)].get()
             : nullptr;
}

TEItem* TEItems::items(int index) {
  Refresh();
  return fItems[CheckedListIndex(index, fItems.size())].get();
}

TEItem* TEItems::add(double aPos, double aLen, int aPoolID) {
  const int index = ReaperApi.InsertAutomationItem(fOwner.Handle(), aPoolID, aPos, aLen);
  // A failed insertion is told by an index outside REAPER's own count. The cached list is checked
  // once more after the refresh because it is what the result is taken from.
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  fStamp.Invalidate();
  Refresh();
  return static_cast<std::size_t>(index) < fItems.size()
             ? fItems[static_cast<std::size_t>(index)].get()
             : nullptr;
}

TEItem* TEItems::findNearest(double pos) {
  Refresh();
  return NearestByPosition(fItems, pos, [](const TEItem& item) { return item.Position(); });
}

int TEItems::SetAllSelected(bool selected) {
  Refresh();
  int written = 0;
  for (const auto& item : fItems) {
    // Selection is read live here, so the result counts just the items whose state differed.
    if (item->Selected() != selected) {
      item->SetSelected(selected);
      ++written;
    }
  }
  return written;
}

int TEItems::selectAll() {
  return SetAllSelected(true);
}

int TEItems::UnselectAll() {
  return SetAllSelected(false);
}

int TEItems::selectAllPoints() {
  Refresh();
  int sum = 0;
  for (const auto& item : fItems) {
    sum += item->Points().selectAll();
  }
  return sum;
}

int TEItems::UnselectAllPoints() {
  Refresh();
  int sum = 0;
  for (const auto& item : fItems) {
    sum += item->Points().UnselectAll();
  }
  return sum;
}

void TEItems::ShowContextMenu() {
  ReaperApi.ShowPopupMenu("envelope_item", 0, 0, MainHwnd, fOwner.Handle(), 0, 0);
}

// ---- envelopes

TEnvelope::TEnvelope(TEnvelopes& owner, TrackEnvelope* handle)
    : fOwner(owner), fHandle(handle), fItems(std::make_unique<TEItems>(*this)),
      fPoints(std::make_unique<TEPoints>(*this, -1)) {}

// Points reach the project through this envelope when they are freed, so both lists go while the
// envelope's members are still alive. The owning list, and its track or take, must be alive too.
TEnvelope::~TEnvelope() {
  fOwner.Forget(this);
  fPoints.reset();
  fItems.reset();
}

namespace {

// Parameter `param` of effect `fx` of a chain; null unless both name one.
TFXParam* FxParam(TFXs& chain, int fx, int param) {
  // -1 is what the callers start with, and it stands for an envelope that belongs to no effect.
  // The range checks come before items is called, so it is not asked for an effect or parameter
  // the chain lacks.
  if (fx < 0 || param < 0 || fx >= chain.Count()) {
    return nullptr;
  }
  TFX* effect = chain.items(fx);
  if (effect == nullptr || param >= effect->Params().Count()) {
    return nullptr;
  }
  return effect->Params().items(param);
}

} // namespace

// An effect's parameter is preferred as parent to the take or track it sits on. A take's envelope
// without one answers with the take, while a track's envelope is also compared with those of its
// sends before the track itself is the answer.
TObject* TEnvelope::Parent() {
  TTrack* track = fOwner.Track();
  int fx = -1, param = -1;
  if (track == nullptr) {
    TTake* take = fOwner.Take();
    if (take != nullptr) {
      ReaperApi.Envelope_GetParentTake(fHandle, &fx, &param);
      if (TFXParam* parameter = FxParam(take->FX(), fx, param)) {
        return parameter;
      }
    }
    return fOwner.Owner();
  }
  ReaperApi.Envelope_GetParentTrack(fHandle, &fx, &param);
  // The monitoring chain's effects are numbered from its offset on.
  TFXParam* parameter = fx >= TFXs::MonitoringOffset
                            ? FxParam(track->MFX(), fx - TFXs::MonitoringOffset, param)
                            : FxParam(track->FX(), fx, param);
  if (parameter != nullptr) {
    return parameter;
  }
  // A send's envelope: the send whose volume, pan or mute envelope it is (the last one wins).
  TObject* parent = track;
  TSends& sends = track->Sends();
  const int count = sends.Count();
  for (int i = 0; i < count; ++i) {
    TSend* send = sends.items(i);
    for (const std::string_view name : {"<VOLENV", "<PANENV", "<MUTEENV"}) {
      if (send->GetEnvelope(name, false) == this) {
        parent = send;
      }
    }
  }
  return parent;
}

std::string TEnvelope::Name() {
  std::array<char, 1024> buffer{};
  if (!ReaperApi.GetEnvelopeName(fHandle, buffer.data(), 1024)) {
    return "noname";
  }
  buffer.back() = '\0';
  std::string name = buffer.data();
  // The name of the track at the other end tells the sends' envelopes apart: "Volume" on a send
  // whose Compound track is called Drums becomes "Volume Drums".
  if (const auto* send = dynamic_cast<const TSend*>(Parent())) {
    if (const TTrack* other = send->Compound()) {
      name += " " + other->name();
    }
  }
  return name;
}

std::string TEnvelope::nameEnv() const {
  std::string chunk = TEnvelopes::GetEnvelopeChunk(fHandle);
  if (chunk.empty()) {
    return const_cast<TEnvelope*>(this)->Name();
  }
  if (chunk.starts_with('<')) {
    chunk.erase(0, 1);
  }
  // The whole first line is kept without its "<", including any fields after the key, because
  // Remove rebuilds the block's opening line from it.
  const std::size_t feed = chunk.find('\n');
  return feed == std::string::npos ? chunk : chunk.substr(0, feed);
}

// Only the take's own envelopes run in time scaled by its play rate. Those of a take effect's
// parameter have both numbers at 0 or above and answer false, which gives them a PlayRate of 1.0.
bool TEnvelope::UsesTakeTime() const {
  if (fOwner.Take() == nullptr) {
    return false;
  }
  int fx = -1, param = -1;
  ReaperApi.Envelope_GetParentTake(fHandle, &fx, &param);
  return fx < 0 || param < 0;
}

double TEnvelope::PlayRate() const {
  if (!UsesTakeTime()) {
    return 1.0;
  }
  return fOwner.Take()->PlayRate();
}

double TEnvelope::sourcePosition() const {
  return fOwner.Take() != nullptr ? fOwner.Take()->Owner().Position() : 0.0;
}

TEItem* TEnvelope::selectedItem() {
  fItems->Refresh();
  const int count = std::min(fItems->Count(), static_cast<int>(fItems->CachedCount()));
  for (int i = 0; i < count; ++i) {
    if (TEItem* item = fItems->items(i); item->Selected()) {
      return item;
    }
  }
  return nullptr;
}

std::string TEnvelope::GetChunkValue(std::string_view key, int n,
                                     std::string_view defaultValue) const {
  return ChunkField(TEnvelopes::GetEnvelopeChunk(fHandle), key, n, defaultValue);
}

// Read with the growing reader: an envelope with many points has a chunk far beyond any fixed
// buffer, and a cut chunk would lose the automation items' lines.
std::string TEnvelope::GetPoolInstValue(int poolID, int n, std::string_view defaultValue) const {
  const std::string chunk = TEnvelopes::GetEnvelopeChunk(fHandle);
  std::string result(defaultValue);
  ForKeyLines(chunk, "POOLEDENVINST", [&](std::string_view rest) {
    const std::vector<std::string_view> fields = SplitBlanks(rest);
    int id = 0;
    // Answering false moves on to the next line, so other pools' lines are passed over. The first
    // line with the wanted ID ends the search even when it lacks field n, and the default then
    // stands.
    if (!ParseInt(fields.front(), id) || id != poolID) {
      return false;
    }
    if (n >= 0 && n < static_cast<int>(fields.size())) {
      result = std::string(fields[static_cast<std::size_t>(n)]);
    }
    return true;
  });
  return result;
}

bool TEnvelope::ChunkVisible(const std::string& chunk) {
  return ChunkField(chunk, "VIS", 0, "0") == "1";
}

bool TEnvelope::recArmed() const {
  return GetChunkValue("ARM", 0, "0") == "1";
}

bool TEnvelope::byPass() const {
  // ACT holds the opposite of bypass. A chunk that cannot be read, or has no ACT line, gives "0"
  // and so counts as bypassed, while recArmed and Visible answer false in that case.
  return GetChunkValue("ACT", 0, "0") != "1";
}

bool TEnvelope::Visible() const {
  return GetChunkValue("VIS", 0, "0") == "1";
}

void TEnvelope::SetFlag(std::string_view key, bool on) {
  // The chunk carries the points and items as well as the flags, so it is read anew for each
  // change: writing back an older copy would undo edits made in between.
  const std::string chunk = TEnvelopes::GetEnvelopeChunk(fHandle);
  const std::string changed = reaper::SetChunkValue(chunk, key, 1, on ? "1" : "0", 1);
  ReaperApi.SetEnvelopeStateChunk(fHandle, changed.c_str(), false);
}

void TEnvelope::SetRecArmed(bool value) {
  SetFlag("ARM", value);
}

void TEnvelope::SetByPass(bool value) {
  SetFlag("ACT", !value);
}

void TEnvelope::SetVisible(bool value) {
  SetFlag("VIS", value);
}

// Callers that already hold the chunk pass it to save a second read. The time is set when the
// envelope is first seen both visible and active and then kept, and it returns to 0 once either
// ends. lastShow can thus pick the one that appeared most recently.
void TEnvelope::UpdateShowTime(const std::string& chunk) {
  const std::string read = chunk.empty() ? TEnvelopes::GetEnvelopeChunk(fHandle) : std::string();
  const std::string& text = chunk.empty() ? read : chunk;
  const bool shown = ChunkVisible(text) && ChunkField(text, "ACT", 0, "0") == "1";
  if (!shown) {
    fShowTime = 0;
  } else if (fShowTime == 0) {
    fShowTime = NowAsDays();
  }
}

int TEnvelope::countPoints() {
  int sum = fPoints->Count();
  // The envelope's own list does not include the points inside automation items, so both are added
  // up. The item list is refreshed before CachedCount is used as the bound.
  fItems->Refresh();
  for (std::size_t i = 0; i < fItems->CachedCount(); ++i) {
    sum += fItems->items(static_cast<int>(i))->Points().Count();
  }
  return sum;
}

int TEnvelope::countSelectedPoints() {
  int sum = fPoints->countSelected();
  fItems->Refresh();
  for (std::size_t i = 0; i < fItems->CachedCount(); ++i) {
    sum += fItems->items(static_cast<int>(i))->Points().countSelected();
  }
  return sum;
}

// An envelope whose chunk cannot be read is left as it is: writing a made-up chunk (its shown
// name as the block's key) would not clear it and could damage it.
void TEnvelope::Remove() {
  const std::string chunk = TEnvelopes::GetEnvelopeChunk(fHandle);
  if (chunk.empty()) {
    return;
  }
  // A block of nothing but its opening line and the closing ">" clears the envelope, as in
  // "<VOLENV2\r>".
  const std::string cleared = "<" + nameEnv() + "\r>";
  ReaperApi.SetEnvelopeStateChunk(fHandle, cleared.c_str(), false);
  ObjectsMayBeRemoved();
  // The list owns this wrapper and gives it up here, so this must stay the last step: no member
  // may be used afterwards.
  fOwner.Drop(this);
}

int TEnvelope::selectAllPoints() {
  return fPoints->selectAll() + fItems->selectAllPoints();
}

int TEnvelope::unselectAllPoints() {
  return fPoints->UnselectAll() + fItems->UnselectAllPoints();
}

void TEnvelope::Update() {
  // Invalidating forces a new read even if the points were already read in this command. The item
  // list goes first in its turn, so that points are read for the items that exist now.
  fPoints->Invalidate();
  fPoints->Refresh();
  fItems->Refresh();
  for (std::size_t i = 0; i < fItems->CachedCount(); ++i) {
    TEPoints& points = fItems->items(static_cast<int>(i))->Points();
    points.Invalidate();
    points.Refresh();
  }
}

void TEnvelope::ShowContextMenu() {
  ReaperApi.ShowPopupMenu("envelope", 0, 0, MainHwnd, fHandle, 0, 0);
}

// ---- the envelope list

namespace {

TrackEnvelope* ListedHandle(const TEnvelopes& list, int index) {
  if (list.Track() != nullptr) {
    return ReaperApi.GetTrackEnvelope(list.Track()->Handle(), index);
  }
  return list.Take() != nullptr ? ReaperApi.GetTakeEnvelope(list.Take()->Handle(), index) : nullptr;
}

} // namespace

TEnvelopes::~TEnvelopes() {
  // Envelopes call Forget on this list and find the project through it while they are freed, so
  // they must go before its members do.
  fItems.Clear();
}

TObject* TEnvelopes::Owner() const {
  return fTrack != nullptr ? static_cast<TObject*>(fTrack) : static_cast<TObject*>(fTake);
}

TProject& TEnvelopes::GetProject() const {
  // Needs a track or a take to be set. From a take the way leads over its item and that item's
  // track to the project.
  return fTrack != nullptr ? fTrack->Owner() : fTake->Owner().Owner().Owner();
}

int TEnvelopes::Count() const {
  if (fTrack != nullptr) {
    return ReaperApi.CountTrackEnvelopes(fTrack->Handle());
  }
  return fTake != nullptr ? ReaperApi.CountTakeEnvelopes(fTake->Handle()) : 0;
}

std::string TEnvelopes::GetEnvelopeChunk(TrackEnvelope* envelope) {
  // Callers take an empty result as an envelope that could not be read, and MakeReal and Remove
  // then leave it alone.
  return ReadStateChunk([envelope](char* buffer, int size) {
    return ReaperApi.GetEnvelopeStateChunk(envelope, buffer, size, false);
  });
}

// Looks only among the wrappers made so far, so null does not mean that REAPER lacks the envelope.
// A hit also costs a chunk read to bring its show time up to date.
TEnvelope* TEnvelopes::FindEnvelope(TrackEnvelope* handle) {
  TEnvelope* found = fItems.Find(handle);
  if (found != nullptr) {
    found->UpdateShowTime();
  }
  return found;
}

TEnvelope* TEnvelopes::FindListed(TrackEnvelope* handle) {
  if (TEnvelope* found = FindEnvelope(handle)) {
    return found;
  }
  // A wrapper is made only for a handle REAPER lists for this track or take at the moment, so a
  // handle from elsewhere gives null.
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (ListedHandle(*this, i) == handle) {
      return Wrapper(handle, i, {});
    }
  }
  return nullptr;
}

void TEnvelopes::Drop(TEnvelope* envelope) {
  fItems.Drop(envelope);
}

TEnvelope* TEnvelopes::Wrapper(TrackEnvelope* handle, int index, const std::string& chunk) {
  // One wrapper per handle keeps pointers steady and lets the show time survive from call to call.
  // The index is renewed each time because an envelope's place in REAPER's list can change.
  TEnvelope* wrapper = fItems.Find(handle);
  if (wrapper == nullptr) {
    wrapper = fItems.Add(std::make_unique<TEnvelope>(*this, handle));
  }
  wrapper->UpdateShowTime(chunk);
  if (index >= 0) {
    wrapper->SetIndex(index);
  }
  return wrapper;
}

TEnvelope* TEnvelopes::items(int index) {
  TrackEnvelope* handle = ListedHandle(*this, index);
  return handle != nullptr ? Wrapper(handle, index, {}) : nullptr;
}

int TEnvelopes::countVisibled() {
  int visible = 0;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    TrackEnvelope* handle = ListedHandle(*this, i);
    if (handle == nullptr) {
      continue;
    }
    // One chunk read per envelope gives both its show time and its visibility.
    const std::string chunk = GetEnvelopeChunk(handle);
    // Called for its effect alone: it records the envelope's show time and index, which lastShow
    // and the stepping methods use.
    Wrapper(handle, i, chunk);
    visible += TEnvelope::ChunkVisible(chunk) ? 1 : 0;
  }
  return visible;
}

TEnvelope* TEnvelopes::lastShow() {
  TEnvelope* latest = nullptr;
  double best = 0;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    TrackEnvelope* handle = ListedHandle(*this, i);
    if (handle == nullptr) {
      continue;
    }
    TEnvelope* envelope = Wrapper(handle, i, GetEnvelopeChunk(handle));
    // Hidden or inactive envelopes have a show time of 0 and cannot exceed the starting 0, so the
    // result is null when none is shown. Equal times go to the lower index.
    if (envelope->ShowTime() > best) {
      best = envelope->ShowTime();
      latest = envelope;
    }
  }
  return latest;
}

TEnvelope* TEnvelopes::Active() {
  // A point used last outranks the stored active envelope, and its own envelope is the answer.
  // Otherwise the first envelope becomes the active one by default and is remembered.
  if (auto* point = dynamic_cast<TEPoint*>(GetProject().lastUsedSlot())) {
    return &point->Owner().Owner();
  }
  if (fActive == nullptr && Count() > 0) {
    fActive = items(0);
  }
  return fActive;
}

void TEnvelopes::SetActive(TEnvelope* envelope) {
  GetProject().SetLastUsedSlot(nullptr);
  fActive = envelope;
  if (envelope != nullptr) {
    // Mode 2 puts REAPER's focus on the given envelope in the arrange view, and mode 1 on the
    // arrange view without one.
    ReaperApi.SetCursorContext(2, envelope->Handle());
  } else {
    ReaperApi.SetCursorContext(1, nullptr);
  }
}

void TEnvelopes::Forget(const TEnvelope* envelope) {
  if (fActive == envelope) {
    fActive = nullptr;
  }
}

TEnvelope* TEnvelopes::Next() {
  const int count = Count();
  // fActive is tested directly because Active() would make envelope 0 the active one, and the
  // first step would then skip to envelope 1.
  if (fActive == nullptr && count > 0) {
    return items(0);
  }
  if (count <= 0) {
    return nullptr;
  }
  TEnvelope* active = Active();
  int index = active != nullptr ? active->Index() + 1 : 0;
  // The list is a ring: with 3 envelopes and index 2 active, 3 becomes 0. Prev goes from 0 to 2 in
  // the same way.
  if (index >= count) {
    index = 0;
  }
  return items(index);
}

TEnvelope* TEnvelopes::Prev() {
  const int count = Count();
  if (fActive == nullptr && count > 0) {
    return items(count - 1);
  }
  if (count <= 0) {
    return nullptr;
  }
  TEnvelope* active = Active();
  int index = active != nullptr ? active->Index() - 1 : count - 1;
  if (index < 0) {
    index = count - 1;
  }
  return items(index);
}

void TEnvelopes::unselectAllPoints() {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (TEnvelope* envelope = items(i)) {
      envelope->unselectAllPoints();
    }
  }
}

void TEnvelopes::MakeReal(TrackEnvelope* envelope, std::string_view name) {
  std::string chunk = GetEnvelopeChunk(envelope);
  if (chunk.empty()) {
    return; // nothing read: writing would only damage it
  }
  // A starting point is added only to an envelope with neither automation items nor points of its
  // own; one that has either keeps its chunk unchanged.
  if (ReaperApi.CountAutomationItems(envelope) == 0 &&
      ReaperApi.CountEnvelopePointsEx(envelope, -1) == 0) {
    const std::string upper = UpperCaseAscii(name);
    // The name is matched in upper case: "Volume" contains VOL and starts at 1.0, "Pan" contains
    // neither word and starts at 0.0.
    const double value =
        upper.find("VOL") != std::string::npos || upper.find("MUTE") != std::string::npos ? 1.0
                                                                                          : 0.0;
    const std::string shape = reaper::GetChunkValue(chunk, "DEFSHAPE", 1, "");
    // The closing ">" gives way to the point line and a closing line of its own.
    while (!chunk.empty() && static_cast<unsigned char>(chunk.back()) <= 32) {
      chunk.pop_back();
    }
    if (!chunk.empty()) {
      chunk.pop_back();
    }
    chunk += "PT 0 " + FloatToStrDigits(5, value) + " " + shape + "\n\r>";
  }
  // The write takes place even when the chunk was not changed, since Find relies on it to get the
  // envelope into REAPER's list.
  ReaperApi.SetEnvelopeStateChunk(envelope, chunk.c_str(), false);
}

TEnvelope* TEnvelopes::Find(std::string_view aName) {
  const std::string name(aName);
  TrackEnvelope* handle = nullptr;
  if (fTrack != nullptr) {
    MediaTrack* track = fTrack->Handle();
    // Lookups go from the name as given to its translation, then the name in the chunk, and last
    // the P_ENV key, each tried only when the one before found nothing. With the translation, an
    // English name also works in a localised REAPER.
    handle = ReaperApi.GetTrackEnvelopeByName(track, name.c_str());
    if (handle == nullptr) {
      const char* local = ReaperApi.LocalizeString(name.c_str(), "common", 0);
      handle = ReaperApi.GetTrackEnvelopeByName(track, local != nullptr ? local : name.c_str());
    }
    if (handle == nullptr) {
      handle = ReaperApi.GetTrackEnvelopeByChunkName(track, name.c_str());
    }
    if (handle == nullptr) {
      const std::string key = "P_ENV:" + name;
      handle =
          static_cast<TrackEnvelope*>(ReaperApi.GetSetMediaTrackInfo(track, key.c_str(), nullptr));
    }
  } else if (fTake != nullptr) {
    MediaItem_Take* take = fTake->Handle();
    handle = ReaperApi.GetTakeEnvelopeByName(take, name.c_str());
    if (handle == nullptr) {
      const char* local = ReaperApi.LocalizeString(name.c_str(), "common", 0);
      handle = ReaperApi.GetTakeEnvelopeByName(take, local != nullptr ? local : name.c_str());
    }
  }
  if (handle == nullptr) {
    return nullptr;
  }
  // REAPER can return a handle by name for an envelope that its list does not hold yet. The list
  // is therefore searched, and going through items also makes or renews the wrappers on the way.
  const auto listed = [&]() -> TEnvelope* {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
      TEnvelope* envelope = items(i);
      if (envelope != nullptr && envelope->Handle() == handle) {
        return envelope;
      }
    }
    return nullptr;
  };
  if (TEnvelope* found = listed()) {
    return found;
  }
  // The handle exists but is not listed, so the envelope is made real and searched for once more.
  // Null is still possible if REAPER does not list it after that.
  MakeReal(handle, name);
  return listed();
}

} // namespace qev::ext
