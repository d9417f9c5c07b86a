// The room window over the scripted session where its data outlives it: an offline room's save
// written from the running room and resumed by the next window of the room, the room's settings
// kept in its cached data when it is left, a newer package taken over, and the parameters of the
// window's game data.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.customroom.saves.h"
#include "client/services/request.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/client/shell/stand_in_exdata.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

namespace fs = std::filesystem;

// A kind of room that writes offline saves of its running room, as game rooms do.
class TSavingRoom final : public TCustomRoomInterf {
public:
  using TCustomRoomInterf::TCustomRoomInterf;
  bool SaveOfflineGame() override { return WriteOfflineGame(); }
};

int32_t Score(TCustomRoomInterf& room) {
  return room.Room()->get(u"c__").Get(u"score").GetValue().AsInteger();
}

void SetScore(TCustomRoomInterf& room, int32_t value) {
  TChangeModeScope trusted(*room.Room(), ChangeModeTrusted);
  room.Room()->get(u"c__").Get(u"score").SetValue(Variant(value));
}

class OfflineRoomSaveTest : public RoomWindowTest {
protected:
  // A window of the offline room "cards" once its entry is answered: resumed from a save, or at
  // its settings panel.
  TSavingRoom& Enter() {
    session->Answer("get", OfflinePackage(ScoreProgram));
    forms.push_back(std::make_unique<TCustomRoomForm>());
    auto* room = new TSavingRoom(crmOffline, u"cards", *forms.back(), nullptr, 0, {}, -1, nullptr);
    Drain();
    return *room;
  }
  TSavingRoom& Run() {
    TSavingRoom& room = Enter();
    room.PanelDone();
    Drain();
    return room;
  }
  static fs::path SaveFile() {
    return GetOfflineFileName(ToFsPath(TDirs.Data), Library().LastLogin, u"rcus_cards", true);
  }
};

TEST_F(OfflineRoomSaveTest, TheNextWindowResumesTheSaveUnderAnIdNoOtherRoomHas) {
  TSavingRoom& first = Run();
  ASSERT_EQ(first.roomState(), rsDone);
  ASSERT_EQ(first.GetOfflineFileName(false), SaveFile());
  SetScore(first, 5);
  ASSERT_TRUE(first.SaveOfflineGame());
  // A second save of the room replaces the first.
  SetScore(first, 6);
  ASSERT_TRUE(first.SaveOfflineGame());
  ASSERT_TRUE(fs::exists(SaveFile()));

  TSavingRoom& second = Enter();
  EXPECT_FALSE(fs::exists(SaveFile()));
  EXPECT_TRUE(second.Restored());
  EXPECT_EQ(second.roomState(), rsDone);
  EXPECT_EQ(Score(second), 6);
  EXPECT_TRUE(second.isManager());
  EXPECT_TRUE(second.Audio().fActive);
  // The saved id is the first window's: the resumed room takes the next one up.
  EXPECT_EQ(second.ServerID(), first.ServerID() + 1);
  EXPECT_EQ(second.Room()->ID(), second.ServerID());

  // Saved again under the same id: the next window passes both ids taken.
  ASSERT_TRUE(first.SaveOfflineGame());
  TSavingRoom& third = Enter();
  EXPECT_TRUE(third.Restored());
  EXPECT_EQ(third.ServerID(), first.ServerID() + 2);
  EXPECT_EQ(third.Room()->ID(), third.ServerID());

  // Read once: the room after them is a new one.
  TSavingRoom& fourth = Enter();
  EXPECT_FALSE(fourth.Restored());
  EXPECT_EQ(fourth.roomState(), rsPrepare);
  EXPECT_EQ(Score(fourth), 0);
  for (TSavingRoom* room : {&first, &second, &third, &fourth})
    room->Close(true);
  Drain();
}

TEST_F(OfflineRoomSaveTest, ASaveThatCannotBeResumedIsRemovedAndANewRoomStarts) {
  const std::string whole = OfflineSaveBytes(u"Cards", u"{rcus_cards,[{c__,[{score,9}]}]}");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a caption without a state", "Cards"},
      {"bad Base64", "Cards\r@@@@ not base64 !!!"},
      {"a cut stream", whole.substr(0, whole.size() - 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(SaveFile(), std::ios::binary) << c.bytes;
    TSavingRoom& room = Enter();
    EXPECT_FALSE(fs::exists(SaveFile()));
    EXPECT_FALSE(room.Restored());
    EXPECT_EQ(room.roomState(), rsPrepare);
    room.PanelDone();
    Drain();
    EXPECT_EQ(room.roomState(), rsDone);
    EXPECT_EQ(Score(room), 0);
    room.Close(true);
    Drain();
  }
}

TEST_F(OfflineRoomSaveTest, TheBaseRoomKeepsNoSave) {
  TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
  ASSERT_EQ(room.roomState(), rsDone);
  EXPECT_FALSE(room.SaveOfflineGame());
  EXPECT_FALSE(fs::exists(SaveFile()));
  room.Close(true);
  Drain();
}

// --- The room's settings in its cached data ------------------------------------------------------

// The first line of the data the window received, as it is to be cached now.
std::u16string FirstLine(const std::u16string& data) {
  return data.substr(0, data.find_first_of(u"\r\n"));
}

TEST_F(RoomParticipantsTest, LeavingKeepsTheRoomsSettingsInTheUsersOwnCachedData) {
  const std::string login = "79001112233";
  const struct {
    const char* what;
    bool cached;
    std::string sessionLogin;
    bool kept;
  } cases[] = {
      {"the user's own cached data", true, login, true},
      {"data the window does not cache", false, login, false},
      {"the guest account", true, std::string(GuestAccount), false},
      {"another sign-in than the last", true, "79005556677", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session->SignedIn(login);
    TCustomRoomInterf& room = Enter(11);
    Settle();
    ASSERT_EQ(room.roomState(), rsDone);
    const std::u16string received = room.LastData();
    ASSERT_TRUE(FirstLine(received).starts_with(u"{rcus_table,")) << common::Utf16ToUtf8(received);
    room.SetdataCacheEnabled(c.cached);
    SetScore(room, 4);
    session->SignedIn(c.sessionLogin);
    room.SaveConfigToData();
    const std::u16string data = room.LastData();
    EXPECT_EQ(FirstLine(data).find(u"{score,4}") != std::u16string::npos, c.kept)
        << common::Utf16ToUtf8(data);
    // The lines after the room's term stay as they came.
    EXPECT_EQ(data.substr(FirstLine(data).size()), received.substr(FirstLine(received).size()));
    session->SignedIn(login);
    room.Close(true);
    Drain();
    service.Participants.clear();
  }
}

TEST_F(RoomParticipantsTest, TheCachedDataOfALeftRoomHoldsItsSettings) {
  TCustomRoomInterf& room = Enter(11);
  Settle();
  ASSERT_EQ(room.roomState(), rsDone);
  room.SetdataCacheEnabled(true);
  SetScore(room, 4);
  room.Close(true);
  Drain();
  std::vector<fs::path> cached;
  for (const auto& entry : fs::recursive_directory_iterator(ToFsPath(TDirs.Cache)))
    if (entry.path().extension() == ".cda")
      cached.push_back(entry.path());
  ASSERT_EQ(cached.size(), 1u);
  const std::u16string data = ReadCacheFile(cached.front());
  EXPECT_TRUE(FirstLine(data).starts_with(u"{rcus_table,")) << common::Utf16ToUtf8(data);
  EXPECT_NE(FirstLine(data).find(u"{score,4}"), std::u16string::npos) << common::Utf16ToUtf8(data);
}

// An offline room's data begins with "offline", which the room's term must not replace.
TEST_F(RoomWindowTest, AnOfflineRoomsCachedDataKeepsItsOfflineLine) {
  TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
  ASSERT_EQ(room.roomState(), rsDone);
  const std::u16string received = room.LastData();
  ASSERT_EQ(FirstLine(received), u"offline");
  SetScore(room, 4);
  room.SaveConfigToData();
  EXPECT_EQ(room.LastData(), received);
  room.Close(true);
  Drain();
}

// --- A newer package --------------------------------------------------------------------------

TEST_F(RoomWindowTest, ANewerPackageRunsTheProgramAgainUnlessTheRoomSaysItIsOffline) {
  const struct {
    const char* what;
    bool offlineParam;
    long runs;
  } cases[] = {
      {"a room of the service", false, 2},
      {"a room whose data says it is offline", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
    ASSERT_EQ(room.roomState(), rsDone);
    ASSERT_EQ(std::count(trace.begin(), trace.end(), "run"), 1);
    if (c.offlineParam)
      room.Room()->get(u"i__").addGlobalParam(u"offline", cpBool, true);
    room.SetPackagePending(true);
    room.SetCacheSaveNeeded(false);
    room.PackageReceived();
    Drain();
    EXPECT_TRUE(IsOpen(&room));
    EXPECT_TRUE(room.Prepared());
    EXPECT_TRUE(room.CacheSaveNeeded());
    EXPECT_FALSE(room.PackagePending());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "run"), c.runs);
    room.Close(true);
    Drain();
  }
}

// A newer package that a reply brings to a room running its cached program is the program that
// runs again: the running room goes on under the newer code, not the one compiled before.
TEST_F(RoomWindowTest, ARestartAfterANewerPackageRunsTheNewerProgram) {
  TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
  ASSERT_EQ(room.roomState(), rsDone);
  SetScore(room, 5);
  room.SetFromCache(true);
  trace.clear();

  std::u16string reply = u"[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                         u"self.addglobalparam('score', cpInt, 0);\r\n"
                         u"interface.pas=1\r\nnote('newer run');\r\n[INTERF_END]\r\n"
                         u"offline\r\nCards\r\nFor two";
  room.Packages().ParsePackage(reply);
  Drain();
  EXPECT_EQ(trace, std::vector<std::string>{"newer run"});
  EXPECT_TRUE(IsOpen(&room));
  EXPECT_EQ(room.roomState(), rsDone);
  EXPECT_EQ(Score(room), 5);
  room.Close(true);
  Drain();
}

// An entry reply that finds a newer package not yet prepared sends the running window back to
// prepare and run it; without one the reply only feeds the room.
TEST_F(RoomWindowTest, AnEntryReplyWithANewerUnpreparedPackageRunsTheProgramAgain) {
  const struct {
    const char* what;
    bool pending;
    long runs;
  } cases[] = {
      {"a newer package", true, 2},
      {"no newer package", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
    ASSERT_EQ(std::count(trace.begin(), trace.end(), "run"), 1);
    room.SetPackagePending(c.pending);
    room.ClearLiveAndPrepared();
    room.DoRequestReply(rsSuccess, u"get", u"offline\r\nCards");
    Drain();
    EXPECT_TRUE(IsOpen(&room));
    EXPECT_EQ(room.ICS(), icsDone);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "run"), c.runs);
    room.Close(true);
    Drain();
  }
}

// --- Game data ---------------------------------------------------------------------------------

// Game data that notes the room parameters it is bound to.
class TBoundExData final : public TStandInExData {
public:
  TBoundExData(std::vector<std::string>& log) : TStandInExData(u"cards", log, false) {}
  void InitConfig(TConfigParam* aPrivateData, TConfigParam* aStatusData) override {
    PrivateData = aPrivateData;
    StatusData = aStatusData;
    ++Bound;
  }
  TConfigParam* PrivateData = nullptr;
  TConfigParam* StatusData = nullptr;
  int Bound = 0;
};

TEST_F(RoomWindowTest, GameDataGetsItsStatusAndWhereTheRoomIsServedHereItsPrivateData) {
  const struct {
    const char* what;
    TControlRequestMode mode;
    bool hasPrivateData;
    bool privateParam;
  } cases[] = {
      {"served here, with private data", crmOffline, true, true},
      {"served here, without private data", crmOffline, false, false},
      {"served by the service", crmInternet, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomInterf& room = Open(u"cards", c.mode == crmOffline ? 0 : 5, c.mode);
    std::vector<std::string> log;
    TBoundExData data(log);
    room.prepareParamsExData(data, c.hasPrivateData);
    TConfigParam* status = room.Room()->get(u"c__").Find(u"e__cards");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->ParamType(), cpUInt64);
    EXPECT_EQ(data.StatusData, status);
    TConfigParam* privateData = room.Room()->get(u"s__").Find(u"e__cards");
    EXPECT_EQ(privateData != nullptr, c.privateParam);
    if (privateData != nullptr) {
      EXPECT_EQ(privateData->ParamType(), cpDynArr);
    }
    EXPECT_EQ(data.PrivateData, privateData);
    EXPECT_EQ(data.Bound, 1);
    room.Close(true);
    Drain();
  }
}

} // namespace
} // namespace qev::client::testing
