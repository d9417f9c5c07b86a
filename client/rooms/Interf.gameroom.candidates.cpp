// The manager's candidate screen: the list of users who may play and of bots, its keys and marks,
// the buttons, the texts of the player counts and the fee, and the start of a game from the
// marked entries.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/flexbox.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "client/services/lang.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "common/scoped_flag.h"
#include "common/utf.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>

namespace qev::client {

namespace {

// Draws of a bot's name before the language's "bot" with a number stands in.
constexpr int MaxBotNameDraws = 100;

// The texts as one announcement: a text that does not end a sentence itself gets its full stop,
// so that a reader pauses between them rather than running them together as one sentence.
std::u16string Sentences(std::initializer_list<std::u16string> texts) {
  // "Fee 5", "" and "Choose players" become "Fee 5. Choose players". A stop is added when a
  // further text follows, so the last one keeps its own ending.
  std::u16string joined;
  for (const std::u16string& text : texts) {
    const std::u16string sentence = TrimStr(text);
    // Empty texts drop out before the joining, so an absent fee text leaves no stray stop or
    // space.
    if (sentence.empty())
      continue;
    if (!joined.empty()) {
      if (std::u16string_view(u".!?\u2026").find(joined.back()) == std::u16string_view::npos)
        joined += u'.';
      joined += u' ';
    }
    joined += sentence;
  }
  return joined;
}

} // namespace

// --- Pure text and number work -----------------------------------------------------------------

int PrefilledBotCount(const std::vector<uint32_t>& allowedCounts, int entries) {
  // The smallest count of the room's order that the entries do not reach yet: a count below the
  // entries (or exactly one short) gives way to the next one, and none is left when every count
  // is short.
  std::optional<int64_t> missing;
  // What is kept is the shortfall, not the count. While it is negative the next count replaces it:
  // counts 2, 4, 6 with 5 entries go through -3, -1 and 1, so one bot is added. A shortfall of 0
  // stays, as the entries already make up an allowed count.
  for (uint32_t count : allowedCounts) {
    // Signed and 64 bits wide, so a count below the entries gives a negative number instead of
    // wrapping around.
    const int64_t c = count;
    if (!missing || *missing < 0 || *missing > c)
      missing = c - entries;
  }
  // No counts, enough entries or a number too large for int all mean that no bots are added.
  if (!missing || *missing <= 0 || *missing > INT32_MAX)
    return 0;
  return static_cast<int>(*missing);
}

// Chooses the wording from the shape of the sorted counts: 2 and 4 give "2 or 4", 2 to 5 without a
// gap give the range text, and 2, 4, 6 give "2, 4 or 6". The counts come by value, so sorting
// leaves the caller's order alone. The first argument to the texts is the number whose grammatical
// form they should take.
std::u16string PlayerCountRequirement(std::vector<uint32_t> counts, const TCountTexts& texts) {
  if (counts.empty())
    return {};
  std::sort(counts.begin(), counts.end());
  const uint32_t min = counts.front();
  const uint32_t max = counts.back();
  bool consecutive = true;
  for (size_t i = 1; i < counts.size(); ++i)
    consecutive = consecutive && counts[i] == counts[i - 1] + 1;
  const auto number = [](uint32_t n) { return UIntToText(n); };
  // Tested before the range, so that 2 and 3 read as "2 or 3" rather than as from 2 to 3.
  if (counts.size() == 2)
    return texts.Etc(max, number(min) + u" " + texts.Or() + u" " + number(max));
  // Has to come before the range test: a single count leaves consecutive true and would otherwise
  // read as a range from 3 to 3.
  if (min == max)
    return texts.Etc(min, number(min));
  if (consecutive)
    return texts.FromTo(max, min, max);
  std::u16string list;
  for (size_t i = 0; i + 1 < counts.size(); ++i) {
    if (i > 0)
      list += u", ";
    list += number(counts[i]);
  }
  list += u" " + texts.Or() + u" " + number(max);
  return texts.Etc(max, list);
}

// --- The list ------------------------------------------------------------------------------------

int TGameRoomInterf::CandidateRow(const TUser& user) const {
  // Users are matched by id, not by address. Bots have a null entry and are passed over, so the
  // search finds people only; -1 means the user has no row.
  for (size_t i = 0; i < fCandidateUsers.size(); ++i)
    if (fCandidateUsers[i] != nullptr && fCandidateUsers[i]->ID() == user.ID())
      return static_cast<int>(i);
  return -1;
}

// A bot is a row whose user is null. A row outside the list, such as the -1 of a list without a
// current entry, is no bot.
bool TGameRoomInterf::CandidateIsBot(int row) const {
  return row >= 0 && row < static_cast<int>(fCandidateUsers.size()) &&
         fCandidateUsers[static_cast<size_t>(row)] == nullptr;
}

bool TGameRoomInterf::CandidateMark(int row) const {
  return fCandidates != nullptr && fCandidates->selected(row);
}

// Rows outside the list are ignored, so callers need no check of their own.
void TGameRoomInterf::SetCandidateMark(int row, bool mark) {
  if (fCandidates != nullptr && row >= 0 && row < fCandidates->Count())
    fCandidates->Setselected(row, mark);
}

// Keeps fCandidateUsers parallel to the list: entry n of one belongs to row n of the other, and
// other methods index it by row without a check. The user goes in before the mark is set, so
// whatever reacts to the mark finds the row paired. The list must exist already.
int TGameRoomInterf::AddCandidateRow(const std::u16string& text, TUser* user, bool mark) {
  const int row = fCandidates->addItem(Variant(text), nullptr);
  fCandidateUsers.insert(fCandidateUsers.begin() + row, user);
  SetCandidateMark(row, mark);
  UpdateAddBotButton();
  return row;
}

// Removes the row and its user together, which keeps the later rows paired. The row must be a
// valid one, as it is not checked here.
void TGameRoomInterf::DeleteCandidateRow(int row) {
  fCandidates->deleteRow(row);
  fCandidateUsers.erase(fCandidateUsers.begin() + row);
  UpdateAddBotButton();
}

bool TGameRoomInterf::BotFits() {
  // A bot beyond the most players the game takes could never play: the list would only have to
  // lose an entry again before the game starts.
  const TGameRoomConfig* game = Game();
  // Bots are for games without a bet. With a maximum of 4, a bot fits beside 3 entries but not
  // beside 4; unmarked entries count as well.
  return fBotExists && BetValue() == 0 && fCandidates != nullptr && game != nullptr &&
         static_cast<uint32_t>(fCandidates->Count()) < game->maxCountPlayers();
}

void TGameRoomInterf::UpdateAddBotButton() {
  // Called whenever a row comes or goes, so the button follows the number of entries.
  if (fAddBotButton != nullptr)
    fAddBotButton->SetEnabled(BotFits());
}

std::u16string TGameRoomInterf::CandidatesPrompt() {
  return Sentences(
      {FeeText(), GameText(u"select_candidate_players", MyGender() + 2), PlayerCountText()});
}

// Builds the manager's screen once; while a list exists the call does nothing. The order matters:
// the buttons and the list are made first, then the rows are added, then the handlers are
// attached, and last the start button and the room's mode are brought in line with the rows.
void TGameRoomInterf::BuildCandidates() {
  if (fCandidates != nullptr || fUser == nullptr)
    return;
  TGameRoomConfig* game = Game();
  TGameRoomForm* form = GameForm();
  if (game == nullptr || form == nullptr)
    return;
  if (!form->MainPanel().Visible())
    ShowGameView();
  // The form is hidden while its contents are replaced and shown again further down, provided it
  // was visible before.
  const bool formVisible = form->Visible();
  if (formVisible)
    form->SetVisible(false);
  Clear();
  ClearAction();
  if (form->MainPanel().Visible())
    Announcement(CandidatesPrompt(), 10000, false);

  if (TFlexBox* box = FlexBox()) {
    box->SetFlexDirection(TFlexDirection::ColumnReverse);
    box->SetJustifyContent(TJustify::SpaceBetween);
    box->SetAlignItems(TAlign::Center);
  }
  SetFlexGrow(1);
  // The handlers below hold a plain pointer to this window. Each tests the weak token first, so an
  // event that arrives after the window is gone does nothing.
  std::weak_ptr<bool> alive = fGameAlive;
  const auto guarded = [this, alive](void (TGameRoomInterf::*step)()) {
    return [this, alive, step] {
      if (!alive.expired())
        (this->*step)();
    };
  };
  // Set through the control, the click handler hooks the button's native events: without them
  // neither keys nor clicks reach it.
  const auto onClick = [&guarded](TButton& button, void (TGameRoomInterf::*step)()) {
    // The button stores what guarded returns, and that holds its own copies of the pointer and the
    // token. The reference to guarded itself is used during this method and must not be stored.
    TScriptEvent click;
    click.SetNative(guarded(step));
    button.SetonClick(click);
  };
  TPanel& toolbar1 = AddPanel(*this, u"toolbar_1", false, true, -1, -1, -1, -1);
  toolbar1.SetAutosize(true);
  auto& selectAll =
      AppendWidget(toolbar1, std::make_unique<TButton>(&toolbar1, u"users_select_all"));
  onClick(selectAll, &TGameRoomInterf::SelectAllCandidates);
  auto& startButton = AppendWidget(toolbar1, std::make_unique<TButton>(&toolbar1, u"start"));
  startButton.SetCaption(u"   " + Translate(u"start") + u"   ");
  startButton.SetDefault(true);
  onClick(startButton, &TGameRoomInterf::StartGame);
  fStartButton = &startButton;
  TPanel& toolbar2 = AddPanel(*this, u"toolbar_2", false, true, -1, -1, -1, -1);
  toolbar2.SetAutosize(true);
  auto& addBot = AppendWidget(toolbar2, std::make_unique<TButton>(&toolbar2, u"add_bot"));
  onClick(addBot, &TGameRoomInterf::AddBot);
  // The list does not exist yet, so there is nothing to measure a bot against; UpdateAddBotButton
  // decides once rows are there.
  addBot.SetEnabled(false);
  fAddBotButton = &addBot;
  auto& invite = AppendWidget(toolbar2, std::make_unique<TButton>(&toolbar2, u"invite_friends"));
  onClick(invite, &TGameRoomInterf::InviteFriends);
  invite.SetEnabled(!AppSetting(u"init", u"offline", false) && !HasDevelopmentPackage() &&
                    !Offline());
  fInviteButton = &invite;

  auto& list = AppendWidget(*this, std::make_unique<TListView>(this, u"players"));
  list.SetCaption(Translate(u"player_list"));
  list.SetselectMode(siExtended);
  list.SetFlexGrow(1);
  list.SetFlexShrink(2);
  list.SetAlignSelf(static_cast<int32_t>(TAlign::Stretch));
  if (TMenuItemList* menu = list.Menu()) {
    const auto item = [&](const char16_t* name, const char16_t* key, std::function<void()> run) {
      if (TMenuItem* entry = menu->addItem(name, key))
        entry->onClick.SetNative(std::move(run));
    };
    item(u"move_up", u"alt+up", [this, alive] {
      if (!alive.expired())
        MoveCandidate(-1);
    });
    item(u"move_down", u"alt+down", [this, alive] {
      if (!alive.expired())
        MoveCandidate(1);
    });
    item(u"users_select_all", u"ctrl+a", guarded(&TGameRoomInterf::SelectAllCandidates));
    item(u"invite_friends", u"ctrl+i", guarded(&TGameRoomInterf::InviteFriends));
  }
  SetFocusControl(&list);
  // Set before the first row is added, because AddCandidateRow works on fCandidates. The users are
  // cleared with it, so that both start empty and stay parallel.
  fCandidates = &list;
  fCandidateUsers.clear();

  // The manager gets the first row, marked if already ready. The others follow in the control's
  // order, without viewers and without the manager a second time.
  AddCandidateRow(DisplayName(*fUser), fUser, Role(*fUser) == RoleReady);
  if (TCustomRoomCtrl* control = Control())
    for (int i = 0; i < control->countUsers(); ++i)
      if (TUser* user = control->getUser(i);
          user != nullptr && !IsMe(*user) && Role(*user) > RoleViewerOnly)
        AddCandidateRow(DisplayName(*user), user, Role(*user) == RoleReady);
  // The list is filled up with bots in development or offline rooms; elsewhere the manager adds
  // them by the button.
  if (fBotExists && (HasDevelopmentPackage() || Offline())) {
    // All rows count as entries here, marked or not. With counts 2 and 4 and one row, one bot
    // named with the number 1 is added.
    const int bots = PrefilledBotCount(game->allowedCountPlayers(), list.Count());
    const std::u16string bot = GameText(u"bot", 0);
    for (int i = 1; i <= bots; ++i)
      AddCandidateRow(bot + IntToText(i), nullptr, true);
  }

  // Attached after the rows are in, so filling the list does not run it. The flag keeps it quiet
  // while CandidateMarked changes marks itself.
  list.OnSelectItem.SetNative([this, alive] {
    if (!alive.expired() && fCandidates != nullptr && !fHandlingCandidateMark)
      CandidateMarked(fCandidates->ItemIndex());
  });
  list.onClick.SetNative(guarded(&TGameRoomInterf::CandidateClick));
  UpdateAddBotButton();
  if (list.Count() > 0)
    list.SetItemIndex(0);
  titleUpdate();
  if (formVisible)
    form->SetVisible(true);
  // This may send the number of marked rows as a step. WaitForTheNextGame then opens a step of its
  // own if the room still stands at playing.
  UpdateStartButton();
  WaitForTheNextGame();
  // The number is read from the room, not from the list. With two or more players and the game in
  // view, the focus moves on from the list to the start button.
  if (BaseInt(u"countplayers") > 1 && GameShowing())
    fStartButton->setFocus();
}

// Serves both a user who comes in and one whose role has changed. A known user just has the mark
// brought in line with the role; a new one gets a row unless a viewer.
void TGameRoomInterf::AddCandidate(TUser& user) {
  if (fCandidates == nullptr)
    return;
  const int role = Role(user);
  // Looked up before the test for viewers, so a listed user who turns viewer keeps the row and
  // loses the mark.
  if (const int row = CandidateRow(user); row >= 0) {
    SetCandidateMark(row, role == RoleReady);
    return;
  }
  if (role == RoleViewerOnly)
    return;
  AddCandidateRow(DisplayName(user), &user, role == RoleReady);
  if (!MyChatOn() && HasMainInterface() && !IsMe(user))
    PlayMainSound(u"user_connected.ogg");
}

void TGameRoomInterf::RemoveCandidate(TUser& user) {
  if (fCandidates == nullptr)
    return;
  // A user without a row changes nothing in the list, though the sound below may still be played.
  if (const int row = CandidateRow(user); row >= 0)
    DeleteCandidateRow(row);
  if (!Offline() && !MyChatOn() && HasMainInterface())
    PlayMainSound(u"user_disconnected.ogg");
}

// Turns a changed mark into a change of the user's role. Bots have no role, so for them just the
// count on the start button is renewed.
void TGameRoomInterf::CandidateMarked(int row) {
  if (fCandidates == nullptr || row < 0 || row >= fCandidates->Count())
    return;
  // Setting marks or roles below can bring the list's select event back here. The flag makes the
  // handler from BuildCandidates skip it, and the scope clears it on every way out.
  const common::ScopedFlag handling(fHandlingCandidateMark, true);
  if (TUser* user = fCandidateUsers[static_cast<size_t>(row)]) {
    const bool mark = CandidateMark(row);
    // The manager's own row passes when it is being marked; taking the mark away leads to the
    // other branch, which puts it back.
    if (!IsMe(*user) || mark) {
      // A refusal is just signalled here. If a mark was refused, UpdateStartButton takes it off
      // again, since the role is still not RoleReady.
      if (!SetReady(*user, mark))
        Beep();
    } else {
      // The manager stays ready through the list: the own mark cannot be taken away.
      SetCandidateMark(row, true);
    }
  }
  // Still inside the flag's scope, so marks it takes off do not start this method anew.
  UpdateStartButton();
}

void TGameRoomInterf::CandidateClick() {
  if (fCandidates == nullptr)
    return;
  const int row = fCandidates->ItemIndex();
  // Unmarking a bot's row and clicking it takes the bot out of the list, while a person's row
  // stays.
  if (CandidateIsBot(row) && !CandidateMark(row))
    DeleteCandidateRow(row);
}

void TGameRoomInterf::SelectAllCandidates() {
  if (fCandidates == nullptr)
    return;
  for (int row = 0; row < fCandidates->Count(); ++row) {
    if (CandidateMark(row))
      continue;
    TUser* user = fCandidateUsers[static_cast<size_t>(row)];
    // A bot is marked straight away, as the null test spares the call to SetReady. A person is
    // marked only if SetReady agrees.
    SetCandidateMark(row, user == nullptr || SetReady(*user, true));
  }
  UpdateStartButton();
  if (fStartButton != nullptr && GameShowing())
    fStartButton->setFocus();
}

// Row order matters because StartGame hands out seats from the top down, so moving an entry
// changes where that player sits.
void TGameRoomInterf::MoveCandidate(int step) {
  if (fCandidates == nullptr)
    return;
  const int row = fCandidates->ItemIndex();
  const int other = row + step;
  // The row is tested as well as its target: without a current row, -1 and a step of 1 would give
  // target 0, which looks valid.
  if (row < 0 || other < 0 || other >= fCandidates->Count()) {
    TChatRoomInterf::PlaySound(u"error.ogg", TChatSoundStore::Window);
    return;
  }
  // The list and fCandidateUsers are exchanged together, or names and users would no longer match.
  // The moved entry stays current, so the key can be pressed again.
  fCandidates->Exchange(row, other);
  std::swap(fCandidateUsers[static_cast<size_t>(row)], fCandidateUsers[static_cast<size_t>(other)]);
  fCandidates->SetItemIndex(other);
}

// Offers the friends who are not in the room as a menu on the invite button. Each way out before
// the menu is shown gives a sound or an announcement, so the key does not fail silently.
void TGameRoomInterf::InviteFriends() {
  // The list's key answers where the button is disabled: offline there is nobody to reach.
  if (AppSetting(u"init", u"offline", false) || HasDevelopmentPackage() || Offline() ||
      fInviteButton == nullptr) {
    TChatRoomInterf::PlaySound(u"error.ogg", TChatSoundStore::Window);
    return;
  }
  TShellSession* session = Session();
  const std::vector<TRosterInfo> friends =
      session != nullptr ? session->Friends() : std::vector<TRosterInfo>{};
  TMenuItemList* menu = fInviteButton->Menu();
  if (friends.empty() || menu == nullptr) {
    Announcement(Translate(u"no_friends_to_invite"), 3000, true);
    return;
  }
  // A friend who is in the room already has nothing to be invited to.
  std::vector<TRosterInfo> away;
  for (const TRosterInfo& entry : friends)
    if (!InThisRoom(entry))
      away.push_back(entry);
  if (away.empty()) {
    Announcement(Translate(u"friends_in_the_room"), 3000, true);
    return;
  }
  // The button keeps its menu between calls, so the entries of the last call go before new ones
  // are added.
  menu->Clear();
  std::weak_ptr<bool> alive = fGameAlive;
  for (size_t i = 0; i < away.size(); ++i) {
    const TRosterInfo& entry = away[i];
    const std::u16string name = common::Utf8ToUtf16(entry.Name.empty() ? entry.JID : entry.Name);
    TMenuItem* item = menu->addItem(u"friend" + IntToText(static_cast<int64_t>(i)));
    if (item == nullptr)
      continue;
    // A friend's name is shown as it is, never taken for a language key.
    item->SetCaption(name);
    if (platform::ui::MenuItem* native = item->NativeItem())
      native->Caption = common::Utf16ToUtf8(name);
    // The handler takes copies of the entry and the name, as the vector they come from is gone by
    // the time an item is clicked.
    item->onClick.SetNative([this, alive, entry, name] {
      if (alive.expired())
        return;
      // He may have come in while the menu showed.
      if (InThisRoom(entry))
        Announcement(Translate(u"friends_in_the_room"), 3000, true);
      else
        SendInvitation(entry.JID, name);
    });
  }
  menu->Show();
}

bool TGameRoomInterf::InThisRoom(const TRosterInfo& entry) {
  // Nicknames are unique in the community: a friend's is the name the room knows him by.
  TCustomRoomCtrl* control = Control();
  // A friend without a name cannot be compared and counts as away, so such a friend is still
  // offered, by address.
  if (entry.Name.empty() || control == nullptr)
    return false;
  const std::u16string name = common::Utf8ToUtf16(entry.Name);
  for (int i = 0; i < control->countUsers(); ++i)
    if (TUser* user = control->getUser(i); user != nullptr && !IsMe(*user) && user->GetName() == name)
      return true;
  return false;
}

std::u16string TGameRoomInterf::InvitationText() {
  // The game as the window's caption names it; a package without a title by the room's name.
  std::u16string game = TrimStr(GetCaptionText());
  // The caption comes first, then the package title, then the interface id.
  if (game.empty())
    game = PackageTitle();
  if (game.empty()) {
    const std::u16string id = InterfIDStr();
    // The part up to the first underscore is cut off: "room_chess" gives "chess", and an id
    // without one is used whole.
    game = id.substr(id.find(u'_') == std::u16string::npos ? 0 : id.find(u'_') + 1);
  }
  // My own name, not the pronoun the candidate list shows me by.
  std::u16string me = fUser->GetName();
  if (me.empty())
    if (TShellSession* session = Session())
      me = common::Utf8ToUtf16(session->CurrentLogin());
  // The values go in as name, game and room id, and the language's text has to expect them in this
  // order.
  return FormatText(Translate(u"invitation_message"),
                    {Variant(me), Variant(game), Variant(UIntToText(ServerID()))});
}

void TGameRoomInterf::SendInvitation(const std::string& jid, const std::u16string& name) {
  TShellSession* session = Session();
  // A missing session and a message that was not accepted end the same way, with the error sound
  // and the failure text.
  if (session != nullptr && session->SendChatMessage(jid, common::Utf16ToUtf8(InvitationText()))) {
    Announcement(FormatText(Translate(u"invitation_sent"), {Variant(name)}), 3000, true);
    return;
  }
  TChatRoomInterf::PlaySound(u"error.ogg", TChatSoundStore::Window);
  Announcement(FormatText(Translate(u"invitation_not_sent"), {Variant(name)}), 3000, true);
}

// Adds one marked bot at the end and numbers the bots anew. Names follow row order: if "bot1" and
// "bot3" are left, they become "bot1" and "bot2", and the new one is "bot3".
void TGameRoomInterf::AddBot() {
  if (!fBotExists || fCandidates == nullptr)
    return;
  // Reached when the list has filled up or a bet applies; the button is then brought in line
  // instead of a row being added.
  if (!BotFits()) {
    UpdateAddBotButton();
    return;
  }
  // The marks are noted before any row is rewritten and put back after endUpdate, so they end as
  // they were whatever the rewriting does to them.
  std::vector<bool> marks;
  for (int row = 0; row < fCandidates->Count(); ++row)
    marks.push_back(CandidateMark(row));
  fCandidates->beginUpdate();
  const std::u16string bot = GameText(u"bot", 0);
  int bots = 0;
  for (int row = 0; row < fCandidates->Count(); ++row)
    if (CandidateIsBot(row))
      fCandidates->Setitems(row, bot + IntToText(++bots));
  const int row = AddCandidateRow(bot + IntToText(bots + 1), nullptr, true);
  // This relies on the new row being the last one; a row inserted elsewhere would shift the saved
  // marks against the list.
  marks.push_back(true);
  fCandidates->SetItemIndex(row);
  fCandidates->endUpdate();
  for (int i = 0; i < fCandidates->Count() && i < static_cast<int>(marks.size()); ++i)
    SetCandidateMark(i, marks[static_cast<size_t>(i)]);
  if (fStartButton != nullptr && GameShowing())
    fStartButton->setFocus();
}

// Brings the marks, the button's texts and the room's player count into agreement. It runs after
// each change of marks and sends a step just when the number differs from the stored one.
void TGameRoomInterf::UpdateStartButton() {
  if (fStartButton == nullptr)
    return;
  if (fCandidates == nullptr) {
    // Without a list there is no number to tell, so the spoken name set below is emptied and the
    // caption loses its brackets.
    SetAccName(fStartButton->Button(), u"", false);
    fStartButton->SetCaption(Translate(u"start"));
    return;
  }
  int marked = 0;
  for (int row = 0; row < fCandidates->Count(); ++row) {
    TUser* user = fCandidateUsers[static_cast<size_t>(row)];
    // A person's mark stands only while the role is RoleReady. The mark is read again below, so
    // one taken off here is not counted; bots count by their mark alone.
    if (CandidateMark(row) && user != nullptr && Role(*user) != RoleReady)
      SetCandidateMark(row, false);
    if (CandidateMark(row))
      ++marked;
  }
  // The count in brackets is for the eye; a screen reader would read the brackets out, so the
  // button's name says the count in words. The caption's change tells the reader of it.
  SetAccName(fStartButton->Button(),
             Translate(u"start") + u", " +
                 FormatText(GameNumText(u"count_players_chosen", 0, marked),
                            {Variant(int32_t{marked})}),
             false);
  fStartButton->SetCaption(Translate(u"start") + u" [" + IntToText(marked) + u"]");
  // An unchanged number ends here, so repeated calls send nothing. The comparison comes first, so
  // no step is opened for it; if synchPrepare fails, there is nothing to take back.
  if (BaseInt(u"countplayers") == marked || !synchPrepare(true))
    return;
  try {
    {
      // The change is made in the manager's name, not as a trusted one, so the room can refuse it.
      // The block ends that mode before the step is sent.
      TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
      fRoom->get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{marked}));
      fRoom->get(u"c__").Get(u"countplayers").SetValue(Variant(int32_t{marked}));
    }
    // Throws if the room did not allow the change; synchCancel then restores what synchPrepare
    // saved and announces the error.
    synchDone(false);
  } catch (const std::exception&) {
    synchCancel(true);
  }
}

void TGameRoomInterf::WaitForTheNextGame() {
  // Nothing else turns a room back from playing once its game is over: its title, and the
  // main window's list of the others, would say it plays while its manager chooses the players.
  TGameRoomConfig* game = Game();
  // synchPrepare stands last because it opens a step: it must run only when the manager is here,
  // no game is running and the room still says it plays.
  if (!fIsManager || fUser == nullptr || game == nullptr || game->isStarted() ||
      fRoom->Mode() != rmPlaying || !synchPrepare(true))
    return;
  try {
    {
      TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
      fRoom->SetMode(rmWaiting);
    }
    synchDone(false);
  } catch (const std::exception&) {
    synchCancel(true);
  }
}

// Seats the marked rows from the top down and starts the game, all as one step: either everything
// is sent or the saved state comes back.
void TGameRoomInterf::StartGame() {
  TGameRoomConfig* game = Game();
  if (game == nullptr || fCandidates == nullptr)
    return;
  // A finished game is reset before synchPrepare takes its snapshot. If the start fails, the room
  // therefore goes back to the reset game, not to the finished one.
  if (game->isOver()) {
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    game->resetToDefaultValues();
  }
  if (!synchPrepare(true))
    return;
  try {
    {
      TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
      // Seats count marked rows, not all rows: with rows 0 and 2 marked, row 2 gets seat 1, so no
      // seat is left empty between players.
      int seat = 0;
      for (int row = 0; row < fCandidates->Count(); ++row) {
        if (!CandidateMark(row))
          continue;
        // When the game has no further seat, the remaining marked rows are left out.
        TPlayer* player = game->PlayerByRealIndex(seat);
        if (player == nullptr)
          break;
        TConfigSection& section = *player->PublicSection();
        section.Get(u"index").SetValue(Variant(int32_t{seat}));
        if (TUser* user = fCandidateUsers[static_cast<size_t>(row)]) {
          section.Get(u"id").SetValue(Variant::OfInt(varLongWord, user->ID()));
          section.Get(u"name").SetValue(Variant(user->GetName()));
          section.Get(u"gender").SetValue(Variant(int32_t{user->GetGender()}));
        } else {
          std::u16string name;
          int gender = 0;
          // The row is passed, not the seat. It is never below the seat, so the names of all seats
          // filled so far are compared.
          MakeBotUser(row, name, gender);
          // Bots get id 0, written out so that no id set earlier stays in the seat.
          section.Get(u"id").SetValue(Variant::OfInt(varLongWord, 0));
          section.Get(u"name").SetValue(Variant(name));
          section.Get(u"gender").SetValue(Variant(int32_t{gender}));
        }
        ++seat;
      }
      // Start comes after the seats are filled, and the mode after that, all still within the
      // manager's request.
      game->Start();
      // A hidden room stays hidden while it plays.
      if (fRoom->Mode() != rmHidden)
        fRoom->SetMode(rmPlaying);
    }
    synchDone(false);
  } catch (const std::exception&) {
    synchCancel(true);
  }
}

bool TGameRoomInterf::isStart() {
  TGameRoomConfig* game = Game();
  return game != nullptr && game->isStarted();
}

void TGameRoomInterf::RebuildWaitingView() {
  if (fCandidates == nullptr)
    return;
  if (MyChatOn() && ChatPanel() != nullptr)
    if (TGameRoomForm* form = GameForm(); form != nullptr && !form->chatPanel().Visible())
      ShowChatView();
  // The list view goes with the rest of the contents, and the column layout that BuildCandidates
  // set is turned back into a centred row.
  Clear();
  if (TFlexBox* box = FlexBox()) {
    box->SetFlexDirection(TFlexDirection::Row);
    box->SetJustifyContent(TJustify::Center);
    box->SetAlignContent(TAlign::Center);
  }
  SetFlexGrow(1);
  titleUpdate();
  SetStatusText(GetDescription());
}

// Draws a gender and then a name from that gender's list, and tries again when the name is empty
// or used. Here k is the number of leading seats whose names must differ, and it also numbers the
// fallback name.
void TGameRoomInterf::MakeBotUser(int k, std::u16string& name, int& gender) {
  TLang* lang = Lang();
  const auto exists = [lang](const char16_t* key) { return lang != nullptr && lang->Exists(key); };
  const auto names = [&](int g) -> std::u16string {
    const char16_t* key = g == 1   ? u"nicknames_female"
                          : g == 2 ? u"nicknames_neuter"
                                   : u"nicknames_male";
    // A missing list is replaced by the neuter one, and without that the text is empty, which
    // costs a draw or counts as a taken name.
    if (!exists(key))
      key = u"nicknames_neuter";
    return exists(key) ? lang->Get(key, 0, false) : std::u16string();
  };
  TGameRoomConfig* game = Game();
  for (int draw = 0; draw <= MaxBotNameDraws; ++draw) {
    int g = static_cast<int>(ProcessRandom().Below(3));
    // Changed before the name is drawn, so the gender handed back belongs to the list the name
    // came from.
    if (g == 2 && !exists(u"nicknames_neuter"))
      g = 0;
    // The language holds the names of a list in one text: "Ann/Eve" gives two to draw from.
    const StringArray list = Explode(u"/", names(g));
    if (list.empty())
      continue;
    std::u16string candidate =
        TrimStr(list[ProcessRandom().Below(static_cast<uint32_t>(list.size()))]);
    bool taken = candidate.empty();
    // Users and bots are compared alike, and the first equal name ends the search.
    for (int seat = 0; seat < k && !taken && game != nullptr; ++seat)
      if (TPlayer* player = game->PlayerByRealIndex(seat))
        taken = player->PublicSection()->Get(u"name").GetValue().ToText() == candidate;
    if (!taken) {
      name = std::move(candidate);
      gender = g;
      return;
    }
  }
  // Reached when no draw gave a free name, so the caller gets a name in any case: k = 2 gives the
  // word for bot followed by 3, with gender 0.
  name = GameText(u"bot", 0) + IntToText(k + 1);
  gender = 0;
}

// --- The texts -----------------------------------------------------------------------------------

std::u16string TGameRoomInterf::PlayerCountText() {
  TGameRoomConfig* game = Game();
  if (game == nullptr)
    return {};
  std::vector<uint32_t> counts = game->allowedCountPlayers();
  std::sort(counts.begin(), counts.end());
  // Asking for this text can change the game's settings: the sorted order is written back, and
  // PrefilledBotCount goes through the counts in the order kept there. Counts already in order are
  // left alone.
  if (counts != game->allowedCountPlayers())
    game->setAllowedCountPlayers(counts);
  TCountTexts texts;
  // The number passed as form picks the grammatical variant of the text. These functions hold this
  // window's pointer but are used up within this call.
  texts.Etc = [this](uint32_t form, const std::u16string& arg) {
    return FormatText(GameNumText(u"count_players_requires_etc", 0, static_cast<int>(form)),
                      {Variant(arg)});
  };
  texts.FromTo = [this](uint32_t form, uint32_t min, uint32_t max) {
    return FormatText(GameNumText(u"count_players_requires_from_x_to_y", 0, static_cast<int>(form)),
                      {Variant(int32_t(min)), Variant(int32_t(max))});
  };
  texts.Or = [this] { return GameText(u"or", 0); };
  return PlayerCountRequirement(counts, texts);
}

std::u16string TGameRoomInterf::FeeText() {
  // Either value being zero, or missing, means there is no fee to tell. The amount in the text
  // comes from the rank; the fee itself just switches the text on.
  if (BaseInt(u"fee") == 0 || BetValue() == 0)
    return {};
  return FormatText(GameText(u"this_game_is_fee", 0), {Variant(FormatPoints(BaseInt(u"rank"), 1))});
}

void TGameRoomInterf::Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) {
  // This one key is replaced by its text together with the allowed counts, so the user hears what
  // would be accepted. Other texts pass through unchanged.
  if (aText == u"unacceptable_count_players") {
    TChatRoomInterf::Announcement(
        Sentences({GameText(u"unacceptable_count_players", 0), PlayerCountText()}), aLifetime,
        aInterupt);
    return;
  }
  TChatRoomInterf::Announcement(aText, aLifetime, aInterupt);
}

// Chooses what to read out by the state of the room: a running game first, then the candidate
// list, then the chat room's own status.
void TGameRoomInterf::AnnounceStatusBar() {
  TGameRoomConfig* game = Game();
  if (game != nullptr && game->IsStartDone()) {
    // An announcement still pending over a saved status is left to the base class; without one,
    // the status is emptied and built anew from the game.
    if (fStatusSaved && !PendingAnnouncement().empty()) {
      TChatRoomInterf::AnnounceStatusBar();
      return;
    }
    SetStatusHistoryIndex(-1);
    SetStatusText(u"");
    UpdateGameStatus(0);
    return;
  }
  if (fCandidates != nullptr) {
    Announcement(CandidatesPrompt(), 3000, false);
    return;
  }
  TChatRoomInterf::AnnounceStatusBar();
}

// Reads a number from the room's i__ section. A missing room, section or value gives 0, as does a
// value that cannot be read as a number, so callers cannot tell these from a stored 0. With no row
// marked and no count stored, for example, UpdateStartButton sees 0 on both sides and sends
// nothing.
int64_t TGameRoomInterf::BaseInt(std::u16string_view name) const {
  TConfigSection* base = fRoom ? fRoom->Find(u"i__") : nullptr;
  TConfigParam* param = base != nullptr ? base->Find(name) : nullptr;
  if (param == nullptr)
    return 0;
  try {
    return param->GetValue().AsInt64();
  } catch (const std::exception&) {
    return 0;
  }
}

} // namespace qev::client
