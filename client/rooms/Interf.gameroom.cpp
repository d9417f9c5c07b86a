// The game window itself: its creation on a game room's data and control, its start with the two
// timers, the overrides that adapt the chat room's window to a game, and what the room's data, its
// control and the game data panels ask of it.
#include "client/rooms/Interf.gameroom.h"

#include "client/cross_controls/CC.control.timer.h"
#include "client/rooms/gameroom.h"

namespace qev::client {

TGameRoomInterf::TGameRoomInterf(TControlRequestMode aCRM, const std::u16string& aName,
                                 TMirelForm& aForm, TObject* aOwner, uint32_t aServerID,
                                 TGuiInterf* aDeferredDestruction)
    : TChatRoomInterf(TKindTag{}, u"rgam", aName, aForm, aOwner, aServerID) {
  EnterRoom(aCRM, aName, aServerID, {}, -1, aDeferredDestruction);
}

TGameRoomInterf::~TGameRoomInterf() {
  *fGameAlive = false;
  SaveAtDestruction();
}

bool TGameRoomInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TGameRoomInterf") || TChatRoomInterf::InheritsFrom(className);
}

std::unique_ptr<TCustomRoomConfig> TGameRoomInterf::NewRoom(const std::u16string& aStrID) {
  return std::make_unique<TGameRoomConfig>(this, aStrID);
}

std::unique_ptr<TCustomRoomCtrl> TGameRoomInterf::NewControl(TControlRequestMode aCRM,
                                                             const std::u16string& aStrID,
                                                             uint32_t aServerID,
                                                             TCustomRoomConfig* aRoom) {
  return std::make_unique<TGameRoomCtrl>(aCRM, aStrID, aServerID, aRoom);
}

TGameRoomConfig* TGameRoomInterf::Game() const {
  return dynamic_cast<TGameRoomConfig*>(fRoom.get());
}

TGameRoomCtrl* TGameRoomInterf::GameControl() const {
  return dynamic_cast<TGameRoomCtrl*>(fControl.get());
}

TGameRoomForm* TGameRoomInterf::GameForm() const {
  return dynamic_cast<TGameRoomForm*>(Form());
}

void TGameRoomInterf::Clear() {
  TChatRoomInterf::Clear();
}

void TGameRoomInterf::statusExDataReset() {
  TChatRoomInterf::statusExDataReset();
}

void TGameRoomInterf::RestartScript() {
  TChatRoomInterf::RestartScript();
}

void TGameRoomInterf::ResetMenuItems() {
  TChatRoomInterf::ResetMenuItems();
}

void TGameRoomInterf::PackageReceived() {
  TChatRoomInterf::PackageReceived();
}

std::u16string TGameRoomInterf::GetuniqueID() const {
  return TChatRoomInterf::GetuniqueID();
}

void TGameRoomInterf::changeRoomMode() {
  TChatRoomInterf::changeRoomMode();
}

TRoomMode TGameRoomInterf::GetShowMode() {
  return TChatRoomInterf::GetShowMode();
}

bool TGameRoomInterf::Syncing() const {
  return TChatRoomInterf::Syncing();
}

void TGameRoomInterf::start(TControlRequestMode aCRM, const std::u16string& aKind,
                            int aCntGenParams, const TVariantDynArray& aParams, uint32_t aServerID,
                            const std::u16string& aName) {
  TChatRoomInterf::start(aCRM, aKind, aCntGenParams, aParams, aServerID, aName);
}

void TGameRoomInterf::FreeRoom() {
  TChatRoomInterf::FreeRoom();
}

void TGameRoomInterf::RequestInfo(bool aSound) {
  TChatRoomInterf::RequestInfo(aSound);
}

bool TGameRoomInterf::IsOfflineGame() const {
  return fCRM == crmOffline;
}

bool TGameRoomInterf::IsGameStarted() const {
  return false;
}

bool TGameRoomInterf::IsMePlaying() const {
  return false;
}

void TGameRoomInterf::buildStandardGameInterface(uint8_t /*aSGI*/) {}

std::u16string TGameRoomInterf::GameText(std::u16string_view key, int /*gender*/) {
  return std::u16string(key);
}

std::u16string TGameRoomInterf::GameNumText(std::u16string_view key, int /*gender*/,
                                            int /*number*/) {
  return std::u16string(key);
}

std::u16string TGameRoomInterf::GameNumFormat(std::u16string_view key, int /*number*/,
                                              const std::u16string& arg) {
  return std::u16string(key) + u" " + arg;
}

std::u16string TGameRoomInterf::GameFormat(std::u16string_view key, int /*gender*/,
                                           const std::u16string& arg) {
  return std::u16string(key) + u" " + arg;
}

std::u16string TGameRoomInterf::Translit(const std::u16string& text) {
  return text;
}

bool TGameRoomInterf::MainGameIsFee() {
  return false;
}

bool TGameRoomInterf::MainBetAllowed() {
  return false;
}

void TGameRoomInterf::PlaySound(std::u16string_view name) {
  PlayMainSound(name);
}

void TGameRoomInterf::Announce(const std::u16string& text, int displayMs, int /*speechDelayMs*/) {
  Announcement(text, displayMs, false);
}

void TGameRoomInterf::Beep() {
  TChatRoomInterf::Beep();
}

TControl* TGameRoomInterf::ShownActionButton() {
  return nullptr;
}

void TGameRoomInterf::StartInterfaceAnimations() {}

bool TGameRoomInterf::IsRoomManager(uint32_t aUserID) {
  return fIsManager && fUser != nullptr && fUser->ID() == aUserID;
}

bool TGameRoomInterf::CanPlay(uint32_t /*aUserID*/, bool /*aResourcesOnly*/) {
  return false;
}

void TGameRoomInterf::ToggleViewerOnly(uint32_t /*aUserID*/) {}

bool TGameRoomInterf::GameStartedWithOwnPlayer() {
  return false;
}

bool TGameRoomInterf::MyChatOn() const {
  return false;
}

bool TGameRoomInterf::GameShowing() const {
  return false;
}

} // namespace qev::client
