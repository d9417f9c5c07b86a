// Game data and its items: binding items to their room parameters, activation, the flow of a
// synchronised change to UpdateData, private parts per seat, batches, and the move queries that
// let the room program referee each changed element.
#include "client/games/exData.custom.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/image_manager.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Dev.customroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.gui.h"

#include <algorithm>

namespace qev::client {

namespace {

bool InRoomConfig(const TConfigParam& param) {
  const TConfigManager* manager = param.Manager();
  return manager != nullptr && manager->IsRoomStore();
}

// A change query that a room configuration hands its changer and that lets every change pass.
TParamNotifyEvent AllowEveryChange(const void* code) {
  return TCustomRoomConfig::ChangerQuery(code, [](TCustomRoomChanger& c) { c.allow = true; });
}

// The room data's lock keeps room programs from replacing a query; the game data sets its own
// regardless, and leaves it locked or as it was.
enum class TQueryLock : uint8_t { Keep, Lock };
void GiveQuery(TConfigParam& param, TParamNotifyEvent query, TQueryLock lock) {
  const bool wasAvailable = param.availableChangeQueryEvent();
  param.setAvailableChangeQueryEvent(true);
  param.SetOnChangeQuery(std::move(query));
  param.setAvailableChangeQueryEvent(lock == TQueryLock::Keep && wasAvailable);
}

// Whose seat a private parameter belongs to, as far as the room tells: the local user's (true),
// another player's (false), or unknown (no seat, no room user).
enum class TSeatOwner : uint8_t { Unknown, LocalUser, Other };

TSeatOwner SeatOwnerOf(const TConfigParam& param, TCustomRoomInterf* room) {
  auto* player = dynamic_cast<TSettingsPlayer*>(param.GetPlayer());
  if (player == nullptr || room == nullptr || room->User() == nullptr)
    return TSeatOwner::Unknown;
  TConfigSection* seat = player->PublicSection();
  TConfigParam* id = seat != nullptr ? seat->Find(u"id") : nullptr;
  if (id == nullptr)
    return TSeatOwner::Unknown;
  const uint32_t seated = static_cast<uint32_t>(id->GetValue().AsInt64());
  return seated != 0 && seated == room->User()->ID() ? TSeatOwner::LocalUser : TSeatOwner::Other;
}

} // namespace

// --- TCustomExDataMover ----------------------------------------------------------------------

void TCustomExDataMover::SetError(const std::u16string& aText) {
  SetRefusalText(aText, fError, Allow);
}

// --- TCustomExDataItem -----------------------------------------------------------------------

TCustomExDataItem::TCustomExDataItem(TCustomExData& aOwner, bool aPrivateDataExists,
                                     TConfigParam* aParam)
    : fOwner(aOwner), fParam(aParam), fPrivateState(aPrivateDataExists ? 1 : 0) {
  if (fParam != nullptr && InRoomConfig(*fParam)) {
    ApplySynchModes(*fParam);
    fParam->OnChanged = TParamNotifyEvent([](TConfigParam&) {});
  }
}

TCustomExDataItem::~TCustomExDataItem() {
  DropEngine();
  if (fPanel != nullptr)
    fPanel->DataItemGone();
  fPanel = nullptr;
  DetachParams();
}

void TCustomExDataItem::ApplySynchModes(TConfigParam& aParam) {
  if (!InRoomConfig(aParam))
    return;
  if (fOwner.HalfSynchAll() || fItemHalfSynch)
    aParam.halfSynch();
  else
    aParam.setParamSynchModes({hsSerialize, hsUnserialize});
  if (fOwner.StepSynchAll() || fItemStepSynch)
    aParam.stepSynch();
}

void TCustomExDataItem::SetPrivateParam(TConfigParam& aParam) {
  if (LivePrivateParam() != nullptr)
    return;
  if (aParam.ParamType() != cpDynArr)
    throw EExDataError("TCustomExDataItem.private: Invalid type param!");
  fPrivateParam = HandleOfObject(&aParam);
  ApplySynchModes(aParam);
  aParam.OnChanged = TParamNotifyEvent([](TConfigParam&) {});
}

// The private parameter lives in the seat's own section, which the room may free before the
// item's parameter: it is reached through its handle, which tells whether it is still there.
TConfigParam* TCustomExDataItem::LivePrivateParam() const {
  return fPrivateParam != 0 ? dynamic_cast<TConfigParam*>(ObjectOfHandle(fPrivateParam)) : nullptr;
}

void TCustomExDataItem::DetachParams() {
  for (TConfigParam* param : {LivePrivateParam(), fParam})
    if (param != nullptr)
      param->eraseObject();
  fParam = nullptr;
  fPrivateParam = 0;
}

void TCustomExDataItem::ParamGone() {
  // The going parameter itself is left to its destructor.
  if (TConfigParam* priv = LivePrivateParam())
    priv->eraseObject();
  fParam = nullptr;
  fPrivateParam = 0;
}

std::u16string TCustomExDataItem::name() const {
  return fParam != nullptr ? fParam->Name() : std::u16string();
}

void TCustomExDataItem::Activate() {
  fActive = true;
  TCustomExData* data = &fOwner;
  const TParamNotifyEvent markChanged(
      [data](TConfigParam&) { data->MarkChanged(); }, &fOwner);
  if (fParam != nullptr) {
    fParam->setChanged(false);
    fParam->OnChanged = markChanged;
    GiveQuery(*fParam,
              TCustomRoomConfig::ChangerQuery(this,
                                              [this](TCustomRoomChanger& c) { moveQuery(c); }),
              TQueryLock::Lock);
  }
  if (TConfigParam* priv = LivePrivateParam()) {
    priv->setChanged(false);
    priv->OnChanged = markChanged;
    GiveQuery(*priv, AllowEveryChange(&fPrivateParam), TQueryLock::Lock);
    if (fPrivateState == 2 && SeatOwnerOf(*priv, fOwner.RoomOwner()) == TSeatOwner::LocalUser)
      fPrivateState = 1;
  }
}

void TCustomExDataItem::UpdateData() {
  if (fOwner.GetInitialized() && !fOwner.IsServer() && fPrivateState == 1) {
    TConfigParam* priv = LivePrivateParam();
    if (priv != nullptr && SeatOwnerOf(*priv, fOwner.RoomOwner()) == TSeatOwner::Other)
      fPrivateState = 2;
  }
  if (fEngine != nullptr)
    fEngine->UpdateData();
}

void TCustomExDataItem::Clear() {
  if (!fActive)
    return;
  fActive = false;
  DropEngine();
  for (TConfigParam* param : {fParam, LivePrivateParam()})
    if (param != nullptr)
      param->ResetToDefaultValue();
}

void TCustomExDataItem::DropEngine() {
  fEngine = nullptr;
  fEngineShared = false;
  if (fOwnedEngine == nullptr)
    return;
  // The items that share the engine would otherwise keep a pointer to a freed one.
  fOwner.ForgetEngine(fOwnedEngine.get());
  fOwnedEngine.reset();
}

void TCustomExDataItem::SetEngine(std::unique_ptr<TCustomGameEngine> aEngine) {
  DropEngine();
  fOwnedEngine = std::move(aEngine);
  fEngine = fOwnedEngine.get();
}

void TCustomExDataItem::SetSharedEngine(TCustomGameEngine* aEngine) {
  DropEngine();
  fEngine = aEngine;
  fEngineShared = aEngine != nullptr;
}

void TCustomExDataItem::PanelGone(const TExDataItemView* aPanel) {
  if (fPanel == aPanel)
    fPanel = nullptr;
}

void TCustomExDataItem::setExPanel(TExDataItemView* aPanel) {
  if (fPanel == aPanel)
    return;
  if (fPanel != nullptr)
    fPanel->DataItemGone();
  fPanel = aPanel;
}

void TCustomExDataItem::SetbackgroundColor(int32_t aColor) {
  backgroundColor = aColor;
  if (fPanel != nullptr)
    fPanel->SetBackgroundColor(aColor);
}

void TCustomExDataItem::SetdrawImageMode(TDrawImageMode aMode) {
  drawImageMode = aMode;
  if (fPanel != nullptr)
    fPanel->SetDrawImageMode(aMode);
}

TFocusableMode TCustomExDataItem::focusablemode() const {
  return fPanel != nullptr ? fPanel->FocusableMode() : fmDisableForAll;
}

void TCustomExDataItem::Setfocusablemode(TFocusableMode aMode) {
  if (fPanel != nullptr)
    fPanel->SetFocusableMode(aMode);
}

bool TCustomExDataItem::isForeignChange(const TCustomRoomChanger& aChanger) const {
  TCustomRoomInterf* room = fOwner.RoomOwner();
  if (room == nullptr || aChanger.User() == room->User())
    return false;
  const TCustomRoomDev* dev = room->DevPackage();
  const bool devServerInstance = dev != nullptr && dev->Server() == nullptr;
  return devServerInstance || !fOwner.IsServer();
}

void TCustomExDataItem::moveQuery(TCustomRoomChanger& aChanger) {
  AskMoveQuery(aChanger, {});
}

void TCustomExDataItem::AskMoveQuery(
    TCustomRoomChanger& aChanger,
    const std::vector<std::unique_ptr<TCustomExDataMover>>& aMovers) {
  aChanger.allow = true;
  if (isForeignChange(aChanger) || !fOwner.GetInitialized() || !fOwner.onMoveQuery.Assigned())
    return;
  for (const auto& mover : aMovers) {
    mover->Allow = false;
    mover->SetError(u"");
    mover->Allow = false;
    fOwner.onMoveQuery.AsNotifyEvent(*mover);
    if (mover->Allow)
      continue;
    aChanger.SetError(mover->Error().empty() ? u"error_synchronize_data" : mover->Error());
    aChanger.allow = false;
    return;
  }
}

TBitMapImage* TCustomExDataItem::ItemImage() {
  TScriptFunc* func = onGetImage.Func();
  if (func == nullptr || func->Owner == nullptr)
    return GetImage();
  std::vector<Variant> params{ObjectToVar(this)};
  try {
    return dynamic_cast<TBitMapImage*>(VarToObject(func->Owner->RunVarFunction(*func, params)));
  } catch (const std::exception&) {
    return nullptr; // the script's error is its own; the item shows no picture
  }
}

// --- TCustomExData ---------------------------------------------------------------------------

TCustomExData::TCustomExData(TCustomInterf* aOwner, std::u16string_view aName)
    : fName(LowerAscii(TrimStr(aName))), fOwner(aOwner), fIsServer(true) {
  TCustomRoomInterf* room = RoomOwner();
  if (room == nullptr) {
    // A host that serves the room without a window (the test service's) gives the data its
    // parameters as a serving window does: without them the serving side's faces, shuffles and
    // status would never reach the room's data.
    TCustomRoomConfig* served = HostRoom();
    if (served != nullptr && served->isServer())
      onPrepareParams.SetNative(
          [this, served] { PrepareExDataParams(*served, *this, fPrivateDataExists); });
    return;
  }
  fIsServer = room->Room() != nullptr && room->Room()->isServer();
  onPrepareParams.SetNative(
      [this, room] { room->prepareParamsExData(*this, fPrivateDataExists); });
}

TCustomExData::~TCustomExData() {
  // Items first, each out of the list before it goes: they detach their parameters (which would
  // otherwise call back into this data) and an owned engine's sharers are looked up in the list.
  while (!fItems.empty()) {
    std::unique_ptr<TCustomExDataItem> item = std::move(fItems.back());
    fItems.pop_back();
  }
  // The room's data may outlive the game data (a script's own data): its parameters then no
  // longer report to it.
  for (TConfigParam* param : {PrivateParam(), StatusParam()})
    if (param != nullptr)
      param->eraseObject();
}

TConfigParam* TCustomExData::PrivateParam() const {
  return dynamic_cast<TConfigParam*>(ObjectOfHandle(fPrivate));
}

TConfigParam* TCustomExData::StatusParam() const {
  return dynamic_cast<TConfigParam*>(ObjectOfHandle(fStatus));
}

TCustomRoomInterf* TCustomExData::RoomOwner() const {
  return dynamic_cast<TCustomRoomInterf*>(fOwner);
}

TCustomRoomConfig* TCustomExData::HostRoom() const {
  auto* host = dynamic_cast<TRoomHost*>(fOwner);
  return host != nullptr ? host->Room() : nullptr;
}

TCustomExDataItem* TCustomExData::Add(TConfigParam& aParam, bool aPrivateDataExists) {
  return AppendItem(std::make_unique<TCustomExDataItem>(*this, aPrivateDataExists, &aParam));
}

TCustomExDataItem* TCustomExData::AppendItem(std::unique_ptr<TCustomExDataItem> aItem) {
  fItems.push_back(std::move(aItem));
  // The engine serves every set of the data: one made after it was shared, or its cards (say)
  // would have no names and no pictures. Only while a set still has it: one a script made and
  // freed itself reaches no ForgetEngine.
  const auto hasCopied = [this](const auto& item) { return item->Engine() == fCopiedEngine; };
  if (fCopiedEngine != nullptr && std::any_of(fItems.begin(), fItems.end() - 1, hasCopied))
    fItems.back()->SetSharedEngine(fCopiedEngine);
  return fItems.back().get();
}

void TCustomExData::ForgetEngine(const TCustomGameEngine* aEngine) {
  if (fCopiedEngine == aEngine)
    fCopiedEngine = nullptr;
  for (const auto& item : fItems)
    if (item->EngineShared() && item->Engine() == aEngine)
      item->SetSharedEngine(nullptr);
}

TCustomExDataItem* TCustomExData::FindItem(const TConfigParam& aParam) const {
  for (const auto& item : fItems)
    if (item->Param() == &aParam)
      return item.get();
  return nullptr;
}

void TCustomExData::Remove(TCustomExDataItem* aItem) {
  auto found = std::find_if(fItems.begin(), fItems.end(),
                            [aItem](const auto& item) { return item.get() == aItem; });
  if (found == fItems.end())
    return;
  std::unique_ptr<TCustomExDataItem> gone = std::move(*found);
  fItems.erase(found);
}

void TCustomExData::RemoveItem(TObject* aItem) {
  auto* item = dynamic_cast<TCustomExDataItem*>(aItem);
  if (item == nullptr)
    return;
  item->ParamGone();
  Remove(item);
}

void TCustomExData::MarkStepSynch(TObject* aItem, TConfigParam& aParam) {
  if (auto* item = dynamic_cast<TCustomExDataItem*>(aItem); item && item->Param() == &aParam)
    item->SetItemStepSynch();
}

void TCustomExData::MarkHalfSynch(TObject* aItem, TConfigParam& aParam) {
  if (auto* item = dynamic_cast<TCustomExDataItem*>(aItem); item && item->Param() == &aParam)
    item->SetItemHalfSynch();
}

void TCustomExData::InitConfig(TConfigParam* aPrivateData, TConfigParam* aStatusData) {
  fPrivate = HandleOfObject(aPrivateData);
  if (aPrivateData != nullptr && InRoomConfig(*aPrivateData))
    GiveQuery(*aPrivateData, AllowEveryChange(&fPrivate), TQueryLock::Keep);
  fStatus = HandleOfObject(aStatusData);
  if (aStatusData == nullptr)
    return;
  // Participants take the status and never send it. A room window that serves the room keeps it
  // fully synchronised, or it would never reach them: a development room's test clients kept the
  // status of their entry (a chess engine's side to move and castling rights).
  if (RoomOwner() == nullptr || !fIsServer)
    aStatusData->halfSynch();
  aStatusData->setChangeImmediately(true);
  aStatusData->OnChanged = TParamNotifyEvent([this](TConfigParam&) { updateStatus(); }, &fStatus);
  if (InRoomConfig(*aStatusData))
    GiveQuery(*aStatusData, AllowEveryChange(&fStatus), TQueryLock::Keep);
}

void TCustomExData::registerParams() {
  if (fParamsRegistered)
    return;
  fParamsRegistered = true;
  onPrepareParams.AsNotifyEvent(*this);
}

void TCustomExData::Done() {
  if (fInitialized)
    return;
  fInitialized = true;
  fChanged = true;
  for (const auto& item : fItems)
    item->Activate();
}

void TCustomExData::UpdateData() {
  if (!fParamsRegistered || !fChanged)
    return;
  for (const auto& item : fItems)
    item->UpdateData();
  fChanged = false;
  fStatusChanged = false;
}

void TCustomExData::Clear() {
  if (!fInitialized)
    return;
  fInitialized = false;
  if (TConfigParam* priv = PrivateParam())
    priv->ResetToDefaultValue();
  for (const auto& item : fItems)
    item->Clear();
}

void TCustomExData::Over() {
  for (const auto& item : fItems)
    if (TCustomGameEngine* engine = item->Engine())
      engine->Release();
}

uint64_t TCustomExData::Status() const {
  TConfigParam* status = StatusParam();
  if (status == nullptr)
    return exdata_status_none;
  try {
    return static_cast<uint64_t>(status->GetValue().AsInt64());
  } catch (const std::exception&) {
    return exdata_status_none;
  }
}

void TCustomExData::SetStatus(const Variant& aValue) {
  if (TConfigParam* status = StatusParam())
    status->SetValue(aValue);
}

bool TCustomExData::GameStarted() const {
  TCustomRoomInterf* room = RoomOwner();
  const TCustomRoomConfig* config = room != nullptr ? room->Room() : nullptr;
  return config == nullptr || !config->IsGameRoomStore() || config->isStart();
}

void TCustomExData::updateStatus() {
  fStatusChanged = true;
  if (onStatus.Assigned() && GameStarted())
    onStatus.AsNotifyEvent(*this);
}

TCustomExData& TCustomExData::halfSynch() {
  fHalfSynch = true;
  return *this;
}

TCustomExData& TCustomExData::stepSynch() {
  fStepSynch = true;
  return *this;
}

void TCustomExData::copyEngine(TCustomGameEngine* aEngine, TCustomExDataItem* aExcept) {
  fCopiedEngine = aEngine;
  for (const auto& item : fItems)
    if (item.get() != aExcept)
      item->SetSharedEngine(aEngine);
}

void TCustomExData::beginUpdate() {
  if (!fInitialized)
    return;
  if (fUpdating)
    throw EExDataError("TCustomExData.beginUpdate: Order of is broken.");
  fUpdating = true;
}

void TCustomExData::endUpdate() {
  if (!fInitialized)
    return;
  if (!fUpdating)
    throw EExDataError("TCustomExData.endUpdate: Order of is broken.");
  fUpdating = false;
  if (TCustomRoomInterf* room = RoomOwner())
    TGuiInterf::RefreshExData(*room, false);
}

bool TCustomExData::animationEnabled() const {
  if (fDataPrepare || fAnimationMode == amDisable)
    return false;
  if (TCustomRoomInterf* room = RoomOwner();
      room != nullptr && room->Room() != nullptr && !room->Room()->EventsEnabled())
    return false;
  if (const auto* game = dynamic_cast<const TGameActivity*>(fOwner);
      game != nullptr && !game->isGameActive())
    return false;
  if (const auto* gui = dynamic_cast<const TGuiInterf*>(fOwner);
      gui != nullptr && !gui->Audio().fActive)
    return false;
  return !AppSettingOn(u"accessibility", u"prohibit_animation");
}

void TCustomExData::Setanimationmode(TAnimationMode aMode) {
  fAnimationMode = aMode;
  if (aMode != amDisable)
    return;
  if (auto* container = dynamic_cast<TContainer*>(fOwner))
    container->StopAnimations();
}

// --- TCustomExDataEnumerator -----------------------------------------------------------------

void TCustomExDataEnumerator::GetCurrent(Variant& value) {
  value = ObjectToVar(&fData.Item(fPosition));
}

bool AnswerLengthChange(size_t aBefore, size_t aAfter, TCustomRoomChanger* aChanger) {
  if (aBefore == aAfter)
    return false;
  if (aChanger == nullptr)
    return true;
  if (aBefore == 0) {
    aChanger->allow = true;
    return true;
  }
  aChanger->SetError(u"invalid_board_size_change");
  aChanger->allow = false;
  return true;
}

} // namespace qev::client
