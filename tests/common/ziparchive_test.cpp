// ZIP archives opened entry by entry: what a write-mode archive holds reaches the file only on
// Save, in one step, so a failed write keeps the old archive byte for byte; names that would
// unpack outside a folder are refused when added.
#include "common/ziparchive.h"
#include "tests/common/temp_folder.h"
#include "tests/common/write_fault.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and reaches the archives in it through Write and Entry, which open
// the file anew, so what they see has passed through the disk.
class ZipArchiveTest : public ::testing::Test {
protected:
  // An archive holding the entries, written through the class under test.
  void Write(const fs::path& file,
             const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string error;
    auto zip = TZipArchive::Open(file, TZipMode::Write, error);
    ASSERT_NE(zip, nullptr) << error;
    for (const auto& [name, bytes] : entries)
      ASSERT_TRUE(zip->Add(name, bytes, TZipCompression::Deflate, error)) << error;
    ASSERT_TRUE(zip->Save(error)) << error;
  }
  // Returns a value, so it cannot use the ASSERT macros, which return nothing; a failed open is
  // recorded by EXPECT and then left by hand.
  std::string Entry(const fs::path& file, const std::string& name) {
    std::string error, bytes;
    auto zip = TZipArchive::Open(file, TZipMode::Read, error);
    EXPECT_NE(zip, nullptr) << error;
    if (!zip)
      return "";
    EXPECT_TRUE(zip->Read(zip->IndexOf(name), bytes, error, 1 << 20)) << error;
    return bytes;
  }
  // Must stay declared before fRoot, which is initialised from it: members are built in the order
  // of declaration.
  testing::TTempFolder fFolder{"qev_ziparchive_"};
  const fs::path fRoot = fFolder.Path();
};

// Each round queues a replacement and a new entry, then lets Save fail at one write step. The
// second round can compare with the same bytes only because the first left the file as it was.
TEST_F(ZipArchiveTest, AFailedSaveKeepsTheOldArchiveWhole) {
  const fs::path file = fRoot / "pack.zip";
  Write(file, {{"a.txt", "first"}});
  const std::string before = testing::ReadWholeFile(file);
  for (TWriteStep step : testing::AllWriteSteps) {
    std::string error;
    auto zip = TZipArchive::Open(file, TZipMode::ReadWrite, error);
    ASSERT_NE(zip, nullptr) << error;
    ASSERT_TRUE(zip->Add("a.txt", "second", TZipCompression::Stored, error)) << error;
    ASSERT_TRUE(zip->Add("b.txt", "more", TZipCompression::Deflate, error)) << error;
    {
      // The inner block ends the fault right after Save, so the previous hook is back before the
      // next round.
      testing::TScopedWriteFault fault(step);
      EXPECT_FALSE(zip->Save(error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing::ReadWholeFile(file), before);
    // Comparing the whole listing also catches a leftover temporary file under whatever name.
    EXPECT_EQ(testing::FolderNames(fRoot), std::vector<std::string>{"pack.zip"});
  }
  EXPECT_EQ(Entry(file, "a.txt"), "first");
}

TEST_F(ZipArchiveTest, ChangesReachTheFileOnlyOnSave) {
  const fs::path file = fRoot / "pack.zip";
  Write(file, {{"a.txt", "first"}, {"b/c.txt", "deep"}});
  const std::string before = testing::ReadWholeFile(file);
  std::string error;
  {
    auto zip = TZipArchive::Open(file, TZipMode::ReadWrite, error);
    ASSERT_NE(zip, nullptr) << error;
    // Deleting index 0 takes out a.txt and moves b/c.txt from 1 to 0. The open archive shows this
    // at once, the file does not.
    ASSERT_TRUE(zip->Delete(0, error)) << error;
    EXPECT_EQ(zip->Count(), 1);
    EXPECT_EQ(zip->Name(0), "b/c.txt");
  } // dropped without Save
  // This comparison carries the proof: the count of 2 further down would come out the same if the
  // deletion had been saved, as a.txt is added again there.
  EXPECT_EQ(testing::ReadWholeFile(file), before);
  auto zip = TZipArchive::Open(file, TZipMode::ReadWrite, error);
  ASSERT_TRUE(zip->Add("a.txt", "replaced", TZipCompression::Stored, error)) << error;
  EXPECT_EQ(zip->Count(), 2) << "the same name replaces its entry";
  ASSERT_TRUE(zip->Save(error)) << error;
  EXPECT_EQ(Entry(file, "a.txt"), "replaced");
  EXPECT_EQ(Entry(file, "b/c.txt"), "deep");
}

TEST_F(ZipArchiveTest, RefusesNamesOutsideAFolderAndWritesInReadMode) {
  const fs::path file = fRoot / "pack.zip";
  std::string error;
  auto zip = TZipArchive::Open(file, TZipMode::Write, error);
  ASSERT_NE(zip, nullptr) << error;
  // Covers a parent step, a root, a drive, a network share, a path that climbs out only after
  // entering a folder (a/../../b.txt ends at ../b.txt), no name at all, and a folder without a
  // file name.
  for (const char* name : {"../up.txt", "/rooted.txt", "C:/drive.txt", "//server/share.txt",
                           "a/../../b.txt", "", "folder/"}) {
    // Cleared each time so that a message left by the previous name cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(zip->Add(name, "x", TZipCompression::Deflate, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_TRUE(zip->Add("a\\b.txt", "x", TZipCompression::Deflate, error)) << error;
  // Index 0 also shows that none of the refused names left an entry behind.
  EXPECT_EQ(zip->Name(0), "a/b.txt") << "the separator of the format";
  ASSERT_TRUE(zip->Save(error)) << error;
  auto reader = TZipArchive::Open(file, TZipMode::Read, error);
  ASSERT_NE(reader, nullptr) << error;
  // The name itself is acceptable, so the refusal here comes from the read mode.
  EXPECT_FALSE(reader->Add("c.txt", "x", TZipCompression::Deflate, error));
  EXPECT_FALSE(reader->Delete(0, error));
  EXPECT_EQ(reader->Count(), 1);
}

// With no entries the loop in Write does nothing, and Save alone has to produce a file that opens
// again.
TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesIsStillAnArchive) {
  const fs::path file = fRoot / "empty.zip";
  Write(file, {});
  std::string error;
  auto zip = TZipArchive::Open(file, TZipMode::Read, error);
  ASSERT_NE(zip, nullptr) << error;
  EXPECT_EQ(zip->Count(), 0);
}

TEST_F(ZipArchiveTest, OpeningWhatIsNoArchiveFailsWithItsName) {
  std::string error;
  EXPECT_EQ(TZipArchive::Open(fRoot / "missing.zip", TZipMode::Read, error), nullptr);
  EXPECT_NE(error.find("missing.zip"), std::string::npos) << error;
  // ReadWrite needs an existing archive too; it does not start a new one when the file is missing.
  EXPECT_EQ(TZipArchive::Open(fRoot / "missing.zip", TZipMode::ReadWrite, error), nullptr);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Open reads it.
  std::ofstream(fRoot / "text.zip") << "not an archive";
  EXPECT_EQ(TZipArchive::Open(fRoot / "text.zip", TZipMode::ReadWrite, error), nullptr);
  EXPECT_EQ(testing::ReadWholeFile(fRoot / "text.zip"), "not an archive");
}

} // namespace
} // namespace qev::common
