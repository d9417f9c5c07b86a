// Effect chains and effects: the wrappers kept by GUID address so they survive moves, the spoken
// name with its status words, the last-selected effect in the owner's chunk, copy and move, and
// the per-effect options file with its defaults by plug-in vendor.
#include "extension/model/reafxs.h"

#include "extension/host/speaker.format.h"
#include "extension/model/reafxs.routing.h"
#include "extension/model/reaitems.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qev::ext {

namespace {

// The profile callback is optional. Without one each switch reads as off, so Name() adds no status
// words.
bool ProfileFxFlag(std::string_view key) {
  return ModelServices.ProfileFlag && ModelServices.ProfileFlag("fxs", key);
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Names Windows keeps for devices, whatever the extension after them.
bool ReservedDeviceName(std::string_view name) {
  // Only the text before the first dot counts: "NUL.tar.gz" gives the stem "nul". Without a dot,
  // find() returns npos and substr() takes the whole name.
  const std::string stem = LowerCaseAscii(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) {
    return true;
  }
  // The length is tested first so that stem[3] exists. "com1" and "LPT9.txt" match here, "com0"
  // and "com10" do not.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// Where the chain's block starts in an owner's state chunk (at the line feed before it), so that
// the LASTSEL line found is the chain's own; npos when the owner has no such chain.
std::size_t ChainStart(std::string_view chunk, bool monitoring, bool take) {
  // The leading line feed ties a match to the start of a line. For a take the monitoring flag is
  // not looked at.
  const std::string_view key = take ? "\n<TAKEFX" : monitoring ? "\n<FXCHAIN_REC" : "\n<FXCHAIN";
  std::size_t at = 0;
  while ((at = chunk.find(key, at)) != std::string_view::npos) {
    const std::size_t after = at + key.size();
    // The key must end here, because "\n<FXCHAIN" is also the beginning of "\n<FXCHAIN_REC". There
    // the next character is '_', so a search for the normal chain passes over the record-input
    // one.
    if (after >= chunk.size() || chunk[after] == '\n' || chunk[after] == '\r' ||
        chunk[after] == ' ') {
      return at;
    }
    at = after;
  }
  return std::string_view::npos;
}

} // namespace

// ---- TFXs

TFXs::TFXs(TTrack& owner, bool isMonitoring) : fTrack(&owner), fIsMonitoring(isMonitoring) {}

TFXs::TFXs(TTake& owner) : fTake(&owner) {}

TFXs::~TFXs() {
  Clear();
}

// The monitoring chain has a counting call of its own, so no index offset is involved. Without an
// owner the chain counts as empty.
int TFXs::Count() const {
  if (fIsMonitoring) {
    return fTrack != nullptr ? ReaperApi.TrackFX_GetRecCount(fTrack->Handle()) : 0;
  }
  if (fTake != nullptr) {
    return ReaperApi.TakeFX_GetCount(fTake->Handle());
  }
  return fTrack != nullptr ? ReaperApi.TrackFX_GetCount(fTrack->Handle()) : 0;
}

// The wrapper is looked up by the GUID address REAPER reports for this position, so it follows its
// effect. When the effect at 0 has moved to 2, items(2) finds the same wrapper and corrects its
// index. An index REAPER has no GUID for gives nullptr and makes no wrapper.
TFX* TFXs::items(int index) {
  const TGUID* guid = nullptr;
  if (fTake != nullptr) {
    guid = ReaperApi.TakeFX_GetFXGUID(fTake->Handle(), index);
  } else if (fTrack != nullptr) {
    guid = ReaperApi.TrackFX_GetFXGUID(fTrack->Handle(), GetIndexOffset() + index);
  }
  if (guid == nullptr) {
    return nullptr;
  }
  for (const auto& fx : fItems) {
    // The addresses are compared, not the GUIDs they point to.
    if (fx->Guid() == guid) {
      fx->SetIndex(index);
      return fx.get();
    }
  }
  // The constructor reads the effect's options file, so only the first lookup pays for that. The
  // wrapper lives on the heap, so the returned pointer survives growth of the list and ends with
  // Release() or Clear().
  fItems.push_back(std::make_unique<TFX>(*this, index, guid));
  return fItems.back().get();
}

TFX* TFXs::lastSel() {
  std::string chunk;
  if (fTrack != nullptr) {
    chunk = fTrack->GetStateChunk();
  } else if (fTake != nullptr) {
    chunk = fTake->GetStateChunk();
  }
  const std::size_t start = ChainStart(chunk, fIsMonitoring, fTake != nullptr);
  if (start == std::string::npos) {
    return nullptr;
  }
  // A state chunk can hold several LASTSEL lines, so the search begins at the chain's own block.
  // The default "-1" ends as "nothing selected" below.
  const std::string value =
      reaper::GetChunkValue(std::string_view(chunk).substr(start), "LASTSEL", 1, "-1");
  int n = -1;
  try {
    // stoi() throws both for text without a leading number and for one too large for an int.
    // Either way no effect counts as selected.
    n = std::stoi(value);
  } catch (const std::exception&) {
    return nullptr;
  }
  // The stored number is checked against the present chain: with three effects only 0 to 2 pass.
  if (n < 0 || n >= Count()) {
    return nullptr;
  }
  return items(n);
}

void TFXs::SetLastSel(TFX* fx) {
  // A null effect is written as -1, which lastSel() reads back as no selection.
  const std::string value = std::to_string(fx != nullptr ? fx->Index() : -1);
  if (fTrack != nullptr) {
    const std::string chunk = fTrack->GetStateChunk();
    const std::size_t start = ChainStart(chunk, fIsMonitoring, false);
    if (start != std::string::npos) {
      fTrack->SetStateChunk(
          reaper::SetChunkValue(chunk, "LASTSEL", 1, value, static_cast<int>(start) + 1));
    }
    return;
  }
  if (fTake == nullptr) {
    return;
  }
  int takeStart = 0;
  const std::string part = fTake->GetStateChunk(&takeStart);
  const std::size_t start = ChainStart(part, false, true);
  if (start == std::string::npos) {
    return;
  }
  // The take's text is only a part of its item's chunk, so the change is made in the whole item
  // chunk and set through the item. The part read above served to find this take's chain among
  // those of other takes.
  const std::string chunk = fTake->Owner().GetStateChunk();
  // The chain's offset within the part is added to where the part begins: takeStart 500 and start
  // 40 give 540. A takeStart of 0 is treated as 1, which gives the same "start + 1" as for a
  // track.
  const int from = std::max(takeStart, 1) + static_cast<int>(start);
  fTake->Owner().SetStateChunk(reaper::SetChunkValue(chunk, "LASTSEL", 1, value, from), false);
}

// Pointers handed out by items() dangle after this, so callers have to look their effects up
// again.
void TFXs::Clear() {
  // Taken out before they go, so nothing the destructors reach sees a half-emptied list.
  std::vector<std::unique_ptr<TFX>> items = std::move(fItems);
  fItems.clear();
  items.clear();
}

void TFXs::Release(TFX* fx) {
  const auto found =
      std::find_if(fItems.begin(), fItems.end(),
                   [fx](const std::unique_ptr<TFX>& item) { return item.get() == fx; });
  if (found == fItems.end()) {
    return;
  }
  // The wrapper is moved out before its slot is erased, so its destructor runs at the end of the
  // function, when the list is whole again. A pointer not in the list is ignored above.
  std::unique_ptr<TFX> gone = std::move(*found);
  fItems.erase(found);
}

// ---- TFX

#define QEV_FX_CALL(fallback, name, ...)                                                           \
  (TrackHandle() != nullptr  ? ReaperApi.TrackFX_##name(TrackHandle(), Number(), __VA_ARGS__)      \
   : TakeHandle() != nullptr ? ReaperApi.TakeFX_##name(TakeHandle(), Number(), __VA_ARGS__)        \
                             : (fallback))
// A separate form for calls without further arguments, since an empty __VA_ARGS__ would leave a
// comma before the closing bracket.
#define QEV_FX_CALL0(fallback, name)                                                               \
  (TrackHandle() != nullptr  ? ReaperApi.TrackFX_##name(TrackHandle(), Number())                   \
   : TakeHandle() != nullptr ? ReaperApi.TakeFX_##name(TakeHandle(), Number())                     \
                             : (fallback))
// The do/while makes the macro one statement, so it works with a semicolon inside an if/else.
// Without an owner nothing is called.
#define QEV_FX_DO(name, ...)                                                                       \
  do {                                                                                             \
    if (TrackHandle() != nullptr) {                                                                \
      ReaperApi.TrackFX_##name(TrackHandle(), Number(), __VA_ARGS__);                              \
    } else if (TakeHandle() != nullptr) {                                                          \
      ReaperApi.TakeFX_##name(TakeHandle(), Number(), __VA_ARGS__);                                \
    }                                                                                              \
  } while (false)

// CreateConfig() comes last because it asks REAPER for the effect's name, which needs the owner
// and the index already set.
TFX::TFX(TFXs& owner, int index, const TGUID* guid)
    : fOwner(owner), fIndex(index), fGuid(guid), fParams(std::make_unique<TFXParams>(*this)) {
  CreateConfig();
}

// Defined here and not in the header, because the unique_ptr members can only be destroyed where
// the routing classes are complete types.
TFX::~TFX() = default;

// Computed on each call, so it follows SetIndex(): index 2 of the monitoring chain is 0x1000002,
// of other chains 2.
int TFX::Number() const {
  return fOwner.GetIndexOffset() + fIndex;
}

MediaTrack* TFX::TrackHandle() const {
  return fOwner.OwnerTrack() != nullptr ? fOwner.OwnerTrack()->Handle() : nullptr;
}

MediaItem_Take* TFX::TakeHandle() const {
  return fOwner.OwnerTake() != nullptr ? fOwner.OwnerTake()->Handle() : nullptr;
}

// The zeroed buffer shows whether REAPER gave a name, so the call's result is not needed. The
// substitute counts from one: index 0 becomes "FX#1".
std::string TFX::shortName() const {
  char buffer[TFX::NameBufferSize] = {};
  QEV_FX_CALL(false, GetFXName, buffer, TFX::NameBufferSize);
  if (buffer[0] != '\0') {
    return buffer;
  }
  return "FX#" + std::to_string(fIndex + 1);
}

// "Not installed" and "off" return at once with a single status word. The offline and delta words
// can add up, the delta word coming first.
std::string TFX::Name() {
  std::string name = shortName();
  if (ProfileFxFlag("speak_installed") && !Installed()) {
    return LangText("_app_noinstalled") + " " + name;
  }
  if (ProfileFxFlag("speak_by_pass") && !Enabled()) {
    return LangText("_app_off") + " " + name;
  }
  if (ProfileFxFlag("speak_offline") && Offline()) {
    name = LangText("_app_offline") + " " + name;
  }
  if (ProfileFxFlag("speak_delta")) {
    const int delta = GetParamFromIdent(":delta");
    // Both negative results, no such parameter and no lookup function, skip the delta word.
    // items() rereads the parameter, so the value tested is current.
    if (delta >= 0) {
      TFXParam* param = fParams->items(delta);
      if (param != nullptr && param->Value() > 0) {
        name = LangText("_app_delta") + " " + name;
      }
    }
  }
  return name;
}

bool TFX::Enabled() const {
  return QEV_FX_CALL0(false, GetEnabled);
}

void TFX::SetEnabled(bool value) {
  QEV_FX_DO(SetEnabled, value);
}

bool TFX::Offline() const {
  return QEV_FX_CALL0(false, GetOffline);
}

void TFX::SetOffline(bool value) {
  QEV_FX_DO(SetOffline, value);
}

bool TFX::Open() const {
  return QEV_FX_CALL0(false, GetOpen);
}

void TFX::SetOpen(bool value) {
  QEV_FX_DO(SetOpen, value);
}

// An offline effect counts as installed without the lookup. Only -1 means missing: the -2 that
// GetParamFromIdent() returns when the running REAPER lacks the function must not mark each effect
// as not installed.
bool TFX::Installed() const {
  return Offline() || GetParamFromIdent(":bypass") != -1;
}

int TFX::presetIndex() const {
  return QEV_FX_CALL(-1, GetPresetIndex, nullptr);
}

void TFX::SetPresetIndex(int value) {
  QEV_FX_DO(SetPresetByIndex, value);
}

// The count comes back through the pointer argument and the preset index returned is dropped.
// Without an owner it stays 0.
int TFX::countPresets() const {
  int count = 0;
  QEV_FX_CALL(-1, GetPresetIndex, &count);
  return count;
}

std::string TFX::presetName() const {
  char buffer[TFX::NameBufferSize] = {};
  QEV_FX_CALL(false, GetPreset, buffer, TFX::NameBufferSize);
  if (buffer[0] != '\0') {
    return buffer;
  }
  return "PRESET#" + std::to_string(fIndex + 1);
}

// Made on first use and then kept, so the reference lives as long as this wrapper.
TFXRouting& TFX::RoutingInput() {
  if (!fRoutingInput) {
    fRoutingInput = std::make_unique<TFXRoutingInput>(*this);
  }
  return *fRoutingInput;
}

TFXRouting& TFX::RoutingOutput() {
  if (!fRoutingOutput) {
    fRoutingOutput = std::make_unique<TFXRoutingOutput>(*this);
  }
  return *fRoutingOutput;
}

// Windows keeps the significant part of a window handle in its low 32 bits, so the cut loses
// nothing there. No floating window gives 0.
std::uint32_t TFX::HWND() const {
  const platform::Hwnd window = QEV_FX_CALL0(platform::Hwnd{}, GetFloatingWindow);
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// An empty result can mean an unknown name or an empty value.
std::string TFX::conf(const std::string& name) const {
  char buffer[TFX::NameBufferSize] = {};
  if (!QEV_FX_CALL(false, GetNamedConfigParm, name.c_str(), buffer, TFX::NameBufferSize)) {
    return {};
  }
  return buffer;
}

bool TFX::setPreset(const std::string& aName) {
  return QEV_FX_CALL(false, SetPreset, aName.c_str());
}

// When REAPER refuses, the wrapper stays usable. After true the caller's pointer is dead, and the
// effects behind it get their new index at their next items() lookup.
bool TFX::Delete() {
  if (!QEV_FX_CALL0(false, Delete)) {
    return false;
  }
  fOwner.Release(this); // frees this wrapper: nothing may follow
  return true;
}

void TFX::Show(int aFlag) {
  QEV_FX_DO(Show, aFlag);
}

void TFX::moveTo(TFXs& aFXs, int aIndex) {
  Transfer(aFXs, aIndex, true);
}

void TFX::copyTo(TFXs& aFXs, int aIndex) {
  Transfer(aFXs, aIndex, false);
}

// A copy shifts positions just as a move does, so both drop the wrappers of both chains. Callers
// must fetch effects again through items() afterwards, the transferred one too.
void TFX::Transfer(TFXs& aFXs, int aIndex, bool move) {
  const int source = Number();
  // Each side gets the offset of its own chain: index 0 of a monitoring chain is passed as
  // 0x1000000.
  const int destination = aIndex + aFXs.GetIndexOffset();
  TFXs& from = fOwner;
  MediaTrack* fromTrack = TrackHandle();
  MediaItem_Take* fromTake = TakeHandle();
  MediaTrack* toTrack = aFXs.OwnerTrack() != nullptr ? aFXs.OwnerTrack()->Handle() : nullptr;
  MediaItem_Take* toTake = aFXs.OwnerTake() != nullptr ? aFXs.OwnerTake()->Handle() : nullptr;
  if (fromTake != nullptr && toTake != nullptr) {
    ReaperApi.TakeFX_CopyToTake(fromTake, source, toTake, destination, move);
  } else if (fromTake != nullptr && toTrack != nullptr) {
    ReaperApi.TakeFX_CopyToTrack(fromTake, source, toTrack, destination, move);
  } else if (fromTrack != nullptr && toTake != nullptr) {
    ReaperApi.TrackFX_CopyToTake(fromTrack, source, toTake, destination, move);
  } else if (fromTrack != nullptr && toTrack != nullptr) {
    ReaperApi.TrackFX_CopyToTrack(fromTrack, source, toTrack, destination, move);
  }
  // Every wrapper of both chains goes, this one included: nothing may follow.
  if (&aFXs != &from) {
    aFXs.Clear();
  }
  from.Clear();
}

// Returns what REAPER answers, or -2 when there is no owner or this REAPER does not offer the
// function. Installed() depends on -2 being different from -1.
int TFX::GetParamFromIdent(const std::string& IDStr) const {
  // Optional functions: their table fields are untyped, so each is called as its own type.
  using TTrackFromIdent = int (*)(MediaTrack * track, int fx, const char* ident);
  using TTakeFromIdent = int (*)(MediaItem_Take * take, int fx, const char* ident);
  if (TrackHandle() != nullptr && ReaperApi.TrackFX_GetParamFromIdent != nullptr) {
    return reinterpret_cast<TTrackFromIdent>(ReaperApi.TrackFX_GetParamFromIdent)(
        TrackHandle(), Number(), IDStr.c_str());
  }
  if (TakeHandle() != nullptr && ReaperApi.TakeFX_GetParamFromIdent != nullptr) {
    return reinterpret_cast<TTakeFromIdent>(ReaperApi.TakeFX_GetParamFromIdent)(
        TakeHandle(), Number(), IDStr.c_str());
  }
  return -2;
}

std::string TFX::OptionFileName(std::string_view shortName) {
  std::string name = CleanFileName(shortName);
  for (char& c : name) {
    // Without the cast, the bytes of non-ASCII letters could be negative, fall under 32 and turn
    // into underscores.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  std::size_t dots;
  // Each replacement shortens the name by one, so the loop ends: "a...b" becomes "a_.b".
  while ((dots = name.find("..")) != std::string::npos) {
    name.replace(dots, 2, "_");
  }
  // Windows drops dots and spaces at the end of a file name, so they would not survive on disk.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    name.pop_back();
  }
  // Tested after the trimming, since "con." only becomes the reserved "con" there. It ends as
  // "_con", and an empty name as "_".
  if (name.empty() || name.front() == '.' || ReservedDeviceName(name)) {
    name.insert(0, "_");
  }
  return name;
}

void TFX::CreateConfig() {
  // The file is chosen by name alone, so effects with the same short name share one options file.
  const std::string s = shortName();
  fConfig =
      std::make_unique<TConfigManager>(std::string("FX") + platform::PathDelim + OptionFileName(s));
  const bool melda = Contains(s, "(MeldaProduction)");
  const bool kontakt = Contains(s, " Kontakt (Native Instruments ");
  const bool izotope3 = Contains(s, "(iZotope, Inc.)") && s.starts_with("VST3:");
  const bool roland = Contains(s, "(Roland Cloud)");
  std::uint32_t delayed = 0;
  // These are milliseconds for StartSpeakTimer(), and 0 means speaking at once. A "VST3:" iZotope
  // effect gets 200, an iZotope effect of another format stays at 0.
  if ((roland && !Contains(s, "VST3i:")) || kontakt || melda) {
    delayed = 100;
  } else if (izotope3) {
    delayed = 200;
  }
  TConfigSection& section = fConfig->Sections("algorithms");
  // The defaults are registered before Load(), so that values from the file can replace them.
  // TFXParams looks the options up by these same names and reads an unknown name as 0.
  section.RegisterParam("disable_scanning", cpBool, melda || kontakt || izotope3, true);
  section.RegisterParam("delayed_speaking", cpUint, delayed, true);
  section.RegisterParam("on_off_params", cpBool, kontakt, true);
  section.RegisterParam("128_gradations", cpBool, roland, true);
  section.RegisterParam("remove_absolute_values", cpBool, Contains(s, " Spark "), true);
  try {
    (void)fConfig->Load(); // a missing or unreadable file leaves the defaults
  } catch (const std::exception&) {
    // A file that cannot be read leaves the defaults; the effect stays usable.
  }
}

} // namespace qev::ext

#undef QEV_FX_CALL
#undef QEV_FX_CALL0
#undef QEV_FX_DO
