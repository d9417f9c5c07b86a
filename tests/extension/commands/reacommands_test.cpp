// The command system's settings at start-up and its speech timer: the schema on a first start,
// the pending-file deletion and screen-reader mode of the settings load, and the texts spoken
// through the focused window's accessible name, REAPER's tooltip and the peak announcements.
#include "extension/commands/reacommands.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "extension/host/screenreader.windows.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"

#include <chrono>

namespace qev::ext::testing {
namespace {

using namespace std::chrono_literals;

// Checks the command system's settings and its speech timers against a temporary folder and a
// simulated window system. TAccessibleNames stands in for the screen-reader calls and records each
// accessible name with the window it was set on. The settings tests write an ini file, register
// and load the settings, then compare memory with the file. The speech tests call StartSpeech,
// queue texts and advance the virtual clock until the timer delivers them. Settings, speech queue,
// screen-reader mode and REAPER's function table are global, so each test has to put back what it
// changed.
class TAccessibleNames final : public TScreenReaderWindows {
public:
  std::vector<std::string> Names;
  platform::Hwnd FindJAWSWindow() override { return nullptr; }
  void SendCopyData(platform::Hwnd, platform::WParam, const std::string&) override {}
  void SendWindowMessage(platform::Hwnd, std::uint32_t, platform::WParam,
                         platform::LParam) override {}
  std::string ToAnsi(std::string_view text) override { return std::string(text); }
  void SetAccessibleName(platform::Hwnd window, const std::string& name) override {
    // Gives, for example, trackview: " Track 1 armed"; the quotes make leading and trailing blanks
    // visible in the comparisons.
    Names.push_back(platform::Windows().GetWindowName(window) + ": \"" + name + "\"");
  }
};

class CommandSystem : public ::testing::Test {
protected:
  void SetUp() override {
    RememberUiThread();
    TDirs.Profiles = Folder.Path("configurations/profiles");
    fPrevious = SetScreenReaderWindows(&Names);
  }
  void TearDown() override {
    TSectionCommon::Finalize();
    ScreenreaderDone();
    SetScreenreaderMode(srNone);
    ScreenreaderDone();
    SpeechQueue = {};
    TSectionCommon::FreeSettings();
    lang.reset();
    // Names is a member of the fixture, so the global pointer must leave it before the fixture is
    // destroyed.
    SetScreenReaderWindows(fPrevious);
  }
  void StartSpeech(TScreenreaderMode mode) {
    TSectionCommon::Init();
    // Speech only: no start timer compiles under these tests.
    TSectionCommon::FinalizeStart();
    // Connects the screen-reader functions to the command system's queue; TearDown empties the
    // pair again.
    SpeechQueue = {&TSectionCommon::QueueSpeech, &TSectionCommon::ClearQueuedSpeech};
    SetScreenreaderMode(mode);
    // Muting is global, and loading settings with screenreader_enabled=0 turns it on, so speech
    // tests switch it off themselves.
    SetScreenreaderMuted(false);
  }

  TTestFolder Folder;
  platform::ScopedSimWindowSystem Sim;
  TAccessibleNames Names;

private:
  TScreenReaderWindows* fPrevious = nullptr;
};

TEST_F(CommandSystem, AFirstStartKeepsEveryDefaultAndWritesTheSettings) {
  TSectionCommon::RegisterSettings();
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->sectionList(),
            (std::vector<std::string>{"main", "fx_param_correct", "peak_inspector", "profiles",
                                      "virtual_dialogs", "lilypond"}));
  TConfigSection& main = conf->Sections("main");
  EXPECT_TRUE(ValueAsBool(main.GetParams("enabled")));
  // An enum setting holds an index, so the test looks up the entry's name; a reordered list with
  // an unadjusted default fails here.
  EXPECT_EQ(main.GetEnums("screenreader_mode")[ValueAsInt(main.GetParams("screenreader_mode"))],
            "tolk_library");
  EXPECT_EQ(main.GetEnums("rate_multipress")[ValueAsInt(main.GetParams("rate_multipress"))],
            "normal");
  EXPECT_EQ(main.ParamByName("rate_multipress")->Gender, g_female);
  EXPECT_EQ(main.GetEnums("check_updates_app")[0], "real_time");
  EXPECT_EQ(main.ParamByName("check_updates_app")->CmdID, "_QEV_CHECK_UPDATES");
  // Adding a setting to this section or removing one changes the count.
  EXPECT_EQ(main.Count(), 25);
  EXPECT_EQ(ValueAsInt(conf->Sections("peak_inspector").GetParams("hout")), -1);
  EXPECT_EQ(ValueAsInt(conf->Sections("peak_inspector").GetParams("channels")), 131072);
  EXPECT_TRUE(ExtensionEnabled);
  EXPECT_FALSE(DeveloperMode);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->name(), "default");
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(TDirs.Configurations, "qev.ini")));
}

TEST_F(CommandSystem, LoadingDeletesThePendingFilesAndAppliesTheScreenReaderSettings) {
  // Pending files are deleted only inside REAPER's resource folder, here the test's folder.
  sim::SimReaper reaper({{}, Folder.Path(), {}});
  // The function table is global and is about to point into the local simulated REAPER, so it is
  // put back at the end.
  const TReaperApi saved = ReaperApi;
  bool found = true;
  ReaperApi.GetResourcePath = reinterpret_cast<const char* (*)()>(
      GetReaperFunc(*reaper.PluginInfo(), "GetResourcePath", found));
  Folder.Write("b.tmp", "installer");
  // The list is separated by "|". a.tmp does not exist, which must not keep b.tmp from being
  // deleted.
  Folder.Write("configurations/qev.ini",
               "[main]\r\nscreenreader_mode=tooltips\r\nscreenreader_enabled=0\r\n"
               "delete_files=" +
                   Folder.Path("a.tmp") + "|" + Folder.Path("b.tmp") + "\r\n");
  lang = std::make_unique<TLang>();
  TSectionCommon::RegisterSettings();
  TSectionCommon::LoadSettings(TReaperPluginInfo{});
  EXPECT_FALSE(platform::FileExists(Folder.Path("b.tmp")));
  // Once handled, the list is gone from memory and from the file, so the next start does not
  // delete the same paths again.
  EXPECT_EQ(ValueAsString(conf->Sections("main").GetParams("delete_files")), "");
  EXPECT_EQ(Folder.Read("configurations/qev.ini").find("delete_files"), std::string::npos);
  EXPECT_EQ(ScreenreaderMode(), srTooltips);
  EXPECT_TRUE(ScreenreaderMuted());
  EXPECT_TRUE(conf->Sections("main").paramExists("language"));
  EXPECT_EQ(GetAlgorithmsPathSetting(), "");
  ReaperApi = saved;
}

TEST_F(CommandSystem, TheRedirectionsVerdictOnTheAlgorithmsPathOutlivesTheSettingsLoad) {
  const std::string usable = Folder.Path("algorithms-elsewhere");
  Folder.Write("algorithms-elsewhere/languages/en.lng", "");
  struct Case {
    std::string Written;
    std::string Kept;
  };
  const Case cases[] = {
      {Folder.Path("nowhere"), ""},  // unusable: emptied
      {" " + usable + "/ ", usable}, // normalised
  };
  for (const Case& c : cases) {
    Folder.Write("configurations/qev.ini", "[main]\r\nalgorithms_path=" + c.Written + "\r\n");
    lang = std::make_unique<TLang>();
    TSectionCommon::RegisterSettings();
    TDirsRecord dirs;
    // The redirection runs between registering and loading, and its result replaces the setting.
    // Loading must then keep that result and not bring back the path as written.
    SetAlgorithmsPathSetting(RedirectAlgorithmFolders(dirs, GetAlgorithmsPathSetting()));
    TSectionCommon::LoadSettings(TReaperPluginInfo{});
    EXPECT_EQ(GetAlgorithmsPathSetting(), c.Kept) << c.Written;
    const std::string ini = Folder.Read("configurations/qev.ini");
    // The second path is searched for with its blanks and trailing slash, so the normalised path
    // in the file does not count as a match.
    EXPECT_EQ(ini.find(c.Written), std::string::npos) << ini;
    // Drops the settings so that the next case registers them anew from its own ini file.
    TSectionCommon::FreeSettings();
  }
}

TEST_F(CommandSystem, TextsOfOneMomentBecomeOneAccessibleNameChange) {
  const platform::Hwnd trackView = Sim.System().CreateHiddenWindow("trackview", nullptr);
  Sim.System().SetFocus(trackView);
  StartSpeech(srComInterfaces);
  ScreenreaderSpeak("Track 1", false);
  ScreenreaderSpeak("armed", false);
  // The texts wait for a timer, so both calls made before the clock moves end up in one name.
  Sim.System().RunFor(1ms);
  ScreenreaderSpeak("Track 1", false);
  ScreenreaderSpeak("armed", false);
  // The same words get a trailing blank this time, so the name differs from the one before and
  // counts as a change.
  Sim.System().RunFor(1ms);
  ScreenreaderSpeak("gone", false);
  // Stopping clears the queue before the timer fires: "gone" never becomes a name, however long
  // the clock runs on.
  ScreenreaderStop();
  Sim.System().RunFor(10ms);
  EXPECT_EQ(Names.Names, (std::vector<std::string>{"trackview: \" Track 1 armed\"",
                                                   "trackview: \" Track 1 armed \""}));
  EXPECT_EQ(SpeechNameWindow, trackView);
}

TEST_F(CommandSystem, TooltipModeHidesTheOldTooltipAndShowsTheQueuedText) {
  sim::SimReaper reaper({});
  const TReaperApi saved = ReaperApi;
  bool found = true;
  // Only the tooltip function is taken from the simulated REAPER; the rest of the table stays as
  // it was.
  ReaperApi.TrackCtl_SetToolTip = GetReaperFunc(*reaper.PluginInfo(), "TrackCtl_SetToolTip", found);
  StartSpeech(srTooltips);
  ScreenreaderSpeak("Volume", false);
  ScreenreaderSpeak("-3 dB", false);
  Sim.System().RunFor(5ms);
  ReaperApi = saved;
  // The empty texts hide the tooltip, and both come before the single text joined from the two
  // calls.
  EXPECT_EQ(reaper.Tooltips(), (std::vector<std::string>{"", "", " Volume -3 dB"}));
}

TEST_F(CommandSystem, PeaksAreAnnouncedOnce300MsAfterTheLastChange) {
  Sim.System().SetFocus(Sim.System().CreateHiddenWindow("meter", nullptr));
  StartSpeech(srComInterfaces);
  struct Case {
    double Left, Right;
    const char* Spoken;
  };
  // Peaks are spoken in decibels: 20 * log10(0.5) is -6.02, and 1 is 0. Equal sides give one
  // number without a letter, and a side at 0 is left out.
  const Case cases[] = {{0.5, 0.5, "meter: \" -6.02\""},
                        {0.5, 0, "meter: \" L-6.02\""},
                        {0, 0.5, "meter: \" R-6.02\""},
                        {1, 0.5, "meter: \" L0  R-6.02\""}};
  for (const Case& c : cases) {
    Names.Names.clear();
    // This first value, about -12 dB, must never be heard: it is replaced before its time is up.
    TSectionCommon::PendingPeakLeft = 0.25;
    TSectionCommon::SchedulePeakSpeech();
    Sim.System().RunFor(200ms);
    TSectionCommon::PendingPeakLeft = c.Left;
    TSectionCommon::PendingPeakRight = c.Right;
    // Scheduling again restarts the wait. The first call was at 0 ms and this one is at 200 ms, so
    // nothing is spoken by 499 ms, though 300 ms have long passed since the first.
    TSectionCommon::SchedulePeakSpeech();
    Sim.System().RunFor(299ms);
    EXPECT_TRUE(Names.Names.empty());
    // Passes the 500 ms mark and leaves a few milliseconds for the speech timer to deliver the
    // text.
    Sim.System().RunFor(5ms);
    EXPECT_EQ(Names.Names, std::vector<std::string>{c.Spoken});
    // The announcement uses up the pending peak, so an old value cannot mix with the next one.
    EXPECT_EQ(TSectionCommon::PendingPeakLeft, 0);
  }
}

} // namespace
} // namespace qev::ext::testing
