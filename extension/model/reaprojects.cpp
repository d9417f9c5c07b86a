// Project tabs: values, the track cache, the track walk, the active track and cursor context,
// the time selection, undo, and the grid.
#include "extension/model/reaprojects.h"

#include "extension/host/reaper_qev.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reasends.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/reatracks.h"
#include "extension/model/slots.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qev::ext {

// ---- grid

TGrid::TGrid(TProject& owner) : fOwner(owner) {
  Refresh();
}

// One REAPER call fills all three values, so the getters share a single read for as long as the
// stamp counts as fresh. The false argument selects reading.
void TGrid::Refresh() {
  if (fStamp.NeedsRefresh()) {
    fFlags =
        ReaperApi.GetSetProjectGrid(fOwner.Handle(), false, &fDivision, &fSwingMode, &fSwingAmt);
  }
}

double TGrid::Division() {
  Refresh();
  return fDivision;
}

// The null pointers tell REAPER to leave both swing values alone. The cached division is set first
// because the call takes its address; the two swing setters work the same way.
void TGrid::SetDivision(double value) {
  fDivision = value;
  fFlags = ReaperApi.GetSetProjectGrid(fOwner.Handle(), true, &fDivision, nullptr, nullptr);
}

double TGrid::SwingAmt() {
  Refresh();
  return fSwingAmt;
}

void TGrid::SetSwingAmt(double value) {
  fSwingAmt = value;
  fFlags = ReaperApi.GetSetProjectGrid(fOwner.Handle(), true, nullptr, nullptr, &fSwingAmt);
}

int TGrid::SwingMode() {
  Refresh();
  return fSwingMode;
}

void TGrid::SetSwingMode(int value) {
  fSwingMode = value;
  fFlags = ReaperApi.GetSetProjectGrid(fOwner.Handle(), true, nullptr, &fSwingMode, nullptr);
}

// Measures the time at quarter note 4 from the project start, which is a whole note and does not
// depend on the division. At a steady 120 quarter notes a minute it is 2.0 seconds.
double TGrid::Duration() const {
  return ReaperApi.TimeMap2_QNToTime(fOwner.Handle(), 4.0);
}

namespace {

// n / m rounded to a double as stored, whatever unit computes it: on the x87 unit the quotient
// would otherwise stay in extended precision, never equal a stored 1/3 and speak "0.33F".
double QuotientAsDouble(long n, long m) {
  volatile double quotient = static_cast<double>(n) / static_cast<double>(m);
  return quotient;
}

} // namespace

// Turns the division into a fraction by stepping n up while the fraction is too small and m up
// otherwise, until the quotient matches exactly. For 0.25 it passes 1/1, 1/2 and 1/3 and stops at
// "1/4". A value that no fraction within the limits equals is given as a decimal, such as "0.67F".
std::string TGrid::valueStr() {
  Refresh();
  const double d = fDivision;
  // The search takes about d steps per denominator; a division beyond what any grid uses (or
  // not a number at all) would hold the UI thread, so the steps are bounded.
  constexpr int MaxDenominator = 99999;
  constexpr long MaxSteps = 20L * MaxDenominator;
  long n = 0, m = 1, steps = 0;
  if (std::isfinite(d)) {
    do {
      if (d > QuotientAsDouble(n, m)) {
        ++n;
      } else {
        ++m;
      }
    } while (m < MaxDenominator && QuotientAsDouble(n, m) != d && ++steps < MaxSteps);
  }
  // Both limits are tested again because they tell how the loop ended: staying under them means an
  // exact match. A value that is not finite skipped the loop and goes to the decimal form.
  if (std::isfinite(d) && m < MaxDenominator && steps < MaxSteps) {
    return std::to_string(n) + "/" + std::to_string(m);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%0.2fF", d);
  return text;
}

// ---- project

TProject::TProject(ReaProject* handle, int index)
    : fHandle(handle), fIndex(index), fGrid(std::make_unique<TGrid>(*this)),
      fMarkers(std::make_unique<TProjectMarkers>(*this)),
      fRegions(std::make_unique<TProjectRegions>(*this)),
      fTempoMarkers(std::make_unique<TTempoMarkers>(*this)),
      fMasterTrack(std::make_unique<TTrack>(*this, ReaperApi.GetMasterTrack(handle), true)),
      fSlots(std::make_unique<TSlots>(*this)) {
  // The callback captures this, so it is valid only while the project stays at the same address.
  fTracks.SetLiveCount([this] { return countTracks(); });
}

// The order is spelled out instead of left to member declaration order. The master track and the
// cached tracks must go while fSlots still exists, since their destructors reach back into it.
TProject::~TProject() {
  fGrid.reset();
  fMarkers.reset();
  fRegions.reset();
  fTempoMarkers.reset();
  fMasterTrack.reset();
  ClearTracks();
  fSlots.reset(); // last: the tracks' destructors clear the last-used slot
}

// The null test covers teardown: once fSlots has been reset, a late caller gets null, and
// SetLastUsedSlot does nothing.
TObject* TProject::lastUsedSlot() {
  return fSlots ? fSlots->GetLastUsed() : nullptr;
}

void TProject::SetLastUsedSlot(const TObject* object) {
  if (fSlots) {
    fSlots->SetLastUsed(object);
  }
}

TObject* TProject::slots(int number) {
  return fSlots->GetSlot(number);
}

void TProject::SetSlots(int number, const TObject* object) {
  fSlots->SetSlot(number, object);
}

void TProject::SetIndex(int index) {
  fIndex = index;
  ResetState();
}

// Forgets the cached addresses without touching the settings themselves. The next ConfigValue call
// for each variable looks its address up again.
void TProject::ResetState() {
  for (TConfigVar* var : {&fTicks, &fAutoxfade, &fRipple, &fTimeMode, &fVZoom, &fMeasureOffset,
                          &fTransientThreshold, &fTransientSensitivity}) {
    var->Address = nullptr;
  }
}

int TProject::FindTrackIndex(MediaTrack* track) {
  return fTracks.PositionOf(fTracks.Find(track));
}

// The single way from a REAPER track handle to its cached wrapper. Null passes through as null, so
// tracks(index) gives null when REAPER has no track there. The false marks an ordinary track; the
// master has its own wrapper in fMasterTrack.
TTrack* TProject::TrackWrapper(MediaTrack* track) {
  if (track == nullptr) {
    return nullptr;
  }
  return fTracks.FindOrAdd(track, [&] { return std::make_unique<TTrack>(*this, track, false); });
}

// Item wrappers are kept by their track, so the owning track is resolved first. An item for which
// REAPER names no track gives null.
TItem* TProject::ItemWrapper(MediaItem* item) {
  if (item == nullptr) {
    return nullptr;
  }
  TTrack* track = TrackWrapper(ReaperApi.GetMediaItem_Track(item));
  return track != nullptr ? track->ItemWrapper(item) : nullptr;
}

// The ends may come in either order: 8 and 3 select 3 to 8. SayTimeSelection depends on this when
// the cursor has moved to the left of its anchor.
void TProject::SetTimeSelection(double a, double b) {
  double start = std::fmin(a, b);
  double end = std::fmax(a, b);
  ReaperApi.GetSet_LoopTimeRange2(fHandle, true, false, &start, &end, true);
}

std::string TProject::PrepareUndoDesc(std::string_view text) {
  // Dropping the last character and trimming until fewer than 100 are left ends at the first 99
  // characters, trimmed: cut there at once, since a script's text may be long and the
  // character-by-character way is quadratic.
  std::string result = TrimControl(text);
  if (Utf8Length(result) < 100) {
    return result;
  }
  // The limit counts characters, so the cut is made at the byte offset of character 99 and does
  // not split a multi-byte one. The cut can leave a space at the end, hence the second trim.
  result.erase(Utf8Offset(result, 99));
  return TrimControl(result);
}

void TProject::ClearTracks() {
  fTracks.Clear();
}

std::string TProject::Name() const {
  std::array<char, 1024> buffer{};
  ReaperApi.GetProjectName(fHandle, buffer.data(), 1024);
  // Guarantees a terminator before the buffer is read as a C string, even if REAPER filled it
  // completely.
  buffer.back() = '\0';
  const std::string name = buffer.data();
  return name.empty() ? LangText("_app_noname") : name;
}

double TProject::Position() const {
  return ReaperApi.GetCursorPositionEx(fHandle);
}

void TProject::SetPosition(double value) {
  ReaperApi.SetEditCurPos2(fHandle, value, true, false);
}

double TProject::playPosition() const {
  return ReaperApi.GetPlayPosition2Ex(fHandle);
}

void TProject::SetPlayPosition(double value) {
  // Differs from SetPosition in the last argument, which makes playback seek as well. The edit
  // cursor moves in both cases.
  ReaperApi.SetEditCurPos2(fHandle, value, true, true);
}

int TProject::playState() const {
  return ReaperApi.GetPlayStateEx(fHandle);
}

double TProject::playRate() const {
  return ReaperApi.Master_GetPlayRate(fHandle);
}

double TProject::Length() const {
  return ReaperApi.GetProjectLength(fHandle);
}

double TProject::TimeOffset() const {
  return ReaperApi.GetProjectTimeOffset(fHandle, true);
}

double TProject::Tempo() const {
  double tempo = 0;
  ReaperApi.GetProjectTimeSignature2(fHandle, &tempo, nullptr);
  return tempo;
}

// Asks REAPER directly instead of going through fGrid, so the result does not depend on the grid's
// cached stamp.
double TProject::Swing() const {
  double amount = 0;
  ReaperApi.GetSetProjectGrid(fHandle, false, nullptr, nullptr, &amount);
  return amount;
}

// With loop false this reads the time selection, otherwise the loop points. Null is passed for the
// end that is not wanted, and the result stays 0 if REAPER writes nothing.
double TProject::LoopRange(bool loop, bool end) const {
  double value = 0;
  ReaperApi.GetSet_LoopTimeRange2(fHandle, false, loop, end ? nullptr : &value,
                                  end ? &value : nullptr, false);
  return value;
}

void TProject::SetLoopRange(bool loop, bool end, double value) {
  if (loop) {
    // The loop is set one end at a time.
    ReaperApi.GetSet_LoopTimeRange2(fHandle, true, true, end ? nullptr : &value,
                                    end ? &value : nullptr, true);
    return;
  }
  // The time selection is written as a pair, so the end that is not being changed is read back
  // first. With 2 to 6 selected, setting the end to 9 writes 2 and 9.
  double start = end ? LoopRange(false, false) : value;
  double finish = end ? value : LoopRange(false, true);
  ReaperApi.GetSet_LoopTimeRange2(fHandle, true, false, &start, &finish, true);
}

double TProject::selStartPos() const {
  return LoopRange(false, false);
}
void TProject::SetSelStartPos(double value) {
  SetLoopRange(false, false, value);
}
double TProject::selEndPos() const {
  return LoopRange(false, true);
}
void TProject::SetSelEndPos(double value) {
  SetLoopRange(false, true, value);
}
double TProject::LoopStartPos() const {
  return LoopRange(true, false);
}
void TProject::SetLoopStartPos(double value) {
  SetLoopRange(true, false, value);
}
double TProject::LoopEndPos() const {
  return LoopRange(true, true);
}
void TProject::SetLoopEndPos(double value) {
  SetLoopRange(true, true, value);
}

// REAPER returns the address of its live variable, so the name lookup happens once and later reads
// still see current values. A name REAPER does not know gives 0 and is looked up again next time.
// T must match the variable's real type, because its bytes are copied unconverted.
template <typename T> T TProject::ConfigValue(TConfigVar& var) {
  if (var.Address == nullptr) {
    int size = 0;
    var.Address = ReaperApi.get_config_var(var.Name, &size);
  }
  T value{};
  if (var.Address != nullptr) {
    std::memcpy(&value, var.Address, sizeof value);
  }
  return value;
}

int TProject::ConfigInt(TConfigVar& var) {
  return ConfigValue<std::int32_t>(var);
}

double TProject::ConfigReal(TConfigVar& var) {
  return ConfigValue<double>(var);
}

int TProject::measureOffset() {
  return ConfigInt(fMeasureOffset);
}

// A positive tick count from the editor service takes precedence over the project setting. A
// service that is not installed, or one returning 0 or less, falls through to the setting.
int TProject::numTicks() {
  const int editorTicks = ModelServices.EditorTakeTicks ? ModelServices.EditorTakeTicks() : 0;
  return editorTicks > 0 ? editorTicks : ConfigInt(fTicks);
}

int TProject::VZoom() {
  return ConfigInt(fVZoom);
}
int TProject::Autoxfade() {
  return ConfigInt(fAutoxfade);
}
int TProject::RippleEdit() {
  return ConfigInt(fRipple);
}
int TProject::TimeUnit() {
  return ConfigInt(fTimeMode);
}
double TProject::Transientthreshold() {
  return ConfigReal(fTransientThreshold);
}
double TProject::Transientsensitivity() {
  return ConfigReal(fTransientSensitivity);
}

int TProject::countTracks() const {
  return ReaperApi.CountTracks(fHandle);
}

int TProject::countSelectedTracks() const {
  return ReaperApi.CountSelectedTracks2(fHandle, false);
}

int TProject::countItems() const {
  return ReaperApi.CountMediaItems(fHandle);
}

int TProject::countSelectedItems() const {
  return ReaperApi.CountSelectedMediaItems(fHandle);
}

// REAPER's return value counts markers and regions together; the separate totals are not
// requested.
int TProject::countProjectMarkers() const {
  return ReaperApi.CountProjectMarkers(fHandle, nullptr, nullptr);
}

int TProject::countTempoMarkers() const {
  return ReaperApi.CountTempoTimeSigMarkers(fHandle);
}

TTrack* TProject::tracks(int index) {
  return TrackWrapper(ReaperApi.GetTrack(fHandle, index));
}

TTrack* TProject::selectedTracks(int index) {
  return TrackWrapper(ReaperApi.GetSelectedTrack(fHandle, index));
}

TItem* TProject::items(int index) {
  return ItemWrapper(ReaperApi.GetMediaItem(fHandle, index));
}

TItem* TProject::selectedItems(int index) {
  return ItemWrapper(ReaperApi.GetSelectedMediaItem(fHandle, index));
}

// ---- active track and cursor contexts

TTrack* TProject::activeTrack() {
  // The last-used object decides first: a track itself, or the track that owns an item. Next comes
  // the remembered index, where -2 means the master and -1 means none, and finally the last
  // touched track. Validation comes before use because the slot may still hold a wrapper whose
  // REAPER object has been deleted.
  TObject* last = lastUsedSlot();
  if (validateTrack(last)) {
    return static_cast<TTrack*>(last);
  }
  if (validateItem(last)) {
    return &static_cast<TItem*>(last)->Owner();
  }
  if (fActiveTrackIndex == -2) {
    return masterTrack();
  }
  if (fActiveTrackIndex >= 0 && fActiveTrackIndex < countTracks()) {
    return tracks(fActiveTrackIndex);
  }
  return reaper::touchedTrack();
}

void TProject::SetActiveTrack(TTrack* track) {
  // The slot has to be cleared, since activeTrack prefers it and would otherwise hide the new
  // choice. The active project's slot is cleared too, as it can be a different project from this
  // one.
  SetLastUsedSlot(nullptr);
  fActiveTrackIndex = track == nullptr ? -1 : track == masterTrack() ? -2 : track->index();
  if (TProject* active = reaper::activeProject()) {
    active->SetLastUsedSlot(nullptr);
  }
}

void TProject::SetCursorContext(TCursorContext value) {
  if (value == fCursorContext) {
    return;
  }
  // Moving among positions and envelope parts keeps the last-used object.
  constexpr TCursorContext Keeping[] = {ccPosPixel,      ccPosBeat,       ccPosMeasure,
                                        ccPosGrid,       ccPosTransient,  ccEnvelopes,
                                        ccEnvelopeItems, ccEnvelopePoints};
  // Returning to the context that was current just before also keeps the last-used object, so
  // stepping out and straight back does not lose it.
  const bool keeps =
      std::find(std::begin(Keeping), std::end(Keeping), value) != std::end(Keeping) ||
      value == fPrevCursorContext;
  if (!keeps) {
    if (TProject* active = reaper::activeProject()) {
      active->SetLastUsedSlot(nullptr);
    }
  }
  // The old context must be saved before it is overwritten, because the next call compares against
  // it.
  fPrevCursorContext = fCursorContext;
  fCursorContext = value;
}

// Unlike SetCursorContext, this also moves REAPER's own focus, for tracks (0) and items (1), and
// it clears the last-used slot on every real change of context. Setting the current context again
// does nothing.
void TProject::SetRealCursorContext(TCursorContext value) {
  if (value == fCursorContext) {
    return;
  }
  fPrevCursorContext = fCursorContext;
  fCursorContext = value;
  if (value == ccTracks) {
    ReaperApi.SetCursorContext(0, nullptr);
  } else if (value == ccItems) {
    ReaperApi.SetCursorContext(1, nullptr);
  }
  if (TProject* active = reaper::activeProject()) {
    active->SetLastUsedSlot(nullptr);
  }
}

// ---- the track walk

int TProject::Depth(int index) const {
  // REAPER gives 1 for a track that opens a folder, 0 for an ordinary track, and a negative number
  // for one that closes that many folders. The track walk adds these up to follow the nesting.
  return TruncInfo(
      ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(fHandle, index), "I_FOLDERDEPTH"));
}

// The value 2 is the fully collapsed state, which the walk treats as a closed folder; the lesser
// states count as open.
int TProject::Compact(int index) const {
  return TruncInfo(
      ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(fHandle, index), "I_FOLDERCOMPACT"));
}

bool TProject::Hidden(int index) const {
  return ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(fHandle, index), "B_SHOWINTCP") == 0;
}

TTrack* TProject::firstTrack() {
  const int count = countTracks();
  for (int i = 0; i < count; ++i) {
    TTrack* track = tracks(i);
    if (track != nullptr && track->showInTCP()) {
      return track;
    }
  }
  return nullptr;
}

// Returns the next visible track, passing over the contents of closed folders when that setting is
// on; endfldr passes over an open folder as well. At the end of the list it returns the starting
// track rather than null, and lastTrack relies on that to know when to stop.
TTrack* TProject::NextTrack(TTrack* at, bool endfldr) {
  const bool cf = MainSetting("main", "closed_folder");
  const int count = countTracks();
  const auto valid = [count](int i) { return i >= 0 && i < count; };
  if (at == nullptr) {
    at = activeTrack();
  }
  const int s = at != nullptr ? at->index() : -1;
  int i = s;
  // Every round moves forward, so count rounds always end the walk.
  for (int round = 0; round <= count; ++round) {
    // Without a usable index the walk starts from the remembered track. The clamp turns -2, the
    // master, into -1, so the step after it reaches track 0.
    int cur = valid(i) ? i : fActiveTrackIndex;
    cur = std::max(cur, -1);
    if (cur + 1 >= count) {
      // Nothing follows, so the walk falls back to its start. This also covers a list whose
      // remaining tracks are hidden: the starting track is returned instead of a hidden one.
      i = s;
    } else {
      const int last = cur;
      // Level counts the folders still open during a skip. With depths 1, 0, -1, 0 and track 0
      // collapsed, the level stays 1 at track 1 and reaches 0 at track 2.
      const bool skipFolder = cf && cur >= 0 && Depth(cur) == 1 && (Compact(cur) == 2 || endfldr);
      int level = skipFolder ? 1 : 0;
      for (;;) {
        if (++cur >= count) {
          break;
        }
        const int d = Depth(cur);
        if (cf && level > 0) {
          level += d == 1 ? 1 : d < 0 ? d : 0;
        }
        // A track that closes more folders than the walk is inside of ends the skip as well;
        // waiting for exactly zero would run past the list's end and never move.
        if (level <= 0) {
          break;
        }
      }
      // The scan stops on the child that closes the folder, so one more step leaves the folder. In
      // the case above that leads from track 2 to track 3. If nothing follows, cur is out of range
      // and the walk stays at last.
      if (skipFolder) {
        ++cur;
      }
      i = valid(cur) ? cur : last;
    }
    if (i == s || !valid(i) || !Hidden(i)) {
      break;
    }
  }
  return valid(i) ? tracks(i) : at;
}

// The reverse of NextTrack. Stepping back onto a track that closes folders, it scans up to the
// track that opened them and lands there if that folder is collapsed. With depths 1, 0, -1, 0 and
// track 0 collapsed, going back from track 3 gives track 0; with the folder open it gives track 2.
TTrack* TProject::prevTrack(TTrack* at) {
  const bool cf = MainSetting("main", "closed_folder");
  const int count = countTracks();
  const auto valid = [count](int i) { return i >= 0 && i < count; };
  if (at == nullptr) {
    at = activeTrack();
  }
  const int s = at != nullptr ? at->index() : -1;
  int i = s;
  int previous = s;
  for (int round = 0; round <= count; ++round) {
    int cur = valid(i) ? i : fActiveTrackIndex;
    if (cur <= 0) {
      // At the top the walk falls back to the remembered active track.
      i = fActiveTrackIndex;
    } else {
      --cur;
      int level = 0;
      if (cf && valid(cur) && Depth(cur) < 0) {
        level = Depth(cur);
      }
      // The direct neighbour is remembered because it is the answer whenever the scan finds an
      // open folder or runs past the top of the list.
      const int start = cur;
      while (level < 0) {
        if (--cur < 0) {
          break;
        }
        const int d = Depth(cur);
        if (cf) {
          level += d == 1 ? 1 : d < 0 ? d : 0;
        }
      }
      if (cf) {
        if (cur < 0) {
          cur = start;
        }
        if (Depth(cur) == 1 && Compact(cur) != 2) {
          cur = start;
        }
      }
      if (!valid(cur)) {
        cur = start;
      }
      i = valid(cur) ? cur : -1;
    }
    // The fallback to a hidden remembered track would otherwise come round again and again.
    if (i == s || !valid(i) || !Hidden(i) || (round > 0 && i == previous)) {
      break;
    }
    previous = i;
  }
  // If the walk ends on no valid index, the caller gets back the track it started from, which is
  // null only when there was no active track either.
  return valid(i) ? tracks(i) : at;
}

// Repeats NextTrack until it returns the same track, so closed folders and hidden tracks are
// treated exactly as in normal walking. The round limit ends the search even if the walk does not
// settle.
TTrack* TProject::lastTrack() {
  TTrack* t = firstTrack();
  if (t == nullptr) {
    return nullptr;
  }
  for (int round = 0; round <= countTracks(); ++round) {
    TTrack* p = t;
    t = NextTrack(p, false);
    if (t == nullptr || t == p) {
      return t;
    }
  }
  return t;
}

int TProject::countVisibleTracks() {
  const bool cf = MainSetting("main", "closed_folder");
  const int count = countTracks();
  int n = 0, level = 0;
  for (int k = 0; k < count; ++k) {
    TTrack* track = tracks(k);
    if (track == nullptr) {
      continue;
    }
    // The track is counted before its own depth is applied, so a collapsed folder counts while its
    // children do not. Depths 1, 0, -1, 0 with track 0 collapsed give 2: the folder and the last
    // track.
    if (level == 0 && track->showInTCP()) {
      ++n;
    }
    if (!cf) {
      continue;
    }
    const int depth = track->folderDepth();
    if (depth == 1 && (track->folderCompact() == 2 || level > 0)) {
      ++level;
    } else if (level > 0 && depth < 0) {
      level += depth;
    }
  }
  return n;
}

// ---- validation

bool TProject::validateTrack(const TObject* track) const {
  // The cast turns null or an object of another type into null, so a caller can pass whatever the
  // slot holds. The wrapper itself must still be alive; what REAPER checks is whether its handle
  // still names a track of this project.
  const auto* t = dynamic_cast<const TTrack*>(track);
  return t != nullptr && ReaperApi.ValidatePtr2(fHandle, t->Handle(), "MediaTrack*");
}

bool TProject::validateItem(const TObject* item) const {
  const auto* i = dynamic_cast<const TItem*>(item);
  return i != nullptr && ReaperApi.ValidatePtr2(fHandle, i->Handle(), "MediaItem*");
}

bool TProject::validateTake(const TTake* take) const {
  return take != nullptr && ReaperApi.ValidatePtr2(fHandle, take->Handle(), "MediaItem_Take*");
}

bool TProject::validateEnvelope(const TEnvelope* envelope) const {
  return envelope != nullptr &&
         ReaperApi.ValidatePtr2(fHandle, envelope->Handle(), "TrackEnvelope*");
}

// ---- envelopes

TEnvelope* TProject::FindEnvelope(TrackEnvelope* envelope) {
  // Null stands for the envelope currently selected in this project.
  if (envelope == nullptr) {
    envelope = ReaperApi.GetSelectedEnvelope(fHandle);
  }
  if (envelope == nullptr) {
    return nullptr;
  }
  MediaItem_Take* take = ReaperApi.Envelope_GetParentTake(envelope, nullptr, nullptr);
  if (take != nullptr && ReaperApi.ValidatePtr(take, "MediaItem_Take*")) {
    TItem* item = ItemWrapper(ReaperApi.GetMediaItemTake_Item(take));
    // The search covers the envelopes of the item's active take, not those of its other takes.
    TTake* active = item != nullptr ? item->activeTake() : nullptr;
    return active != nullptr ? active->Envelopes().FindListed(envelope) : nullptr;
  }
  MediaTrack* track = ReaperApi.Envelope_GetParentTrack(envelope, nullptr, nullptr);
  if (track == nullptr || !ReaperApi.ValidatePtr(track, "MediaTrack*")) {
    return nullptr;
  }
  // The master must be told apart here, since TrackWrapper would otherwise make a second, ordinary
  // wrapper for it in the track cache.
  TTrack* wrapper =
      track == ReaperApi.GetMasterTrack(fHandle) ? masterTrack() : TrackWrapper(track);
  return wrapper != nullptr ? wrapper->Envelopes().FindListed(envelope) : nullptr;
}

TSend* TProject::CreateSend(TTrack* aSRCTrack, TTrack* aDSTTrack) {
  if (aSRCTrack == nullptr) {
    return nullptr;
  }
  // Without a destination track, null asks REAPER for a hardware output send. A negative index
  // means that no send was made.
  const int index = ReaperApi.CreateTrackSend(aSRCTrack->Handle(),
                                              aDSTTrack != nullptr ? aDSTTrack->Handle() : nullptr);
  return index >= 0 && index < aSRCTrack->Sends().Count() ? aSRCTrack->Sends().items(index)
                                                          : nullptr;
}

TEnvelope* TProject::selectedEnvelope() {
  // A last-used envelope point decides first, and two steps up its owners lead to the envelope.
  // Otherwise a null from REAPER's track query makes FindEnvelope ask for the general selection,
  // which can also be a take's envelope.
  if (auto* point = dynamic_cast<TEPoint*>(lastUsedSlot())) {
    return &point->Owner().Owner();
  }
  return FindEnvelope(ReaperApi.GetSelectedTrackEnvelope(fHandle));
}

// The master is added separately, because REAPER's track indexes do not include it.
int TProject::countEnvelopePoints() {
  int sum = masterTrack() != nullptr ? masterTrack()->countEnvelopePoints() : 0;
  const int count = countTracks();
  for (int i = 0; i < count; ++i) {
    if (TTrack* track = tracks(i)) {
      sum += track->countEnvelopePoints();
    }
  }
  return sum;
}

int TProject::countSelectedEnvelopePoints() {
  int sum = masterTrack() != nullptr ? masterTrack()->countSelectedEnvelopePoints() : 0;
  const int count = countTracks();
  for (int i = 0; i < count; ++i) {
    if (TTrack* track = tracks(i)) {
      sum += track->countSelectedEnvelopePoints();
    }
  }
  return sum;
}

namespace {

// Calls visit(list) for the envelope list of every take of every item of the project.
template <typename Visit> void ForEveryTakeEnvelopes(TProject& project, Visit visit) {
  // A null item counts as having no takes, and null takes are passed over, so visit receives a
  // real list.
  const int items = project.countItems();
  for (int i = 0; i < items; ++i) {
    TItem* item = project.items(i);
    const int takes = item != nullptr ? item->countTakes() : 0;
    for (int k = 0; k < takes; ++k) {
      if (TTake* take = item->takes(k)) {
        visit(take->Envelopes());
      }
    }
  }
}

void UnselectAutomationItems(TEnvelopes& list) {
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    if (TEnvelope* envelope = list.items(i)) {
      envelope->Items().UnselectAll();
    }
  }
}

} // namespace

void TProject::unselectAllAutomationItems() {
  const int count = countTracks();
  for (int i = 0; i < count; ++i) {
    if (TTrack* track = tracks(i)) {
      UnselectAutomationItems(track->Envelopes());
    }
  }
  // Take envelopes belong to takes rather than tracks, so they need a second pass through the
  // items.
  ForEveryTakeEnvelopes(*this, UnselectAutomationItems);
}

void TProject::unselectAllAutomationPoints() {
  if (masterTrack() != nullptr) {
    masterTrack()->Envelopes().unselectAllPoints();
  }
  const int count = countTracks();
  for (int i = 0; i < count; ++i) {
    if (TTrack* track = tracks(i)) {
      track->Envelopes().unselectAllPoints();
    }
  }
  ForEveryTakeEnvelopes(*this, [](TEnvelopes& list) { list.unselectAllPoints(); });
}

// ---- commands, time selection and undo

void TProject::Play(unsigned titchhikingAfter) {
  if (titchhikingAfter == 0) {
    ReaperApi.OnPlayButton();
    return;
  }
  if (ModelServices.PlayAlong) {
    // The delay is given in milliseconds and becomes a project time: 1500 with the cursor at 10
    // passes 11.5. Without an installed service a delayed start does nothing.
    ModelServices.PlayAlong(ReaperApi.GetCursorPosition() + titchhikingAfter / 1000.0);
  }
}

void TProject::Stop() {
  ReaperApi.OnStopButtonEx(fHandle);
}

void TProject::Pause() {
  ReaperApi.OnPauseButtonEx(fHandle);
}

void TProject::showContextMenu_ruler() {
  ReaperApi.ShowPopupMenu("ruler", 0, 0, MainHwnd, nullptr, 0, 0);
}

// Call this before the cursor moves, and SayTimeSelection after. A negative anchor means none is
// set, so repeated moves keep extending from the first position instead of starting again.
void TProject::beforeSayTimeSelection() {
  if (fSelectionAnchor < 0) {
    fSelectionAnchor = Position();
  }
}

bool TProject::SayTimeSelection(bool setnewsel) {
  const bool shift = ModelServices.ShiftPressed && ModelServices.ShiftPressed();
  // A new selection needs both Shift and an anchor. If either is missing, the anchor is dropped so
  // that the next run starts from its own position, and false reports that nothing was announced.
  if (setnewsel && (!shift || fSelectionAnchor < 0)) {
    fSelectionAnchor = -1.0;
    return false;
  }
  double e = 0;
  if (setnewsel) {
    e = Position();
    SetTimeSelection(fSelectionAnchor, e);
  } else {
    // Without setnewsel the existing selection is read, and its start is stored in the anchor.
    ReaperApi.GetSet_LoopTimeRange2(fHandle, false, false, &fSelectionAnchor, &e, true);
  }
  if (ModelServices.SayTimeSelection) {
    // The service gets the length first and then the start. With the anchor at 4 and the cursor at
    // 3 it receives 1 and 3.
    ModelServices.SayTimeSelection(std::fabs(e - fSelectionAnchor), std::fmin(e, fSelectionAnchor));
  }
  return true;
}

void TProject::Undo_beginBlock() {
  ReaperApi.Undo_BeginBlock2(fHandle);
}

// A null from REAPER, which means there is nothing to redo, becomes an empty string; canUndo does
// the same.
std::string TProject::canRedo() const {
  const char* text = ReaperApi.Undo_CanRedo2(fHandle);
  return text != nullptr ? TrimControl(text) : std::string();
}

std::string TProject::canUndo() const {
  const char* text = ReaperApi.Undo_CanUndo2(fHandle);
  return text != nullptr ? TrimControl(text) : std::string();
}

int TProject::doRedo() {
  ObjectsMayBeRemoved();
  return ReaperApi.Undo_DoRedo2(fHandle);
}

// The notice goes out before the state changes, because undoing can remove tracks, items or takes
// that wrappers still refer to. Redo follows the same order.
int TProject::doUndo() {
  ObjectsMayBeRemoved();
  return ReaperApi.Undo_DoUndo2(fHandle);
}

void TProject::Undo_onStateChange(std::string_view desc) {
  // The prepared text is a temporary that lives until the end of this statement, long enough for
  // the call to read it.
  ReaperApi.Undo_OnStateChange2(fHandle, PrepareUndoDesc(desc).c_str());
}

void TProject::Undo_onStateChangeEx(std::string_view desc, int whichStates, int trackparm) {
  ReaperApi.Undo_OnStateChangeEx2(fHandle, PrepareUndoDesc(desc).c_str(), whichStates, trackparm);
}

void TProject::Undo_onStateChange_Item(std::string_view desc, TItem* item) {
  ReaperApi.Undo_OnStateChange_Item(fHandle, PrepareUndoDesc(desc).c_str(),
                                    item != nullptr ? item->Handle() : nullptr);
}

// Closes the block opened by Undo_beginBlock. Unlike the state change methods, desc is a language
// key without its "_app_" prefix, and the translated text is what gets trimmed and shortened.
void TProject::Undo_endBlock(std::string_view desc, int flags) {
  const std::string text = PrepareUndoDesc(LangText("_app_" + std::string(desc)));
  ReaperApi.Undo_EndBlock2(fHandle, text.c_str(), flags);
}

TFX* TProject::focusedFX() {
  int trackNumber = 0, itemNumber = 0, fxNumber = 0;
  const int result = ReaperApi.GetFocusedFX(&trackNumber, &itemNumber, &fxNumber);
  try {
    if (result == 1) {
      // REAPER numbers tracks from 1 here and uses 0 for the master, while tracks() counts from 0,
      // so 3 means tracks(2).
      TTrack* track = trackNumber > 0 ? tracks(trackNumber - 1) : masterTrack();
      return track != nullptr ? track->FX().items(fxNumber) : nullptr;
    }
    if (result != 2 || trackNumber <= 0) {
      return nullptr;
    }
    TTrack* track = tracks(trackNumber - 1);
    TItem* item = track != nullptr ? track->items(itemNumber & 0xFFFF) : nullptr;
    TTake* take = item != nullptr ? item->takes((itemNumber >> 16) & 0xFFFF) : nullptr;
    return take != nullptr ? take->FX().items(fxNumber) : nullptr;
  } catch (const std::exception&) {
    return nullptr; // a number REAPER gave that no longer names a track, item or take
  }
}

} // namespace qev::ext
