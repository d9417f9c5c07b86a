// The game window itself: its creation on a game room's data and control, its start with the two
// timers, the overrides that adapt the chat room's window to a game, and what the room's data, its
// control and the game data panels ask of it.
#include "client/rooms/Interf.gameroom.h"

#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/rooms/gameroom.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/services/lang.h"
#include "client/shell/Interf.main.h"
#include "platform/ui/controls.h"

#include <algorithm>
#include <exception>

namespace qev::client {

namespace {

// The toolkit's view of the form's action button, through which the game data panels move the
// focus to it. The button is the form's: the view never destroys it.
class TActionButtonView final : public TControl {
public:
  // The base gets no owner, so the lifetime of the view is that of the unique pointer holding it.
  explicit TActionButtonView(platform::ui::PushButton& button)
      : TControl(nullptr, u"statusbutton") {
    SetObj(&button);
  }
  // The pointer to the button is dropped here, before the base destructor runs, so the base finds
  // no button to act on.
  ~TActionButtonView() override { SetObj(nullptr); }
  std::u16string ClassName() const override { return u"TActionButtonView"; }
  void setFocus() override {
    if (platform::ui::Control* button = Obj())
      button->SetFocus();
  }
};

} // namespace

// The base is built through its TKindTag constructor and the room is entered from this body.
// Virtual calls made while a base constructor runs would not reach this class's overrides, such as
// NewRoom, NewControl and start.
TGameRoomInterf::TGameRoomInterf(TControlRequestMode aCRM, const std::u16string& aName,
                                 TMirelForm& aForm, TObject* aOwner, uint32_t aServerID,
                                 TGuiInterf* aDeferredDestruction)
    : TChatRoomInterf(TKindTag{}, u"rgam", aName, aForm, aOwner, aServerID) {
  if (TGameRoomForm* form = GameForm()) {
    // The handlers capture a raw this, so each one first checks that this weak pointer has not
    // expired. fGameAlive is the last member declared and so the first destroyed: the weak pointer
    // expires before the timers and the other members of this class go.
    std::weak_ptr<bool> alive = fGameAlive;
    form->statusButton().OnClick = [this, alive](platform::ui::Control&) {
      if (!alive.expired())
        ActionClick();
    };
    form->OnActivate = [this, alive] {
      if (!alive.expired())
        Activate();
    };
    form->OnSaveGame = [this, alive] {
      if (!alive.expired())
        Deactivate();
    };
    fActionControl = std::make_unique<TActionButtonView>(form->statusButton());
  }
  // Entering comes last, so the button, the form's events and the focus view are already in place
  // for whatever the entry triggers.
  EnterRoom(aCRM, aName, aServerID, {}, -1, aDeferredDestruction);
}

// The save runs first, while the room's data and control are still held. Only then are the form's
// handlers taken away.
TGameRoomInterf::~TGameRoomInterf() {
  SaveAtDestruction();
  *fGameAlive = false;
  // The form came in by reference and may live on after the window, so it must not keep functions
  // that hold this window's address.
  if (TGameRoomForm* form = GameForm()) {
    form->statusButton().OnClick = nullptr;
    form->OnActivate = nullptr;
    form->OnSaveGame = nullptr;
  }
  fActionControl.reset();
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

// The pointer is borrowed from fRoom. It is null both when there is no room data and when the data
// is of another type, so callers test it each time.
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
  // The game room keeps its chat panel, and no leave sound plays: the chat room's Clear runs as if
  // there were none.
  TChatPanel* chat = ChatPanel();
  SetChatPanelQuietly(nullptr);
  TChatRoomInterf::Clear();
  SetChatPanelQuietly(chat);
  // The list and its users are forgotten together: fCandidateUsers runs parallel to the list's
  // rows, and a row number must not meet a user of an earlier list. The pointers are not owned
  // here, so they are only set to null.
  fCandidates = nullptr;
  fCandidateUsers.clear();
  fStartButton = nullptr;
  fAddBotButton = nullptr;
  fInviteButton = nullptr;
}

// A suspended player is cleared at the second reset that finds him. With player A suspended and
// nothing seen, the first call stores A in fSeenSuspended and the second finds the same A and
// clears him. If B replaces A in between, B is stored and gets a full round of his own.
void TGameRoomInterf::statusExDataReset() {
  TChatRoomInterf::statusExDataReset();
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  if (game->lastSuspendedPlayer() == fSeenSuspended)
    game->clearLastSuspendedPlayer();
  else
    fSeenSuspended = game->lastSuspendedPlayer();
}

void TGameRoomInterf::RestartScript() {
  if (Destroyed())
    return;
  // The flag falls before the base restarts the script, so code asking IsStartDone meanwhile does
  // not take the previous start for the new one.
  if (TGameRoomConfig* game = Game())
    game->SetIsStartDone(false);
  // fBotTimer is null until start has made it and again after FreeRoom. Stopping it keeps bot
  // ticks out of the restart, and the rule applied at the end decides whether it runs again.
  if (fBotTimer)
    fBotTimer->Stop();
  TChatRoomInterf::RestartScript();
  ApplyBotTimerRule();
}

void TGameRoomInterf::ResetMenuItems() {
  TChatRoomInterf::ResetMenuItems();
  fChatItem = nullptr;
  fGameItem = nullptr;
  fDrawItem = nullptr;
  fCloseItem = nullptr;
  fUpdateItem = nullptr;
}

void TGameRoomInterf::PackageReceived() {
  // The package of the entry itself is taken as every room takes it.
  if (fCRM != crmOffline || fRoomState != rsDone) {
    TChatRoomInterf::PackageReceived();
    return;
  }
  // A running offline game takes a newer package by opening again on it (a running game is
  // saved as its window goes).
  SetIWM(iwmOffline);
  // The name is copied before Close because the window may not outlast that call. After it, only
  // this local and the main window are used.
  const std::u16string name = scriptName();
  Close(false);
  if (TMainInterf* main = RoomsMainWindow())
    main->startGameRoom(name, ROOM_OFFLINE);
}

std::u16string TGameRoomInterf::GetuniqueID() const {
  if (dataCacheEnabled())
    return InterfaceID();
  return TChatRoomInterf::GetuniqueID();
}

void TGameRoomInterf::changeRoomMode() {
  TChatRoomInterf::changeRoomMode();
  // The turn's clock is set again from the seconds already gone, as the room's data gives them,
  // and without an announcement.
  StartTurnTimer(CustomTimeout(), false);
}

TRoomMode TGameRoomInterf::GetShowMode() {
  if (TGameRoomConfig* game = Game(); game != nullptr && game->isStarted())
    return rmPlaying;
  return TChatRoomInterf::GetShowMode();
}

bool TGameRoomInterf::Syncing() const {
  if (fCRM == crmOffline)
    return false;
  return TChatRoomInterf::Syncing();
}

// Both timers are made before the base's start, which can then rely on them. Assigning them also
// destroys the timers of an earlier start, and the candidates and the kept private text of that
// start are dropped too.
void TGameRoomInterf::start(TControlRequestMode aCRM, const std::u16string& aKind,
                            int aCntGenParams, const TVariantDynArray& aParams, uint32_t aServerID,
                            const std::u16string& aName) {
  SetKeepScreenOn(true);
  fTimedOut = false;
  fIndividualTeamParams = false;
  std::weak_ptr<bool> alive = fGameAlive;
  platform::ui::UiRuntime& ui = TCustomInterf::Ui();
  fTurnTimer = std::make_unique<TControlTimer>(ui, DefaultTurnTimeoutMs, [this, alive] {
    if (!alive.expired())
      TurnTimeout();
  });
  fBotTimer = std::make_unique<TControlTimer>(ui, BotTimerIntervalMs, [this, alive] {
    if (!alive.expired())
      BotTimerTick();
  });
  fCandidates = nullptr;
  fCandidateUsers.clear();
  fPlayerPrivateConf.clear();
  TChatRoomInterf::start(aCRM, aKind, aCntGenParams, aParams, aServerID, aName);
}

void TGameRoomInterf::FreeRoom() {
  // The timers go first, so no turn or bot tick can fire while the room is being taken apart.
  fTurnTimer.reset();
  fBotTimer.reset();
  if (TChatPanel* chat = ChatPanel()) {
    // The own chat switch is read from the user's public section, so it must be asked before the
    // base frees the room. The panel is then detached from the window before it is freed, leaving
    // no pointer to it behind.
    if (MyChatOn())
      PlayMainSound(u"user_disconnected.ogg");
    SetChatPanelQuietly(nullptr);
    FreeChatPanel(*chat);
  }
  TChatRoomInterf::FreeRoom();
}

// A request with sound is refused with a beep until the start is done; a silent one always goes
// through. The kept private text is dropped first, so that an old one cannot be applied after the
// request.
void TGameRoomInterf::RequestInfo(bool aSound) {
  TGameRoomConfig* game = Game();
  if ((game != nullptr && game->IsStartDone()) || !aSound) {
    fPlayerPrivateConf.clear();
    TChatRoomInterf::RequestInfo(aSound);
    return;
  }
  Beep();
}

bool TGameRoomInterf::IsOfflineGame() const {
  return fCRM == crmOffline;
}

bool TGameRoomInterf::IsGameStarted() const {
  TGameRoomConfig* game = Game();
  return game != nullptr && game->isStarted();
}

// This does not ask whether the game has started: a viewer has no player and gives false, as does
// a player who has lost.
bool TGameRoomInterf::IsMePlaying() const {
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  return me != nullptr && !me->isLoser();
}

uint32_t TGameRoomInterf::CustomTimeout() const {
  TGameRoomConfig* game = Game();
  TConfigSection* custom = game != nullptr ? game->Find(u"c__") : nullptr;
  TConfigParam* timeout = custom != nullptr ? custom->Find(u"timeout") : nullptr;
  if (timeout == nullptr)
    return 0;
  const int64_t value = timeout->GetValue().AsInt64();
  // Negative values become 0 and large ones are capped, so the cast cannot wrap: -5 gives 0, 90
  // gives 90 and 5000000000 gives 4294967295.
  return value > 0 ? static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX)) : 0;
}

namespace {

TStandardTableBuilder& StandardTableBuilder() {
  // A local static is built at its first use, so a builder may be set even during static
  // initialisation of another source file.
  static TStandardTableBuilder builder;
  return builder;
}

} // namespace

void SetStandardTableBuilder(TStandardTableBuilder builder) {
  StandardTableBuilder() = std::move(builder);
}

void TGameRoomInterf::buildStandardGameInterface(uint8_t aSGI) {
  if (const TStandardTableBuilder& builder = StandardTableBuilder())
    builder(*this, aSGI);
}

std::u16string TGameRoomInterf::GameText(std::u16string_view key, int gender) {
  if (TLang* lang = Lang())
    return lang->Get(key, gender, false);
  return Translate(std::u16string(key));
}

// The number only selects the plural form. Without a language object both gender and number are
// ignored and the key is simply translated.
std::u16string TGameRoomInterf::GameNumText(std::u16string_view key, int gender, int number) {
  if (TLang* lang = Lang())
    return lang->GetNum(key, gender, number);
  return Translate(std::u16string(key));
}

std::u16string TGameRoomInterf::GameNumFormat(std::u16string_view key, int number,
                                              const std::u16string& arg) {
  // Only arg is put into the text. The number picks the wording, so a number that should be shown
  // has to be part of arg.
  return FormatText(GameNumText(key, 0, number), {Variant(arg)});
}

std::u16string TGameRoomInterf::GameFormat(std::u16string_view key, int gender,
                                           const std::u16string& arg) {
  return FormatText(GameText(key, gender), {Variant(arg)});
}

std::u16string TGameRoomInterf::Translit(const std::u16string& text) {
  if (TLang* lang = Lang())
    return lang->Translit(text);
  return text;
}

bool TGameRoomInterf::MainGameIsFee() {
  TMainInterf* main = RoomsMainWindow();
  return main != nullptr && main->GameFee() > 0;
}

bool TGameRoomInterf::MainBetAllowed() {
  TMainInterf* main = RoomsMainWindow();
  return main != nullptr && main->BetsAllowed();
}

void TGameRoomInterf::PlaySound(std::u16string_view name) {
  PlayMainSound(name);
}

// The speech delay is not used, and the announcement never asks to interrupt.
void TGameRoomInterf::Announce(const std::u16string& text, int displayMs, int /*speechDelayMs*/) {
  Announcement(text, displayMs, false);
}

void TGameRoomInterf::Beep() {
  TChatRoomInterf::Beep();
}

TControl* TGameRoomInterf::ShownActionButton() {
  return ActionText().empty() ? nullptr : fActionControl.get();
}

void TGameRoomInterf::StartInterfaceAnimations() {
  // The qualifier is needed because this override hides the base's function of the same name.
  TGuiInterf::StartInterfaceAnimations(*this);
}

bool TGameRoomInterf::IsRoomManager(uint32_t aUserID) {
  TGameRoomConfig* game = Game();
  // A manager of 0 means none, so a user ID of 0 never counts as the manager.
  return game != nullptr && game->Manager() != 0 && game->Manager() == aUserID;
}

bool TGameRoomInterf::CanPlay(uint32_t aUserID, bool aResourcesOnly) {
  TGameRoomConfig* game = Game();
  TUser* user = UserByID(aUserID);
  return game != nullptr && user != nullptr && game->canPlay(*user, aResourcesOnly);
}

void TGameRoomInterf::ToggleViewerOnly(uint32_t aUserID) {
  if (TUser* user = UserByID(aUserID))
    TogglePlayer(*user);
}

bool TGameRoomInterf::GameStartedWithOwnPlayer() {
  TGameRoomConfig* game = Game();
  return game != nullptr && game->IsStartDone() && game->myPlayer() != nullptr;
}

// A missing user, section or param all count as chat off.
bool TGameRoomInterf::MyChatOn() const {
  TConfigSection* section = fUser != nullptr ? fUser->PublicSection() : nullptr;
  TConfigParam* chat = section != nullptr ? section->Find(u"chat") : nullptr;
  return chat != nullptr && chat->GetValue().AsBoolean();
}

bool TGameRoomInterf::GameShowing() const {
  TGameRoomForm* form = GameForm();
  // Whether the window is up, as its controls see it: the form's own showing flag is the main
  // window's alone, and a room's stays false, which kept the start button from ever taking the
  // focus (a reader heard nothing of what "Select all users" or "Add a bot" did).
  const auto* window = static_cast<const platform::ui::Control*>(form);
  // The null test must stay first: the cast above passes a null form through, and the later
  // operands dereference it.
  return form != nullptr && window->Showing() && form->MainPanel().Visible();
}

std::u16string TGameRoomInterf::FormatText(const std::u16string& format,
                                           std::vector<Variant> args) {
  VarArray values;
  values.Items = std::move(args);
  try {
    return FormatValues(format, values);
  } catch (const std::exception&) {
    // A language text whose placeholders do not fit its values is shown as it is.
    return format;
  }
}

} // namespace qev::client
