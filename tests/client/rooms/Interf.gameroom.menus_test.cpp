// A game window's menus: the entries an offline game has, the administrator's entries, and the
// information keys that walk the players (a new key first tells about the same player).
#include "client/cross_controls/cc.menus.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/shell/glob.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/game_play_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// Seats with a visible param of their own that the information keys say.
const TTexts ScoreTexts = {
    {"config.custom.pas", "self.addglobalparam('count', cpInt, 0);"},
    {"player.public.pas", "self.addglobalparam('score', cpInt, 0).Visible := true;"},
};

TMenuItemList* AnnounceList(TGameRoomInterf& window) {
  return window.AnnounceMenu();
}

// Looks only at the list's direct children. The cast drops plain entries, so an entry of this name
// that opens no submenu is no match. A null list gives nullptr too, so one assert covers both
// misses.
TMenuItemList* SubList(TMenuItemList* list, std::u16string_view name) {
  for (int i = 0; list != nullptr && i < list->Count(); ++i)
    if (auto* sub = dynamic_cast<TMenuItemList*>(list->items(i));
        sub != nullptr && sub->Name() == name)
      return sub;
  return nullptr;
}

class GameMenusTest : public GamePlayTest {};

TEST_F(GameMenusTest, AnOfflineGameHasNoChatOrGameView) {
  TNotingGameRoom& window = OpenNoting(PlainGameTexts);
  EXPECT_EQ(window.GameItem(), nullptr);
  EXPECT_EQ(window.ChatItem(), nullptr);
  EXPECT_EQ(ItemOf(window.Menu(), u"game"), nullptr);
  EXPECT_EQ(ItemOf(window.Menu(), u"chat"), nullptr);
  EXPECT_NE(window.CloseItem(), nullptr);
  ASSERT_NE(window.DrawItem(), nullptr);
  // No draw before a game runs; the update waits for it too.
  EXPECT_FALSE(window.DrawItem()->Visible());
  EXPECT_FALSE(window.UpdateItem()->Enabled());
  window.ShowChatView();
  EXPECT_FALSE(window.GameForm()->chatPanel().Visible());
}

TEST_F(GameMenusTest, WithMyChatOffTheSecondChatKeyTurnsItOn) {
  TTexts texts = PlainGameTexts;
  texts.emplace_back("user.public.pas", "self.addglobalparam('chat', cpBool, true);");
  TNotingGameRoom& window = OpenNoting(texts);
  window.MakeChat();
  TConfigParam* chat = window.User()->PublicSection()->Find(u"chat");
  ASSERT_NE(chat, nullptr);
  {
    // The trusted mode covers only this write. Its block ends before the key is tried, so the
    // window's own change of the param later runs without it.
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    chat->SetValue(Variant(false));
  }
  Pass(std::chrono::milliseconds(1100));
  TGameRoomForm& form = *window.GameForm();
  // The first request only says the hint: neither the panels nor the param change. The second
  // finds the param still false, sets it to true and swaps the main panel for the chat.
  window.ShowChatView();
  EXPECT_EQ(window.LastSaid(), window.Translate(u"click_again_to_chat_on"));
  EXPECT_FALSE(form.chatPanel().Visible());
  EXPECT_FALSE(chat->GetValue().AsBoolean());
  window.ShowChatView();
  EXPECT_TRUE(form.chatPanel().Visible());
  EXPECT_FALSE(form.MainPanel().Visible());
  EXPECT_TRUE(chat->GetValue().AsBoolean());
  // And back to the game.
  window.ShowGameView();
  EXPECT_TRUE(form.MainPanel().Visible());
  EXPECT_FALSE(form.chatPanel().Visible());
}

TEST_F(GameMenusTest, TheAdministratorsEntriesNeedTheSetting) {
  // Only the value equal to my own ID, 1, brings announce_timeout; 0 and 2 do not.
  // announce_description is expected in each round, so a missing announce_timeout cannot come from
  // a menu that was left empty.
  for (const uint32_t admin : {0u, 1u, 2u}) {
    SCOPED_TRACE(admin);
    FindAppParam(u"games", u"administrator_id")->SetValue(Variant::OfInt(varLongWord, admin));
    TNotingGameRoom& window = OpenNoting(PlainGameTexts);
    TMenuItemList* announce = AnnounceList(window);
    ASSERT_NE(announce, nullptr);
    // I am user 1.
    EXPECT_EQ(ItemOf(announce, u"announce_timeout") != nullptr, admin == 1);
    EXPECT_NE(ItemOf(announce, u"announce_description"), nullptr);
    window.Close(true);
    Drain();
  }
}

TEST_F(GameMenusTest, TheInformationKeysWalkThePlayersAndANewKeyStaysWithTheSamePlayer) {
  TNotingGameRoom& window = OpenNoting(ScoreTexts);
  StartGame(window, {{1, u"me"}, {2, u"Ann"}, {0, u"Bot"}});
  {
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    // Seats 0, 1 and 2 get 10, 20 and 30, so the number in the spoken text tells which seat was
    // announced.
    for (int seat = 0; seat < 3; ++seat)
      window.Game()
          ->get(u"p__" + common::Utf8ToUtf16(std::to_string(seat)))
          .Get(u"score")
          .SetValue(Variant(int32_t{10 * (seat + 1)}));
  }
  window.UpdateGameMenus();
  TMenuItemList* info = SubList(AnnounceList(window), u"announce_info_about_players");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(ItemOf(info, u"announce_score"), nullptr);
  // InfoKey takes the place of a param in the public section, not its name. The place is read from
  // seat 0 and used for the other seats too; -1 means not found and stops the test at the assert.
  int position = -1;
  const TConfigSection& section = *window.Game()->PlayerByRealIndex(0)->PublicSection();
  for (int i = 0; i < section.Count(); ++i)
    if (section.Param(i).Name() == u"score")
      position = i;
  ASSERT_GE(position, 0);

  const std::u16string me = window.Game()->PlayerByRealIndex(0)->Name();
  const std::u16string ann = window.Game()->PlayerByRealIndex(1)->Name();
  const std::u16string bot = window.Game()->PlayerByRealIndex(2)->Name();
  window.InfoKey(position, true);
  EXPECT_EQ(window.LastSaid(), me + u" 10");
  window.InfoKey(position, true);
  EXPECT_EQ(window.LastSaid(), ann + u" 20");
  window.InfoKey(position, false);
  EXPECT_EQ(window.LastSaid(), me + u" 10");
  window.InfoKey(position, false);
  EXPECT_EQ(window.LastSaid(), bot + u" 30");
  // Another key tells about the same player first.
  window.Forget();
  window.announcementInfoAboutPlayers(0, true, u"");
  EXPECT_EQ(window.InfoIndex(), 2);
  // Returning to the score key is again a change of key, so the bot at seat 2 is told about once
  // more. Only the repeat moves on, wrapping from seat 2 to seat 0.
  window.InfoKey(position, true);
  EXPECT_EQ(window.LastSaid(), bot + u" 30");
  window.InfoKey(position, true);
  EXPECT_EQ(window.LastSaid(), me + u" 10");
}

TEST_F(GameMenusTest, TheTeamWalkEndsWhenEveryTeamLeaderIsOutOfPlay) {
  TNotingGameRoom& window = OpenNoting(ScoreTexts);
  StartGame(window, {{1, u"me"}, {2, u"Ann"}, {3, u"Bob"}, {4, u"Cid"}});
  {
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    window.Game()->get(u"i__").Get(u"countteams").SetValue(Variant(int32_t{2}));
    // The turn order puts both leaders (seats 0 and 1) out of play, my seat (2) in play.
    const int order[] = {2, 3, 0, 1};
    for (int seat = 0; seat < 4; ++seat)
      window.Game()
          ->get(u"p__" + common::Utf8ToUtf16(std::to_string(seat)))
          .Get(u"index")
          .SetValue(Variant(int32_t{order[seat]}));
    // order[seat] is the seat's turn place: seats 0 and 1 get places 2 and 3, seats 2 and 3 get 0
    // and 1. With 2 players counted in play, places 0 and 1 stay in and both leaders are out.
    window.Game()->get(u"c__").Get(u"countplayers").SetValue(Variant(int32_t{2}));
  }
  // ID 3 is Bob at seat 2. Both the global user and the room's own user get it, so that myPlayer()
  // is a seat in play.
  Globals().Me->SetID(3);
  window.RoomMe()->SetID(3);
  ASSERT_NE(window.Game()->myPlayer(), nullptr);
  ASSERT_FALSE(window.Game()->myPlayer()->isSuspend());
  ASSERT_TRUE(window.Game()->playerByTeamIndex(0)->isSuspend());
  ASSERT_TRUE(window.Game()->playerByTeamIndex(1)->isSuspend());
  // It ends, on the next team.
  window.announcementInfoAboutPlayers(0, true, u"");
  // A walk that went on until it met a team in play would not return here. Each call instead moves
  // one team: first to team 0's leader, then to team 1's.
  EXPECT_EQ(window.InfoIndex(), window.Game()->playerByTeamIndex(0)->Index());
  window.announcementInfoAboutPlayers(0, true, u"");
  EXPECT_EQ(window.InfoIndex(), window.Game()->playerByTeamIndex(1)->Index());
}

} // namespace
} // namespace qev::client::testing
