/*
 * Checks which files PackAlgorithms takes into an archive and how UnzipToFolder treats good and
 * bad archives. Packs are made from files written into a test folder, then either listed through
 * libzip or unpacked again. Archives with entry names that PackAlgorithms would not produce are
 * built by hand with MakeArchive.
 */
#include "extension/host/funcs.zip.h"
#include "platform/win_sim.h"
#include "tests/extension/host/host_test_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <zip.h>

namespace qev::ext {
namespace {

using testing::TTestFolder;

// A ZIP archive whose entries have the given names and contents.
void MakeArchive(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    // libzip does not copy this buffer and reads it when the archive is closed. The contents
    // belong to the caller's list, so they live long enough, and the last argument tells libzip
    // not to free them.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// The names are sorted so that comparisons do not depend on the order in which folders were
// walked. An archive that cannot be opened gives an empty list, which then fails the comparison.
std::vector<std::string> ArchiveNames(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  std::vector<std::string> names;
  if (!archive) {
    return names;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  // Closes the archive without writing anything back.
  zip_discard(archive);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FuncsZip, PackAlgorithmsLeavesOutLocalAndGeneratedFiles) {
  TTestFolder folder;
  // Every file contains its own path. The rows pair names that must go with similar ones that must
  // stay: the configurations folder is skipped at the top but kept below "sub", and the earlier
  // pack "qev.algorithms-3.0" is left out.
  const std::string files[] = {
      "main.algorithms",
      "Local.algorithms",
      "local.algorithms",
      "notes.txt",
      "qev.algorithms-3.0",
      "reaper_qev.pot",
      "keymap.local.x.lng",
      "languages/ru.lng",
      "languages/keymap.local.ru.lng",
      "modules/local.mod",
      "modules/LOCAL.MOD",
      "modules/m.mod",
      "algorithms/modules/local.qev",
      "keymaps/local/a.ini",
      "keymaps/basic/a.ini",
      "keymaps/.local/b.ini",
      "configurations/qev.ini",
      "temporaries/t",
      "client/c",
      "logs/qev.log",
      "sub/configurations/kept.ini",
      "Logs/kept.log",
  };
  for (const auto& file : files) {
    folder.Write("alg/" + file, file);
  }
  // The path is given with a trailing slash here and without one for the second pack below; the
  // entry names must come out the same.
  const std::string archive = PackAlgorithms(folder.Path("alg") + "/", "3.1");
  EXPECT_EQ(archive, folder.Path("alg/qev.algorithms-3.1"));
  // The local files are known by their lower-cased names; the skipped folders by their names.
  EXPECT_EQ(ArchiveNames(archive),
            (std::vector<std::string>{"/Logs/kept.log", "/keymaps/basic/a.ini", "/languages/ru.lng",
                                      "/main.algorithms", "/modules/m.mod",
                                      "/sub/configurations/kept.ini"}));
  // A second pack does not take the first one in.
  EXPECT_EQ(ArchiveNames(PackAlgorithms(folder.Path("alg"), "3.2")), ArchiveNames(archive));
}

TEST(FuncsZip, UnzipKeepsRelativePathsAndReadsOurOwnPacks) {
  TTestFolder folder;
  folder.Write("alg/main.algorithms", "main");
  folder.Write("alg/languages/ru.lng", "ru");
  const std::string pack = PackAlgorithms(folder.Path("alg"), "1");
  ASSERT_FALSE(pack.empty());
  // The target folder does not exist yet, nor does its parent. Entry names in our packs begin with
  // a slash, so they have to be taken as relative to the target and not as absolute paths.
  ASSERT_TRUE(UnzipToFolder(pack, folder.Path("out/deeper")));
  EXPECT_EQ(folder.Read("out/deeper/main.algorithms"), "main");
  EXPECT_EQ(folder.Read("out/deeper/languages/ru.lng"), "ru");
}

TEST(FuncsZip, ArchivesThatReachOutsideTheFolderAreRefusedWhole) {
  TTestFolder folder;
  platform::ScopedSimWindowSystem sim;
  // The names leave the folder by a parent step at the start, by one more step up than down, by a
  // backslash, by a drive letter and by a network path. In "a/../../escape.txt" one step goes down
  // and two go up, which ends one level above the target.
  const std::string evilNames[] = {"../escape.txt", "a/../../escape.txt", "..\\escape.txt",
                                   "C:/escape.txt", "//server/share/escape.txt"};
  for (const auto& name : evilNames) {
    const std::string archive = folder.Path("evil.zip");
    // The harmless entry comes first, so unpacking one entry after another would already have
    // written it before reaching the bad one. Its absence shows that the names are checked before
    // anything is written.
    MakeArchive(archive, {{"good.txt", "fine"}, {name, "bad"}});
    EXPECT_FALSE(UnzipToFolder(archive, folder.Path("out"))) << name;
    EXPECT_FALSE(std::filesystem::exists(ToFsPath(folder.Path("out/good.txt")))) << name;
    EXPECT_FALSE(std::filesystem::exists(ToFsPath(folder.Path("escape.txt")))) << name;
  }
  const std::string log = folder.Read("logs/qev.log");
  // The reason and the target folder are separated by a lone carriage return in the log.
  EXPECT_NE(log.find("entry outside the folder refused\r" + folder.Path("out")), std::string::npos)
      << log;
  EXPECT_FALSE(UnzipToFolder(folder.Path("missing.zip"), folder.Path("out")));
}

} // namespace
} // namespace qev::ext
