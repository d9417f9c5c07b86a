// The chat panel in a stand-in room window: which lines are added and what is heard, the chat
// change rule, the one invisibility line, voice messages in parts with a recording player and
// their stereo places, the lines' texts in gender forms, type-ahead, clicks on the history,
// sending, the friend items, a game room's user lines, and the panel made by a script.
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.codec.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "platform/ui/listview.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// A voice player that keeps what it is given and logs every call.
class TRecordingPlayer : public TVoicePlayer {
public:
  // The call is logged before Accepts is checked, so a refused part still shows in Log while Held
  // stays as it was. The bytes are logged as given: the part "one " gives the entry "load one ",
  // and a last part "three" gives "load three complete".
  bool Load(std::string_view data, bool complete) override {
    Log.push_back("load " + std::string(data) + (complete ? " complete" : ""));
    if (!Accepts)
      return false;
    Held += data;
    return true;
  }
  // Nothing here ends a voice by itself: IsPlaying stays true until Stop or until the test sets it
  // back, so a test decides whether the player counts as busy.
  void Play() override {
    Log.push_back("play");
    IsPlaying = true;
  }
  void Stop() override {
    Log.push_back("stop");
    IsPlaying = false;
  }
  // Empties Held but leaves Log and IsPlaying alone. Load appends to Held, so a voice loaded again
  // without this call would stand behind the earlier bytes.
  void Reset() override {
    Log.push_back("reset");
    Held.clear();
  }
  bool Playing() const override { return IsPlaying; }

  std::vector<std::string> Log;
  std::string Held;
  bool Accepts = true;
  bool IsPlaying = false;
};

// A room window: its users, blocks, language ("key#form"), sounds, requests and players.
class TChatRoomStub : public TStubInterf, public TChatPanelOwner, public TChatHost {
public:
  using TStubInterf::TStubInterf;
  void SetChatPanel(TContainer& panel) override { BoundPanel = &panel; }

  TChatRoomKind ChatRoomKind() override { return Kind; }
  uint32_t OwnUserID() override { return Own; }
  // Gives a copy, so later changes to Users are seen when the room is asked again. An id erased
  // from Users gives no value, which is how a test plays a user who has left.
  std::optional<TChatUser> FindUser(uint32_t id) override {
    const auto it = Users.find(id);
    return it == Users.end() ? std::nullopt : std::optional<TChatUser>(it->second);
  }
  bool IsUserBlocked(uint32_t id) override { return Blocked.contains(id); }
  // Walks Order and not Users, since the map would sort by id and the stereo places depend on the
  // order. The contains check has to come before Users[id], which would create an empty user for
  // an id that was erased from the map but not from Order.
  std::vector<uint32_t> VisibleUserIDs() override {
    std::vector<uint32_t> ids;
    for (uint32_t id : Order)
      if (Users.contains(id) && !Users[id].Invisible)
        ids.push_back(id);
    return ids;
  }
  // The returned text tells which source and form were asked for: form 1 of i_join gives
  // "i_join#1", and a global text gets "global:" in front. Form 0 adds no suffix, so the lines
  // about Bob, whose gender is 0, carry no number sign.
  std::u16string LangText(TChatLangSource source, std::u16string_view key, int form) override {
    std::u16string text = source == TChatLangSource::Main     ? u"main:"
                          : source == TChatLangSource::Global ? u"global:"
                                                              : u"";
    text += key;
    if (form != 0)
      text += u"#" + common::Utf8ToUtf16(std::to_string(form));
    return text;
  }
  // The prefix keeps the store visible in the log: error.ogg of the window's store is logged as
  // "window:error.ogg", a sound of another store by its bare name.
  void PlaySound(std::u16string_view name, TChatSoundStore store) override {
    Sounds.push_back((store == TChatSoundStore::Window ? "window:" : "") +
                     common::Utf16ToUtf8(name));
  }
  void Beep() override { Sounds.push_back("beep"); }
  // Logs first and answers after, so a message the room refuses is in Calls as well. A test that
  // expects a refusal must count that entry too.
  bool SendText(const std::u16string& text, const std::u16string& to) override {
    Calls.push_back("send " + common::Utf16ToUtf8(text) + " to " + common::Utf16ToUtf8(to));
    return AcceptsText;
  }
  bool Recording() override { return IsRecording; }
  bool StartVoiceRecording(const std::u16string& to) override {
    Calls.push_back("record to " + common::Utf16ToUtf8(to));
    IsRecording = true;
    return true;
  }
  bool StopVoiceRecording() override {
    Calls.push_back("stop recording");
    IsRecording = false;
    return true;
  }
  void ToggleChat(uint32_t id) override { Calls.push_back("toggle chat " + std::to_string(id)); }
  void UpdateChatMenuItem() override { Calls.push_back("chat menu item"); }
  // Uses find so that asking does not create a player: a user has none until the test indexes
  // Players with the id. The pointer stays valid while other players are added, because the nodes
  // of a std::map do not move.
  TVoicePlayer* VoicePlayer(uint32_t id) override {
    const auto it = Players.find(id);
    return it == Players.end() ? nullptr : &it->second;
  }
  void SetUserPan(uint32_t id, double pan) override { Pans[id] = pan; }
  bool DistributeVoicePan() override { return Distribute; }
  bool IsRoomManager(uint32_t id) override { return id == Manager; }
  // Two separate answers, so that a case can have the resources and still fail the full check. The
  // user id plays no part.
  bool CanPlay(uint32_t, bool resourcesOnly) override {
    return resourcesOnly ? HasResources : MayPlay;
  }
  void ToggleViewerOnly(uint32_t id) override {
    Calls.push_back("toggle viewer " + std::to_string(id));
  }
  bool GameStartedWithOwnPlayer() override { return Started; }
  void CloseRoom() override { Calls.push_back("close"); }
  bool HasMainInterface() override { return true; }
  // Reads the same set as FriendExists with the opposite answer, so a name in Friends can never be
  // added again, and one outside it is a stranger.
  bool CanAddFriend(const std::u16string& name) override { return !Friends.contains(name); }
  bool FriendExists(const std::u16string& name) override { return Friends.contains(name); }
  bool BlocksUser(uint32_t id, const std::u16string&) override { return Blocked.contains(id); }
  bool AddFriend(const std::u16string& name) override {
    Calls.push_back("add friend " + common::Utf16ToUtf8(name));
    return true;
  }
  void StartDialog(const std::u16string& name, const std::vector<std::u16string>& params) override {
    std::string call = "dialog " + common::Utf16ToUtf8(name);
    for (const std::u16string& p : params)
      call += " " + common::Utf16ToUtf8(p);
    Calls.push_back(call);
  }

  // The reference points into the map and stays valid as more users come, so a caller can set
  // further fields at once. Use a new id each time: a repeated one would overwrite the user and
  // stand twice in Order.
  TChatUser& AddUser(uint32_t id, const std::u16string& name, uint8_t gender = 0) {
    TChatUser& user = Users[id];
    user.ID = id;
    user.Name = name;
    user.AccountName = name;
    user.Gender = gender;
    Order.push_back(id);
    return user;
  }

  TContainer* BoundPanel = nullptr;
  TChatRoomKind Kind = TChatRoomKind::Chat;
  uint32_t Own = 1;
  std::map<uint32_t, TChatUser> Users;
  // The order in which the users are listed, kept apart from the map. Erasing a user from Users
  // leaves the id here, and VisibleUserIDs skips it.
  std::vector<uint32_t> Order;
  std::set<uint32_t> Blocked;
  std::set<std::u16string> Friends;
  std::map<uint32_t, TRecordingPlayer> Players;
  std::map<uint32_t, double> Pans;
  std::vector<std::string> Sounds, Calls;
  bool AcceptsText = true;
  bool IsRecording = false;
  bool Distribute = true;
  // No test adds a user with id 0, so this default means that the room has no manager.
  uint32_t Manager = 0;
  bool HasResources = true, MayPlay = true, Started = false;
};

// Each test starts in a chat room with three users, the own user 1 and Ann (2) with gender 1 and
// Bob (3) with gender 0, and with an empty history. The expected texts of the tests rest on these
// ids and genders.
class ChatPanelTest : public WidgetTest {
protected:
  ChatPanelTest() {
    fRoom.AddUser(1, u"Me", 1);
    fRoom.AddUser(2, u"Ann", 1);
    fRoom.AddUser(3, u"Bob", 0);
    fPanel = &AddChatPanel(fRoom, fMakers, u"chat");
    Panel().Obj()->SetBounds({0, 0, 300, 200});
  }
  // The cast holds because the panel came from fMakers, whose ChatPanel entry is MakeChatPanel.
  // With another maker there it would be undefined behaviour.
  TChatPanel& Panel() { return *static_cast<TChatPanel*>(fPanel); }
  TListView& History() { return *Panel().History(); }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    for (int row = 0; row < History().Count(); ++row)
      lines.push_back(History().items(row));
    return lines;
  }
  // Calls, Pans and the players' logs are not touched here. A test that compares those has to
  // clear them itself.
  void ClearHeard() {
    fRoom.Sounds.clear();
    fRoom.Announced.clear();
  }
  // The key goes to the form and not to a control, so the control with the focus gets it. Set the
  // focus before calling this.
  void Key(int key, int modifiers = 0) {
    fWindow.Form.Key(key, KeyPhase::Down, modifiers);
    fWindow.Form.Key(key, KeyPhase::Up, modifiers);
  }
  // Builds the data of a voice part in the form the panel takes: a compressed stream as Base64
  // text. The line and the player then hold the plain bytes again.
  static std::u16string Packed(std::string_view bytes) { return CompressStreamToBase64(bytes); }

  static TPanelMakers Makers() {
    TPanelMakers makers;
    makers.ChatPanel = &MakeChatPanel;
    return makers;
  }

  TPanelMakers fMakers = Makers();
  TChatRoomStub fRoom{fWindow};
  TContainer* fPanel = nullptr;
};

TEST_F(ChatPanelTest, AddChatPanelMakesTheToolkitsPanelAndBindsItToTheRoom) {
  // The fixture never sets BoundPanel itself. It is filled through SetChatPanel while AddChatPanel
  // runs, so equality shows that the room was told of this very panel.
  EXPECT_EQ(fRoom.BoundPanel, fPanel);
  EXPECT_TRUE(Panel().InheritsFrom(u"TContainer"));
  ASSERT_NE(Panel().Edit(), nullptr);
  EXPECT_EQ(Panel().Edit()->Caption(), u"message");
  EXPECT_EQ(Panel().Edit()->maxLength(), 255);
  EXPECT_FALSE(Panel().SendButton()->Enabled());
  EXPECT_FALSE(Panel().VoiceButton()->Enabled()); // no audio input in this client
  EXPECT_EQ(History().Caption(), u"_app_history_of_chat");
}

TEST_F(ChatPanelTest, LinesOfBlockedAndInvisibleUsersAreNeitherAddedNorHeard) {
  fRoom.AddUser(4, u"Cat").Invisible = true;
  fRoom.AddUser(5, u"Dan");
  fRoom.Blocked.insert(5);
  fRoom.Users[1].Invisible = true; // the own user, present invisibly
  // The cases share one panel and its lines pile up from case to case, so the checks compare with
  // the count taken just before the call and not with fixed row numbers.
  enum Op { Join, Leave, Presence, Text, Voice, Viewer };
  struct Case {
    const char* what;
    Op op;
    uint32_t user;
    bool added;
    // The exact list of sounds expected; an empty one means silence.
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"a text of another user", Text, 2, true, {"message_in.ogg"}},
      {"a text of an invisible user", Text, 4, false, {}},
      {"a text of a blocked user", Text, 5, false, {}},
      {"the own text while invisible", Text, 1, true, {"message_out.ogg"}},
      {"a voice message of a blocked user", Voice, 5, false, {}},
      {"a voice message of an invisible user", Voice, 4, false, {}},
      {"a voice message of another user", Voice, 3, true, {"voice_message.ogg"}},
      {"a join of an invisible user", Join, 4, false, {}},
      {"a join of a blocked user", Join, 5, false, {}},
      {"a leave of a user not in the room", Leave, 9, false, {}},
      {"a leave of another user", Leave, 3, true, {"user_disconnected.ogg"}},
      {"a viewer change of a blocked user", Viewer, 5, false, {}},
      // Blocking shows the user leaving, unblocking joining: blocks do not stop these lines.
      {"the presence of a blocked user", Presence, 5, true, {"user_disconnected.ogg"}},
      {"the presence of an invisible user", Presence, 4, false, {}},
      {"the presence of a user not in the room", Presence, 9, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearHeard();
    const int before = History().Count();
    int row = -1;
    switch (c.op) {
    case Join:
      row = Panel().AddJoinItem(c.user, true);
      break;
    case Leave:
      row = Panel().AddLeaveItem(c.user, true);
      break;
    case Presence:
      row = Panel().AddPresenceItem(c.user, true);
      break;
    case Text:
      row = Panel().AddTextMessage(c.user, 0, true, u"hi");
      break;
    case Voice:
      // The three flags ask for the line to be heard, mark the last part and mark the first part.
      // With the last two both set the message consists of a single part.
      row = Panel().AddVoiceMessage(c.user, 0, true, true, true, u"*");
      break;
    case Viewer:
      row = Panel().AddViewerItem(c.user, true);
      break;
    }
    // The methods return the row of the line, or -1 when none was added. Row 0 is a valid result,
    // hence the test for not negative.
    EXPECT_EQ(row >= 0, c.added);
    EXPECT_EQ(History().Count(), before + (c.added ? 1 : 0));
    EXPECT_EQ(fRoom.Sounds, c.sounds);
    EXPECT_EQ(fRoom.Announced.size(), c.added ? 1u : 0u);
  }
}

TEST_F(ChatPanelTest, WithTheOwnChatOffAGameRoomAddsLinesUnheardButTheOwnSwitch) {
  fRoom.Kind = TChatRoomKind::Game;
  fRoom.Users[1].Chat = false;
  // The two joins have to be there first: a chat change line is added only if a line about that
  // user stands after the newest leave. Without them the calls for users 2 and 1 below would give
  // -1.
  Panel().AddJoinItem(1, false);
  Panel().AddJoinItem(2, false);
  ClearHeard();
  EXPECT_FALSE(Panel().IsChatAudible());
  EXPECT_GE(Panel().AddTextMessage(2, 0, true, u"hi"), 0);
  EXPECT_GE(Panel().AddJoinItem(3, true), 0);
  EXPECT_GE(Panel().AddChatStateItem(2, true), 0);
  EXPECT_TRUE(fRoom.Sounds.empty());
  EXPECT_TRUE(fRoom.Announced.empty());
  EXPECT_GE(Panel().AddChatStateItem(1, true), 0);
  // The own switch is heard although the chat is now off; otherwise the user would get no answer
  // to turning it off.
  EXPECT_EQ(fRoom.Sounds, (std::vector<std::string>{"chat_off.ogg"}));
  EXPECT_EQ(fRoom.Announced, (std::vector<std::u16string>{u"personal_pronoun#5 chat_off#5…"}));
  // ClearHeard does not empty Calls, so this single entry covers the whole test so far: Ann's chat
  // change did not update the menu item, the own one did.
  EXPECT_EQ(fRoom.Calls, (std::vector<std::string>{"chat menu item"}));

  // Without the parameter the chat counts as off in a game room, as on in a chat room.
  fRoom.Users[1].Chat.reset();
  EXPECT_FALSE(Panel().IsChatAudible());
  fRoom.Kind = TChatRoomKind::Chat;
  EXPECT_TRUE(Panel().IsChatAudible());
}

TEST_F(ChatPanelTest, AChatChangeLineNeedsALineAboutTheUserSinceTheNewestLeave) {
  enum Step { JoinAnn, JoinBob, LeaveAnn, LeaveBob, TextAnn };
  struct Case {
    const char* what;
    std::vector<Step> history;
    bool added;
  };
  // Read each history from its newest line back. For {TextAnn, JoinBob} Bob's join is passed and
  // Ann's text is found, so the line is added. For {JoinAnn, LeaveBob} the leave comes first and
  // ends the search, so Ann's older join no longer counts.
  const Case cases[] = {
      {"no line at all", {}, false},
      {"only another user's line", {JoinBob}, false},
      {"her join", {JoinAnn}, true},
      {"her text after another user's line", {TextAnn, JoinBob}, true},
      {"her join, then anybody's leave", {JoinAnn, LeaveBob}, false},
      {"her own leave", {JoinAnn, LeaveAnn}, false},
      {"a leave, then her text", {LeaveBob, TextAnn}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the joins left by an earlier case would count for the next one, and "no line at
    // all" would hold for the first case at best.
    Panel().ClearHistory();
    for (Step step : c.history) {
      switch (step) {
      case JoinAnn:
        Panel().AddJoinItem(2, false);
        break;
      case JoinBob:
        Panel().AddJoinItem(3, false);
        break;
      case LeaveAnn:
        Panel().AddLeaveItem(2, false);
        break;
      case LeaveBob:
        Panel().AddLeaveItem(3, false);
        break;
      case TextAnn:
        Panel().AddTextMessage(2, 0, false, u"hi");
        break;
      }
    }
    const int before = History().Count();
    EXPECT_EQ(Panel().AddChatStateItem(2, false) >= 0, c.added);
    EXPECT_EQ(History().Count(), before + (c.added ? 1 : 0));
  }
}

TEST_F(ChatPanelTest, OnlyOneInvisibilityLineStaysAndOnlyForTheOwnUser) {
  TChatUser& me = fRoom.Users[1];
  me.Invisible = true;
  // The number shown is the counter plus one: 2 gives the line with number 3 below, and a counter
  // of 0 would give 1.
  me.MonthlyCaps = 2;
  Panel().AddJoinItem(2, false);
  EXPECT_GE(Panel().AddInvisibleItem(1, true), 0);
  me.MonthlyCaps = 255;
  EXPECT_GE(Panel().AddInvisibleItem(1, true), 0);
  Panel().AddJoinItem(3, false);
  me.Invisible = false;
  EXPECT_GE(Panel().AddInvisibleItem(1, false), 0);
  // Three invisibility lines were added and one is left. Each new one removes the line before it
  // and goes to the end, so the newest stands after Bob's join although the first was added ahead
  // of it.
  EXPECT_EQ(Lines(),
            (std::vector<std::u16string>{u"Ann _app_user_Joins#1…", u"Bob _app_user_Joins…",
                                         u"personal_pronoun#5 cap_invisible_off#5…"}));
  // Announced only, with no sound; the caps counter numbers the line below 255.
  EXPECT_TRUE(fRoom.Sounds.empty());
  EXPECT_EQ(fRoom.Announced,
            (std::vector<std::u16string>{u"personal_pronoun#5 cap_invisible_on#5 \u21163…",
                                         u"personal_pronoun#5 cap_invisible_on#5…"}));
  EXPECT_EQ(Panel().AddInvisibleItem(2, true), -1);
}

TEST_F(ChatPanelTest, RowsAScriptChangedNeverReachAFreedLine) {
  fRoom.Users[1].Invisible = true;
  Panel().AddJoinItem(2, false);
  Panel().AddInvisibleItem(1, false);
  Panel().AddJoinItem(3, false);
  // A script points the first row at the invisibility line's item, and adds a row of its own.
  History().Setobjects(0, History().objects(1));
  History().addItem(Variant(u"a script's row"), nullptr);
  // Both rows now lead to one and the same line object, while their texts still differ. Freeing
  // that object through one row must not leave the other with a dangling pointer.
  EXPECT_EQ(Panel().Item(0), Panel().Item(1));
  // The script's row was added with no object behind it, so a row number within the list does not
  // guarantee a line. Callers of Item must expect nullptr.
  EXPECT_EQ(Panel().Item(3), nullptr);
  // The new invisibility line frees the old one's item: the first row no longer finds it.
  Panel().AddInvisibleItem(1, false);
  // The rows are now Ann's text without a line, Bob's join, the script's row and the new
  // invisibility line. Row 0 still holds an object reference from the script, so the panel must
  // not trust it without checking that the line still exists.
  EXPECT_EQ(Panel().Item(0), nullptr);
  // Ann's text is still to be read in row 0, but the rule goes by the line objects and not by the
  // texts, so she no longer counts as present.
  EXPECT_FALSE(Panel().HasItemSinceLeave(2));
  // A script deletes Bob's join: the rule walks what is left.
  History().deleteRow(1);
  EXPECT_FALSE(Panel().HasItemSinceLeave(3));
  // The invisibility line is a line about the own user, so it satisfies the rule for user 1.
  EXPECT_TRUE(Panel().HasItemSinceLeave(1));
  EXPECT_EQ(Lines(),
            (std::vector<std::u16string>{u"Ann _app_user_Joins#1…", u"a script's row",
                                         u"personal_pronoun#5 cap_invisible_on#5 \u21161…"}));
}

TEST_F(ChatPanelTest, AVoiceMessageInThreePartsIsOneLineThatPlaysOnceComplete) {
  // Indexing the map creates Ann's player. It must exist before the first part comes, as each part
  // is handed over on arrival.
  TRecordingPlayer& player = fRoom.Players[2];
  EXPECT_EQ(Panel().AddVoiceMessage(2, 0, true, false, true, Packed("one ")), 0);
  // A later part goes into the sender's open line and returns that line's row, here 0 again, so a
  // result that is not negative does not mean that a new row was added.
  EXPECT_EQ(Panel().AddVoiceMessage(2, 0, true, false, false, Packed("two ")), 0);
  // The reference is kept while further parts arrive: they are added to this same object, so it
  // must not be replaced between parts.
  THistoryItem& line = *Panel().Item(0);
  EXPECT_FALSE(line.VoiceComplete());
  ClearHeard();
  line.Activate(); // not complete yet: nothing
  EXPECT_EQ(Panel().AddVoiceMessage(2, 0, true, true, false, Packed("three")), 0);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Ann _app_user_voice_message#1…"}));
  EXPECT_EQ(line.Voice(), "one two three");
  EXPECT_TRUE(line.VoiceComplete());
  // Each part went to the player as it came and played at once; only the first was announced.
  EXPECT_EQ(player.Log, (std::vector<std::string>{"load one ", "play", "load two ", "play",
                                                  "load three complete", "play"}));
  EXPECT_TRUE(fRoom.Sounds.empty());

  player.Log.clear();
  // Makes the player busy, so the first activation stops it and does nothing more. The second
  // finds it at rest and plays the whole message from the start.
  player.IsPlaying = true;
  line.Activate();
  player.IsPlaying = false;
  line.Activate();
  // Only "stop" comes from the first activation. The second resets the player before loading,
  // since it still holds the parts it got on arrival, and loads the joined message in one piece.
  EXPECT_EQ(player.Log,
            (std::vector<std::string>{"stop", "reset", "load one two three complete", "play"}));
  // A later part with no voice line of that sender is not taken.
  EXPECT_EQ(Panel().AddVoiceMessage(3, 0, true, true, false, Packed("x")), -1);
}

TEST_F(ChatPanelTest, AVoicePartThatDoesNotUnpackOrOverflowsIsDropped) {
  Panel().AddVoiceMessage(2, 0, false, false, true, Packed("start"));
  THistoryItem& line = *Panel().Item(0);
  struct Case {
    const char* what;
    std::u16string data;
  };
  // A long run of one letter packs into very little text, so the second case passes a check of the
  // packed size. The bound has to be applied to the unpacked bytes.
  const Case cases[] = {
      {"not Base64 of a zlib stream", u"bm90IHpsaWI="},
      {"past the bound of one part", Packed(std::string(MaxVoicePartBytes + 1, 'a'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both parts are sent as the last one. A dropped part still returns the row of the line, but
    // it adds no bytes and must not mark the message complete.
    EXPECT_EQ(Panel().AddVoiceMessage(2, 0, false, true, false, c.data), 0);
    EXPECT_EQ(line.Voice(), "start");
    EXPECT_FALSE(line.VoiceComplete());
  }
  // The message is still open after two failed last parts, and a "*" in place of data can close
  // it.
  Panel().AddVoiceMessage(2, 0, false, true, false, u"*");
  EXPECT_TRUE(line.VoiceComplete());
}

TEST_F(ChatPanelTest, VoicesSpreadOverTheStereoFieldWithoutTheOwnPlace) {
  fRoom.AddUser(4, u"Cat");
  fRoom.AddUser(5, u"Dan").Invisible = true;
  // Without the own user 1 and the invisible user 5 the order is 2, 3, 4. Three voices spread
  // evenly from -1 to 1: place 0 gives -1, place 1 gives 0 and place 2 gives 1. Counting user 1 or
  // 5 would shift these values.
  fRoom.Order = {2, 1, 3, 5, 4};
  struct Case {
    const char* what;
    uint32_t sender;
    bool distribute;
    double pan;
  };
  const Case cases[] = {
      {"the first of three others", 2, true, -1},
      {"the middle one, past the own user", 3, true, 0},
      {"the last one reaches the right edge", 4, true, 1},
      {"the setting off", 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fRoom.Distribute = c.distribute;
    fRoom.Players[c.sender];
    fRoom.Pans.clear();
    Panel().AddVoiceMessage(c.sender, 0, false, true, true, Packed("v"));
    // This must be asserted before the value is read: Pans[id] would create a missing entry as
    // 0.0, and the cases that expect the middle would pass although nothing was set.
    ASSERT_TRUE(fRoom.Pans.contains(c.sender));
    EXPECT_DOUBLE_EQ(fRoom.Pans[c.sender], c.pan);
  }
  // Alone with one other user: the middle. The own voice is never placed.
  fRoom.Order = {1, 2};
  // The last case of the table left the setting off, which would give 0 as well. It must be on for
  // the middle to come from the rule for a single other user.
  fRoom.Distribute = true;
  fRoom.Pans.clear();
  fRoom.Players[1];
  Panel().AddVoiceMessage(2, 0, false, true, true, Packed("v"));
  Panel().AddVoiceMessage(1, 0, false, true, true, Packed("v"));
  // Comparing the whole map also shows that user 1 got no entry, although that user has a player
  // too.
  EXPECT_EQ(fRoom.Pans, (std::map<uint32_t, double>{{2, 0.0}}));
}

TEST_F(ChatPanelTest, LineTextsTakeTheUsersGenderForms) {
  TChatUser& bob = fRoom.Users[3];
  struct Case {
    const char* what;
    // Run in the loop and not when the table is built, so what a function changes in Bob lasts
    // into the later cases. Their order matters.
    std::function<int()> add;
    std::u16string text;
  };
  const Case cases[] = {
      {"my join", [&] { return Panel().AddJoinItem(1, false); }, u"i_join#1…"},
      {"her leave", [&] { return Panel().AddLeaveItem(2, false); }, u"Ann _app_user_leaves#1…"},
      {"my leave", [&] { return Panel().AddLeaveItem(1, false); }, u"i_leave#1…"},
      {"his text, without an ellipsis", [&] { return Panel().AddTextMessage(3, 0, false, u"a|b"); },
       u"Bob: a|b"},
      {"my text", [&] { return Panel().AddTextMessage(1, 0, false, u"hi"); },
       u"personal_pronoun#5: hi"},
      {"her viewer change", [&] { return Panel().AddViewerItem(2, false); },
       u"Ann unset_viewer_only#1…"},
      {"his join as a viewer with the chat off",
       [&] {
         // A Player of 0 makes the join name him a viewer, and a Chat of false adds that the chat
         // is off. Both are optional values, and with no value they add nothing, as in the next
         // case.
         bob.Player = 0;
         bob.Chat = false;
         return Panel().AddJoinItem(3, false);
       },
       u"Bob _app_user_Joins and set_viewer_only and chat_off…"},
      {"his join seen by a developer",
       [&] {
         bob.Player.reset();
         bob.Chat.reset();
         bob.Language = u"en";
         bob.Version = 7;
         bob.Platform = u"win32R";
         // The role is set on the own user and not on Bob: who reads the line decides whether
         // language, version and platform are added to it.
         fRoom.Users[1].Role = 4;
         return Panel().AddJoinItem(3, false);
       },
       u"Bob _app_user_Joins en.7.win32R…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int row = c.add();
    ASSERT_GE(row, 0);
    EXPECT_EQ(History().items(row), c.text);
  }
  // A user who left keeps the line's kind but is "someone" in a text read again.
  const int row = Panel().AddTextMessage(2, 0, false, u"bye");
  fRoom.Users.erase(2);
  // GetText builds the text again from the users the room knows now, so it can differ from the
  // text the row got when it was added.
  EXPECT_EQ(Panel().Item(row)->GetText(), u"someone: bye");
}

// The characters come as the system's text input gives them, whatever the keyboard: the edit
// gets what the user typed, not what the key would type on a US keyboard.
TEST_F(ChatPanelTest, TypingOnTheHistoryMovesTheCharacterIntoTheEdit) {
  Panel().AddJoinItem(2, false);
  using platform::ui::ScAlt;
  using platform::ui::ScCtrl;
  using platform::ui::ScShift;
  using platform::ui::TestDriver;
  constexpr int VkNumpad4 = 0x64;
  struct Case {
    const char* what;
    std::function<void(TestDriver&)> type;
    bool editEnabled;
    bool moved;
    std::u16string text;
  };
  const Case cases[] = {
      {"a letter", [](TestDriver& d) { d.Press('K'); }, true, true, u"k"},
      {"a capital", [](TestDriver& d) { d.Press('K', ScShift); }, true, true, u"K"},
      {"a digit", [](TestDriver& d) { d.Press('7'); }, true, true, u"7"},
      {"a Russian layout's letter on the key of a Latin one",
       [](TestDriver& d) { d.PressTyping('G', 0, U"\u043F"); }, true, true, u"\u043F"},
      {"a letter typed with AltGr (Ctrl and Alt)",
       [](TestDriver& d) { d.PressTyping('A', ScCtrl | ScAlt, U"\u0105"); }, true, true,
       u"\u0105"},
      {"the number pad", [](TestDriver& d) { d.PressTyping(VkNumpad4, 0, U"4"); }, true, true,
       u"4"},
      {"a character beyond the first plane, with no key",
       [](TestDriver& d) { d.Type(U"\U0001F3B5"); }, true, true, u"\U0001F3B5"},
      {"a space", [](TestDriver& d) { d.Press(platform::ui::VkSpace); }, true, false, u""},
      {"with Ctrl", [](TestDriver& d) { d.Press('K', ScCtrl); }, true, false, u""},
      {"with Alt", [](TestDriver& d) { d.Press('K', ScAlt); }, true, false, u""},
      {"an arrow", [](TestDriver& d) { d.Press(platform::ui::VkDown); }, true, false, u""},
      {"while the edit is off (invisible)", [](TestDriver& d) { d.Press('K'); }, false, false,
       u""},
  };
  TestDriver driver(fWindow.Form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel().Edit()->SetText(u"");
    // The edit is switched off through the panel's own invisible state, since an invisible user
    // cannot write.
    Panel().SetInvisible(!c.editEnabled);
    Panel().setFocus();
    // If the focus were already in the edit, the character would land there without the panel's
    // help and the case would prove nothing.
    ASSERT_TRUE(History().Obj()->Focused());
    c.type(driver);
    EXPECT_EQ(Panel().Edit()->Obj()->Focused(), c.moved);
    EXPECT_EQ(Panel().Edit()->Text(), c.text);
    if (c.moved) {
      // The caret stands behind the moved character, so that typing goes on after it. The position
      // counts characters: the one beyond the first plane takes two UTF-16 units in the text and
      // still gives 1.
      EXPECT_EQ(Panel().Edit()->selectionStart(), 1);
    }
  }
}

TEST_F(ChatPanelTest, ClickingTheHistoryBeepsWithoutALineAndRepeatsATextLine) {
  Panel().setFocus();
  // With no line in the list Enter still counts as a click on it, and the beep tells the user that
  // there is nothing to act on.
  Key(platform::ui::VkReturn);
  EXPECT_EQ(fRoom.Sounds, (std::vector<std::string>{"beep"}));

  Panel().AddTextMessage(2, 0, false, u"hello");
  Panel().setFocus(); // selects the first line
  ClearHeard();
  Key(platform::ui::VkReturn);
  EXPECT_TRUE(fRoom.Sounds.empty());
  // The line was added unheard and what was heard so far has been cleared, so this announcement
  // comes from the key alone.
  EXPECT_EQ(fRoom.Announced, (std::vector<std::u16string>{u"Ann: hello"}));
}

TEST_F(ChatPanelTest, SendingAddsTheOwnLineOnlyWhenTheRoomTakesTheMessage) {
  TTextEdit& edit = *Panel().Edit();
  edit.SetText(u"   ");
  EXPECT_FALSE(Panel().SendButton()->Enabled());
  edit.SetText(u" hi there ");
  EXPECT_TRUE(Panel().SendButton()->Enabled());

  fRoom.AcceptsText = false;
  Panel().SendClick();
  EXPECT_EQ(History().Count(), 0);
  // A refused message stays in the edit as typed, so the user can send it again without writing it
  // anew.
  EXPECT_EQ(edit.Text(), u" hi there ");

  fRoom.AcceptsText = true;
  Panel().SendButton()->Click();
  // The text is sent without its outer blanks, while the own line below keeps them. Two equal
  // entries are right: the refused try was logged too.
  EXPECT_EQ(fRoom.Calls, (std::vector<std::string>{"send hi there to *", "send hi there to *"}));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"personal_pronoun#5:  hi there "}));
  EXPECT_EQ(fRoom.Sounds, (std::vector<std::string>{"message_out.ogg"}));
  EXPECT_EQ(edit.Text(), u"");

  // An invisible user cannot send.
  fRoom.Users[1].Invisible = true;
  edit.SetText(u"x");
  EXPECT_FALSE(Panel().SendButton()->Enabled());
}

TEST_F(ChatPanelTest, HoldingTheVoiceButtonRecordsUntilItIsLetGo) {
  // A panel made while the audio layer has an input.
  SoundInputReady = true;
  // The panel takes the state of the audio input when it is made, so the flag is set around this
  // call alone and put back at once, which also keeps it from other tests.
  std::unique_ptr<TContainer> made = MakeChatPanel(fRoom, u"voiced");
  SoundInputReady = false;
  auto& panel = static_cast<TChatPanel&>(*made);
  fRoom.addChild(panel);
  made.release(); // the container owns its children
  TButton& voice = *panel.VoiceButton();
  ASSERT_TRUE(voice.Enabled());
  platform::ui::Control& button = *voice.Obj();
  button.SetBounds({0, 0, 50, 20});

  button.Mouse({platform::ui::MouseAction::Down, 5, 5});
  // Runs the virtual time past the interval after which a press counts as held. Recording starts
  // then and not at the press itself.
  fWindow.RunFor(ClickTimerInterval + 10);
  EXPECT_EQ(voice.Caption(), u"_app_stop");
  button.Mouse({platform::ui::MouseAction::Up, 5, 5});
  EXPECT_EQ(fRoom.Calls, (std::vector<std::string>{"record to *", "stop recording"}));
  EXPECT_EQ(voice.Caption(), u"_app_voice");

  // A short click only says how to record.
  fRoom.Calls.clear();
  button.Mouse({platform::ui::MouseAction::Down, 5, 5});
  button.Mouse({platform::ui::MouseAction::Up, 5, 5});
  // Time runs on past the interval after the release, to show that letting go early also ends the
  // wait: a timer left running would start a recording with no button held.
  fWindow.RunFor(ClickTimerInterval + 10);
  EXPECT_TRUE(fRoom.Calls.empty());
  // One announcement for the whole test, so the long press before gave no hint.
  EXPECT_EQ(fRoom.Announced, (std::vector<std::u16string>{u"global:hold_button_for_voice"}));
  // Visible again, the button follows the audio input, which is gone now.
  panel.SetInvisible(true);
  EXPECT_FALSE(voice.Enabled());
  panel.SetInvisible(false);
  EXPECT_FALSE(voice.Enabled());
  EXPECT_TRUE(panel.Edit()->Enabled());
}

TEST_F(ChatPanelTest, TheFriendItemsFollowTheFocusedLine) {
  fRoom.Friends.insert(u"Bob");
  fRoom.Blocked.insert(4);
  Panel().AddTextMessage(1, 0, false, u"mine");
  Panel().AddJoinItem(2, false);
  Panel().AddJoinItem(3, false);
  TMenuItemList& menu = *History().Menu();
  // Lists the names of the visible items in menu order. The items stay in the menu and are shown
  // or hidden, so the reference to the menu serves for all the cases.
  const auto shown = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < menu.Count(); ++i)
      if (menu.items(i)->Visible())
        names.push_back(common::Utf16ToUtf8(menu.items(i)->Name()));
    return names;
  };
  struct Case {
    const char* what;
    int row;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the own line", 0, {}},
      {"a stranger", 1, {"add_to_friend", "sharerating", "block_unblock"}},
      {"a friend", 2, {"sharerating", "remove_from_friend", "block_unblock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    History().SetItemIndex(c.row);
    // Moving the index is not relied on to refresh the menu, so the update is called after it.
    Panel().UpdateItemMenu();
    EXPECT_EQ(shown(), c.shown);
  }
  // A window that gives no account name: the shown name is asked for.
  fRoom.Users[2].AccountName.clear();
  History().SetItemIndex(1);
  Panel().UpdateItemMenu();
  Panel().AddFriendClick();
  Panel().ShareRatingClick();
  // Removing a friend the main window does not take beeps; on the own line nothing is asked.
  History().SetItemIndex(2);
  Panel().RemoveFriendClick();
  History().SetItemIndex(0);
  Panel().AddFriendClick();
  // Two entries for four clicks: the removal and the click on the own line asked nothing of the
  // room. Ann's shown name stands where the account name would.
  EXPECT_EQ(fRoom.Calls, (std::vector<std::string>{"add friend Ann", "dialog sharerating Ann"}));
  EXPECT_EQ(fRoom.Sounds, (std::vector<std::string>{"friend_request.ogg", "beep"}));
}

TEST_F(ChatPanelTest, ActivatingAUserLineOfAGameRoom) {
  fRoom.Kind = TChatRoomKind::Game;
  struct Case {
    const char* what;
    // The checks come in this order: the manager's line is handled first, then the resources, then
    // the full check. With started set, a lack of resources still opens the dialog but no longer
    // closes the room, so a running game is not cut off.
    bool manager, resources, mayPlay, started;
    std::vector<std::string> calls;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"the manager's line toggles the manager's chat",
       true,
       true,
       true,
       false,
       {"toggle chat 2"},
       {}},
      {"a player who may play", false, true, true, false, {"toggle viewer 2"}, {}},
      {"resources enough but not all checks", false, true, false, false, {}, {"window:error.ogg"}},
      {"no resources before the start",
       false,
       false,
       false,
       false,
       {"dialog subscription resources games", "close"},
       {}},
      {"no resources in a started game",
       false,
       false,
       false,
       true,
       {"dialog subscription resources games"},
       {}},
  };
  TChatUser& ann = fRoom.Users[2];
  ann.Player = 1;
  ann.Chat = true;
  const int row = Panel().AddJoinItem(2, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fRoom.Calls.clear();
    ClearHeard();
    fRoom.Manager = c.manager ? 2 : 0;
    fRoom.HasResources = c.resources;
    fRoom.MayPlay = c.mayPlay;
    fRoom.Started = c.started;
    // One line serves all the cases: the room is asked at the moment of the click, so what held
    // when the line was added does not matter.
    Panel().Item(row)->Activate();
    EXPECT_EQ(fRoom.Calls, c.calls);
    EXPECT_EQ(fRoom.Sounds, c.sounds);
  }
  // In a chat room the same line does nothing.
  fRoom.Kind = TChatRoomKind::Chat;
  fRoom.Calls.clear();
  Panel().Item(row)->Activate();
  EXPECT_TRUE(fRoom.Calls.empty());
}

TEST_F(ChatPanelTest, APanelAScriptClearedAddsNothingAndAsksNothingOfItsGoneParts) {
  Panel().AddJoinItem(2, false);
  // Leaves a voice message open, so that the later part below would find its line if the panel
  // still kept lines after Clear.
  Panel().AddVoiceMessage(2, 0, false, false, true, Packed("v"));
  Panel().Clear();
  EXPECT_EQ(Panel().History(), nullptr);
  EXPECT_EQ(Panel().Edit(), nullptr);
  // Asked to be heard and still silent: a line that cannot be added must not make a sound either,
  // as the single beep at the end confirms.
  EXPECT_EQ(Panel().AddTextMessage(2, 0, true, u"hi"), -1);
  EXPECT_EQ(Panel().AddVoiceMessage(2, 0, true, true, false, Packed("w")), -1);
  EXPECT_FALSE(Panel().HasItemSinceLeave(2));
  Panel().setFocus();
  Panel().SetInvisible(true);
  Panel().DisablePanel();
  Panel().SendClick();
  Panel().HistoryClick(); // no list: the beep of an empty click
  EXPECT_EQ(fRoom.Sounds, (std::vector<std::string>{"beep"}));
}

TEST_F(ChatPanelTest, AScriptMakesThePanelThroughTheContainer) {
  // The script global is shared by the whole process, and a static local is initialised once, so
  // the class is registered a single time even if the test runs repeatedly.
  static const bool registered = [] {
    RegisterChatPanelScript(GetScriptGlobal());
    return true;
  }();
  (void)registered;
  Run(u"p := TChatPanel.Create(main, 'own'); p.setFocus(); r := p.Menu() <> nil;");
  // The script gets r as true only if the class was found, the panel was made and focused, and its
  // menu is not nil.
  EXPECT_TRUE(fParser->GetVar(u"r").AsBoolean());
}

} // namespace
} // namespace qev::client
