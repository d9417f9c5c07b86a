// The game window's menus: the room menu and its keys, the announcement menu with the spoken
// information keys, the switch between the game and the chat view, and the chat panel.
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Interf.gameroom.speech.h"
#include "client/rooms/gameroom.h"
#include "client/services/config_manager.rooms.h"
#include "client/shell/glob.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"

#include <filesystem>
#include <system_error>

namespace qev::client {

namespace {

std::u16string MenuNumberText(int64_t value) {
  return common::Utf8ToUtf16(std::to_string(value));
}

constexpr int32_t ViewAnnouncementMs = 1000;
constexpr int32_t InfoAnnouncementMs = 1000;
constexpr int32_t DescriptionAnnouncementMs = 3000;
constexpr int32_t PromptAnnouncementMs = 10000;
// Param keys ctrl+1 ... ctrl+9; params past them stay in the menu without a key.
constexpr int LastNumberKey = 9;

// The types of the params the information keys say: plain values and game data.
bool Announceable(const TConfigParam& param) {
  // The range test leans on the declaration order of the type constants: a type declared between
  // cpBool and cpDynArr becomes announceable by itself, while one outside needs its own test, as
  // cpExData has.
  const TConfigParamType type = param.ParamType();
  return param.Visible() && ((type >= cpBool && type <= cpDynArr) || type == cpExData);
}

} // namespace

// Team numbers here are zero-based, and -1 means no team yet, or no teams at all in the result.
// With 3 teams, going forward from 2 gives 0, and going backward from -1 gives 2. An empty
// passOver accepts the first step.
int NextInfoTeam(int team, int teams, bool forward, const std::function<bool(int team)>& passOver) {
  if (teams <= 0)
    return -1;
  auto step = [teams, forward](int t) {
    // The second test in each direction catches a start outside the range, so a stale number lands
    // on an edge: with 3 teams, 7 going backward gives 2, and -5 going forward gives 0.
    if (forward)
      return t + 1 >= teams || t + 1 < 0 ? 0 : t + 1;
    return t - 1 < 0 || t - 1 >= teams ? teams - 1 : t - 1;
  };
  const int first = step(team);
  // With 3 teams that are all passed over, the loop asks about each of them once; at the third
  // refusal tried is 3 and the walk gives up.
  int t = first;
  // One full cycle at most: when every team's first player is out of play the walk would never
  // end; it then rests on the first step's team.
  for (int tried = 1; passOver && passOver(t); t = step(t))
    if (tried++ >= teams)
      return first;
  return t;
}

// --- The room menu
// ---------------------------------------------------------------------------------

uint32_t TGameRoomInterf::AdministratorID() {
  // An unset param yields 0, which CreateAnnounceMenu tests for before it compares ids; without
  // that test a user with id 0 would match the missing setting.
  const TConfigParam* param = FindAppParam(u"games", u"administrator_id");
  return param != nullptr ? static_cast<uint32_t>(param->GetValue().AsInt64()) : 0;
}

void TGameRoomInterf::BuildMenus() {
  Menu()->Clear();
  ResetMenuItems();
  AddDevelopmentMenu();
  TMenuItemList* menu = Menu();
  // Offline neither view item is added here, which is why the methods that use fGameItem and
  // fChatItem test them for null.
  if (!Offline()) {
    fGameItem = menu->addItem(u"game", u"shift+ctrl+tab", true, false);
    RunOnMenuKey(fGameItem, [this] { ShowGameView(); });
    fChatItem = menu->addItem(u"chat", u"ctrl+tab", true, false);
    // The second argument marks a call from the menu entry. It makes ShowChatView check where the
    // chat is laid out before it hides the game view.
    RunOnMenuKey(fChatItem, [this] { ShowChatView(true, true); });
    UpdateChatItemCaption();
  }
  fCloseItem = menu->addItem(u"close", u"esc", true, false);
  RunOnMenuKey(fCloseItem, [this] { Close(false); });
  fDrawItem = menu->addItem(u"draw", u"shift+esc", true, false);
  RunOnMenuKey(fDrawItem, [this] { OfferDraw(this); });
  if (!fDev && RulesAvailable()) {
    TMenuItem* rules = menu->addItem(u"rules", u"f1", true, false);
    RunOnMenuKey(rules, [this, rules] {
      // Availability is asked again at the key press because it may have changed since the menu
      // was built, for instance when the cached file has gone. The item then switches itself off.
      if (!RulesAvailable()) {
        rules->SetEnabled(false);
        return;
      }
      Rules();
    });
  }
  fUpdateItem = menu->addItem(u"update", u"f5", true, false);
  RunOnMenuKey(fUpdateItem, [this] { RequestInfo(true); });
  TGameRoomConfig* game = Game();
  fUpdateItem->SetEnabled(game != nullptr && game->isStarted());
  CreateAnnounceMenu();
  BuildManageMenu();
  UpdateDrawItem();
}

void TGameRoomInterf::UpdateChatItemCaption() {
  if (fChatItem != nullptr)
    // A screen reader reads a marker out as it is: the state is said in words.
    fChatItem->SetCaption(Translate(u"chat") + (MyChatOn() ? u"" : u", " + Translate(u"off")));
}

void TGameRoomInterf::CreateAnnounceMenu() {
  // Must be read before the base call, which may create the menu. A menu that was there already
  // has been through the additions below, and running them again would double its items and keys.
  const bool existed = AnnounceMenu() != nullptr;
  TChatRoomInterf::CreateAnnounceMenu();
  TMenuItemList* announce = AnnounceMenu();
  if (announce == nullptr || existed)
    return;
  // The service's administrator (a setting; nobody unless it is set) may look at a room's turn
  // time and close the room.
  if (const uint32_t admin = AdministratorID();
      admin != 0 && fUser != nullptr && fUser->ID() == admin) {
    TMenuItem* timeout = announce->addItem(u"announce_timeout", u"ctrl+t", true, false);
    RunOnMenuKey(timeout, [this] {
      TGameRoomConfig* game = Game();
      const TConfigParam* param =
          game != nullptr ? FindSeatParam(game->Find(u"c__"), u"timeout") : nullptr;
      const std::u16string seconds =
          param != nullptr ? const_cast<TConfigParam*>(param)->formattedValue(0, false) : u"";
      // A param formatted as 30 with fServerID 5 is said as "30/5"; without a game or a timeout
      // param, only "/5" is left.
      Announcement(seconds + u"/" + MenuNumberText(fServerID), DescriptionAnnouncementMs, false);
    });
    TMenuItem* close = announce->addItem(u"close", u"ctrl+shift+q", true, false);
    RunOnMenuKey(close, [this] { ControlSendRequest(u"close", {}, nullptr, false); });
  }
  TMenuItem* description = announce->addItem(u"announce_description", u"shift+f2", true, false);
  RunOnMenuKey(description,
               [this] { Announcement(Description(), DescriptionAnnouncementMs, true); });
  TGameRoomConfig* game = Game();
  // The item depends on the state when the menu is made, so AnnounceBet tests betAllowed again
  // when the key is pressed.
  if (!Offline() && game != nullptr && game->betAllowed()) {
    TMenuItem* bet = announce->addItem(u"announce_bet", u"ctrl+f2", true, false);
    RunOnMenuKey(bet, [this] { AnnounceBet(); });
  }
}

// Brings the menus in line with the current game. The announcement menu is dropped and made anew,
// because CreateAnnounceMenu adds nothing to an existing one and the information keys depend on
// the players' params. An early return leaves that menu without the list about players.
void TGameRoomInterf::UpdateGameMenus() {
  UpdateDrawItem();
  TGameRoomConfig* game = Game();
  if (fCloseItem != nullptr) {
    TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
    // The caption becomes "giveup" only for a player still in play in a started online game; a
    // spectator or a suspended player reads "close".
    const bool playing = me != nullptr && me->inPlay() && game->isStarted() && !Offline();
    fCloseItem->SetCaption(Translate(playing ? u"giveup" : u"close"));
  }
  // Forgets whom the keys told about last. With the index at -1 the next key has no player to
  // repeat, so it moves: forward to the start, backward to the end.
  fInfoIndex = -1;
  fInfoMode = -1;
  DropAnnounceMenu();
  CreateAnnounceMenu();
  TMenuItemList* announce = AnnounceMenu();
  // The first player's public section serves as the pattern for everybody. The keys keep only a
  // param's position, so the players' sections must list their params in the same order.
  TPlayer* first = game != nullptr ? game->PlayerByRealIndex(0) : nullptr;
  if (announce == nullptr || game == nullptr || game->seatCount() < 1 || first == nullptr ||
      first->PublicSection() == nullptr)
    return;
  const TConfigSection& section = *first->PublicSection();
  TMenuItemList* info = nullptr;
  int n = 0;
  for (int p = 0; p < section.Count(); ++p) {
    const TConfigParam& param = section.Param(p);
    if (!Announceable(param))
      continue;
    // n counts the announceable params and picks the key, while p is the position the key looks
    // up. If only positions 1 and 3 are announceable, ctrl+1 says param 1 and ctrl+2 says param 3.
    // The tenth and later ones get an empty shortcut.
    ++n;
    // Made at the first announceable param, so a section without one leaves no empty list in the
    // menu.
    if (info == nullptr)
      info = announce->addList(u"announce_info_about_players");
    const std::u16string number = n <= LastNumberKey ? MenuNumberText(n) : std::u16string();
    TMenuItem* forward = info->addItem(u"announce_" + param.Name(),
                                       number.empty() ? u"" : u"ctrl+" + number, true, false);
    // Captures the position and not the param: the handler outlives this loop and has to read the
    // param of whichever player the cursor reaches.
    RunOnMenuKey(forward, [this, p] { InfoKey(p, true); });
    TMenuItem* backward = info->addItem(
        u"announce_" + param.Name(), number.empty() ? u"" : u"shift+ctrl+" + number, true, false);
    // The backward item has the same caption as the forward one; visible, it would list every
    // param twice.
    backward->SetVisible(false);
    RunOnMenuKey(backward, [this, p] { InfoKey(p, false); });
  }
  if (info == nullptr)
    return;
  TMenuItem* basic = info->addItem(u"announce_basic_params", u"f3", true, false);
  RunOnMenuKey(basic, [this] { announcementInfoAboutPlayers(0, true, {}); });
  TMenuItem* back = info->addItem(u"announce_basic_params", u"shift+f3", true, false);
  back->SetVisible(false);
  RunOnMenuKey(back, [this] { announcementInfoAboutPlayers(0, false, {}); });
}

// --- The two views -------------------------------------------------------------------------------

void TGameRoomInterf::ShowChatView(bool announce, bool fromEntry) {
  // Works as a switch: when the chat view is already open, or there is no chat panel, the call
  // leads to the game view instead. With the chat off it also turns the chat on, after a
  // confirming second press.
  TGameRoomForm* form = GameForm();
  if (form == nullptr)
    return;
  if (ChatPanel() == nullptr || form->chatPanel().Visible()) {
    // Without a chat the game view stays as it is: asking the game view for the chat again
    // would go back and forth for ever.
    if (!form->MainPanel().Visible() || form->chatPanel().Visible())
      ShowGameView();
    return;
  }
  // The debounce concerns only a chat that is off, since that path ends in a toggle. With the chat
  // on, only the view changes and a quick press is accepted.
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  const bool chatOn = MyChatOn();
  if (!chatOn && now - fLastRequest < RoleToggleDebounce)
    return;
  // The status bar serves as the memory of the first press. If other text has replaced the prompt
  // meanwhile, the next press counts as a first one again.
  if (!chatOn && GetstatusBar() != Translate(u"click_again_to_chat_on")) {
    // A first press only tells how to turn the chat on: the second one does it.
    Announcement(u"click_again_to_chat_on", ViewAnnouncementMs, true);
    return;
  }
  if (announce)
    Announcement(u"chat", ViewAnnouncementMs, true);
  fWaitsInGameView = false;
  if (fromEntry && !ChatInChatView(*form)) {
    // The chat is laid out in the game view: the chat view alone would show an empty window
    // with nothing to focus, and leave neither entry to come back by. The game view stays, with
    // its chat and the window's controls, and the focus goes where the chat view puts it.
    if (!form->MainPanel().Visible())
      ShowGameView(false);
    if (form->statusButton().Visible())
      form->statusButton().SetFocus();
    else if (TChatPanel* chat = ChatPanel(); chat->Edit() != nullptr)
      chat->Edit()->setFocus();
    else
      chat->setFocus();
    // The base method is called on purpose: this class's ToggleChat would see the chat view still
    // hidden and call ShowChatView again from within itself.
    if (!chatOn && fUser != nullptr)
      TChatRoomInterf::ToggleChat(*fUser);
    return;
  }
  form->chatPanel().SetVisible(true);
  form->MainPanel().SetVisible(false);
  if (form->statusButton().Visible())
    form->statusButton().SetFocus();
  else
    ChatPanel()->setFocus();
  if (fChatItem != nullptr)
    fChatItem->SetVisible(false);
  TGameRoomConfig* game = Game();
  // Until the start is done, only the manager is offered the item that leads back to the game
  // view.
  if (fGameItem != nullptr)
    fGameItem->SetVisible((game != nullptr && game->IsStartDone()) || fIsManager);
  if (!chatOn && fUser != nullptr)
    TChatRoomInterf::ToggleChat(*fUser);
  StopAnimations();
}

// Climbs from the chat's own control through its parents. Reaching the form's chat panel means the
// chat becomes visible with the chat view; no chat panel gives false.
bool TGameRoomInterf::ChatInChatView(TGameRoomForm& form) const {
  const TChatPanel* chat = ChatPanel();
  for (const platform::ui::Control* c = chat != nullptr ? chat->Obj() : nullptr; c != nullptr;
       c = c->Parent())
    if (c == &form.chatPanel())
      return true;
  return false;
}

// The counterpart of ShowChatView, and a switch as well: called while the game view alone is open,
// it goes to the chat if there is one.
void TGameRoomInterf::ShowGameView(bool announce) {
  TGameRoomForm* form = GameForm();
  if (form == nullptr)
    return;
  // fWaitsInGameView suspends the switching: the game view is then already visible, yet the call
  // goes on to set it up in full and clears the flag.
  if (form->MainPanel().Visible() && !form->chatPanel().Visible() && !fWaitsInGameView) {
    if (ChatPanel() != nullptr)
      ShowChatView();
    return;
  }
  fWaitsInGameView = false;
  if (TChatPanel* panel = ChatPanel())
    panel->StopVoice();
  if (announce)
    Announcement(u"game", ViewAnnouncementMs, true);
  form->MainPanel().SetVisible(true);
  form->chatPanel().SetVisible(false);
  setFocus();
  if (fGameItem != nullptr)
    fGameItem->SetVisible(false);
  if (fChatItem != nullptr)
    fChatItem->SetVisible(true);
  // While candidates are pending, their prompt takes the place of the silent realign. It is said
  // even when announce is false.
  if (fCandidates != nullptr) {
    Announcement(CandidatesPrompt(), PromptAnnouncementMs, false);
    return;
  }
  RealignSilently();
}

// --- The chat ------------------------------------------------------------------------------------

void TGameRoomInterf::CreateChatPanel() {
  // Safe to call repeatedly: an existing panel ends it at once, which also keeps MakeGameChatPanel
  // from replacing a panel that is in use.
  TGameRoomForm* form = GameForm();
  if (ChatPanel() != nullptr || Offline() || form == nullptr || !fControl)
    return;
  if (fUser != nullptr && fUser->PublicSection() != nullptr)
    if (TConfigParam* chat = fUser->PublicSection()->Find(u"chat")) {
      // The scope object lives for this block only, so the trusted mode covers the single write of
      // the user's own chat param and not the panel's creation below.
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      chat->SetValue(Variant(fDefChat));
    }
  TChatPanel* panel = MakeGameChatPanel(form->chatPanel());
  if (panel == nullptr)
    return;
  // A new panel knows nobody, so the users already in the room are entered here, before the first
  // item is selected.
  for (int i = 0; i < fControl->countUsers(); ++i)
    panel->AddJoinItem(fControl->getUser(i)->ID(), false);
  panel->SelectFirstItem();
  if (MyChatOn())
    PlaySound(u"user_connected.ogg");
}

TChatPanel* TGameRoomInterf::MakeGameChatPanel(platform::ui::Control& host) {
  // The window owns its chat panel apart from the controls of the game view: clearing the game
  // view keeps the chat.
  fGameChatPanel = std::make_unique<TChatPanel>(this, u"chat");
  fGameChatPanel->SetParent(&host);
  fGameChatPanel->SetFlexGrow(1);
  fGameChatPanel->SetAlignSelf(static_cast<int32_t>(TAlign::Stretch));
  // The base class gets a reference only; fGameChatPanel stays the owner, and the returned pointer
  // is valid until FreeChatPanel resets it.
  SetChatPanel(*fGameChatPanel);
  return fGameChatPanel.get();
}

// Destroys the panel only if this window owns it; any other is left alone. After a match the
// caller's reference is dangling and must not be used.
void TGameRoomInterf::FreeChatPanel(TChatPanel& panel) {
  if (&panel == fGameChatPanel.get())
    fGameChatPanel.reset();
}

// Toggles a user's chat and, for the window's own user, lets the view follow: on opens the chat
// view, off returns to the game view. A call too soon after fLastRequest is dropped whole.
void TGameRoomInterf::ToggleChat(TUser& user) {
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (now - fLastRequest < RoleToggleDebounce)
    return;
  TChatRoomInterf::ToggleChat(user);
  if (fUser == nullptr || &user != fUser)
    return;
  TGameRoomForm* form = GameForm();
  if (form != nullptr) {
    const bool on = MyChatOn();
    // The chat is already on here, so ShowChatView skips its debounce and its prompt and does not
    // toggle a second time.
    if (on && ChatPanel() != nullptr && !form->chatPanel().Visible())
      ShowChatView();
    else if (!on && !form->MainPanel().Visible())
      ShowGameView();
  }
  UpdateChatItemCaption();
}

bool TGameRoomInterf::DefaultChat() {
  // The user's setting as the shell keeps it. The settings' own reader asks a shell that the
  // client never installs, so it took every player's own chat for off: a player who joined a
  // room, whose chat the serving side had on, heard nothing of the chat while waiting.
  return fDefChat && AppSetting(u"games", u"default_chat_enabled", true);
}

void TGameRoomInterf::UserChatChanged(uint32_t userId) {
  TChatPanel* panel = ChatPanel();
  if (panel == nullptr)
    return;
  panel->AddChatStateItem(userId, true);
  // Records the own state as told, so that TellOwnChatSwitch does not tell the same change again.
  if (fUser != nullptr && userId == fUser->ID())
    fOwnChatTold = MyChatOn();
}

// Tells the own chat state only when it differs from the one last told. Without a panel nothing is
// recorded, so the difference remains to be told once a panel exists.
void TGameRoomInterf::TellOwnChatSwitch() {
  const bool on = MyChatOn();
  if (ChatPanel() == nullptr || fOwnChatTold == on)
    return;
  fOwnChatTold = on;
  TChatRoomInterf::TellOwnChatSwitch();
}

// The chat panel is held apart from the game view's controls, so it is realigned separately after
// the base class has done its part.
void TGameRoomInterf::Realign() {
  TChatRoomInterf::Realign();
  if (TChatPanel* panel = ChatPanel())
    panel->Realign();
}

// --- Rules and the bet ---------------------------------------------------------------------------

bool TGameRoomInterf::RulesAvailable() {
  if (!AppSettingOn(u"init", u"offline"))
    return true;
  std::error_code ignored;
  // The overload with an error code does not throw: a path that cannot be examined counts as no
  // rules.
  return std::filesystem::exists(Packages().CacheFile(RulesDialogID(), u"cin"), ignored);
}

std::u16string TGameRoomInterf::RulesDialogID() const {
  return u"dlgs_info_" + (fRoom ? std::u16string(fRoom->Name()) : std::u16string());
}

void TGameRoomInterf::Rules() {
  if (fRoom)
    StartDialog(u"info", {std::u16string(fRoom->Name())});
}

void TGameRoomInterf::AnnounceBet() {
  TGameRoomConfig* game = Game();
  const TConfigParam* bet = game != nullptr ? FindSeatParam(game->Find(u"i__"), u"bet") : nullptr;
  const TConfigParam* rank = game != nullptr ? FindSeatParam(game->Find(u"i__"), u"rank") : nullptr;
  // A missing, zero or disallowed bet ends in "no" below. A missing rank does not; it is formatted
  // as rank 0.
  if (game != nullptr && game->betAllowed() && bet != nullptr && bet->GetValue().AsInt64() != 0) {
    const int64_t units = bet->GetValue().AsInt64();
    Announcement(FormatPoints(rank != nullptr ? rank->GetValue().AsInt64() : 0, units),
                 InfoAnnouncementMs, true);
    return;
  }
  Announcement(u"no", InfoAnnouncementMs, true);
}

// --- Information keys ----------------------------------------------------------------------------

bool TGameRoomInterf::MoveInfoCursor(int mode, bool forward) {
  // Moves fInfoIndex to the next player to tell about. False means there is nothing to move over;
  // true does not promise a valid index, so InfoPlayer checks the range itself.
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return false;
  const int seats = game->seatCount();
  // A new key first tells about the same player.
  if (mode != fInfoMode && fInfoIndex >= 0 && fInfoIndex < seats)
    return true;
  const int teams = game->countTeams(false, false);
  if (fIndividualTeamParams || teams <= 0) {
    const int active = game->countPlayers(false, 0);
    if (!game->IsStartDone()) {
      if (seats <= 0)
        return false;
      // Before the start every seat takes part in a ring: with 4 seats, 3 going forward gives 0,
      // and -1 going backward gives 3.
      fInfoIndex =
          forward ? (fInfoIndex + 1 >= seats || fInfoIndex + 1 < 0 ? 0 : fInfoIndex + 1)
                  : (fInfoIndex - 1 < 0 || fInfoIndex - 1 >= seats ? seats - 1 : fInfoIndex - 1);
      return true;
    }
    // Once started, the walk covers the active players and the one suspended last. With 3 active
    // and the suspended one at index 3, forward runs 0, 1, 2, 3, 0, and backward from 0 goes to 3,
    // then 2.
    TPlayer* suspended = game->lastSuspendedPlayer();
    const int suspendedIndex = suspended != nullptr ? suspended->Index() : -1;
    if (forward) {
      ++fInfoIndex;
      if (fInfoIndex >= active && fInfoIndex != suspendedIndex)
        fInfoIndex = 0;
    } else {
      --fInfoIndex;
      if (fInfoIndex < 0)
        fInfoIndex = suspendedIndex >= 0 ? suspendedIndex : active - 1;
    }
    return true;
  }
  TPlayer* current = fInfoIndex >= 0 && fInfoIndex < seats ? game->pGetPlayer(fInfoIndex) : nullptr;
  // Players number their teams from 1 and NextInfoTeam from 0, so a player of team 2 starts the
  // walk at 1. No current player gives -1.
  const int team = current != nullptr ? current->team() - 1 : -1;
  TPlayer* me = game->myPlayer();
  const bool meInPlay = me != nullptr && !me->isSuspend();
  const bool started = game->IsStartDone() && game->countPlayers(false, 0) > 0;
  // Teams whose leader is suspended are passed over only while the user is still in play in a
  // started game; a suspended user or a spectator hears about all of them.
  const int next = NextInfoTeam(team, teams, forward, [&](int t) {
    const TPlayer* leader = game->playerByTeamIndex(t);
    return started && meInPlay && leader != nullptr && leader->isSuspend();
  });
  const TPlayer* leader = game->playerByTeamIndex(next);
  // Even in team mode the cursor holds a player's index, here the leader's. Without a leader it
  // falls back to -1 and InfoPlayer finds nobody.
  fInfoIndex = leader != nullptr ? leader->Index() : -1;
  return true;
}

TPlayer* TGameRoomInterf::InfoPlayer(int mode, bool forward, std::u16string& heading) {
  TGameRoomConfig* game = Game();
  if (game == nullptr || !MoveInfoCursor(mode, forward))
    return nullptr;
  // Stored only after the move, because MoveInfoCursor compares the new mode with the previous
  // one. After ctrl+1 has told about player 2, ctrl+2 stays on player 2, and a second ctrl+2 moves
  // on.
  fInfoMode = mode;
  if (fInfoIndex < 0 || fInfoIndex >= game->seatCount())
    return nullptr;
  TPlayer* player = game->pGetPlayer(fInfoIndex);
  if (player == nullptr)
    return nullptr;
  // For a player of team 2 the heading is the translated "team_name2", preceded by the player's
  // name when team members are told individually. Without teams it is the name alone.
  if (game->countTeams(false, false) > 0 && player->team() > 0) {
    heading = Translate(u"team_name" + MenuNumberText(player->team()));
    if (fIndividualTeamParams)
      heading = player->Name() + u" " + heading;
  } else {
    heading = player->Name();
  }
  return player;
}

void TGameRoomInterf::InfoKey(int aMode, bool aForward) {
  std::u16string heading;
  TPlayer* player = InfoPlayer(aMode, aForward, heading);
  // The position came from the first player's section, so it is checked against this player's own
  // count. The cursor has moved by then, even if nothing is said.
  if (player == nullptr || player->PublicSection() == nullptr ||
      aMode >= player->PublicSection()->Count() || aMode < 0)
    return;
  TConfigParam& param = player->PublicSection()->Param(aMode);
  // A param without a format routine of the program says its value as it is.
  const std::u16string value =
      param.onFormatValue.Assigned() ? param.formattedValue(0, false) : param.formattedValue();
  Announcement(heading + u" " + value, InfoAnnouncementMs, true);
}

void TGameRoomInterf::announcementInfoAboutPlayers(int aMode, bool aForward,
                                                   const std::u16string& aIfEmpty) {
  // Both kinds of keys share fInfoMode. The factor keeps modes from 1 up clear of the param
  // positions InfoKey passes: 1 becomes 65536, 2 becomes 131072. Only the cursor sees this value;
  // formattedParams gets aMode itself.
  const int mode = aMode < 1 ? 0 : aMode * 65536;
  std::u16string heading;
  TPlayer* player = InfoPlayer(mode, aForward, heading);
  if (player == nullptr)
    return;
  // With the setting on, a heading "Name" and the text "5" are said as "Name: 5."; an empty text
  // gets no full stop, so it is still recognised as empty below.
  const bool marks = AppSettingBool(u"games", u"use_punctuation_marks_for_params");
  if (marks)
    heading += u":";
  std::u16string text = player->formattedParams(static_cast<int16_t>(aMode));
  if (marks && !text.empty())
    text += u".";
  if (!text.empty()) {
    Announcement(heading + u" " + text, InfoAnnouncementMs, true);
    return;
  }
  if (!aIfEmpty.empty()) {
    Announcement(heading + u" " + Translate(aIfEmpty), InfoAnnouncementMs, true);
    return;
  }
  // Reached when there is neither text nor a replacement for it. The f3 keys pass no replacement,
  // so an empty result beeps for them.
  Beep();
}

} // namespace qev::client
