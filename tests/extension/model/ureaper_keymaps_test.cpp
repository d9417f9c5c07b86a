/*
 * Checks on real files what copying a keymap and loading one do to the folders of the extension.
 * The fixture builds a small tree below the temporary folder and points the global TDirs at it;
 * the tests then call reaper::copyKeymap or reaper::LoadKeymap and look at which files exist and
 * what they contain. Variants of a keymap are folders named with a dot and the keymap's name, or
 * module files named after it. TDirs, ModelServices and conf are shared by the program, so
 * TearDown puts them back or clears them.
 */
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "extension/model/ureaper.h"
#include "tests/common/write_fault.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;

class CopyKeymapTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's tree; what an
    // earlier run with the same id left is removed first.
    fRoot = fs::temp_directory_path() / ("qev-keymap-test-" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fSaved = TDirs;
    TDirs.Base = fRoot.string();
    TDirs.Algorithms = (fRoot / "algorithms").string();
    TDirs.Configurations = (fRoot / "configurations").string();
    for (const char* file :
         {"algorithms/actions/nav/.src/a.qev", "algorithms/actions/nav/.dst/old.qev",
          "algorithms/actions/deep/x/.src/b.qev", "algorithms/multipressing/.dst/kept.qev",
          "algorithms/cyclicswitchings/.dst/gone.qev", "algorithms/cyclicswitchings/.src/c.qev",
          "algorithms/modules/src.qev", "algorithms/modules/dst.qev", "configurations/cache.ini",
          "keymaps/src/reaper-kb.ini"}) {
      // Each file contains its own relative path, so after a copy the content tells where it came
      // from.
      Write(file, file);
    }
  }
  void TearDown() override {
    // The services are cleared because tests hang lambdas on them that refer to their own local
    // variables.
    ModelServices = {};
    conf.reset();
    TDirs = fSaved;
    fs::remove_all(fRoot);
  }
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((fRoot / relative).parent_path());
    std::ofstream(fRoot / relative) << content;
  }
  bool Has(const std::string& relative) const { return fs::exists(fRoot / relative); }
  std::string Read(const std::string& relative) const {
    std::ifstream in(fRoot / relative);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path fRoot;
  TDirsRecord fSaved;
};

TEST_F(CopyKeymapTest, EachCategoryFlagReplacesKeepsOrRemovesTheTargetsVariants) {
  // The four numbers are the flags for actions, multipressing, cyclicswitchings and modules, in
  // that order; the bool before them asks for the key bindings. The source name may start with a
  // backslash and still means the folder "src".
  reaper::copyKeymap("\\src", "dst", true, 0, 1, 2, 0);
  // actions, flag 0: dst's variants are copies of src's, at every depth
  EXPECT_TRUE(Has("algorithms/actions/nav/.dst/a.qev"));
  EXPECT_FALSE(Has("algorithms/actions/nav/.dst/old.qev"));
  EXPECT_TRUE(Has("algorithms/actions/deep/x/.dst/b.qev"));
  // multipressing, flag 1: left alone
  EXPECT_TRUE(Has("algorithms/multipressing/.dst/kept.qev"));
  // cyclicswitchings, flag 2: removed, nothing copied
  EXPECT_FALSE(Has("algorithms/cyclicswitchings/.dst"));
  // modules, flag 0: the module file too
  EXPECT_EQ(Read("algorithms/modules/dst.qev"), "algorithms/modules/src.qev");
  EXPECT_FALSE(Has("configurations/cache.ini"));
  EXPECT_EQ(Read("keymaps/dst/reaper-kb.ini"), "keymaps/src/reaper-kb.ini");
}

TEST_F(CopyKeymapTest, ACopyFailingAtAnyStepLeavesNoHalfWrittenFileBehind) {
  for (const common::TWriteStep step : common::testing::AllWriteSteps) {
    // Written anew for each step, so that every round has an old target file to delete.
    Write("keymaps/dst/reaper-kb.ini", "old bindings");
    {
      const common::testing::TScopedWriteFault fault(step);
      reaper::copyKeymap("src", "dst", true, 1, 1, 1, 0);
    }
    // The target's own files are deleted before the copy, as always; what failed left nothing.
    EXPECT_EQ(common::testing::FolderNames(fRoot / "keymaps" / "dst"), std::vector<std::string>{});
    EXPECT_EQ(common::testing::FolderNames(fRoot / "algorithms" / "modules"),
              std::vector<std::string>{"src.qev"});
  }
  // Three hours back, so that a copy stamped with the present time could not pass for one that
  // keeps the source's time.
  const auto stamp =
      fs::last_write_time(fRoot / "keymaps/src/reaper-kb.ini") - std::chrono::hours(3);
  fs::last_write_time(fRoot / "keymaps/src/reaper-kb.ini", stamp);
  // The same call with no fault set succeeds, so the failed rounds left nothing that blocks a
  // later copy.
  reaper::copyKeymap("src", "dst", true, 1, 1, 1, 0);
  EXPECT_EQ(Read("keymaps/dst/reaper-kb.ini"), "keymaps/src/reaper-kb.ini");
  EXPECT_EQ(fs::last_write_time(fRoot / "keymaps/dst/reaper-kb.ini"), stamp);
  EXPECT_EQ(Read("algorithms/modules/dst.qev"), "algorithms/modules/src.qev");
  EXPECT_EQ(common::testing::FolderNames(fRoot / "keymaps" / "dst"),
            std::vector<std::string>{"reaper-kb.ini"});
}

TEST_F(CopyKeymapTest, TheCompiledModuleCacheGoesWhateverTheFlags) {
  reaper::copyKeymap("src", "dst", false, 1, 1, 1, 1);
  EXPECT_FALSE(Has("configurations/cache.ini"));
  EXPECT_TRUE(Has("algorithms/actions/nav/.dst/old.qev"));
  EXPECT_FALSE(Has("keymaps/dst/reaper-kb.ini"));
}

TEST_F(CopyKeymapTest, AKeymapCopiedOntoItselfKeepsItsVariantsAndKeyBindings) {
  // Flag 0 normally clears the target's variants before copying, which here would delete the
  // source. The names differ by the backslash, so they have to be recognised as the same keymap in
  // spite of it.
  reaper::copyKeymap("\\src", "src", true, 0, 0, 2, 0);
  EXPECT_TRUE(Has("algorithms/actions/nav/.src/a.qev"));
  EXPECT_TRUE(Has("algorithms/actions/deep/x/.src/b.qev"));
  EXPECT_EQ(Read("algorithms/modules/src.qev"), "algorithms/modules/src.qev");
  EXPECT_EQ(Read("keymaps/src/reaper-kb.ini"), "keymaps/src/reaper-kb.ini");
  // A flag of 2 still removes them, as asked; the cache goes as always.
  EXPECT_FALSE(Has("algorithms/cyclicswitchings/.src"));
  EXPECT_FALSE(Has("configurations/cache.ini"));
}

TEST_F(CopyKeymapTest, DeveloperModeIsMarkedTemporaryAndSaved) {
  conf = std::make_unique<TConfigManager>("qev", TDirs.Configurations);
  conf->Sections("main").RegisterParam("developer_mode", cpBool, false);
  conf->Sections("main").RegisterParam("developer_mode_temp", cpBool, false);
  conf->Sections("main").SetParams("developer_mode", true);
  bool switched = false;
  ModelServices.EnableDeveloperMode = [&] { switched = true; };
  // With these arguments no variants or bindings are copied, which leaves the switch to developer
  // mode as the effect to see. The saved file shows that the temporary mark reaches the disk.
  reaper::copyKeymap("src", "dst", false, 1, 1, 1, 1);
  EXPECT_TRUE(switched);
  EXPECT_TRUE(ValueAsBool(conf->Sections("main").GetParams("developer_mode_temp")));
  EXPECT_TRUE(Has("configurations/qev.ini"));
}

TEST_F(CopyKeymapTest, LoadingAKeymapCanForgetItsSynchronisationRecord) {
  Write("configurations/advanced-keymap.ini", "[sync]");
  const std::string keymap = (fRoot / "algorithms" / "keymaps" / "advanced").string();
  ModelServices.CurrentKeymapPath = [&] { return keymap; };
  std::string merged;
  // Stands in for the merge: it notes the folders it is given and returns false, which LoadKeymap
  // passes on as its own result.
  ModelServices.LoadKeymapFiles = [&](const std::string&, const std::string& configurations,
                                      const std::string& path) {
    merged = configurations + "|" + path;
    return false;
  };
  EXPECT_FALSE(reaper::LoadKeymap(false));
  EXPECT_TRUE(Has("configurations/advanced-keymap.ini"));
  EXPECT_EQ(merged, TDirs.Configurations + "|" + keymap);
  // The argument decides about the record, whose name is the last part of the keymap path followed
  // by "-keymap.ini". It is removed even though the merge again reports false.
  reaper::LoadKeymap(true);
  EXPECT_FALSE(Has("configurations/advanced-keymap.ini"));
}

} // namespace
} // namespace qev::ext
