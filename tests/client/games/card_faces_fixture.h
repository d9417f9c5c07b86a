// Card faces drawn by the tests, 20 x 28 pixels: a colour per value with a white mark per suit,
// so that pictures of cards show which card lies where without picture files.
#pragma once

#include "client/cross_controls/colors.h"
#include "client/games/exData.cards.h"
#include "client/games/gameEngine.custom.h"

#include <map>
#include <memory>
#include <utility>

namespace qev::client::testing {

class TFixtureFaces final : public TCustomGameEngine {
public:
  using TCustomGameEngine::TCustomGameEngine;
  TBitMapImage* GetImage(TObject* element) override {
    auto* card = dynamic_cast<TCard*>(element);
    if (card == nullptr)
      return nullptr;
    auto& picture = fFaces[{card->Value(), card->Suit()}];
    if (picture == nullptr) {
      picture = std::make_unique<TBitMapImage>(DefaultMediaClock(), 20, 28);
      TPainter painter;
      picture->Modify(
          painter,
          [&](TPainter& p) {
            p.SetStyle(psFillAndStroke);
            p.SetColor(static_cast<int32_t>(clrRed + card->Value()));
            p.drawRectangle(0, 0, 20, 28);
            p.SetColor(clrWhite);
            p.drawRectangle(2 + 4 * static_cast<int>(card->Suit()), 2, 3, 3);
          },
          true, nullptr);
    }
    return picture.get();
  }

private:
  std::map<std::pair<int64_t, int64_t>, std::unique_ptr<TBitMapImage>> fFaces;
};

} // namespace qev::client::testing
