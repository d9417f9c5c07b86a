// Tracks: info values, the spoken name, visibility among the shown tracks, the item cache and
// the search for the item next to the edit cursor.
#include "extension/model/reatracks.h"

#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/ureaper.h"

#include <array>
#include <cmath>

namespace qev::ext {

namespace {

// REAPER's main-section action run after a track is selected while it is the last touched one.
constexpr int ActionAfterSelectingTouchedTrack = 40913;

// Flags of GetTrackInfo.
constexpr int TrackFlagMuted = 0x8;
constexpr int TrackFlagSoloed = 0x10;
// The bit is set when the track is hidden, so showInTCP tests for its absence.
constexpr int TrackFlagHiddenInTcp = 0x200;

} // namespace

TTrack::TTrack(TProject& owner, MediaTrack* handle, bool isMaster)
    : fOwner(owner), fHandle(handle), fIsMaster(isMaster) {
  // The cache gets the number of items through this callback, so it can ask REAPER for the current
  // count at any time.
  fItems.SetLiveCount([this] { return countItems(); });
}

TTrack::~TTrack() {
  // The project's last used slot may point to an item that ClearItems frees below, so it is
  // cleared before anything else.
  fOwner.SetLastUsedSlot(nullptr);
  if (ModelServices.ReleaseTrack) {
    ModelServices.ReleaseTrack(*this);
  }
  fSends.reset();
  fReceives.reset();
  fHardwareOuts.reset();
  fEnvelopes.reset();
  fFX.reset();
  fMFX.reset();
  ClearItems();
}

double TTrack::Info(const char* key) const {
  return ReaperApi.GetMediaTrackInfo_Value(fHandle, key);
}

void TTrack::SetInfoValue(const char* key, double value) const {
  ReaperApi.SetMediaTrackInfo_Value(fHandle, key, value);
}

double TTrack::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, Info(property.Key));
}

void TTrack::SetInfo(const TInfoProperty& property, double value) {
  SetInfoValue(property.Key, InfoAs(property.Kind, value));
}

int TTrack::TrackFlags() const {
  int flags = 0;
  // This REAPER call takes a track index or a track handle in the same integer argument, hence the
  // cast. The flags start at 0, so nothing counts as set if the call leaves them alone.
  ReaperApi.GetTrackInfo(reinterpret_cast<std::intptr_t>(fHandle), &flags);
  return flags;
}

std::string TTrack::shortName() const {
  std::array<char, 1024> buffer{};
  if (!ReaperApi.GetTrackName(fHandle, buffer.data(), 1023)) {
    return {};
  }
  // REAPER is told of 1023 bytes in a buffer of 1024, and the last byte is set to zero, so the
  // text always ends inside the buffer.
  buffer.back() = '\0';
  return TrimControl(buffer.data());
}

bool TTrack::nameIsEmpty() const {
  // The comparison ignores case and uses the 1-based number: for index 2 both "Track 3" and "track
  // 3" count as unnamed, even if the user typed it.
  const std::string text = shortName();
  // REAPER names an unnamed track "Track" and its number.
  return text.empty() || LowerCaseUtf8(text) == "track " + std::to_string(index() + 1);
}

// Builds the spoken name from the inside out: first the track's own name, then the words for its
// place in a folder. Each prefix goes in front of what is there, so a folder named Drums in the
// small state reads as small, folder, Drums.
std::string TTrack::name() const {
  if (fIsMaster) {
    return LangText("_app_master");
  }
  const int depth = folderDepth();
  // An unnamed track is spoken by its number only at depth 0. One that starts or ends a folder
  // begins with an empty text, and the folder words below speak for it.
  std::string text = !nameIsEmpty() ? shortName()
                     : depth == 0   ? std::to_string(index() + 1) + " " + LangText("_app_track")
                                    : std::string();
  const auto prefix = [&text](const std::string& word) { text = word + " " + text; };
  if (depth == 1) {
    prefix(LangText("_app_folder"));
    const int compact = folderCompact();
    if (compact == 1) {
      prefix(LangText("_app_small", g_female));
    } else if (compact == 2) {
      // The same setting makes indexVisible leave out the children of such a folder, so the word
      // spoken agrees with how tracks are counted.
      prefix(LangText(MainSetting("main", "closed_folder") ? "_app_closed" : "_app_tiny_children",
                      g_female));
    }
  } else if (depth == -1) {
    prefix(LangText("_app_end_of_folder"));
  } else if (depth <= -2) {
    // The depth is negative by the number of folders that end here, so -3 is spoken as the end of
    // 3 folders.
    prefix(LangNum("_app_end_of_n_folders", g_female, -depth));
  }
  return text;
}

void TTrack::SetName(const std::string& value) {
  // The master's spoken name is a fixed text, so a name for it is ignored without an error.
  if (fIsMaster) {
    return;
  }
  std::string copy = value;
  ReaperApi.GetSetMediaTrackInfo(fHandle, "P_NAME", copy.data());
}

TColor TTrack::Color() const {
  return RGBToNamedColor(static_cast<std::uint32_t>(TruncInfo(Info("I_CUSTOMCOLOR"))), true);
}

void TTrack::SetColor(TColor value) {
  SetInfoValue("I_CUSTOMCOLOR", NamedColorToRGB(static_cast<int>(value), true));
}

bool TTrack::firstVisibled() {
  // Searches upwards from the track just above. The master has index -2, so the loop does not run
  // and the answer is true.
  for (int i = index() - 1; i >= 0; --i) {
    TTrack* track = fOwner.tracks(i);
    if (track != nullptr && track->showInTCP()) {
      return false;
    }
  }
  return true;
}

bool TTrack::selected() const {
  return ReaperApi.IsTrackSelected(fHandle);
}

void TTrack::SetSelected(bool value) {
  ReaperApi.SetTrackSelected(fHandle, value);
  // The follow-up action runs only for selecting, not for deselecting, and only after the
  // selection has been made.
  if (value && ReaperApi.GetLastTouchedTrack() == fHandle) {
    RunMainAction(ActionAfterSelectingTouchedTrack);
  }
}

bool TTrack::muted() const {
  return (TrackFlags() & TrackFlagMuted) != 0;
}

void TTrack::SetMuted(bool value) {
  SetInfoValue("B_MUTE", value ? 1 : 0);
}

bool TTrack::showInTCP() const {
  return (TrackFlags() & TrackFlagHiddenInTcp) == 0;
}

void TTrack::SetShowInTCP(bool value) {
  SetInfoValue("B_SHOWINTCP", value ? 1 : 0);
}

int TTrack::soloed() const {
  // For the master the solo state comes from the track flags and is just 0 or 1; other tracks
  // return REAPER's solo value as it is, which can be higher than 1.
  if (fIsMaster) {
    return (TrackFlags() & TrackFlagSoloed) != 0 ? 1 : 0;
  }
  return TruncInfo(Info("I_SOLO"));
}

void TTrack::SetSoloed(int value) {
  SetInfoValue("I_SOLO", value);
}

int TTrack::folderDepth() const {
  return TruncInfo(Info("I_FOLDERDEPTH"));
}

int TTrack::folderCompact() const {
  return TruncInfo(Info("I_FOLDERCOMPACT"));
}

int TTrack::index() const {
  // REAPER numbers tracks from 1 and the model from 0, so the first track gives 0. The master's -2
  // cannot be mistaken for a place in the list or for the usual -1 of a failed search.
  return fIsMaster ? -2 : TruncInfo(Info("IP_TRACKNUMBER")) - 1;
}

// Counts the shown tracks before this one, so the result is its 0-based place among them. With the
// closed_folder setting on, tracks inside a closed folder are left out: after a closed folder with
// two children, the next track has place 1, since only the folder itself was counted.
int TTrack::indexVisible() {
  const bool cf = MainSetting("main", "closed_folder");
  int count = 0, closed = 0;
  const int total = fOwner.countTracks();
  for (int i = 0; i < total; ++i) {
    TTrack* track = fOwner.tracks(i);
    if (track == this) {
      break;
    }
    if (track == nullptr || !track->showInTCP()) {
      continue;
    }
    // The test comes before the folder state is updated, so the track that opens a closed folder
    // is still counted and only those after it are left out.
    if (closed == 0) {
      ++count;
    }
    if (!cf) {
      continue;
    }
    const int depth = track->folderDepth();
    // A folder starts the closed state only when its compact value is 2. Inside a closed folder
    // each further folder adds a level whatever its own state, since its end will lower the depth
    // as well.
    if (depth == 1 && (track->folderCompact() == 2 || closed > 0)) {
      ++closed;
    } else if (depth < 0 && closed > 0) {
      closed += depth;
    }
  }
  return count;
}

TEnvelopes& TTrack::Envelopes() {
  if (!fEnvelopes) {
    fEnvelopes = std::make_unique<TEnvelopes>(*this);
  }
  return *fEnvelopes;
}

namespace {

// Makes the list on first use and keeps it in the member passed in. The category is REAPER's own:
// 0 for sends, below 0 for receives and above 0 for hardware outputs.
TSends& SendList(std::unique_ptr<TSends>& list, TTrack& track, int category) {
  if (!list) {
    list = std::make_unique<TSends>(track, category);
  }
  return *list;
}

} // namespace

TSends& TTrack::Sends() {
  return SendList(fSends, *this, 0);
}

TSends& TTrack::Receives() {
  return SendList(fReceives, *this, -1);
}

TSends& TTrack::HardwareOuts() {
  return SendList(fHardwareOuts, *this, 1);
}

int TTrack::countEnvelopePoints() {
  int sum = 0;
  const int items = countItems();
  for (int i = 0; i < items; ++i) {
    // The sum covers the points of each item on the track as well as those of the track's own
    // envelopes; items makes a wrapper for any item that has none yet.
    if (TItem* item = this->items(i)) {
      sum += item->countEnvelopePoints();
    }
  }
  const int envelopes = Envelopes().Count();
  for (int i = 0; i < envelopes; ++i) {
    if (TEnvelope* envelope = Envelopes().items(i)) {
      sum += envelope->countPoints();
    }
  }
  return sum;
}

int TTrack::countSelectedEnvelopePoints() {
  int sum = 0;
  const int items = countItems();
  for (int i = 0; i < items; ++i) {
    if (TItem* item = this->items(i)) {
      sum += item->countSelectedEnvelopePoints();
    }
  }
  const int envelopes = Envelopes().Count();
  for (int i = 0; i < envelopes; ++i) {
    if (TEnvelope* envelope = Envelopes().items(i)) {
      sum += envelope->countSelectedPoints();
    }
  }
  return sum;
}

int TTrack::countItems() const {
  return ReaperApi.GetTrackNumMediaItems(fHandle);
}

int TTrack::FindItemIndex(MediaItem* item) {
  return fItems.PositionOf(fItems.Find(item));
}

TItem* TTrack::ItemWrapper(MediaItem* item) {
  // items passes on whatever REAPER returns, so an index with no item behind it gives null and
  // puts nothing in the cache.
  if (item == nullptr) {
    return nullptr;
  }
  // The cache is searched by REAPER's handle and not by index, so a wrapper stays with its item
  // when the order of items changes.
  return fItems.FindOrAdd(item, [&] { return std::make_unique<TItem>(*this, item); });
}

TItem* TTrack::items(int index) {
  return ItemWrapper(ReaperApi.GetTrackMediaItem(fHandle, index));
}

// Asks REAPER for the handles in order and does not use the cache, so the index is the current
// one. The result is -1 for null and for an item that is not on this track.
int TTrack::GetItemIndex(const TItem* item) const {
  if (item == nullptr) {
    return -1;
  }
  const int count = countItems();
  for (int i = 0; i < count; ++i) {
    if (ReaperApi.GetTrackMediaItem(fHandle, i) == item->Handle()) {
      return i;
    }
  }
  return -1;
}

void TTrack::ClearItems() {
  fItems.Clear();
}

TItem* TTrack::activeItem() {
  TObject* last = fOwner.lastUsedSlot();
  // The last used slot wins over the stored index, but only when the project confirms that it is
  // an item; the cast below relies on that check.
  if (fOwner.validateItem(last)) {
    return static_cast<TItem*>(last);
  }
  // The stored index may be older than the last change to the items, so it is checked against the
  // present count.
  if (fActiveItemIndex < 0 || fActiveItemIndex >= countItems()) {
    return nullptr;
  }
  return items(fActiveItemIndex);
}

void TTrack::SetActiveItem(TItem* item) {
  // Clearing the slot makes activeItem go by the index stored next. A null item stores -1, which
  // means no active item.
  fOwner.SetLastUsedSlot(nullptr);
  fActiveItemIndex = GetItemIndex(item);
}

// Finds the item whose start is nearest to the position in the given direction. If there is none
// and fallback is set, a second pass looks the other way; if that fails too, the caller gets back
// the item it came from, which may be null.
TItem* TTrack::FindAdjacentItem(TItem* fromItem, bool forward, bool fallback, double position) {
  TItem* const original = fromItem;
  for (int pass = 0; pass < 2; ++pass) {
    int best = -1;
    double bestDistance = 2147483647.0;
    const int from = fromItem != nullptr ? fromItem->index() : -1;
    const bool onFrom = fromItem != nullptr && position == fromItem->Position();
    const int count = countItems();
    for (int step = 0; step < count; ++step) {
      // Items are visited in the direction of the search and a later one must be strictly nearer,
      // so among items with the same start a forward search takes the lowest suitable index and a
      // backward search the highest.
      const int i = forward ? step : count - 1 - step;
      const double at =
          ReaperApi.GetMediaItemInfo_Value(ReaperApi.GetTrackMediaItem(fHandle, i), "D_POSITION");
      const double distance = std::fabs(at - position);
      // An item that starts exactly at the position fits both directions.
      const bool inDirection = forward ? at >= position : at <= position;
      if (!inDirection || distance >= bestDistance) {
        continue;
      }
      // Standing on the from item, only an item beyond it in the search direction counts.
      const bool beyond = forward ? i > from : i < from;
      // This lets a search step through items stacked on one start. With starts 0, 5, 5 and 9, the
      // position 5 and the second item as the from item, a forward search takes the third at
      // distance 0. With the position at 3 the from item is not under it, so the second item
      // itself can be chosen.
      if (beyond || fromItem == nullptr || !onFrom) {
        best = i;
        bestDistance = distance;
      }
    }
    if (best >= 0 && best < count) {
      return items(best);
    }
    if (!fallback) {
      break;
    }
    // The second pass has no from item, so nothing is ruled out by its index. Clearing fallback
    // makes this pass the last one.
    forward = !forward;
    fromItem = nullptr;
    fallback = false;
  }
  return original;
}

TItem* TTrack::StepItem(bool forward) {
  // The old index is kept because the line after the search overwrites it, and the test for
  // standing still needs both.
  const int before = fActiveItemIndex;
  const double cursor = fOwner.Position();
  // At the last item with the cursor on its start, the forward pass finds nothing and the backward
  // pass returns the same item, which leads to the beep below.
  TItem* result = FindAdjacentItem(activeItem(), forward, true, cursor);
  fActiveItemIndex = result != nullptr ? result->index() : -1;
  // Standing still on an item the cursor is already at: tell the user there is nothing further.
  if (!reaper::multiselectMode() && fActiveItemIndex == before && result != nullptr &&
      cursor == result->Position()) {
    Beep();
  }
  return result;
}

TItem* TTrack::nextItem() {
  return StepItem(true);
}

TItem* TTrack::prevItem() {
  return StepItem(false);
}

void TTrack::ShowMenu(const char* menu) {
  ReaperApi.ShowPopupMenu(menu, 0, 0, MainHwnd, fHandle, 0, 0);
}

void TTrack::showContextMenu() {
  ShowMenu("track_panel");
}
void TTrack::showContextMenu_area() {
  ShowMenu("track_area");
}
void TTrack::showContextMenu_input() {
  ShowMenu("track_input");
}
void TTrack::showContextMenu_routing() {
  ShowMenu("track_routing");
}

void TTrack::showContextMenu_envelope(TEnvelope* env) {
  // Without an envelope the track's handle is passed as the menu's context instead.
  ReaperApi.ShowPopupMenu("envelope", 0, 0, MainHwnd,
                          env != nullptr ? static_cast<void*>(env->Handle()) : fHandle, 0, 0);
}

bool TTrack::MoveTo(int beforeIndex, int folder) {
  // REAPER moves the selected tracks, whichever they are, so this track moves only if it is
  // selected when the call is made.
  return ReaperApi.ReorderSelectedTracks(beforeIndex, folder);
}

double TTrack::getPeakHoldDB(int channel, bool clear) {
  return ReaperApi.Track_GetPeakHoldDB(fHandle, channel, clear);
}

double TTrack::getPeakInfo(int channel) {
  return ReaperApi.Track_GetPeakInfo(fHandle, channel);
}

std::string TTrack::getStateValue(std::string_view parname, int num,
                                  std::string_view defval) const {
  // Each call reads the track's whole state chunk again; a caller that needs several values can
  // read the chunk once and search it itself.
  return reaper::GetChunkValue(GetStateChunk(), parname, num, defval);
}

std::string TTrack::GetStateChunk() const {
  return ReadStateChunk([this](char* buffer, int size) {
    return ReaperApi.GetTrackStateChunk(fHandle, buffer, size, false);
  });
}

bool TTrack::SetStateChunk(const std::string& chunk) {
  // The call comes before the write because applying a chunk can replace objects the model holds
  // handles to; it is made even if REAPER then refuses the chunk.
  ObjectsMayBeRemoved();
  return ReaperApi.SetTrackStateChunk(fHandle, chunk.c_str(), false);
}

TFXs& TTrack::FX() {
  if (!fFX) {
    // The flag tells the two chains apart: false here for the track's normal effects, true in MFX
    // for the chain that REAPER addresses as record effects.
    fFX = std::make_unique<TFXs>(*this, false);
  }
  return *fFX;
}

TFXs& TTrack::MFX() {
  if (!fMFX) {
    fMFX = std::make_unique<TFXs>(*this, true);
  }
  return *fMFX;
}

TFX* TTrack::addFxByName(const std::string& aName, bool aRecFX, int aInstantiate) {
  const int index = ReaperApi.TrackFX_AddByName(fHandle, aName.c_str(), aRecFX, aInstantiate);
  if (index < 0) {
    return nullptr;
  }
  // The index counts within the chain the effect was added to, so the wrapper must come from the
  // list chosen by the same flag.
  return (aRecFX ? MFX() : FX()).items(index);
}
} // namespace qev::ext
