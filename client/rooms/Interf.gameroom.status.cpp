// The game window's game state: the start push and the start of a game, the room that finished
// loading, synchronisations and the end of a game with its sound, the spoken status (only what
// changed), the window's subtitle, caption and description, and the connection.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/flexbox.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Interf.gameroom.speech.h"
#include "client/rooms/gameroom.h"
#include "client/services/lang.h"
#include "client/shell/dialog.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>

namespace qev::client {

namespace {

std::u16string StatusNumberText(int64_t value) {
  return common::Utf8ToUtf16(std::to_string(value));
}

// The status of a game entered while it runs stays in the status bar and is spoken after 2 s.
constexpr int32_t EnteredStatusAnnouncement = 2000 << 16;
// The status after the start push is spoken after this delay (the start sound comes first).
constexpr int StartStatusDelayMs = 1500;
// A viewer's room goes back to waiting this long after a game ends.
constexpr int ViewerResetDelayMs = 3000;
// A part of the status that changed is shown this briefly before the whole status comes back.
constexpr int32_t ChangedPartMs = 100;

TConfigParam* CustomParam(const TGameRoomConfig& game, std::u16string_view name) {
  return FindSeatParam(game.Find(u"c__"), name);
}

TConfigParam* BaseParam(const TGameRoomConfig& game, std::u16string_view name) {
  return FindSeatParam(game.Find(u"i__"), name);
}

bool Listed(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Runs a hook between a change mode and the mode 0 the window works in otherwise, also when the
// hook throws.
class TLocalModeAfter {
public:
  TLocalModeAfter(TCustomRoomConfig& room, uint8_t mode) : fRoom(room) {
    fRoom.SetChangeMode(mode);
  }
  ~TLocalModeAfter() { fRoom.SetChangeMode(ChangeModeLocal); }
  TLocalModeAfter(const TLocalModeAfter&) = delete;
  TLocalModeAfter& operator=(const TLocalModeAfter&) = delete;

private:
  TCustomRoomConfig& fRoom;
};

} // namespace

// --- What of a new status is spoken ------------------------------------------------------------

TStatusSpeech PlanStatusSpeech(std::u16string_view text, std::u16string_view current,
                               std::u16string_view returnTo, bool timedShowing, bool speechBusy,
                               int delay) {
  TStatusSpeech plan;
  if (delay < 1000 && timedShowing) {
    // The grave accent marks a text that a timed announcement returns to.
    const bool same = returnTo == text || (returnTo.size() == text.size() + 1 &&
                                           returnTo.front() == u'`' && returnTo.substr(1) == text);
    plan.Kind = same ? TStatusSpeech::Nothing : TStatusSpeech::EndTimed;
    return plan;
  }
  if (timedShowing) {
    // The bar shows a timed announcement (a friend's message, say), not a status: what changed is
    // weighed against the status the bar goes back to. Against the announcement nothing would be
    // shared, and the whole text, delayed, would wait behind it, where the next announcement
    // cuts it off unheard.
    if (returnTo.starts_with(u'`'))
      returnTo.remove_prefix(1);
    current = returnTo;
  }
  if (text.empty() || current.find(text) != std::u16string_view::npos ||
      returnTo.find(text) != std::u16string_view::npos)
    return plan;
  if (text.starts_with(current)) {
    std::u16string rest = ReplaceAll(text, current, u"");
    if (rest.empty()) {
      plan.Kind = TStatusSpeech::Nothing;
      return plan;
    }
    plan.Kind = speechBusy ? TStatusSpeech::Whole : TStatusSpeech::Part;
    if (!speechBusy)
      plan.Spoken = std::move(rest);
    return plan;
  }
  const int k = SentencePrefixLength(text, current, false);
  if (k <= 0 || speechBusy) {
    plan.Kind = TStatusSpeech::Whole;
    return plan;
  }
  plan.Kind = TStatusSpeech::Part;
  plan.Spoken = TrimStr(text.substr(std::min(text.size(), static_cast<size_t>(k - 1))));
  return plan;
}

// --- Whether the game shows ----------------------------------------------------------------------

bool TGameRoomInterf::isGameActive() const {
  TGameRoomConfig* game = Game();
  TGameRoomForm* form = GameForm();
  return !Muted() && fRoomState == rsDone && form != nullptr && form->MainPanel().Visible() &&
         game != nullptr && (game->isStarted() || game->isOver());
}

// --- The start of a game
// ---------------------------------------------------------------------------

void TGameRoomInterf::ApplyStartTexts(const std::u16string& aConf, const std::u16string& aPrivate,
                                      bool applyPrivateNow) {
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  try {
    TLocalModeAfter trusted(*game, ChangeModeTrusted);
    TBatchScope batch(*game);
    if (MeaningfulTerm(aPrivate))
      fPlayerPrivateConf = aPrivate;
    else
      fPlayerPrivateConf.clear();
    if (aConf != u"*")
      game->Unserialize(aConf, false);
    if (applyPrivateNow)
      ApplyPlayerPrivateConf(true);
    batch.End();
  } catch (const std::exception& error) {
    WriteLog(fInterfIDStr + u": the game's start could not be applied: " +
             common::Utf8ToUtf16(error.what()));
  }
  game->resetChanged();
}

void TGameRoomInterf::GameStarted(const std::u16string& aConf, const std::u16string& aPrivate) {
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  if (game == nullptr || control == nullptr)
    return;
  fSeenSuspended = nullptr;
  PlaySound(u"games/start.ogg");
  if (fIsManager)
    game->Save();
  for (TMenuItem* item : {fUpdateItem, fGameItem, fChatItem})
    if (item != nullptr)
      item->SetEnabled(true);
  if (Offline()) {
    if (fIsManager) {
      doneExData();
      updateExData(true);
      UpdateGameMenus();
      ScheduleReady();
      DeferAlive([this] { TGuiInterf::StartInterfaceAnimations(*this); });
    } else {
      ApplyStartTexts(aConf, aPrivate, true);
    }
  } else {
    const TConfigParam* timeout = CustomParam(*game, u"timeout");
    const Variant timeoutBefore = timeout != nullptr ? timeout->GetValue() : Variant();
    ++fStartsApplied;
    Hide();
    Clear();
    doneExData();
    updateExData(false);
    if (!Served()) {
      if (onDone.Assigned())
        onDone.AsNotifyEvent(*this);
      if (control->onStart.Assigned())
        control->onStart.AsNotifyEvent(*control);
    }
    ApplyStartTexts(aConf, aPrivate, false);
    if (fStartExists && OnStart.Assigned())
      OnStart.AsNotifyEvent(*this);
    game->SetIsStartDone(true);
    if (MeaningfulTerm(fPlayerPrivateConf)) {
      TLocalModeAfter trusted(*game, ChangeModeTrusted);
      TBatchScope batch(*game);
      ApplyPlayerPrivateConf(true);
      batch.End();
      game->resetChanged();
    }
    game->FireDeferredChanges();
    if (!Served() || fDev) {
      updateExData(true);
      if (Served())
        updateExPanels();
    }
    timeout = CustomParam(*game, u"timeout");
    if (timeout != nullptr && timeout->SameValue(timeout->GetValue(), timeoutBefore))
      StartTurnTimer(static_cast<uint32_t>(timeout->GetValue().AsInt64()), true);
    UpdateGameMenus();
    ScheduleReady();
  }
  if (fDev)
    LogGameStart();
  titleUpdate();
  updateExPanels();
  UpdateGameStatus(StartStatusDelayMs);
  if (fBotTimer && game->myPlayer() != nullptr && control->botWorkMode() != bwmNone &&
      control->BotScript())
    fBotTimer->Start();
  if (game->myPlayer() != nullptr)
    ClearAction();
  game->doStatusChanged();
}

void TGameRoomInterf::LogGameStart() {
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  if (game == nullptr || control == nullptr)
    return;
  control->SetLogging(true);
  control->Log(u"sc " + StatusNumberText(game->countPlayers()) + u" " +
               game->Serialize(false, false, true, false, false));
  for (const auto& player : game->Players()) {
    if (player->PrivateSection() == nullptr)
      continue;
    const std::u16string text = player->PrivateSection()->SerializeErlang(false, false, true);
    if (!text.empty())
      control->Log(u"sp " + StatusNumberText(player->realIndex()) + u" " + text);
  }
}

void TGameRoomInterf::OfflineSynchronized() {
  if (onSynchronized.Assigned())
    onSynchronized.AsNotifyEvent(*this);
}

void TGameRoomInterf::QueueGameStart() {
  DeferAlive([this] { StartedSwitchedOn(); });
}

void TGameRoomInterf::StartedSwitchedOn() {
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  if (game == nullptr || control == nullptr)
    return;
  if (fRoomState == rsDone) {
    control->ClearResults();
    if (fCandidates != nullptr) {
      Hide();
      Clear();
      if (TFlexBox* box = FlexBox()) {
        box->SetFlexDirection(TFlexDirection::Row);
        box->SetFlexGrow(1);
        box->SetJustifyContent(TJustify::Center);
        box->SetAlignContent(TAlign::Center);
      }
      titleUpdate();
      SetStatusText(Description());
      if (!fDev) {
        if (Served() && onDone.Assigned())
          onDone.AsNotifyEvent(*this);
        if (fStartExists && OnStart.Assigned())
          OnStart.AsNotifyEvent(*this);
        if (game->myPlayer() != nullptr)
          ApplyPlayerPrivateConf(true);
        game->FireDeferredChanges();
        if (Served() && !Offline())
          ScheduleReady();
      } else if (onDone.Assigned()) {
        onDone.AsNotifyEvent(*this);
      }
    }
  }
  // The view comes with the game unnamed: the start's own status, told at the same moment, is
  // what the player hears. The view's name alone said nothing but "Game", and covered the status
  // of a step that came with the start.
  if (TGameRoomForm* form = GameForm();
      form != nullptr && (!form->MainPanel().Visible() || fWaitsInGameView))
    ShowGameView(false);
  if (fBotTimer) {
    if (game->myPlayer() != nullptr && control->botWorkMode() != bwmNone && control->BotScript())
      fBotTimer->Start();
    else
      fBotTimer->Stop();
  }
}

// --- The room that finished loading ------------------------------------------------------------

void TGameRoomInterf::Done() {
  TGameRoomConfig* game = Game();
  if (fRoomState != rsDone && game != nullptr && fControl)
    DoneOnce(*game);
  DeferAlive([this] { TGuiInterf::StartInterfaceAnimations(*this); });
  if (game != nullptr && game->isStarted())
    game->doStatusChanged();
}

void TGameRoomInterf::DoneOnce(TGameRoomConfig& game) {
  EnterDoneState();
  const bool started = game.isStarted();
  if (!started && !Served() && fIsManager && Scripter() != nullptr)
    TakeNamesFromProgram();
  SetStatusText(Description());
  DoneSubtitle();
  {
    // Entering a running game replays its state: none of it is news to be heard.
    const bool wasActive = Audio().fActive;
    Audio().fActive = false;
    struct TRestore {
      TAudioManager& audio;
      bool active;
      ~TRestore() { audio.fActive = active; }
    } restore{Audio(), wasActive};
    if (started)
      DoneStarted(game);
    else
      DoneWaiting();
    TGameRoomCtrl* control = GameControl();
    if (fCandidates != nullptr && fStartButton != nullptr && control != nullptr &&
        control->BotScript() && (fDev || Offline()))
      if (TMirelForm* form = Form())
        form->SetFirstControl(fStartButton);
    titleUpdate();
    ScheduleReady();
    if (fGameItem != nullptr && fGameItem->Visible())
      if (TGameRoomForm* form = GameForm())
        form->MainPanel().SetVisible(false);
    if (started)
      DeferAlive([this] { RealignSilently(); });
  }
  UpdateChatMenuItem(true);
  UpdateManageMenu();
  UpdateInvisible(false);
  // The chat is where a guest who comes in waits: the reader names the window as it comes up,
  // and the view's own name said before it would be heard ahead of the room's.
  if (!fIsManager && !game.isStarted() && !Offline() && MyChatOn())
    ShowChatView(false);
  else
    UpdateStartButton();
  fCommonConf.clear();
  fPrivateConf.clear();
  fPlayerPrivateConf.clear();
  if (TShellSession* session = Session())
    session->QueueUpdatePresence();
}

void TGameRoomInterf::DoneStarted(TGameRoomConfig& game) {
  if (fUpdateItem != nullptr)
    fUpdateItem->SetEnabled(true);
  CreateChatPanel();
  TGameRoomForm* form = GameForm();
  const bool chatShowing = form != nullptr && form->chatPanel().Visible();
  if (fGameItem == nullptr || chatShowing) {
    if (fChatItem != nullptr)
      fChatItem->SetVisible(false);
  } else {
    fGameItem->SetVisible(false);
  }
  {
    TLocalModeAfter trusted(game, ChangeModeTrusted);
    game.SetIsStartDone(true);
    if (!fRestored) {
      doneExData();
      updateExData(false);
    }
    if (onDone.Assigned())
      onDone.AsNotifyEvent(*this);
    // A game restored from its save was started before it was saved: the serving side's start
    // would deal it again and lose the saved game.
    if (TGameRoomCtrl* control = GameControl();
        Served() && !fRestored && control && control->onStart.Assigned())
      control->onStart.AsNotifyEvent(*control);
    Realign();
    if (fStartExists && OnStart.Assigned())
      OnStart.AsNotifyEvent(*this);
    ApplyPlayerPrivateConf(true);
    game.FireDeferredChanges();
    updateExData(false);
    updateExPanels();
  }
  UpdateGameMenus();
  const std::u16string status = getGameStatusStr(-1);
  if (!status.empty()) {
    Announcement(status, EnteredStatusAnnouncement, false);
    AddStatusHistory(status);
  }
  const TConfigParam* timeout = CustomParam(game, u"timeout");
  StartTurnTimer(timeout != nullptr ? static_cast<uint32_t>(timeout->GetValue().AsInt64()) : 0,
                 true);
  game.resetChanged();
}

void TGameRoomInterf::DoneWaiting() {
  if (fUpdateItem != nullptr)
    fUpdateItem->SetEnabled(false);
  CreateChatPanel();
  if (fIsManager) {
    if (fGameItem != nullptr)
      fGameItem->SetVisible(false);
    BuildCandidates();
  } else if (onDone.Assigned()) {
    onDone.AsNotifyEvent(*this);
  }
}

// --- Synchronisations and the end of a game ----------------------------------------------------

void TGameRoomInterf::roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                                      const std::u16string& aConf,
                                      const std::u16string& aUserPrivate,
                                      const std::u16string& aPlayerPrivate, bool /*aInternal*/) {
  TGameRoomConfig* game = Game();
  TGameRoomCtrl* control = GameControl();
  if (game == nullptr || control == nullptr)
    return;
  const std::string digits = common::Utf16ToUtf8(aID);
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      id < CustomStepId(*game)) {
    WriteLog(u"Error game synchronize: " + aID + u"/" + aSender + u"/" + aConf + u"/" +
             aUserPrivate + u"/" + aPlayerPrivate);
    return;
  }
  if (Served() && fBotTimer)
    fBotTimer->Stop();
  if (!fIsManager && !game->IsStartDone())
    ResetRoom();
  const bool wasPlaying = fRoom->Mode() == rmPlaying;
  TUser* sender = nullptr;
  bool wasDone = false;
  uint8_t mode = ChangeModeTrusted;
  if (aSender != u"*") {
    sender = fControl->findUserByName(aSender);
    if (sender == nullptr) {
      WriteLog(u"Error game synchronize (user not found: " + aSender + u")");
      return;
    }
    wasDone = UserFinished(*sender);
    mode = fDev ? ChangeModeTrusted : ChangeModeRequest;
  }
  try {
    TLocalModeAfter changing(*game, mode);
    game->SetChangingUser(sender);
    game->resetAllowed();
    TBatchScope batch(*game);
    if (MeaningfulTerm(aPlayerPrivate))
      fPlayerPrivateConf = aPlayerPrivate;
    if (aConf != u"*")
      game->Unserialize(aConf, false);
    if (MeaningfulTerm(aUserPrivate))
      ApplyPrivate(aUserPrivate);
    ApplyPlayerPrivateConf(true);
    batch.End();
    EndPanelBatch();
  } catch (const std::exception& failure) {
    WriteLog(u"Error game synchronize: " + common::Utf8ToUtf16(failure.what()));
  }
  game->SetChangingUser(fUser);
  if (!fIsManager && wasPlaying && fRoom->Mode() == rmWaiting && !game->isStarted())
    NextGamePrepared();
  if (sender != nullptr && !wasDone && UserFinished(*sender))
    fControl->userDone(*sender);
  if (aSender == u"*") {
    if (!Served() && control->onSynchronized.Assigned()) {
      statusExDataReset();
      TLocalModeAfter trusted(*game, ChangeModeTrusted);
      TBatchScope batch(*game);
      control->onSynchronized.AsNotifyEvent(*control);
      batch.End();
    }
    if (onSynchronized.Assigned())
      onSynchronized.AsNotifyEvent(*this);
    if (!game->IsStartDone() && !game->isStarted())
      return;
    const bool offered = game->IsStartDone() && !game->isStarted() && GameOver(*game, *control);
    RefreshStatusAfterStep(*game);
    // The result is told before the button that offers the next game takes the focus: the
    // reader says the focus at once, and the result would come after it.
    if (offered)
      FocusAction();
  }
  FollowStep(*game);
}

bool TGameRoomInterf::GameOver(TGameRoomConfig& game, TGameRoomCtrl& control) {
  for (TMenuItem* item : {fUpdateItem, fDrawItem})
    if (item != nullptr)
      item->SetEnabled(false);
  if (fDrawItem != nullptr)
    fDrawItem->SetVisible(false);
  if (fCloseItem != nullptr)
    fCloseItem->SetCaption(Translate(u"close"));
  overExData();
  game.SetIsStartDone(false);
  if (OnOver.Assigned())
    OnOver.AsNotifyEvent(*this);
  PlaySound(GameOverSound(game, control));
  const int role = fUser != nullptr ? Role(*fUser) : 0;
  bool offered = false;
  if (fIsManager && role == 2 && fCandidates == nullptr)
    offered = OfferNextGame(game);
  else if (game.myPlayer() == nullptr && role > 0)
    QueueViewerReset();
  if (TConfigParam* status = CustomParam(game, u"status"))
    status->setChanged(true);
  fTimedOut = false;
  return offered;
}

bool TGameRoomInterf::OfferNextGame(TGameRoomConfig& game) {
  if (fUser == nullptr || fUser->Invisible())
    return false;
  SetAction(game.myPlayer() != nullptr ? u"play_again" : u"ready_to_play");
  SetActionHandler([this] { ReadyAction(); });
  return true;
}

std::u16string_view TGameRoomInterf::GameOverSound(TGameRoomConfig& game,
                                                   const TGameRoomCtrl& control) const {
  if (game.isAllDraw())
    return u"games/over.ogg";
  TPlayer* me = game.myPlayer();
  if (me == nullptr)
    return u"games/over.ogg";
  const auto mine = static_cast<uint32_t>(me->realIndex() + 1);
  if (Listed(control.WinningPlayers(), mine))
    return u"games/win.ogg";
  if (!control.LosingPlayers().empty() && !Listed(control.LosingPlayers(), mine))
    return u"games/win.ogg";
  if (!Listed(control.EliminatedPlayers(), mine))
    return u"games/loss.ogg";
  return u"games/over.ogg";
}

void TGameRoomInterf::QueueViewerReset() {
  if (!fResetTimer)
    fResetTimer = std::make_unique<TControlTimer>(TCustomInterf::Ui(), ViewerResetDelayMs, [this] {
      fResetTimer->Stop();
      ResetRoom();
    });
  fResetTimer->Restart();
}

void TGameRoomInterf::RefreshStatusAfterStep(TGameRoomConfig& game) {
  const TConfigParam* status = CustomParam(game, u"status");
  const TConfigParam* giveup = CustomParam(game, u"giveup");
  const bool due = (fDev && Served()) || status == nullptr || !status->isStepSynch() ||
                   status->Changed() || (giveup != nullptr && giveup->Changed()) ||
                   !game.isStarted();
  if (due)
    UpdateGameStatus(0);
  game.doStatusChanged();
}

void TGameRoomInterf::FollowStep(TGameRoomConfig& game) {
  ApplyBotTimerRule();
  const TConfigParam* timeout = CustomParam(game, u"timeout");
  const TConfigParam* active = CustomParam(game, u"activeplayer");
  const TConfigParam* status = CustomParam(game, u"status");
  if (timeout != nullptr && !timeout->Changed())
    StartTurnTimer(static_cast<uint32_t>(timeout->GetValue().AsInt64()),
                   (active != nullptr && active->Changed()) ||
                       (status != nullptr && status->Changed()));
  game.resetChanged();
}

// --- The spoken status
// -----------------------------------------------------------------------------

std::u16string TGameRoomInterf::getGameStatusStr(int64_t s) {
  TGameRoomConfig* game = Game();
  THtScriptParser* program = Scripter();
  if (game == nullptr || program == nullptr || !GetinterfInitialized() || !fStatusStrExists ||
      program->FindFunction(u"___get_status_str_interface") == nullptr)
    return {};
  auto part = [&](int64_t status, bool main) {
    return TrimStr(Translate(
        program->RunFunction(u"___get_status_str_interface", {Variant(status), Variant(main)})
            .AsString()));
  };
  try {
    const int32_t n = game->statusNumBits();
    if (n <= 0 || n >= 64)
      return part(s, true);
    if (s == -1)
      s = game->Status();
    auto bits = static_cast<uint64_t>(s);
    std::vector<std::u16string> parts;
    for (int i = 0; i < 64 / n; ++i) {
      parts.push_back(part(static_cast<int64_t>(bits & game->statusMask()), i == 0));
      bits >>= n;
    }
    std::u16string result;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (it->empty())
        continue;
      if (!result.empty())
        result += u' ';
      result += *it;
    }
    return result;
  } catch (const std::exception& error) {
    ReportScriptError(u"TGameRoomInterf.getGameStatusStr", common::Utf8ToUtf16(error.what()));
    return {};
  }
}

std::u16string TGameRoomInterf::GameStatusText() {
  bool defeat = false;
  std::u16string text = TimeoutText(fTimedOut, defeat);
  if (!text.empty())
    return text;
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return text;
  if (game->isAllDraw())
    return GameText(u"game_over_after_draw", 0);
  const bool over = game->isOver();
  const TConfigParam* giveupParam = CustomParam(*game, u"giveup");
  const int64_t giveup = giveupParam != nullptr ? giveupParam->GetValue().AsInt64() : 0;
  TPlayer* quitter = giveup > 0 ? game->PlayerByRealIndex(static_cast<int>(giveup - 1)) : nullptr;
  bool becameBot = false;
  std::u16string quit;
  if (quitter != nullptr) {
    const std::u16string_view key = quitter->hurryCount() == 0 ? u"user_defeat" : u"user_giveup";
    quit = GameFormat(key, quitter->gender(), quitter->Name());
    becameBot = !over && !quitter->isSuspend() && quitter->isBot();
    if (!becameBot)
      text = quit + u"! ";
  }
  if (!over || text.empty())
    text += getGameStatusStr(-1);
  if (becameBot)
    text += u" " + quit + u". " + GameText(u"user_became_bot", quitter->gender()) + u"!";
  // The program's status, which names the winner at an end it played, is not heard after a
  // give-up: whoever won by it is told here.
  if (over && quitter != nullptr)
    if (const std::u16string winners = GiveUpWinnersText(*game, *quitter); !winners.empty())
      text = TrimStr(text) + u" " + winners + u"!";
  if (over) {
    const std::u16string gameOver = GameText(u"game_over", 0) + u"!";
    text = text.empty() ? gameOver : TrimStr(text) + u" " + gameOver;
  }
  return TrimStr(text);
}

std::u16string TGameRoomInterf::GiveUpWinnersText(TGameRoomConfig& game, TPlayer& quitter) {
  // The players the game marked as winners; a game that marked none was won by those still in
  // it.
  std::vector<TPlayer*> winners;
  for (const auto& player : game.Players())
    if (player->isWinner())
      winners.push_back(player.get());
  if (winners.empty())
    for (const auto& player : game.Players())
      if (player.get() != &quitter && player->inPlay() && !player->Name().empty())
        winners.push_back(player.get());
  std::u16string names;
  for (TPlayer* player : winners) {
    if (player->isMe())
      return GameText(u"i_win", MyGender());
    names += (names.empty() ? u"" : u" " + Translate(u"and") + u" ") + player->Name();
  }
  return names.empty() ? names : FormatText(Translate(u"winning_player"), {Variant(names)});
}

std::u16string TGameRoomInterf::OwnGiveUpText(TGameRoomConfig& game, TPlayer& me) {
  const int form = MyGender() + 4;
  std::u16string text = GameFormat(u"user_giveup", form, DisplayName(*fUser));
  if (!text.empty())
    text = LangUpperCase(text.substr(0, 1)) + text.substr(1);
  text += u"!";
  // A game whose program has no give-up rule of its own ends there, the others winning; one
  // with its own rule is told by its program, which the leaver no longer hears.
  if (GiveUpHookExists())
    return text;
  if (const std::u16string winners = GiveUpWinnersText(game, me); !winners.empty())
    text += u" " + winners + u"!";
  return text + u" " + GameText(u"game_over", 0) + u"!";
}

void TGameRoomInterf::ShowGameStatus(const std::u16string& text) {
  SetStatusText(text);
  // A timed text that is showing (the candidate screen's, say) gives the bar back to what it
  // saved when it ends: that is now this status, not the one it replaced.
  if (fStatusSaved)
    SetPendingAnnouncement(text);
}

void TGameRoomInterf::UpdateGameStatus(int delay) {
  const std::u16string text = GameStatusText();
  TGuiInterf::StartInterfaceAnimations(*this);
  // The room's description, which the bar shows before the game's first status, is no status a
  // new one goes on from: weighed against it, a status that shares a few words with it would be
  // cut to what differs, or not said at all.
  std::u16string current = GetstatusBar();
  if (current == Description())
    current.clear();
  const std::u16string returnTo = fStatusSaved ? PendingAnnouncement() : std::u16string();
  const TSpeech* speech = ClientSpeech();
  const TStatusSpeech plan = PlanStatusSpeech(text, current, returnTo, fStatusSaved,
                                              speech != nullptr && speech->isTimerEnabled(), delay);
  if (plan.ToHistory())
    AddStatusHistory(text);
  switch (plan.Kind) {
  case TStatusSpeech::Nothing:
    return;
  case TStatusSpeech::Silent:
    ShowGameStatus(text);
    return;
  case TStatusSpeech::EndTimed:
    Announcement(text, 0, false);
    return;
  case TStatusSpeech::Whole:
    Announcement(text, delay * 65536, false);
    return;
  case TStatusSpeech::Part:
    ShowGameStatus(text);
    if (!plan.Spoken.empty())
      Announcement(plan.Spoken, ChangedPartMs, false);
    return;
  }
}

// --- Back to waiting
// ---------------------------------------------------------------------------------

void TGameRoomInterf::ResetRoom() {
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  if (fResetTimer)
    fResetTimer->Stop();
  StopAnimations();
  game->resetToDefaultValues();
  BuildMenus();
  // A chat already in sight stays where it is: the one in the game view too, where the player
  // who got ready waits with the focus in it.
  if (TGameRoomForm* form = GameForm(); MyChatOn() && ChatPanel() != nullptr && form != nullptr &&
                                        !form->chatPanel().Visible() && !ChatInSight())
    ShowChatView();
  if (fGameItem != nullptr) {
    fGameItem->SetEnabled(fIsManager);
    fGameItem->SetVisible(fIsManager);
  }
  if (fChatItem != nullptr)
    fChatItem->SetVisible(false);
  // A step may reset the room from inside a handler of the candidate list (a mark that made me
  // ready): the list goes after that handler has returned. The service sends the start's step
  // before the start itself, so a participant's start may come in between.
  DeferAlive([this, starts = fStartsApplied] {
    if (fStartsApplied == starts)
      Clear();
  });
  ClearStatusHistory();
}

// --- The service and the connection ------------------------------------------------------------

void TGameRoomInterf::Downtime(const std::u16string& aParam) {
  TChatRoomInterf::Downtime(aParam);
  ClearAction();
  TGameRoomConfig* game = Game();
  if (game != nullptr && (game->isStarted() || game->isOver())) {
    if (TSoundRef sound = Audio().Sounds(u"manager.ogg"))
      sound->Play();
    return;
  }
  Close(false);
}

void TGameRoomInterf::Connected() {
  if (!Offline() && !fDev) {
    fConnected = true;
    RequestInfo(false);
  }
  titleUpdate();
}

void TGameRoomInterf::Disconnected() {
  if (!Offline() && !fDev)
    fConnected = false;
  titleUpdate();
  fLastRequest = TCustomInterf::Ui().GetClock().Now();
}

// --- The window's texts
// ----------------------------------------------------------------------------

void TGameRoomInterf::SetStatusText(const std::u16string& aText) {
  auto* form = dynamic_cast<TDialogForm*>(Form());
  if (form == nullptr)
    return;
  const bool visible = form->ShowStatusText(aText);
  if (TGameRoomForm* game = GameForm())
    game->RealignStatus();
  if (TMenuItemList* announce = AnnounceMenu(); announce != nullptr && TPlatform().isDeskTop())
    announce->SetVisible(visible || announce->Count() > 2);
}

std::u16string TGameRoomInterf::BetSuffix() {
  TGameRoomConfig* game = Game();
  const TConfigParam* rank = game != nullptr ? BaseParam(*game, u"rank") : nullptr;
  const TConfigParam* bet = game != nullptr ? BaseParam(*game, u"bet") : nullptr;
  if (rank == nullptr || bet == nullptr || bet->GetValue().AsInt64() <= 0)
    return {};
  return u" (" + FormatPoints(rank->GetValue().AsInt64(), bet->GetValue().AsInt64()) + u")";
}

std::u16string TGameRoomInterf::GetSubtitle() {
  const std::u16string base = TrimStr(TChatRoomInterf::GetSubtitle());
  const std::u16string offline = Translate(u"userstatus_offline");
  TGameRoomConfig* game = Game();
  if (!fControl || fUser == nullptr || game == nullptr)
    return fConnected ? base : offline;
  if (game->isOver())
    return Translate(u"game_over");
  if (fUser->Invisible())
    return Translate(u"userstatus_invisible");
  if (!fConnected)
    return offline;
  if (!fIsManager) {
    // A player of the running game plays, whatever his last role change said: the start may
    // bring the change before the game itself.
    if (game->isStarted() && game->myPlayer() != nullptr)
      return GameText(u"player", MyGender()) + BetSuffix();
    return base + BetSuffix();
  }
  if (fRoomState != rsDone)
    return Translate(u"prepare");
  if (Offline())
    return Translate(u"offline");
  // The mode's key is shown in words, as every other state of the subtitle is.
  const std::optional<std::u16string> mode = RoomModeToStr(static_cast<int>(game->Mode()));
  return (mode ? Translate(*mode) : std::u16string()) + BetSuffix();
}

std::u16string TGameRoomInterf::GetCaptionText() {
  std::u16string title;
  if (fRoomState != rsDone) {
    title = TChatRoomInterf::GetCaptionText();
    if (title.empty() && fControl)
      title = fControl->Name();
  } else if (Served() && Scripter() != nullptr && GetinterfInitialized()) {
    title = RunTextHook(fHooks.TitleExists, RoomHookGetTitle)
                .value_or(TChatRoomInterf::GetCaptionText());
  } else {
    title = TChatRoomInterf::GetCaptionText();
  }
  // A package still being tried out says so wherever its title shows, saves included.
  if (TextExists(u".beta") && title.find(u"(beta)") == std::u16string::npos)
    title += u" (beta)";
  return title;
}

std::u16string TGameRoomInterf::GetDescription() {
  if (fRoomState != rsDone && !Title().empty())
    return Translate(fDescription);
  return TChatRoomInterf::GetDescription();
}

} // namespace qev::client
