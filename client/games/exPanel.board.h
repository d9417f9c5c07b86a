// The board panel: one board of squares shown as a grid, turned by the board's rotation, with
// coordinate strips on its borders; walked in two dimensions with the arrows (diagonals with Alt
// and Ctrl), each square spoken by its caption, selected and clicked.
#pragma once

#include "client/cross_controls/flexbox.h"
#include "client/games/exData.board.h"
#include "client/games/exPanel.custom.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TBoardExPanel;
class TLabel;

enum TBorderType : uint8_t { btNone, btChess, btBackgamon, btTable };

// One strip of border labels ("p1".."pn"): the letters of the columns or the numbers of the rows.
class TBorderPanel : public TPanel {
public:
  TBorderPanel(TBoardExPanel& aOwner, bool aIsColumns, int aCount);
  std::u16string ClassName() const override { return u"TBorderPanel"; }

  // Places the strip and lays its labels out along fDirection, then lets the board's script
  // relabel them.
  void setBounds(double aLeft, double aTop, double aWidth, double aHeight) override;

  TLabel* Label(int index) const;
  int LabelCount() const { return Count(); }

  const bool isColumns;
  bool isStart = true;
  TFlexDirection fDirection = TFlexDirection::Row;

private:
  TBoardExPanel& fBoard;
};

class TBoardExItem : public TCustomExItem, public TBoardSquareView {
public:
  TBoardExItem(TBoardExPanel& aPanel, TSquare* aSquare);
  ~TBoardExItem() override;
  std::u16string ClassName() const override { return u"TBoardExItem"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void setFocus() override;
  void SetDescription(const std::u16string& text) override;
  void update() override;
  std::u16string getPositionText() override;
  void Paint(platform::ui::Canvas& canvas) override;
  std::u16string getDefaultCaption() override;
  void ToggleSelected() override;
  void Click() override;
  void LongClick() override;

  TSquare* Square() const { return fSquare; }
  // The end of a long press on the square.
  void StopLongClick();

  // --- What the square asks of its item ---
  void SquareGone() override { fSquare = nullptr; }
  TObject* ViewObject() override;
  std::u16string PositionText() override;
  void SquareUpdated() override;
  void SquareRepaint() override;
  void SetSquareBackground(int32_t aColor) override;
  void FocusSquare() override;
  void SetPictureSource(TBitMapImage* aPicture) override;
  bool ShowsPicture() const override;
  void AnimatePicture(TBoardSquareView* aTo, bool aRaise) override;

private:
  TBoardExPanel& Board() const;
  // Runs the board's event with the square after the click's own handling.
  void QueueSquareEvent(const TScriptEvent& event);

  TSquare* fSquare;
  // The picture the square handed over; the item shows its own copy.
  const TBitMapImage* fSource = nullptr;
  bool fRefreshing = false;
};

class TBoardExPanel : public TCustomExPanel, public TBoardPanelView {
public:
  TBoardExPanel(TObject* aOwner, std::u16string aName, TBoardExDataItem* aData,
                TBorderType aBorder = btNone, int32_t aRotation = 0);
  ~TBoardExPanel() override;
  std::u16string ClassName() const override { return u"TBoardExPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // Lays the strips and squares out in a panel of the given size.
  void setSize(int32_t aWidth, int32_t aHeight) override;
  void ClearAccessibleName() override;
  void Click() override;
  bool NavigateHorizontal(int shift, bool forward, bool edge) override;
  bool NavigateVertical(int shift, bool forward, bool edge) override;

  // The board's rotation changed from aOld to aNew: the strips follow it.
  void RotateBorders(int32_t aOld, int32_t aNew);

  // --- What the board data asks of its panel ---
  TSquare* CurrentSquare() const override;
  void AnnounceNames() override;
  void RotateStrips(int32_t aOldRotation, int32_t aNewRotation) override;

  TBoardExDataItem* Board() const;
  TBorderType BorderType() const { return fBorderType; }
  int32_t BorderSize() const { return fBorderSize; }
  // Left, right, top and bottom; nil where the panel has no strip.
  TBorderPanel* Border(int side) const { return fBorders[static_cast<size_t>(side)]; }
  TBoardExItem* ItemAt(int x, int y) const;

  // How the focus reached the current square, for OnGetItemCaptionAccessibility.
  bool horizontal = true;
  bool diagonal = false;

  enum TSide { bsLeft, bsRight, bsTop, bsBottom };

private:
  enum class TAxis { Horizontal, Vertical };
  // The walk of one key: aFrom is where a skip over unfocusable squares continues from.
  bool Navigate(TAxis axis, int shift, bool forward, int depth, bool rotated, bool toEdge,
                TBoardExItem* aFrom);
  void Refuse(TBoardExItem& current, bool horizontalKey);
  // The text a square adds through OnGetItemCaptionAccessibility; empty without it.
  std::u16string AccessibilitySuffix(TBoardExItem& item, bool aHorizontal);
  void PlaceSquares(int width, int height);
  void ItemGone(TBoardExItem& item);

  friend class TBoardExItem;

  int32_t fBorderSize = 10;
  std::array<TBorderPanel*, 4> fBorders{};
  TBorderType fBorderType = btNone;
  // The square items by local index, for the walk; nil for one that went.
  std::vector<TBoardExItem*> fItems;
  // The square a key's walk began on.
  TBoardExItem* fWalkStart = nullptr;
};

// The maker of the containers' addBoardExPanel: the panel over a board item; other objects as
// data are refused with a script error.
std::unique_ptr<TContainer> MakeBoardExPanel(TContainer& owner, const std::u16string& name,
                                             TObject* data, int border, int rotation);
// Registers TBorderType and the board panel's classes with the engine.
void RegisterBoardExPanelScript(THtScriptParser& engine);

} // namespace qev::client
