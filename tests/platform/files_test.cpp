#include "platform/files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::platform {
namespace {

const std::string D(1, PathDelim);
const std::string F(1, ForeignPathDelim);

TEST(Paths, JoinPutsOneSeparatorBetweenParts) {
  EXPECT_EQ(JoinPath("root", "Qev"), "root" + D + "Qev");
  EXPECT_EQ(JoinPath("", "x"), D + "x"); // plain concatenation, no cleverness
}

TEST(Paths, NormalizeFolderPath) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  a" + D + "b" + D + D + " ", "a" + D + "b"},
      {"a" + F + "b" + F, "a" + D + "b"},
      {"\t" + D + "\n", D},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeFolderPath(c.in), c.out) << c.in;
  }
}

class Folders : public testing::Test {
protected:
  void SetUp() override {
    fRoot = (std::filesystem::temp_directory_path() /
             ("qev-files-" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name())))
                .string();
    std::filesystem::remove_all(fRoot);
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

TEST_F(Folders, MoveFolderRenamesWithItsContents) {
  const std::string to = JoinPath(fRoot, "dst");
  EXPECT_TRUE(MoveFolder(JoinPath(fRoot, "src"), to));
  EXPECT_TRUE(FolderExists(JoinPath(to, "inner")));
  EXPECT_FALSE(FolderExists(JoinPath(fRoot, "src")));
}

TEST_F(Folders, MoveFolderRefusesToOverwriteAFolderThatHoldsSomething) {
  const std::string to = JoinPath(fRoot, "dst");
  std::filesystem::create_directories(JoinPath(to, "keep"));
  EXPECT_FALSE(MoveFolder(JoinPath(fRoot, "src"), to));
  EXPECT_TRUE(FolderExists(JoinPath(to, "keep")));
  EXPECT_TRUE(FolderExists(JoinPath(fRoot, "src") + D + "inner"));
  EXPECT_FALSE(MoveFolder(JoinPath(fRoot, "missing"), JoinPath(fRoot, "x")));
}

} // namespace
} // namespace qev::platform
