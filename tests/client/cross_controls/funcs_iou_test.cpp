/*
 * Runs the file helpers against real files below a temporary folder. Each test builds a small tree
 * with Touch, passes paths to the helpers as UTF-16 through U, and checks the return value, the
 * disk or both. The disk is mostly inspected with std::filesystem, so a helper's own answer is not
 * its only witness.
 */
#include "client/cross_controls/funcs.iou.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
  // Parents are made first because an ofstream cannot create folders; the temporary stream closes
  // at the end of its statement, so the file is complete on return.
  void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  std::u16string U(const fs::path& path) { return FromFsPath(path); }
  // Must stay declared before fRoot, which is initialised from it: members are built in
  // declaration order.
  common::testing::TTempFolder fTemp{"qev_iou_"};
  const fs::path fRoot = fTemp.Path();
};

TEST_F(FilesTest, DeleteFolderKeepsOnlyTheTopLevelKeepName) {
  Touch(fRoot / "configurations" / "app.ini");
  // Differs from the kept folder only in case, so this test needs a case-sensitive file system;
  // elsewhere both names would be one folder.
  Touch(fRoot / "Configurations" / "other.ini");
  Touch(fRoot / "content" / "configurations" / "deep.ini");
  Touch(fRoot / "file.txt");
  // False because the kept child keeps the root itself in place; without a keep name the same call
  // below removes it.
  EXPECT_FALSE(DeleteFolder(U(fRoot), u"configurations"));
  EXPECT_TRUE(fs::exists(fRoot / "configurations" / "app.ini"));
  EXPECT_FALSE(fs::exists(fRoot / "Configurations"));
  EXPECT_FALSE(fs::exists(fRoot / "content"));
  EXPECT_FALSE(fs::exists(fRoot / "file.txt"));
  EXPECT_TRUE(DeleteFolder(U(fRoot)));
  EXPECT_FALSE(fs::exists(fRoot));
  EXPECT_TRUE(DeleteFolder(U(fRoot))); // nothing there: gone already
}

TEST_F(FilesTest, DeleteFolderRemovesLinksButNotWhatTheyPointTo) {
  const fs::path outside = fRoot / "outside";
  Touch(outside / "precious.txt");
  Touch(fRoot / "tree" / "a.txt");
  // Following this link while deleting would empty a folder outside the tree.
  fs::create_directory_symlink(outside, fRoot / "tree" / "link");
  EXPECT_TRUE(DeleteFolder(U(fRoot / "tree")));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST_F(FilesTest, ListingsAndExistence) {
  Touch(fRoot / "a" / "x.txt");
  Touch(fRoot / "b.txt");
  fs::create_directories(fRoot / "c");
  auto folders = GetFolders(U(fRoot), false);
  // Directory iteration has no specified order.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"a", u"c"}));
  // With false the list holds bare names, with true full paths; a/x.txt is absent because
  // subfolders are not searched.
  EXPECT_EQ(GetFiles(U(fRoot) + PathDelimChar(), false), (std::vector<std::u16string>{u"b.txt"}));
  EXPECT_EQ(GetFiles(U(fRoot), true), (std::vector<std::u16string>{U(fRoot / "b.txt")}));
  EXPECT_TRUE(GetFiles(U(fRoot / "missing"), false).empty());
  EXPECT_TRUE(FileExistsEx(U(fRoot / "b.txt")));
  EXPECT_FALSE(FileExistsEx(U(fRoot / "a")));
  EXPECT_FALSE(FolderExists(U(fRoot / "b.txt")));
  EXPECT_TRUE(DeleteFileSafe(U(fRoot / "b.txt")));
  // A missing file counts as failure here, although DeleteFolder reports success for a missing
  // folder.
  EXPECT_FALSE(DeleteFileSafe(U(fRoot / "b.txt")));
  EXPECT_FALSE(DeleteFileSafe(U(fRoot / "c"))); // a folder is not a file
}

TEST_F(FilesTest, ParentFolder) {
  // Neither path exists on disk, and a trailing delimiter does not count as an extra level.
  EXPECT_EQ(GetParentFolder(U(fRoot / "a" / "b") + PathDelimChar()), U(fRoot / "a"));
  EXPECT_EQ(GetParentFolder(U(fRoot / "a" / "b")), U(fRoot / "a"));
  EXPECT_THROW(GetParentFolder(u""), EPathError);
  EXPECT_FALSE(GetTempFolder().empty());
  EXPECT_EQ(GetTempFolder().back(), PathDelimChar());
}

TEST_F(FilesTest, WholeFileWritesReplaceTheFileAndKeepUtf16Names) {
  const std::u16string name = u"\u0417\u0432\u0443\u043A \U0001F3B9.ini";
  const fs::path path = ToFsPath(U(fRoot) + PathDelimChar() + name);
  EXPECT_EQ(FromFsPath(path.filename()), name);
  ASSERT_TRUE(WriteFileReplacing(path, "old"));
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  EXPECT_EQ(ReadFileBytes(path, 3), "new");
  // Also shows that replacing leaves no helper file behind.
  EXPECT_EQ(GetFiles(U(fRoot), false), (std::vector<std::u16string>{name}));
  EXPECT_FALSE(WriteFileReplacing(fRoot / "missing" / "x.ini", "x"));
  // A lone surrogate cannot name a file on every system; it becomes U+FFFD instead of failing.
  EXPECT_EQ(FromFsPath(ToFsPath(std::u16string{u'a', 0xD800})), u"a\uFFFD");
}

} // namespace
} // namespace qev::client
