// The card code and the cards: widths and masks of the code's fields, building and reading
// codes, and TCard, one card as this client sees it (its face, owners, speech and what it shows
// to other players).
#include "client/games/exData.cards.h"

#include "client/cross_controls/funcs.h"
#include "client/games/exPanel.cards.animation.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/lang.h"
#include "client/shell/Interf.gui.h"

#include <optional>
#include <string>

namespace qev::client {

namespace {

// Returns -1 for a position outside the array as well as for an entry that holds no code, so
// callers need one test. A card in no set has position -1 and takes this path too.
int64_t CardEntryAt(const TVariantDynArray& array, int position) {
  if (position < 0 || static_cast<size_t>(position) >= array.size())
    return -1;
  return CardCodeOf(array[static_cast<size_t>(position)]);
}

// The room window's configuration is a game room's, and this client does not serve it.
bool GameRoomServedElsewhere(const TCardsExData& data) {
  TCustomRoomInterf* room = data.RoomOwner();
  // With no room window or no configuration the answer is false, so the caller treats the room as
  // not served elsewhere.
  const TCustomRoomConfig* config = room != nullptr ? room->Room() : nullptr;
  return config != nullptr && config->IsGameRoomStore() && !config->isServer();
}

} // namespace

int64_t CardCodeOf(const Variant& aEntry) {
  // Arrays cross the wire as texts: an entry received from the serving side is the code's
  // digits.
  if (aEntry.IsString()) {
    const std::optional<int64_t> code = TryTextToInt64(aEntry.ToText());
    return code ? *code : -1;
  }
  if (!aEntry.IsOrdinal() && !aEntry.IsFloat())
    return -1;
  // The conversion may throw on a number it cannot turn into an integer; such an entry counts as
  // no code instead of stopping the caller's loop.
  try {
    return aEntry.AsInt64();
  } catch (const std::exception&) {
    return -1;
  }
}

// --- The card code ---------------------------------------------------------------------------

void TCardsExData::UpdateMasks() {
  // The data field gets the bits the other three leave over: widths 8, 4 and 2 for index, value
  // and suit leave 62 - 14 = 48 for data.
  const int total = int{fNumBitsOfIndex} + fNumBitsOfValue + fNumBitsOfSuit;
  // These 62 bits and the defined bit make 63, which keeps the sign bit clear. Codes are therefore
  // never negative and -1 can stand for "no code".
  if (total > 62)
    throw EExDataError("An invalid number of total bits was requested: " + std::to_string(total));
  fNumBitsOfData = static_cast<uint8_t>(62 - total);
  fMaskIndex = BitMask(fNumBitsOfIndex);
  fMaskValue = BitMask(fNumBitsOfValue);
  fMaskSuit = BitMask(fNumBitsOfSuit);
  fMaskData = BitMask(fNumBitsOfData);
}

void TCardsExData::SetnumBitsOfIndex(uint8_t aValue) {
  if (aValue == fNumBitsOfIndex)
    return;
  fNumBitsOfIndex = aValue;
  UpdateMasks();
}

void TCardsExData::SetnumBitsOfValue(uint8_t aValue) {
  if (aValue == fNumBitsOfValue)
    return;
  fNumBitsOfValue = aValue;
  UpdateMasks();
}

void TCardsExData::SetnumBitsOfSuit(uint8_t aValue) {
  if (aValue == fNumBitsOfSuit)
    return;
  fNumBitsOfSuit = aValue;
  UpdateMasks();
}

// Sets all three widths before the single check. Going from 40/10/10 to 10/40/10 through the
// separate setters, value first, would pass through a total of 90 and throw.
void TCardsExData::SetWidths(uint8_t aIndex, uint8_t aValue, uint8_t aSuit) {
  fNumBitsOfIndex = aIndex;
  fNumBitsOfValue = aValue;
  fNumBitsOfSuit = aSuit;
  UpdateMasks();
}

// Packs the fields from the lowest bit up: index, defined bit, value, suit, data. With widths 8, 4
// and 2, index 5, value 3, suit 2 and data 0 give 5 + 256 + (3 << 9) + (2 << 13) = 18181. Each
// field is masked before its shift, so an oversized number loses its high bits and cannot spill
// into its neighbour.
int64_t TCardsExData::EncodeCard(int64_t aIndex, bool aDefined, int64_t aValue, int64_t aSuit,
                                 int64_t aData) const {
  const int i = fNumBitsOfIndex;
  const int v = fNumBitsOfValue;
  const int s = fNumBitsOfSuit;
  uint64_t code = i > 0 ? static_cast<uint64_t>(aIndex) & fMaskIndex : 0;
  // The code of an undefined card is its bare index: value, suit and data are dropped, so whoever
  // receives the code cannot read the face from it.
  if (!aDefined)
    return static_cast<int64_t>(code);
  code += uint64_t{1} << i;
  if (v > 0)
    code += (static_cast<uint64_t>(aValue) & fMaskValue) << (i + 1);
  if (s > 0)
    code += (static_cast<uint64_t>(aSuit) & fMaskSuit) << (i + v + 1);
  if (fNumBitsOfData > 0)
    code += (static_cast<uint64_t>(aData) & fMaskData) << (i + v + s + 1);
  return static_cast<int64_t>(code & CardCodeBits);
}

// Shifts the index and the defined bit away, leaving value, suit and data: 18181 >> 9 = 35 at an
// index width of 8. A code reduced to its index gives 0, the same as a real face of zeros, so only
// DefinedOf tells them apart.
int64_t TCardsExData::FaceOf(int64_t aCode) const {
  return static_cast<int64_t>((static_cast<uint64_t>(aCode) & CardCodeBits) >>
                              (fNumBitsOfIndex + 1));
}

int TCardsExData::IndexOf(int64_t aCode) const {
  const uint64_t index = static_cast<uint64_t>(aCode) & fMaskIndex;
  // An index field wider than 31 bits can hold more than an int; such a number becomes -1 rather
  // than wrapping to some other card.
  return index > static_cast<uint64_t>(INT32_MAX) ? -1 : static_cast<int>(index);
}

bool TCardsExData::DefinedOf(int64_t aCode) const {
  return ((static_cast<uint64_t>(aCode) >> fNumBitsOfIndex) & 1) != 0;
}

// Puts back together what FaceOf and IndexOf take apart: face 35, defined, index 5 gives 18181
// again at an index width of 8. The index is added without a mask, so it must be non-negative and
// fit its width.
int64_t TCardsExData::CodeOf(int64_t aFace, bool aDefined, int aGlobalIndex) const {
  const uint64_t face = static_cast<uint64_t>(aFace) << (fNumBitsOfIndex + 1);
  const uint64_t defined = aDefined ? uint64_t{1} << fNumBitsOfIndex : 0;
  return static_cast<int64_t>((face + defined + static_cast<uint64_t>(aGlobalIndex)) &
                              CardCodeBits);
}

int64_t TCardsExData::MasterFace(int aGlobalIndex) const {
  // Read in place: every card's refresh asks, and a copy of the whole array each time made the
  // refresh of a deal quadratic in the number of cards.
  const TConfigParam* master = PrivateParam();
  if (master == nullptr)
    return -1;
  const Variant value = master->GetValue();
  // The master array is ordered by global index and holds bare faces, without index or defined
  // bit, so its entries must not go through FaceOf again.
  return value.IsArray() ? CardEntryAt(value.RawArray().Items, aGlobalIndex) : -1;
}

TImageManager& TCardsExData::Images() const {
  if (auto* gui = dynamic_cast<TGuiInterf*>(Owner()))
    return gui->Image();
  // Without a GUI owner to lend its images, the data makes its own manager on first use and keeps
  // it for later calls.
  if (fOwnImages == nullptr)
    fOwnImages = std::make_unique<TImageManager>();
  return *fOwnImages;
}

// --- TCard -----------------------------------------------------------------------------------

TCard::TCard(TCardsExData& aData, TCardsExDataItem* aOwner)
    : fData(aData), fOwner(aOwner), fAttached(aOwner != nullptr) {}

// Defined here, where the animation's header is included, because deleting the owned
// TCardAnimation needs its complete type.
TCard::~TCard() = default;

TCardAnimation& TCard::Animation() {
  if (!fAnimation)
    fAnimation = std::make_unique<TCardAnimation>(*this);
  return *fAnimation;
}

// Keeps the last two sets the card was in. Moving A, none, B, none leaves B as previous and A
// before it; putting the card back into B then restores A as previous, as if it had never left B.
void TCard::SetOwner(TCardsExDataItem* aItem) {
  if (aItem == fOwner)
    return;
  if (fOwner != nullptr && fOwner != fPrevOwner) {
    if (fPrevOwner != nullptr)
      fOwnerBeforePrevious = fPrevOwner;
    fPrevOwner = fOwner;
  } else if (fOwner == nullptr && aItem != nullptr && aItem == fPrevOwner) {
    // Back to the set just left: the history steps back one place.
    fPrevOwner = fOwnerBeforePrevious;
    fOwnerBeforePrevious = nullptr;
  }
  fOwner = aItem;
}

TVariantDynArray TCard::OwnerView() const {
  if (fOwner == nullptr)
    return {};
  return fOwner->ViewIsPrivate() ? fOwner->PrivateArray() : fOwner->PublicArray();
}

// Looks for the face in a fixed order: the cached one, then the master array, then the owner's
// array. Where a master exists but has no entry for the card, the fields stay at their defaults
// and the owner's array is not tried.
TCard::TFields TCard::Fields() const {
  const int v = fData.numBitsOfValue();
  const int s = fData.numBitsOfSuit();
  // Value lies lowest in a face, then suit, then data. With widths 4 and 2, face 35 gives value 35
  // & 15 = 3, suit 35 >> 4 = 2 and data 0.
  auto fromFace = [&](int64_t face) {
    const auto f = static_cast<uint64_t>(face);
    return TFields{static_cast<int64_t>(f & fData.MaskValue()),
                   static_cast<int64_t>((f >> v) & fData.MaskSuit()),
                   static_cast<int64_t>((f >> (v + s)) & fData.MaskData())};
  };
  if (fCachedFace != -1)
    return fromFace(fCachedFace);
  if (fData.HasMaster()) {
    const int64_t face = fData.MasterFace(fGlobalIndex);
    return face == -1 ? TFields{} : fromFace(face);
  }
  if (fOwner == nullptr)
    return {};
  const TVariantDynArray array =
      fOwner->IsPrivateHere() ? fOwner->PrivateArray() : fOwner->PublicArray();
  const int64_t code = CardEntryAt(array, fIndex);
  return code == -1 ? TFields{} : fromFace(fData.FaceOf(code));
}

int64_t TCard::Value() const {
  return Fields().Value;
}
int64_t TCard::Suit() const {
  return Fields().Suit;
}
int64_t TCard::GetData() const {
  return Fields().Data;
}

void TCard::SetData(int64_t aData) {
  // The cache would win over the arrays in Fields, so it is dropped first; value and suit are then
  // read from the stored face, and later reads see the new data.
  fCachedFace = -1;
  const TFields fields = Fields();
  int64_t code = fData.EncodeCard(fGlobalIndex, true, fields.Value, fields.Suit, aData);
  // This is a copy, empty when there is no master; the changed face takes effect only with
  // WriteMaster at the end.
  TVariantDynArray master = fData.MasterArray();
  if (fGlobalIndex >= 0 && static_cast<size_t>(fGlobalIndex) < master.size())
    master[static_cast<size_t>(fGlobalIndex)] = Variant(fData.FaceOf(code));
  if (fOwner != nullptr) {
    // An index of -1 turns into a huge number here, hence the separate test of fIndex before each
    // use.
    const auto position = static_cast<size_t>(fIndex);
    const bool privateHere = fOwner->IsPrivateHere();
    if (privateHere) {
      TVariantDynArray priv = fOwner->PrivateArray();
      if (fIndex >= 0 && position < priv.size()) {
        priv[position] = Variant(code);
        fOwner->WritePrivate(priv, false);
      }
    }
    // The public entry keeps only the index when the card is undefined or the set is private here,
    // so the new data does not show the face in the public array.
    if (!GetDefined() || privateHere)
      code &= fData.MaskIndex();
    TVariantDynArray pub = fOwner->PublicArray();
    if (fIndex >= 0 && position < pub.size()) {
      pub[position] = Variant(code);
      fOwner->WritePublic(pub, false);
    }
  }
  if (fData.HasMaster())
    fData.WriteMaster(master);
}

bool TCard::GetDefined() const {
  if (fOwner != nullptr && fIndex >= 0)
    return fOwner->IsDefinedAt(fIndex);
  // Outside a set there is no entry to ask, so the state last taken over by Refresh answers.
  return fLastDefined;
}

// Takes the defined bit from the array this client views and the face from the master, or from the
// same entry when there is no master. It returns -1 if the card has no set, no entry or no master
// face; callers must test for that before using the face.
int64_t TCard::ReadCode(bool& aDefined) const {
  aDefined = fLastDefined;
  int64_t face = fData.HasMaster() ? fData.MasterFace(fGlobalIndex) : -1;
  if (fOwner == nullptr)
    return -1;
  // Read in place: every card's refresh asks, and a copy of the set's array each time is most of
  // the cost of refreshing a deal.
  const TConfigParam* shown = fOwner->ViewIsPrivate() ? fOwner->PrivateParam() : fOwner->Param();
  const Variant view = shown != nullptr ? shown->GetValue() : Variant();
  const int64_t code = view.IsArray() ? CardEntryAt(view.RawArray().Items, fIndex) : -1;
  if (code == -1)
    return -1;
  aDefined = fData.DefinedOf(code);
  if (!fData.HasMaster())
    face = fData.FaceOf(code);
  return face;
}

// Unlike Fields, passes over the cached face and reads the stored one, with -1 for a face that is
// not there.
int64_t TCard::GetFace() const {
  if (fData.HasMaster())
    return fData.MasterFace(fGlobalIndex);
  if (fOwner == nullptr)
    return -1;
  const TVariantDynArray array =
      fOwner->IsPrivateHere() ? fOwner->PrivateArray() : fOwner->PublicArray();
  const int64_t code = CardEntryAt(array, fIndex);
  return code == -1 ? -1 : fData.FaceOf(code);
}

void TCard::SetDefined(bool aValue) {
  if (fOwner == nullptr || fIndex < 0)
    return;
  bool defined = false;
  const int64_t face = ReadCode(defined);
  if (aValue != defined)
    fOwner->SetCardDefined(fIndex, aValue, face);
}

void TCard::SetRotation(int32_t aValue) {
  // Division truncates toward zero, so 100 becomes 90 and -100 becomes -90. After the loops the
  // result lies between -270 and 360: -360 ends as 0, 450 as 90 and 720 as 360.
  int32_t n = (aValue / 90) * 90;
  while (n <= -360)
    n += 360;
  // 360 itself stays: a full turn is kept apart from none.
  while (n > 360)
    n -= 360;
  fRotation = n;
}

bool TCard::publish() {
  if (fOwner == nullptr)
    return false;
  bool defined = false;
  const int64_t face = ReadCode(defined);
  // A face this client does not know cannot be shown to anyone.
  if (face == -1)
    return false;
  const int64_t code = fData.CodeOf(face, true, fGlobalIndex);
  // A card already defined in this view needs no publishing, except in a foreign set of a room not
  // served elsewhere; there the public entry itself decides, below.
  if (defined && !(fOwner->IsForeign() && !GameRoomServedElsewhere(fData)))
    return false;
  TVariantDynArray pub = fOwner->PublicArray();
  const auto position = static_cast<size_t>(fIndex);
  if (fIndex < 0 || position >= pub.size() || CardCodeOf(pub[position]) == code)
    return false;
  pub[position] = Variant(code);
  fOwner->WritePublic(pub, false);
  // The private entry gets the same code, so that both arrays agree that the card is open.
  if (fOwner->PrivateParam() != nullptr) {
    TVariantDynArray priv = fOwner->PrivateArray();
    if (position < priv.size() && CardCodeOf(priv[position]) != code) {
      priv[position] = Variant(code);
      fOwner->WritePrivate(priv, false);
    }
  }
  return true;
}

// Cuts the public entry down to its index, 18181 & 255 = 5 at an index width of 8. The private
// array is left alone, unlike in publish, and an entry already reduced returns false without a
// write.
bool TCard::depublish() {
  if (fOwner == nullptr)
    return false;
  TVariantDynArray pub = fOwner->PublicArray();
  const auto position = static_cast<size_t>(fIndex);
  if (fIndex < 0 || position >= pub.size())
    return false;
  const int64_t entry = CardCodeOf(pub[position]);
  const int64_t reduced = entry & fData.MaskIndex();
  if (entry == reduced)
    return false;
  pub[position] = Variant(reduced);
  fOwner->WritePublic(pub, false);
  return true;
}

std::u16string TCard::caption(int aGender, bool aForItem) {
  // Tested before the room program and the engine are asked, so neither gets to name a card that
  // is still hidden.
  if (!GetDefined()) {
    TCustomInterf* owner = fData.Owner();
    TLang* lang = owner != nullptr ? owner->Lang() : nullptr;
    return lang != nullptr ? lang->Get(u"hidden_card", aGender, false) : u"hidden_card";
  }
  TScriptFunc* func = fData.onGetCardCaption.Func();
  if (func != nullptr && func->Owner != nullptr && !fCaptionGuard) {
    // The room program's function may ask for the card's caption itself: it then gets the
    // standard name instead of calling itself again.
    fCaptionGuard = true;
    try {
      std::vector<Variant> params{ObjectToVar(this), Variant(int32_t{aGender}), Variant(aForItem)};
      std::u16string text = func->Owner->RunVarFunction(*func, params).ToText();
      fCaptionGuard = false;
      return text;
    } catch (...) {
      // Without this reset a single failed call would leave the guard set, and the card would
      // never ask the room program again.
      fCaptionGuard = false;
      throw;
    }
  }
  // The cast also yields null when there is no engine; the caption is then plain numbers, such as
  // "3/2" for value 3 and suit 2.
  if (const auto* look = dynamic_cast<const TCardLook*>(Engine()))
    return look->CardCaption(*this, aGender);
  return IntToText(Value()) + u"/" + IntToText(Suit());
}

// Refresh stores an engine only while the card has none, so the first one stays with the card when
// it moves to other sets.
TCustomGameEngine* TCard::Engine() const {
  // Before its first refresh a card has no engine of its own yet: its set's stands in.
  if (fEngine != nullptr)
    return fEngine;
  return fOwner != nullptr ? fOwner->Engine() : nullptr;
}

TBitMapImage* TCard::GetImage() {
  TCustomGameEngine* engine = Engine();
  return engine != nullptr ? engine->GetImage(this) : nullptr;
}

TBitMapImageRef TCard::GetBackImage() const {
  if (fData.cardBackName.empty())
    return nullptr;
  try {
    return fData.Images().items(fData.cardBackName);
  } catch (const EImageError&) {
    return nullptr; // a package without its back picture shows backs as blank
  }
}

void TCard::Setselected(bool aValue) {
  if (aValue == fSelected)
    return;
  // The state is kept even without a visual item; only the redrawing below depends on one.
  fSelected = aValue;
  if (fItem == nullptr)
    return;
  fItem->RebuildCaption();
  fItem->Repaint();
}

void TCard::setFocus() {
  if (fItem != nullptr)
    fItem->SetFocus();
}

void TCard::update() {
  if (fItem != nullptr && !fItem->IsDeckCounter())
    fItem->RebuildCaption();
}

} // namespace qev::client
