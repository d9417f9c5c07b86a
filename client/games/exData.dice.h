// Dice of a game room: each set of dice is an array of die codes in a room parameter, so every
// player hears the same roll. A client only asks for a roll (its dice show 7, "rolls"); the side
// that serves the room answers with faces. The dice, their sets, the data that holds them, the
// change queries the room program referees and the roll sounds live here; the panels that show
// the dice, their pictures and the roll animation are in exPanel.dice.
#pragma once

#include "client/cross_controls/image_manager.h"
#include "client/games/exData.custom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TAudioManager;
class TControlTimer;
class TImageManager;
class TDiceExData;
class TDiceExDataItem;
class TDiceExItem;

enum TDiceVariety : uint8_t {
  dvPoints,
  dvArabic,
  dvArithmetic,
  dvProperties,
  dvCardSuits,
  dvCustom
};
enum TDiceExDataMoverMode : uint8_t { dmRoll, dmChange, dmSelect };

// The die code: bits 0..2 the value (1..6 a face, 7 a roll asked for and not yet answered, 0 no
// face), bit 3 the change bit, bit 4 selected, bits 5..63 the room program's data.
namespace diecode {
inline constexpr uint64_t ValueMask = 7;
inline constexpr uint64_t ChangeBit = 8;
inline constexpr uint64_t SelectedBit = 16;
inline constexpr int DataShift = 5;
inline constexpr uint64_t DataMask = (uint64_t{1} << 59) - 1;
inline constexpr uint8_t Rolls = 7;

inline uint8_t Value(uint64_t code) {
  return static_cast<uint8_t>(code & ValueMask);
}
inline bool Selected(uint64_t code) {
  return (code & SelectedBit) != 0;
}
inline uint64_t Data(uint64_t code) {
  return (code >> DataShift) & DataMask;
}
// A face (or 0) flips the change bit, so a re-roll to the same face still changes the code and
// travels; a roll request (7) keeps it.
inline uint64_t WithValue(uint64_t code, uint8_t value) {
  uint64_t change = code & ChangeBit;
  if (value != Rolls)
    change ^= ChangeBit;
  return (code & ~(uint64_t{15} | (uint64_t{1} << 63))) | (value & ValueMask) | change;
}
inline uint64_t WithData(uint64_t code, uint64_t data) {
  return (code & 31) | ((data & DataMask) << DataShift);
}
inline uint64_t WithSelected(uint64_t code, bool selected) {
  return selected ? code | SelectedBit : code & ~SelectedBit;
}
} // namespace diecode

// The die codes of an array value; an entry that is no number reads as 0 (a die with no face).
std::vector<uint64_t> DieCodes(const Variant& value);
// The language key that names a face of that variety: "_app_rolls" for a roll asked for,
// "unknown" for no face, the number itself for custom dice.
std::u16string DieCaptionKey(TDiceVariety aVariety, uint8_t aValue);

// Raised to the calling script: a value read while the die shows no face, a value out of range,
// nothing selected for a roll of the selected dice.
class EDiceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TDice : public TExDataElement {
public:
  TDice(TDiceExData& aData, TDiceExDataItem& aOwner, int aGlobalIndex, TDiceVariety aVariety,
        uint8_t aNumFaces);
  ~TDice() override;
  TDice(const TDice&) = delete;
  TDice& operator=(const TDice&) = delete;
  std::u16string ClassName() const override { return u"TDice"; }
  int globalIndex() const override { return fGlobalIndex; }
  TConfigParamType ElementType() const override { return cpDice; }

  // Position in its set.
  int Index() const;
  // The code as this client sees it: the data's master array, else the set's private array
  // where the set is private here, else its public array; 0 where the array has no entry.
  uint64_t Code() const;
  uint8_t RawValue() const { return diecode::Value(Code()); }
  // The face; raises "TDice: Value indefinitely (v)" unless 1..6.
  uint8_t value() const;
  // Raises "TDice: Value out of bounds (v)" above 7.
  void SetValue(uint8_t aValue);
  bool rolled() const;
  uint64_t data() const { return diecode::Data(Code()); }
  void SetData(uint64_t aData);
  bool selected() const { return diecode::Selected(Code()); }
  // Selecting opens a synchronisation step of the room where it may change now.
  void SetSelected(bool aValue);
  // The room program's name of the die, else the face's language text; empty without either a
  // naming function or a visual item.
  std::u16string caption(int aGender = 0);

  TDiceExData& Data() const { return fData; }
  TDiceExDataItem& Owner() const { return fOwner; }
  TDiceVariety Variety() const { return fVariety; }
  uint8_t NumFaces() const { return fNumFaces; }
  int32_t backgroundColor() const { return fBackgroundColor; }
  void SetbackgroundColor(int32_t aColor);

  // --- The visual item (exPanel.dice) ---
  TDiceExItem* item() const { return fItem; }
  TObject* ItemObject() const;
  void SetItem(TDiceExItem* aItem) { fItem = aItem; }
  bool IsCurrentItem() const;
  bool focused() const;
  void setFocus();
  // The picture rebuilt and the caption updated.
  void update();
  // Asks the panel to announce its current item's new caption.
  void AnnounceChange();
  // The language text of a key in the item's interface.
  std::u16string ItemText(const std::u16string& aKey) const;
  void GiveItemBackground();

  // --- Pictures and the roll animation (exPanel.dice) ---
  TBitMapImage* UpdateImage(bool aForce);
  void DrawDie(TBitMapImage* aPicture);
  void DropPicture();
  // The picture made anew from what the die shows now.
  void Redraw();
  bool StartRollAnimation(int aMilliseconds);
  void RollTick();
  void StopRollAnimation();
  bool Rolling() const { return fRollTimer != nullptr; }
  int Ticks() const { return fTicks; }

private:
  // Writes f(entry) into every array the die lives in, in the order the serving side expects.
  template <typename F> void WriteCode(F&& change);

  TDiceExData& fData;
  TDiceExDataItem& fOwner;
  int fGlobalIndex;
  uint8_t fNumFaces;
  TDiceVariety fVariety;
  TDiceExItem* fItem = nullptr;
  int32_t fBackgroundColor = ExDataNoBackground;
  std::unique_ptr<TControlTimer> fRollTimer;
  int fTicks = 0;
  friend class TDiceExDataItem;
};

class TDiceExDataMover : public TCustomExDataMover {
public:
  TDiceExDataMover(TCustomExDataItem* aOwner, TCustomRoomChanger* aChanger,
                   TDiceExDataMoverMode aMode, TDice* aDie, uint8_t aNew, uint8_t aOld)
      : TCustomExDataMover(aOwner, aChanger), Mode(aMode), Die(aDie), NewValue(aNew),
        OldValue(aOld) {}
  std::u16string ClassName() const override { return u"TDiceExDataMover"; }

  TDiceExDataMoverMode Mode;
  TDice* Die;
  // For dmSelect: the new and old selected state (1 or 0).
  uint8_t NewValue, OldValue;
};

class TDiceExDataItem : public TCustomExDataItem {
public:
  TDiceExDataItem(TDiceExData& aOwner, bool aPrivateDataExists, TConfigParam* aParam);
  std::u16string ClassName() const override { return u"TDiceExDataItem"; }
  TKind ItemKind() const override { return TKind::Dice; }
  TObject* GetAt(int aIndex) override { return get(aIndex); }

  // --- What it overrides ---
  void UpdateData() override;
  void SetbackgroundColor(int32_t aColor) override;
  TObject* Focused() override;
  TObject* firstSelected() override;
  void unselectAll() override;
  void moveQuery(TCustomRoomChanger& aChanger) override;

  // --- The set ---
  TDiceExData& DiceData() const;
  // The die at that position; nil where the set has no die there.
  TDice* get(int aIndex) const;
  int Count() const;
  bool requested() const;
  bool rolled() const;
  // Nil once the data is initialised and every entry has its die.
  TDice* add(uint8_t aDefaultValue = 0, TDiceVariety aVariety = dvPoints, uint8_t aNumFaces = 6);
  // False for a change the serving side rolled already, or when a step fails.
  bool Roll(bool aSelectOnly);
  void selectAll();
  // Selects or unselects one die in its own synchronisation step.
  void SelectDie(TDice& aDie, bool aValue);
  // Walks the entries of a change: with a changer the room program's queries, without one the
  // events, animations and sounds of a change that happened.
  void ProcessChange(const Variant& aOld, const Variant& aNew, TCustomRoomChanger* aChanger);

  // The movers of the change query being asked, one per query, in order.
  size_t QueryMoverCount() const { return fMovers.size(); }
  TDiceExDataMover& QueryMover(size_t aIndex) const {
    return static_cast<TDiceExDataMover&>(*fMovers[aIndex]);
  }
  int OwnerStart() const { return fOwnerStart; }
  void SetOwnerStart(int aStart) { fOwnerStart = aStart; }

  TScriptEvent onChanged, onSelect;

private:
  void SelectEvery(bool aValue);
  void ProcessApplied(const std::vector<uint64_t>& aOld, const std::vector<uint64_t>& aNew);

  int fOwnerStart = 0;
  std::vector<std::unique_ptr<TCustomExDataMover>> fMovers;
};

class TDiceExData : public TCustomExData {
public:
  TDiceExData(TCustomInterf* aOwner, std::u16string_view aName);
  ~TDiceExData() override;
  std::u16string ClassName() const override { return u"TDiceExData"; }

  TCustomExDataItem* Add(TConfigParam& aParam, bool aPrivateDataExists) override;
  void Clear() override;
  TExDataElement* Element(int aGlobalIndex) const override { return Die(aGlobalIndex); }

  int DiceCount() const { return static_cast<int>(fDice.size()); }
  // The die of that global index; nil outside the list.
  TDice* Die(int aGlobalIndex) const;
  TDice& AppendDie(std::unique_ptr<TDice> aDie);
  void clearDice();
  // The sets start where the entries of the sets before them end.
  void RecomputeOwnerStarts();
  TDiceExDataItem& DiceItem(int aIndex) const;

  // Plays one of the roll sounds for that many dice (1..3 folders) sliding from left to right
  // and returns its length.
  uint32_t soundDiceRoll(uint32_t aNum);
  // The main interface's sounds; nil without a main interface.
  virtual TAudioManager* MainAudio() const;
  // The room's pictures, where the die sheet comes from; nil outside a window.
  virtual TImageManager* Images() const;

  int Size() const { return fSize; }
  void SetSize(int aSize) { fSize = aSize; }
  TScriptEvent OnGetDiceCaption;

private:
  std::vector<std::unique_ptr<TDice>> fDice;
  int fSize = 36;
};

// Walks the dice of a set ("for .. in").
class TDiceExDataItemEnumerator : public THtScriptEnumerator {
public:
  explicit TDiceExDataItemEnumerator(TDiceExDataItem& aItem) : fItem(aItem) {}
  bool Next() override;
  void GetCurrent(Variant& value) override;

private:
  TDiceExDataItem& fItem;
  int fPosition = -1;
};

// The script side: the two enumerations, TDice, the set, the data and the mover; and the creator
// of addDiceExData's data.
void RegisterDiceExDataScript(THtScriptParser& engine);

} // namespace qev::client
