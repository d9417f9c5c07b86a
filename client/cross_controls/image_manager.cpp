// Pictures and their cache. The cache keeps its entries in order (the idle sweep and the family
// eviction walk that order) beside an index by key, so a hit costs one hash lookup.
#include "client/cross_controls/image_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/resources/resstore.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// A package picture never comes near this; a larger file is not read.
constexpr size_t MaxPictureFileBytes = 64 * 1024 * 1024;

// The extension given by the caller picks the decoder, not the bytes themselves. Both decoders
// report failure in the result, which becomes an exception here, with the path or resource key
// added to the text.
TPicture16 Decode(std::string_view bytes, bool png, const std::u16string& what) {
  TPictureResult result = png ? DecodePng(bytes) : DecodeBmp(bytes);
  if (!result.Picture)
    throw EImageError(result.Error + ": " + common::Utf16ToUtf8(what));
  return std::move(*result.Picture);
}

// The extension test is exact: "a.PNG" is read as a bitmap.
bool IsPngName(std::u16string_view name) {
  // The last dot counts, so "a.b.png" is a PNG, while a name without a dot is read as a bitmap.
  const size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && name.substr(dot) == u".png";
}

// Both kinds of slash become the platform's delimiter, so a name written with either one finds its
// file.
std::u16string FilePath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path = JoinPathU(folder, name);
  for (char16_t& c : path)
    if (c == u'/' || c == u'\\')
      c = PathDelimChar();
  return path;
}

} // namespace

const platform::Clock& DefaultMediaClock() {
  // Built on the first call and kept until the program ends, since pictures and managers store
  // only a reference to their clock.
  static const platform::RealClock clock;
  return clock;
}

TBitMapImage::TBitMapImage(const platform::Clock& clock, std::u16string_view ImgDir,
                           std::u16string_view SFN)
    : fClock(clock), fLastUsed(clock.Now()), fFileName(JoinPathU(ImgDir, SFN)) {
  // The test uses the requested name, so it also chooses the decoder for a resource, whose key may
  // no longer carry the extension.
  const bool png = IsPngName(SFN);
  const std::u16string path = FilePath(ImgDir, SFN);
  // The resource is tried only when no file exists. A file that exists but is too large,
  // unreadable or undecodable throws instead of falling back.
  if (FileExistsEx(path)) {
    const std::optional<std::string> bytes = ReadFileBytes(ToFsPath(path), MaxPictureFileBytes);
    if (!bytes)
      throw EImageError("Cannot read the picture " + common::Utf16ToUtf8(path));
    fBitmap = Decode(*bytes, png, path);
    return;
  }
  const std::u16string key = ToResourceName(SFN);
  const std::optional<std::string_view> resource = FindResource(common::Utf16ToUtf8(key));
  if (!resource)
    throw EImageError("Resource " + common::Utf16ToUtf8(key) + " not found");
  fBitmap = Decode(*resource, png, key);
}

TBitMapImage::TBitMapImage(const platform::Clock& clock, int aWidth, int aHeight)
    : fClock(clock), fLastUsed(clock.Now()),
      fBitmap(TPicture16::Blank(std::max(aWidth, 4), std::max(aHeight, 4))) {
  fBitmap.BlackTransparent = true;
}

TBitMapImage::TBitMapImage(const platform::Clock& clock, TPicture16 aPicture)
    : fClock(clock), fLastUsed(clock.Now()), fBitmap(std::move(aPicture)) {}

std::shared_ptr<TBitMapImage> TBitMapImage::Copy() const {
  // The 4 by 4 size is only a placeholder, replaced at once by this picture's pixels. The copy has
  // its own last-use time and can be resized and modified once itself.
  auto copy = std::make_shared<TBitMapImage>(fClock, 4, 4);
  copy->fBitmap = fBitmap;
  return copy;
}

TBitMapImage& TBitMapImage::Resize(int aWidth, int aHeight) {
  // The first call uses up the one resize, even when the size already matches, so later calls
  // change nothing.
  if (fResized)
    return *this;
  if (aWidth != fBitmap.Width || aHeight != fBitmap.Height) {
    TPicture16 resized = TPicture16::Blank(aWidth, aHeight);
    StretchPicture(fBitmap, resized, 0, 0, aWidth, aHeight);
    fBitmap = std::move(resized);
  }
  fResized = true;
  return *this;
}

TBitMapImage& TBitMapImage::Rotate(int aAngle) {
  // Quarter turns only, the division truncating toward zero, then into 0..359.
  int target = (aAngle / 90) * 90 % 360;
  if (target < 0)
    target += 360;
  if (target == fAngle)
    return *this;
  // The pixels already stand at fAngle, so only the difference is turned: going from 270 to 90
  // gives (90 - 270 + 360) % 360 = 180.
  const int turn = (target - fAngle + 360) % 360;
  fAngle = target;
  fBitmap = TurnPicture(fBitmap, turn);
  return *this;
}

TImageManager::TImageManager(const platform::Clock& clock)
    : fClock(clock), fOldestUse(clock.Now()) {}

TImageManager::~TImageManager() {
  Clear();
}

// A hit also renews the picture's last use, which keeps it from the sweep for another idle period.
TBitMapImageRef TImageManager::Find(const std::u16string& key) {
  const auto it = fIndex.find(key);
  if (it == fIndex.end())
    return nullptr;
  TBitMapImageRef picture = fOrder[it->second].second;
  picture->Update();
  return picture;
}

// The key must not be cached yet: a second entry would take over the index and leave the first one
// unreachable by key. Both callers try Find first.
void TImageManager::Add(const std::u16string& key, TBitMapImageRef picture) {
  fIndex[key] = fOrder.size();
  fOrder.emplace_back(key, std::move(picture));
}

void TImageManager::RemoveAt(size_t index) {
  // The index entry goes first, while fOrder still holds the key. Every later entry then moves
  // down one place, so its stored position is rewritten.
  fIndex.erase(fOrder[index].first);
  fOrder.erase(fOrder.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = index; i < fOrder.size(); ++i)
    fIndex[fOrder[i].first] = i;
}

TBitMapImageRef TImageManager::items(std::u16string_view name) {
  // The key comes from the name alone, so a cached picture is still returned after SetFolder has
  // changed the folder.
  const std::u16string key = ToResourceName(name);
  TBitMapImageRef picture = Find(key);
  if (!picture) {
    // A failed load throws before anything is added.
    picture = std::make_shared<TBitMapImage>(fClock, fFolder, name);
    Add(key, picture);
  }
  // Sweeping comes last: the requested picture has just been stamped, so it survives while idle
  // ones go.
  Sweep();
  return picture;
}

TBitMapImageRef TImageManager::Memory(int aWidth, int aHeight, std::u16string_view aName) {
  std::u16string text =
      common::Utf8ToUtf16(std::to_string(aWidth) + "x" + std::to_string(aHeight) + ":");
  // The requested size is part of the key, so one name in two sizes makes two entries, and unnamed
  // requests of one size share a picture while it stays cached.
  text += aName;
  const std::u16string key = ToResourceName(text);
  TBitMapImageRef picture = Find(key);
  if (!picture) {
    picture = std::make_shared<TBitMapImage>(fClock, aWidth, aHeight);
    // One picture of the same family (the key up to its first "#") makes room for the new one.
    const size_t hash = key.find(u'#');
    if (hash != std::u16string::npos) {
      const std::u16string_view family(key.data(), hash + 1);
      const auto it = std::find_if(fOrder.begin(), fOrder.end(), [&](const auto& entry) {
        return std::u16string_view(entry.first).starts_with(family);
      });
      if (it != fOrder.end())
        RemoveAt(static_cast<size_t>(it - fOrder.begin()));
    }
    Add(key, picture);
  }
  Sweep();
  return picture;
}

// Only looks: it neither renews the last use nor sweeps.
bool TImageManager::Exists(std::u16string_view index) const {
  // The index is not made a key: only names without "." "/" "\" "-" can match.
  return fIndex.contains(UpperAscii(TrimStr(index)));
}

void TImageManager::Clear() {
  fOrder.clear();
  fIndex.clear();
}

void TImageManager::SetFolder(std::u16string_view path) {
  // A folder that does not exist is ignored and the previous one stays in force.
  if (FolderExists(path))
    fFolder = std::u16string(path);
}

std::vector<std::u16string> TImageManager::Keys() const {
  std::vector<std::u16string> keys;
  keys.reserve(fOrder.size());
  for (const auto& entry : fOrder)
    keys.push_back(entry.first);
  return keys;
}

void TImageManager::Sweep() {
  const platform::TimePoint now = fClock.Now();
  // Uses only move forward, so fOldestUse stays a lower bound and most calls can stop here without
  // walking the cache.
  if (now - fOldestUse <= CacheIdleTime)
    return;
  const size_t before = fOrder.size();
  std::erase_if(fOrder,
                [&](const auto& entry) { return now - entry.second->LastUsed() > CacheIdleTime; });
  // Erasing shifts positions, so the index is rebuilt in one pass, and only when something went.
  if (fOrder.size() != before) {
    fIndex.clear();
    for (size_t i = 0; i < fOrder.size(); ++i)
      fIndex[fOrder[i].first] = i;
  }
  // Starting from now also covers an empty cache. If the oldest survivor was used at second 30,
  // the next full walk comes after second 90.
  fOldestUse = now;
  for (const auto& entry : fOrder)
    fOldestUse = std::min(fOldestUse, entry.second->LastUsed());
}

} // namespace qev::client
