// The game window's turns: the turn timer and its time-out text, rushing a sleeping player, the
// bot timer and its replies, draw offers, the guards around the local user's moves and the close
// query.
#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/audio_manager.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/shell/glob.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace qev::client {

namespace {

// A sleeper is woken by a rush at this volume: loud enough to notice, not a fright.
constexpr double WakeVolume = 0.1;
// The time-out announcement stays in the status bar and is spoken after 800 ms.
constexpr int32_t TimeoutAnnouncement = 800 << 16;
constexpr int32_t NoNetAnnouncementMs = 3000;
// The warning that a close gives the game up shows this long, and a close within it gives up:
// the warning's own speech takes a few seconds, and the user answers after it.
constexpr int32_t GiveUpWarningMs = 10000;
// How long the main window shows the outcome to the player who gave up.
constexpr int32_t OwnGiveUpAnnouncementMs = 10000;
// A draw is offered once in this span from the menu.
constexpr std::chrono::seconds DrawOfferInterval{3};
// A hurry count below this means the player has been rushed before.
constexpr uint32_t FullHurries = 5;

// A player whose turn never needs waiting for.
bool OutOfTurn(const TPlayer& player) {
  return player.isSuspend() || player.isLoser() || player.isWinner();
}

bool InPlay(const TPlayer* player) {
  return player != nullptr && !OutOfTurn(*player);
}

int64_t CustomInt(const TGameRoomConfig& game, std::u16string_view name) {
  const TConfigParam* param = FindSeatParam(game.Find(u"c__"), name);
  return param != nullptr ? param->GetValue().AsInt64() : 0;
}

} // namespace

// --- The turn timer ------------------------------------------------------------------------------

uint32_t TGameRoomInterf::TimeoutSeconds() {
  const uint32_t standard = DefaultTurnTimeoutMs / 1000;
  THtScriptParser* program = Scripter();
  if (program == nullptr || program->FindFunction(u"___get_timeout_num") == nullptr)
    return standard;
  try {
    const int64_t seconds =
        program->RunFunction(u"___get_timeout_num", {Variant(static_cast<int32_t>(standard))})
            .AsInt64();
    return static_cast<uint32_t>(
        std::clamp<int64_t>(seconds, 0, std::numeric_limits<uint32_t>::max()));
  } catch (const std::exception& error) {
    ReportScriptError(u"timeout", common::Utf8ToUtf16(error.what()));
    return standard;
  }
}

bool TGameRoomInterf::TimeoutApplies(TPlayer& player, bool& hasQuery) {
  THtScriptParser* program = Scripter();
  hasQuery = program != nullptr && program->FindFunction(u"___get_timeout_bool") != nullptr;
  if (!hasQuery)
    return true;
  try {
    return program->RunFunction(u"___get_timeout_bool", {ObjectToVar(&player)}).AsBoolean();
  } catch (const std::exception& error) {
    ReportScriptError(u"timeout", common::Utf8ToUtf16(error.what()));
    return false;
  }
}

bool TGameRoomInterf::ActionIsRush() const {
  const std::u16string action = ActionText();
  return !action.empty() && (action == const_cast<TGameRoomInterf*>(this)->Translate(u"hurry") ||
                             action == const_cast<TGameRoomInterf*>(this)->Translate(u"defeat"));
}

void TGameRoomInterf::DropRush() {
  if (!ActionIsRush())
    return;
  ClearAction();
  UpdateGameStatus(0);
}

void TGameRoomInterf::StartTurnTimer(uint32_t elapsed, bool announce) {
  if (fTurnTimer)
    fTurnTimer->Stop();
  fTimedOut = false;
  TGameRoomConfig* game = Game();
  if (game == nullptr || !game->IsStartDone() || !InPlay(game->myPlayer()))
    return;
  uint32_t limit = TimeoutSeconds();
  // An absent opponent is waited for the standard time whatever the game's own time-out says.
  for (const auto& player : game->Players()) {
    if (player->isMe() || OutOfTurn(*player) || player->isPresent())
      continue;
    bool hasQuery = false;
    if (TimeoutApplies(*player, hasQuery)) {
      limit = DefaultTurnTimeoutMs / 1000;
      break;
    }
  }
  if (limit == 0) {
    DropRush();
    return;
  }
  if (elapsed >= limit) {
    TurnTimeout();
    return;
  }
  if (fTurnTimer) {
    fTurnTimer->SetInterval(static_cast<int>((limit - elapsed) * 1000));
    fTurnTimer->Start();
  }
  if (announce)
    DropRush();
}

std::u16string TGameRoomInterf::TimeoutText(bool mode, bool& defeat) {
  defeat = false;
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  if (game == nullptr || (mode && !game->isStarted()) || !InPlay(me))
    return {};
  std::vector<TPlayer*> sleepers;
  THtScriptParser* program = Scripter();
  if (program != nullptr && program->FindFunction(u"___get_timeout_bool") != nullptr) {
    for (const auto& player : game->Players()) {
      if (player->isMe() || player->isBot() || OutOfTurn(*player))
        continue;
      bool hasQuery = false;
      if (TimeoutApplies(*player, hasQuery))
        sleepers.push_back(player.get());
    }
  } else if (const int64_t active = CustomInt(*game, u"activeplayer"); active > 0) {
    TPlayer* player = game->PlayerByRealIndex(static_cast<int>(active - 1));
    if (player != nullptr && !player->isMe() && !player->isBot() && !OutOfTurn(*player))
      sleepers.push_back(player);
  }
  bool absent = false;
  for (const auto& player : game->Players())
    if (!player->isMe() && !OutOfTurn(*player) && !player->isPresent())
      absent = true;
  if (!mode) {
    // A refresh names the sleepers only once their time is up.
    const int64_t limit = absent ? DefaultTurnTimeoutMs / 1000 : TimeoutSeconds();
    if (limit <= 0 || CustomInt(*game, u"timeout") < limit || !game->isStarted())
      sleepers.clear();
  }
  if (absent)
    std::erase_if(sleepers, [](const TPlayer* player) { return player->isPresent(); });
  if (sleepers.empty())
    return {};
  std::u16string names;
  bool again = true;
  defeat = true;
  for (TPlayer* player : sleepers) {
    if (!names.empty())
      names += u", ";
    names += player->Name();
    again = again && player->hurryCount() < FullHurries;
    defeat = defeat && player->hurryCount() <= 1;
  }
  const int form = sleepers.size() == 1 ? sleepers.front()->gender() : 3;
  const std::u16string_view key = defeat  ? u"user_timeout_anyway"
                                  : again ? u"user_timeout_again"
                                          : u"user_timeout";
  return GameFormat(key, form, names);
}

void TGameRoomInterf::TurnTimeout() {
  if (fTurnTimer)
    fTurnTimer->Stop();
  fTimedOut = false;
  bool defeat = false;
  const std::u16string text = TimeoutText(true, defeat);
  if (text.empty()) {
    DropRush();
    return;
  }
  fTimedOut = true;
  if (defeat || ActionText() != Translate(u"hurry")) {
    PlaySound(u"games/timeout.ogg");
    Announcement(text, TimeoutAnnouncement, false);
  } else {
    UpdateGameStatus(0);
  }
  SetAction(defeat ? u"defeat" : u"hurry");
  SetActionHandler([this] { Rush(); });
}

void TGameRoomInterf::Rush() {
  bool statusDue = false;
  if (ActionIsRush()) {
    ClearAction();
    statusDue = true;
  }
  TGameRoomConfig* game = Game();
  if (game != nullptr && InPlay(game->myPlayer()) &&
      ControlSendRequest(u"wake", {}, nullptr, false)) {
    fTimedOut = false;
    if (TMainInterf* main = RoomsMainWindow())
      if (TSoundRef sound = main->Audio().Sounds(u"games/wake.ogg"))
        sound->Play(true, WakeVolume);
    UpdateGameStatus(0);
    statusDue = false;
  }
  if (statusDue)
    UpdateGameStatus(0);
  setFocus();
}

// --- Bots ----------------------------------------------------------------------------------------

bool TGameRoomInterf::BotTimerRuleHolds() const {
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  return game != nullptr && control != nullptr && game->myPlayer() != nullptr &&
         control->botWorkMode() != bwmNone && control->BotScript() && game->isStarted();
}

void TGameRoomInterf::ApplyBotTimerRule() {
  if (!fBotTimer)
    return;
  if (BotTimerRuleHolds())
    fBotTimer->Start();
  else
    fBotTimer->Stop();
}

void TGameRoomInterf::BotTimerTick() {
  if (!fBotTimer)
    return;
  if (!BotTimerRuleHolds()) {
    fBotTimer->Stop();
    return;
  }
  std::weak_ptr<bool> alive = fGameAlive;
  auto reply = [this, alive](const TRoomReply& answer) {
    if (!alive.expired() && *alive.lock())
      BotReply(answer.Data);
  };
  if (Served()) {
    // A bot's move waits for the animations of the last one: its changes would cut them short.
    if (const auto* manager = dynamic_cast<const TAnimationManager*>(AnimationManager());
        manager != nullptr && manager->isStart())
      return;
    fBotTimer->Stop();
    ControlSendRequest(u"bot", {}, reply, false);
    return;
  }
  if (ControlSendRequest(u"bot", {}, reply, false))
    fBotTimer->Stop();
  else
    fBotTimer->Start();
}

void TGameRoomInterf::BotReply(const std::u16string& reply) {
  if (!fBotTimer)
    return;
  if (reply == u"error_server_removed") {
    fBotTimer->Stop();
    return;
  }
  if (reply == u"err:efsm" || reply == u"ok") {
    ApplyBotTimerRule();
    return;
  }
  if (reply.starts_with(u"err:")) {
    ReportScriptError(u"bot", reply.substr(4));
    return;
  }
  if (reply == u"off")
    if (TGameRoomCtrl* control = GameControl())
      control->setBotWorkMode(bwmNone);
  fBotTimer->Stop();
}

// --- Draw offers ---------------------------------------------------------------------------------

void TGameRoomInterf::OfferDraw(TObject* sender) {
  if (!fConnected)
    return;
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (sender != nullptr && now - fLastRequest <= DrawOfferInterval)
    return;
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  if (me == nullptr || !me->inPlay())
    return;
  if (!ControlSendRequest(u"draw", {}, nullptr, false))
    return;
  fLastRequest = now;
  if (Served())
    return;
  if (TConfigParam* draw = FindSeatParam(me->PublicSection(), u"draw")) {
    TChangeModeScope trusted(*game, ChangeModeTrusted);
    draw->Inc(1);
  }
}

void TGameRoomInterf::ShowDrawAcceptance(bool offered) {
  // The action shows the text as the action button translates it.
  const std::u16string text = Translate(u"i_accept_it");
  if (offered) {
    SetAction(u"i_accept_it");
    SetActionHandler([this] { OfferDraw(nullptr); });
    fTimedOut = false;
    return;
  }
  if (!text.empty() && ActionText() == text)
    ClearAction();
}

void TGameRoomInterf::UpdateDrawItem() {
  if (fDrawItem == nullptr)
    return;
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  const bool usable =
      game != nullptr && game->isStarted() && me != nullptr && me->inPlay() && !me->draw();
  fDrawItem->SetEnabled(usable);
  fDrawItem->SetVisible(usable);
}

// --- The local user's moves ----------------------------------------------------------------------

bool TGameRoomInterf::synchPrepare(bool resetchangeflag) {
  if (!fConnected) {
    PlayError();
    Announcement(u"error_no_net", NoNetAnnouncementMs, false);
    return false;
  }
  const bool result = TChatRoomInterf::synchPrepare(resetchangeflag);
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  if (!result || game == nullptr || !game->IsStartDone() || control == nullptr ||
      control->botWorkMode() == bwmWhenActivated)
    return result;
  try {
    if (TPlayer* me = game->myPlayer())
      if (TConfigParam* active = FindSeatParam(game->Find(u"c__"), u"activeplayer")) {
        TChangeModeScope trusted(*game, ChangeModeTrusted);
        active->SetValue(Variant(static_cast<int32_t>(me->realIndex() + 1)));
      }
  } catch (const std::exception&) {
    if (game->Updating())
      game->SetUpdating(false);
    return false;
  }
  return result;
}

bool TGameRoomInterf::synchDone(bool synchd) {
  bool result = TChatRoomInterf::synchDone(synchd);
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return result;
  const bool running = game->IsStartDone() || game->isOver();
  if (result && synchd && game->IsStartDone() && !game->isOver() && !Served()) {
    if (TPlayer* me = game->myPlayer()) {
      if (TConfigParam* timeout = FindSeatParam(game->Find(u"c__"), u"timeout")) {
        TChangeModeScope trusted(*game, ChangeModeTrusted);
        timeout->SetValue(Variant(int32_t{0}));
      }
      if (fTurnExists) {
        bool allowed = false;
        try {
          TScriptFunc* func = game->onPlayerTurn.Func();
          allowed = func == nullptr || func->Owner == nullptr ||
                    func->Owner->RunFunction(*func, {ObjectToVar(me)}).AsBoolean();
        } catch (const std::exception& error) {
          ReportScriptError(u"turn", common::Utf8ToUtf16(error.what()));
        }
        if (!allowed) {
          synchCancel(false);
          result = false;
        }
      } else {
        game->doStatusChanged();
      }
    }
  }
  if (result && synchd && running && !Offline())
    UpdateGameStatus(0);
  return result;
}

// --- Closing -------------------------------------------------------------------------------------

void TGameRoomInterf::GameCloseQuery(bool& canClose) {
  canClose = true;
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  if (Library().Closing || Form() == nullptr || me == nullptr || !me->inPlay() ||
      !game->isStarted() || Offline() || BeSureToClose())
    return;
  // The second close counts while a user who heard the warning out may still be answering it;
  // a status or a message shown meanwhile does not make him start over.
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (fGiveUpWarnedAt && now - *fGiveUpWarnedAt < std::chrono::milliseconds(GiveUpWarningMs)) {
    // The main window tells the outcome: this one goes before the game's end could reach it,
    // and what it said as it went would be said where the reader no longer is. The main window
    // says it once it has the user back, after the close.
    if (fUser != nullptr)
      TCustomInterf::Ui().Queue([text = OwnGiveUpText(*game, *me)] {
        if (TMainInterf* main = RoomsMainWindow())
          main->Announcement(text, OwnGiveUpAnnouncementMs, false);
      });
    return;
  }
  fGiveUpWarnedAt = now;
  Announcement(u"click_again_to_giveup_and_getout", GiveUpWarningMs, false);
  canClose = false;
}

} // namespace qev::client
