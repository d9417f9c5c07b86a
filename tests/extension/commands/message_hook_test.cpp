// The private messages worker threads post to REAPER's main window, each posted through the
// simulated window system and handled by the installed get-message hook on the UI loop.
#include "extension/commands/reacommands.hooks.h"
#include "extension/host/updater.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/ureaper.h"
#include "sim/reaper/sim_project.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <optional>

namespace qev::ext::testing {
namespace {

constexpr const char* Texts = "[English]\n"
                              "_app_play=playing\n"
                              "_app_pause=paused\n"
                              "_app_record=recording\n"
                              "_app_stop=stopped\n"
                              "_app_done=done\n"
                              "_app_no_updates=no updates\n"
                              "_app_error=Error\n";

class MessageHook : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    Folder.Write("languages/en.lng", Texts);
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    InstallHooks();
  }
  void TearDown() override {
    RemoveHooks();
    DeveloperMode = false;
    TSectionCommon::ClearInitializedEvents();
    CommandModel::TearDown();
  }

  // Posts a message to REAPER's window and lets the loop handle it and finish speaking.
  void Post(std::uint32_t message, platform::WParam wParam = 0, platform::LParam lParam = 0) {
    ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, message, wParam, lParam));
    Wait(100ms);
  }
  std::string Main(std::string_view key) {
    return ValueAsString(conf->Sections("main").GetParams(key));
  }
};

TEST_F(MessageHook, PlayStatesPeaksAndUpdateChecksHaveTheirEffects) {
  struct Case {
    std::uint32_t Message;
    platform::WParam WParam;
    platform::LParam LParam;
    std::vector<std::string> Heard;
  };
  const Case cases[] = {
      {MsgPlayState, 0, 1, {"playing"}}, {MsgPlayState, 0, 5, {"recording"}},
      {MsgPlayState, 0, 6, {"paused"}},  {MsgPlayState, 0, 0, {"stopped"}},
      {MsgPlayState, 0, 2, {"paused"}},  {MsgUpdateNone, 0, 0, {"no updates"}},
      {MsgAppChecked, 0, 0, {}},         {MsgAlgChecked, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Message) + " " + std::to_string(c.LParam));
    Spoken.clear();
    Post(c.Message, c.WParam, c.LParam);
    EXPECT_EQ(Spoken, c.Heard);
  }
}

TEST_F(MessageHook, PeaksSetOnlyThePositiveValues) {
  TSectionCommon::PendingPeakLeft = 0.0;
  TSectionCommon::PendingPeakRight = 0.25;
  ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, MsgPeakValues, 500, 0));
  Sim.System().RunUntilIdle();
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakLeft, 0.5);
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakRight, 0.25);
  ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, MsgPeakValues,
                                          static_cast<platform::WParam>(-3), 1250));
  Sim.System().RunUntilIdle();
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakLeft, 0.5);
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakRight, 1.25);
}

TEST_F(MessageHook, UpdateMessagesStoreTheirDates) {
  Post(MsgAppChecked);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_app")).has_value());
  EXPECT_EQ(Main("last_check_update_alg"), "");
  Post(MsgAlgChecked);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_alg")).has_value());
  conf->Sections("main").SetParams("last_check_update_app", std::string());
  conf->Sections("main").SetParams("last_check_update_alg", std::string());
  Post(MsgUpdateNone);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_app")).has_value());
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_alg")).has_value());
  // Saved to qev.ini at once.
  EXPECT_NE(Folder.Read("configurations/qev.ini").find("last_check_update_alg="),
            std::string::npos);
}

TEST_F(MessageHook, TheCompiledMessageReloadsTextsAndRunsTheInitializedEventsInOrder) {
  Folder.Write("languages/en.lng", std::string(Texts) + "_app_fresh=from the algorithms\n");
  std::vector<int> runs;
  EXPECT_EQ(TSectionCommon::AddInitializedEvent([&] { runs.push_back(1); }), 0);
  EXPECT_EQ(TSectionCommon::AddInitializedEvent([&] { runs.push_back(2); }), 1);
  DeveloperMode = true;
  Post(MsgAlgorithmsCompiled);
  EXPECT_EQ(lang->get("_app_fresh", g_male), "from the algorithms");
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"done"}));
  Spoken.clear();
  DeveloperMode = false;
  Post(MsgAlgorithmsCompiled);
  EXPECT_TRUE(Spoken.empty());
}

TEST_F(MessageHook, ACompileInTemporaryDeveloperModeTurnsBothSettingsOff) {
  conf->Sections("main").SetParams("developer_mode_temp", true);
  conf->Sections("main").SetParams("developer_mode", true);
  ASSERT_TRUE(static_cast<bool>(conf->Save()));
  ASSERT_NE(Folder.Read("configurations/qev.ini").find("developer_mode_temp=1"), std::string::npos);
  DeveloperMode = true;
  Post(MsgAlgorithmsCompiled);
  EXPECT_FALSE(DeveloperMode);
  EXPECT_FALSE(ValueAsBool(conf->Sections("main").GetParams("developer_mode_temp")));
  EXPECT_FALSE(ValueAsBool(conf->Sections("main").GetParams("developer_mode")));
  // Saved at once: the file no longer holds them on.
  const std::string saved = Folder.Read("configurations/qev.ini");
  EXPECT_EQ(saved.find("developer_mode_temp=1"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("developer_mode=1"), std::string::npos) << saved;
}

TEST_F(MessageHook, ALilypondErrorForATakeThatIsGoneIsDroppedAndALiveOneShown) {
  // Records for a null take and for a take REAPER no longer knows: no box, nothing kept (the
  // sanitizer build shows neither leaks).
  ASSERT_TRUE(TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(nullptr, "x")));
  ASSERT_TRUE(TLilyPondError::Post(
      MainHwnd, std::make_unique<TLilyPondError>(reinterpret_cast<MediaItem_Take*>(&Spoken),
                                                 "file.ly:1:2: error: gone")));
  Wait(10ms);
  EXPECT_TRUE(Sim.System().MessageBoxes().empty());

  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME A\n    <ITEM\n      POSITION 0\n"
      "      LENGTH 4\n      <SOURCE MIDI\n      >\n    >\n  >\n>\n",
      error))
      << error;
  MediaItem_Take* take = ReaperApi.GetActiveTake(ReaperApi.GetMediaItem(nullptr, 0));
  ASSERT_NE(take, nullptr);
  ASSERT_TRUE(TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(take, "bad note")));
  Wait(10ms);
  const auto boxes = Sim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "bad note");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type, 0u);
  sim::ResetSession();
}

TEST_F(MessageHook, AMarkerIndexBeyondTheMarkersIsIgnored) {
  Post(MsgTalkingMarker, 0, 3);
  Post(MsgTalkingMarker, 0, -1);
  EXPECT_TRUE(Spoken.empty());
}

TEST_F(MessageHook, OnlyPrivateMessagesAreConsumedAndTheHookInstallsOnce) {
  EXPECT_FALSE(GetMessageHookProc({MainHwnd, WmCommand, 40044, 0}));
  EXPECT_FALSE(GetMessageHookProc({MainHwnd, platform::WmUser + 5, 0, 0}));
  EXPECT_TRUE(GetMessageHookProc({MainHwnd, MsgAlgChecked, 0, 0}));
  for (std::uint32_t number :
       {110253u, 111339u, 114925u, 115405u, 118506u, 118507u, 118509u, 130804u, 130805u, 130807u}) {
    EXPECT_NE(FindPrivateMessage(number), nullptr) << number;
  }
  const std::size_t hooks = Sim.System().HookCount();
  InstallHooks();
  EXPECT_EQ(Sim.System().HookCount(), hooks);
  RemoveHooks();
  EXPECT_EQ(Sim.System().HookCount(), hooks - 2); // the message and the focus hook
  EXPECT_FALSE(MessageHookInstalled());
  // No hook, no handling: the message reaches REAPER's window, which ignores it.
  Post(MsgPlayState, 0, 1);
  EXPECT_TRUE(Spoken.empty());
}

} // namespace
} // namespace qev::ext::testing
