// Card games: every card of a room is a 64-bit code (global index, face-up bit, value, suit and
// a free data field) kept in arrays that are room parameters. TCard stands for one card on this
// client, TCardsExDataItem is one set of cards (deck, hand, table) and TCardsExData owns the
// sets, every card and, on the serving side, the master array of faces.
#pragma once

#include "client/cross_controls/image_manager.h"
#include "client/games/exData.custom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TCard;
class TCardAnimation;
class TPlayer;
class TSeatAnimation;
class TCardsExData;
class TCardsExDataItem;

enum TCardValue : uint8_t {
  cvAce,
  cvTwo,
  cvThree,
  cvFour,
  cvFive,
  cvSix,
  cvSeven,
  cvEight,
  cvNine,
  cvTen,
  cvJack,
  cvQueen,
  cvKing,
  cvJoker
};
enum TCardSuit : uint8_t { csSpade, csClub, csDiamond, csHeart };
enum TCardsExDataMoverMode : uint8_t { cmGet, cmPut, cmData };

inline constexpr uint64_t exdata_status_deck_creation = 1;
inline constexpr uint64_t exdata_status_shuffle = 2;
// The same bit as exdata_status_shuffle: room programs test it under this name.
inline constexpr uint64_t exData_status_deck_shuffle = 2;
// Set by a shuffle that marks a newly created deck; no script constant names it.
inline constexpr uint64_t ExDataStatusNewDeckShuffled = 4;

// A received code may name a card this client has not seen; cards are created up to it, but
// never beyond this many in all.
inline constexpr int MaxCardsOfData = 65536;

// The mask of a field of aBits bits; a field holds at most 32 bits whatever its width.
constexpr uint32_t BitMask(int aBits) {
  return aBits >= 32 ? 0xFFFFFFFFu : aBits <= 0 ? 0u : (uint32_t{1} << aBits) - 1;
}

// Every bit of a card code but the top one, which every writer clears.
inline constexpr uint64_t CardCodeBits = ~(uint64_t{1} << 63);

// An array entry as a card code; -1 (all bits set) for an entry that is not a whole number.
int64_t CardCodeOf(const Variant& aEntry);

// What a card knows of the item of a panel that shows it.
class TCardView {
public:
  virtual ~TCardView() = default;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
  // The item builds its spoken caption again (and repaints).
  virtual void RebuildCaption() = 0;
  virtual void Repaint() = 0;
  // The counter item of a deck panel keeps its own caption.
  virtual bool IsDeckCounter() const { return false; }
  // The script's view of the item (TCardsExItem), nil when it has none.
  virtual TObject* ScriptObject() { return nullptr; }
};

// What a set knows of a card panel beyond any game data panel: it makes and drops the items of
// cards and tells its caption.
class TCardsPanelView : public TExDataItemView {
public:
  virtual TCardView* AddCard(TCard& aCard) = 0;
  virtual void RemoveCard(TCard& aCard) = 0;
  virtual std::u16string Caption() const = 0;
  // The card of the focused item, nil when none.
  virtual TCard* FocusedCard() const = 0;
  virtual void SetFocus() = 0;
};

// How an engine of standard cards names them aloud: the standard deck engine is one. (Engines
// give the pictures of cards through TCustomGameEngine::GetImage.)
class TCardLook {
public:
  virtual ~TCardLook() = default;
  virtual std::u16string CardCaption(const TCard& aCard, int aGender) const = 0;
};

// One card on this client. Made and freed only by its card data.
class TCard : public TObject {
public:
  TCard(TCardsExData& aData, TCardsExDataItem* aOwner);
  ~TCard() override;
  TCard(const TCard&) = delete;
  TCard& operator=(const TCard&) = delete;
  std::u16string ClassName() const override { return u"TCard"; }

  // --- Identity and owners ---
  TCardsExData& CardData() const { return fData; }
  TCardsExDataItem* owner() const { return fOwner; }
  TCardsExDataItem* prevowner() const { return fPrevOwner; }
  TCardsExDataItem* ownerBeforePrevious() const { return fOwnerBeforePrevious; }
  TCardsExDataItem* lastOwnerSeen() const { return fLastOwnerSeen; }
  int globalIndex() const { return fGlobalIndex; }
  int Index() const { return fIndex; }
  // Keeps the owner history: the set left last, and the one before.
  void SetOwner(TCardsExDataItem* aItem);

  // --- The face ---
  // Fields of the face, -1 when this client does not know it.
  int64_t Value() const;
  int64_t Suit() const;
  int64_t GetData() const;
  // Writes a new data field into every array that holds the card.
  void SetData(int64_t aData);
  bool GetDefined() const;
  void SetDefined(bool aValue);
  // The face (-1 unknown) and the face-up bit as the card's set shows them here.
  int64_t ReadCode(bool& aDefined) const;
  int64_t GetFace() const;
  int32_t Rotation() const { return fRotation; }
  // Whole quarter turns in -270 .. 360.
  void SetRotation(int32_t aValue);
  int32_t DrawnRotation() const { return fDrawnRotation; }
  // A new drawn rotation rebuilds the item's picture turned by it.
  void SetDrawnRotation(int32_t aValue);
  // Brings the drawn rotation to Rotation: at once, or turned by the room's animations.
  void ApplyRotation(bool aAtOnce);

  // --- Visibility to others ---
  bool publish();
  bool depublish();

  // --- Speech and the visual item ---
  // The spoken name in gender form aGender; aForItem when the card's visual item asks.
  std::u16string caption(int aGender = 0, bool aForItem = false);
  bool selected() const { return fSelected; }
  void Setselected(bool aValue);
  void setFocus();
  TCardView* control() const { return fItem; }
  void SetControl(TCardView* aItem) { fItem = aItem; }
  void update();
  // The face picture from the card's engine, and the data's card back; nil when none.
  TBitMapImage* GetImage();
  TBitMapImageRef GetBackImage() const;
  // The picture the card shows now (its back when face down), sized to the card and turned by
  // the drawn rotation; set on the item unless aReturnOnly. Nil without one.
  TBitMapImageRef UpdateImage(bool aReturnOnly);
  // Hands a picture to the item, which keeps its own copy.
  void SetPicture(const TBitMapImageRef& aPicture);
  // Hides the item while an animation carries the card, and shows it again.
  void ShowExItem(bool aHidden);
  // What the room's animations see of the card, made on first use.
  TCardAnimation& Animation();

  // --- Bookkeeping of the card data ---
  bool Attached() const { return fAttached; }
  bool Hidden() const { return fHidden; }
  void SetHidden(bool aValue) { fHidden = aValue; }
  uint8_t VisitMark() const { return fVisitMark; }
  int64_t CachedFace() const { return fCachedFace; }
  bool LastDefined() const { return fLastDefined; }
  TCustomGameEngine* CardEngine() const { return fEngine; }
  // The face, defined bit or owner differ from what the card last showed.
  bool HasChanged(int64_t aCode) const;
  // Takes the card's current state in and queues the set's events about what changed.
  void Refresh();

private:
  friend class TCardsExData;
  friend class TCardsExDataItem;

  // The array of the owner that shows this card's face here (private or public).
  TVariantDynArray OwnerView() const;
  struct TFields {
    int64_t Value = -1;
    int64_t Suit = -1;
    int64_t Data = -1;
  };
  TFields Fields() const;
  TCustomGameEngine* Engine() const;

  TCardsExData& fData;
  TCardsExDataItem* fOwner;
  TCardsExDataItem* fPrevOwner = nullptr;
  TCardsExDataItem* fOwnerBeforePrevious = nullptr;
  TCardsExDataItem* fLastOwnerSeen = nullptr;
  int fGlobalIndex = -1;
  int fIndex = -1;
  uint8_t fVisitMark = 0;
  int64_t fCachedFace = -1;
  int32_t fRotation = 0;
  int32_t fDrawnRotation = 0;
  bool fAttached;
  bool fSelected = false;
  bool fLastDefined = false;
  bool fHidden = false;
  bool fCaptionGuard = false;
  TCustomGameEngine* fEngine = nullptr;
  TCardView* fItem = nullptr;
  std::unique_ptr<TCardAnimation> fAnimation;
};

// One set of cards: an ordered array of codes in the set's public parameter and, for a set with
// private data, a private array of the same length that shows the faces the public one hides.
class TCardsExDataItem : public TCustomExDataItem {
public:
  TCardsExDataItem(TCardsExData& aOwner, bool aPrivateDataExists, TConfigParam* aParam);
  ~TCardsExDataItem() override;
  std::u16string ClassName() const override { return u"TCardsExDataItem"; }

  TCardsExData& CardsData() const;

  // --- Virtual operations ---
  void UpdateData() override;
  void setExPanel(TExDataItemView* aPanel) override;
  void PaintItem(TPainter& aPainter) override;
  TBitMapImage* GetImage() override;
  TObject* Focused() override;
  TObject* firstSelected() override;
  void unselectAll() override;
  void moveQuery(TCustomRoomChanger& aChanger) override;

  // --- The arrays ---
  TVariantDynArray PublicArray() const;
  // Empty when the set has no private parameter.
  TVariantDynArray PrivateArray() const;
  void WritePublic(const TVariantDynArray& aArray, bool aStepped);
  void WritePrivate(const TVariantDynArray& aArray, bool aStepped);
  // The private array is this client's to see (its own hand, or the room is served here).
  bool IsPrivateHere() const { return PrivateState() == 1; }
  // Another player's private set.
  bool IsForeign() const { return PrivateState() == 2; }
  // Faces and defined bits are read from the private array.
  bool ViewIsPrivate() const;
  TCardsPanelView* CardsPanel() const;

  // --- Reading ---
  int GetLength() const;
  // The card at aIndex (a negative one: the last), nil outside the array or for an index field
  // that names no card.
  TCard* Get(int aIndex) const;
  TCard* Find(int64_t aValue = -1, int64_t aSuit = -1, int64_t aData = -1,
              int aIndexFrom = 0) const;
  int Count(int64_t aValue = -1, int64_t aSuit = -1, int64_t aData = -1, int aIndexFrom = 0) const;
  bool IsDefinedAt(int aPosition) const;
  TObject* GetPlayer() const;

  // --- Moving ---
  TCard* Put(TCard* aCard, bool aDefined = true, int aIndex = -1);
  TCardsExDataItem* Put(TCardsExDataItem* aCards, bool aDefined = true, int aIndex = -1);
  TCardsExDataItem* putAllCards(bool aDefined = true, int aIndex = -1);
  int64_t Delete(TCard* aCard, bool aDetach);
  // Removes the entry of aGlobalIndex from both arrays; whether the public one had it.
  bool RemoveEntry(TVariantDynArray& aPublic, TVariantDynArray& aPrivate, int aGlobalIndex);
  TCard* InsertCard(bool aDefined, int aPosition, int64_t aFace, TCard* aCard);

  // --- Creating ---
  TCard* Add(bool aDefined = false, int64_t aValue = 0, int64_t aSuit = 0, int64_t aData = 0);
  // Builds a face-down deck: each entry a value or [value, suit, ...], aCount times.
  TCardsExDataItem* AddSet(const TVariantDynArray& aValueSuits, uint8_t aCount = 1);
  TObject* cardsGameEngine(const TVariantDynArray& aValueSuits, uint8_t aCount = 1,
                           uint8_t aCGE = 0);

  // --- Order and visibility ---
  void Shuffle(bool aSetCreateStatus = true);
  // aFunc(a, b) answers whether neighbours a and b must change places.
  using TCardOrder = std::function<bool(TCard&, TCard&)>;
  void sort(const TCardOrder& aFunc);
  bool publish();
  bool depublish();
  void SetCardDefined(int aPosition, bool aDefined, int64_t aFace);

  TScriptEvent onChanged, onGet, onPut, onDefined;

private:
  // Runs aChange inside the room's synchronisation cycle when one can open here; false when the
  // change failed inside an open cycle (the cycle is then cancelled).
  bool InCycle(const std::function<void()>& aChange);
  bool CanOpenCycle() const;
  void PaintPile(TPainter& aPainter);
};

// Walks a set's cards with for .. in.
class TCardsExDataItemEnumerator : public THtScriptEnumerator {
public:
  explicit TCardsExDataItemEnumerator(TCardsExDataItem& aItem) : fItem(aItem) {}
  bool Next() override { return ++fPosition < fItem.GetLength(); }
  void GetCurrent(Variant& value) override;

private:
  TCardsExDataItem& fItem;
  int fPosition = -1;
};

// The card data of a room window: all cards, all sets, the widths of the card code and, where
// the room is served, the master array of faces (the data's private parameter).
class TCardsExData : public TCustomExData {
public:
  TCardsExData(TCustomInterf* aOwner, std::u16string_view aName, uint8_t aNumBitsOfIndex = 6,
               uint8_t aNumBitsOfValue = 4, uint8_t aNumBitsOfSuit = 2);
  ~TCardsExData() override;
  std::u16string ClassName() const override { return u"TCardsExData"; }

  // --- Virtual operations ---
  TCustomExDataItem* Add(TConfigParam& aParam, bool aPrivateDataExists) override;
  void UpdateData() override;
  void Clear() override;
  bool animationEnabled() const override;
  bool GetInitialized() const override;

  // --- The card code ---
  // Raises "An invalid number of total bits was requested: <sum>" above 62 bits.
  void UpdateMasks();
  int64_t EncodeCard(int64_t aIndex, bool aDefined, int64_t aValue, int64_t aSuit,
                     int64_t aData) const;
  uint8_t numBitsOfIndex() const { return fNumBitsOfIndex; }
  uint8_t numBitsOfValue() const { return fNumBitsOfValue; }
  uint8_t numBitsOfSuit() const { return fNumBitsOfSuit; }
  uint8_t numBitsOfData() const { return fNumBitsOfData; }
  void SetnumBitsOfIndex(uint8_t aValue);
  void SetnumBitsOfValue(uint8_t aValue);
  void SetnumBitsOfSuit(uint8_t aValue);
  // Stores all three widths, then checks and recomputes once.
  void SetWidths(uint8_t aIndex, uint8_t aValue, uint8_t aSuit);
  uint32_t MaskIndex() const { return fMaskIndex; }
  uint32_t MaskValue() const { return fMaskValue; }
  uint32_t MaskSuit() const { return fMaskSuit; }
  uint32_t MaskData() const { return fMaskData; }
  // The face of a code: everything above its index and defined bits.
  int64_t FaceOf(int64_t aCode) const;
  // The index field of a code.
  int IndexOf(int64_t aCode) const;
  bool DefinedOf(int64_t aCode) const;
  // A code of aFace (bit 63 cleared) with the defined bit and the global index.
  int64_t CodeOf(int64_t aFace, bool aDefined, int aGlobalIndex) const;

  // --- Cards ---
  int CardCount() const { return static_cast<int>(fCards.size()); }
  // Nil for an index that names no card.
  TCard* pGetCard(int aIndex) const;
  TCardsExDataItem* pGetItem(int aIndex) const;
  TCardsExDataItem* Deck() const { return fMainDeck; }
  TCard* AddCard(TCardsExDataItem* aOwner, bool aAppendFace, int64_t aValue, int64_t aSuit,
                 int64_t aData, int64_t& aCode);
  void AddCards(int aCount);
  void SwapCards(int aGlobalIndex1, int aGlobalIndex2, TVariantDynArray& aMaster);
  void AttachCard(TCardsExDataItem& aSet, TCard& aCard, int aPosition);
  void DetachCard(TCardsExDataItem& aSet, TCard& aCard, bool aRemove);

  // --- The master array ---
  bool HasMaster() const { return PrivateParam() != nullptr; }
  TVariantDynArray MasterArray() const;
  void WriteMaster(const TVariantDynArray& aMaster);
  // The master face of a global index, -1 outside the master array or without one.
  int64_t MasterFace(int aGlobalIndex) const;

  // The pictures of the room window, or the data's own without one.
  TImageManager& Images() const;

  // The seat of a player in the flights, the same for every set of the player.
  TSeatAnimation& Seat(const TPlayer& aPlayer);

  // --- Sounds ---
  void SoundCardPickPlay();
  void SoundCardTurnPlay();
  void SoundCardThrewPlay();
  void SoundCardMovePlay();

  int32_t Width = 50;
  int32_t Height = 50;
  std::u16string cardBackName;
  bool playerCardsVisible = false;
  TScriptEvent onGetCardCaption;

private:
  friend class TCardsExDataItem;

  // Frees every card, the list emptied first.
  void FreeCards();
  // A card entering or leaving a player's set that no panel shows flies to or from the seat.
  void FlyToSeat(TCardsExDataItem& aSet, TCard& aCard);
  void FlyFromSeat(TCardsExDataItem& aSet, TCard& aCard);

  std::vector<std::unique_ptr<TCard>> fCards;
  std::vector<std::unique_ptr<TSeatAnimation>> fSeats;
  mutable std::unique_ptr<TImageManager> fOwnImages;
  TCardsExDataItem* fMainDeck = nullptr;
  uint8_t fNumBitsOfIndex;
  uint8_t fNumBitsOfValue;
  uint8_t fNumBitsOfSuit;
  uint8_t fNumBitsOfData = 0;
  uint32_t fMaskIndex = 0;
  uint32_t fMaskValue = 0;
  uint32_t fMaskSuit = 0;
  uint32_t fMaskData = 0;
};

// One card's move as the room program's move query sees it.
class TCardsExDataMover : public TCustomExDataMover {
public:
  TCardsExDataMover(TCardsExDataItem* aOwner, TCard* aCard, TCardsExDataMoverMode aMode,
                    TCustomRoomChanger* aChanger = nullptr);
  std::u16string ClassName() const override { return u"TCardsExDataMover"; }

  TCardsExDataMoverMode Mode() const { return fMode; }
  TCard* Card() const { return fCard; }
  int64_t newData() const { return fNewData; }
  // Readies the mover for the next question.
  void Prepare(TCardsExDataMoverMode aMode, TCard* aCard, int64_t aNewData);

private:
  TCardsExDataMoverMode fMode;
  TCard* fCard;
  int64_t fNewData = -1;
};

// The script side: the status constants, the enumerations, the classes of cards, sets, data
// and movers, and the creator behind addCardsExData.
void RegisterCardsExDataScript(THtScriptParser& engine);

} // namespace qev::client
