// The card data: every card of the room, the sets, the master array of faces where the room is
// served, and how a card enters and leaves a set.
#include "client/games/exData.cards.h"
#include "client/games/gameEngine.custom.h"
#include "client/services/config_manager.h"

namespace qev::client {

TCardsExData::TCardsExData(TCustomInterf* aOwner, std::u16string_view aName,
                           uint8_t aNumBitsOfIndex, uint8_t aNumBitsOfValue, uint8_t aNumBitsOfSuit)
    : TCustomExData(aOwner, aName), fNumBitsOfIndex(aNumBitsOfIndex),
      fNumBitsOfValue(aNumBitsOfValue), fNumBitsOfSuit(aNumBitsOfSuit) {
  UpdateMasks();
  animationDuration /= 2;
  SetprivateDataExists(true);
}

TCardsExData::~TCardsExData() {
  // Cards first: they point at the sets, which the base frees.
  fCards.clear();
}

TCustomExDataItem* TCardsExData::Add(TConfigParam& aParam, bool aPrivateDataExists) {
  auto* item = static_cast<TCardsExDataItem*>(
      AppendItem(std::make_unique<TCardsExDataItem>(*this, aPrivateDataExists, &aParam)));
  if (StatusParam() != nullptr)
    SetStatus(Variant::OfInt(varUInt64, exdata_status_deck_creation));
  if (fMainDeck == nullptr)
    fMainDeck = item;
  return item;
}

void TCardsExData::UpdateData() {
  TCustomExData::UpdateData();
}

void TCardsExData::Clear() {
  if (!TCustomExData::GetInitialized())
    return;
  fCards.clear();
  TCustomExData::Clear();
}

bool TCardsExData::animationEnabled() const {
  return !cardBackName.empty() && TCustomExData::animationEnabled();
}

bool TCardsExData::GetInitialized() const {
  return TCustomExData::GetInitialized() && !fCards.empty();
}

TCard* TCardsExData::pGetCard(int aIndex) const {
  if (aIndex < 0 || aIndex >= CardCount())
    return nullptr;
  return fCards[static_cast<size_t>(aIndex)].get();
}

TCardsExDataItem* TCardsExData::pGetItem(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    return nullptr;
  return dynamic_cast<TCardsExDataItem*>(&Item(aIndex));
}

TCard* TCardsExData::AddCard(TCardsExDataItem* aOwner, bool aAppendFace, int64_t aValue,
                             int64_t aSuit, int64_t aData, int64_t& aCode) {
  if (!ParamsRegistered())
    throw EExDataError("TCardsExData.addCard: Object not is done!");
  auto card = std::make_unique<TCard>(*this, aOwner);
  card->fGlobalIndex = CardCount();
  aCode = EncodeCard(card->fGlobalIndex, true, aValue, aSuit, aData);
  fCards.push_back(std::move(card));
  if (aAppendFace && HasMaster()) {
    TVariantDynArray master = MasterArray();
    master.push_back(Variant(FaceOf(aCode)));
    WriteMaster(master);
  }
  return fCards.back().get();
}

void TCardsExData::AddCards(int aCount) {
  int64_t code = 0;
  for (int i = 0; i < aCount; ++i)
    AddCard(nullptr, false, 0, 0, 0, code);
}

void TCardsExData::SwapCards(int aGlobalIndex1, int aGlobalIndex2, TVariantDynArray& aMaster) {
  if (!ParamsRegistered())
    throw EExDataError("TCardsExData.Shuffle: Object not is done!");
  if (aGlobalIndex1 == aGlobalIndex2)
    return;
  auto& a = fCards[static_cast<size_t>(aGlobalIndex1)];
  auto& b = fCards[static_cast<size_t>(aGlobalIndex2)];
  std::swap(a, b);
  std::swap(a->fGlobalIndex, b->fGlobalIndex);
  std::swap(a->fIndex, b->fIndex);
  std::swap(a->fOwner, b->fOwner);
  std::swap(a->fAttached, b->fAttached);
  const auto size = static_cast<int>(aMaster.size());
  if (aGlobalIndex1 < size && aGlobalIndex2 < size)
    aMaster[static_cast<size_t>(aGlobalIndex1)].SwapWith(
        aMaster[static_cast<size_t>(aGlobalIndex2)]);
}

void TCardsExData::AttachCard(TCardsExDataItem& aSet, TCard& aCard, int aPosition) {
  if (aCard.fOwner == &aSet && aCard.fIndex == aPosition && aCard.fAttached)
    return;
  if (aCard.fOwner != nullptr && aCard.fOwner != &aSet)
    DetachCard(*aCard.fOwner, aCard, false);
  aCard.fIndex = aPosition;
  aCard.SetOwner(&aSet);
  aCard.fAttached = true;
  if (TCardsPanelView* panel = aSet.CardsPanel(); panel != nullptr && aCard.fItem == nullptr)
    aCard.fItem = panel->AddCard(aCard);
}

void TCardsExData::DetachCard(TCardsExDataItem& aSet, TCard& aCard, bool aRemove) {
  if (aCard.fOwner != &aSet || !aCard.fAttached)
    return;
  if (GetInitialized() && aSet.onGet.Assigned())
    aSet.onGet.AsNotifyEvent(aCard);
  if (aRemove && aCard.fIndex >= 0)
    aSet.Delete(&aCard, false);
  aCard.fAttached = false;
  if (TCardsPanelView* panel = aSet.CardsPanel(); panel != nullptr && aCard.fItem != nullptr) {
    panel->RemoveCard(aCard);
    aCard.fItem = nullptr;
  }
  aCard.fIndex = -1;
  aCard.SetOwner(nullptr);
}

TVariantDynArray TCardsExData::MasterArray() const {
  TConfigParam* master = PrivateParam();
  if (master == nullptr)
    return {};
  const Variant value = master->GetValue();
  return value.IsArray() ? value.RawArray().Items : TVariantDynArray{};
}

void TCardsExData::WriteMaster(const TVariantDynArray& aMaster) {
  if (TConfigParam* master = PrivateParam())
    master->SetValue(ArrayValue(aMaster));
}

void TCardsExData::SoundCardPickPlay() {}
void TCardsExData::SoundCardTurnPlay() {}
void TCardsExData::SoundCardThrewPlay() {}
void TCardsExData::SoundCardMovePlay() {}

bool TCard::HasChanged(int64_t aCode) const {
  const bool defined = fData.DefinedOf(aCode);
  return fOwner != fLastOwnerSeen || (defined && fData.FaceOf(aCode) != fCachedFace) ||
         defined != fLastDefined;
}

void TCard::Refresh() {
  bool defined = false;
  const int64_t face = ReadCode(defined);
  if (face == -1)
    return;
  fCachedFace = face;
  fLastOwnerSeen = fOwner;
  fLastDefined = defined;
  fDrawnRotation = fRotation;
  if (fEngine == nullptr && fOwner != nullptr)
    fEngine = fOwner->Engine();
}

void TCardsExDataItem::UpdateData() {
  TCustomExDataItem::UpdateData();
}

void TCardsExDataItem::moveQuery(TCustomRoomChanger& aChanger) {
  TCustomExDataItem::moveQuery(aChanger);
}

TObject* TCardsExDataItem::cardsGameEngine(const TVariantDynArray& aValueSuits, uint8_t aCount,
                                           uint8_t /*aCGE*/) {
  AddSet(aValueSuits, aCount);
  return Engine();
}

} // namespace qev::client
