// `make run`: the sample algorithms pack of examples/pack in the simulated REAPER with the sample
// project. The first start installs the pack afresh and compiles it from its sources; the keys then
// walk tracks and items, play and stop, step through the markers, raise the effect's first
// parameter in its dialog and cancel a change in the track dialog. A second start runs the
// compiled program with the sources gone. The expected transcripts are the files beside this one,
// which the Windows build's run under Wine compares with too (tests/windows/CMakeLists.txt).
#include "tests/common/temp_folder.h"
#include "tests/e2e/transcript.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::SourceFolder;

// The keys of `make run` (Makefile: RUN_KEYS, RUN_AGAIN_KEYS).
constexpr const char* Keys =
    "pause:1000 Down Down Up Up Right Right Left Space pause:2000 Space Ctrl+Right Ctrl+Right "
    "Ctrl+Left F5 Up pause:150 Enter F6 Tab Up pause:150 Escape pause:150 F6 Tab pause:150 Escape";
constexpr const char* AgainKeys = "pause:500 Down Right F5 Up F5 Escape";

TEST(SamplePackTranscript, TheSamplePackCompiledFromItsSourcesThenRunWithoutThem) {
  const fs::path source = SourceFolder();
  const fs::path resources = testing::TestResources();
  fs::copy_file(source / "extension" / "resources" / "languages" / "en.lng",
                resources / "Qev" / "languages" / "en.lng", fs::copy_options::overwrite_existing);
  const std::string project =
      " --project \"" + (source / "examples" / "sample.RPP").string() + "\"";
  const std::string first =
      testing::Transcript(QEV_EXTENSION_LIBRARY,
                          "--pack \"" + (source / "examples" / "pack").string() + "\"" + project +
                              " --keys \"" + Keys + "\"",
                          resources);
  EXPECT_EQ(first, common::testing::ReadWholeFile(source / "tests" / "e2e" /
                                                  "sample_pack_transcript.txt"));
  EXPECT_TRUE(fs::exists(resources / "Qev" / "qev.algorithms"));
  // The pack in examples/ stays as it is: the run compiled and wrote in its own copy only.
  EXPECT_FALSE(fs::exists(source / "examples" / "pack" / "qev.algorithms"));

  const std::string again = testing::Transcript(
      QEV_EXTENSION_LIBRARY, "--without-sources" + project + " --keys \"" + AgainKeys + "\"",
      resources);
  EXPECT_FALSE(fs::exists(resources / "Qev" / "algorithms" / "actions"));
  EXPECT_EQ(again, common::testing::ReadWholeFile(source / "tests" / "e2e" /
                                                  "sample_pack_again_transcript.txt"));
}

} // namespace
} // namespace qev
