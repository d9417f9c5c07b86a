#include "common/filebytes.h"
#include "common/fspath.h"
#include "tests/common/temp_folder.h"
#include "tests/common/write_fault.h"

#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qev::common {
namespace {

namespace fs = std::filesystem;
using testing::AllWriteSteps;
using testing::FolderNames;
using testing::ReadWholeFile;
using testing::TScopedWriteFault;
using testing::TTempFolder;

size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileBytes, ReadsStopAtTheBoundAndAtMissingFiles) {
  TTempFolder folder("qev_filebytes_");
  const fs::path path = folder.Path() / "four.bin";
  ASSERT_TRUE(WriteFileReplacing(path, std::string("ab\0d", 4)));
  EXPECT_EQ(ReadFileBytes(path, 4), std::string("ab\0d", 4));
  EXPECT_EQ(ReadFileBytes(path, 3), std::nullopt);
  EXPECT_EQ(ReadFileBytes(folder.Path() / "missing.bin", 100), std::nullopt);
}

// Each way a read can fail has its own failure and message; what is not a regular file is refused
// without waiting on it (a FIFO with no writer would block an ordinary open for good).
TEST(FileBytes, ReadsTellWhyAFileCannotBeRead) {
  TTempFolder folder("qev_filebytes_");
  const fs::path large = folder.Path() / "large.RPP";
  ASSERT_TRUE(WriteFileReplacing(large, std::string(2000, 'x')));
  struct TCase {
    fs::path Path;
    TReadFailure Failure;
    std::string Message;
  };
  const std::string notAFile = "not a regular file (a folder, a pipe or a device)";
  std::vector<TCase> cases = {
      {folder.Path() / "missing.ini", TReadFailure::Missing, "the file does not exist"},
      {folder.Path(), TReadFailure::NotAFile, notAFile},
      {large, TReadFailure::TooLarge, "the file is larger than 1000 bytes"},
  };
#ifndef _WIN32
  const fs::path fifo = folder.Path() / "pipe.lng";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path locked = folder.Path() / "locked.ini";
  ASSERT_TRUE(WriteFileReplacing(locked, "x"));
  fs::permissions(locked, fs::perms::none);
  cases.push_back({fifo, TReadFailure::NotAFile, notAFile});
  cases.push_back({"/dev/zero", TReadFailure::NotAFile, notAFile});
  // Root reads whatever the permissions say.
  cases.push_back({locked, ::geteuid() == 0 ? TReadFailure::None : TReadFailure::NoPermission,
                   ::geteuid() == 0 ? "" : "no permission to read the file"});
#endif
  for (const auto& c : cases) {
    const TReadResult read = ReadRegularFile(c.Path, 1000);
    EXPECT_EQ(read.Failure, c.Failure) << c.Path;
    EXPECT_EQ(read.Bytes.has_value(), c.Failure == TReadFailure::None) << c.Path;
    EXPECT_EQ(read.Error, c.Message.empty() ? "" : PathToUtf8(c.Path) + ": " + c.Message);
  }
#ifndef _WIN32
  fs::permissions(locked, fs::perms::owner_all);
#endif
}

TEST(FileBytes, ReplacingWritesLeaveOnlyTheNewFileBehind) {
  TTempFolder folder("qev_filebytes_");
  const fs::path path = folder.Path() / "settings.ini";
  for (const std::string bytes : {"first, longer text", "second", ""}) {
    ASSERT_TRUE(WriteFileReplacing(path, bytes));
    EXPECT_EQ(ReadWholeFile(path), bytes);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u); // no temporary file stays beside it
  }
}

TEST(FileBytes, AFailedWriteKeepsWhatWasThereAndSaysWhy) {
  TTempFolder folder("qev_filebytes_");
  const TWriteResult missingFolder =
      WriteFileReplacing(folder.Path() / "missing" / "file.bin", "x");
  EXPECT_FALSE(missingFolder);
  EXPECT_NE(missingFolder.Error.find("missing"), std::string::npos) << missingFolder.Error;
  EXPECT_NE(missingFolder.Error.find("cannot create the file"), std::string::npos);

  // A folder in the way: the rename fails, the folder and what it holds stay.
  fs::create_directories(folder.Path() / "taken");
  ASSERT_TRUE(WriteFileReplacing(folder.Path() / "taken" / "inside.txt", "kept"));
  EXPECT_FALSE(WriteFileReplacing(folder.Path() / "taken", "x"));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "taken" / "inside.txt"), "kept");
  EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(FileBytes, AWriteFailingAtAnyStepKeepsTheOldFileByteForByteAndNoTemporaryFile) {
  TTempFolder folder("qev_filebytes_");
  const fs::path path = folder.Path() / "settings.ini";
  const std::string old("[main]\r\nkept=1\r\n\0binary", 24);
  ASSERT_TRUE(WriteFileReplacing(path, old));
  for (const TWriteStep step : AllWriteSteps) {
    const TScopedWriteFault fault(step);
    const int failuresBefore = TScopedWriteFault::Failures();
    const TWriteResult written = WriteFileReplacing(path, std::string(1000, 'n'));
    EXPECT_FALSE(written) << static_cast<int>(step);
    EXPECT_EQ(TScopedWriteFault::Failures(), failuresBefore + 1);
    EXPECT_NE(written.Error.find("settings.ini"), std::string::npos) << written.Error;
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"settings.ini"});
  }
  // Nothing failing, the same write goes through.
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  EXPECT_EQ(ReadWholeFile(path), "new");
}

#ifndef _WIN32
TEST(FileBytes, ASymbolicLinkStaysALinkAndTheFileItPointsToIsReplaced) {
  TTempFolder folder("qev_filebytes_");
  fs::create_directories(folder.Path() / "real" / "deeper");
  fs::create_directories(folder.Path() / "config");
  const fs::path target = folder.Path() / "real" / "deeper" / "qev.ini";
  ASSERT_TRUE(WriteFileReplacing(target, "old"));
  // A relative link to a relative link: each is read from the folder it stands in.
  fs::create_symlink(fs::path("deeper") / "qev.ini", folder.Path() / "real" / "middle.ini");
  const fs::path link = folder.Path() / "config" / "qev.ini";
  fs::create_symlink(fs::path("..") / "real" / "middle.ini", link);

  ASSERT_TRUE(WriteFileReplacing(link, "new"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.Path() / "real" / "middle.ini")));
  EXPECT_EQ(ReadWholeFile(target), "new");
  // The temporary file was made beside the target, not beside the link.
  EXPECT_EQ(FolderNames(folder.Path() / "config"), std::vector<std::string>{"qev.ini"});
  EXPECT_EQ(FolderNames(folder.Path() / "real" / "deeper"), std::vector<std::string>{"qev.ini"});

  // A failed write through the link keeps both the link and the old text.
  {
    const TScopedWriteFault fault(TWriteStep::BeforeRename);
    EXPECT_FALSE(WriteFileReplacing(link, "lost"));
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(ReadWholeFile(target), "new");

  // A link loop ends instead of spinning; the write fails or replaces the last link, never hangs.
  fs::create_symlink("loop-b", folder.Path() / "loop-a");
  fs::create_symlink("loop-a", folder.Path() / "loop-b");
  (void)WriteFileReplacing(folder.Path() / "loop-a", "x");
}
#endif

TEST(FileBytes, Utf8PathsNameTheSameFileOnEverySystem) {
  TTempFolder folder("qev_filebytes_");
  const std::string name = "\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA \xC3\xA9\xF0\x9F\x8E\xB9.txt";
  const fs::path path = folder.Path() / PathFromUtf8(name);
  EXPECT_EQ(PathToUtf8(PathFromUtf8(name)), name);
  ASSERT_TRUE(WriteFileReplacing(path, "x"));
  EXPECT_EQ(PathToUtf8(fs::directory_iterator(folder.Path())->path().filename()), name);
  EXPECT_EQ(PathToUtf8(fs::path()), "");
}

TEST(FileBytes, FolderEntriesAreListedWithoutExceptions) {
  TTempFolder folder("qev_filebytes_");
  // What can't be listed lists nothing instead of throwing.
  EXPECT_TRUE(FolderEntries(folder.Path() / "missing").empty());
  ASSERT_TRUE(WriteFileReplacing(folder.Path() / "a.txt", "a"));
  EXPECT_TRUE(FolderEntries(folder.Path() / "a.txt").empty());
  fs::create_directory(folder.Path() / "sub");
  // The list is read first, so the folder may be emptied while the caller walks it.
  const auto entries = FolderEntries(folder.Path());
  EXPECT_EQ(entries.size(), 2u);
  for (const auto& entry : entries)
    fs::remove_all(entry.path());
  EXPECT_EQ(EntriesIn(folder.Path()), 0u);
}

} // namespace
} // namespace qev::common
