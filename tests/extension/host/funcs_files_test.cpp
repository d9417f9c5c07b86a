/*
 * Runs the file helpers on real files in a temporary folder: deleting, listing and finding without
 * regard to case, whole-file reads and writes, moving and copying, and reading a program's
 * version. Tests build a small tree, call one helper and look at what is left on disk, so both the
 * result and the side effects count. Expectations that depend on the platform are chosen by a
 * probe or by the preprocessor.
 */
#include "extension/host/funcs.files.h"
#include "tests/common/pe_image.h"
#include "tests/extension/host/host_test_folder.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;
using testing::TTestFolder;

// Looks at the entry itself rather than at a link's target, so a link whose target is gone still
// counts as present.
bool Exists(const TTestFolder& folder, const std::string& relative) {
  return fs::exists(fs::symlink_status(ToFsPath(folder.Path(relative))));
}

TEST(FuncsFiles, DeleteFolderRemovesLinksWithoutFollowingThem) {
  TTestFolder folder;
  folder.Write("keep/precious.txt", "data");
  folder.Write("doomed/a/b.txt", "x");
  folder.Write("doomed/c.txt", "y");
  // The link leads out of the doomed tree, so a deletion that went through it would take
  // keep/precious.txt along.
  fs::create_directory_symlink(ToFsPath(folder.Path("keep")), ToFsPath(folder.Path("doomed/link")));
  EXPECT_TRUE(DeleteFolder(folder.Path("doomed")));
  EXPECT_FALSE(Exists(folder, "doomed"));
  EXPECT_EQ(folder.Read("keep/precious.txt"), "data");
  EXPECT_FALSE(DeleteFolder(folder.Path("doomed")));
}

TEST(FuncsFiles, DeleteSubfoldersNamedDeletesAtAnyDepthButNeverBelowADeletedOne) {
  TTestFolder folder;
  folder.Write("root/local/x.txt", "1");
  // The inner local goes with the outer one; a walk that still went into it would meet a folder
  // already gone.
  folder.Write("root/a/local/local/y.txt", "2");
  folder.Write("root/a/Local/z.txt", "3"); // the name compares exactly
  folder.Write("root/local.txt", "4");     // files are ignored
  EXPECT_TRUE(DeleteSubfoldersNamed(folder.Path("root") + "/", "local"));
  EXPECT_FALSE(Exists(folder, "root/local"));
  EXPECT_FALSE(Exists(folder, "root/a/local"));
  EXPECT_TRUE(Exists(folder, "root/a/Local/z.txt"));
  EXPECT_TRUE(Exists(folder, "root/local.txt"));
  // This folder holds only z.txt, so there is nothing to delete and the result is false.
  EXPECT_FALSE(DeleteSubfoldersNamed(folder.Path("root/a/Local"), "local"));
}

TEST(FuncsFiles, FilesAreFoundAndListedAsWindowsDoes) {
  TTestFolder folder;
  // Written before the probe: p/A.INI can then exist only where the file system folds case.
  folder.Write("p/a.ini", "a.ini");
  // Where the file system folds case (Windows), A.INI is written into a.ini, not beside it.
  const bool foldsCase = Exists(folder, "p/A.INI");
  for (const char* name : {"b.ini", "Live.INI", "A.INI", "c.Ini"}) {
    folder.Write(std::string("p/") + name, name);
  }
  std::vector<std::string> listed;
  for (const auto& entry : ListFolderNoCase(folder.Path("p"))) {
    listed.push_back(FromFsPath(entry.path().filename()));
  }
  // Without regard to case; names alike but for case by their bytes, so the order is stable.
  if (foldsCase) {
    EXPECT_EQ(listed, (std::vector<std::string>{"a.ini", "b.ini", "c.Ini", "Live.INI"}));
  } else {
    EXPECT_EQ(listed, (std::vector<std::string>{"A.INI", "a.ini", "b.ini", "c.Ini", "Live.INI"}));
  }
  struct Case {
    const char* Wanted;
    const char* Found;
    const char* FoundWhereCaseFolds;
  };
  const Case cases[] = {
      {"live.ini", "Live.INI", "Live.INI"}, // any case, given back as stored
      {"a.ini", "a.ini", "a.ini"},          // the name as written wins where both exist
      {"A.ini", "A.INI", "a.ini"},          // else the first in order
      {"new.ini", "new.ini", "new.ini"},    // none: the name as given, where it would be made
  };
  for (const Case& c : cases) {
    const std::string found = FindFileNoCase(folder.Path("p"), c.Wanted);
    EXPECT_EQ(ToFsPath(found).filename(), foldsCase ? c.FoundWhereCaseFolds : c.Found) << c.Wanted;
    // The folder is compared too: even a name that matches nothing comes back inside the folder
    // asked for.
    EXPECT_EQ(ToFsPath(found).parent_path(), ToFsPath(folder.Path("p"))) << c.Wanted;
  }
  EXPECT_TRUE(HasExtensionNoCase("x.INI", ".ini"));
  EXPECT_FALSE(HasExtensionNoCase(".ini", ".ini")); // a name that is only the extension
  EXPECT_FALSE(HasExtensionNoCase("x.ini.bak", ".ini"));
}

TEST(FuncsFiles, WholeFileWritesReplaceTheFileInOneStep) {
  TTestFolder folder;
  const std::string path = folder.Path("file.bin");
  // The length is given because a plain literal would end at the zero byte and store only "a".
  ASSERT_TRUE(WriteStringToFile(path, std::string("a\0b", 3)));
  ASSERT_TRUE(WriteStringToFile(path, "second"));
  EXPECT_EQ(ReadFileToString(path), "second");
  // One entry after two writes: the second took the place of the first and no temporary file
  // stayed beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(ToFsPath(folder.Path())), fs::directory_iterator()), 1);
  // A missing folder is not made on demand; the write fails.
  EXPECT_FALSE(WriteStringToFile(folder.Path("missing/file.bin"), "x"));
  EXPECT_EQ(ReadFileToString(folder.Path("missing.bin")), std::nullopt);
  // "second" has 6 bytes against a limit of 3, which gives no value rather than the first 3 bytes.
  EXPECT_EQ(ReadFileToString(path, 3), std::nullopt); // larger than allowed
  EXPECT_TRUE(FileDelete(path));
  EXPECT_FALSE(FileDelete(path));
}

TEST(FuncsFiles, ShellMoveMergesIntoAnExistingFolder) {
  TTestFolder folder;
  folder.Write("alg.backup/languages/en.lng", "new");
  folder.Write("alg/languages/en.lng", "old");
  folder.Write("alg/other.txt", "kept");
  // en.lng exists on both sides and the moved one wins, while other.txt, known only to the target,
  // stays.
  EXPECT_TRUE(ShellMove(folder.Path("alg.backup"), folder.Path("alg")));
  EXPECT_FALSE(Exists(folder, "alg.backup"));
  EXPECT_EQ(folder.Read("alg/languages/en.lng"), "new");
  EXPECT_EQ(folder.Read("alg/other.txt"), "kept");
  EXPECT_FALSE(ShellMove(folder.Path("nothing"), folder.Path("alg")));

  EXPECT_TRUE(ShellCopy(folder.Path("alg"), folder.Path("copy")));
  EXPECT_EQ(folder.Read("copy/languages/en.lng"), "new");
  EXPECT_EQ(folder.Read("alg/languages/en.lng"), "new");
}

TEST(FuncsFiles, AppDataFolderFollowsTheDesktopsSetting) {
#ifndef _WIN32
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from getenv may no longer hold after setenv changes the variable.
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/config-here", 1);
  EXPECT_EQ(GetAppDataFolder(), "/tmp/config-here");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(GetAppDataFolder(), std::string(std::getenv("HOME")) + "/.config");
  // If the variable was not set before, the unsetenv above has already restored that state.
  if (saved) {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  }
#endif
}

TEST(FuncsFiles, GetFileVersionGivesTheFourNumbersOrZerosWithoutVersionInformation) {
  using namespace common::testing;
  TTestFolder folder;
  folder.Write("app.exe", MakePeImage(0x014C, TPeFormat::Pe32, TPeVersionWords{7, 12, 0, 305}));
  folder.Write("plain.exe", MakePeImage(0x014C, TPeFormat::Pe32, std::nullopt));
  folder.Write("notes.txt", "no program at all");
  EXPECT_EQ(GetFileVersion(folder.Path("app.exe")), "7.12.0.305");
  EXPECT_EQ(GetFileVersion(folder.Path("plain.exe")), "0.0.0.0");
  EXPECT_EQ(GetFileVersion(folder.Path("notes.txt")), "0.0.0.0");
  // A missing file gives the same zeros as one without version information, so the result cannot
  // tell them apart.
  EXPECT_EQ(GetFileVersion(folder.Path("missing.exe")), "0.0.0.0");
}

} // namespace
} // namespace qev::ext
