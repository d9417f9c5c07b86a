// Takes and sources: info values, names, the LilyPond value, and the take's part of the item's
// state chunk with the values read from it.
#include "extension/model/reatakes.h"

#include "extension/host/funcs.h"
#include "extension/model/reaitems.h"
#include "extension/model/ureaper.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qev::ext {

namespace {

// The text-to-integer conversion of script values: an optional sign and decimal digits only.
std::int32_t ChunkInteger(const std::string& text, std::string_view what) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [ptr, error] = std::from_chars(first, end, value);
  if (text.empty() || error != std::errc() || ptr != end) {
    throw EModelError("'" + text + "' is not a valid integer value (" + std::string(what) + ")");
  }
  return value;
}

// A real number with "." or "," as its decimal separator.
double ChunkReal(std::string text, std::string_view what) {
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    }
  }
  char* end = nullptr;
  const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    throw EModelError("'" + text + "' is not a valid floating point value (" + std::string(what) +
                      ")");
  }
  return value;
}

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
  if (ModelServices.ReleaseTake) {
    ModelServices.ReleaseTake(*this);
  }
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

double TTake::GetInfo(const TInfoProperty& property) const {
  return InfoAs(property.Kind, Info(property.Key));
}

void TTake::SetInfo(const TInfoProperty& property, double value) {
  SetInfoValue(property.Key, InfoAs(property.Kind, value));
}

std::string TTake::shortName() const {
  const char* text = ReaperApi.GetTakeName(fHandle);
  return text != nullptr ? text : "";
}

std::string TTake::name() {
  const bool speakPool =
      ModelServices.ProfileFlag && ModelServices.ProfileFlag("item_list", "speak_pool");
  if (speakPool && Pooled()) {
    return LangText("_app_pooled") + " " + shortName();
  }
  return shortName();
}

void TTake::SetName(const std::string& value) {
  std::string copy = value;
  TakeInfo("P_NAME", copy.data());
}

std::string TTake::GUId() const {
  const auto* guid = static_cast<const TGUID*>(TakeInfo("GUID", nullptr));
  return guid != nullptr ? GuidToString(*guid) : std::string();
}

std::string TTake::Hash() const {
  std::array<char, 256> buffer{};
  if (!ReaperApi.MIDI_GetHash(fHandle, false, buffer.data(), 256)) {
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
  std::string text = TrimControl(value);
  TakeInfo("P_EXT:lilypond", text.data());
}

bool TTake::isMIDI() const {
  return ReaperApi.TakeIsMIDI(fHandle);
}

bool TTake::isLilypond() const {
  return TakeInfo("P_EXT:lilypond", nullptr) != nullptr;
}

TColor TTake::Color() const {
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

// REAPER keeps a take's polarity as the sign of its volume.
bool TTake::Phase() const {
  return Volume() <= 0;
}

void TTake::SetPhase(bool value) {
  const double volume = Volume();
  if (value && volume > 0) {
    SetVolume(-volume);
  } else if (!value && volume <= 0) {
    SetVolume(std::fabs(volume));
  }
}

double TTake::numTicks() {
  if (fTicks == 0) {
    fTicks = static_cast<std::uint32_t>(
        ChunkInteger(reaper::GetChunkValue(GetStateChunk(), "HASDATA", 2, ""), "HASDATA"));
  }
  return static_cast<double>(fTicks);
}

double TTake::hZoom() {
  const double zoom =
      ChunkReal(reaper::GetChunkValue(GetStateChunk(), "CFGEDITVIEW", 2, ""), "CFGEDITVIEW");
  return zoom * numTicks() * 2.0;
}

int TTake::Index() const {
  return TruncInfo(Info("IP_TAKENUMBER"));
}

bool TTake::Pooled() const {
  return GetStateChunk().find("<SOURCE MIDIPOOL") != std::string::npos;
}

TSource& TTake::Source() {
  if (!fSource) {
    fSource = std::make_unique<TSource>(*this);
  }
  return *fSource;
}

std::vector<int> TTake::FindNameLines(std::string_view chunk) {
  std::vector<int> positions;
  std::size_t counted = 0, characters = 0;
  for (std::size_t at = chunk.find("\nNAME "); at != std::string_view::npos;
       at = chunk.find("\nNAME ", at + 1)) {
    characters += Utf8Length(chunk.substr(counted, at - counted));
    counted = at;
    positions.push_back(static_cast<int>(characters) + 1);
  }
  return positions;
}

std::string TTake::GetStateChunk(int* start) const {
  if (start != nullptr) {
    *start = 0;
  }
  const std::string chunk = fOwner.GetStateChunk();
  const std::vector<int> positions = FindNameLines(chunk);
  const int k = Index();
  const int n = static_cast<int>(positions.size());
  if (k < 0 || k >= n) {
    return chunk;
  }
  // Positions are characters from 1: the part starts at the N after the line feed.
  const std::size_t begin = Utf8Offset(chunk, static_cast<std::size_t>(positions[k]));
  const std::size_t end = k < n - 1
                              ? Utf8Offset(chunk, static_cast<std::size_t>(positions[k + 1] - 1))
                              : Utf8Offset(chunk, Utf8Length(chunk) - 1);
  if (start != nullptr) {
    *start = positions[k] + 1;
  }
  return chunk.substr(begin, end > begin ? end - begin : 0);
}

} // namespace qev::ext
