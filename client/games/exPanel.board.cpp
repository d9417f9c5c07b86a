// The board panel: its border strips, the square items with their texts, clicks and pictures, the
// two-dimensional walk of the keys under every rotation, and the layout of strips and squares.
#include "client/games/exPanel.board.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/games/exData.board.h"
#include "client/services/lang.h"
#include "client/shell/Interf.custom.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>

namespace qev::client {

using platform::ui::ScAlt;
using platform::ui::ScCtrl;
using platform::ui::ScShift;

namespace {

// Turns a stored board into a panel of square items framed by border strips, and keeps keys,
// captions and layout in step with the board's rotation. The items keep their stored order in
// fItems; rotation is applied when a key enters Navigate and when PlaceSquares computes bounds. An
// item registers itself as the view of its square, so changes of the square come back through the
// view methods. Clicks on squares become queued script events. Items call back into the panel when
// destroyed, so they must go before it does.
constexpr int32_t BorderLabelFontSize = 8;

bool IsRowDirection(TFlexDirection direction) {
  return direction == TFlexDirection::Row || direction == TFlexDirection::RowReverse;
}

bool IsReverse(TFlexDirection direction) {
  return direction == TFlexDirection::RowReverse || direction == TFlexDirection::ColumnReverse;
}

// One step of a key on the stored board: plain, with Alt, with Ctrl.
struct TBoardStep {
  // dx counts columns and dy rows, y growing downwards on an unrotated board. Alt turns the plain
  // step 45 degrees clockwise and Ctrl 45 degrees the other way: right {1, 0} becomes {1, 1} with
  // Alt and {1, -1} with Ctrl. All four directions follow this, so a rotated board needs just its
  // axis and direction remapped, not a second table.
  int dx, dy;
};
// [vertical][forward][plain, Alt, Ctrl]
constexpr TBoardStep Steps[2][2][3] = {
    {{{-1, 0}, {-1, -1}, {-1, 1}}, {{1, 0}, {1, 1}, {1, -1}}},
    {{{0, -1}, {1, -1}, {-1, -1}}, {{0, 1}, {-1, 1}, {1, 1}}},
};

// The text of the selection prefix: the language's "selected" in its form 2.
std::u16string SelectedText(TControl& control) {
  // The language object is preferred because it can give form 2 of the word; after it come the
  // interface's translation and, with no interface, the bare key.
  if (auto* interf = dynamic_cast<TCustomInterf*>(control.Interf()); interf && interf->Lang())
    return interf->Lang()->Get(u"selected", 2, false);
  return control.Interf() ? control.Interf()->Translate(u"selected") : u"selected";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The strips

TBorderPanel::TBorderPanel(TBoardExPanel& aOwner, bool aIsColumns, int aCount)
    : TPanel(&aOwner, u""), isColumns(aIsColumns), fBoard(aOwner) {
  Layout().SetTabStop(false);
  SetFocusable(false);
  for (int i = 1; i <= aCount; ++i) {
    auto label = std::make_unique<TLabel>(this, u"p" + common::Utf8ToUtf16(std::to_string(i)));
    label->SetfontSize(BorderLabelFontSize);
    label->SetTextAlign(taCenter);
    label->SetCaption({});
    addChild(*label.release()); // the strip owns its labels
  }
}

TLabel* TBorderPanel::Label(int index) const {
  return dynamic_cast<TLabel*>(Child(index));
}

// Places the labels and writes their captions anew. fDirection and isStart have to be set
// beforehand, as PlaceSquares does, since the positions and the arguments of OnBorderItem depend
// on them.
void TBorderPanel::setBounds(double aLeft, double aTop, double aWidth, double aHeight) {
  TPanel::setBounds(aLeft, aTop, aWidth, aHeight);
  const int n = Count();
  if (n == 0)
    return;
  const bool row = IsRowDirection(fDirection);
  const double step = (row ? aWidth : aHeight) / n;
  const TBoardExDataItem* board = fBoard.Board();
  const TScriptEvent* relabel = board ? &board->Data().OnBorderItem : nullptr;
  for (int i = 0; i < n; ++i) {
    TLabel* label = Label(i);
    if (!label)
      continue;
    // A reversed strip counts from its far end: with a length of 400 and 8 labels the step is 50,
    // so label 0 lands at 350 and label 7 at 0.
    const double at = IsReverse(fDirection) ? (row ? aWidth : aHeight) - (i + 1) * step : i * step;
    if (row)
      label->setBounds(at, 0, step, aHeight);
    else
      label->setBounds(0, at, aWidth, step);
    // Row numbers count down, so of 8 rows label 0 reads 8 and label 7 reads 1, which agrees with
    // getPositionText.
    label->SetCaption(isColumns ? std::u16string(1, static_cast<char16_t>(u'A' + i))
                                : common::Utf8ToUtf16(std::to_string(n - i)));
    // Comes after the default caption so that a script can replace it; the next layout restores
    // the default and asks again.
    if (relabel && relabel->Assigned())
      relabel->Call({ObjectToVar(label), Variant(i), Variant(isColumns), Variant(isStart)});
  }
}

// ---------------------------------------------------------------------------------------------
// The square items

TBoardExItem::TBoardExItem(TBoardExPanel& aPanel, TSquare* aSquare)
    : TCustomExItem(aPanel, aSquare ? u"s_" + common::Utf8ToUtf16(std::to_string(aSquare->X())) +
                                          u"_" + common::Utf8ToUtf16(std::to_string(aSquare->Y()))
                                    : u"s_"),
      fSquare(aSquare) {
  Layout().SetCachedBuffer(true);
  SetFocusable(true);
  if (!fSquare)
    return;
  // A second panel of the board takes the square over; the first one's item lets go of it.
  if (TBoardSquareView* before = fSquare->View())
    before->SquareGone();
  fSquare->SetView(this);
}

TBoardExItem::~TBoardExItem() {
  // Another panel's item may have become the view meanwhile; clearing that link here would cut the
  // square off from its newer item.
  if (fSquare && fSquare->View() == this)
    fSquare->SetView(nullptr);
  // Drops the square events that QueueSquareEvent queued under this item.
  if (Interf())
    Interf()->Ui().RemoveQueued(this);
  Board().ItemGone(*this);
}

bool TBoardExItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TBoardExItem") || TCustomExItem::InheritsFrom(className);
}

TBoardExPanel& TBoardExItem::Board() const {
  return static_cast<TBoardExPanel&>(Panel());
}

// With a chess border the position is a column letter and a row number counted from the last
// stored row: on 8 rows, x = 4 and y = 6 give E2. Other borders use the base text.
std::u16string TBoardExItem::getPositionText() {
  const TBoardExDataItem* board = Board().Board();
  if (!fSquare || !board || Board().BorderType() != btChess)
    return TCustomExItem::getPositionText();
  return std::u16string(1, static_cast<char16_t>(u'A' + fSquare->X())) +
         common::Utf8ToUtf16(std::to_string(board->numRows() - fSquare->Y()));
}

std::u16string TBoardExItem::getDefaultCaption() {
  if (!fSquare)
    return TrimStr(u" " + getPositionText());
  std::u16string prefix;
  if (fSquare->owner().selectMode && fSquare->Getselected())
    prefix = SelectedText(*this) + u" ";
  return TrimStr(prefix + fSquare->caption(0) + u" " + getPositionText());
}

// fRefreshing stops recursion: should building the caption or description call back into update,
// the inner call returns at once. Nothing is refreshed while the data is updating, so another
// update has to follow once that ends.
void TBoardExItem::update() {
  if (fRefreshing || Board().DataUpdating())
    return;
  fRefreshing = true;
  SetCaption(getDefaultCaption());
  SetDescription(fSquare ? fSquare->description(0) : std::u16string());
  fRefreshing = false;
}

void TBoardExItem::SetDescription(const std::u16string& text) {
  SetAccDescription(*Obj(), text, false);
}

void TBoardExItem::Paint(platform::ui::Canvas& canvas) {
  if (!fSquare) {
    TCustomExItem::Paint(canvas);
    return;
  }
  // The square's colour shows around its piece, and alone on an empty square.
  DrawImage(Picture().get(), &canvas, fSquare->Getselected());
}

// Paint and getDefaultCaption read the selected state from the square, so the change has to reach
// it as well as the base item.
void TBoardExItem::ToggleSelected() {
  TCustomExItem::ToggleSelected();
  if (fSquare)
    fSquare->Setselected(!fSquare->Getselected());
}

void TBoardExItem::setFocus() {
  TBoardExPanel& board = Board();
  std::u16string name = RepeatBlanks() + Caption();
  if (const std::u16string suffix = board.AccessibilitySuffix(*this, board.horizontal);
      !suffix.empty())
    name += u" " + suffix;
  SetAccessibleName(name, false);
  // The suffix has read both flags by now. They describe a single key step, so they are put back
  // before the next focus.
  board.horizontal = board.diagonal = true;
  TCustomExItem::setFocus();
}

// With a script handler the base click is bypassed. The item becomes current before the event is
// queued; an item without a square becomes current and raises nothing.
void TBoardExItem::Click() {
  TBoardExDataItem* data = Board().Board();
  if (!data || !data->onClick.Assigned()) {
    TCustomExItem::Click();
    return;
  }
  Board().SetCurrentItem(this);
  if (!fSquare)
    return;
  Board().ClearAccessibleName();
  QueueSquareEvent(data->onClick);
}

// A start handler takes precedence over selecting. With select mode alone, the square is toggled
// if SelectByClick is set; otherwise the item just becomes current.
void TBoardExItem::LongClick() {
  TBoardExDataItem* data = Board().Board();
  if (!data || (!data->onStartLongClick.Assigned() && !data->selectMode)) {
    TCustomExItem::LongClick();
    return;
  }
  Board().SetCurrentItem(this);
  if (data->onStartLongClick.Assigned()) {
    Board().ClearAccessibleName();
    QueueSquareEvent(data->onStartLongClick);
    return;
  }
  if (data->selectMode && data->SelectByClick)
    ToggleSelected();
}

void TBoardExItem::StopLongClick() {
  TBoardExDataItem* data = Board().Board();
  if (!data || !data->onStopLongClick.Assigned())
    return;
  Board().SetCurrentItem(this);
  Board().ClearAccessibleName();
  QueueSquareEvent(data->onStopLongClick);
}

void TBoardExItem::QueueSquareEvent(const TScriptEvent& event) {
  if (!Interf() || !fSquare)
    return;
  // The script hears of the click after the click's own handling; the square is looked up again
  // then, so a board cleared meanwhile is not touched.
  const uint32_t square = HandleOfObject(fSquare);
  // The event is captured by copy and the square by handle, so the closure holds no pointer to the
  // square. Passing this as the key lets the item's destructor take the call off the queue.
  Interf()->Ui().Queue(
      [event, square] {
        if (TObject* s = ObjectOfHandle(square))
          event.Call({ObjectToVar(s)});
      },
      this);
}

// --- What the square asks of its item ---

TObject* TBoardExItem::ViewObject() {
  return this;
}

std::u16string TBoardExItem::PositionText() {
  return getPositionText();
}

void TBoardExItem::SquareUpdated() {
  update();
}

void TBoardExItem::SquareRepaint() {
  Layout().Invalidate();
}

void TBoardExItem::SetSquareBackground(int32_t aColor) {
  SetbackgroundColor(aColor);
}

void TBoardExItem::FocusSquare() {
  setFocus();
}

// Shows a copy and remembers the source's address to avoid copying it again. The same source is
// copied once more if the item has no picture left; nil clears it.
void TBoardExItem::SetPictureSource(TBitMapImage* aPicture) {
  if (aPicture == fSource && (Picture() || !aPicture))
    return;
  fSource = aPicture;
  SetPicture(aPicture ? aPicture->Copy() : nullptr);
}

bool TBoardExItem::ShowsPicture() const {
  return Picture() != nullptr;
}

void TBoardExItem::AnimatePicture(TBoardSquareView* aTo, bool aRaise) {
  if (!Interf())
    return;
  auto* to = dynamic_cast<TBoardExItem*>(aTo);
  TAnimationManager& animations = TAnimationManager::GetAnimationManager(Board(), Interf()->Ui());
  animations.ChangePosition(this, to, aRaise);
  animations.Start();
}

// ---------------------------------------------------------------------------------------------
// The panel

TBoardExPanel::TBoardExPanel(TObject* aOwner, std::u16string aName, TBoardExDataItem* aData,
                             TBorderType aBorder, int32_t aRotation)
    : TCustomExPanel(aOwner, std::move(aName), aData, true), fBorderType(aBorder) {
  // For panels that are not absolutely placed the size arrives from the layout, and the squares
  // follow it here; setSize covers the absolute ones.
  Layout().OnResize = [this](TQevControl& native) {
    if (PositionType() != static_cast<int32_t>(TPositionType::Absolute))
      PlaceSquares(native.Bounds().width, native.Bounds().height);
  };
  fKeyboardNavigationMode = knm2D;
  if (!aData)
    return;
  aData->SetRotation(aRotation);
  const int cols = aData->numCols(), rows = aData->numRows();
  auto addStrip = [&](TSide side, bool columns) {
    auto strip = std::make_unique<TBorderPanel>(*this, columns, columns ? cols : rows);
    fBorders[side] = strip.get();
    addChild(*strip.release());
  };
  if (aBorder == btChess) {
    addStrip(bsLeft, false);
    addStrip(bsRight, false);
  }
  if (aBorder == btChess || aBorder == btBackgamon || aBorder == btTable)
    addStrip(bsTop, true);
  if (aBorder == btChess || aBorder == btBackgamon)
    addStrip(bsBottom, true);

  // Stored row by row: on 8 columns the square x = 4, y = 6 sits at 6 * 8 + 4 = 52. ItemAt relies
  // on this order.
  fItems.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), nullptr);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      TSquare* square = aData->get(x, y);
      auto item = std::make_unique<TBoardExItem>(*this, square);
      fItems[static_cast<size_t>(y * cols + x)] = item.get();
      TBoardExItem& added = *item;
      addChild(*item.release());
      if (square && square->GetbackgroundColor() != ExDataNoBackground)
        added.SetbackgroundColor(square->GetbackgroundColor());
      if (square)
        square->update();
    }
  }
  SetFocusable(true);
  // The strips were added for an unrotated board, so they are carried round from 0 to the stored
  // angle.
  if (aData->GetRotation() != 0)
    RotateBorders(0, aData->GetRotation());
}

TBoardExPanel::~TBoardExPanel() {
  // The strip pointers and the resize hook go first, so that no layout set off during the teardown
  // reaches a strip that is already destroyed.
  fBorders = {};
  if (Obj())
    Layout().OnResize = nullptr;
  // The items go while the board panel is whole: each takes itself out of fItems.
  Clear();
}

bool TBoardExPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TBoardExPanel") || TCustomExPanel::InheritsFrom(className);
}

TBoardExDataItem* TBoardExPanel::Board() const {
  return dynamic_cast<TBoardExDataItem*>(DataItem());
}

// x is checked on its own because a column past the edge would land in the next row: on 8 columns,
// (8, 0) would give index 8, which is (0, 1). Too large a y is caught by the size of fItems.
// Without a board the answer is nil.
TBoardExItem* TBoardExPanel::ItemAt(int x, int y) const {
  const TBoardExDataItem* board = Board();
  const int cols = board ? board->numCols() : 0;
  if (x < 0 || y < 0 || x >= cols)
    return nullptr;
  const size_t index = static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x);
  return index < fItems.size() ? fItems[index] : nullptr;
}

// The slot is emptied, not erased, so the indexes of the other items stay valid.
void TBoardExPanel::ItemGone(TBoardExItem& item) {
  if (fWalkStart == &item)
    fWalkStart = nullptr;
  std::replace(fItems.begin(), fItems.end(), &item, static_cast<TBoardExItem*>(nullptr));
}

TSquare* TBoardExPanel::CurrentSquare() const {
  auto* item = dynamic_cast<TBoardExItem*>(CurrentItem());
  return item ? item->Square() : nullptr;
}

void TBoardExPanel::AnnounceNames() {
  fAnnounceNames = true;
}

void TBoardExPanel::RotateStrips(int32_t aOldRotation, int32_t aNewRotation) {
  RotateBorders(aOldRotation, aNewRotation);
}

void TBoardExPanel::Click() {
  // A click on the board itself, between or beside the squares: the script hears of no square.
  TBoardExDataItem* board = Board();
  if (board && board->onClick.Assigned()) {
    board->onClick.Call({ObjectToVar(nullptr)});
    return;
  }
  TCustomExPanel::Click();
}

void TBoardExPanel::ClearAccessibleName() {
  fAnnounceNames = false;
  TCustomExPanel::ClearAccessibleName();
}

// Empty unless there is both a script function and a parser. The axis comes as an argument but
// diagonal is read from the member, so Navigate has to set it before the focus moves.
std::u16string TBoardExPanel::AccessibilitySuffix(TBoardExItem& item, bool aHorizontal) {
  TScriptFunc* func = OnGetItemCaptionAccessibility.Func();
  THtScriptParser* script = InterfScript();
  if (!func || !script)
    return {};
  return script
      ->RunFunction(*func, {ObjectToVar(Board()), ObjectToVar(item.Square()), Variant(aHorizontal),
                            Variant(diagonal)})
      .ToText();
}

// Answers a key that leads nowhere by announcing the current square again. Focus goes straight to
// the native control, since the item's setFocus would build the name itself and reset horizontal
// and diagonal.
void TBoardExPanel::Refuse(TBoardExItem& current, bool horizontalKey) {
  Beep();
  ++RepeatCounter;
  if (!current.GetFocused())
    current.Obj()->SetFocus();
  std::u16string name = RepeatBlanks() + current.Caption();
  if (const std::u16string suffix = AccessibilitySuffix(current, horizontalKey); !suffix.empty())
    name += u" " + suffix;
  current.SetAccessibleName(name, true);
}

bool TBoardExPanel::NavigateHorizontal(int shift, bool forward, bool edge) {
  return Navigate(TAxis::Horizontal, shift, forward, 0, false, edge, nullptr);
}

bool TBoardExPanel::NavigateVertical(int shift, bool forward, bool edge) {
  return Navigate(TAxis::Vertical, shift, forward, 0, false, edge, nullptr);
}

// Moves one step or to the edge, calling itself for rotation and for squares that cannot take the
// focus. At depth 0 true means the key was used, even if the move was refused with a beep; deeper
// down false tells the caller that the walk found no square.
bool TBoardExPanel::Navigate(TAxis axis, int shift, bool forward, int depth, bool rotated,
                             bool toEdge, TBoardExItem* aFrom) {
  horizontal = axis == TAxis::Horizontal;
  const bool alt = (shift & ScAlt) != 0, ctrl = (shift & ScCtrl) != 0;
  diagonal = alt || ctrl;
  if ((shift & ScShift) || (alt && ctrl))
    return false;
  fAnnounceNames = true;

  const TBoardExDataItem* board = Board();
  const int32_t rotation = board ? board->GetRotation() : 0;
  // rotated marks a key that is already mapped; without it the recursive call would turn the key
  // again.
  if (!rotated && rotation != 0) {
    // The key as it acts on the stored board: the view is turned clockwise by the rotation.
    const bool h = axis == TAxis::Horizontal;
    // At 90 degrees stored row 0 stands on the right, so the right key becomes a vertical step
    // backwards, y - 1, and the down key a horizontal step forwards, x + 1.
    switch (rotation) {
    case 90:
      return Navigate(h ? TAxis::Vertical : TAxis::Horizontal, shift, h ? !forward : forward, depth,
                      true, toEdge, aFrom);
    case 180:
      return Navigate(axis, shift, !forward, depth, true, toEdge, aFrom);
    default:
      return Navigate(h ? TAxis::Vertical : TAxis::Horizontal, shift, h ? forward : !forward, depth,
                      true, toEdge, aFrom);
    }
  }
  if (fKeyboardNavigationMode != knm2D) {
    return axis == TAxis::Horizontal ? TCustomExPanel::NavigateHorizontal(shift, forward, toEdge)
                                     : TCustomExPanel::NavigateVertical(shift, forward, toEdge);
  }

  auto* current = aFrom ? aFrom : dynamic_cast<TBoardExItem*>(CurrentItem());
  if (!current)
    current = dynamic_cast<TBoardExItem*>(FirstFocusable());
  if (!current || !current->Square() || !board)
    return false;
  // Remembered so that a walk that skips squares and turns back can tell when it is home again.
  if (depth == 0)
    fWalkStart = current;

  const TBoardStep step = Steps[axis == TAxis::Vertical][forward][alt ? 1 : ctrl ? 2 : 0];
  const int cols = board->numCols(), rows = board->numRows();
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < cols && y < rows; };
  int x = current->Square()->X(), y = current->Square()->Y();
  bool stepped = false;
  // When the first step would leave the board, x and y stay on the current square, which counts
  // below as no move.
  while (inside(x + step.dx, y + step.dy)) {
    x += step.dx;
    y += step.dy;
    stepped = true;
    if (!toEdge)
      break;
  }
  // The walk stands on a skipped square at the edge. A single-step walk has failed; a walk to the
  // edge turns round and goes back step by step. From x = 2 on 8 columns with square 7 blocked, it
  // tries 6, then 5, and gives up on reaching 2.
  if (!stepped && depth > 0) {
    if (!toEdge)
      return false;
    return Navigate(axis, shift, !forward, depth + 1, true, false, current);
  }

  TBoardExItem* target = ItemAt(x, y);
  if (!target)
    target = current;
  if (target != current && !IsFocusable(target)) {
    // Skip the square: walk on from it as if it were current.
    const bool moved = Navigate(axis, shift, forward, depth + 1, true, toEdge, target);
    if (moved || depth > 0)
      return moved;
    target = current;
  }

  // The base version, because the override would also clear fAnnounceNames, which was set above
  // for this move.
  TCustomExPanel::ClearAccessibleName();
  // A skip that leads back to the square the walk began on is no move.
  if (target == current || (depth > 0 && target == fWalkStart)) {
    // Inside a skip the refusal is left to the first call, so the beep sounds once.
    if (depth > 0)
      return false;
    Refuse(*current, axis == TAxis::Horizontal);
    return true;
  }
  target->setFocus();
  if (depth == 0)
    RepeatCounter = 1;
  return true;
}

void TBoardExPanel::RotateBorders(int32_t aOld, int32_t aNew) {
  int32_t d = aNew - aOld;
  // Makes a turn back into a turn forward: from 90 to 0 the difference is -90, which becomes 270,
  // three quarter turns.
  while (d < -89)
    d += 360;
  while (d > 359)
    d -= 360;
  // One quarter turn clockwise. An absent strip moves as a nil pointer, so a side without a strip
  // turns along with the rest. The strips get their new bounds from PlaceSquares.
  for (int turn = 0; turn < d / 90; ++turn) {
    TBorderPanel* top = fBorders[bsTop];
    fBorders[bsTop] = fBorders[bsLeft];
    fBorders[bsLeft] = fBorders[bsBottom];
    fBorders[bsBottom] = fBorders[bsRight];
    fBorders[bsRight] = top;
  }
  if (Obj() && Obj()->Bounds().width > 0 && Obj()->Bounds().height > 0)
    PlaceSquares(Obj()->Bounds().width, Obj()->Bounds().height);
}

void TBoardExPanel::setSize(int32_t aWidth, int32_t aHeight) {
  PlaceSquares(aWidth, aHeight);
  TCustomExPanel::setSize(aWidth, aHeight);
}

void TBoardExPanel::PlaceSquares(int width, int height) {
  const TBoardExDataItem* board = Board();
  if (width <= 0 || height <= 0 || Count() == 0 || !board)
    return;
  const int32_t rotation = board->GetRotation();
  const double b = fBorderSize, W = width, H = height;
  // The area starts as the whole panel and shrinks as strips are found: with four strips, a border
  // of 20 and a panel of 440 by 440, the squares get 400 by 400 from (20, 20).
  double x0 = 0, y0 = 0, aw = W, ah = H;
  // The directions follow the stored order as it appears after the turn: at 90 degrees row 0 is on
  // the right, so the horizontal strips run reversed, while column 0 is at the top and the
  // vertical ones run forward.
  const TFlexDirection column =
      rotation == 180 || rotation == 270 ? TFlexDirection::ColumnReverse : TFlexDirection::Column;
  const TFlexDirection row =
      rotation == 90 || rotation == 180 ? TFlexDirection::RowReverse : TFlexDirection::Row;
  if (TBorderPanel* left = fBorders[bsLeft]) {
    // Direction and side are set before setBounds, which uses both while it writes the captions.
    left->fDirection = column;
    left->isStart = true;
    left->setBounds(0, b, b, H - 2 * b);
    x0 += b;
    aw -= b;
  }
  if (TBorderPanel* right = fBorders[bsRight]) {
    right->fDirection = column;
    right->isStart = false;
    right->setBounds(W - b, b, b, H - 2 * b);
    aw -= b;
  }
  // The column strips run along the squares' area, so each label stands over its column.
  if (TBorderPanel* top = fBorders[bsTop]) {
    top->fDirection = row;
    top->isStart = true;
    top->setBounds(x0, 0, aw, b);
    y0 += b;
    ah -= b;
  }
  if (TBorderPanel* bottom = fBorders[bsBottom]) {
    bottom->fDirection = row;
    bottom->isStart = false;
    bottom->setBounds(x0, H - b, aw, b);
    ah -= b;
  }
  const int cols = board->numCols(), rows = board->numRows();
  if (cols <= 0 || rows <= 0)
    return;
  const bool turned = rotation == 90 || rotation == 270;
  // A quarter turn swaps what is counted across and down: 10 columns and 5 rows at 90 degrees in
  // an area of 500 by 500 give squares 100 wide and 50 high.
  const double cw = aw / (turned ? rows : cols), ch = ah / (turned ? cols : rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      TBoardExItem* item = ItemAt(x, y);
      if (!item)
        continue;
      switch (rotation) {
      case 90:
        // Stored (0, 0) goes to the top right: with aw = 400 and cw = 50 it starts at x0 + 350. A
        // larger y moves left, a larger x down.
        item->setBounds(x0 + aw - (y + 1) * cw, y0 + x * ch, cw, ch);
        break;
      case 180:
        item->setBounds(x0 + aw - (x + 1) * cw, y0 + ah - (y + 1) * ch, cw, ch);
        break;
      case 270:
        // Stored (0, 0) goes to the bottom left; a larger y moves right and a larger x up, the
        // reverse of 90 degrees.
        item->setBounds(x0 + y * cw, y0 + ah - (x + 1) * ch, cw, ch);
        break;
      default:
        item->setBounds(x0 + x * cw, y0 + y * ch, cw, ch);
        break;
      }
    }
  }
}

} // namespace qev::client
