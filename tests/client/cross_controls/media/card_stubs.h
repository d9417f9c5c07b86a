// Stand-ins for what card animations read of the games: a card set with its duration, deal
// divisor, card size, main deck, status and sounds; cards with items, faces and rotations; card
// panels that may be decks; players.
#pragma once

#include "tests/client/cross_controls/media/animation_stubs.h"

#include <vector>

namespace qev::client::testing {

// Gives card animation code settable answers and records what it does in return. The set answers
// from public fields with a fixed 40 x 60 card size, and appends each requested sound to a list in
// call order. A card refers to its set, which must outlive it, and picks its picture by its own
// flags. Panels are real child controls that add themselves to their owner, while players only
// repeat the values they were built with.
class TStubCardSet : public TAnimationCardSet {
public:
  int AnimationDuration() const override { return Duration; }
  int AnimationFreq() const override { return Freq; }
  int CardWidth() const override { return 40; }
  int CardHeight() const override { return 60; }
  TContainer* MainDeckPanel() const override { return Deck; }
  int Status() const override { return StatusValue; }
  void PlaySound(TCardSound sound) override { Sounds.push_back(sound); }

  int Duration = 250;
  int Freq = 5;
  TContainer* Deck = nullptr;
  int StatusValue = 0;
  std::vector<TCardSound> Sounds;
};

class TStubCard : public TObject, public TAnimationCard {
public:
  // Both sides have the set's 40 x 60 size but are separate objects, so comparing references tells
  // which one GetImage handed out.
  TStubCard(TStubCardSet& set, platform::ManualClock& clock)
      : Set(set), Face(std::make_shared<TBitMapImage>(clock, 40, 60)),
        Back(std::make_shared<TBitMapImage>(clock, 40, 60)) {}
  TAnimationCardSet& CardSet() override { return Set; }
  TControl* Item() const override { return ItemControl; }
  TBitMapImageRef GetImage() override { return Defined ? Face : Back; }
  TBitMapImageRef GetBackImage() override { return Back; }
  bool GetDefined() const override { return Defined; }
  // Read from its own field, so a test can make it differ from GetDefined.
  bool StoredDefined() const override { return Stored; }
  int Rotation() const override { return RotationValue; }
  // Kept apart from RotationValue: Rotation() goes on answering what the test set, whatever was
  // drawn.
  void SetDrawnRotation(int value) override { DrawnRotation = value; }
  void UpdateImage() override {}
  void ShowExItem(bool hide) override { Hidden = hide; }
  void setFocus() override { ++Focused; }

  TStubCardSet& Set;
  TBitMapImageRef Face, Back;
  // Not owned, and null until a test assigns a control.
  TControl* ItemControl = nullptr;
  bool Defined = false;
  bool Stored = false;
  int RotationValue = 0;
  int DrawnRotation = 0;
  bool Hidden = false;
  int Focused = 0;
};

class TStubCardPanel : public TPanel, public TAnimationCardPanel {
public:
  TStubCardPanel(TContainer& owner, const std::u16string& name, platform::ui::Rect bounds,
                 bool deck)
      : TPanel(&owner, name, false, true, bounds.left, bounds.top, bounds.width, bounds.height),
        fDeck(deck) {
    owner.addChild(*this);
    Obj()->SetBounds(bounds);
  }
  bool IsDeck() const override { return fDeck; }
  // The same kind for decks and other panels; only IsDeck tells them apart.
  TControlKind Kind() const override { return TControlKind::GameDataPanel; }

private:
  bool fDeck;
};

class TStubPlayer : public TAnimationPlayer {
public:
  TStubPlayer(bool me, int index, int others) : fMe(me), fIndex(index), fOthers(others) {}
  bool IsMe() const override { return fMe; }
  int OtherIndex() const override { return fIndex; }
  int OthersCount() const override { return fOthers; }

private:
  bool fMe;
  int fIndex, fOthers;
};

} // namespace qev::client::testing
