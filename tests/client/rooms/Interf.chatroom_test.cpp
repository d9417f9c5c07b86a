// Chat rooms of several users in one process: messages relayed to the others and never back,
// voice recorded in parts, push-to-talk by modifier keys and the status bar, the chat switch,
// invisibility and the name's flags.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/funcs.codec.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.pushes.h"
#include "common/utf.h"
#include "platform/ui/driver.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/rooms/chat_room_fixture.h"
#include "tests/client/rooms/room_transcript.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;
using platform::ui::KsLeftAlt;
using platform::ui::KsLeftCtrl;
using platform::ui::KsLeftShift;
using platform::ui::KsRightAlt;
using platform::ui::KsRightShift;

TEST(VoiceCombination, EachMethodWantsItsKeysExactly) {
  struct {
    int method;
    int sides;
    bool held;
  } const cases[] = {
      {2, KsLeftAlt, true},
      {2, KsRightAlt, false},
      {2, KsLeftAlt | KsRightAlt, false},
      {2, KsLeftAlt | KsLeftCtrl, false},
      {1, KsRightAlt, true},
      {5, KsRightAlt, true},
      {5, KsLeftAlt | KsRightAlt, true},
      {7, KsLeftAlt, false},
      {7, KsLeftAlt | KsRightAlt, true},
      {9, KsLeftShift | KsRightShift, true},
      {9, KsLeftShift, false},
      {11, KsLeftAlt | KsLeftCtrl, true},
      {12, KsRightAlt | KsLeftCtrl, true},
      {12, KsRightAlt, false},
      {21, KsLeftAlt | KsLeftCtrl | KsRightShift, true},
      {21, KsLeftAlt | KsLeftCtrl, false},
      {0, 0, false},
      {0, KsLeftAlt, false},
      {22, KsLeftAlt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VoiceCombinationHeld(c.method, c.sides), c.held) << c.method << " " << c.sides;
}

// Users 11, 12 and 13 in the room, each window with its chat panel.
class ChatRoomUsersTest : public ChatRoomTest {
protected:
  void EnterAll() {
    a = &Enter(11);
    b = &Enter(12);
    c = &Enter(13);
    Settle();
    for (TNotingChatRoom* window : {a, b, c}) {
      ASSERT_EQ(window->roomState(), rsDone);
      ASSERT_TRUE(window->HasChatPanel());
    }
  }
  // The data of the voice parts a window received, unpacked.
  static std::vector<size_t> PartSizes(const TNotingChatRoom& window) {
    std::vector<size_t> sizes;
    for (const std::u16string& content : window.VoiceContents) {
      ByteStream data;
      DecompressBase64ToStream(content, data);
      sizes.push_back(data.fData.size());
    }
    return sizes;
  }
  // Records `blocks` blocks of `size` bytes in `window`, letting the recorder's poll take each.
  void Record(TNotingChatRoom& window, int blocks, size_t size) {
    (void)window;
    for (int i = 0; i < blocks; ++i) {
      input.Deliver(size);
      Pass(VoiceBlockPoll);
    }
  }
  static std::optional<bool> ChatOn(TUser* user) {
    if (user == nullptr || user->PublicSection() == nullptr)
      return std::nullopt;
    return user->PublicSection()->Get(u"chat").GetValue().AsBoolean();
  }
  TNotingChatRoom* a = nullptr;
  TNotingChatRoom* b = nullptr;
  TNotingChatRoom* c = nullptr;
};

TEST_F(ChatRoomUsersTest, AMessageReachesEveryOtherUserOnceAndNeverItsSender) {
  EnterAll();
  std::vector<int> lines;
  for (TNotingChatRoom* window : {a, b, c})
    lines.push_back(window->ChatPanel()->History()->Count());
  // Typed into the sender's panel and sent with Enter.
  a->ChatPanel()->Edit()->SetText(u"hello\r\nthere");
  a->ChatPanel()->SendClick();
  EXPECT_EQ(a->ChatPanel()->History()->Count(), lines[0] + 1);
  Settle();
  for (int i = 0; TNotingChatRoom * window : {a, b, c})
    EXPECT_EQ(window->ChatPanel()->History()->Count(), lines[i++] + 1);
  const std::vector<TFakeSession::TRecordedRequest> sent = Sent("msgtxt");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Params,
            (std::vector<std::string>{"7", "*",
                                      common::Utf16ToUtf8(EncodeBase64Line(u"hello\r\nthere"))}));
  EXPECT_TRUE(a->Texts.empty());
  for (TNotingChatRoom* other : {b, c})
    EXPECT_EQ(other->Texts, std::vector<std::string>{"11>*:hello\r\nthere"});
}

TEST_F(ChatRoomUsersTest, ATextPushFindsTheFirstChatWindowOfItsRoomOnly) {
  EnterAll();
  // A dispatcher that sees the three windows, a custom room of the same id first.
  struct TThree final : TServiceDouble::TParticipant {
    TThree(TCustomRoomInterf& custom, std::vector<TCustomRoomInterf*> rooms)
        : TParticipant(custom), Rooms(std::move(rooms)) {}
    size_t RoomCount() override { return Rooms.size(); }
    TPushRoom* RoomAt(size_t i) override { return dynamic_cast<TPushRoom*>(Rooms[i]->RoomView()); }
    std::vector<TCustomRoomInterf*> Rooms;
  };
  TCustomRoomInterf& custom = Open(u"table", 7);
  TThree view(custom, {&custom, b, c, a});
  const std::u16string text = EncodeBase64Line(u"hi");
  view.Pushes.ServerNotification(u"txt=7|12|*|" + text);
  EXPECT_EQ(b->Texts, std::vector<std::string>{"12>*:hi"});
  EXPECT_TRUE(c->Texts.empty());
  EXPECT_TRUE(a->Texts.empty());
  // An unknown room, or a push that is too short, reaches nobody.
  view.Pushes.ServerNotification(u"txt=8|12|*|" + text);
  view.Pushes.ServerNotification(u"txt=7|12|*");
  EXPECT_EQ(b->Texts.size(), 1u);
  EXPECT_TRUE(c->Texts.empty());
  custom.Close(true);
  Drain();
}

TEST_F(ChatRoomUsersTest, ARecordingIsSentInPartsAsItFillsAndTheRestWhenItStops) {
  EnterAll();
  ASSERT_TRUE(a->StartVoiceRecording(u"*"));
  EXPECT_EQ(a->SoundCount("record_start.ogg"), 1u);
  // Nine blocks of 2,000 bytes cross 16,000 bytes with the ninth.
  Record(*a, 8, 2000);
  EXPECT_TRUE(Sent("msgvc").empty());
  Record(*a, 1, 2000);
  ASSERT_EQ(Sent("msgvc").size(), 1u);
  Record(*a, 1, 2000);
  ASSERT_TRUE(a->StopVoiceRecording());
  Settle();
  const auto sent = Sent("msgvc");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Params[1], "*");
  EXPECT_EQ(sent[0].Params[3], "0");
  EXPECT_EQ(sent[1].Params[3], "1");
  EXPECT_EQ(a->SoundCount("record_stop.ogg"), 1u);
  for (TNotingChatRoom* other : {b, c}) {
    EXPECT_EQ(other->Voices, (std::vector<std::string>{"11>* new", "11>* last"}));
    EXPECT_EQ(PartSizes(*other), (std::vector<size_t>{18000, 2000}));
  }
  EXPECT_TRUE(a->Voices.empty());
}

TEST_F(ChatRoomUsersTest, ThreeVoicePartsMakeOneHistoryLineOfTheirData) {
  EnterAll();
  const int before = b->ChatPanel()->History()->Count();
  ASSERT_TRUE(a->StartVoiceRecording(u"*"));
  Record(*a, 2, 17000);
  Settle();
  // The first parts are there, the message is not complete yet.
  ASSERT_EQ(b->ChatPanel()->History()->Count(), before + 1);
  THistoryItem* line = b->ChatPanel()->Item(before);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Kind(), hkVoiceMessage);
  EXPECT_FALSE(line->VoiceComplete());
  Record(*a, 1, 500);
  a->StopVoiceRecording();
  Settle();
  EXPECT_EQ(b->Voices, (std::vector<std::string>{"11>* new", "11>*", "11>* last"}));
  EXPECT_EQ(b->ChatPanel()->History()->Count(), before + 1);
  EXPECT_EQ(line->Voice().size(), 34500u);
  EXPECT_TRUE(line->VoiceComplete());
  EXPECT_EQ(line->UserID(), 11u);
}

TEST_F(ChatRoomUsersTest, AShortRecordingIsNotSentAndSoundsAnError) {
  EnterAll();
  struct {
    int blocks;
    size_t size;
    size_t parts;
  } const cases[] = {{2, 2500, 0}, {1, 9999, 0}, {1, 10000, 1}};
  size_t parts = 0;
  for (const auto& k : cases) {
    a->Sounds.clear();
    ASSERT_TRUE(a->StartVoiceRecording(u"*"));
    Record(*a, k.blocks, k.size);
    a->StopVoiceRecording();
    parts += k.parts;
    EXPECT_EQ(Sent("msgvc").size(), parts) << k.size;
    EXPECT_EQ(a->SoundCount("error.ogg"), k.parts == 0 ? 1u : 0u) << k.size;
  }
}

TEST_F(ChatRoomUsersTest, ASecondWindowCannotTakeTheRecorderFromTheFirst) {
  EnterAll();
  ASSERT_TRUE(a->StartVoiceRecording(u"*"));
  EXPECT_FALSE(b->StartVoiceRecording(u"*"));
  EXPECT_EQ(b->SoundCount("error.ogg"), 1u);
  Record(*a, 9, 2000);
  EXPECT_EQ(Sent("msgvc").size(), 1u);
  EXPECT_TRUE(a->StopVoiceRecording());
  EXPECT_EQ(Sent("msgvc").size(), 2u);
}

TEST_F(ChatRoomUsersTest, ARecordingEndsAfterThirtyTwoParts) {
  EnterAll();
  ASSERT_TRUE(a->StartVoiceRecording(u"*"));
  Record(*a, 40, 17000);
  EXPECT_FALSE(a->Recording());
  const auto sent = Sent("msgvc");
  ASSERT_EQ(sent.size(), 32u);
  EXPECT_EQ(sent.back().Params[3], "31");
  Settle();
  EXPECT_EQ(b->Voices.size(), 32u);
  EXPECT_EQ(b->Voices.back(), "11>* last");
}

TEST_F(ChatRoomUsersTest, VoicePartsBeyondAMessagesPartsAreDroppedAndLogged) {
  EnterAll();
  const std::u16string part = CompressStreamToBase64(std::string(100, 'v'));
  for (int i = 0; i < 34; ++i)
    b->ChatVoice(u"11", u"*", false, i == 0, part);
  EXPECT_NE(LogText().find("was dropped"), std::string::npos);
  // A new message counts afresh.
  b->ChatVoice(u"11", u"*", true, true, part);
  EXPECT_EQ(b->VoiceContents.size(), 35u);
}

// The last-part flag reaches the pushes as "true" or "false", whatever the request carried.
TEST_F(ChatRoomTest, TheRelayWritesTheLastPartFlagAsTheDispatcherReadsIt) {
  Enter(11);
  Enter(12);
  Settle();
  struct {
    Variant flag;
    std::u16string field;
  } const cases[] = {{Variant(true), u"true"},
                     {Variant(false), u"false"},
                     {Variant(u"True"), u"true"},
                     {Variant(u"x"), u"false"}};
  for (const auto& k : cases) {
    const std::u16string reply = service.Control->requestProcessing(
        u"en", u"msgvc", {Variant(u"*"), k.flag, Variant(int32_t{3}), Variant(u"*")}, u"11", u"");
    EXPECT_EQ(reply, u"");
    ASSERT_FALSE(service.Control->PendingPushes().empty());
    EXPECT_EQ(service.Control->PendingPushes().back().Line, u"voice=7|11|*|" + k.field + u"|3|*");
    EXPECT_EQ(service.Control->PendingPushes().back().Users, u"12");
  }
}

TEST_F(ChatRoomTest, AMessageRequestOfNobodyOrWithPushSeparatorsIsRefused) {
  Enter(11);
  Enter(12);
  Settle();
  service.Control->FlushNotifications();
  struct {
    std::u16string user;
    std::u16string request;
    std::vector<Variant> params;
    std::u16string reply;
  } const cases[] = {
      {u"99", u"msgtxt", {Variant(u"*"), Variant(u"aGk=")}, u"err:user_not_found#99"},
      {u"11", u"msgtxt", {Variant(u"*|x"), Variant(u"aGk=")}, u"err:invalid_request"},
      {u"11", u"msgtxt", {Variant(u"*"), Variant(u"aGk=\r\nsynch=7|1")}, u"err:invalid_request"},
      {u"11",
       u"msgvc",
       {Variant(u"*"), Variant(true), Variant(u"0\n"), Variant(u"*")},
       u"err:invalid_request"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(service.Control->requestProcessing(u"en", k.request, k.params, k.user, u""), k.reply);
    EXPECT_TRUE(service.Control->PendingPushes().empty());
  }
  // Too few parameters relay empty fields.
  EXPECT_EQ(service.Control->requestProcessing(u"en", u"msgtxt", {}, u"11", u""), u"");
}

// --- Push-to-talk --------------------------------------------------------------------------------

class PushToTalkTest : public ChatRoomUsersTest {
protected:
  void EnterWith(int method) {
    AppParam(u"games", u"send_voice_method").SetValue(Variant(int32_t{method}));
    EnterAll();
    form = chatForms.front().get();
    ASSERT_EQ(a->VoiceMethod(), method);
    // A control of the window has the focus, as when the user reads the chat.
    ASSERT_TRUE(form->mainPanel().SetFocus());
  }
  void Down(int key, int sides) { platform::ui::TestDriver(*form).KeyDown(key, sides); }
  void Up(int key, int sides = 0) { platform::ui::TestDriver(*form).KeyUp(key, sides); }
  TChatRoomForm* form = nullptr;
};

TEST_F(PushToTalkTest, OneAltKeyRecordsOnlyWhenHeldLongerThanTheStartDelay) {
  using platform::ui::VkControl;
  using platform::ui::VkMenu;
  EnterWith(2);
  struct {
    const char* what;
    std::vector<std::pair<int, int>> downs; // key, sides held
    std::chrono::milliseconds hold;
    bool records;
  } const cases[] = {
      {"left alt briefly", {{VkMenu, KsLeftAlt}}, 150ms, false},
      {"left alt held", {{VkMenu, KsLeftAlt}}, 250ms, true},
      {"right alt", {{VkMenu, KsRightAlt}}, 250ms, false},
      {"alt then ctrl", {{VkMenu, KsLeftAlt}, {VkControl, KsLeftAlt | KsLeftCtrl}}, 250ms, false},
      {"ctrl then alt", {{VkControl, KsLeftCtrl}, {VkMenu, KsLeftAlt | KsLeftCtrl}}, 250ms, false},
  };
  size_t opened = 0;
  for (const auto& k : cases) {
    for (const auto& [key, sides] : k.downs)
      Down(key, sides);
    Pass(k.hold);
    EXPECT_EQ(a->Recording(), k.records) << k.what;
    if (k.records) {
      Record(*a, 6, 2000);
      ++opened;
    }
    for (auto it = k.downs.rbegin(); it != k.downs.rend(); ++it)
      Up(it->first);
    Settle();
    EXPECT_FALSE(a->Recording()) << k.what;
    EXPECT_EQ(Sent("msgvc").size(), opened) << k.what;
  }
}

TEST_F(PushToTalkTest, BothShiftKeysRecordAtOnceByDefault) {
  using platform::ui::VkShift;
  EnterWith(VoiceMethodDefault);
  Down(VkShift, KsLeftShift);
  EXPECT_FALSE(a->Recording());
  Down(VkShift, KsLeftShift | KsRightShift);
  EXPECT_TRUE(a->Recording());
  Record(*a, 6, 2000);
  Up(VkShift, KsLeftShift);
  EXPECT_FALSE(a->Recording());
  EXPECT_EQ(Sent("msgvc").size(), 1u);
}

TEST_F(PushToTalkTest, WithoutAKeyMethodTheFormHasNoVoiceKeys) {
  EnterWith(VoiceMethodDisabled);
  EXPECT_FALSE(static_cast<bool>(form->OnVoiceKeyDown));
  EXPECT_FALSE(static_cast<bool>(form->OnVoiceKeyUp));
  Down(platform::ui::VkShift, KsLeftShift | KsRightShift);
  EXPECT_FALSE(a->Recording());
}

TEST_F(PushToTalkTest, TheStatusBarRecordsWhilePressedLongerThanTheStartDelay) {
  EnterWith(VoiceMethodStatusBar);
  EXPECT_FALSE(static_cast<bool>(form->OnVoiceKeyDown));
  a->StatusBarMouseDown(true);
  Pass(100ms);
  a->StatusBarMouseUp();
  Pass(200ms);
  EXPECT_FALSE(a->Recording());
  a->StatusBarMouseDown(true);
  Pass(250ms);
  EXPECT_TRUE(a->Recording());
  Record(*a, 6, 2000);
  a->StatusBarMouseUp();
  EXPECT_FALSE(a->Recording());
  EXPECT_EQ(Sent("msgvc").size(), 1u);
}

// --- The name's flags, the chat switch and invisibility --------------------------------------

TEST_F(ChatRoomTest, TheNamesFlagsSetTheChatAndTheInvisibleEntry) {
  struct {
    std::u16string name;
    bool chat;
    bool invisible;
    std::string entry;
  } const cases[] = {
      {u"table", true, false, "hello"},
      {u"ta%ble", false, false, "hello/cd"},
      {u"%ta^ble", false, true, "hello/cd/ri"},
  };
  for (const auto& k : cases) {
    TNotingChatRoom& window = Enter(11, k.name);
    EXPECT_EQ(window.DefChat(), k.chat);
    EXPECT_EQ(window.DefInvisible(), k.invisible);
    EXPECT_EQ(window.InterfIDStr(), u"rcha_table");
    EXPECT_EQ(session->Requests().back().Params[0], k.entry);
    window.Close(true);
    service.Participants.pop_back();
    Drain();
  }
}

TEST_F(ChatRoomTest, AnInvisibleEntryClosesWhenItsUserBecomesVisible) {
  TNotingChatRoom& me = Enter(11, u"ta^ble");
  Settle();
  ASSERT_TRUE(me.HasChatPanel());
  me.User()->SetInvisible(true);
  me.UpdateInvisible(true);
  EXPECT_TRUE(IsOpen(&me));
  me.User()->SetInvisible(false);
  me.User()->onInvisibleChanged.fHandler(*me.User());
  Drain();
  EXPECT_FALSE(IsOpen(&me));
  service.Participants.clear();
}

TEST_F(ChatRoomUsersTest, TheChatSwitchTogglesTheUsersChatForEveryone) {
  EnterAll();
  TMenuItem* item = b->ChatMenuItem();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Visible());
  EXPECT_EQ(item->GetCaption(), b->Translate(u"_app_chat_disable"));
  b->ToggleChat(*b->User());
  Settle();
  TUser* seen = a->Control()->findUserByID(12);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(ChatOn(seen), false);
  EXPECT_EQ(ChatOn(b->User()), false);
  // The switch now offers to turn the chat on, and then off again.
  EXPECT_EQ(item->GetCaption(), b->Translate(u"_app_chat_enable"));
  b->ToggleChat(*b->User());
  Settle();
  EXPECT_EQ(ChatOn(seen), true);
  EXPECT_EQ(item->GetCaption(), b->Translate(u"_app_chat_disable"));
}

// A manager's chat, made after he came, has no line of his own to take his chat switch: Ctrl+F5
// tells it all the same, in the words the chat's line would have, the room's own.
TEST_F(ChatRoomTest, TheOwnChatSwitchWithoutALineIsToldInTheRoomsOwnWords) {
  service.Package = "[INTERF_BEGIN]\r\nuser.public.pas=1\r\n"
                    "self.addglobalparam('chat', cpBool, true);\r\n"
                    "done.interface.pas=1\r\nself.addChatPanel('chat');\r\n"
                    "lng=2\r\nchat_off=[mutes|mutes|mutes|mute|mute] the chat\r\n"
                    "chat_on=[unmutes|unmutes|unmutes|unmute|unmute] the chat\r\n"
                    "[INTERF_END]\r\n";
  TNotingChatRoom& manager = Enter(11);
  Settle();
  ASSERT_TRUE(manager.HasChatPanel());
  RoomTranscript user(manager, *chatForms.back());
  for (const char* heard : {"you mute the chat\u2026", "you unmute the chat\u2026"}) {
    user.Hush();
    Pass(std::chrono::milliseconds(1100));
    // F5, as the window's key map names it.
    user.Press(0x74, platform::ui::ScCtrl);
    Settle();
    EXPECT_EQ(common::Utf16ToUtf8(user.Spoken()), heard);
  }
}

// --- Back online ------------------------------------------------------------------------------

// Back online, a running room asks for its state naming the package it runs, which came in its
// entry reply and was cached then. A reply that brings the package all the same (a newer one, or
// one the cache could not keep) runs the program again on the room as it is: the window stays in
// the running room with its users, its chat panel and its form shown.
TEST_F(ChatRoomTest, ARoomBackOnlineNamesItsPackageAndRunsOnWhenSentIt) {
  TNotingChatRoom& me = Enter(11);
  Settle();
  ASSERT_EQ(me.roomState(), rsDone);
  ASSERT_TRUE(me.formIsVisible());
  const int users = me.Control()->countUsers();
  const std::u16string status = me.GetstatusBar();
  const std::string digest = common::Utf16ToUtf8(
      PackageDigest(u"user.public.pas=1\r\nself.addglobalparam('chat', cpBool, true);\r\n"
                    u"done.interface.pas=1\r\nself.addChatPanel('chat');"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    me.Disconnected();
    me.Connected();
    Settle();
    const std::vector<TFakeSession::TRecordedRequest> gets = Sent("get");
    ASSERT_FALSE(gets.empty());
    ASSERT_EQ(gets.back().Params.size(), 3u);
    EXPECT_EQ(gets.back().Params[1], "info");
    EXPECT_EQ(gets.back().ValidatorExtra, digest);
    EXPECT_EQ(me.roomState(), rsDone);
    EXPECT_EQ(me.Control()->countUsers(), users);
    EXPECT_EQ(me.GetstatusBar(), status);
    EXPECT_TRUE(me.HasChatPanel());
    EXPECT_TRUE(me.formIsVisible());
  }
}

TEST_F(ChatRoomTest, AnOfflineRoomHasNoChatSwitch) {
  session->Answer("get", "[INTERF_BEGIN]\r\nuser.public.pas=1\r\n"
                         "self.addglobalparam('chat', cpBool, true);\r\n"
                         "config.base.pas=1\r\nself.addglobalparam('offline', cpBool, true);\r\n"
                         "[INTERF_END]\r\noffline\r\nChat\r\nFor all");
  chatForms.push_back(std::make_unique<TChatRoomForm>());
  auto* window = new TNotingChatRoom(crmOffline, u"chat", *chatForms.back(), nullptr, 0, nullptr);
  Drain();
  window->PanelDone();
  Drain();
  ASSERT_EQ(window->roomState(), rsDone);
  EXPECT_EQ(window->ChatMenuItem(), nullptr);
  window->Close(true);
  Drain();
}

// --- Entering a room still being prepared -------------------------------------------------------

// Bobby (12) enters while the manager (11) still has the room's settings panel open: his window
// shows that panel too and waits. The manager's "done" then reaches him as a step, and his room
// runs as if he had come later: chat panel, the manager named, and no manager's rights of his own.
TEST_F(ChatRoomTest, AnEntrantWaitsOnTheSettingsUntilTheManagerIsDoneAndThenRuns) {
  RoomBeingPrepared();
  TNotingChatRoom& manager = Enter(11);
  Settle();
  ASSERT_EQ(manager.roomState(), rsPrepare);
  TNotingChatRoom& early = Enter(12);
  Settle();
  ASSERT_EQ(early.roomState(), rsPrepare);
  // The settings panel's prompt is on the status line while the panel shows, not in the title.
  const std::u16string prompt = early.Translate(u"request_for_additional_parameters");
  EXPECT_EQ(early.GetstatusBar(), prompt);
  EXPECT_EQ(early.GetSubtitle(), u"");
  EXPECT_FALSE(early.HasChatPanel());

  manager.PanelDone();
  Settle();
  ASSERT_TRUE(service.Room->isDone());
  for (TNotingChatRoom* window : {&manager, &early}) {
    SCOPED_TRACE(window->User()->ID());
    EXPECT_EQ(window->roomState(), rsDone);
    EXPECT_NE(window->GetstatusBar(), prompt);
    EXPECT_EQ(window->Form()->Caption().find(prompt), std::u16string::npos);
    EXPECT_TRUE(window->Room()->isDone());
    EXPECT_EQ(window->Room()->Manager(), 11u);
    EXPECT_EQ(window->isManager(), window == &manager);
    ASSERT_TRUE(window->HasChatPanel());
    // Each has the other's join line.
    const uint32_t other = window == &manager ? 12 : 11;
    bool joined = false;
    for (int row = 0; row < window->ChatPanel()->History()->Count(); ++row) {
      THistoryItem* line = window->ChatPanel()->Item(row);
      joined =
          joined || (line->Kind() == hkJoin && line->GetUser() && line->GetUser()->ID == other);
    }
    EXPECT_TRUE(joined);
  }
  // Nothing of his was sent as a step: the room's settings are the manager's.
  for (const auto& step : Sent("synch"))
    EXPECT_EQ(step.OwnerId, manager.InterfIDNum());
}

} // namespace
} // namespace qev::client::testing
