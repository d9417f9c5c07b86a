/*
 * Runs the extension's entry point against a simulated REAPER and checks loading, refusal and
 * unloading. The entry point takes its work as a set of service functions, so a log of their calls
 * shows which steps ran and in what order. Whether a call loads or unloads depends on
 * PluginInstance, which is process-wide, so the fixture unloads whatever a test leaves loaded. The
 * later tests cover the extension's folders: how they are derived from REAPER's paths, how a
 * setting moves the algorithm folders elsewhere, and how a folder swap that was cut short is
 * completed from its siblings.
 */
#include "extension/host/reaper_qev.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;
using platform::JoinPath;

// The delimiter as a string, so that expected paths can be joined for the platform the tests run
// on.
const std::string D(1, platform::PathDelim);

// A scratch folder per test, removed afterwards.
class ScratchFolder {
public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names keep tests apart, and the process tag keeps apart test programs
    // that run at the same time.
    fPath =
        (fs::temp_directory_path() / (std::string("qev-entry-") + test->test_suite_name() + "-" +
                                      test->name() + "-" + qev::common::testing::ProcessTag()))
            .string();
    // A run that crashed may have left the folder behind. Removing a path that does not exist is
    // no error.
    fs::remove_all(fPath);
    fs::create_directories(fPath);
  }
  ~ScratchFolder() { fs::remove_all(fPath); }
  const std::string& Path() const { return fPath; }
  // Creates missing parents too, so one call can make a nested folder such as
  // "Qev.backup/languages/old".
  std::string Make(const std::string& relative) const {
    const std::string path = JoinPath(fPath, relative);
    fs::create_directories(path);
    return path;
  }

private:
  std::string fPath;
};

// Services that write down every step they are asked to take.
struct StepLog {
  std::vector<std::string> steps;
  // The returned function keeps a pointer to this log, so the log must outlive the services built
  // from it and must not be moved.
  std::function<void()> Step(const std::string& name) {
    return [this, name] { steps.push_back(name); };
  }
  std::function<void()> Failing(const std::string& name) {
    return [this, name] {
      // The step is noted before it throws, so a failing step still appears in the log and the
      // expected lists stay the same.
      steps.push_back(name);
      throw std::runtime_error(name + " failed");
    };
  }
};

TEntryServices LoggingServices(StepLog& log) {
  TEntryServices s;
  s.CreateMidiHook = log.Step("CreateMidiHook");
  s.CreateLang = log.Step("CreateLang");
  s.RegisterSettings = log.Step("RegisterSettings");
  // An empty path means no redirection, so the folders stay under the root in tests that use these
  // services.
  s.GetAlgorithmsPath = [&log] {
    log.steps.push_back("GetAlgorithmsPath");
    return std::string();
  };
  s.SetAlgorithmsPath = [&log](const std::string&) { log.steps.push_back("SetAlgorithmsPath"); };
  s.LoadLanguageList = log.Step("LoadLanguageList");
  s.LoadSettings = [&log](const TReaperPluginInfo&) { log.steps.push_back("LoadSettings"); };
  s.InitLanguage = log.Step("InitLanguage");
  s.InitCommandSystem = log.Step("InitCommandSystem");
  s.InstallKeyboardHook = log.Step("InstallKeyboardHook");
  s.RemoveHooks = log.Step("RemoveHooks");
  s.RemoveKeyboardHook = log.Step("RemoveKeyboardHook");
  s.FreeSections = log.Step("FreeSections");
  s.FreeMidiHook = log.Step("FreeMidiHook");
  s.FinalizeCommandSystem = log.Step("FinalizeCommandSystem");
  s.FreeLang = log.Step("FreeLang");
  s.FreeSettings = log.Step("FreeSettings");
  s.CloseScreenReader = log.Step("CloseScreenReader");
  return s;
}

// Tests compare this list exactly, so it fixes the order as well as the set of steps. Settings are
// registered before the algorithms path is read from them, and the path is settled before the
// language list is loaded.
const std::vector<std::string> StartupSteps = {
    "CreateMidiHook",    "CreateLang",         "RegisterSettings", "GetAlgorithmsPath",
    "SetAlgorithmsPath", "LoadLanguageList",   "LoadSettings",     "InitLanguage",
    "InitCommandSystem", "InstallKeyboardHook"};
// Not the start-up list turned round: the hooks go first, so that nothing calls into parts that
// are about to be freed, and the screen reader is closed last.
const std::vector<std::string> UnloadSteps = {
    "RemoveHooks",           "RemoveKeyboardHook", "FreeSections", "FreeMidiHook",
    "FinalizeCommandSystem", "FreeLang",           "FreeSettings", "CloseScreenReader"};

class Entry : public ::testing::Test {
protected:
  void SetUp() override { Unloading = false; }
  // The unload sets the process-wide flag that ends sleeps and workers; the tests that run after
  // these in the same program must not find it set.
  void TearDown() override {
    // Without this the next test's first call would find the extension loaded and unload it
    // instead of loading. Empty services are enough, because the entry point accepts functions
    // that are not set.
    if (PluginInstance != nullptr) {
      ReaperPluginEntry(Instance(), nullptr, TEntryServices{});
    }
    Unloading = false;
  }

  // The entry point needs a handle that is not null and stays the same. The address of a static
  // variable gives both.
  static platform::ModuleHandle Instance() {
    static int module;
    return reinterpret_cast<platform::ModuleHandle>(&module);
  }
  std::vector<std::string> RegisteredKeys(const sim::SimReaper& reaper) const {
    std::vector<std::string> keys;
    for (const auto& r : reaper.Registrations()) {
      keys.push_back(r.Key);
    }
    return keys;
  }
  // The named mutex exists while the extension is loaded, so it serves as a sign of a complete
  // load or unload.
  bool MutexExists() { return fSim.System().MutexExists("DorvaneForReaper_win32"); }

  platform::ScopedSimWindowSystem fSim;
  ScratchFolder fResources;
  StepLog fLog;
};

TEST_F(Entry, FirstCallWithoutInstanceDoesNothingAndTheNextOneLoads) {
  sim::SimReaper reaper({"exe", fResources.Path(), {}});
  // A null instance while nothing is loaded is answered with 1, as a success, and not one REAPER
  // function is looked up. It must not count as the load, or the next call would unload.
  EXPECT_EQ(ReaperPluginEntry(nullptr, reaper.PluginInfo(), LoggingServices(fLog)), 1);
  EXPECT_EQ(PluginInstance, nullptr);
  EXPECT_TRUE(reaper.Lookups().empty());
  EXPECT_TRUE(fLog.steps.empty());

  EXPECT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), LoggingServices(fLog)), 1);
  EXPECT_EQ(PluginInstance, Instance());
  EXPECT_EQ(MainHwnd, reaper.MainWindow());
  EXPECT_TRUE(MutexExists());
  EXPECT_EQ(fLog.steps, StartupSteps);
  EXPECT_EQ(RegisteredKeys(reaper),
            (std::vector<std::string>{"hookcommand", "hookcommand2", "toggleaction"}));
}

TEST_F(Entry, RegisteredHandlersAnswerNotHandledUntilTheCommandSystemComes) {
  sim::SimReaper reaper({"exe", fResources.Path(), {}});
  // No service is set, yet the three handlers are registered all the same. They have to give
  // harmless answers until a command system stands behind them.
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), TEntryServices{}), 1);
  const auto hook = reinterpret_cast<THookCommandProc>(reaper.Registered("hookcommand"));
  const auto hook2 = reinterpret_cast<THookCommand2Proc>(reaper.Registered("hookcommand2"));
  const auto toggle = reinterpret_cast<TToggleActionProc>(reaper.Registered("toggleaction"));
  ASSERT_NE(hook, nullptr);
  ASSERT_NE(hook2, nullptr);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(hook(40044, 0));
  EXPECT_FALSE(hook2(nullptr, 40044, 0, 0, 0, nullptr));
  // For REAPER, -1 says that the action does not belong to this extension, while 0 would claim it
  // as switched off.
  EXPECT_EQ(toggle(40044), -1);
}

TEST_F(Entry, AnyCallWhileLoadedUnloadsWhateverItsArguments) {
  sim::SimReaper reaper({"exe", fResources.Path(), {}});
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), LoggingServices(fLog)), 1);
  // Drops the start-up steps, so that the comparison below sees the unload alone.
  fLog.steps.clear();
  const std::size_t lookups = reaper.Lookups().size();

  // The arguments are those of the load above. What makes this call an unload is that
  // PluginInstance is already set.
  EXPECT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), LoggingServices(fLog)), 1);
  EXPECT_EQ(fLog.steps, UnloadSteps);
  EXPECT_EQ(PluginInstance, nullptr);
  EXPECT_TRUE(Unloading);
  EXPECT_FALSE(MutexExists());
  EXPECT_EQ(reaper.Lookups().size(), lookups) << "nothing is bound again";
}

TEST_F(Entry, MissingRequiredFunctionsRefuseWithOneMessage) {
  struct Case {
    // Names the simulated REAPER answers as if it did not have them.
    std::set<std::string, std::less<>> hidden;
    std::size_t boxes;
  };
  // Several missing functions still give one message, not one for each. The last case hides the
  // function the message itself needs, so the refusal has to go without it.
  const Case cases[] = {
      {{"GetTrack"}, 1},
      {{"__mergesort", "MB", "SetTakeMarker", "LocalizeString"}, 1},
      {{"GetTrack", "TrackFX_GetParamIdent"}, 1},
      {{"ShowMessageBox"}, 0}, // nothing to show it with: still refused, no crash
  };
  for (const Case& c : cases) {
    // A window system for each case keeps message boxes from adding up. The variable shares its
    // name with the namespace, but a name before "::" is looked up among namespaces and types, so
    // sim::SimReaper below still means the namespace.
    platform::ScopedSimWindowSystem sim;
    sim::SimReaper reaper({"exe", fResources.Path(), c.hidden});
    fLog.steps.clear();
    EXPECT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), LoggingServices(fLog)), 0);
    const auto boxes = sim.System().MessageBoxes();
    // The assertion guards boxes[0] below. The first hidden name, in sorted order, tells which
    // case failed.
    ASSERT_EQ(boxes.size(), c.boxes) << *c.hidden.begin();
    if (c.boxes == 1) {
      EXPECT_EQ(boxes[0].text, "Requires REAPER version no less than 6.12!");
      EXPECT_EQ(boxes[0].caption, "REAPER Qev");
      EXPECT_EQ(boxes[0].type, 0u);
      EXPECT_EQ(boxes[0].owner, reaper.MainWindow());
    }
    EXPECT_EQ(PluginInstance, nullptr);
    EXPECT_FALSE(sim.System().MutexExists("DorvaneForReaper_win32"));
    EXPECT_TRUE(reaper.Registrations().empty());
    EXPECT_TRUE(fLog.steps.empty());
    // Every required name is still asked for, and no optional one.
    EXPECT_EQ(reaper.Lookups().size(), ReaperRequiredCount);
  }
}

TEST_F(Entry, ALoadWithoutARecordIsRefusedQuietly) {
  // An instance without a record is a load that cannot work, so the answer is 0, unlike the null
  // instance, which gets 1. There is no table to get a message box from, so nothing is shown.
  EXPECT_EQ(ReaperPluginEntry(Instance(), nullptr, LoggingServices(fLog)), 0);
  EXPECT_EQ(PluginInstance, nullptr);
  EXPECT_TRUE(fLog.steps.empty());
  EXPECT_FALSE(MutexExists());
  EXPECT_TRUE(fSim.System().MessageBoxes().empty());
}

TEST_F(Entry, AMissingOptionalFunctionLeavesOnlyItsEntryEmpty) {
  sim::SimReaper reaper({"exe", fResources.Path(), {"TakeFX_GetParamIdent"}});
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), TEntryServices{}), 1);
  // The neighbouring functions stay bound, which shows that optional names are looked up one by
  // one and that a gap does not end the search.
  EXPECT_EQ(ReaperApi.TakeFX_GetParamIdent, nullptr);
  EXPECT_NE(ReaperApi.TakeFX_GetParamFromIdent, nullptr);
  EXPECT_NE(ReaperApi.TrackFX_GetParamFromIdent, nullptr);
  EXPECT_NE(ReaperApi.TrackFX_GetParamIdent, nullptr);
  EXPECT_TRUE(fSim.System().MessageBoxes().empty());
  EXPECT_EQ(reaper.Lookups().size(), ReaperRequiredCount + ReaperOptionalCount);
}

TEST_F(Entry, AFailingShutdownStepDoesNotStopTheLaterOnes) {
  // Each turn loads with working services and then unloads with one step failing. With failing at
  // 2, FreeSections throws and the five steps from FreeMidiHook on must still run.
  for (std::size_t failing = 0; failing < UnloadSteps.size(); ++failing) {
    sim::SimReaper reaper({"exe", fResources.Path(), {}});
    TEntryServices services = LoggingServices(fLog);
    ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), services), 1);
    const std::string& name = UnloadSteps[failing];
    // The pointers stand in the order of UnloadSteps, so one index picks both the name and the
    // function. A change to that list has to be made here too.
    std::function<void()>* steps[] = {&services.RemoveHooks,           &services.RemoveKeyboardHook,
                                      &services.FreeSections,          &services.FreeMidiHook,
                                      &services.FinalizeCommandSystem, &services.FreeLang,
                                      &services.FreeSettings,          &services.CloseScreenReader};
    *steps[failing] = fLog.Failing(name);
    fLog.steps.clear();
    // Null arguments do as well for an unload, and the answer stays 1 even though a step failed.
    EXPECT_EQ(ReaperPluginEntry(nullptr, nullptr, services), 1) << name;
    EXPECT_EQ(fLog.steps, UnloadSteps) << name;
    EXPECT_EQ(PluginInstance, nullptr) << name;
    EXPECT_FALSE(MutexExists()) << name;
  }
}

TEST_F(Entry, AFailingStartUpRefusesAndTakesBackWhatItDid) {
  sim::SimReaper reaper({"exe", fResources.Path(), {}});
  TEntryServices services = LoggingServices(fLog);
  // This is the last start-up step, so everything before it has been done and has to be taken
  // back.
  services.InstallKeyboardHook = fLog.Failing("InstallKeyboardHook");
  EXPECT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), services), 0);
  EXPECT_EQ(PluginInstance, nullptr);
  EXPECT_FALSE(MutexExists());
  // The log holds ten start-up steps, the failing one among them, followed by the eight unload
  // steps. The last eight entries must therefore be the full unload, in its usual order.
  EXPECT_EQ(std::vector<std::string>(fLog.steps.end() - 8, fLog.steps.end()), UnloadSteps);
  // The handlers have to be withdrawn as well, or REAPER would go on calling into an extension it
  // was told had refused to load.
  EXPECT_EQ(reaper.Registered("hookcommand"), nullptr);
  EXPECT_EQ(reaper.Registered("hookcommand2"), nullptr);
  EXPECT_EQ(reaper.Registered("toggleaction"), nullptr);
}

TEST_F(Entry, PublishesApiFunctionsUnderThreeKeysBeforeTheCommandHooks) {
  sim::SimReaper reaper({"exe", fResources.Path(), {}});
  // These are never called. They lend two different addresses, so that a mix-up of the direct and
  // vararg forms would show.
  static int direct, vararg;
  // An array keeps the zeros between the fields, where a std::string built from the literal would
  // end after "void".
  static const char definition[] = "void\0const char*\0text\0Speaks.";
  TEntryServices services;
  services.ApiFunctions = {{"first_fn", &direct, &vararg, definition},
                           {"second_fn", &direct, &vararg, definition}};
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), services), 1);
  EXPECT_EQ(RegisteredKeys(reaper),
            (std::vector<std::string>{"API_first_fn", "APIvararg_first_fn", "APIdef_first_fn",
                                      "API_second_fn", "APIvararg_second_fn", "APIdef_second_fn",
                                      "hookcommand", "hookcommand2", "toggleaction"}));
  EXPECT_EQ(reaper.Registered("API_first_fn"), &direct);
  EXPECT_EQ(reaper.Registered("APIvararg_first_fn"), &vararg);
  // This compares addresses, not texts: REAPER is handed the very record from the services, which
  // must therefore stay alive while it is registered.
  EXPECT_EQ(reaper.Registered("APIdef_first_fn"), definition);
}

// --- The extension's folders ---

TEST(Dirs, AllUnderRootWithClientBesideReaper) {
  TDirsRecord dirs;
  // One-letter folders are enough, since the expected values are put together from them as text.
  // "P" is REAPER's program folder and "R" its resource folder.
  FillDirs(dirs, "P", "R");
  const std::string root = "R" + D + "Qev";
  // Base equals Root until an algorithms path redirects it. ExePath and Client are the two entries
  // that lie outside the root.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {dirs.ExePath, "P"},
      {dirs.Root, root},
      {dirs.Base, root},
      {dirs.Languages, root + D + "languages"},
      {dirs.Algorithms, root + D + "algorithms"},
      {dirs.Modules, root + D + "modules"},
      {dirs.Documentations, root + D + "documentations"},
      {dirs.CyclicSwitchings, root + D + "algorithms" + D + "cyclicswitchings"},
      {dirs.Multipressing, root + D + "algorithms" + D + "multipressing"},
      {dirs.Client, "P"},
      {dirs.Configurations, root + D + "configurations"},
      {dirs.Profiles, root + D + "configurations" + D + "profiles"},
      {dirs.Logs, root + D + "logs"},
      {dirs.Temporaries, root + D + "temporaries"},
  };
  for (const auto& [actual, wanted] : expected) {
    EXPECT_EQ(actual, wanted);
  }
}

class Redirection : public ::testing::Test {
protected:
  void SetUp() override { FillDirs(fDirs, "exe", "res"); }
  // A folder that qualifies as algorithms folder.
  std::string Good(const std::string& relative) {
    // The "languages" subfolder is what makes a folder acceptable. One without it is treated as
    // unusable, even if it exists.
    fScratch.Make(JoinPath(relative, "languages"));
    return JoinPath(fScratch.Path(), relative);
  }
  ScratchFolder fScratch;
  TDirsRecord fDirs;
};

TEST_F(Redirection, AFolderWithLanguagesBecomesTheBase) {
  const std::string path = Good("algs");
  // Outer spaces and closing delimiters are removed, and the cleaned path is returned for storing
  // in the setting.
  EXPECT_EQ(RedirectAlgorithmFolders(fDirs, "  " + path + D + D + " "), path);
  EXPECT_EQ(fDirs.Base, path);
  EXPECT_EQ(fDirs.Languages, path + D + "languages");
  EXPECT_EQ(fDirs.Multipressing, path + D + "algorithms" + D + "multipressing");
  // Configurations, logs and the root itself stay where they were. The redirection moves the
  // algorithm and language folders, not the user's settings.
  EXPECT_EQ(fDirs.Configurations, "res" + D + "Qev" + D + "configurations");
  EXPECT_EQ(fDirs.Logs, "res" + D + "Qev" + D + "logs");
  EXPECT_EQ(fDirs.Root, "res" + D + "Qev");
}

TEST_F(Redirection, AnInterruptedSwapIsCompletedFromItsSiblings) {
  struct Case {
    std::vector<std::string> good, other; // folders made with and without languages
    std::string movedFrom;                // the sibling whose contents end up at the path
  };
  // The backup is preferred when both siblings are usable, and a sibling without languages is
  // passed over. In the last case the path exists but is not usable itself, so the sibling's
  // contents go into it.
  const Case cases[] = {
      {{"algs.backup"}, {}, "algs.backup"},
      {{"algs.backup", "algs.new"}, {}, "algs.backup"},
      {{"algs.new"}, {"algs.backup"}, "algs.new"},
      {{"algs.new"}, {"algs" + D + "own"}, "algs.new"}, // merged into what is at the path
  };
  for (const Case& c : cases) {
    // The cases use the same folder names, so each one has to start from an empty scratch folder.
    fs::remove_all(fScratch.Path());
    fs::create_directories(fScratch.Path());
    for (const auto& g : c.good) {
      Good(g);
    }
    for (const auto& o : c.other) {
      fScratch.Make(o);
    }
    // The marker lies in the expected sibling alone. With both "algs.backup" and "algs.new"
    // usable, finding it at the path proves that the backup was the one moved.
    fs::create_directories(JoinPath(JoinPath(fScratch.Path(), c.movedFrom), "marker"));
    TDirsRecord dirs;
    FillDirs(dirs, "exe", "res");
    const std::string path = JoinPath(fScratch.Path(), "algs");
    EXPECT_EQ(RedirectAlgorithmFolders(dirs, path), path) << c.movedFrom;
    EXPECT_EQ(dirs.Languages, path + D + "languages");
    EXPECT_TRUE(platform::FolderExists(JoinPath(path, "marker"))) << c.movedFrom;
    EXPECT_FALSE(platform::FolderExists(JoinPath(fScratch.Path(), c.movedFrom)));
  }
}

TEST_F(Redirection, NoUsableFolderEmptiesTheSettingAndKeepsEverythingUnderRoot) {
  fScratch.Make("algs");        // no languages
  fScratch.Make("algs.backup"); // no languages
  fScratch.Make("algs.new");    // no languages
  const TDirsRecord before = fDirs;
  // "algs" exists but has no languages, and "missing" does not exist and has no siblings either.
  // Both give an empty setting, and the second turn shows that the first left the folders
  // unchanged.
  for (const std::string relative : {"algs", "missing"}) {
    EXPECT_EQ(RedirectAlgorithmFolders(fDirs, JoinPath(fScratch.Path(), relative)), "") << relative;
    EXPECT_EQ(fDirs.Base, before.Root);
    EXPECT_EQ(fDirs.Languages, before.Languages);
  }
  // Siblings that do not qualify are left where they are, neither moved nor deleted.
  EXPECT_TRUE(platform::FolderExists(JoinPath(fScratch.Path(), "algs.backup")));
  EXPECT_TRUE(platform::FolderExists(JoinPath(fScratch.Path(), "algs.new")));
}

TEST_F(Redirection, AnEmptySettingNeverTouchesTheWorkingFolder) {
  // With an empty path, the name of the backup sibling would be just ".backup", which is looked up
  // in the working folder. A usable folder of that name is the bait here.
  Good(".backup");
  const fs::path previous = fs::current_path();
  fs::current_path(fScratch.Path());
  const std::string result = RedirectAlgorithmFolders(fDirs, "  ");
  // The working folder belongs to the whole process, so it is put back before the checks, and
  // before the scratch folder, which Windows would not remove while in use, is deleted.
  fs::current_path(previous);
  EXPECT_EQ(result, "");
  EXPECT_TRUE(platform::FolderExists(JoinPath(fScratch.Path(), ".backup")));
  EXPECT_EQ(fDirs.Base, fDirs.Root);
}

TEST_F(Entry, StartUpFillsTheFoldersFromReaperAndTheAlgorithmsPath) {
  ScratchFolder algorithms;
  algorithms.Make("languages");
  sim::SimReaper reaper({"/opt/reaper", fResources.Path(), {}});
  TEntryServices services;
  // A start value that is not a path tells a setter that was never called from one called with an
  // empty text.
  std::string stored = "unset";
  // The trailing delimiter and space make the stored value differ from the one read, so the check
  // below shows that the cleaned path is written back.
  services.GetAlgorithmsPath = [&] { return algorithms.Path() + D + " "; };
  services.SetAlgorithmsPath = [&](const std::string& value) { stored = value; };
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), services), 1);
  EXPECT_EQ(stored, algorithms.Path());
  EXPECT_EQ(TDirs.ExePath, "/opt/reaper");
  EXPECT_EQ(TDirs.Client, TDirs.ExePath);
  EXPECT_EQ(TDirs.Root, JoinPath(fResources.Path(), "Qev"));
  EXPECT_EQ(TDirs.Languages, JoinPath(algorithms.Path(), "languages"));
  EXPECT_EQ(TDirs.Configurations, JoinPath(TDirs.Root, "configurations"));
}

TEST_F(Entry, AnUpdateInterruptedInTheRootFolderIsMendedBeforeTheSettingsAreRead) {
  // A crash between the swap's two renames left the root as ".backup" beside the new ".new".
  fResources.Make(JoinPath(JoinPath("Qev.backup", "languages"), "old"));
  // The configurations folder is made in the backup alone, so finding it under the root means that
  // the backup, not the new folder, was put back.
  fResources.Make(JoinPath("Qev.backup", "configurations"));
  fResources.Make(JoinPath(JoinPath("Qev.new", "languages"), "new"));
  sim::SimReaper reaper({"/opt/reaper", fResources.Path(), {}});
  TEntryServices services;
  bool rootWhole = false;
  // The check runs inside the first step that deals with settings. Looking after the load would
  // show that the root was mended, but not that it happened in time.
  services.RegisterSettings = [&] { rootWhole = platform::FolderExists(TDirs.Configurations); };
  ASSERT_EQ(ReaperPluginEntry(Instance(), reaper.PluginInfo(), services), 1);
  EXPECT_TRUE(rootWhole) << "the settings are read from the old root, back in its place";
  EXPECT_TRUE(platform::FolderExists(JoinPath(JoinPath(TDirs.Root, "languages"), "old")));
  EXPECT_FALSE(platform::FolderExists(JoinPath(fResources.Path(), "Qev.backup")));
}

} // namespace
} // namespace qev::ext
