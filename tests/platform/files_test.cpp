/*
 * Checks how paths are joined and how files are told from folders. The existence checks run on a
 * small tree that the fixture builds anew for each test and removes afterwards.
 */
#include "platform/files.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::platform {
namespace {

// A string and not a char, so that "root" + D joins text instead of moving a pointer.
const std::string D(1, PathDelim);

TEST(Paths, JoinPutsOneSeparatorBetweenParts) {
  EXPECT_EQ(JoinPath("root", "Qev"), "root" + D + "Qev");
  EXPECT_EQ(JoinPath("", "x"), D + "x"); // plain concatenation, no cleverness
}

class Folders : public testing::Test {
protected:
  void SetUp() override {
    fRoot = (std::filesystem::temp_directory_path() /
             ("qev-files-" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
              qev::common::testing::ProcessTag()))
                .string();
    std::filesystem::remove_all(fRoot);
    // Makes the root, src and inner in one call; it must come before file.txt, as a stream creates
    // no folders.
    std::filesystem::create_directories(JoinPath(fRoot, "src") + D + "inner");
    std::ofstream(JoinPath(fRoot, "file.txt")) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(fRoot); }
  std::string fRoot;
};

TEST_F(Folders, ExistsTellsFilesFromFolders) {
  EXPECT_TRUE(FolderExists(fRoot));
  EXPECT_FALSE(FolderExists(JoinPath(fRoot, "file.txt")));
  EXPECT_TRUE(FileExists(JoinPath(fRoot, "file.txt")));
  EXPECT_FALSE(FileExists(JoinPath(fRoot, "src")));
  EXPECT_FALSE(FolderExists(""));
  EXPECT_FALSE(FileExists(JoinPath(fRoot, "none")));
}

} // namespace
} // namespace qev::platform
