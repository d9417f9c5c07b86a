// The push dispatcher over stand-in rooms and a stand-in main window: which room each push line
// reaches, what it does to the signed-in user, the sounds and texts of rating changes, and that a
// bad line is logged while the lines after it are still handled.
#include "client/cross_controls/funcs.codec.h"
#include "client/shell/Interf.main.pushes.h"
#include "tests/client/shell/push_stand_ins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace qev::client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TStandInPushLanguage;
using testing::TStandInPushRoom;
using testing::TStandInPushTarget;
using PushLines = std::vector<std::u16string>;

struct PushCase {
  std::u16string text;
  PushLines expected;
};

// Eight open interfaces after the main window: a dialog first, then rooms in list order; two
// share id 5 and two share id 9, so that the kind of a lookup and the list order both matter.
class PushDispatcherTest : public ::testing::Test {
protected:
  PushDispatcherTest() {
    target.AddRoom(0, TRoomKind::Custom, u""); // a dialog
    board = target.AddRoom(5, TRoomKind::Custom, u"rcus_board");
    chess = target.AddRoom(5, TRoomKind::Game, u"rgam_chess");
    lobby = target.AddRoom(7, TRoomKind::Chat, u"rcha_lobby");
    target.AddRoom(8, TRoomKind::User, u"ruse_home");
    cards = target.AddRoom(9, TRoomKind::Game, u"rgam_cards");
    target.AddRoom(9, TRoomKind::Chat, u"rcha_second");
    quiz = target.AddRoom(17, TRoomKind::Custom, u"rcus_quiz");
    cards->chatPanel = false;
    quiz->intercepts = {{u"foo", true}, {u"bar", false}};
    for (TStandInPushRoom* room : {chess, lobby}) {
      room->AddUser(13);
      room->AddSignedInEntry(42);
    }
    target.me = testing::PushJournalledUser(target.journal, 42, true, u"me");
  }

  PushLines Push(std::u16string_view text) {
    target.journal.Lines.clear();
    dispatcher.ServerNotification(text);
    return target.journal.Lines;
  }

  void ExpectCases(const std::vector<PushCase>& cases) {
    for (const PushCase& c : cases)
      EXPECT_EQ(Push(c.text), c.expected) << common::Utf16ToUtf8(c.text);
  }

  TStandInPushLanguage language;
  TStandInPushTarget target{language.Get()};
  TPushDispatcher dispatcher{target};
  TStandInPushRoom* board = nullptr;
  TStandInPushRoom* chess = nullptr;
  TStandInPushRoom* lobby = nullptr;
  TStandInPushRoom* cards = nullptr;
  TStandInPushRoom* quiz = nullptr;
};

TEST_F(PushDispatcherTest, RoomPushesReachTheFirstRoomOfTheirKind) {
  const std::u16string hello = EncodeBase64Line(u"hello\r\nthere");
  ExpectCases({
      {u"mngr=5|77", {u"rcus_board managerChanged 77"}},
      {u"mngr=6|77", {}},
      {u"mngr=5", {}},
      {u"rud=7|13", {u"rcha_lobby userDisconnect 13"}},
      {u"synch=5|12|13|conf", {u"rcus_board roomSynchronize [12][13][conf][][]"}},
      {u"synch=5|12|13|conf|up|pp", {u"rcus_board roomSynchronize [12][13][conf][up][pp]"}},
      {u"synch=5|12|13", {}},
      {u"downtime=8|30", {u"ruse_home Downtime 30"}},
      // Only game rooms start games: the custom room with the same id comes first.
      {u"gamestart=5|a", {u"rgam_chess GameStarted [a][]"}},
      {u"gamestart=5|a|b", {u"rgam_chess GameStarted [a][b]"}},
      {u"gamestart=7|a|b", {}},
      // A chat lookup finds game rooms too.
      {u"txt=5|13|*|" + hello, {u"rgam_chess ChatText 13 to * [hello\r\nthere]"}},
      {u"txt=7|13|42|" + hello, {u"rcha_lobby ChatText 13 to 42 [hello\r\nthere]"}},
      // The first room with the id ends the search, with or without a chat panel.
      {u"txt=9|13|*|" + hello, {}},
      {u"txt=8|13|*|" + hello, {}},
      {u"voice=7|13|*|true|0|data", {u"rcha_lobby ChatVoice 13 to * last new [data]"}},
      {u"voice=7|13|*|True|2|data", {u"rcha_lobby ChatVoice 13 to * more update [data]"}},
      {u"voice=7|13|*|true|0", {}},
      // PushLines end at CR LF, CR or LF; empty lines and lines without a name are skipped.
      {u"mngr=5|1\r\nmngr=5|2\rmngr=5|3\n\nmngr 5|4\n=5|5\r\nmngr=5|6\r\n",
       {u"rcus_board managerChanged 1", u"rcus_board managerChanged 2",
        u"rcus_board managerChanged 3", u"rcus_board managerChanged 6"}},
  });
}

TEST_F(PushDispatcherTest, OtherNamesGoToTheRoomsInterceptOrTheLog) {
  ExpectCases({
      {u"foo=17|a|b", {u"rcus_quiz intercept foo [a][b]"}},
      {u"foo=17", {u"rcus_quiz intercept foo "}},
      // Every "|" separates: one at the end gives an empty last field.
      {u"foo=17|a|", {u"rcus_quiz intercept foo [a][]"}},
      // An intercept without a handler takes the push silently.
      {u"bar=17|a", {}},
      {u"baz=17|a", {u"log Unknown command: baz for server #17#rcus_quiz"}},
      // Names are compared with case, and no escaping is undone.
      {u"Mngr=5|77", {u"log Unknown command: Mngr for server #5#rcus_board"}},
      {u"foo=17|a&#124;b|%", {u"rcus_quiz intercept foo [a&#124;b][%]"}},
      {u"baz=99|a", {}},
      {u"baz=", {}},
      {u"mail=17|a", {}},
      {u"change_general_config=17|a",
       {u"log Unknown command: change_general_config for server "
        u"#17#rcus_quiz"}},
  });
}

TEST_F(PushDispatcherTest, GeneralConfigChangeRunsTheHandlerOrBeeps) {
  EXPECT_THAT(Push(u"change_general_config=a|b|c|d"), ElementsAre(u"beep"));
  target.generalConfigHandler = true;
  EXPECT_THAT(Push(u"change_general_config=a|b|c|d"),
              ElementsAre(u"onGeneralConfigChanged [a][b][c]"));
}

TEST_F(PushDispatcherTest, RudThenRucAreHandledInOrder) {
  TUser joining(false);
  joining.SetID(21);
  const std::u16string record = joining.Serialize();
  EXPECT_THAT(Push(u"rud=5|13\nruc=5|" + record + u"|priv|pub"),
              ElementsAre(u"rcus_board userDisconnect 13",
                          u"rcus_board userConnect 21 id 21 [priv][pub] control"));
  // Three fields carry the public parameters alone; two carry none.
  EXPECT_THAT(Push(u"ruc=7|" + record + u"|pub"),
              ElementsAre(u"rcha_lobby userConnect 21 id 21 [][pub] control"));
  EXPECT_THAT(Push(u"ruc=7|" + record),
              ElementsAre(u"rcha_lobby userConnect 21 id 21 [][] control"));
}

TEST_F(PushDispatcherTest, RankChangesOnlyWithinZeroToTen) {
  struct RankCase {
    std::u16string text;
    uint16_t rank;
    uint32_t growth;
    PushLines expected;
  };
  const std::vector<RankCase> cases = {
      {u"userrankchanged=x|42|11", 0, 0, {}},
      {u"userrankchanged=x|42|-1", 0, 0, {}},
      {u"userrankchanged=x|42|0", 0, 0, {}},
      {u"userrankchanged=x|42|10|0",
       10,
       0,
       {u"me rank event", u"rgam_chess me rank event", u"rcha_lobby me rank event"}},
      {u"userrankchanged=x|42|3|250",
       3,
       250,
       {u"me rank event", u"rgam_chess me rank event", u"rcha_lobby me rank event"}},
      // Another user: the signed-in user keeps its rank, the rooms' entries of that user change.
      {u"userrankchanged=x|13|4",
       3,
       250,
       {u"rgam_chess user 13 rank event", u"rcha_lobby user 13 rank event"}},
  };
  for (const RankCase& c : cases) {
    EXPECT_EQ(Push(c.text), c.expected) << common::Utf16ToUtf8(c.text);
    EXPECT_EQ(target.me->Rank(), c.rank) << common::Utf16ToUtf8(c.text);
    EXPECT_EQ(target.me->growthRate(), c.growth) << common::Utf16ToUtf8(c.text);
    EXPECT_EQ(chess->signedIn->Rank(), c.rank) << common::Utf16ToUtf8(c.text);
  }
  EXPECT_EQ(lobby->users[13]->Rank(), 4);
}

TEST_F(PushDispatcherTest, UserRatingAndQuotaReachEveryRoomsEntryOfThatUser) {
  EXPECT_THAT(Push(u"userratingchanged=x|13|1500"),
              ElementsAre(u"rgam_chess user 13 rating event", u"rcha_lobby user 13 rating event"));
  EXPECT_EQ(chess->users[13]->Rating().ToString(), u"1500");
  EXPECT_EQ(lobby->users[13]->Rating().ToString(), u"1500");
  EXPECT_EQ(target.me->Rating().ToString(), u"0");

  EXPECT_THAT(Push(u"userreschanged=x|42|1.2.3.4.5"), IsEmpty());
  EXPECT_EQ(target.me->Resources().toString(), u"1.2.3.4.5");
  EXPECT_EQ(lobby->signedIn->Resources().toString(), u"1.2.3.4.5");
  EXPECT_EQ(lobby->users[13]->Resources().toString(), u"0.0.0.0.0");

  EXPECT_THAT(Push(u"userreschanged=x|13|6.7.8.9.10|7"),
              ElementsAre(u"rcha_lobby AllowPlayWhateverQuota"));
  EXPECT_EQ(lobby->users[13]->Resources().toString(), u"6.7.8.9.10");
  EXPECT_EQ(target.me->Resources().toString(), u"1.2.3.4.5");
}

TEST_F(PushDispatcherTest, CapinvSetsTheFlagAndRaisesTheEventOnlyOnAChange) {
  struct CapCase {
    std::u16string text;
    bool invisible;
    PushLines expected;
  };
  const std::vector<CapCase> cases = {
      {u"capinv=1", true, {u"invisible changed: on"}},
      {u"capinv=1", true, {}},
      // An empty value makes the user visible.
      {u"capinv=", false, {u"invisible changed: off"}},
      {u"capinv=1", true, {u"invisible changed: on"}},
      {u"capinv=true", false, {u"invisible changed: off"}},
      {u"capinv=0", false, {}},
  };
  for (const CapCase& c : cases) {
    EXPECT_EQ(Push(c.text), c.expected) << common::Utf16ToUtf8(c.text);
    EXPECT_EQ(target.me->Invisible(), c.invisible) << common::Utf16ToUtf8(c.text);
  }
  target.me.reset();
  EXPECT_THAT(Push(u"capinv=1"), IsEmpty());
}

TEST_F(PushDispatcherTest, RatingChangeIsSpokenWithItsSign) {
  quiz->intercepts[u"ratingchanged"] = true;
  struct RatingCase {
    std::u16string fields;
    std::u16string rating; // the signed-in user's afterwards
    PushLines expected;
  };
  const PushLines events = {u"me rating event", u"rgam_chess me rating event",
                            u"rcha_lobby me rating event"};
  auto with = [&](PushLines head) {
    head.insert(head.end(), events.begin(), events.end());
    return head;
  };
  const std::u16string pass = u"rcus_quiz intercept ratingchanged ";
  const std::vector<RatingCase> cases = {
      // Exactly nine fields, or nothing at all happens.
      {u"17|b|c|d|e|5|1500|plus", u"0", {}},
      {u"17|b|c|d|e|5|1500|plus|i|j", u"0", {}},
      {u"17|b|c|d|e|5|1500|plus|i", u"1500",
       with({pass + u"[b][c][d][e][5][1500][plus][i]", u"sound ruplus5.ogg",
             u"announce [+5 hertz and that 1.50 kilohertz] 65537000"})},
      {u"17|b|c|d|e|25|1475|minus|i", u"1475",
       with({pass + u"[b][c][d][e][25][1475][minus][i]", u"sound ruminus2.ogg",
             u"announce [-25 hertz and that 1.47 kilohertz] 65537000"})},
      // A zero change is a gain with "plus" and silent without it; the rating is set either way.
      {u"17|b|c|d|e|0|1400|plus|i", u"1400",
       with({pass + u"[b][c][d][e][0][1400][plus][i]", u"sound ruplus5.ogg",
             u"announce [+0 hertz and that 1.40 kilohertz] 65537000"})},
      {u"17|b|c|d|e|0|1300|Plus|i", u"1300", with({pass + u"[b][c][d][e][0][1300][Plus][i]"})},
  };
  for (const RatingCase& c : cases) {
    EXPECT_EQ(Push(u"ratingchanged=" + c.fields), c.expected) << common::Utf16ToUtf8(c.fields);
    EXPECT_EQ(target.me->Rating().ToString(), c.rating) << common::Utf16ToUtf8(c.fields);
    EXPECT_EQ(lobby->signedIn->Rating().ToString(), c.rating) << common::Utf16ToUtf8(c.fields);
  }
  // Rooms without an intercept for it hear nothing of it, and it is not reported as unknown.
  quiz->intercepts.clear();
  EXPECT_EQ(Push(u"ratingchanged=17|b|c|d|e|0|1300|other|i"), events);
}

TEST_F(PushDispatcherTest, FriendListChangesNeedASession) {
  ExpectCases({
      {u"friendlistchanged=ann@service|Ann|x", {u"RenameFriend ann@service [Ann]"}},
      {u"friendlistchanged=ann@service", {u"RemoveFriend ann@service"}},
      {u"friendlistchanged=", {u"ReloadRoster"}},
  });
  target.session = false;
  ExpectCases({
      {u"friendlistchanged=ann@service|Ann", {}},
      {u"friendlistchanged=ann@service", {}},
      {u"friendlistchanged=", {}},
  });
}

TEST_F(PushDispatcherTest, NotificationNeedsTwentyThreeFields) {
  std::u16string fields = u"17", bracketed;
  for (int i = 2; i <= 21; ++i) {
    fields += u"|f" + IntToText(i);
    bracketed += u"[f" + IntToText(i) + u"]";
  }
  fields += u"|12"; // field 22: the unread count
  EXPECT_THAT(Push(u"notification=" + fields), IsEmpty());
  EXPECT_THAT(Push(u"notification=" + fields + u"|last"),
              ElementsAre(u"sound notification.ogg", u"unread 12"));
  quiz->intercepts[u"notification"] = true;
  const PushLines lines = Push(u"notification=" + fields + u"|last");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], u"rcus_quiz intercept notification " + bracketed + u"[12][last]");
}

// A field that should be a number and is not loses its own line only.
TEST_F(PushDispatcherTest, ABadLineIsLoggedAndTheNextLineHandled) {
  quiz->intercepts[u"notification"] = true;
  quiz->onIntercept = [] { throw std::runtime_error("the room program failed"); };
  std::u16string notification = u"notification=17";
  for (int i = 2; i <= 21; ++i)
    notification += u"|f";
  const std::vector<std::u16string> badLines = {
      u"mngr=five|77",
      u"mngr=5|-77",
      u"rud=4294967296|13",
      u"userrankchanged=x|forty-two|3",
      u"userrankchanged=x|42|three",
      u"userreschanged=x|42|1.2.3.4.5|lobby",
      notification + u"|twelve|x",
      u"ratingchanged=x|b|c|d|e|5|1500|plus|i",
      u"ratingchanged=17|b|c|d|e|5|15OO|plus|i",
      u"voice=7|13|*|true|first|data",
      u"baz=room|a",
      u"ruc=5|AAAA",
      // More fields than a line may have.
      u"foo=17" + std::u16string(TPushDispatcher::MaxFields, u'|'),
  };
  for (const std::u16string& bad : badLines) {
    const PushLines lines = Push(bad + u"\r\nmngr=5|77");
    ASSERT_EQ(lines.size(), 2u) << common::Utf16ToUtf8(bad);
    const std::u16string skipped = u"log Push line skipped (";
    EXPECT_EQ(lines[0].substr(0, skipped.size()), skipped) << common::Utf16ToUtf8(bad);
    EXPECT_EQ(lines[1], u"rcus_board managerChanged 77");
  }
  // A room program that fails is reported the same way.
  EXPECT_THAT(Push(u"foo=17|a\nmngr=5|77"),
              ElementsAre(u"rcus_quiz intercept foo [a]",
                          u"log Push line skipped (the room program failed): foo=17|a",
                          u"rcus_board managerChanged 77"));
  // Nothing of a skipped line was applied.
  EXPECT_EQ(target.me->Rank(), 0);
  EXPECT_EQ(target.me->Rating().ToString(), u"0");
  EXPECT_EQ(target.me->Resources().toString(), u"0.0.0.0.0");

  EXPECT_THAT(Push(u"mngr=five|77"),
              ElementsAre(u"log Push line skipped (the room id \"five\" is not a number): "
                          u"mngr=five|77"));
  target.journal.Lines.clear();
  const std::u16string_view fields[] = {u"room", u"a"};
  dispatcher.GeneralNotification(u"baz", fields, true);
  EXPECT_THAT(target.journal.Lines,
              ElementsAre(u"log Push baz not delivered: the room id \"room\" is not a number"));
}

TEST_F(PushDispatcherTest, RoomLookupFollowsTheListAsItChanges) {
  EXPECT_EQ(dispatcher.FindRoom(5, TRoomKind::Custom), board);
  EXPECT_EQ(dispatcher.FindRoom(5, TRoomKind::Chat), chess);
  EXPECT_EQ(dispatcher.FindRoom(9, TRoomKind::Chat), cards);
  EXPECT_EQ(dispatcher.FindRoom(9, TRoomKind::Game), cards);
  EXPECT_EQ(dispatcher.FindRoom(8, TRoomKind::Chat), nullptr);
  EXPECT_EQ(dispatcher.FindRoom(0, TRoomKind::Custom), nullptr); // the dialog is no room

  target.CloseRoom(1); // the board
  EXPECT_EQ(dispatcher.FindRoom(5, TRoomKind::Custom), chess);
  TStandInPushRoom* late = target.AddRoom(30, TRoomKind::User, u"ruse_late");
  EXPECT_EQ(dispatcher.FindRoom(30, TRoomKind::Custom), late);
  // An id changed without a word from the target is still not taken for the old one.
  late->SetServerID(31);
  EXPECT_EQ(dispatcher.FindRoom(30, TRoomKind::Custom), nullptr);
  EXPECT_EQ(dispatcher.FindRoom(31, TRoomKind::Custom), late);
}

} // namespace
} // namespace qev::client
