// Takes and sources: info values, names, the LilyPond value, and the take's part of the item's
// state chunk with the values read from it.
#include "extension/model/reatakes.h"

#include "extension/host/funcs.h"
#include "extension/model/lilypond.edit.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qev::ext {

namespace {

// The text-to-integer conversion of script values: an optional sign and decimal digits only.
std::int32_t ChunkInteger(const std::string& text, std::string_view what) {
  // The number must fill the whole text: "960" passes, while "960x", an empty text or a value too
  // big for 32 bits throws.
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over by hand.
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [ptr, error] = std::from_chars(first, end, value);
  if (text.empty() || error != std::errc() || ptr != end) {
    throw EModelError("'" + text + "' is not a valid integer value (" + std::string(what) + ")");
  }
  return value;
}

// A real number with "." or "," as its decimal separator.
double ChunkReal(std::string text, std::string_view what) {
  // The text is a copy, so replacing the commas leaves the caller's string alone; "0,25" is read
  // as 0.25, and an error message shows the text with the point.
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    }
  }
  char* end = nullptr;
  const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end pointer must have reached the
  // end of the text. The last test refuses "inf" and "nan", which strtod would accept.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    throw EModelError("'" + text + "' is not a valid floating point value (" + std::string(what) +
                      ")");
  }
  return value;
}

// The first word of a trimmed chunk line, without a block's "<".
std::string_view ChunkLineKey(std::string_view line) {
  if (line.starts_with('<')) {
    line.remove_prefix(1);
  }
  // When the line holds no blank the search gives npos, and substr then returns the whole line as
  // the key.
  return line.substr(0, line.find_first_of(" \t"));
}

// The lines that begin a first take written without a TAKE line.
bool IsFirstTakeKey(std::string_view key) {
  constexpr std::string_view Keys[] = {"NAME",     "TAKEVOLPAN", "SOFFS",     "PLAYRATE",
                                       "CHANMODE", "GUID",       "TAKECOLOR", "SOURCE"};
  return std::find(std::begin(Keys), std::end(Keys), key) != std::end(Keys);
}

// Callers pass null for the outputs they don't want. When the take has no source or REAPER reports
// no section, the result is false and the three getters of TSource answer false or 0.
bool SectionInfo(const TTake& take, double* offset, double* length, bool* reverse) {
  PCM_source* source = ReaperApi.GetMediaItemTake_Source(take.Handle());
  return source != nullptr && ReaperApi.PCM_Source_GetSectionInfo(source, offset, length, reverse);
}

} // namespace

bool TSource::reverse() const {
  bool value = false;
  return SectionInfo(fOwner, nullptr, nullptr, &value) && value;
}

double TSource::startPos() const {
  double value = 0;
  return SectionInfo(fOwner, &value, nullptr, nullptr) ? value : 0;
}

double TSource::Length() const {
  double value = 0;
  return SectionInfo(fOwner, nullptr, &value, nullptr) ? value : 0;
}

TTake::TTake(TItem& owner, MediaItem_Take* handle) : fOwner(owner), fHandle(handle) {}

TTake::~TTake() {
  // The hook is optional. It runs first, while the editor and the lists of the take still exist.
  if (ModelServices.ReleaseTake) {
    ModelServices.ReleaseTake(*this);
  }
  if (fLilypondEditor) {
    // The editor is told that the take is going before it is freed, and both happen before the
    // lists below are dropped.
    fLilypondEditor->ReleaseTake();
    fLilypondEditor.reset();
  }
  fSource.reset();
  fEnvelopes.reset();
  fStretchMarkers.reset();
  fTakeMarkers.reset();
  fFX.reset();
}

double TTake::Info(const char* key) const {
  return ReaperApi.GetMediaItemTakeInfo_Value(fHandle, key);
}

void TTake::SetInfoValue(const char* key, double value) const {
  ReaperApi.SetMediaItemTakeInfo_Value(fHandle, key, value);
}

void* TTake::TakeInfo(const char* key, void* value) const {
  return ReaperApi.GetSetMediaItemTakeInfo(fHandle, key, value);
}

// GetInfo and SetInfo both work from a row of the property table: the key picks REAPER's value and
// the kind decides how InfoAs converts it, on the way out as on the way in.
double TTake::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, Info(property.Key));
}

void TTake::SetInfo(const TInfoProperty& property, double value) {
  SetInfoValue(property.Key, InfoAs(property.Kind, value));
}

std::string TTake::shortName() const {
  const char* text = ReaperApi.GetTakeName(fHandle);
  // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
  return text != nullptr ? text : "";
}

std::string TTake::name() {
  const bool speakPool =
      ModelServices.ProfileFlag && ModelServices.ProfileFlag("item_list", "speak_pool");
  // The setting is tested first because Pooled reads the item's whole state chunk, which is wasted
  // work when the word is not to be spoken.
  if (speakPool && Pooled()) {
    return LangText("_app_pooled") + " " + shortName();
  }
  return shortName();
}

void TTake::SetName(const std::string& value) {
  // REAPER's call takes a pointer to writable memory, so it gets a copy and not the caller's
  // constant string.
  std::string copy = value;
  TakeInfo("P_NAME", copy.data());
}

std::string TTake::GUId() const {
  // A null new value turns REAPER's combined get and set call into a plain read.
  const auto* guid = static_cast<const TGUID*>(TakeInfo("GUID", nullptr));
  return guid != nullptr ? GuidToString(*guid) : std::string();
}

std::string TTake::Hash() const {
  std::array<char, 256> buffer{};
  if (!ReaperApi.MIDI_GetHash(fHandle, false, buffer.data(), 256)) {
    // Failure is answered with the word "null" and not with an empty string, so two takes without
    // a hash compare as equal.
    return "null";
  }
  buffer.back() = '\0';
  return TrimControl(buffer.data());
}

std::string TTake::lilyPondData() const {
  const auto* text = static_cast<const char*>(TakeInfo("P_EXT:lilypond", nullptr));
  return text != nullptr ? TrimControl(text) : std::string();
}

void TTake::SetLilyPondData(std::string_view value) {
  // The text is trimmed on writing as well as on reading, so lilyPondData does not depend on which
  // side added stray control characters.
  std::string text = TrimControl(value);
  TakeInfo("P_EXT:lilypond", text.data());
}

bool TTake::isMIDI() const {
  return ReaperApi.TakeIsMIDI(fHandle);
}

std::uintptr_t TTake::showLilypondEditor(int column, int line) {
  if (!fLilypondEditor) {
    fLilypondEditor = std::make_unique<TLilypondForm>(*this);
  }
  if (column > 0 && line > 0) {
    fLilypondEditor->SetCaret(column - 1, line - 1);
  }
  fLilypondEditor->Show();
  return fLilypondEditor->WindowHandle();
}

bool TTake::isLilypond() const {
  // Tests whether REAPER returns a stored value at all; the text itself is not looked at.
  return TakeInfo("P_EXT:lilypond", nullptr) != nullptr;
}

TColor TTake::Color() const {
  // REAPER hands the colour over as a double, so it is cut to an integer before its bits are read
  // as a native colour.
  return RGBToNamedColor(static_cast<std::uint32_t>(TruncInfo(Info("I_CUSTOMCOLOR"))), true);
}

void TTake::SetColor(TColor value) {
  SetInfoValue("I_CUSTOMCOLOR", NamedColorToRGB(static_cast<int>(value), true));
}

double TTake::Volume() const {
  return Info("D_VOL");
}

void TTake::SetVolume(double value) {
  SetInfoValue("D_VOL", value);
}

double TTake::PlayRate() const {
  const double rate = Info("D_PLAYRATE");
  return rate > 0 ? rate : 1.0;
}

// REAPER keeps a take's polarity as the sign of its volume.
bool TTake::Phase() const {
  return Volume() <= 0;
}

void TTake::SetPhase(bool value) {
  const double volume = Volume();
  // The sign is changed only when it differs from the wanted state, so asking twice does not flip
  // it back. With a volume of 0.5, true writes -0.5 and a second true writes nothing.
  if (value && volume > 0) {
    SetVolume(-volume);
  } else if (!value && volume <= 0) {
    SetVolume(std::fabs(volume));
  }
}

double TTake::numTicks() {
  // Zero stands for "not read yet". If ChunkInteger throws, the field stays zero and the next call
  // reads the chunk again.
  if (fTicks == 0) {
    fTicks = static_cast<std::uint32_t>(
        ChunkInteger(reaper::GetChunkValue(GetStateChunk(), "HASDATA", 2, ""), "HASDATA"));
  }
  return static_cast<double>(fTicks);
}

double TTake::hZoom() {
  const double zoom =
      ChunkReal(reaper::GetChunkValue(GetStateChunk(), "CFGEDITVIEW", 2, ""), "CFGEDITVIEW");
  // The stored zoom is scaled by the take's ticks: a value of 0.1 with 960 ticks gives 192. The
  // result therefore needs both chunk values, and either one missing makes the call throw.
  return zoom * numTicks() * 2.0;
}

int TTake::Index() const {
  return TruncInfo(Info("IP_TAKENUMBER"));
}

TEnvelopes& TTake::Envelopes() {
  // The list is made on the first call and kept until the take is destroyed, so a returned
  // reference stays good for the take's life. The other lists below follow the same pattern.
  if (!fEnvelopes) {
    fEnvelopes = std::make_unique<TEnvelopes>(*this);
  }
  return *fEnvelopes;
}

TStretchMarkers& TTake::StretchMarkers() {
  if (!fStretchMarkers) {
    fStretchMarkers = std::make_unique<TStretchMarkers>(*this);
  }
  return *fStretchMarkers;
}

TTakeMarkers& TTake::TakeMarkers() {
  if (!fTakeMarkers) {
    fTakeMarkers = std::make_unique<TTakeMarkers>(*this);
  }
  return *fTakeMarkers;
}

int TTake::countEnvelopePoints() {
  int sum = 0;
  const int count = Envelopes().Count();
  for (int i = 0; i < count; ++i) {
    // A null envelope is skipped and adds nothing to the sum.
    if (TEnvelope* envelope = Envelopes().items(i)) {
      sum += envelope->Points().Count();
    }
  }
  return sum;
}

int TTake::countSelectedEnvelopePoints() {
  int sum = 0;
  const int count = Envelopes().Count();
  for (int i = 0; i < count; ++i) {
    if (TEnvelope* envelope = Envelopes().items(i)) {
      sum += envelope->Points().countSelected();
    }
  }
  return sum;
}

bool TTake::Pooled() const {
  // Searches the part that GetStateChunk cuts out for this take, so a pooled take beside it in the
  // same item does not count when the part is found.
  return GetStateChunk().find("<SOURCE MIDIPOOL") != std::string::npos;
}

TMIDI* TTake::Midi() {
  // A take that is not MIDI is asked again on the next call; once the object exists it is returned
  // without a further check.
  if (!fMidi && isMIDI()) {
    fMidi = std::make_unique<TMIDI>(*this);
  }
  return fMidi.get();
}

TSource& TTake::Source() {
  if (!fSource) {
    fSource = std::make_unique<TSource>(*this);
  }
  return *fSource;
}

// Walks the chunk line by line and tracks how deep the blocks nest; only lines directly inside the
// item, at depth 1, can begin a take. For an item holding NAME a, a SOURCE block, TAKE and NAME b,
// the first part runs from NAME a up to the TAKE line and the second from NAME b up to the item's
// closing line.
std::vector<TTake::TPart> TTake::FindTakeParts(std::string_view chunk) {
  constexpr std::size_t Open = std::string_view::npos;
  std::vector<TPart> parts;
  // Does nothing when no part is open, so it can be called at every boundary, including the first
  // TAKE line.
  const auto closeLast = [&](std::size_t end) {
    if (!parts.empty() && parts.back().End == Open) {
      parts.back().End = end;
    }
  };
  int depth = 0;
  for (std::size_t begin = 0; begin < chunk.size();) {
    const std::size_t feed = chunk.find('\n', begin);
    // The next line begins after the line feed; a last line without one ends at the end of the
    // chunk. Offsets count in the raw chunk, and trimming affects only the copy that is compared.
    const std::size_t next = feed == std::string_view::npos ? chunk.size() : feed + 1;
    const std::string line = TrimControl(chunk.substr(begin, next - begin));
    const bool opens = line.starts_with('<');
    // The depth drops only on a line that is just ">", because the second test runs only when the
    // first holds. Reaching 0 means the item itself has closed, and whatever follows is ignored.
    if (line == ">" && --depth == 0) {
      closeLast(begin);
      return parts;
    }
    if (depth == 1 && !opens && ChunkLineKey(line) == "TAKE") {
      closeLast(begin);
      // The TAKE line itself stays outside the part. An empty lane gets a part too, which keeps
      // the parts in step with the lanes.
      parts.push_back({next, Open});
    } else if (depth == 1 && parts.empty() && IsFirstTakeKey(ChunkLineKey(line))) {
      // Here the key line is already the take's own content, so the part begins at that line and
      // not after it. The test for an empty list limits this to the first take.
      parts.push_back({begin, Open});
    }
    // The depth rises only after the tests, so a line such as "<SOURCE" is judged by the level it
    // stands on and not by the one it opens.
    depth += opens ? 1 : 0;
    begin = next;
  }
  closeLast(chunk.size()); // a chunk cut short
  return parts;
}

std::string TTake::GetStateChunk(int* start) const {
  if (start != nullptr) {
    *start = 0;
  }
  const std::string chunk = fOwner.GetStateChunk();
  const std::vector<TPart> parts = FindTakeParts(chunk);
  const int k = Index();
  // A take number with no matching part gives the whole item chunk, and start keeps the 0 set
  // above as the sign of it.
  if (k < 0 || k >= static_cast<int>(parts.size())) {
    return chunk;
  }
  const TPart part = parts[static_cast<std::size_t>(k)];
  // The part's offset is in bytes but start counts characters. A prefix of one two-byte letter and
  // a line feed is 3 bytes but 2 characters, so start is 3.
  if (start != nullptr) {
    *start = static_cast<int>(Utf8Length(std::string_view(chunk).substr(0, part.Begin))) + 1;
  }
  return chunk.substr(part.Begin, part.End - part.Begin);
}

TFXs& TTake::FX() {
  if (!fFX) {
    fFX = std::make_unique<TFXs>(*this);
  }
  return *fFX;
}

TFX* TTake::addFxByName(const std::string& aName, int aInstantiate) {
  const int index = ReaperApi.TakeFX_AddByName(fHandle, aName.c_str(), aInstantiate);
  // A negative index means REAPER added or found no effect, so there is no wrapper to return.
  return index < 0 ? nullptr : FX().items(index);
}

} // namespace qev::ext
