// What the effect and slot tests share: the simulated REAPER with its effect chains, the fake
// screen reader that records what is spoken, a beep counter, and plug-ins scripted per test.
#pragma once

#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"
#include "tests/extension/host/beep_counter.h"
#include "tests/extension/host/speech_test_support.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qev::ext::testing {

// Gives each test a freshly started simulated REAPER with a small project loaded, the model
// initialised on top of it, and a fake Tolk whose log is read back as lines. Tests get at the
// model through Project, Track and Take, script plug-ins with AddPlugin and Param, and collect
// what was said with Spoken. SetUp replaces global state, such as the folders, the configuration
// and the model's services, and TearDown puts it back or clears it. A test that needs a REAPER
// lacking some functions calls StartReaper again.
class TFxTest : public TSpeechTest {
protected:
  void SetUp() override {
    TSpeechTest::SetUp();
    fSavedConfigurations = TDirs.Configurations;
    fSavedLogs = TDirs.Logs;
    TDirs.Configurations = "/nonexistent-qev-configurations";
    // The log goes to a folder of its own, never into the sources.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name and the process tag keep tests that run at the same time out of each other's
    // log.
    TDirs.Logs = (std::filesystem::temp_directory_path() /
                  ("qev-fx-test-" + name + "-" + qev::common::testing::ProcessTag()))
                     .string();
    // Clears what an aborted run may have left, so LogText sees only this test's lines.
    std::filesystem::remove_all(TDirs.Logs);
    std::filesystem::create_directories(TDirs.Logs);
    conf = std::make_unique<TConfigManager>("fx_test", "/nonexistent");
    conf->Sections("main").RegisterParam("screenreader_enabled", cpBool, true);
    conf->Sections("main").RegisterParam("beep_enabled", cpBool, true);
    UseTolk();
    StartReaper({});
    // Answers true only for section "fxs" and a key that the test has put into ProfileFlags. The
    // function is asked at each call, so a test can change the set at any time.
    ModelServices.ProfileFlag = [this](std::string_view section, std::string_view key) {
      return section == "fxs" && ProfileFlags.contains(std::string(key));
    };
  }

  void TearDown() override {
    // The ProfileFlag function holds a pointer to this fixture and must not outlive it.
    ModelServices = {};
    // The model is finalised while the simulated REAPER it was built on still exists; StartReaper
    // keeps the same order.
    reaper::Finalize();
    fReaper.reset();
    conf.reset();
    sim::ResetSession();
    TDirs.Configurations = fSavedConfigurations;
    // Must come before TDirs.Logs is restored, or it would delete the original log folder instead
    // of the test's own.
    std::filesystem::remove_all(TDirs.Logs);
    TDirs.Logs = fSavedLogs;
    TSpeechTest::TearDown();
  }

  // Starts the simulated REAPER again, with these functions missing (an older REAPER).
  void StartReaper(std::set<std::string, std::less<>> hidden) {
    // False on the call from SetUp; on a later call the running model and REAPER are taken down
    // first.
    if (fReaper) {
      reaper::Finalize();
      fReaper.reset();
    }
    sim::ResetSession();
    fReaper = std::make_unique<sim::SimReaper>(
        sim::SimReaper::Options{"/opt/reaper", "/res", std::move(hidden)});
    // The functions are imported before the model is initialised, which builds on them. A failed
    // ASSERT leaves only this method, and the caller goes on.
    ASSERT_TRUE(ImportReaperApi(fReaper->PluginInfo()));
    ActionCounter = 0;
    reaper::Initialize();
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(ProjectText, error)) << error;
  }

  // Looks up the active project at each call; a reference kept from before a StartReaper would
  // belong to the model that was taken down.
  static TProject& Project() { return *reaper::activeProject(); }
  static TTrack& Track(int index) { return *Project().tracks(index); }
  static TTake& Take() { return *Track(0).items(0)->takes(0); }

  // A plug-in of the catalogue with these parameters (the three REAPER adds follow them).
  static void AddPlugin(const std::string& name, std::vector<sim::SimFxParam> params = {}) {
    // Adds a catalogue entry whose function builds the effect anew each time it is called. The
    // parameters are captured by value, so the caller's list may be gone by then.
    sim::SimFxCatalogue().push_back({name, [name, params] {
                                       sim::SimFx fx = sim::MakeSimFx("VST: Sim EQ (Sim Audio)");
                                       fx.Name = name;
                                       // Keeps the last three parameters of the stock effect and
                                       // puts the given ones in front. With two given, they get
                                       // indices 0 and 1, and REAPER's own follow at 2 to 4.
                                       fx.Params.erase(fx.Params.begin(), fx.Params.end() - 3);
                                       fx.Params.insert(fx.Params.begin(), params.begin(),
                                                        params.end());
                                       return fx;
                                     }});
  }

  // The middle is halfway between the limits, so 0 and 10 give 5. A small step of 0 means a
  // parameter without steps; any positive one is used for all three step sizes.
  static sim::SimFxParam Param(std::string name, double min, double max, double value,
                               double smallStep = 0) {
    sim::SimFxParam p;
    p.Name = std::move(name);
    p.Min = min;
    p.Max = max;
    p.Mid = (min + max) / 2;
    p.Value = value;
    p.HasSteps = smallStep > 0;
    p.SmallStep = smallStep;
    p.Step = smallStep;
    p.LargeStep = smallStep;
    return p;
  }

  // The lines the screen reader was given since the last call; with flush, after the speech
  // delay that joins muffled texts has passed.
  std::vector<std::string> Spoken(bool flush = true) {
    if (flush) {
      Sim.System().RunFor(std::chrono::milliseconds(150));
    }
    std::vector<std::string> lines;
    const std::string log = TolkLog();
    std::size_t start = fLogRead;
    // Takes complete lines only. With "a\nb\nc" in the log it returns "a" and "b" and stops at
    // offset 4, so the unfinished "c" is left for the next call.
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(log.substr(start, end - start));
    }
    fLogRead = start;
    return lines;
  }

  // Track A has one item with a wave source, which Take() reaches; track B is empty, for tests
  // that need a track without items.
  static constexpr const char* ProjectText = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                             "  TEMPO 120 4 4\n"
                                             "  <TRACK\n"
                                             "    NAME \"A\"\n"
                                             "    <ITEM\n"
                                             "      POSITION 1\n"
                                             "      LENGTH 2\n"
                                             "      NAME one\n"
                                             "      GUID {11111111-2222-4333-8444-555555555555}\n"
                                             "      <SOURCE WAVE\n"
                                             "        FILE \"a.wav\"\n"
                                             "      >\n"
                                             "    >\n"
                                             "  >\n"
                                             "  <TRACK\n"
                                             "    NAME \"B\"\n"
                                             "  >\n"
                                             ">\n";

  // What the extension's log holds so far.
  static std::string LogText() {
    // Opened as binary, so line ends come back as they were written. If there is no log yet, the
    // result is an empty string.
    std::ifstream in(std::filesystem::path(TDirs.Logs) / "qev.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::set<std::string, std::less<>> ProfileFlags;
  TBeepCounter Beeps;

private:
  std::unique_ptr<sim::SimReaper> fReaper;
  std::string fSavedConfigurations;
  std::string fSavedLogs;
  // Offset in the Tolk log just behind the last line that Spoken returned.
  std::size_t fLogRead = 0;
};

} // namespace qev::ext::testing
