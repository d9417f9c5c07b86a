// Items: info values with their reading rules, selection, and the take cache.
#include "extension/model/reaitems.h"

#include "extension/host/reaper_qev.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

namespace qev::ext {

// The cache is given a callback rather than a number, so the take count it gets is REAPER's at the
// moment of asking.
TItem::TItem(TTrack& owner, MediaItem* handle) : fOwner(owner), fHandle(handle) {
  fTakes.SetLiveCount([this] { return countTakes(); });
}

// Takes are freed explicitly while the item is still whole, because every one was built with a
// reference to it. The REAPER item itself is left alone.
TItem::~TItem() {
  fOwner.Owner().SetLastUsedSlot(nullptr);
  ClearTakes();
}

double TItem::Info(const char* key) const {
  return ReaperApi.GetMediaItemInfo_Value(fHandle, key);
}

void TItem::SetInfoValue(const char* key, double value) const {
  ReaperApi.SetMediaItemInfo_Value(fHandle, key, value);
}

// The row's kind decides the conversion of REAPER's double, and SetInfo applies the same one
// before writing, so both directions follow one rule per property.
double TItem::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, Info(property.Key));
}

void TItem::SetInfo(const TInfoProperty& property, double value) {
  SetInfoValue(property.Key, InfoAs(property.Kind, value));
}

// An item without an active take has no name of its own and answers with the text for an empty
// item.
std::string TItem::Name() {
  TTake* take = activeTake();
  return take != nullptr ? take->name() : LangText("_app_empty");
}

TColor TItem::Color() const {
  return RGBToNamedColor(static_cast<std::uint32_t>(TruncInfo(Info("I_CUSTOMCOLOR"))), true);
}

void TItem::SetColor(TColor value) {
  SetInfoValue("I_CUSTOMCOLOR", NamedColorToRGB(static_cast<int>(value), true));
}

bool TItem::Soloed() const {
  return TruncInfo(Info("C_MUTE_SOLO")) < 0;
}

// True writes -1 from any state. Starting at 0, the calls true, false, false write -1, 1 and 0.
void TItem::SetSoloed(bool value) {
  // Unsoloing a soloed item mutes it against the solo (1); a second unsolo clears it (0).
  const int now = TruncInfo(Info("C_MUTE_SOLO"));
  SetInfoValue("C_MUTE_SOLO", value ? -1 : now < 0 ? 1 : 0);
}

bool TItem::autoStretch() const {
  return TruncInfo(Info("C_AUTOSTRETCH")) == 1;
}

void TItem::SetAutoStretch(bool value) {
  SetInfoValue("C_AUTOSTRETCH", value ? 1 : 0);
}

// Tests bit 0 alone, so a lock value of 3 reads as locked and 2 does not.
bool TItem::Locked() const {
  return (TruncInfo(Info("C_LOCK")) & 1) != 0;
}

void TItem::SetLocked(bool value) {
  SetInfoValue("C_LOCK", value ? 1 : 0);
}

double TItem::Position() const {
  return Info("D_POSITION");
}

double TItem::Length() const {
  return Info("D_LENGTH");
}

int TItem::index() const {
  return TruncInfo(Info("IP_ITEMNUMBER"));
}

bool TItem::selected() const {
  return ReaperApi.IsMediaItemSelected(fHandle);
}

void TItem::SetSelected(bool value) {
  ReaperApi.SetMediaItemSelected(fHandle, value);
}

int TItem::countTakes() const {
  return ReaperApi.CountTakes(fHandle);
}

// No factory is passed here, unlike in TakeWrapper, so asking for a position cannot create a
// wrapper.
int TItem::FindTakeIndex(MediaItem_Take* take) {
  return fTakes.PositionOf(fTakes.Find(take));
}

// The one place where take wrappers are made: takes and activeTake both come through here, so the
// same handle shares one cached wrapper. A null handle stays null and is not cached.
TTake* TItem::TakeWrapper(MediaItem_Take* take) {
  if (take == nullptr) {
    return nullptr;
  }
  return fTakes.FindOrAdd(take, [&] { return std::make_unique<TTake>(*this, take); });
}

TTake* TItem::takes(int index) {
  return TakeWrapper(ReaperApi.GetMediaItemTake(fHandle, index));
}

TTake* TItem::activeTake() {
  return TakeWrapper(ReaperApi.GetActiveTake(fHandle));
}

void TItem::ClearTakes() {
  fTakes.Clear();
}

int TItem::countSelectedEnvelopePoints() {
  int sum = 0;
  const int count = countTakes();
  for (int i = 0; i < count; ++i) {
    // A slot without a take answers null and adds nothing to the sum.
    if (TTake* take = takes(i)) {
      sum += take->countSelectedEnvelopePoints();
    }
  }
  return sum;
}

// Works on REAPER's handles directly, so counting builds no take wrappers. Takes whose envelopes
// hold 3 and 4 points, and 5 points, give 12.
int TItem::countEnvelopePoints() const {
  int sum = 0;
  const int count = countTakes();
  for (int i = 0; i < count; ++i) {
    MediaItem_Take* take = ReaperApi.GetMediaItemTake(fHandle, i);
    if (take == nullptr) {
      continue;
    }
    const int envelopes = ReaperApi.CountTakeEnvelopes(take);
    for (int j = 0; j < envelopes; ++j) {
      sum += ReaperApi.CountEnvelopePoints(ReaperApi.GetTakeEnvelope(take, j));
    }
  }
  return sum;
}

void TItem::showContextMenu() {
  ReaperApi.ShowPopupMenu("item", 0, 0, MainHwnd, fHandle, 0, 0);
}

void TItem::Update() {
  ReaperApi.UpdateItemInProject(fHandle);
}

std::string TItem::GetStateChunk() const {
  return ReadStateChunk([this](char* buffer, int size) {
    return ReaperApi.GetItemStateChunk(fHandle, buffer, size, false);
  });
}

bool TItem::SetStateChunk(const std::string& chunk, bool isundo) {
  // Announced before REAPER applies the chunk, since the new state can remove objects that
  // existing wrappers still point at.
  ObjectsMayBeRemoved();
  return ReaperApi.SetItemStateChunk(fHandle, chunk.c_str(), isundo);
}

} // namespace qev::ext
