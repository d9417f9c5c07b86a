// Board data: one or more rectangular boards of squares, each square one 64-bit value that the
// game divides into named bit fields. The values live in the room's parameters (public, the
// seat's private copy, and the serving side's copy of every board), so every participant sees
// the same board; a change of them is paired into moves, exchanges and single changes that the
// room program referees before and hears about after.
#pragma once

#include "client/games/exData.custom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TBitMapImage;
class TBoardExData;
class TBoardExDataItem;
class TCustomGameEngine;
class TSquare;

enum TBoardExDataMoverMode : uint8_t { bmChange, bmSwap, bmMove };

// A board side is 0 to 256 squares: beyond that a script asks for more memory than any board
// game needs, and the global indices of all boards stay far inside 32 bits.
inline constexpr int32_t BoardMaxSide = 256;
// A square value has 64 bits. Fields may be declared past them (they read 0), but a field that
// starts at bit 128 or later is refused: such a table is a mistake of the game, not a layout.
inline constexpr int32_t BoardFieldStartLimit = 128;
// A square value that the mover does not give: the square's stored value is read instead.
inline constexpr uint64_t BoardValueNotGiven = ~uint64_t{0};

// Errors raised to the calling script with the texts the games know.
class EBoardError : public EExDataError {
public:
  using EExDataError::EExDataError;
};

// One named field of the square value, resolved once: reads and writes then mask and shift
// without looking the name up again. A field from bit 64 on has an empty mask and reads 0.
struct TBoardField {
  int32_t Index = -1; // position in the data's field tables
  uint32_t Start = 0; // first bit
  uint8_t NumBits = 0;
  uint64_t Mask = 0;
  bool IsBoolean() const { return NumBits == 1; }
  uint64_t Read(uint64_t value) const { return Start < 64 ? (value & Mask) >> Start : 0; }
  // Every bit outside the mask keeps its value.
  uint64_t Merge(uint64_t old, uint64_t v) const {
    return Start < 64 ? ((v << Start) & Mask) | (old & ~Mask) : old;
  }
};

// What a square knows of the item that shows it on a board panel; the board panel's items
// implement it and bind themselves with TSquare::SetView (and unbind before they go).
class TBoardSquareView {
public:
  virtual ~TBoardSquareView() = default;
  // The square is being freed: the item lets go of it.
  virtual void SquareGone() = 0;
  // The item as scripts see it (the square's item()).
  virtual TObject* ViewObject() = 0;
  // The item's position text (coordinates on a chess-bordered panel, empty otherwise).
  virtual std::u16string PositionText() = 0;
  // Refreshes the item's caption and accessible texts.
  virtual void SquareUpdated() = 0;
  virtual void SquareRepaint() = 0;
  virtual void SetSquareBackground(int32_t aColor) = 0;
  virtual void FocusSquare() = 0;
  // Hands the square's picture over (nil: none). The item keeps its own copy; the same source
  // while a copy is held changes nothing.
  virtual void SetPictureSource(TBitMapImage* aPicture) = 0;
  virtual bool ShowsPicture() const = 0;
  // Animates the shown picture to another square's item, or away (nil), raised over the board
  // or sliding, and starts the window's animations.
  virtual void AnimatePicture(TBoardSquareView* aTo, bool aRaise) = 0;
};

// What the board data asks of the panel bound to a board item (besides TExDataItemView).
class TBoardPanelView {
public:
  virtual ~TBoardPanelView() = default;
  // The square of the panel's current item; nil when none.
  virtual TSquare* CurrentSquare() const = 0;
  // The next focus change speaks the names again (a selection changed under the focus).
  virtual void AnnounceNames() = 0;
  // The board's view turned: the border strips follow.
  virtual void RotateStrips(int32_t aOldRotation, int32_t aNewRotation) = 0;
};

// An engine that names the squares of its board (the chess engine's piece captions); a square
// without the data's caption function asks it.
class TBoardSquareCaptions {
public:
  virtual ~TBoardSquareCaptions() = default;
  virtual std::u16string SquareCaption(TSquare& aSquare) = 0;
};

// One pair of changed squares, by local index: F and its partner (-1 when none), source and
// destination by the direction rule.
struct TBoardPair {
  int32_t Source = -1;
  int32_t Destination = -1;
  TBoardExDataMoverMode Mode = bmChange;
};
// Made by the chess engine's unit; the board item calls it for chessGameEngine.
std::unique_ptr<TCustomGameEngine> MakeChessGameEngine(TBoardExDataItem& aItem, int32_t aKind,
                                                       TConfigParam* aConfHist);

class TSquare : public TExDataElement {
public:
  TSquare(TBoardExData& aOwner, TBoardExDataItem& aItem, int32_t aGlobalIndex);
  ~TSquare() override;
  TSquare(const TSquare&) = delete;
  TSquare& operator=(const TSquare&) = delete;
  std::u16string ClassName() const override { return u"TSquare"; }

  // --- Place ---
  int globalIndex() const override { return fGlobalIndex; }
  TConfigParamType ElementType() const override { return cpSquare; }
  int32_t Index() const;
  int32_t X() const;
  int32_t Y() const;
  std::u16string posStr() const;
  TBoardExData& Data() const { return fOwner; }
  TBoardExDataItem& owner() const { return *fItem; }

  // --- Value ---
  // The stored value: the data's private copy, else the board's private copy (its state 1),
  // else the public array (0 past its end).
  uint64_t Value() const;
  uint64_t ReadField(const TBoardField& aField) const { return aField.Read(Value()); }
  // Writes every copy this client holds, the public one always.
  void WriteField(const TBoardField& aField, uint64_t aValue);
  // By name, as scripts do: a Boolean for a field of one bit, else a 64-bit integer. An unknown
  // name raises "TSquare.getDataValue: Name '<name>' of data not found!".
  Variant GetData(std::u16string_view aName) const;
  void SetData(std::u16string_view aName, const Variant& aValue);

  // --- Look ---
  int32_t GetbackgroundColor() const { return fBackgroundColor; }
  void SetbackgroundColor(int32_t aColor);
  bool Getselected() const { return fSelected; }
  // Raises "TSquare.selected: Selection mode is disabled" when the value would change while the
  // board's selectMode is off.
  void Setselected(bool aValue);
  std::u16string caption(int32_t aGender = 0);
  std::u16string description(int32_t aGender = 0);
  // The picture (the data's onGetImage, else the board engine's) handed to the visual item,
  // then the item's texts.
  void update();
  // Exchanges the two squares' values inside a synchronisation cycle of the room when one can
  // open; returns this square.
  TSquare& swap(TSquare& aSquare);

  // --- The visual item ---
  TBoardSquareView* View() const { return fView; }
  void SetView(TBoardSquareView* aView) { fView = aView; }
  TObject* item() const;
  void setFocus();

private:
  TBoardExData& fOwner;
  TBoardExDataItem* fItem;
  int32_t fGlobalIndex;
  TBoardSquareView* fView = nullptr;
  bool fSelected = false;
  uint8_t fBackgroundColor = ExDataNoBackground;
};

class TBoardExDataItem : public TCustomExDataItem {
public:
  TBoardExDataItem(TBoardExData& aOwner, TConfigParam* aParam, bool aPrivateExists);
  ~TBoardExDataItem() override;
  std::u16string ClassName() const override { return u"TBoardExDataItem"; }

  // --- Overridden operations ---
  void UpdateData() override;
  void SetbackgroundColor(int32_t aColor) override;
  TObject* Focused() override;
  TObject* firstSelected() override;
  void unselectAll() override;
  void moveQuery(TCustomRoomChanger& aChanger) override;
  TKind ItemKind() const override { return TKind::Board; }
  TObject* GetAt(int x, int y) override { return get(x, y); }

  // --- Size ---
  // Each side 0 to BoardMaxSide, else "TBoardExDataItem.setSize: Invalid size of board!".
  TBoardExDataItem& setSize(int32_t aNumCols, int32_t aNumRows);
  void updateSize();
  int32_t numCols() const { return fNumCols; }
  int32_t numRows() const { return fNumRows; }
  int32_t Size() const { return fNumCols * fNumRows; }
  int32_t OwnerStart() const { return fOwnerStart; }
  // The square at x, y of this board; nil outside it.
  TSquare* get(int32_t x, int32_t y) const;
  // The square at a local index; nil outside the board.
  TSquare* SquareAt(int32_t aLocal) const;
  TBoardExData& Data() const;

  // --- The stored arrays ---
  // Entry aLocal of the public (private) array; 0 past its end, for a value that is not a number
  // and without the array.
  uint64_t PublicValue(int32_t aLocal) const;
  uint64_t PrivateValue(int32_t aLocal) const;

  // --- View ---
  int32_t GetRotation() const { return fRotation; }
  // Normalised to 0, 90, 180 or 270 (-90 gives 270, 360 gives 0); the panel turns its strips.
  void SetRotation(int32_t aValue);
  TBoardPanelView* BoardPanel() const;

  // --- Engine ---
  // Frees the item's own engine and makes a chess engine of aKind its own.
  TCustomGameEngine* chessGameEngine(int32_t aKind, TConfigParam* aConfHist);

  TScriptEvent onMoved, onChanged;

private:
  friend class TBoardExData;
  // Pairs the difference of two value arrays of this board: before a change with the changer
  // (the room program referees each pair), after it without (animations and events).
  void ProcessChange(const Variant& aOld, const Variant& aNew, TCustomRoomChanger* aChanger);
  void Animate(const TBoardPair& aPair, const std::vector<uint64_t>& aOld,
               const std::vector<uint64_t>& aNew);

  // The public array as last processed after a change: each change is reported once, however
  // often the data is refreshed.
  Variant fProcessed;
  int32_t fNumCols = 0;
  int32_t fNumRows = 0;
  int32_t fOwnerStart = 0;
  int32_t fRotation = 0;
};

class TBoardExData : public TCustomExData {
public:
  TBoardExData(TCustomInterf* aOwner, std::u16string_view aName);
  ~TBoardExData() override;
  std::u16string ClassName() const override { return u"TBoardExData"; }

  // --- Overridden operations ---
  TCustomExDataItem* Add(TConfigParam& aParam, bool aPrivateDataExists) override;
  void Clear() override;
  bool GetInitialized() const override;
  // The status (the chess engine's side to move and castling rights) follows the board: where
  // the room is served, another user's step changes it only as the manager or, in a running
  // game, as the player to move.
  void InitConfig(TConfigParam* aPrivateData, TConfigParam* aStatusData) override;
  // The squares go with the board, and the boards after it are numbered again.
  void Remove(TCustomExDataItem* aItem) override;
  // The squares of all boards by global index (what cpSquare parameters name).
  int Count() const override { return static_cast<int>(fSquares.size()); }
  TExDataElement* Element(int aGlobalIndex) const override { return pGetSquare(aGlobalIndex); }

  // --- Fields ---
  // Appends a field of aNumBits after the ones before it; a name defined twice gives two fields
  // (look-ups find the first). A field starting at bit 128 or later raises
  // "TBoardExData.addData: Too many bits of data!".
  TBoardExData& addData(std::u16string_view aName, uint8_t aNumBits);
  // The first field of the (lower-cased, trimmed) name; nothing when there is none.
  std::optional<TBoardField> FindField(std::u16string_view aName) const;
  // As FindField, raising the script's "not found" error with the name as given.
  TBoardField RequireField(std::u16string_view aName) const;
  int32_t FieldCount() const { return static_cast<int32_t>(fFields.size()); }
  const TBoardField& Field(int32_t aIndex) const { return fFields[static_cast<size_t>(aIndex)]; }
  const std::u16string& FieldName(int32_t aIndex) const {
    return fDataNames[static_cast<size_t>(aIndex)];
  }

  // --- Squares ---
  // Square by global index; nil outside.
  TSquare* pGetSquare(int32_t aIndex) const;
  // Exchanges the values of two squares in every copy, without a synchronisation cycle.
  void Swap(TSquare& s1, TSquare& s2);
  void clearSquares();
  // Entry g of the data's private array; 0 past its end or without it.
  uint64_t DataPrivateValue(int32_t aGlobal) const;
  // Binds the squares to the boards after a board changed its size.
  void AllocateSquares();

  TScriptEvent onGetSquareCaption, onGetSquareDescription, OnBorderItem;

private:
  void StatusQuery(TCustomRoomChanger& aChanger) const;

  std::vector<std::unique_ptr<TSquare>> fSquares;
  std::vector<std::u16string> fDataNames;
  std::vector<uint8_t> fDataNumBits;
  std::vector<uint64_t> fDataMasks;
  std::vector<TBoardField> fFields;
  // The first field of each name.
  std::unordered_map<std::u16string, int32_t> fFieldByName;
  uint32_t fNextStart = 0;
};

// A pending change of one pair of squares, as the room program's move query sees it.
class TBoardExDataMover : public TCustomExDataMover {
public:
  TBoardExDataMover(TBoardExDataItem* aOwner, TCustomRoomChanger* aChanger)
      : TCustomExDataMover(aOwner, aChanger) {}
  std::u16string ClassName() const override { return u"TBoardExDataMover"; }

  TSquare* fSrcSquare = nullptr;
  TSquare* fDstSquare = nullptr;
  uint64_t fSrcOld = BoardValueNotGiven, fSrcNew = BoardValueNotGiven;
  uint64_t fDstOld = BoardValueNotGiven, fDstNew = BoardValueNotGiven;
  TBoardExDataMoverMode fMode = bmChange;

  // A field of one of the four values (a value not given reads the square's stored value).
  enum class TWhich : uint8_t { SrcOld, SrcNew, DstOld, DstNew };
  Variant ReadField(TWhich aWhich, std::u16string_view aName) const;
  // The member names that read fields: "srcold<name>", ..., "old<name>", "new<name>".
  std::optional<Variant> ReadPrefixed(std::u16string_view aMember) const;
};

// --- Pairing ---------------------------------------------------------------------------------

// Pairs the changed entries of two arrays of the same length, below aLimit: exchanges first,
// then moves, else single changes. aOld and aNew have at least aLimit entries.
void PairBoardChanges(const uint64_t* aOld, const uint64_t* aNew, int32_t aLimit,
                      std::vector<TBoardPair>& aPairs);
// The 64-bit value of an entry of a stored array: 0 for anything that is not a number.
uint64_t BoardEntryValue(const Variant& aEntry);
// Whether an animated picture is raised over the board (true) or slides, by the data's mode:
// aFrom and aTo are squares of one board (aTo nil: no second square).
bool BoardAnimationRaises(TAnimationMode aMode, const TSquare& aFrom, const TSquare* aTo);

void RegisterBoardExDataScript(THtScriptParser& engine);

} // namespace qev::client
