// Users: their fields and lists, the byte record and its Base64 text that the service, the room
// controllers and offline saves exchange, and the blocked-list events of chat rooms.
#include "client/services/userinfo.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/services/config_manager.h"
#include "common/base64.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// Lines of the user text; peers expect exactly this length.
constexpr size_t UserTextLine = 255;

bool Contains(const std::vector<uint32_t>& list, uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// The function-local static gives one shared table, returned by reference so that a binding can
// replace its entries in place. SectionObject starts empty, and calling an empty std::function
// throws, so callers must test it first.
TUserParamAccess& UserParamAccess() {
  static TUserParamAccess access{
      [](TConfigParam& p, const Variant& v) { p.SetValue(v); },
      [](TConfigParam& p, TSlot*, int) { return p.GetValue(); },
      [](TConfigParam&) { return Variant(); },
      [](const Variant&) -> TConfigParam* { return nullptr; },
      nullptr,
  };
  return access;
}

TUser::TUser(bool isMe)
    : fRating(std::make_unique<TRating>()), fResources(std::make_unique<TResources>(this)),
      fIsMe(isMe) {
  Clear();
}

TUser::~TUser() {
  FreeVoice();
}

// The constructor also relies on this reset. Rank, invisibility and both lists are assigned
// directly, so their change handlers do not run. Language, platform, bound parameters, room,
// volume, pan and the handlers themselves survive.
void TUser::Clear() {
  fPrivateSection = nullptr;
  fPublicSection = nullptr;
  fID = 0;
  fVersion = 0;
  fRank = 0;
  fGrowthRate = 0;
  fName.clear();
  fGender = 0;
  fRating->Clear();
  fResources->ValueToZero();
  fRole = 0;
  fReserved = 0;
  fInvisible = false;
  fBlocked.clear();
  fBlocker.clear();
}

void TUser::SetRank(uint16_t rank) {
  if (rank == fRank)
    return;
  fRank = rank;
  if (fOnRankChanged) {
    // The copy keeps the callable alive if the handler replaces or clears the event while it runs.
    auto handler = fOnRankChanged.fHandler;
    handler(*this);
  }
}

void TUser::SetPrivateSection(TConfigSection* section) {
  fPrivateSection = section;
  if (section)
    section->setUser(this);
}

void TUser::SetPublicSection(TConfigSection* section) {
  fPublicSection = section;
  if (section)
    section->setUser(this);
}

std::u16string TUser::GetName() const {
  return fNameParam ? fNameParam->GetValue().ToText() : fName;
}

// A bound parameter wins only if the low byte of its value is 0 to 2. A value of 257 masks to 1
// and is accepted, while 3 falls back to the stored gender. isMale and its siblings test the
// stored field alone.
uint8_t TUser::GetGender() const {
  if (!fGenderParam)
    return fGender;
  const auto value = static_cast<uint8_t>(fGenderParam->GetValue().AsInt64() & 0xFF);
  return value <= 2 ? value : fGender;
}

void TUser::SetVolume(double x) {
  // Both comparisons fail for NaN, so it becomes -1 like any value out of range.
  fVolume = x >= 0 && x <= 1 ? x : -1;
}

void TUser::SetPan(double x) {
  // The mark for an unset pan is -2 because -1 is itself a valid pan.
  fPan = x >= -1 && x <= 1 ? x : -2;
}

bool TUser::IsDone() {
  return fRoomInterf ? fRoomInterf->isUserDone(*this) : true;
}

bool TUser::IsBlockedID(uint32_t id) const {
  return Contains(fBlocked, id);
}

bool TUser::IsBlockerID(uint32_t id) const {
  return Contains(fBlocker, id);
}

namespace {

// Looks for the ids in comma-separated text, skipping the user's own id. Matching the commas too
// keeps 12 from being found inside 112: "112,12,5" holds it, "112,5" does not. The four tests
// cover an id that stands alone, in the middle, first or last; spaces beside the commas prevent a
// match.
bool ListHolds(const std::vector<uint32_t>& ids, uint32_t own, std::u16string_view text) {
  for (uint32_t id : ids) {
    if (id == own)
      continue;
    const std::u16string s = UIntToText(id);
    if (text == s || text.find(u"," + s + u",") != std::u16string_view::npos ||
        text.starts_with(s + u",") || text.ends_with(u"," + s))
      return true;
  }
  return false;
}

} // namespace

bool TUser::IsBlockedInList(std::u16string_view list) const {
  return ListHolds(fBlocked, fID, list);
}

bool TUser::IsBlockerInList(std::u16string_view list) const {
  return ListHolds(fBlocker, fID, list);
}

bool TUser::IsBlocked(const Variant& x) const {
  if (x.IsString())
    return IsBlockedInList(x.ToText());
  return IsBlockedID(static_cast<uint32_t>(x.AsInt64()));
}

bool TUser::IsBlocker(const Variant& x) const {
  if (x.IsString())
    return IsBlockerInList(x.ToText());
  return IsBlockerID(static_cast<uint32_t>(x.AsInt64()));
}

bool TUser::AddBlocked(uint32_t id) {
  if (IsBlockedID(id))
    return false;
  // The list changes before the event, so a handler that queries the user sees the new state. A
  // duplicate id has already returned false without an event.
  fBlocked.push_back(id);
  if (onBlockChanged)
    onBlockChanged(*this, id, true);
  return true;
}

bool TUser::RemoveBlocked(uint32_t id) {
  auto it = std::find(fBlocked.begin(), fBlocked.end(), id);
  if (it == fBlocked.end())
    return false;
  fBlocked.erase(it);
  if (onBlockChanged)
    onBlockChanged(*this, id, false);
  return true;
}

void TUser::SetOnRatingChanged(TUserNotifyEvent handler) {
  AssignGuarded(fOnRatingChanged, std::move(handler), TNilHandler::IsIgnored,
                "No rights to change TUser.onRatingChanged property!");
}

void TUser::SetOnRankChanged(TUserNotifyEvent handler) {
  AssignGuarded(fOnRankChanged, std::move(handler), TNilHandler::IsIgnored,
                "No rights to change TUser.onRankChanged property!");
}

// --- The user record
// --------------------------------------------------------------------------------

void TUser::WriteRecord(ByteStream& stream) const {
  // The order and width of these writes are the record's format. ReadRecord takes the fields in
  // the same sequence, so the two must change together.
  WriteRecordDWord(stream, fID);
  WriteRecordDWord(stream, fVersion);
  WriteRecordByte(stream, fReserved);
  WriteRecordByte(stream, fRole);
  WriteRecordByte(stream, fGender);
  fRating->WriteToStream(stream);
  fResources->writeToStream(stream);
  WriteRecordWord(stream, fRank);
  WriteRecordDWord(stream, fGrowthRate);
  WriteStreamString(stream, fLang);
  WriteStreamString(stream, fPlatform);
  WriteStreamString(stream, fName);
  WriteRecordByte(stream, fInvisible ? 1 : 0);
  // Each list is its count followed by its ids from last to first: {7, 9} is written as 2, 9, 7.
  for (const auto* list : {&fBlocked, &fBlocker}) {
    WriteRecordDWord(stream, static_cast<uint32_t>(list->size()));
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      WriteRecordDWord(stream, *it);
  }
}

std::u16string TUser::Serialize() const {
  ByteStream stream;
  WriteRecord(stream);
  const std::string base64 = common::Base64Encode(stream.fData);
  std::u16string text;
  // The division gives room for at least every separator: 600 characters reserve 602 and become
  // pieces of 255, 255 and 90 with two separators between them.
  text.reserve(base64.size() + base64.size() / UserTextLine);
  for (size_t at = 0; at < base64.size(); at += UserTextLine) {
    if (at > 0)
      text += u"%";
    text += common::Utf8ToUtf16(std::string_view(base64).substr(at, UserTextLine));
  }
  return text;
}

namespace {

std::u16string ReadRecordString(ByteStream& stream) {
  auto text = ReadStreamString(stream);
  if (!text)
    throw EUserRecordError("the user record ends inside a text");
  return std::move(*text);
}

} // namespace

void TUser::ReadIDList(ByteStream& stream, std::vector<uint32_t>& list) {
  const uint32_t count = ReadRecordDWord(stream);
  // Each id takes four bytes, so 8 remaining bytes allow at most 2 ids. Checking before the vector
  // is built keeps a false count from causing a huge allocation.
  if (count > stream.Remaining() / 4)
    throw EUserRecordError("the user record counts more ids than it holds");
  std::vector<uint32_t> ids(count);
  // Filling from the back undoes the reversed writing, so 9, 7 becomes {7, 9} again. The caller's
  // list is replaced only once every id has been read.
  for (uint32_t i = 0; i < count; ++i)
    ids[count - 1 - i] = ReadRecordDWord(stream);
  list = std::move(ids);
}

void TUser::ReadRecord(ByteStream& stream) {
  fID = ReadRecordDWord(stream);
  fVersion = ReadRecordDWord(stream);
  fReserved = ReadRecordByte(stream);
  fRole = ReadRecordByte(stream);
  fGender = ReadRecordByte(stream);
  fRating->ReadFromStream(stream);
  fResources->readFromStream(stream);
  // The rank is stored directly, not through SetRank, so this line does not raise the rank event.
  fRank = ReadRecordWord(stream);
  fGrowthRate = ReadRecordDWord(stream);
  fLang = ReadRecordString(stream);
  fPlatform = ReadRecordString(stream);
  fName = ReadRecordString(stream);
  // Only the byte 1 means invisible. The handler runs after the field is updated but before the
  // lists below are read.
  const bool invisible = ReadRecordByte(stream) == 1;
  if (invisible != fInvisible) {
    fInvisible = invisible;
    if (onInvisibleChanged) {
      auto handler = onInvisibleChanged.fHandler;
      handler(*this);
    }
  }
  // A record may end here, without lists; the user then keeps the lists it had.
  if (stream.Remaining() == 0)
    return;
  const bool report = static_cast<bool>(onBlockChanged);
  const std::vector<uint32_t> old = report ? fBlocked : std::vector<uint32_t>{};
  std::vector<uint32_t> read;
  ReadIDList(stream, read);
  fBlocked = read;
  // A blocked list that was empty is filled without events. Otherwise only differences are
  // reported, additions first: old {5, 7} and new {7, 9} report 9 added, then 5 removed. During
  // these calls fBlocker still holds its earlier ids.
  if (report && !old.empty()) {
    auto handler = onBlockChanged;
    for (auto it = read.rbegin(); it != read.rend(); ++it)
      if (!Contains(old, *it))
        handler(*this, *it, true);
    for (uint32_t id : old)
      if (!Contains(read, id))
        handler(*this, id, false);
  }
  ReadIDList(stream, fBlocker);
}

bool TUser::Unserialize(std::u16string_view text) {
  if (text.size() > MaxUserTextChars)
    throw EUserRecordError("the user text is too long");
  // A character outside ASCII becomes a space, so the decoder receives exactly one byte per
  // character.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text)
    ascii += c == u'$' ? '\n' : (c < 0x80 ? static_cast<char>(c) : ' ');
  ByteStream stream{common::Base64Decode(ascii), 0};
  ReadRecord(stream);
  return true;
}

} // namespace qev::client
