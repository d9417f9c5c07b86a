// The spread of a card list: where each card of a hand or a table lies along the panel, the cards
// overlapping when they do not fit side by side, and the placing of the items at those bounds
// (through the room program's onChangeBounds and the room's animations).
#include "client/games/exPanel.cards.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"

#include <cmath>
#include <cstdlib>

namespace qev::client {

namespace {

bool IsStretched(TDrawImageMode mode) {
  return mode == dimStretch || mode == dimStretchAdaptive;
}

// Squeezes the steps of an overlapping spread until it fits into aLength: face-down cards first,
// down to a twentieth of a card, then face-up ones down to an eighth, then both down to a pixel.
void SqueezeSteps(int n, int faceDown, double r, double aLength, double& stepUp, double& stepDown) {
  stepUp = stepDown = r / 6;
  const int faceUp = n - faceDown - 1;
  while (faceDown * stepDown + faceUp * stepUp + r > aLength) {
    if (stepDown > r / 20)
      stepDown -= 1;
    else if (stepUp > r / 8)
      stepUp -= 1;
    else if (stepDown > 1)
      stepDown -= 1;
    else if (stepUp > 1)
      stepUp -= 1;
    else
      break;
  }
}

} // namespace

TCardSpread SpreadCards(const TCardSpreadInput& aInput) {
  TCardSpread spread;
  const int n = static_cast<int>(aInput.Cards.size());
  if (n == 0)
    return spread;
  const bool vertical =
      !aInput.AlwaysHorizontal && (aInput.Direction == TFlexDirection::Column ||
                                   aInput.Direction == TFlexDirection::ColumnReverse);
  const bool reverse = aInput.Direction == TFlexDirection::ColumnReverse ||
                       aInput.Direction == TFlexDirection::RowReverse;
  const double r = vertical ? aInput.CardHeight : aInput.CardWidth;
  const double r2 = vertical ? aInput.CardWidth : aInput.CardHeight;
  const double length = vertical ? aInput.PanelHeight : aInput.PanelWidth;
  const double across = vertical ? aInput.PanelWidth : aInput.PanelHeight;
  if (!(length > 0) || !(across > 0))
    return spread;

  double stepUp = r, stepDown = r, start = 0;
  if (n <= 1 || r <= length / n) {
    start = (length - n * r) / 2;
  } else {
    const double t = (length - r) / (n - 1);
    stepUp = stepDown = t;
    if (t < r / 6) {
      int faceDown = 0;
      for (const TCardSpreadCard& card : aInput.Cards)
        faceDown += card.HasItem && card.FaceDown ? 1 : 0;
      if (faceDown != 0 && faceDown != n)
        SqueezeSteps(n, faceDown, r, length, stepUp, stepDown);
    }
  }
  if (reverse)
    start = length - start - r;
  spread.StepUp = stepUp;
  spread.StepDown = stepDown;
  spread.Start = start;

  const double sign = reverse ? -1 : 1;
  for (int position = 0; position < n; ++position) {
    const TCardSpreadCard& card = aInput.Cards[static_cast<size_t>(position)];
    if (!card.HasItem)
      continue;
    TCardBounds bounds;
    if (vertical)
      bounds = {0, static_cast<int>(start), static_cast<int>(across), static_cast<int>(r)};
    else
      bounds = {static_cast<int>(start), 0, static_cast<int>(r), static_cast<int>(across)};
    const int turn = std::abs(card.Rotation);
    if (r != r2 && (turn == 90 || turn == 270)) {
      if (r > across) {
        spread.Error = TCardSpreadError::CardLongerThanPanel;
        return spread;
      }
      if (aInput.Stretched) {
        spread.Error = TCardSpreadError::StretchedPictures;
        return spread;
      }
      bounds.Width = bounds.Height;
    }
    spread.Bounds.push_back(bounds);
    spread.Positions.push_back(position);
    start += sign * (card.FaceDown ? stepDown : stepUp);
  }
  return spread;
}

std::u16string CardSpreadErrorText(TCardSpreadError aError) {
  switch (aError) {
  case TCardSpreadError::CardLongerThanPanel:
    return u"Unable to rotate card #1!";
  case TCardSpreadError::StretchedPictures:
    return u"Unable to rotate card #2!";
  case TCardSpreadError::None:
    break;
  }
  return {};
}

namespace {

// The room program's onChangeBounds may move or resize the card: it gets the bounds in an array
// passed by reference and leaves its own numbers there.
void AskChangeBounds(const TCardsExDataItem& set, TCard& card, TCardBounds& bounds) {
  TScriptFunc* func = set.onChangeBounds.Func();
  if (func == nullptr || func->Owner == nullptr)
    return;
  std::vector<Variant> params{
      ArrayValue({ObjectToVar(&card), Variant(int32_t{bounds.Left}), Variant(int32_t{bounds.Top}),
                  Variant(int32_t{bounds.Width}), Variant(int32_t{bounds.Height})})};
  func->Owner->RunVarFunction(*func, params);
  if (!params[0].IsArray())
    return;
  const TVariantDynArray& back = params[0].RawArray().Items;
  if (back.size() < 5)
    return;
  int* fields[] = {&bounds.Left, &bounds.Top, &bounds.Width, &bounds.Height};
  for (size_t i = 0; i < 4; ++i)
    *fields[i] = static_cast<int>(std::trunc(back[i + 1].AsDouble()));
}

} // namespace

void TCardsExPanel::PlaceCard(TCard& aCard, TCardsExItem& aItem, const TCardBounds& aBounds) {
  TCardAnimation& sender = aCard.Animation();
  if (!sender.Animated()) {
    aItem.setBounds(aBounds.Left, aBounds.Top, aBounds.Width, aBounds.Height);
    aCard.ApplyRotation(true);
    return;
  }
  // A manager is made only for a card that has to move: one that waits for its start holds the
  // speech of a live region back.
  if (TAnimationManager* animations = sender.Animations(false);
      animations != nullptr && animations->senderExists(&sender, 0)) {
    // A card on its way lands at the new place: its end is corrected (or, for one that has not
    // set off, its item is simply put there).
    animations->CORRECTBounds(&sender, &aItem, aBounds.Left, aBounds.Top, aBounds.Width,
                              aBounds.Height);
    aCard.ApplyRotation(false);
    return;
  }
  const platform::ui::Rect now =
      aItem.Obj() != nullptr ? aItem.Obj()->Bounds() : platform::ui::Rect{};
  const platform::ui::Rect wanted{aBounds.Left, aBounds.Top, aBounds.Width, aBounds.Height};
  TAnimationManager* animations = nullptr;
  if (now.width == 0 && now.height == 0) {
    // An item that was never placed has nowhere to move from.
    aItem.setBounds(aBounds.Left, aBounds.Top, aBounds.Width, aBounds.Height);
  } else if (now != wanted && (animations = sender.Animations(true)) != nullptr) {
    MeasureForFlight(&aItem, aCard.GetBackImage());
    animations->changeBounds(&sender, aBounds.Left, aBounds.Top, aBounds.Width, aBounds.Height);
  } else if (now != wanted) {
    aItem.setBounds(aBounds.Left, aBounds.Top, aBounds.Width, aBounds.Height);
  }
  aCard.ApplyRotation(false);
}

void TCardsExPanel::LayoutCards() {
  TCardsExDataItem* set = CardsItem();
  if (set == nullptr || !IsList())
    return;
  const int n = set->GetLength();
  if (n == 0)
    return;
  const TCardsExData& data = set->CardsData();
  TCardSpreadInput input;
  input.Cards.reserve(static_cast<size_t>(n));
  std::vector<TCard*> cards;
  cards.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TCard* card = set->Get(i);
    cards.push_back(card);
    const bool hasItem = card != nullptr && card->control() != nullptr;
    bool defined = false;
    if (hasItem)
      card->ReadCode(defined);
    input.Cards.push_back({hasItem, hasItem && !defined, card != nullptr ? card->Rotation() : 0});
  }
  input.CardWidth = data.Width;
  input.CardHeight = data.Height;
  input.PanelWidth = GetWidth();
  input.PanelHeight = GetHeight();
  input.Direction = FlexBox() != nullptr ? FlexBox()->GetFlexDirection() : TFlexDirection::Row;
  input.AlwaysHorizontal = fViewMode == vmCombinet;
  input.Stretched = IsStretched(set->GetdrawImageMode());
  const TCardSpread spread = SpreadCards(input);
  for (size_t i = 0; i < spread.Bounds.size(); ++i) {
    TCard& card = *cards[static_cast<size_t>(spread.Positions[i])];
    TCardBounds bounds = spread.Bounds[i];
    AskChangeBounds(*set, card, bounds);
    auto* item = dynamic_cast<TCardsExItem*>(card.control());
    if (item == nullptr)
      continue;
    PlaceCard(card, *item, bounds);
  }
  if (spread.Error != TCardSpreadError::None)
    RaiseScriptError(CardSpreadErrorText(spread.Error));
}

} // namespace qev::client
