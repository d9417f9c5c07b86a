// A game window of a room that the service serves (here its double): entered as a participant,
// it takes the game's start from the service's step, and a player in the running game is warned
// before a close would make him give up.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/rooms/room_transcript.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qev::client::testing {
namespace {

// The service double's game room, entered by game windows.
class OnlineGameTest : public RoomParticipantsTest {
protected:
  OnlineGameTest() : RoomParticipantsTest(u"rgam") {
    RegisterGameWindowScripts();
    // The race as the service sends it to a participant: its texts, no offline data.
    service.Package = RaceOfflinePackage();
    service.Package.erase(service.Package.find("[INTERF_END]") + 12);
    service.Package += "\r\n";
  }
  ~OnlineGameTest() override {
    // The windows go while their forms are there.
    for (TGameRoomInterf* window : windows)
      if (IsOpen(window))
        window->Close(true);
    Drain();
  }
  static bool IsOpen(const TGameRoomInterf* window) {
    for (TShellInterface* open : OpenInterfaces())
      if (open == window)
        return true;
    return false;
  }
  // `name` is the room's name as the user opened it, its flags included ("%": without chat).
  TGameRoomInterf& EnterGame(uint32_t userId, const std::u16string& name = u"table") {
    Globals().Me->SetID(userId);
    gameForms.push_back(std::make_unique<TGameRoomForm>());
    auto* window =
        new TGameRoomInterf(crmInternet, name, *gameForms.back(), nullptr, 7, nullptr);
    service.Participants.push_back(std::make_unique<TServiceDouble::TParticipant>(*window));
    windows.push_back(window);
    return *window;
  }
  // The service starts a game of user `userId` against a bot (`otherId` 0) or another user: its
  // step reaches the windows.
  void StartAgainstBot(uint32_t userId, uint32_t otherId = 0) {
    auto& game = static_cast<TGameRoomConfig&>(*service.Room);
    {
      TChangeModeScope trusted(game, ChangeModeTrusted);
      game.get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{2}));
      const uint32_t ids[] = {userId, otherId};
      const char16_t* names[] = {u"me", otherId == 0 ? u"Max" : u"Bobby"};
      for (int i = 0; i < 2; ++i) {
        TConfigSection& seat = game.get(u"p__" + IntToText(i));
        seat.Get(u"index").SetValue(Variant(int32_t{i}));
        seat.Get(u"id").SetValue(Variant::OfInt(varLongWord, ids[i]));
        seat.Get(u"name").SetValue(Variant(std::u16string(names[i])));
      }
      game.get(u"c__").Get(u"countplayers").SetValue(Variant(int32_t{2}));
      game.get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{1}));
      game.setStarted(true);
    }
    service.Control->sendRoomConfigNotification(nullptr, true, true);
    Settle();
  }

  std::vector<std::unique_ptr<TGameRoomForm>> gameForms;
  std::vector<TGameRoomInterf*> windows;
};

TEST_F(OnlineGameTest, APlayersFirstCloseOfARunningGameWarnsAndTheSecondCloses) {
  TGameRoomInterf& window = EnterGame(1);
  Settle();
  ASSERT_TRUE(IsOpen(&window));
  ASSERT_EQ(window.roomState(), rsDone);
  ASSERT_FALSE(window.IsOfflineGame());
  bool canClose = false;
  // Before a game, a close is a close.
  window.GameCloseQuery(canClose);
  EXPECT_TRUE(canClose);

  StartAgainstBot(1);
  ASSERT_TRUE(window.Game()->isStarted());
  ASSERT_NE(window.Game()->myPlayer(), nullptr);
  // The first close of the running game only warns; the second, with the warning still shown,
  // closes the window (and the player gives up).
  window.Close(false);
  Drain();
  ASSERT_TRUE(IsOpen(&window));
  EXPECT_EQ(U8(window.GetstatusBar()), U8(window.Translate(u"click_again_to_giveup_and_getout")));
  window.Close(false);
  Drain();
  EXPECT_FALSE(IsOpen(&window));
}

// The player answers the warning with Escape, as he hears it: a few seconds after it, with other
// news told on the status line meanwhile. That second Escape gives the game up and closes the
// window; an Escape long after the warning only warns again.
TEST_F(OnlineGameTest, EscapeAfterTheGiveUpWarningLeavesThoughOtherNewsCameBetween) {
  TGameRoomInterf& window = EnterGame(1);
  Settle();
  StartAgainstBot(1);
  ASSERT_NE(window.Game()->myPlayer(), nullptr);
  RoomTranscript user(window, *window.GameForm());
  const std::string warning = U8(window.Translate(u"click_again_to_giveup_and_getout"));
  for (const int seconds : {12, 4}) {
    SCOPED_TRACE(seconds);
    user.Press(platform::ui::VkEscape);
    Drain();
    ASSERT_TRUE(IsOpen(&window));
    EXPECT_EQ(U8(user.Status()), warning);
    sim.Clock().Advance(std::chrono::seconds(seconds));
    ui.ProcessMessages();
    window.Announcement(u"Max: your move", 2000, false);
    Drain();
  }
  user.Press(platform::ui::VkEscape);
  Drain();
  EXPECT_FALSE(IsOpen(&window));
}

// Bobby (12), waiting in the chat view, presses Space on "Ready to play": the button goes, and
// the focus stays by it, on the chat's history above it (not away in the edit), and Tab walks
// round the chat's controls; he hears whom he waits for. (The chat lives in the game view: a
// focus left on the window had nowhere to go, Tab said nothing.)
TEST_F(OnlineGameTest, AfterReadyToPlayTheFocusStaysByTheButtonAndTabWalksTheChat) {
  EnterGame(11);
  Settle();
  TGameRoomInterf& viewer = EnterGame(12);
  Settle();
  TGameRoomForm& form = *viewer.GameForm();
  viewer.User()->Resources().SetCounter(rcDailyGames, 1);
  viewer.User()->Resources().SetCounter(rcMonthlyGames, 1);
  ASSERT_TRUE(form.statusButton().Focused());
  RoomTranscript user(viewer, form);
  form.Log().Clear();
  user.Press(platform::ui::VkSpace);
  Settle();
  EXPECT_EQ(form.Log().Lines(), (std::vector<std::string>{"live Static: you want to play\u2026",
                                                          "focus SysListView32: Chat history",
                                                          "live Static: Waiting for me"}));
  form.Log().Clear();
  for (int i = 0; i < 3; ++i) {
    user.Press(platform::ui::VkTab);
    Settle();
  }
  EXPECT_EQ(form.Log().Lines(),
            (std::vector<std::string>{"focus Edit: Message", "focus Button: Send",
                                      "focus SysListView32: Chat history"}));
}

// The window's title says that the player plays the game he plays, not that he watches it.
TEST_F(OnlineGameTest, APlayersTitleSaysHePlays) {
  EnterGame(11);
  Settle();
  TGameRoomInterf& window = EnterGame(12);
  Settle();
  // The service's step of the start, then its start.
  StartAgainstBot(12);
  service.Participants.back()->Pushes.ServerNotification(u"gamestart=7|*");
  Settle();
  ASSERT_NE(window.Game()->myPlayer(), nullptr);
  const std::u16string caption = window.Form()->Caption();
  EXPECT_EQ(caption.find(window.GameText(u"viewer", 0)), std::u16string::npos) << U8(caption);
  EXPECT_TRUE(caption.ends_with(window.GameText(u"player", 0))) << U8(caption);
}

// Two users play; Bobby gives up by leaving (Escape, and Escape again on the warning): the game
// ends for the winner too, who is told that Bobby gave up and that he wins. (The give-up reached
// him as Bobby's own step, which a window takes as a request and not as the service's end of the
// game.)
TEST_F(OnlineGameTest, TheWinnerHearsThatTheOtherPlayerGaveUp) {
  TGameRoomInterf& winner = EnterGame(11);
  Settle();
  TGameRoomInterf& quitter = EnterGame(12);
  Settle();
  StartAgainstBot(11, 12);
  for (auto& participant : service.Participants)
    participant->Pushes.ServerNotification(u"gamestart=7|*");
  Settle();
  ASSERT_NE(quitter.Game()->myPlayer(), nullptr);
  RoomTranscript bobby(quitter, *quitter.GameForm());
  bobby.Press(platform::ui::VkEscape);
  Drain();
  bobby.Press(platform::ui::VkEscape);
  Settle();
  ASSERT_FALSE(IsOpen(&quitter));
  // The game is over for him, and he was told who gave up (the status told is kept for F2).
  EXPECT_FALSE(winner.Game()->isStarted());
  ASSERT_FALSE(winner.StatusHistory().empty());
  EXPECT_EQ(U8(winner.StatusHistory().back()),
            U8(winner.GameFormat(u"user_giveup", 0, u"Bobby") + u"! " +
               winner.GameText(u"i_win", 0) + u"! " + winner.GameText(u"game_over", 0) + u"!"));
}

// The manager's title names the room's mode in the user's words, not by its text key.
TEST_F(OnlineGameTest, TheManagersTitleNamesTheRoomsModeInWords) {
  TGameRoomInterf& window = EnterGame(11); // the service's manager of the room
  Settle();
  ASSERT_TRUE(IsOpen(&window));
  ASSERT_EQ(window.roomState(), rsDone);
  ASSERT_TRUE(window.isManager());
  const std::optional<std::u16string> key = RoomModeToStr(window.Game()->Mode());
  ASSERT_TRUE(key.has_value());
  const std::u16string words = window.Translate(*key);
  ASSERT_NE(U8(words), U8(*key)) << "the language texts are loaded";
  EXPECT_EQ(U8(window.GetSubtitle()), U8(words));
  window.titleUpdate();
  const std::u16string caption = window.Form()->Caption();
  EXPECT_TRUE(caption.ends_with(u" " + words)) << U8(caption);
  EXPECT_EQ(caption.find(u"_app_"), std::u16string::npos) << U8(caption);
}

// Bobby (12) enters the game room while the manager (11) still has its settings panel open: he
// waits on that panel. The manager's "done" then reaches him as a step, and his room runs as if he
// had come later: a viewer only, offered to get ready, with no candidate list and no manager's
// rights; the manager gets the candidate list.
TEST_F(OnlineGameTest, AnEntrantWaitsOnTheSettingsUntilTheManagerIsDoneAndThenViews) {
  RoomBeingPrepared();
  TGameRoomInterf& manager = EnterGame(11);
  Settle();
  ASSERT_EQ(manager.roomState(), rsPrepare);
  TGameRoomInterf& early = EnterGame(12);
  Settle();
  ASSERT_TRUE(IsOpen(&early));
  ASSERT_EQ(early.roomState(), rsPrepare);

  manager.PanelDone();
  Settle();
  ASSERT_TRUE(service.Room->isDone());
  for (TGameRoomInterf* window : {&manager, &early}) {
    SCOPED_TRACE(window->User()->ID());
    EXPECT_EQ(window->roomState(), rsDone);
    EXPECT_TRUE(window->Room()->isDone());
    EXPECT_EQ(window->Room()->Manager(), 11u);
    EXPECT_EQ(window->isManager(), window == &manager);
    EXPECT_EQ(window->Candidates() != nullptr, window == &manager);
  }
  EXPECT_EQ(early.Role(*early.User()), 0);
  EXPECT_EQ(U8(early.ActionText()), U8(early.Translate(u"ready_to_play")));
  // The service sees him as the viewer he is.
  TUser* seen = service.Control->findUserByID(12);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(early.Role(*seen), 0);
}

// A user who joins a room takes part in its chat as his setting says (on by default), in his own
// window as on the serving side: with his own chat taken for off, he heard none of the chat while
// he waited, and the chat view was hidden from him.
TEST_F(OnlineGameTest, AUserWhoJoinsHasHisChatOnAndWaitsInTheChatView) {
  EnterGame(11);
  Settle();
  TGameRoomInterf& viewer = EnterGame(12);
  Settle();
  TConfigParam* own = viewer.User()->PublicSection()->Find(u"chat");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->GetValue().AsBoolean()) << "his own window has his chat off";
  EXPECT_TRUE(viewer.GameForm()->chatPanel().Visible()) << "he waits in the chat view";
}

// Bobby (12), a viewer only who entered without the chat, presses Space on "Ready to play": the
// button goes, and he is not left on an empty window with nothing said: he hears that he waits
// for the manager, who starts the game.
TEST_F(OnlineGameTest, ReadyToPlayTellsWhomThePlayerWaitsFor) {
  TGameRoomInterf& manager = EnterGame(11);
  Settle();
  TGameRoomInterf& viewer = EnterGame(12, u"table%");
  Settle();
  ASSERT_EQ(viewer.Role(*viewer.User()), 0);
  ASSERT_EQ(U8(viewer.ActionText()), U8(viewer.Translate(u"ready_to_play")));
  TGameRoomForm& form = *viewer.GameForm();
  // He has games left to play today and this month.
  viewer.User()->Resources().SetCounter(rcDailyGames, 1);
  viewer.User()->Resources().SetCounter(rcMonthlyGames, 1);
  // He has come to the button (Tab).
  form.statusButton().SetFocus();
  ASSERT_TRUE(form.statusButton().Focused());
  RoomTranscript user(viewer, form);
  user.Press(platform::ui::VkSpace);
  Settle();
  EXPECT_FALSE(form.statusButton().Visible());
  TUser* boss = viewer.UserByID(manager.User()->ID());
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(U8(user.Spoken()), "Waiting for " + U8(boss->GetName()));
}

// The manager invites friends from the candidate screen: Ctrl+I on the list pops the friends up
// on the "invite friends" button (mutual contacts only, a nameless one by its address), and the
// one chosen gets a chat message that names the game and the room, while the manager hears that
// it went. A session that cannot send says so; with no friend at all the user hears that.
TEST_F(OnlineGameTest, CtrlIOffersTheFriendsAndTheChosenOneIsInvitedToTheRoom) {
  session->Roster = {
      {"bob", "Bob", "", "lib", psChat, csBoth, false, 1},
      {"carol", "", "", "", psOffline, csBoth, false, 2},
      {"dave", "Dave", "", "lib", psChat, csBoth, true, 3}, // blocked
      {"eve", "Eve", "", "lib", psChat, csFrom, false, 4},  // asked, not a friend yet
  };
  TGameRoomInterf& window = EnterGame(11);
  Settle();
  ASSERT_NE(window.Candidates(), nullptr);
  ASSERT_NE(window.InviteButton(), nullptr);
  EXPECT_TRUE(window.InviteButton()->Enabled());
  RoomTranscript user(window, *window.GameForm());
  window.Candidates()->setFocus();
  user.Press('I', platform::ui::ScCtrl);
  Drain();
  TMenuItemList* menu = window.InviteButton()->Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(window.InviteButton()->NativePopupMenu(), nullptr);
  EXPECT_EQ(window.InviteButton()->NativePopupMenu()->PopupCount, 1);
  std::vector<std::string> shown;
  for (int i = 0; i < menu->Count(); ++i)
    shown.push_back(menu->items(i)->NativeItem()->Caption);
  EXPECT_EQ(shown, (std::vector<std::string>{"Bob", "carol"}));

  // Who invites (by name, not the list's "you"), the game (this package has no title: the
  // room's name) and the room's number.
  const std::string invitation = U8(window.InvitationText());
  EXPECT_EQ(invitation, "me invites you to play table, room 7");
  dynamic_cast<TMenuItem*>(menu->items(1))->click();
  Drain();
  ASSERT_FALSE(session->FriendCalls.empty());
  EXPECT_EQ(session->FriendCalls.back(), "message carol " + invitation);
  EXPECT_EQ(U8(user.Spoken()), "Invitation sent to carol");

  // A message the session cannot send is said not to have gone.
  session->FriendOperationsSucceed = false;
  user.Hush();
  user.Press('I', platform::ui::ScCtrl);
  Drain();
  dynamic_cast<TMenuItem*>(menu->items(0))->click();
  Drain();
  EXPECT_EQ(session->FriendCalls.back(), "message bob " + invitation);
  EXPECT_EQ(U8(user.Spoken()), "The invitation to Bob was not sent");

  // Nobody to invite: said, and nothing pops up.
  session->Roster.resize(0);
  user.Hush();
  user.Press('I', platform::ui::ScCtrl);
  Drain();
  EXPECT_EQ(window.InviteButton()->NativePopupMenu()->PopupCount, 2);
  EXPECT_EQ(U8(user.Spoken()), "You have no friends to invite");
}

} // namespace
} // namespace qev::client::testing
