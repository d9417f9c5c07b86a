// User rooms: the program's public-parameters unit and its place in the program, and the users
// of a room's reply with their public and private parameters.
#include "client/rooms/Interf.userroom.h"
#include "common/utf.h"
#include "tests/client/rooms/chat_room_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace qev::client::testing {
namespace {

TRoomTextLookup TextsOf(const std::map<std::u16string, std::u16string>& texts) {
  return [&texts](std::u16string_view name) -> std::optional<std::u16string> {
    auto it = texts.find(std::u16string(name));
    if (it == texts.end())
      return std::nullopt;
    return it->second;
  };
}

TEST(UserPublicUnit, TheHookFileBringsTheOtherPartsOnlyWhenItExists) {
  struct {
    std::map<std::u16string, std::u16string> texts;
    bool served;
    bool exists;
    std::u16string body;
  } const cases[] = {
      // Without the hook file its companions are not read: the users get no public section.
      {{{u"user.public.control.pas", u"c;"}}, true, false, u""},
      {{{u"user.public.pas", u"  a;  "}}, false, true, u"a;"},
      {{{u"user.public.pas", u"a;"},
        {u"user.public.server.pas", u"s;"},
        {u"user.public.control.pas", u" c; "},
        {u"user.public.interface.pas", u"i;"}},
       true,
       true,
       // Only the whole is trimmed, each time a part joins.
       u"a;\r\ns;\r\n c;\r\ni;"},
      // The serving side's part stays out of a participant's program.
      {{{u"user.public.pas", u"a;"}, {u"user.public.server.pas", u"s;"}}, false, true, u"a;"},
  };
  for (const auto& c : cases) {
    bool exists = !c.exists;
    const std::u16string text = UserPublicUnitText(TextsOf(c.texts), c.served, exists);
    EXPECT_EQ(exists, c.exists);
    EXPECT_EQ(text, u"procedure ___user_public(self: TConfigSection);\r\nbegin\r\n" + c.body +
                        u"\r\nend;")
        << common::Utf16ToUtf8(c.body);
  }
}

TEST(UserPublicUnit, TheProgramNamesTheUnitAndHandsItToTheRoomsData) {
  const std::u16string text = UserRoomProgramText(BuildRoomProgramText({}));
  EXPECT_NE(text.find(u"config_server, user_public, $2get_title"), std::u16string::npos);
  EXPECT_NE(text.find(u"room.OnPrepareUserPublicParams := @___user_public;\r\n$2control.onDone"),
            std::u16string::npos);
  EXPECT_EQ(text.find(u"$1"), std::u16string::npos);
}

// A user record of that id and name, as a reply's user line carries it.
std::u16string Record(uint32_t id, const std::u16string& name) {
  TUser user(false);
  user.SetID(id);
  user.SetName(name);
  return user.Serialize();
}

// The public parameter "chat" of user `id` as a term, written by a section that has it.
std::u16string ChatTerm(uint32_t id, bool on) {
  TUserRoomConfig room(nullptr, u"rcha_table");
  TConfigSection& section = room.get(TUserRoomConfig::PublicSectionName(id));
  section.addGlobalParam(u"chat", cpBool, true);
  TChangeModeScope trusted(room, ChangeModeTrusted);
  section.Get(u"chat").SetValue(Variant(on));
  return section.SerializeErlang(false, false, true);
}

std::optional<bool> ChatOf(TUser* user) {
  if (user == nullptr || user->PublicSection() == nullptr)
    return std::nullopt;
  return user->PublicSection()->Get(u"chat").GetValue().AsBoolean();
}

TEST_F(ChatRoomTest, UserLinesOfTwoThreeAndFourPartsConnectTheirUsers) {
  TNotingChatRoom& me = Enter(11);
  Settle();
  ASSERT_EQ(me.roomState(), rsDone);
  ASSERT_TRUE(me.UserPublicExists());
  struct {
    uint32_t id;
    std::u16string tail; // after the id and the record
    std::optional<bool> chat;
  } const cases[] = {
      {21, u"", true},
      {22, u"#" + ChatTerm(22, false), false},
      {23, u"#*#" + ChatTerm(23, false), false},
      // "*" and an empty text leave the public section as the program made it.
      {24, u"#*", true},
      {25, u"#", true},
      {26, u"#*#*", true},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> lines = {common::Utf8ToUtf16(std::to_string(c.id)) + u"#" +
                                             Record(c.id, u"guest") + c.tail,
                                         u"keep"};
    EXPECT_TRUE(me.ProcessReplyLines(lines, true));
    EXPECT_EQ(lines, std::vector<std::u16string>{u"keep"});
    TUser* user = me.Control()->findUserByID(c.id);
    ASSERT_NE(user, nullptr) << c.id;
    EXPECT_EQ(user->StoredName(), u"guest");
    EXPECT_EQ(ChatOf(user), c.chat) << c.id;
  }
  EXPECT_EQ(me.countUsers(), 6);
  EXPECT_EQ(me.Users(0)->ID(), 21u);
  EXPECT_EQ(me.Users(6), nullptr);
}

TEST_F(ChatRoomTest, AUserLineThatCannotBeReadLeavesThatUserOut) {
  TNotingChatRoom& me = Enter(11);
  Settle();
  std::vector<std::u16string> lines = {u"31#not a record", u"32#" + Record(32, u"b") + u"#{bad",
                                       u"#", u"33#" + Record(33, u"c")};
  EXPECT_TRUE(me.ProcessReplyLines(lines, true));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(me.Control()->findUserByID(31), nullptr);
  EXPECT_NE(me.Control()->findUserByID(33), nullptr);
}

TEST_F(ChatRoomTest, TheUserLineOfTheWindowsUserGivesItsPublicParameters) {
  TNotingChatRoom& me = Enter(11);
  Settle();
  ASSERT_EQ(ChatOf(me.User()), true);
  std::vector<std::u16string> lines = {u"u=" + ChatTerm(11, false)};
  EXPECT_TRUE(me.ProcessReplyLines(lines, true));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(me.PublicConf(), ChatTerm(11, false));
  EXPECT_EQ(ChatOf(me.User()), false);
  // After an error line nothing else of the reply is taken.
  lines = {u"err:", u"u=" + ChatTerm(11, true), u"41#" + Record(41, u"d")};
  EXPECT_FALSE(me.ProcessReplyLines(lines, true));
  EXPECT_EQ(ChatOf(me.User()), false);
  EXPECT_EQ(me.Control()->findUserByID(41), nullptr);
}

TEST_F(ChatRoomTest, WithoutTheHookFileUsersGetNoPublicSection) {
  service.Package = "[INTERF_BEGIN]\r\nuser.public.control.pas=1\r\n"
                    "self.addglobalparam('chat', cpBool, true);\r\n[INTERF_END]\r\n";
  TNotingChatRoom& me = Enter(11);
  Settle();
  ASSERT_EQ(me.roomState(), rsDone);
  EXPECT_FALSE(me.UserPublicExists());
  std::vector<std::u16string> lines = {u"21#" + Record(21, u"a") + u"#" + ChatTerm(21, false)};
  me.ProcessReplyLines(lines, true);
  ASSERT_NE(me.Control()->findUserByID(21), nullptr);
  EXPECT_EQ(me.Control()->findUserByID(21)->PublicSection(), nullptr);
  EXPECT_EQ(me.User()->PublicSection(), nullptr);
}

} // namespace
} // namespace qev::client::testing
