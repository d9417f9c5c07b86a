/*
 * Checks the reader that takes bit depth and file version from Windows program images. Images
 * built in memory by MakePeImage go straight to PeBitDepth and PeFileVersion, some after a byte is
 * changed or the end cut off; the last test sends files through the path-taking readers. An
 * unreadable image must yield depth 0 or an empty version.
 */
#include "common/pefile.h"
#include "tests/common/pe_image.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::common {
namespace {

using testing::MakePeImage;
using testing::TPeFormat;
using testing::TPeVersionWords;

// An absent version becomes "none", so one string comparison covers both outcomes and a failure
// prints readable text.
std::string Version(const std::optional<TFileVersion>& version) {
  return version ? FormatFileVersion(*version) : "none";
}

TEST(PeFile, BitDepthFollowsTheMachineOfEitherFormat) {
  struct Case {
    uint16_t machine;
    TPeFormat format;
    int depth;
  };
  // The ARM64 row shows that the optional header's format does not decide: Pe32Plus gives 64 for
  // two machines but 16 here.
  const Case cases[] = {
      {0x014C, TPeFormat::Pe32, 32},     {0x8664, TPeFormat::Pe32Plus, 64},
      {0x0200, TPeFormat::Pe32Plus, 64}, {0xAA64, TPeFormat::Pe32Plus, 16}, // ARM64
      {0x01C4, TPeFormat::Pe32, 16},                                        // ARM
  };
  for (const auto& c : cases)
    EXPECT_EQ(PeBitDepth(MakePeImage(c.machine, c.format, std::nullopt)), c.depth) << c.machine;
}

TEST(PeFile, VersionIsReadFromTheResourceTreeOfEitherFormat) {
  // Each pair of words shares one 32-bit field, high word first: 3, 1 is stored as 0x00030001. The
  // unequal words expose swapped halves, and 65535 exposes signed reading.
  const TPeVersionWords words[] = {{3, 1, 2, 7}, {0, 0, 0, 1}, {65535, 65535, 65535, 65535}};
  for (const auto& w : words) {
    const std::string expected = std::to_string(w[0]) + "." + std::to_string(w[1]) + "." +
                                 std::to_string(w[2]) + "." + std::to_string(w[3]);
    EXPECT_EQ(Version(PeFileVersion(MakePeImage(0x014C, TPeFormat::Pe32, w))), expected);
    EXPECT_EQ(Version(PeFileVersion(MakePeImage(0x8664, TPeFormat::Pe32Plus, w))), expected);
  }
}

TEST(PeFile, DamagedOrForeignBytesGiveNoAnswer) {
  const std::string good = MakePeImage(0x014C, TPeFormat::Pe32, TPeVersionWords{3, 1, 2, 7});
  std::string badSignature = good;
  badSignature[0x80] = 'X';
  std::string headerFarAway = good;
  headerFarAway[63] = '\x7F'; // the PE header offset now points far past the end
  std::string loopingTree = good;
  loopingTree[0x200 + 20] = 0; // the first level's entry now leads back to the root
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cut at 0x230 falls where the third directory level starts; the cut at 0x260 keeps the
  // whole tree but drops the data it points to.
  const Case cases[] = {
      {"empty", ""},
      {"text", "plain text, not a program at all, long enough to hold an offset......"},
      {"no resources", MakePeImage(0x014C, TPeFormat::Pe32, std::nullopt)},
      {"cut in the resource tree", good.substr(0, 0x230)},
      {"cut before the fixed information", good.substr(0, 0x260)},
      {"bad signature", badSignature},
      {"header far away", headerFarAway},
      {"a tree that leads back to its root", loopingTree},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(PeFileVersion(c.bytes).has_value()) << c.what;
  }
  EXPECT_EQ(PeBitDepth(""), 0);
  EXPECT_EQ(PeBitDepth(badSignature), 0);
  EXPECT_EQ(PeBitDepth(headerFarAway), 0);
}

TEST(PeFile, FilesAreReadFromDiskAndMissingOnesGiveNoAnswer) {
  const testing::TTempFolder temp("qev_common_");
  const auto& folder = temp.Path();
  const auto program = folder / "host.exe";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // reads below.
  std::ofstream(program, std::ios::binary)
      << MakePeImage(0x8664, TPeFormat::Pe32Plus, TPeVersionWords{6, 2, 9200, 16384});
  EXPECT_EQ(ReadPeBitDepth(program), 64);
  EXPECT_EQ(Version(ReadPeFileVersion(program)), "6.2.9200.16384");
  EXPECT_EQ(ReadPeBitDepth(folder / "missing.exe"), 0);
  EXPECT_EQ(Version(ReadPeFileVersion(folder / "missing.exe")), "none");
  // Two bytes carry the right opening mark but end before offset 60, where the PE header's
  // position is stored.
  std::ofstream(folder / "tiny.exe", std::ios::binary) << "MZ";
  EXPECT_EQ(ReadPeBitDepth(folder / "tiny.exe"), 0);
}

} // namespace
} // namespace qev::common
