// The pictures of cards: a face-down card shows the data's back, a face-up one the picture the
// room program or the card's engine gives; either is sized to the card and turned by the card's
// drawn rotation, and its item keeps a copy of its own.
#include "client/games/exPanel.cards.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// The picture a script function gives for the card; nil when it gives none or fails.
TBitMapImage* ScriptPicture(const TScriptEvent& event, TCard& card) {
  TScriptFunc* func = event.Func();
  if (func == nullptr || func->Owner == nullptr)
    return nullptr;
  std::vector<Variant> params{ObjectToVar(&card)};
  try {
    return dynamic_cast<TBitMapImage*>(VarToObject(func->Owner->RunVarFunction(*func, params)));
  } catch (const std::exception&) {
    return nullptr; // the script's error is its own; the card is drawn without a picture
  }
}

TCardsExItem* ItemOf(const TCard& card) {
  return dynamic_cast<TCardsExItem*>(card.control());
}

// A copy of the source sized to the card and turned by aRotation: the source itself belongs to
// the image manager or the engine and stays as it is.
TBitMapImageRef Prepared(const TBitMapImage& source, int aWidth, int aHeight, int aRotation) {
  TBitMapImageRef picture = source.Copy();
  if (aWidth > 0 && aHeight > 0 && (picture->Width() != aWidth || picture->Height() != aHeight))
    picture->Resize(aWidth, aHeight);
  if (aRotation % 360 != 0)
    picture->Rotate(aRotation);
  return picture;
}

} // namespace

TBitMapImageRef TCard::UpdateImage(bool aReturnOnly) {
  TCardsExItem* item = ItemOf(*this);
  if (!aReturnOnly && item == nullptr)
    return nullptr;
  TBitMapImageRef back;
  const TBitMapImage* source = nullptr;
  bool defined = false;
  ReadCode(defined);
  if (!fData.cardBackName.empty() && !defined) {
    back = GetBackImage();
    source = back.get();
  } else {
    source = fOwner != nullptr ? ScriptPicture(fOwner->onGetImage, *this) : nullptr;
    if (source == nullptr)
      source = ScriptPicture(fData.onGetImage, *this);
    if (source == nullptr)
      source = GetImage();
  }
  if (!aReturnOnly && item->PictureSourceOf() == source && item->HasPicture() &&
      item->PictureRotation() == fDrawnRotation)
    return item->Picture();
  TBitMapImageRef picture =
      source != nullptr ? Prepared(*source, fData.Width, fData.Height, fDrawnRotation) : nullptr;
  if (!aReturnOnly) {
    item->SetPictureSource(source);
    item->SetPictureRotation(fDrawnRotation);
    item->TCustomExItem::SetPicture(picture);
  }
  return picture;
}

void TCard::SetPicture(const TBitMapImageRef& aPicture) {
  TCardsExItem* item = ItemOf(*this);
  if (item == nullptr)
    return;
  if (aPicture.get() == item->PictureSourceOf() && item->HasPicture())
    return;
  item->SetPictureSource(aPicture.get());
  item->TCustomExItem::SetPicture(aPicture != nullptr ? aPicture->Copy() : nullptr);
}

void TCard::SetDrawnRotation(int32_t aValue) {
  if (aValue == fDrawnRotation)
    return;
  fDrawnRotation = aValue;
  if (TCardsExItem* item = ItemOf(*this))
    item->SetPictureSource(nullptr);
  UpdateImage(false);
}

void TCard::ApplyRotation(bool aAtOnce) {
  const int32_t turn = fRotation - fDrawnRotation;
  TCardAnimation& sender = Animation();
  TAnimationManager* animations = turn % 360 != 0 ? sender.Animations(false) : nullptr;
  TAnimation* move = animations != nullptr ? animations->FindAnimation(&sender) : nullptr;
  // A turn rides on a move of the card that has not set off yet; a card at rest, or one whose
  // flight already runs, turns at once.
  if (move == nullptr || move->fPrepared) {
    SetDrawnRotation(fRotation);
    return;
  }
  animations->setRotation(&sender, turn);
  if (!aAtOnce && fItem != nullptr && fItem->Focused())
    animations->setFocus(&sender);
}

void TCard::ShowExItem(bool aHidden) {
  fHidden = aHidden;
  TCardsExItem* item = ItemOf(*this);
  if (item == nullptr)
    return;
  if (!aHidden) {
    item->SetPictureSource(nullptr);
    UpdateImage(false);
  }
  item->SetVisible(!aHidden);
}

} // namespace qev::client
