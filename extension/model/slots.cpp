// Slots: storing an object as the path of stable ids that leads to it, resolving that path through
// the model's caches on every read, and the saved text of the numbered slots.
#include "extension/model/slots.h"

#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/speaker.format.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace qev::ext {

namespace {

// Turns a wrapper into a small record of kind, path, position, detail and index, and later turns
// that record back into a wrapper by looking its ids up in REAPER. Store picks the kind and
// ResolveKind switches on it; the kind decides what the other fields mean, so the two must change
// together. The numbered records are parsed from the project's extension state when TSlots is
// built and written back as a whole by Save, which SetSlot calls after a change. The last-used
// slot works the same way but stands outside the list and is not in the saved text.
constexpr std::string_view MasterPath = "{master}";
// What the saved text may grow to; a longer value is not read.
constexpr int MaxSavedText = 16 << 20;

// The whole text must be one number that fits 32 bits: "-1" reads as -1, while "12x", " 12", "+12"
// and an empty text throw. The callers depend on the throw: ParseSlotText skips the line, and
// Resolve answers nil.
std::int32_t SavedWholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw EModelError("not a whole number: \"" + std::string(text) + "\"");
  }
  return value;
}

std::string GuidText(const TGUID* guid) {
  return guid != nullptr ? GuidToString(*guid) : std::string();
}

// The master needs a word of its own because REAPER's track count and numbering, which TrackOfPath
// walks, leave it out.
std::string TrackPath(const TTrack& track) {
  if (track.isMaster()) {
    return std::string(MasterPath);
  }
  return GuidText(ReaperApi.GetTrackGUID(track.Handle()));
}

std::string TakeGuidText(MediaItem_Take* take) {
  if (take == nullptr) {
    return {};
  }
  // With a null new value this REAPER call reads the GUID and sets nothing.
  return GuidText(
      static_cast<const TGUID*>(ReaperApi.GetSetMediaItemTakeInfo(take, "GUID", nullptr)));
}

// The first effect of the chain whose GUID text is `guid`.
TFX* FindFx(TFXs& chain, const std::string& guid) {
  const int count = chain.Count();
  for (int i = 0; i < count; ++i) {
    TFX* fx = chain.items(i);
    if (fx != nullptr && GuidText(fx->Guid()) == guid) {
      return fx;
    }
  }
  return nullptr;
}

// The parameter the slot's index names, or the effect itself when the index is no parameter.
TObject* FxOrParam(TFX* fx, std::int32_t index) {
  if (fx == nullptr) {
    return nullptr;
  }
  // An effect slot stores -1 and so gets the effect. A parameter slot whose number is now too
  // high, say 12 when the effect has 8 parameters, gets the effect as well, not nil.
  if (index >= 0 && index < fx->Params().Count()) {
    return fx->Params().items(index);
  }
  return fx;
}

} // namespace

std::vector<TSlotFields> ParseSlotText(std::string_view text,
                                       const std::function<void(std::string_view)>& skipped) {
  std::vector<TSlotFields> slots;
  std::size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line, so CR LF leaves an empty line between its two halves, which
    // the check below drops. For "a\r\nb" the lines are "a", "" and "b".
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    // After the last line this is one past the end of the text, which ends the loop.
    start = end + 1;
    if (line.empty()) {
      continue;
    }
    const TStringList parts = Explode("|", line);
    if (parts.size() < 6) {
      continue;
    }
    try {
      TSlotFields fields;
      fields.Number = SavedWholeNumber(parts[0]);
      const std::int32_t kind = SavedWholeNumber(parts[1]);
      // Checked before the cast, which would turn 256 into 0, the empty kind. A number in range
      // but unknown, such as 40, is kept: it resolves to nil and is written back unchanged by the
      // next save.
      if (kind < 0 || kind > 255) {
        throw EModelError("no slot kind: " + parts[1]);
      }
      fields.Kind = static_cast<std::uint8_t>(kind);
      fields.Path = parts[2];
      fields.Position = StrToFloatAnySep(parts[3]);
      fields.Detail = parts[4];
      fields.Index = SavedWholeNumber(parts[5]);
      slots.push_back(std::move(fields));
    } catch (const std::exception&) {
      if (skipped) {
        skipped(line);
      }
    }
  }
  return slots;
}

std::string SerializeSlots(const std::vector<const TSlotFields*>& slots) {
  std::string text;
  for (const TSlotFields* slot : slots) {
    // The order of the fields must match parts[0] to parts[5] in ParseSlotText. A stretch marker
    // in slot 3 with index 2 becomes 3|5|path|position||2.
    text += std::to_string(slot->Number) + "|" + std::to_string(slot->Kind) + "|" + slot->Path +
            "|" + FloatToStrDigits(5, slot->Position) + "|" + slot->Detail + "|" +
            std::to_string(slot->Index) + "\r\n";
  }
  return TrimControl(text);
}

// ---- TSlot

TSlot::TSlot(TSlots& owner, std::int32_t number) : fOwner(owner) {
  // Kind stays 0, so a new slot resolves to nil until something is stored.
  Fields.Number = number;
}

// Tries one kind of object after another; whatever no branch accepts ends at Kind 0. That alone
// empties the slot, as ResolveKind looks at the kind first and the old values in the other fields
// no longer count.
void TSlot::Store(const TObject* object) {
  TProject& project = fOwner.Owner();
  if (object == nullptr) {
    Fields.Kind = 0;
    return;
  }
  const auto* fx = dynamic_cast<const TFX*>(object);
  const auto* param = dynamic_cast<const TFXParam*>(object);
  if (fx != nullptr || param != nullptr) {
    // The index is settled before the kind because the kind is chosen from it: -1 means the effect
    // itself. Parameter 4 of a track effect gives Kind 11 and Index 4, the effect alone gives Kind
    // 9 and Index -1.
    Fields.Index = -1;
    if (param != nullptr) {
      fx = &param->Owner().Owner();
      Fields.Index = param->Index();
    }
    const TFXs& chain = fx->Owner();
    if (const TTrack* track = chain.OwnerTrack()) {
      Fields.Path = TrackPath(*track);
      Fields.Kind = Fields.Index < 0 ? 9 : 11;
      Fields.Detail = GuidText(ReaperApi.TrackFX_GetFXGUID(track->Handle(), fx->Number()));
    } else if (const TTake* take = chain.OwnerTake()) {
      Fields.Path = TakeGuidText(take->Handle());
      Fields.Kind = Fields.Index < 0 ? 8 : 10;
      Fields.Detail = GuidText(ReaperApi.TakeFX_GetFXGUID(take->Handle(), fx->Number()));
    } else {
      Fields.Kind = 0;
    }
    return;
  }
  // The static_cast below is valid only because the project has accepted the pointer as one of its
  // tracks, so the check must stay first.
  if (project.validateTrack(object)) {
    const auto& track = static_cast<const TTrack&>(*object);
    // Replaces all fields at once in the order TSlotFields declares them. The number is read
    // before the assignment, so the slot keeps it.
    Fields = {Fields.Number, 1, TrackPath(track), track.MemPos, {}, 0};
    return;
  }
  // An item is remembered by the GUID of its active take, not by an id of its own; ItemOfPath goes
  // from the take back to the item.
  if (project.validateItem(object)) {
    auto& item = const_cast<TItem&>(static_cast<const TItem&>(*object));
    // An item without a take stores an empty path, which reads back as nil.
    TTake* take = item.activeTake();
    Fields = {Fields.Number, 2,  TakeGuidText(take != nullptr ? take->Handle() : nullptr),
              item.MemPos,   {}, 0};
    return;
  }
  if (const auto* marker = dynamic_cast<const TStretchMarker*>(object)) {
    TTake& take = marker->Owner().Owner();
    if (project.validateItem(&take.Owner())) {
      Fields = {Fields.Number,       5,  TakeGuidText(take.Handle()),
                take.Owner().MemPos, {}, marker->Index()};
      return;
    }
  }
  if (const auto* point = dynamic_cast<const TEPoint*>(object)) {
    // StorePoint returns false before it has written a field, so a refused point simply falls
    // through to Kind 0.
    if (StorePoint(*point)) {
      return;
    }
  }
  // A take, an envelope, a send, a marker, a stale wrapper or anything else stores nothing.
  Fields.Kind = 0;
}

bool TSlot::StorePoint(const TEPoint& point) {
  TProject& project = fOwner.Owner();
  const TEPoints& points = point.Owner();
  if (points.AutoItemID() != -1) {
    return false; // a point of an automation item: its envelope's points would not find it
  }
  TEnvelope& envelope = points.Owner();
  TEnvelopes& list = envelope.Owner();
  // The envelope's parent decides how Detail is written: a plain envelope name by default,
  // replaced below when the envelope belongs to an effect parameter or a send.
  TObject* parent = envelope.Parent();
  if (TTake* take = list.Take()) {
    if (!project.validateItem(&take->Owner())) {
      return false;
    }
    Fields.Kind = 3;
    Fields.Path = TakeGuidText(take->Handle());
    Fields.Detail = envelope.Name();
    if (const auto* param = dynamic_cast<const TFXParam*>(parent)) {
      const TFX& fx = param->Owner().Owner();
      Fields.Kind = 6;
      // Parameter 3 gives "<effect GUID>#3", which FxParamEnvelope splits again at the hash.
      Fields.Detail = GuidText(ReaperApi.TakeFX_GetFXGUID(take->Handle(), fx.Number())) + "#" +
                      std::to_string(param->Index());
    }
  } else if (TTrack* track = list.Track()) {
    if (!project.validateTrack(track)) {
      return false;
    }
    Fields.Kind = 4;
    Fields.Path = TrackPath(*track);
    Fields.Detail = envelope.Name();
    // Send envelopes share Kind 4 with the track's own envelopes; the "SEND#" prefix is what tells
    // them apart on reading. The last part must be one of the three names SendEnvelope knows, or
    // the point will not be found again.
    if (const auto* send = dynamic_cast<const TSend*>(parent)) {
      const TTrack* other = send->Compound();
      Fields.Detail =
          "SEND#" +
          (other != nullptr ? GuidText(ReaperApi.GetTrackGUID(other->Handle())) : std::string()) +
          "#" + envelope.nameEnv();
    } else if (const auto* param = dynamic_cast<const TFXParam*>(parent)) {
      const TFX& fx = param->Owner().Owner();
      Fields.Kind = 7;
      Fields.Detail = GuidText(ReaperApi.TrackFX_GetFXGUID(track->Handle(), fx.Number())) + "#" +
                      std::to_string(param->Index());
    }
  } else {
    return false;
  }
  Fields.Position = point.MemPos;
  Fields.Index = point.Index();
  return true;
}

// No standard exception leaves this method: a bad saved value is logged with the slot number and
// the reader gets nil, as for an object that is gone.
TObject* TSlot::Resolve() {
  try {
    return ResolveKind();
  } catch (const std::exception& error) {
    writelog(std::string("slot ") + std::to_string(Fields.Number) + ": " + error.what());
    return nullptr;
  }
}

// The kind numbers are written into project files, so an existing one must keep its meaning; a new
// kind needs a new number and a branch in Store or StorePoint.
TObject* TSlot::ResolveKind() {
  switch (Fields.Kind) {
  case 1: {
    TTrack* track = TrackOfPath();
    if (track != nullptr) {
      track->MemPos = Fields.Position;
    }
    return track;
  }
  case 2:
    return ItemOfPath(nullptr);
  case 8:
  case 10: {
    MediaItem_Take* handle = nullptr;
    TItem* item = ItemOfPath(&handle);
    TTake* take = item != nullptr ? item->activeTake() : nullptr;
    if (take == nullptr) {
      return nullptr;
    }
    return FxOrParam(FindFx(take->FX(), Fields.Detail), Fields.Index);
  }
  case 9:
  case 11: {
    TTrack* track = TrackOfPath();
    if (track == nullptr) {
      return nullptr;
    }
    TFX* fx = FindFx(track->FX(), Fields.Detail);
    if (fx == nullptr) {
      fx = FindFx(track->MFX(), Fields.Detail);
    }
    return FxOrParam(fx, Fields.Index);
  }
  case 3: {
    TTake* take = ActiveTakeOfPath(nullptr);
    return take != nullptr ? PointOf(take->Envelopes().Find(Fields.Detail)) : nullptr;
  }
  case 6: {
    TTake* take = ActiveTakeOfPath(nullptr);
    return take != nullptr ? PointOf(FxParamEnvelope({&take->FX()})) : nullptr;
  }
  case 7: {
    TTrack* track = TrackOfPath();
    // Both chains are fetched before the search starts, unlike the effect case above, which asks
    // for MFX() only when FX() has no match.
    return track != nullptr ? PointOf(FxParamEnvelope({&track->FX(), &track->MFX()})) : nullptr;
  }
  case 4: {
    TTrack* track = TrackOfPath();
    if (track == nullptr) {
      return nullptr;
    }
    // "SEND#" is five characters, so there must be something after it; any other text is looked up
    // as an envelope name.
    if (Fields.Detail.size() > 5 && Fields.Detail.starts_with("SEND#")) {
      return PointOf(SendEnvelope(*track));
    }
    return PointOf(track->Envelopes().Find(Fields.Detail));
  }
  case 5: {
    TItem* item = nullptr;
    TTake* take = ActiveTakeOfPath(&item);
    if (take == nullptr) {
      return nullptr;
    }
    TStretchMarkers& markers = take->StretchMarkers();
    // The take may have lost markers since the slot was stored. With 3 markers, only 0 to 2 pass.
    if (Fields.Index < 0 || Fields.Index >= markers.Count()) {
      return nullptr;
    }
    item->MemPos = Fields.Position;
    return markers.items(Fields.Index);
  }
  default:
    return nullptr;
  }
}

TTake* TSlot::ActiveTakeOfPath(TItem** item) {
  MediaItem_Take* handle = nullptr;
  TItem* found = ItemOfPath(&handle);
  TTake* take = found != nullptr ? found->activeTake() : nullptr;
  // The envelope name or marker index belongs to the stored take. If the item now plays another
  // take the answer is nil, and it comes back once the stored take is active again.
  if (take == nullptr || take->Handle() != handle) {
    return nullptr;
  }
  if (item != nullptr) {
    *item = found;
  }
  return take;
}

// Accepts null, so callers can pass a failed envelope lookup straight in. Points are known by
// index alone: if one is inserted before stored point 4, the slot then names the point that used
// to be 3.
TObject* TSlot::PointOf(TEnvelope* envelope) {
  if (envelope == nullptr || Fields.Index < 0 || Fields.Index >= envelope->Points().Count()) {
    return nullptr;
  }
  TEPoint* point = envelope->Points().items(Fields.Index);
  if (point != nullptr) {
    point->MemPos = Fields.Position;
  }
  return point;
}

// The send envelope of "SEND#<other track's GUID>#<AUXVOLENV|AUXPANENV|AUXMUTEENV>": found
// among the track's sends to that track, never made (a slot is read, the project stays).
TEnvelope* TSlot::SendEnvelope(TTrack& track) {
  const TStringList parts = Explode("#", Fields.Detail);
  if (parts.size() != 3) {
    return nullptr;
  }
  TProject& project = fOwner.Owner();
  TTrack* other = nullptr;
  const int count = ReaperApi.CountTracks(project.Handle());
  for (int i = 0; i < count && other == nullptr; ++i) {
    // The wanted GUID is passed in because Fields.Path holds the sending track here, not the
    // receiving one.
    other = FindTrack(ReaperApi.GetTrack(project.Handle(), i), &parts[1]);
  }
  if (other == nullptr) {
    return nullptr;
  }
  // Translates the stored envelope name to the key GetEnvelope takes.
  std::string_view key;
  if (parts[2] == "AUXVOLENV") {
    key = "<VOLENV";
  } else if (parts[2] == "AUXPANENV") {
    key = "<PANENV";
  } else if (parts[2] == "AUXMUTEENV") {
    key = "<MUTEENV";
  } else {
    return nullptr;
  }
  TSends& sends = track.Sends();
  const int sendCount = sends.Count();
  for (int i = 0; i < sendCount; ++i) {
    TSend* send = sends.items(i);
    const TTrack* compound = send != nullptr ? send->Compound() : nullptr;
    if (compound == nullptr || compound->Handle() != other->Handle()) {
      continue;
    }
    // Several sends may lead to the same track and the stored text cannot tell them apart, so the
    // first that has this envelope answers.
    if (TEnvelope* envelope = send->GetEnvelope(key, false)) {
      return envelope;
    }
  }
  return nullptr;
}

TEnvelope* TSlot::FxParamEnvelope(std::initializer_list<TFXs*> chains) {
  const TStringList parts = Explode("#", Fields.Detail);
  if (parts.size() != 2) {
    return nullptr;
  }
  TFX* fx = nullptr;
  for (TFXs* chain : chains) {
    // Once an effect is found the later chains are not searched.
    if (fx == nullptr) {
      fx = FindFx(*chain, parts[0]);
    }
  }
  // A number that is not one ends the resolution through its error, which is logged.
  const std::int32_t number = SavedWholeNumber(parts[1]);
  if (fx == nullptr || number < 0 || number >= fx->Params().Count()) {
    return nullptr;
  }
  return fx->Params().items(number)->Envelope(false);
}

// Walks the project's tracks on every call and compares GUID texts, so a track that was moved or
// renamed is still found. The null argument makes FindTrack compare with Fields.Path.
TTrack* TSlot::TrackOfPath() {
  TProject& project = fOwner.Owner();
  if (Fields.Path == MasterPath) {
    return project.masterTrack();
  }
  const int count = ReaperApi.CountTracks(project.Handle());
  for (int i = 0; i < count; ++i) {
    if (TTrack* track = FindTrack(ReaperApi.GetTrack(project.Handle(), i), nullptr)) {
      return track;
    }
  }
  return nullptr;
}

TTrack* TSlot::FindTrack(MediaTrack* handle, const std::string* wanted) {
  if (handle == nullptr ||
      GuidText(ReaperApi.GetTrackGUID(handle)) != (wanted != nullptr ? *wanted : Fields.Path)) {
    return nullptr;
  }
  // The project is asked for a wrapper only after the GUID matched, not for each track passed
  // over.
  return fOwner.Owner().TrackWrapper(handle);
}

TItem* TSlot::FindItem(MediaItem_Take* take) {
  MediaItem* item = ReaperApi.GetMediaItemTake_Item(take);
  // A take whose item is on no track counts as gone.
  if (item == nullptr || ReaperApi.GetMediaItem_Track(item) == nullptr) {
    return nullptr;
  }
  TItem* wrapper = fOwner.Owner().ItemWrapper(item);
  if (wrapper != nullptr) {
    wrapper->MemPos = Fields.Position;
  }
  return wrapper;
}

TItem* TSlot::ItemOfPath(MediaItem_Take** take) {
  // This is what an item without a take stored.
  if (Fields.Path.empty()) {
    return nullptr;
  }
  MediaItem_Take* handle =
      ReaperApi.GetMediaItemTakeByGUID(fOwner.Owner().Handle(), &StringToGuid(Fields.Path));
  if (handle == nullptr) {
    return nullptr;
  }
  if (take != nullptr) {
    *take = handle;
  }
  return FindItem(handle);
}

// ---- TSlots

TSlots::TSlots(TProject& owner) : fOwner(owner), fLastUsed(std::make_unique<TSlot>(*this, -1)) {
  // Reads through the owner's handle, so the project must have its handle before it creates its
  // slots.
  Load();
}

TSlots::~TSlots() {
  Clear();
}

// The list is emptied before the slots are destroyed, so code run by their destructors would not
// see half-deleted entries. The saved text and the last-used slot are left alone.
void TSlots::Clear() {
  std::vector<std::unique_ptr<TSlot>> slots = std::move(fSlots);
  fSlots.clear();
}

void TSlots::Load() {
  try {
    // The whole value, however long: a buffer of the size REAPER reports when the first read
    // did not hold it all.
    std::vector<char> buffer(2048, '\0');
    int length = ReaperApi.GetProjExtState(fOwner.Handle(), Section, Key, buffer.data(),
                                           static_cast<int>(buffer.size()));
    // A length equal to the buffer size is already too long, since the closing zero needs a place.
    // A reported 5000 leads to a second read into 5001 bytes; 2047 fits the first buffer.
    if (length >= static_cast<int>(buffer.size()) && length <= MaxSavedText) {
      buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
      length = ReaperApi.GetProjExtState(fOwner.Handle(), Section, Key, buffer.data(),
                                         static_cast<int>(buffer.size()));
    }
    const std::string text = TrimControl(buffer.data());
    if (!text.empty()) {
      Parse(text);
    }
  } catch (const std::exception& error) {
    writelog(std::string("slots: ") + error.what());
    Clear();
  }
}

// Appends to the list and does not empty it, so a reload needs Clear first. If two lines carry the
// same number both are kept and FindSlot answers the first.
void TSlots::Parse(std::string_view text) {
  for (TSlotFields& fields : ParseSlotText(text, [](std::string_view line) {
         writelog("slots: a saved line that does not read was skipped: " + std::string(line));
       })) {
    auto slot = std::make_unique<TSlot>(*this, fields.Number);
    slot->Fields = std::move(fields);
    fSlots.push_back(std::move(slot));
  }
}

std::string TSlots::Serialize() const {
  // Borrowed pointers into the slots, good only until the text is built.
  std::vector<const TSlotFields*> fields;
  for (const auto& slot : fSlots) {
    fields.push_back(&slot->Fields);
  }
  return SerializeSlots(fields);
}

void TSlots::Save() {
  ReaperApi.SetProjExtState(fOwner.Handle(), Section, Key, Serialize().c_str());
  // The last-used slot follows the object last given to SetSlot. If that wrapper is gone by now,
  // or the last call cleared a slot, the reference gives null and last-used is emptied.
  fLastUsed->Store(fLastStored.Get());
}

// The pointer stays good while the list grows, because the list holds owning pointers and not the
// slots themselves; removing that slot ends it.
TSlot* TSlots::FindSlot(std::int32_t number) const {
  for (const auto& slot : fSlots) {
    if (slot->Fields.Number == number) {
      return slot.get();
    }
  }
  return nullptr;
}

TObject* TSlots::GetSlot(std::int32_t number) {
  TSlot* slot = FindSlot(number);
  return slot != nullptr ? slot->Resolve() : nullptr;
}

void TSlots::SetSlot(std::int32_t number, const TObject* object) {
  TSlot* slot = FindSlot(number);
  if (object == nullptr) {
    // Must come before Save, which copies this reference into the last-used slot. When there is no
    // such slot the method returns without saving, and last-used keeps its value for now.
    fLastStored = TWeakObject();
    if (slot == nullptr) {
      return;
    }
    const auto found =
        std::find_if(fSlots.begin(), fSlots.end(),
                     [slot](const std::unique_ptr<TSlot>& s) { return s.get() == slot; });
    // Takes the slot out before erasing its entry, so it is destroyed when the method returns,
    // after the list and the saved text are up to date.
    std::unique_ptr<TSlot> gone = std::move(*found);
    fSlots.erase(found);
    Save();
    return;
  }
  if (slot == nullptr) {
    fSlots.push_back(std::make_unique<TSlot>(*this, number));
    slot = fSlots.back().get();
  }
  // An object that Store does not accept still leaves its slot in the list, with Kind 0, and is
  // saved that way.
  slot->Store(object);
  fLastStored = TWeakObject(object);
  Save();
}

TObject* TSlots::GetLastUsed() {
  return fLastUsed->Resolve();
}

// Leaves fLastStored alone, so this holds only until the next Save.
void TSlots::SetLastUsed(const TObject* object) {
  fLastUsed->Store(object);
}

} // namespace qev::ext
