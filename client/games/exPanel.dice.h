// The panel that shows a set of dice: one item per die, named and placed aloud, clicks handed to
// the room program on the UI queue, each die drawn from a cell of the room's die sheet and, while
// it rolls, from the sheet's roll frames on a timer of the UI thread.
#pragma once

#include "client/games/exData.dice.h"
#include "client/games/exPanel.custom.h"

#include <memory>
#include <string>

namespace qev::client {

class TDiceExPanel;

// Side of one cell of the die sheet "dice/white.png", and the row of its roll frames.
inline constexpr int DieSheetCell = 112;
inline constexpr int DieSheetRollRow = 5;
// Interval of the roll animation's timer, and the time one frame of a timed roll lasts.
inline constexpr int RollTimerInterval = 100;
inline constexpr int RollTickMs = 150;

// The sheet's cell a die shows, by its left and top edge; none for a die without a face.
struct TDieCell {
  bool Drawn = false;
  int Left = 0, Top = 0;
};
TDieCell DieCellOf(TDiceVariety aVariety, uint64_t aCode, bool aRolling, int aTicks);
// The cell of `sheet` at (left, top) scaled into a blank square of `size`; parts of the cell
// outside the sheet stay blank.
TPicture16 DrawDieCell(const TPicture16& sheet, const TDieCell& cell, int size);

class TDiceExItem : public TCustomExItem {
public:
  TDiceExItem(TDiceExPanel& aPanel, std::u16string aName, TDice* aDie);
  ~TDiceExItem() override;
  std::u16string ClassName() const override { return u"TDiceExItem"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void SetDescription(const std::u16string& text) override;
  void update() override;
  std::u16string getPositionText() override;
  void Paint(platform::ui::Canvas& canvas) override;
  std::u16string getDefaultCaption() override;
  void ToggleSelected() override;

  TDice* Die() const { return fDie; }
  // The die is being freed.
  void DieGone() { fDie = nullptr; }
  const TBitMapImage* PictureSourceOf() const { return fSourceOf; }
  void SetPictureSource(const TBitMapImage* aSource) { fSourceOf = aSource; }
  // A language text of the item's interface in that form (0 male .. 3 plural).
  std::u16string LangText(const std::u16string& aKey, int aForm) const;

private:
  void Clicked();
  void LongClickStarted();
  void LongClickStopped();
  // The set's event with the die, from the UI thread's queue, while it is still assigned.
  void QueueSetEvent(TScriptEvent TDiceExDataItem::*aEvent);

  TDice* fDie;
  const TBitMapImage* fSourceOf = nullptr;
};

class TDiceExPanel : public TCustomExPanel {
public:
  TDiceExPanel(TObject* aOwner, std::u16string aName, TDiceExDataItem* aData);
  std::u16string ClassName() const override { return u"TDiceExPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  bool GetFocusable() override;
  void ClearAccessibleName() override;
  std::u16string EntryContext() override;
  TDiceExDataItem* DiceItem() const { return dynamic_cast<TDiceExDataItem*>(DataItem()); }
};

// The maker of the containers' addDiceExPanel: a panel of a set of dice; other objects as data
// are refused with a script error.
std::unique_ptr<TContainer> MakeDiceExPanel(TContainer& owner, const std::u16string& name,
                                            TObject* data);
void RegisterDiceExPanelScript(THtScriptParser& engine);

} // namespace qev::client
