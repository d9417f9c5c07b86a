// The room window's menus and status bar as a screen-reader user meets them: keys pressed on the
// room's form, what is then spoken and shown, and what goes to the service. All in virtual time.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/speech_manager.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"
#include "platform/ui/driver.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/rooms/room_transcript.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

constexpr int VkF2 = 0x71, VkF5 = 0x74;

class RoomMenusTest : public RoomParticipantsTest {
protected:
  // A room that waits for players, entered by a blind user, with the client's own main window
  // (whose sound store some of the room's sounds go to) at its sign-in screen.
  RoomMenusTest() : fScreens(Resources()), fScreensInUse(fScreens) {
    static const bool registered = [] {
      if (HostClassOf(GetScriptGlobal(), typeid(TMainInterf)) == nullptr)
        RegisterMainInterfScript(GetScriptGlobal());
      return true;
    }();
    (void)registered;
    form.reset();
    DoneGlobals();
    GlobalsSetup().MakeMainInterface = [](TMainForm& made) { return MakeMainInterf(made); };
    MakeMainForm();
    SignInForRooms(*session, 1);
    session->Responder = [this](const TFakeSession::TRecordedRequest& request) {
      return service.Serve(request);
    };
    AppParam(u"accessibility", u"blind_mode").SetValue(Variant(true));
    TChangeModeScope trusted(*service.Room, ChangeModeTrusted);
    service.Room->SetMode(rmWaiting);
  }
  // The participants share one process and its signed-in user: each entry ends before the next
  // user takes its place, as the main window reads an entry naming another user as a new sign-in
  // and closes every room.
  TCustomRoomInterf& Enter(uint32_t userId) {
    TCustomRoomInterf& window = RoomParticipantsTest::Enter(userId);
    Settle();
    return window;
  }
  RoomTranscript TranscriptOf(TCustomRoomInterf& window) {
    for (const auto& made : forms)
      if (made->Interf() == &window)
        return RoomTranscript(window, *made);
    throw std::runtime_error("no form of that window");
  }
  size_t Steps() const {
    size_t count = 0;
    for (const auto& request : session->Requests())
      count += request.Request == "synch";
    return count;
  }
  // Alt+F5 on the window's form once that time has passed, and all that follows.
  void AltF5After(RoomTranscript& user, std::chrono::milliseconds wait) {
    sim.Clock().Advance(wait);
    user.Press(VkF5, platform::ui::ScAlt);
    Settle();
  }
  void Pass(std::chrono::milliseconds span) {
    sim.System().RunFor(span);
    Drain();
  }
  void CloseAll() {
    for (auto& participant : service.Participants)
      participant->Window.Close(true);
    Drain();
  }
  // The sounds asked of the main window's store since the last look.
  std::vector<std::u16string> MainSounds() {
    auto* main = dynamic_cast<TMainInterf*>(form->Interf());
    if (main == nullptr) {
      ADD_FAILURE() << "no main window";
      return {};
    }
    std::vector<std::u16string> keys = main->Audio().Keys();
    main->Audio().Clear();
    return keys;
  }

  TScreenResources fScreens;
  TResourceStoreOverride fScreensInUse;
};

using Sounds = std::vector<std::u16string>;

TEST_F(RoomMenusTest, TheManagerHidesAndShowsTheRoomWithAltF5AndOthersCannot) {
  TCustomRoomInterf& manager = Enter(11);
  TCustomRoomInterf& other = Enter(12);
  Settle();
  ASSERT_EQ(manager.roomState(), rsDone);
  ASSERT_NE(manager.manageMenu(), nullptr);
  EXPECT_TRUE(manager.manageMenu()->Visible());
  EXPECT_FALSE(other.manageMenu()->Visible());
  ASSERT_EQ(manager.Room()->Mode(), rmWaiting);
  RoomTranscript me = TranscriptOf(manager);
  RoomTranscript them = TranscriptOf(other);
  MainSounds();
  AltF5After(me, std::chrono::seconds(1));
  EXPECT_EQ(MainSounds(), Sounds{u"FRIEND_OFFLINE.OGG"});
  EXPECT_EQ(manager.Room()->Mode(), rmHidden);
  EXPECT_EQ(service.Room->Mode(), rmHidden);
  EXPECT_EQ(other.Room()->Mode(), rmHidden);
  EXPECT_EQ(me.Spoken(), me.Lang(u"_app_server_status_hidden"));
  EXPECT_EQ(manager.hideShowItem()->GetCaption(), me.Lang(u"_app_show_room"));

  // Another user's Alt+F5 changes nothing and tells him why.
  const size_t steps = Steps();
  them.Hush();
  AltF5After(them, std::chrono::seconds(2));
  EXPECT_EQ(MainSounds(), Sounds{});
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(other.Room()->Mode(), rmHidden);
  EXPECT_EQ(them.Spoken(), them.Lang(u"_app_available_to_manager_only"));
  CloseAll();
}

// The key was pressed while the window still took its user for the manager: the room's data
// refuses the change, the step is cancelled and the user told.
TEST_F(RoomMenusTest, AToggleTheRoomRefusesIsRolledBackAndExplained) {
  TCustomRoomInterf& manager = Enter(11);
  Settle();
  RoomTranscript me = TranscriptOf(manager);
  sim.Clock().Advance(std::chrono::seconds(1));
  const size_t steps = Steps();
  MainSounds();
  me.Press(VkF5, platform::ui::ScAlt);
  {
    TChangeModeScope trusted(*manager.Room(), ChangeModeTrusted);
    manager.Room()->SetManager(12);
  }
  manager.Room()->resetChanged();
  Drain();
  EXPECT_EQ(manager.Room()->Mode(), rmWaiting);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(me.Spoken(), me.Lang(u"_app_available_to_manager_only"));
  // The refusal sounds in the room's own window, and the main window says no mode.
  EXPECT_EQ(MainSounds(), Sounds{});
  const std::vector<std::u16string> sounds = manager.Audio().Keys();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), LangUpperCase(u"error.ogg")), sounds.end());
  EXPECT_FALSE(manager.isManager());
  CloseAll();
}

TEST_F(RoomMenusTest, AltF5TwiceWithinASecondChangesTheVisibilityOnce) {
  TCustomRoomInterf& manager = Enter(11);
  Settle();
  RoomTranscript me = TranscriptOf(manager);
  MainSounds();
  AltF5After(me, std::chrono::seconds(1));
  ASSERT_EQ(manager.Room()->Mode(), rmHidden);
  EXPECT_EQ(MainSounds(), Sounds{u"FRIEND_OFFLINE.OGG"});
  AltF5After(me, std::chrono::milliseconds(400));
  EXPECT_EQ(manager.Room()->Mode(), rmHidden);
  EXPECT_EQ(MainSounds(), Sounds{});
  AltF5After(me, std::chrono::milliseconds(1000));
  EXPECT_EQ(manager.Room()->Mode(), rmWaiting);
  EXPECT_EQ(MainSounds(), Sounds{u"FRIEND_WAIT.OGG"});
  EXPECT_EQ(service.Room->Mode(), rmWaiting);
  EXPECT_EQ(manager.hideShowItem()->GetCaption(), me.Lang(u"_app_hide_room"));
  CloseAll();
}

// A room that is new or closed keeps its mode: the step has no change and sends nothing, and the
// mode is said all the same.
TEST_F(RoomMenusTest, ARoomNeitherWaitingPlayingNorHiddenKeepsItsMode) {
  TCustomRoomInterf& manager = Enter(11);
  Settle();
  RoomTranscript me = TranscriptOf(manager);
  struct {
    TRoomMode mode;
    const char16_t* said;
  } const cases[] = {
      {rmNew, u"_app_server_status_new"},
      {rmClosed, u"_app_server_status_closed"},
  };
  for (const auto& c : cases) {
    {
      TChangeModeScope trusted(*manager.Room(), ChangeModeTrusted);
      manager.Room()->SetMode(c.mode);
    }
    manager.Room()->resetChanged();
    const size_t steps = Steps();
    MainSounds();
    AltF5After(me, std::chrono::seconds(1));
    EXPECT_EQ(manager.Room()->Mode(), c.mode);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(me.Spoken(), me.Lang(c.said));
    EXPECT_EQ(MainSounds(), Sounds{u"FRIEND_ONLINE.OGG"});
  }
  CloseAll();
}

// The rooms that run on this computer alone (game rooms) say so in their information section:
// there is nobody to hide the room from.
TEST_F(RoomMenusTest, ARoomOfflineHasNoManageMenu) {
  TCustomRoomInterf& room = Enter(11);
  Settle();
  ASSERT_NE(room.manageMenu(), nullptr);
  room.Room()->get(u"i__").addGlobalParam(u"offline", cpBool, true);
  room.BuildMenus();
  ASSERT_TRUE(room.isManager());
  EXPECT_EQ(room.manageMenu(), nullptr);
  EXPECT_EQ(room.hideShowItem(), nullptr);
  TMenuItemList* menu = room.Menu();
  ASSERT_GT(menu->Count(), 0); // the announcement menu
  for (int i = 0; i < menu->Count(); ++i)
    EXPECT_NE(menu->items(i)->Name(), u"manage");
  RoomTranscript user = TranscriptOf(room);
  const size_t steps = Steps();
  AltF5After(user, std::chrono::seconds(1));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(room.Room()->Mode(), rmWaiting);
  CloseAll();
}

TEST_F(RoomMenusTest, F2SaysTheStatusBarAgainAndAltF2WalksBackThroughItsHistory) {
  TCustomRoomInterf& room = Enter(11);
  Settle();
  RoomTranscript user = TranscriptOf(room);
  room.Announcement(u"t1", 0, false);
  room.AddStatusHistory(u"t1");
  room.Announcement(u"t2", 0, false);
  room.AddStatusHistory(u"t2");
  room.Announcement(u"t3", 0, false);
  room.AddStatusHistory(u"t3");
  user.Hush();

  user.Press(VkF2);
  Drain();
  EXPECT_EQ(user.Spoken(), u"t3");

  const std::u16string noMore = user.Lang(u"no_more_saved_status_bars");
  for (const std::u16string& expected : {std::u16string(u"t2"), std::u16string(u"t1"), noMore,
                                         std::u16string(u"t3"), std::u16string(u"t2")}) {
    user.Hush();
    user.Press(VkF2, platform::ui::ScAlt);
    Drain();
    EXPECT_EQ(user.Status(), expected);
    EXPECT_EQ(user.Spoken(), expected);
  }
  // Each step shows its text for 3 s; then the status bar comes back.
  Pass(std::chrono::milliseconds(3000));
  EXPECT_EQ(user.Status(), u"t3");
  CloseAll();
}

TEST_F(RoomMenusTest, ATimedAnnouncementGivesTheStatusBarBackAfterItsDelayAndTime) {
  TCustomRoomInterf& room = Enter(11);
  Settle();
  RoomTranscript user = TranscriptOf(room);
  room.Announcement(u"before", 0, false);
  room.Announcement(u"passing", 3000 | (1000 << 16), false);
  EXPECT_EQ(user.Status(), u"passing");
  Pass(std::chrono::milliseconds(3999));
  EXPECT_EQ(user.Status(), u"passing");
  Pass(std::chrono::milliseconds(1));
  EXPECT_EQ(user.Status(), u"before");

  // Over an empty status bar the bar is empty again afterwards, not holding the passing text.
  room.clearStatusBar();
  room.Announcement(u"passing", 3000 | (1000 << 16), false);
  Pass(std::chrono::milliseconds(4000));
  EXPECT_EQ(user.Status(), u"");
  CloseAll();
}

TEST_F(RoomMenusTest, TheDowntimePushSaysWhyAndEndsTheManageMenu) {
  struct {
    std::u16string value;
    const char16_t* said;
  } const cases[] = {
      {u"admin", u"room_closed_by_admin"},
      {u"timeout", u"room_closed_after_downtime"},
      {u"", u"room_closed_after_downtime"},
  };
  for (const auto& c : cases) {
    TCustomRoomInterf& manager = Enter(11);
    Settle();
    RoomTranscript me = TranscriptOf(manager);
    service.Participants.back()->Pushes.ServerNotification(u"downtime=7|" + c.value);
    Drain();
    EXPECT_EQ(me.Status(), me.Lang(c.said)) << common::Utf16ToUtf8(c.value);
    EXPECT_EQ(me.Spoken(), me.Lang(c.said));
    EXPECT_FALSE(manager.manageMenu()->Enabled());
    EXPECT_FALSE(manager.hideShowItem()->Enabled());
    // The text stays, and the key no longer changes the room.
    AltF5After(me, std::chrono::seconds(5));
    EXPECT_EQ(manager.Room()->Mode(), rmWaiting);
    EXPECT_EQ(me.Status(), me.Lang(c.said));
    CloseAll();
    service.Participants.clear();
    forms.clear();
  }
}

TEST_F(RoomMenusTest, AManagerChangeMovesTheManageMenu) {
  TCustomRoomInterf& a = Enter(11);
  TCustomRoomInterf& b = Enter(12);
  Settle();
  ASSERT_TRUE(a.manageMenu()->Visible());
  for (auto& participant : service.Participants)
    participant->Pushes.ServerNotification(u"mngr=7|12");
  Settle();
  EXPECT_FALSE(a.isManager());
  EXPECT_TRUE(b.isManager());
  EXPECT_FALSE(a.manageMenu()->Visible());
  EXPECT_TRUE(b.manageMenu()->Visible());
  EXPECT_TRUE(b.hideShowItem()->Visible());
  CloseAll();
}

} // namespace
} // namespace qev::client::testing
