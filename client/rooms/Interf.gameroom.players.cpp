// The game window's users as players or viewers: their roles, readiness, the action button, the
// hand-over of the room's management, the subtitles of the roles and the private params of my
// player that arrive before my player exists.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "client/services/lang.h"
#include "common/utf.h"
#include "platform/ui/controls.h"

#include <exception>

namespace qev::client {

namespace {

// The user's public param "player".
TConfigParam* RoleParam(const TUser& user) {
  TConfigSection* section = user.PublicSection();
  return section != nullptr ? section->Find(u"player") : nullptr;
}

// A user's role as its param says; 0 without one.
int RoleOf(const TUser& user) {
  TConfigParam* role = RoleParam(user);
  if (role == nullptr)
    return RoleViewerOnly;
  try {
    const int64_t value = role->GetValue().AsInt64();
    return value >= RoleViewerOnly && value <= RoleReady ? static_cast<int>(value) : RoleViewerOnly;
  } catch (const std::exception&) {
    return RoleViewerOnly;
  }
}

int RoleOfValue(const Variant& value) {
  try {
    const int64_t role = value.AsInt64();
    return role >= RoleViewerOnly && role <= RoleReady ? static_cast<int>(role) : RoleViewerOnly;
  } catch (const std::exception&) {
    return RoleViewerOnly;
  }
}

} // namespace

int TGameRoomInterf::Role(const TUser& user) const {
  return RoleOf(user);
}

int TGameRoomInterf::MyGender() const {
  return fUser != nullptr ? fUser->GetGender() : 0;
}

bool TGameRoomInterf::IsMe(const TUser& user) const {
  return fUser != nullptr && (&user == fUser || user.ID() == fUser->ID());
}

void TGameRoomInterf::SetRole(TUser& user, int role) {
  TConfigParam* param = RoleParam(user);
  if (param == nullptr)
    throw std::runtime_error("the user has no role");
  TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
  param->SetValue(Variant(int32_t{role}));
}

bool TGameRoomInterf::SetReady(TUser& user, bool ready) {
  const int role = Role(user);
  if (ready ? role == RoleReady : role != RoleReady)
    return true;
  if (!synchPrepare(true))
    return false;
  try {
    if (ready) {
      SetRole(user, RoleReady);
    } else if (fRoom->Manager() == user.ID()) {
      // A manager who is no longer ready hands the room on and only watches.
      if (TGameRoomCtrl* control = GameControl(); control != nullptr && fUser != nullptr)
        control->ChooseNextManager(*fUser);
      SetRole(user, RoleViewerOnly);
    } else {
      SetRole(user, RoleViewer);
    }
    synchDone(false);
    return true;
  } catch (const std::exception&) {
    synchCancel(false);
    return false;
  }
}

void TGameRoomInterf::TogglePlayer(TUser& user) {
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (now - fLastRequest < RoleToggleDebounce)
    return;
  if (game->isStarted() && game->PlayerByID(user.ID()) != nullptr) {
    TChatRoomInterf::PlaySound(u"error.ogg", TChatSoundStore::Window);
    Announcement(GameText(u"error_viewer_only_for_player", MyGender()), 3000, false);
  } else if (synchPrepare(true)) {
    const bool me = IsMe(user);
    try {
      if (Role(user) == RoleViewerOnly) {
        if (me && game->Manager() == 0 && game->canPlay(user, false)) {
          {
            TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
            fRoom->SetManager(user.ID());
          }
          DeferAlive([this] { BuildCandidates(); });
        }
        const bool ready = HasDevelopmentPackage() || game->Manager() == user.ID();
        SetRole(user, ready ? RoleReady : RoleViewer);
      } else {
        SetRole(user, RoleViewerOnly);
        if (fIsManager && me)
          DeferAlive([this] { HandOverManagement(); });
      }
      synchDone(false);
    } catch (const std::exception&) {
      synchCancel(me);
    }
  }
  fLastRequest = now;
}

void TGameRoomInterf::HandOverManagement() {
  if (!fIsManager || fUser == nullptr || !synchPrepare(true))
    return;
  try {
    if (TGameRoomCtrl* control = GameControl())
      control->ChooseNextManager(*fUser);
    synchDone(false);
  } catch (const std::exception&) {
    synchCancel(false);
  }
}

void TGameRoomInterf::OpenSubscription() {
  StartDialog(u"subscription", {u"resources", u"games"});
}

void TGameRoomInterf::ReadyAction() {
  TGameRoomConfig* game = Game();
  if (game == nullptr || fUser == nullptr)
    return;
  TUser& me = *fUser;
  const int role = Role(me);
  if (role == RoleReady) {
    if (game->canPlay(me, false)) {
      ResetRoom();
      // The reset clears the window once this click has been handled: the new screen comes
      // after that, or the clearing would take it away at once.
      DeferAlive([this] { BuildCandidates(); });
      return;
    }
    OpenSubscription();
    Close(false);
    return;
  }
  if (!game->canPlay(me, true) && role == RoleViewerOnly) {
    OpenSubscription();
    if (!game->IsStartDone() || game->myPlayer() == nullptr)
      Close(false);
  } else if (game->canPlay(me, false)) {
    // A press within a moment of the entry (or of any request) would be dropped by the toggle's
    // guard while the button went away: the user would stay a viewer with nothing to press. The
    // press is kept, button and all, and taken once the moment has passed.
    const platform::Duration wait =
        RoleToggleDebounce - (TCustomInterf::Ui().GetClock().Now() - fLastRequest);
    if (wait > platform::Duration::zero()) {
      DeferReadyAction(wait);
      return;
    }
    TogglePlayer(me);
    if (!game->IsStartDone()) {
      TGameRoomForm* form = GameForm();
      if (TChatPanel* chat = ChatPanel();
          chat != nullptr && form != nullptr && form->chatPanel().Visible())
        chat->setFocus();
      ResetRoom();
    }
  } else {
    TChatRoomInterf::PlaySound(u"error.ogg", TChatSoundStore::Window);
    Announcement(GameText(u"not_enough_runits", MyGender()), 3000, false);
  }
  SetAction(u"");
}

void TGameRoomInterf::DeferReadyAction(platform::Duration wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  if (!fReadyTimer)
    fReadyTimer = std::make_unique<TControlTimer>(TCustomInterf::Ui(), 0, [this] {
      fReadyTimer->Stop();
      ReadyAction();
    });
  fReadyTimer->SetInterval(static_cast<int>(ms));
  fReadyTimer->Restart();
}

void TGameRoomInterf::UserRoleChanged(uint32_t userId) {
  TUser* user = UserByID(userId);
  if (user == nullptr)
    return;
  TConfigParam* role = RoleParam(*user);
  RoleChanged(*user, role != nullptr ? RoleOfValue(role->oldValue()) : RoleViewerOnly);
}

void TGameRoomInterf::RoleChanged(TUser& user, int oldRole) {
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  const int role = Role(user);
  const bool betweenReadiness =
      (oldRole == RoleViewer && role == RoleReady) || (oldRole == RoleReady && role == RoleViewer);
  if (!betweenReadiness)
    if (TChatPanel* chat = ChatPanel())
      chat->AddViewerItem(user.ID(), true);
  const bool me = IsMe(user);
  const bool started = game->isStarted();
  const bool havePlayer = game->myPlayer() != nullptr;
  const int form = MyGender();
  switch (role) {
  case RoleViewerOnly:
    if (!me) {
      RemoveCandidate(user);
      return;
    }
    if (!started) {
      if (!fUser->Invisible()) {
        SetAction(havePlayer ? u"play_again" : u"ready_to_play");
        SetActionHandler([this] { ReadyAction(); });
        FocusAction();
      }
      if (fCandidates != nullptr) {
        DeferAlive([this] { RebuildWaitingView(); });
        if (fIsManager)
          DeferAlive([this] { HandOverManagement(); });
      }
    } else {
      RemoveCandidate(user);
    }
    if (!started || !havePlayer)
      SetSubtitle(GameText(u"viewer_only", form));
    return;
  case RoleViewer:
    AddCandidate(user);
    if (!me)
      return;
    ClearAction();
    if (!started || !havePlayer)
      SetSubtitle(GameText(u"viewer", form));
    if (oldRole == RoleReady && !fIsManager && SoundsActive()) {
      PlayMainSound(u"player.ogg");
      Announcement(GameText(u"you_are_viewer", form), 1000, false);
    }
    return;
  default:
    AddCandidate(user);
    if (!me)
      return;
    if (SoundsActive()) {
      PlayMainSound(u"player.ogg");
      // Heard on its own, the role says whose it is: the subtitle's bare word is the window's.
      Announcement(GameText(u"you_are_player", form), 1000, false);
    }
    SetSubtitle(GameText(u"player", form));
    ClearAction();
    return;
  }
}

void TGameRoomInterf::DoneSubtitle() {
  TGameRoomConfig* game = Game();
  if (game == nullptr || fUser == nullptr)
    return;
  TUser& me = *fUser;
  const int role = Role(me);
  if (fIsManager) {
    if (role != RoleReady && game->canPlay(me, false))
      SetReady(me, true);
    return;
  }
  const int form = MyGender();
  const bool started = game->isStarted();
  const bool havePlayer = game->myPlayer() != nullptr;
  if (started && havePlayer) {
    SetSubtitle(GameText(u"player", form));
    return;
  }
  if (role == RoleReady) {
    SetSubtitle(GameText(u"player", form));
    return;
  }
  if (role == RoleViewer) {
    SetSubtitle(GameText(u"viewer", form));
    return;
  }
  SetSubtitle(GameText(u"viewer_only", form));
  if (!me.Invisible() && (!started || !havePlayer)) {
    SetAction(u"ready_to_play");
    SetActionHandler([this] { ReadyAction(); });
  }
}

// --- The action button ----------------------------------------------------------------------

void TGameRoomInterf::SetAction(std::u16string_view key) {
  TGameRoomForm* form = GameForm();
  if (form == nullptr)
    return;
  const std::u16string text = key.empty() ? std::u16string() : Translate(std::u16string(key));
  platform::ui::PushButton& button = form->statusButton();
  const bool hadFocus = button.Focused();
  button.SetText(common::Utf16ToUtf8(text));
  button.SetVisible(!text.empty());
  form->RealignStatus();
  if (hadFocus && text.empty())
    FocusAfterAction();
}

void TGameRoomInterf::FocusAfterAction() {
  // The button went while it had the focus (the player got ready): the focus stays by it, on the
  // chat's history just above it (before it in the Tab order), and the reader tells it. The
  // chat's edit, further away, would take him where he did not go.
  FocusWhereThePlayerWaits(false);
  // Whom the player waits for is told too: the manager, who starts the game.
  TGameRoomConfig* game = Game();
  TUser* manager = game != nullptr && !game->isStarted() ? UserByID(game->Manager()) : nullptr;
  if (manager != nullptr && !IsMe(*manager))
    Announcement(FormatText(Translate(u"player_wait"), {Variant(manager->GetName())}), 3000, false);
}

void TGameRoomInterf::NextGamePrepared() {
  TGameRoomConfig* game = Game();
  TUser* manager = game != nullptr ? UserByID(game->Manager()) : nullptr;
  if (manager == nullptr || IsMe(*manager))
    return;
  Announcement(GameFormat(u"user_prepares_game", manager->GetGender(), manager->GetName()), 3000,
               false);
  // The game's view, the focus in it, goes with the reset: the focus comes back once it has gone.
  DeferAlive([this] { FocusWhereThePlayerWaits(); });
}

void TGameRoomInterf::FocusWhereThePlayerWaits(bool atEdit) {
  TGameRoomForm* form = GameForm();
  if (form == nullptr)
    return;
  // The chat lives in the game view's layout: the chat view shown alone keeps its place empty,
  // and a window with nothing to focus leaves Tab nowhere to go. The game view, the chat in it,
  // is where the player whose chat is on waits then.
  TChatPanel* chat = ChatPanel();
  if (chat != nullptr && MyChatOn() && !ChatInSight() && !form->MainPanel().Visible()) {
    ShowGameView(false);
    fWaitsInGameView = true;
  }
  // The chat's edit, where a waiting player says something.
  if (chat != nullptr && ChatInSight() && atEdit && chat->Edit() != nullptr)
    chat->Edit()->setFocus();
  else if (chat != nullptr && ChatInSight())
    chat->setFocus();
  else
    FocusFirstShownControl(*form);
}

void TGameRoomInterf::FocusFirstShownControl(TGameRoomForm& form) {
  // Without a chat in sight the focus stays on a control the window shows, where Tab goes on
  // from: the one the button handed it to, else the window's first. The window itself, which no
  // Tab leaves, takes it only when it shows no control at all.
  const platform::ui::Control* focused = form.FocusedControl();
  if (focused != nullptr && focused != &form && focused->Showing())
    return;
  form.FocusNextFrom(form);
  focused = form.FocusedControl();
  if (focused == nullptr || focused == &form || !focused->Showing())
    form.SetFocus();
}

bool TGameRoomInterf::ChatInSight() const {
  const TChatPanel* chat = ChatPanel();
  return chat != nullptr && chat->Obj() != nullptr && chat->Obj()->Showing();
}

void TGameRoomInterf::SetActionHandler(std::function<void()> handler) {
  fActionHandler = std::move(handler);
}

void TGameRoomInterf::ClearAction() {
  SetAction(u"");
  fActionHandler = nullptr;
}

std::u16string TGameRoomInterf::ActionText() const {
  TGameRoomForm* form = GameForm();
  if (form == nullptr)
    return {};
  return common::Utf8ToUtf16(form->statusButton().Text());
}

void TGameRoomInterf::ActionClick() {
  // The handler may change the action; it runs from a copy.
  if (std::function<void()> handler = fActionHandler)
    handler();
}

void TGameRoomInterf::FocusAction() {
  if (TGameRoomForm* form = GameForm(); form != nullptr && form->statusButton().Visible())
    form->statusButton().SetFocus();
}

std::u16string TGameRoomInterf::DisplayName(const TUser& user) const {
  if (IsMe(user)) {
    if (TLang* lang = Lang())
      return lang->Get(u"personal_pronoun", MyGender() + 4, false);
    return u"personal_pronoun";
  }
  return user.GetName();
}

// --- Management ------------------------------------------------------------------------------

void TGameRoomInterf::changeManager() {
  TChatRoomInterf::changeManager();
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return;
  if (game->isStarted()) {
    ApplyBotTimerRule();
    return;
  }
  if (fTurnTimer)
    fTurnTimer->Stop();
  if (fBotTimer)
    fBotTimer->Stop();
  fTimedOut = false;
  if (fRoomState == rsDone && fIsManager && fCandidates == nullptr && fUser != nullptr) {
    CreateAnnounceMenu();
    {
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      fRoom->get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{0}));
    }
    if (Role(*fUser) == RoleViewer && !SetReady(*fUser, true))
      return;
    // A game that has just ended stays on its result, which the window's title and status say:
    // the manager it passed to is offered the next game as the one who left it would have been
    // (the button takes the focus, as at the end of his own game), and chooses its players once
    // he takes it.
    if (game->isOver()) {
      if (OfferNextGame(*game))
        FocusAction();
    } else {
      BuildCandidates();
    }
  }
  if (fGameItem != nullptr)
    fGameItem->SetEnabled(fIsManager);
}

// --- My player's private params ----------------------------------------------------------------

bool TGameRoomInterf::ApplyToMyPlayer(const std::u16string& term) {
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  if (me == nullptr || me->PrivateSection() == nullptr)
    return false;
  if (term == u"*")
    return true;
  try {
    me->PrivateSection()->UnserializeErlang(term, true);
  } catch (const std::exception& e) {
    // A term from the network that cannot be read is logged and dropped: it is never tried
    // again, and the parameters it did not reach keep their values.
    WriteLog(InterfaceID() + u": my player's private parameters were not read: " +
             common::Utf8ToUtf16(e.what()));
  }
  return true;
}

void TGameRoomInterf::ApplyPlayerPrivateConf(bool clear) {
  if (fPlayerPrivateConf.empty() || fPlayerPrivateConf == u"*")
    return;
  if (ApplyToMyPlayer(fPlayerPrivateConf) && clear)
    fPlayerPrivateConf.clear();
}

bool TGameRoomInterf::ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) {
  const bool result = TChatRoomInterf::ProcessReplyLines(lines, aApply);
  for (size_t i = 0; i < lines.size();) {
    if (!lines[i].starts_with(u"t=")) {
      ++i;
      continue;
    }
    const std::u16string term = lines[i].substr(2);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (!result)
      continue;
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    if (aApply && ApplyToMyPlayer(term))
      continue;
    fPlayerPrivateConf = term;
  }
  return result;
}

void TGameRoomInterf::ReplyError(const std::u16string& aMsg, const std::u16string& aConf,
                                 const std::u16string& aPlayer, const std::u16string& aPrivate) {
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  TBatchScope batch(*fRoom);
  if (!aPlayer.empty() && aPlayer != u"*")
    fPlayerPrivateConf = aPlayer;
  TChatRoomInterf::ReplyError(aMsg, aConf, aPlayer, aPrivate);
  ApplyPlayerPrivateConf(true);
  batch.End();
}

void TGameRoomInterf::ReapplyReceivedConfig() {
  TChatRoomInterf::ReapplyReceivedConfig();
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  TBatchScope batch(*fRoom);
  ApplyPlayerPrivateConf(false);
  batch.End();
}

void TGameRoomInterf::UpdateInvisible(bool aAnnounce) {
  TChatRoomInterf::UpdateInvisible(aAnnounce);
  if (fUser != nullptr && fUser->Invisible())
    ClearAction();
}

} // namespace qev::client
