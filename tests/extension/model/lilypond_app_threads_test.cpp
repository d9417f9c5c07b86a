// LilyPond jobs on their own threads: the real LilyPond (Debian's package, which
// scripts/install-deps.sh installs) compiles a small score into the .mid beside the .ly and a
// wrong one into an error with LilyPond's line and column; a stand-in program that never ends
// shows that freeing a job ends its run at once.
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "extension/model/lilypond.app.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#ifndef _WIN32

namespace qev::ext {
namespace {

// Drives TAppLilypond from AddJob to the window message that reports the outcome. The fixture
// gives each test a folder, a main window and a hook on the message loop; the hook stores a done
// or error message as a TPostedResult and quits the loop, which lets WaitForResult return. For an
// error, the LParam is then traded for the error object through Receive. Tests of results run the
// installed LilyPond or a file that cannot run, while tests of ending jobs use the sleeping script
// and do not wait for a result.
struct TPostedResult {
  std::uint32_t Message = 0;
  platform::WParam WParam = 0;
  platform::LParam LParam = 0;
};

// An app is a local of its test, so it is destroyed before TearDown takes away the window and the
// folder.
class LilypondJobs : public ::testing::Test {
protected:
  void SetUp() override {
    fFolder = std::filesystem::temp_directory_path() /
              ("qev-lilypond-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               qev::common::testing::ProcessTag());
    // Clears what a run that never reached TearDown may have left under the same name.
    std::filesystem::remove_all(fFolder);
    std::filesystem::create_directories(fFolder / "bin");
    TDirs.Temporaries = (fFolder / "temporaries").string();
    MainHwnd = fWindows.System().CreateHiddenWindow(
        "REAPER", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
          return platform::LResult{0};
        });
    fHook = fWindows.System().SetGetMessageHook(
        [this](platform::Message& m) {
          // The result is stored before the quit is posted, so the loop cannot end on this quit
          // with fResults still empty.
          if (m.message == WmLilypondDone || m.message == WmLilypondError) {
            fResults.push_back({m.message, m.wParam, m.lParam});
            fWindows.System().PostQuitMessage(0);
          }
        },
        nullptr);
  }

  void TearDown() override {
    // The hook holds `this`, so it has to go before the fixture does.
    fWindows.System().Unhook(fHook);
    fWindows.System().DestroyWindow(MainHwnd);
    MainHwnd = nullptr;
    TLilyPondError::FreeUnreceived();
    std::filesystem::remove_all(fFolder);
  }

  // The first result a job posts.
  TPostedResult WaitForResult() {
    fWindows.System().RunMessageLoop();
    return fResults.back();
  }

  // A program that says it is LilyPond and then waits for ever.
  std::string StandIn() {
    const std::filesystem::path program = fFolder / "bin" / "lilypond";
    // The temporary stream closes the file at the end of the statement, before anything tries to
    // run it. `exec` puts sleep in the shell's own process, so ending that process leaves no child
    // behind.
    std::ofstream(program)
        << "#!/bin/sh\n"
           "if [ \"$1\" = --version ]; then echo 'GNU LilyPond 9.8'; exit 0; fi\n"
           "exec sleep 600\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return (fFolder / "bin").string();
  }

  // Serves only as an identity to compare; the tests never look behind the pointer.
  MediaItem_Take* const fTake = reinterpret_cast<MediaItem_Take*>(std::uintptr_t{0x7A4E});
  platform::ScopedSimWindowSystem fWindows;
  std::filesystem::path fFolder;
  platform::HookHandle fHook = nullptr;
  std::vector<TPostedResult> fResults;
};

TEST_F(LilypondJobs, TheRealLilypondIsFoundWithItsVersion) {
  TAppLilypond app("/usr/bin");
  ASSERT_TRUE(app.Initialized()) << "LilyPond is missing: run scripts/install-deps.sh";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // accepts any 2.x.
  EXPECT_EQ(app.Version().rfind("2.", 0), 0u) << app.Version();
  EXPECT_EQ(std::count(app.Version().begin(), app.Version().end(), '.'), 3);
  // The folder holds nothing but an empty bin, so no program is found at its top level.
  TAppLilypond none(fFolder.string());
  EXPECT_FALSE(none.Initialized());
  EXPECT_EQ(none.Version(), "0.0.0.0");
}

TEST_F(LilypondJobs, ASmallScoreBecomesTheMidiFileBesideTheSource) {
  TAppLilypond app("/usr/bin");
  ASSERT_TRUE(app.Initialized()) << "LilyPond is missing: run scripts/install-deps.sh";
  app.AddJob(fTake, "take1", true, "\\relative { c' d e f }");
  const TPostedResult result = WaitForResult();
  EXPECT_EQ(result.Message, WmLilypondDone);
  // The `true` given to AddJob comes back as WParam 1, and a finished job's LParam is the take
  // itself.
  EXPECT_EQ(result.WParam, 1u);
  EXPECT_EQ(result.LParam, reinterpret_cast<platform::LParam>(fTake));
  EXPECT_TRUE(platform::FileExists(TDirs.Temporaries + "/take1.mid"));
  EXPECT_TRUE(platform::FileExists(TDirs.Temporaries + "/take1.ly"));
  // The finished job keeps its source file until it is cleared.
  app.ClearJobs();
  EXPECT_FALSE(platform::FileExists(TDirs.Temporaries + "/take1.ly"));
}

TEST_F(LilypondJobs, AWrongScoreGivesLilypondsErrorWithItsPlace) {
  TAppLilypond app("/usr/bin");
  ASSERT_TRUE(app.Initialized()) << "LilyPond is missing: run scripts/install-deps.sh";
  app.AddJob(fTake, "take2", false, "\\relative { c' d \\nosuchthing e }");
  const TPostedResult result = WaitForResult();
  ASSERT_EQ(result.Message, WmLilypondError);
  // Here the LParam stands for the error, not the take, so the take has to be read from the error
  // object.
  const std::unique_ptr<TLilyPondError> error = TLilyPondError::Receive(result.LParam);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->Take(), fTake);
  // LilyPond ends lines at line feeds only, so the source's lone carriage returns make it one
  // line: the unknown word stands at its 67th character.
  EXPECT_EQ(error->Line(), 1);
  EXPECT_EQ(error->Column(), 67);
  EXPECT_NE(error->Message().find("nosuchthing"), std::string::npos) << error->Message();
}

TEST_F(LilypondJobs, FreeingARunningJobEndsItsProgramAtOnce) {
  TAppLilypond app(StandIn());
  ASSERT_TRUE(app.Initialized());
  EXPECT_EQ(app.Version(), "9.8.0.0");
  app.AddJob(fTake, "take3", false, "{ c }");
  ASSERT_EQ(app.Jobs().size(), 1u);
  app.ClearJobs(); // would wait ten minutes if the stand-in were left to end by itself
  EXPECT_TRUE(app.Jobs().empty());
  EXPECT_FALSE(platform::FileExists(TDirs.Temporaries + "/take3.ly"));
  // Delivers whatever is still queued: a job that was cut short must post neither a result nor an
  // error.
  fWindows.System().RunUntilIdle();
  EXPECT_TRUE(fResults.empty());
}

TEST_F(LilypondJobs, ASecondRunForATakeEndsTheFirst) {
  TAppLilypond app(StandIn());
  ASSERT_TRUE(app.Initialized());
  app.AddJob(fTake, "take4", false, "{ c }");
  app.AddJob(fTake, "take4", false, "{ d }");
  app.AddJob(reinterpret_cast<MediaItem_Take*>(std::uintptr_t{0x7A50}), "other", false, "{ e }");
  ASSERT_EQ(app.Jobs().size(), 2u);
  EXPECT_EQ(app.Jobs()[0]->Take(), fTake);
  // Both runs write take4.ly, and freeing a job deletes its source. The first job must therefore
  // be gone before the second writes, or the new file would be lost.
  std::ifstream in(app.Jobs()[0]->SourceFile(), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("{ d }"), std::string::npos) << text;
}

TEST_F(LilypondJobs, AProgramThatCannotStartGivesAnError) {
  TAppLilypond app(StandIn());
  ASSERT_TRUE(app.Initialized());
  // The app has already accepted the program, so the failure comes when the job starts. Removing
  // the file first matters: overwriting it would keep the execute permission, while a new file has
  // none.
  std::filesystem::remove(fFolder / "bin" / "lilypond");
  std::ofstream(fFolder / "bin" / "lilypond") << "not a program";
  app.AddJob(fTake, "take5", false, "{ c }");
  const TPostedResult result = WaitForResult();
  EXPECT_EQ(result.Message, WmLilypondError);
  const auto error = TLilyPondError::Receive(result.LParam);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->Message().empty());
  // No LilyPond output means no place, so the line stays 0 although there is a message.
  EXPECT_EQ(error->Line(), 0);
}

} // namespace
} // namespace qev::ext

#endif
