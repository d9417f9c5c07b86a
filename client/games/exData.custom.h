// Game data: a named set of items (a hand of cards, a board, a cup of dice), each carried by one
// synchronised room parameter, with an optional private part per seat, a status value, and the
// move queries through which the room program referees every change of an item. The card, dice
// and board data derive from these classes and give the values their meaning.
#pragma once

#include "client/rooms/GameWindowHost.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.custom.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TBitMapImage;
class TCustomExData;
class TCustomExDataItem;
class TCustomGameEngine;
class TCustomRoomChanger;
class TCustomRoomInterf;
class THtScriptParser;
class TPainter;

inline constexpr uint64_t exdata_status_none = 0;

enum TFocusableMode : uint8_t {
  fmDisableForAll,
  fmDisableForPlayer,
  fmEnableForOwner,
  fmEnableForAll
};
enum TAnimationMode : uint8_t { amDisable, amShift, amRaise, amAuto };
// How a picture is fitted into a visual item of a game data panel.
enum TDrawImageMode : uint8_t {
  dimStart,
  dimLeft,
  dimTop,
  dimRight,
  dimBottom,
  dimCenter,
  dimCenterFloat,
  dimStretch,
  dimStretchAdaptive
};

// The background colour index that means "none": the panel keeps its own.
inline constexpr int32_t ExDataNoBackground = 144;

// Errors raised to the calling script: batches out of order, a private parameter of the wrong
// type.
class EExDataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What an item knows of the panel that shows it; the game data panel implements it, so the data
// does not depend on the toolkit's panels.
class TExDataItemView {
public:
  virtual ~TExDataItemView() = default;
  // The item is going: the panel no longer has a data item.
  virtual void DataItemGone() = 0;
  virtual void SetDrawImageMode(TDrawImageMode aMode) = 0;
  virtual void SetBackgroundColor(int32_t aColor) = 0;
  virtual TFocusableMode FocusableMode() const = 0;
  virtual void SetFocusableMode(TFocusableMode aMode) = 0;
};

// A change that gives a set another number of elements is answered here, before any element is
// asked about: allowed when the set was empty (its first deal), otherwise refused with
// "invalid_board_size_change". Returns whether the numbers differ, that is whether it answered.
bool AnswerLengthChange(size_t aBefore, size_t aAfter, TCustomRoomChanger* aChanger);

// One change of an item, as the room program's move query sees it. Specialisations add the
// element and the kind of the move.
class TCustomExDataMover : public TObject {
public:
  explicit TCustomExDataMover(TCustomExDataItem* aOwner, TCustomRoomChanger* aChanger = nullptr)
      : fOwner(aOwner), fChanger(aChanger) {}
  std::u16string ClassName() const override { return u"TCustomExDataMover"; }

  TCustomExDataItem* Owner() const { return fOwner; }
  TCustomRoomChanger* Changer() const { return fChanger; }
  const std::u16string& Error() const { return fError; }
  // A text that is not blank refuses the move with it; a blank one clears it and allows.
  void SetError(const std::u16string& aText);

  bool Allow = false;

private:
  TCustomExDataItem* fOwner;
  TCustomRoomChanger* fChanger;
  std::u16string fError;
};

class TCustomExDataItem : public TSettingsExDataItem, public TSeatPrivatePart {
public:
  // The item over aParam; a parameter of a room's data is synchronised as the data or the item
  // asks.
  TCustomExDataItem(TCustomExData& aOwner, bool aPrivateDataExists, TConfigParam* aParam);
  ~TCustomExDataItem() override;
  TCustomExDataItem(const TCustomExDataItem&) = delete;
  TCustomExDataItem& operator=(const TCustomExDataItem&) = delete;
  std::u16string ClassName() const override { return u"TCustomExDataItem"; }

  // --- Virtual operations ---
  // Refreshes the item after its data changed: the private state, then the engine.
  virtual void UpdateData();
  // Deactivates the item: engine gone, parameters back to their defaults (no events).
  virtual void Clear();
  // Binds the panel that shows the item; a panel bound before loses its data item.
  virtual void setExPanel(TExDataItemView* aPanel);
  virtual void SetbackgroundColor(int32_t aColor);
  // Draws the item as a whole; nothing in the base.
  virtual void PaintItem(TPainter& /*aPainter*/) {}
  virtual TBitMapImage* GetImage() { return nullptr; }
  // The focused and first selected elements; none in the base.
  virtual TObject* Focused() { return nullptr; }
  virtual TObject* firstSelected() { return nullptr; }
  virtual void unselectAll() {}
  // The change query of the item's parameter; the base allows every change it is not asked to
  // referee (see AskMoveQuery).
  virtual void moveQuery(TCustomRoomChanger& aChanger);

  // --- The seat's private part ---
  bool privateDataExists() const { return fPrivateState != 0; }
  TConfigParam* PrivateParam() const { return LivePrivateParam(); }
  // Binds the seat's private cpDynArr parameter, once; another type raises
  // "TCustomExDataItem.private: Invalid type param!".
  void SetPrivateParam(TConfigParam& aParam);
  // The game room's view of the same.
  bool HasPrivatePart() const override { return privateDataExists(); }
  TConfigParam* PrivatePartParam() const override { return PrivateParam(); }
  void SetPrivatePartParam(TConfigParam& aParam) override { SetPrivateParam(aParam); }

  // --- Engines ---
  // The item's own engine: one it owned before is freed, a shared one only dropped.
  void SetEngine(std::unique_ptr<TCustomGameEngine> aEngine);
  // An engine that belongs to another item or to the data; never freed by this item.
  void SetSharedEngine(TCustomGameEngine* aEngine);
  TCustomGameEngine* Engine() const { return fEngine; }
  bool EngineShared() const { return fEngineShared; }

  // --- Moves ---
  // The change comes from another user and the room program is not asked: the owner is a room
  // interface, the changing user is not its user, and the room is served by the service (or
  // this is the serving instance of a development room without a server of its own).
  bool isForeignChange(const TCustomRoomChanger& aChanger) const;
  // Asks the room program about each mover in turn (Allow false and Error empty before each);
  // the first refusal refuses the change with its Error, or "error_synchronize_data".
  void AskMoveQuery(TCustomRoomChanger& aChanger,
                    const std::vector<std::unique_ptr<TCustomExDataMover>>& aMovers);

  // The picture of the whole item: the script's onGetImage(item) when set, else GetImage.
  TBitMapImage* ItemImage();

  // --- State ---
  TCustomExData& Owner() const { return fOwner; }
  TConfigParam* Param() const { return fParam; }
  std::u16string name() const;
  // 0 none, 1 private data this client sees, 2 private data of another player.
  uint8_t PrivateState() const { return fPrivateState; }
  bool Active() const { return fActive; }
  bool ItemHalfSynch() const { return fItemHalfSynch; }
  bool ItemStepSynch() const { return fItemStepSynch; }
  void SetItemHalfSynch() { fItemHalfSynch = true; }
  void SetItemStepSynch() { fItemStepSynch = true; }
  bool CachedBuffer() const { return fCachedBuffer; }
  TExDataItemView* Panel() const { return fPanel; }
  // A panel that goes lets go of its item (nothing is called back).
  void PanelGone(const TExDataItemView* aPanel);
  int32_t GetbackgroundColor() const { return backgroundColor; }
  TDrawImageMode GetdrawImageMode() const { return drawImageMode; }
  void SetdrawImageMode(TDrawImageMode aMode);
  // The bound panel's focusable mode; fmDisableForAll (0) without a panel, where writes do
  // nothing.
  TFocusableMode focusablemode() const;
  void Setfocusablemode(TFocusableMode aMode);

  // Activation by the data's Done: the parameters report changes to the data and ask moveQuery.
  void Activate();
  // Detaches the parameters (object, handlers, query, control); the data's Remove calls it when
  // the parameter itself goes.
  void DetachParams();
  // The item's parameter is being destroyed: the item lets go of both parameters without
  // touching that one.
  void ParamGone();

  bool soundEffects = false;
  bool selectMode = false;
  bool SelectByClick = true;
  TScriptEvent onGetImage, onChangeBounds;
  TScriptEvent onClick, onStartLongClick, onStopLongClick, onPopup, onFocusChanged;

protected:
  // Specialisations that paint through a persistent off-screen bitmap say so.
  void SetCachedBuffer(bool aValue) { fCachedBuffer = aValue; }
  void ApplySynchModes(TConfigParam& aParam);

private:
  void DropEngine();
  TConfigParam* LivePrivateParam() const;

  TCustomExData& fOwner;
  TConfigParam* fParam;
  uint32_t fPrivateParam = 0; // handle: the seat's section may go first
  TCustomGameEngine* fEngine = nullptr;
  std::unique_ptr<TCustomGameEngine> fOwnedEngine;
  bool fEngineShared = false;
  bool fItemHalfSynch = false;
  bool fItemStepSynch = false;
  uint8_t fPrivateState;
  bool fCachedBuffer = false;
  int32_t backgroundColor = ExDataNoBackground;
  TDrawImageMode drawImageMode = dimStart;
  TExDataItemView* fPanel = nullptr;
  bool fActive = false;
};

class TCustomExData : public TInterfaceExData {
public:
  // aOwner may be nil (data a script made on its own): such data counts as served here.
  TCustomExData(TCustomInterf* aOwner, std::u16string_view aName);
  ~TCustomExData() override;
  TCustomExData(const TCustomExData&) = delete;
  TCustomExData& operator=(const TCustomExData&) = delete;
  std::u16string ClassName() const override { return u"TCustomExData"; }

  // --- Virtual operations ---
  // A new item over aParam, appended; specialisations make their own item class.
  TCustomExDataItem* Add(TConfigParam& aParam, bool aPrivateDataExists) override;
  void UpdateData() override;
  void Clear() override;
  virtual bool animationEnabled() const;
  // The status parameter changed.
  virtual void updateStatus();
  virtual bool GetInitialized() const { return fInitialized; }

  // --- The interface's view ---
  std::u16string Name() const override { return fName; }
  bool Changed() const override { return fChanged; }
  void MarkChanged() override { fChanged = true; }
  void SetChanged(bool aValue) { fChanged = aValue; }
  void Over() override;
  void registerParams() override;
  void Done() override;
  bool StatusResetsAutomatically() const override { return StatusParam() && fStatusAutoReset; }
  void SetStatus(const Variant& aValue) override;
  void InitConfig(TConfigParam* aPrivateData, TConfigParam* aStatusData) override;

  // --- The settings' view ---
  void RemoveItem(TObject* aItem) override;
  void MarkStepSynch(TObject* aItem, TConfigParam& aParam) override;
  void MarkHalfSynch(TObject* aItem, TConfigParam& aParam) override;

  // --- Operations ---
  // Frees the item; specialisations whose elements belong to items let go of them first.
  virtual void Remove(TCustomExDataItem* aItem);
  // The status as a 64-bit unsigned value; exdata_status_none without a status parameter.
  uint64_t Status() const;
  // Every item's parameters half- or step-synchronised; the data itself, for chaining.
  TCustomExData& halfSynch();
  TCustomExData& stepSynch();
  // Every item but aExcept gets aEngine as a shared engine, and so does every item added later
  // (a seat's hand, made with the seat).
  void copyEngine(TCustomGameEngine* aEngine, TCustomExDataItem* aExcept);
  void beginDataPrepare() { fDataPrepare = true; }
  void endDataPrepare() { fDataPrepare = false; }
  // A batch of changes: the panels refresh once at its end. Both act on initialized data only
  // and raise "TCustomExData.beginUpdate: Order of is broken." (and its twin) out of order.
  void beginUpdate();
  void endUpdate();
  bool isAllowAddingCards() const { return !fInitialized; }

  // --- State ---
  TCustomInterf* Owner() const { return fOwner; }
  // The owner as a room window; nil for other owners.
  TCustomRoomInterf* RoomOwner() const;
  // The room of the owner, a room window or a host that serves the room without one (the test
  // service's); nil outside a room.
  TCustomRoomConfig* HostRoom() const;
  int Count() const override { return ItemCount(); }
  // The items; Count is the elements' count where the elements are not the items (squares).
  int ItemCount() const { return static_cast<int>(fItems.size()); }
  TCustomExDataItem& Item(int aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
  TCustomExDataItem* FindItem(const TConfigParam& aParam) const;
  TConfigParam* PrivateParam() const;
  TConfigParam* StatusParam() const;
  bool ParamsRegistered() const { return fParamsRegistered; }
  bool DataPrepare() const { return fDataPrepare; }
  bool IsServer() const { return fIsServer; }
  bool HalfSynchAll() const { return fHalfSynch; }
  bool StepSynchAll() const { return fStepSynch; }
  bool StatusChanged() const { return fStatusChanged; }
  bool StatusAutoReset() const { return fStatusAutoReset; }
  void SetStatusAutoReset(bool aValue) { fStatusAutoReset = aValue; }
  bool Updating() const { return fUpdating; }
  bool privateDataExists() const { return fPrivateDataExists; }
  void SetprivateDataExists(bool aValue) { fPrivateDataExists = aValue; }
  TAnimationMode animationmode() const { return fAnimationMode; }
  // amDisable also stops the owner's running animations.
  void Setanimationmode(TAnimationMode aMode);

  bool soundEffects = true;
  uint32_t animationDuration = 500;
  uint32_t animationFreq = 5;
  TScriptEvent onPrepareParams, onMoveQuery, onStatus, onGetImage;

  // An engine is being freed by its owning item: the items that share it let go of it.
  void ForgetEngine(const TCustomGameEngine* aEngine);

protected:
  // Appends an item a specialisation made (its own item class); the result is the item.
  TCustomExDataItem* AppendItem(std::unique_ptr<TCustomExDataItem> aItem);

private:
  bool GameStarted() const;

  std::u16string fName;
  TCustomInterf* fOwner;
  TCustomGameEngine* fCopiedEngine = nullptr; // what copyEngine shared, until it is freed
  bool fParamsRegistered = false;
  bool fChanged = false;
  bool fDataPrepare = false;
  bool fIsServer;
  bool fHalfSynch = false;
  bool fStepSynch = false;
  bool fPrivateDataExists = false;
  std::vector<std::unique_ptr<TCustomExDataItem>> fItems;
  // Handles: the room's data may free the parameters before the game data goes.
  uint32_t fPrivate = 0;
  uint32_t fStatus = 0;
  bool fStatusChanged = false;
  bool fStatusAutoReset = true;
  bool fInitialized = false;
  bool fUpdating = false;
  TAnimationMode fAnimationMode = amAuto;
};

// Walks the items of game data in the order they were added ("for .. in").
class TCustomExDataEnumerator : public THtScriptEnumerator {
public:
  explicit TCustomExDataEnumerator(TCustomExData& aData) : fData(aData) {}
  bool Next() override { return ++fPosition < fData.ItemCount(); }
  void GetCurrent(Variant& value) override;

private:
  TCustomExData& fData;
  int fPosition = -1;
};

// The script side: exdata_status_none, TFocusableMode, TAnimationMode, the three classes; and
// the creator of addCustomExData's data.
void RegisterCustomExDataScript(THtScriptParser& engine);

} // namespace qev::client
