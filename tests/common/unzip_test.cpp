#include "common/unzip.h"
#include "tests/common/temp_folder.h"
#include "tests/common/write_fault.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>
#include <zip.h>

namespace qev::common {
namespace {

namespace fs = std::filesystem;

using TEntries = std::vector<std::pair<std::string, std::string>>; // name, content

class UnzipTest : public ::testing::Test {
protected:
  // Entries are stored, not deflated, so that a test can find and spoil their bytes.
  fs::path MakeArchive(const TEntries& entries) {
    const fs::path path = fRoot / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      EXPECT_GE(index, 0) << name;
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }
  static std::string Read(const fs::path& path) { return testing::ReadWholeFile(path); }
  // Names libzip will not write (one name twice, a NUL in a name) are written as another name of
  // the same length, then spoiled into them in every header.
  static void RenameEntry(const fs::path& archive, std::string_view written,
                          std::string_view wanted) {
    std::string bytes = Read(archive);
    for (size_t at = bytes.find(written); at != std::string::npos; at = bytes.find(written, at))
      bytes.replace(at, written.size(), wanted);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  }
  testing::TTempFolder fFolder{"qev_common_"};
  const fs::path fRoot = fFolder.Path();
};

TEST_F(UnzipTest, EntriesLandBelowTheFolderWithEitherSeparator) {
  const fs::path archive = MakeArchive({{"main.pas", "begin end."},
                                        {"img/a.png", "png"},
                                        {"docs\\read.txt", "read"},
                                        {"empty/", ""},
                                        {"win\\", ""},
                                        {"./dot/./b.txt", "b"}});
  const fs::path out = fRoot / "out" / "deeper";
  const TUnzipResult result = UnzipArchive(archive, out);
  ASSERT_TRUE(result) << result.Error;
  EXPECT_EQ(Read(out / "main.pas"), "begin end.");
  EXPECT_EQ(Read(out / "img" / "a.png"), "png");
  EXPECT_EQ(Read(out / "docs" / "read.txt"), "read");
  EXPECT_TRUE(fs::is_directory(out / "empty"));
  EXPECT_TRUE(fs::is_directory(out / "win"));
  EXPECT_EQ(Read(out / "dot" / "b.txt"), "b");
  for (const auto& entry : fs::recursive_directory_iterator(out))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

constexpr const char* Outside = ": entry outside the folder refused";
constexpr const char* Otherwise = ": entry name that Windows would read otherwise refused";

TEST_F(UnzipTest, UnsafeNamesRefuseTheWholeArchiveBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    TRootedNames rooted;
    const char* why;
  };
  const Case cases[] = {
      {"../escape.txt", TRootedNames::Refuse, Outside},
      {"a/../../escape.txt", TRootedNames::Refuse, Outside},
      {"..\\escape.txt", TRootedNames::Refuse, Outside},
      {"a/..", TRootedNames::Refuse, Outside},
      {"C:/escape.txt", TRootedNames::Refuse, Outside},
      {"c:escape.txt", TRootedNames::Refuse, Outside},
      // A drive anywhere in the name: Windows joins "x" and "C:" into "C:".
      {"x/C:/escape.txt", TRootedNames::Refuse, Outside},
      {"x\\C:escape.txt", TRootedNames::BelowFolder, Outside},
      {"notes.txt:hidden", TRootedNames::Refuse, Outside}, // a stream of another file
      {"//server/share/escape.txt", TRootedNames::Refuse, Outside},
      {"\\\\server\\share\\escape.txt", TRootedNames::Refuse, Outside},
      {"\\\\?\\C:\\escape.txt", TRootedNames::BelowFolder, Outside},
      {"\\\\.\\pipe\\escape", TRootedNames::BelowFolder, Outside},
      {"/abs.txt", TRootedNames::Refuse, Outside},
      {"\\abs.txt", TRootedNames::Refuse, Outside},
      {"../escape.txt", TRootedNames::BelowFolder, Outside},
      {"/../escape.txt", TRootedNames::BelowFolder, Outside},
      {"/x/../../escape.txt", TRootedNames::BelowFolder, Outside},
      {"//?/C:/escape.txt", TRootedNames::BelowFolder, Outside},
      {"C:/escape.txt", TRootedNames::BelowFolder, Outside},
      {"//server/share/escape.txt", TRootedNames::BelowFolder, Outside},
      {"\\\\server\\share\\escape.txt", TRootedNames::BelowFolder, Outside},
      // Devices, which Windows opens in every folder, with any extension or case.
      {"CON", TRootedNames::Refuse, Outside},
      {"sounds/nul.txt", TRootedNames::Refuse, Outside},
      {"Com1", TRootedNames::Refuse, Outside},
      {"lpt9.log", TRootedNames::Refuse, Outside},
      {"aux .wav", TRootedNames::Refuse, Outside},
      {"COM\xC2\xB9.txt", TRootedNames::Refuse, Outside},
      {"conout$", TRootedNames::Refuse, Outside},
      // Names Windows changes (so that two entries may meet) or cannot make.
      {"dots.../b.txt", TRootedNames::Refuse, Otherwise},
      {"b.txt.", TRootedNames::Refuse, Otherwise},
      {"folder /b.txt", TRootedNames::Refuse, Otherwise},
      {"tab\tname.txt", TRootedNames::Refuse, Otherwise},
      {"what?.txt", TRootedNames::Refuse, Otherwise},
      {"star*.txt", TRootedNames::Refuse, Otherwise},
      {"a<b>.txt", TRootedNames::Refuse, Otherwise},
      {"pipe|.txt", TRootedNames::Refuse, Otherwise},
      {"quote\".txt", TRootedNames::Refuse, Otherwise},
  };
  for (const auto& c : cases) {
    const fs::path archive = MakeArchive({{"good.txt", "fine"}, {c.name, "bad"}});
    const TUnzipResult result = UnzipArchive(archive, fRoot / "out", c.rooted);
    EXPECT_FALSE(result) << c.name;
    const std::string shown = c.name == "tab\tname.txt" ? "tab\\x09name.txt" : c.name;
    EXPECT_EQ(result.Error, shown + c.why);
    EXPECT_FALSE(fs::exists(fRoot / "out")) << c.name << ": nothing is written";
    EXPECT_FALSE(fs::exists(fRoot / "escape.txt")) << c.name;
  }
}

// Bytes that libzip never hands over (it reads a NUL in a name as a blank) still meet the check,
// which every unpacking path shares; the error shows them without printing them.
TEST_F(UnzipTest, NamesWithNulOrBytesThatAreNotUtf8AreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("evil\0.txt", 9), "evil\\x00.txt"},
      {std::string("a.txt\0", 6), "a.txt\\x00"},
      {"\xFF\xFE.txt", "\\xFF\\xFE.txt"},
      {"cut\xD0.txt", "cut\\xD0.txt"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_FALSE(SafeEntryPath(name, TRootedNames::BelowFolder)) << shown;
    const TEntryPlan plan = PlanEntries({"good.txt", name}, TRootedNames::BelowFolder);
    EXPECT_FALSE(plan);
    EXPECT_EQ(plan.Error, shown + Otherwise);
    EXPECT_TRUE(plan.Places.empty());
  }
  // libzip's blank in place of a NUL makes a name Windows would cut short: refused as well.
  const fs::path archive = MakeArchive({{"a.txt", "one"}, {"a.txt~", "two"}});
  RenameEntry(archive, "a.txt~", std::string_view("a.txt\0", 6));
  const TUnzipResult result = UnzipArchive(archive, fRoot / "out");
  EXPECT_EQ(result.Error, "a.txt " + std::string(Otherwise));
  EXPECT_FALSE(fs::exists(fRoot / "out"));
}

// No entry takes another's place, whichever comes first, on a system that tells letter cases
// apart or on one that does not: an archive that would lose an entry is refused whole.
TEST_F(UnzipTest, EveryEntryLandsOrTheArchiveIsRefusedWhole) {
  struct Case {
    TEntries entries;
    std::string error; // empty: unpacked
  };
  const Case cases[] = {
      // Temporary names of one entry are the names of another.
      {{{"a.txt.part", "first"}, {"a.txt", "second"}}, ""},
      {{{"a.txt", "first"}, {"a.txt.part", "second"}, {"a.txt.1.part", "third"}}, ""},
      {{{"d/a.txt.part", "first"}, {"D/A.TXT", "second"}}, ""},
      // One path twice, as Windows compares paths.
      {{{"a.txt", "first"}, {"A.TXT", "second"}},
       "A.TXT: the archive holds two files of this name"},
      {{{"x/./a.txt", "first"}, {"x//a.txt", "second"}},
       "x//a.txt: the archive holds two files of this name"},
      {{{"docs\\a.txt", "first"}, {"Docs/a.txt", "second"}},
       "Docs/a.txt: the archive holds two files of this name"},
      // A file where another entry needs a folder.
      {{{"a", "file"}, {"a/b.txt", "below"}},
       "a: the archive holds a file and a folder of this name"},
      {{{"a/b/c.txt", "below"}, {"A/B", "file"}},
       "A/B: the archive holds a file and a folder of this name"},
      {{{"empty/", ""}, {"Empty", "file"}},
       "Empty: the archive holds a file and a folder of this name"},
  };
  for (const auto& c : cases) {
    const fs::path archive = MakeArchive(c.entries);
    const fs::path out = fRoot / "out";
    fs::remove_all(out);
    const TUnzipResult result = UnzipArchive(archive, out);
    EXPECT_EQ(result.Error, c.error) << c.entries[0].first;
    if (!c.error.empty()) {
      EXPECT_FALSE(fs::exists(out)) << c.error << ": nothing is written";
      continue;
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
      files += entry.is_regular_file();
    EXPECT_EQ(files, c.entries.size()) << c.entries[0].first;
    for (const auto& [name, content] : c.entries)
      EXPECT_EQ(Read(out / name), content) << name;
  }
}

TEST_F(UnzipTest, OneNameTwiceIsRefused) {
  const fs::path archive = MakeArchive({{"same.txt", "first"}, {"samE.txt", "second"}});
  RenameEntry(archive, "samE.txt", "same.txt");
  const TUnzipResult result = UnzipArchive(archive, fRoot / "out");
  EXPECT_EQ(result.Error, "same.txt: the archive holds two files of this name");
  EXPECT_FALSE(fs::exists(fRoot / "out"));
}

// The folder may hold files of its own: a file where an entry's temporary name would be is not
// touched, and the entry lands all the same; a folder where an entry's file belongs fails the
// unpacking without leaving the entry's temporary file.
TEST_F(UnzipTest, TheFolderKeepsItsOwnFilesAndNoTemporaryFileOfAnEntry) {
  const fs::path out = fRoot / "out";
  fs::create_directories(out);
  std::ofstream(out / "a.txt.part") << "the user's";
  const fs::path archive = MakeArchive({{"a.txt", "unpacked"}});
  ASSERT_TRUE(UnzipArchive(archive, out));
  EXPECT_EQ(Read(out / "a.txt"), "unpacked");
  EXPECT_EQ(Read(out / "a.txt.part"), "the user's");
  EXPECT_FALSE(fs::exists(out / "a.txt.1.part"));
  // A folder of the user's where a file of the archive belongs: the unpacking fails, and the
  // entry's temporary file does not stay.
  fs::create_directories(out / "b.txt" / "inside");
  const TUnzipResult result = UnzipArchive(MakeArchive({{"b.txt", "file"}}), out);
  EXPECT_FALSE(result);
  EXPECT_NE(result.Error.find("b.txt"), std::string::npos) << result.Error;
  EXPECT_TRUE(fs::is_directory(out / "b.txt" / "inside"));
  EXPECT_EQ(testing::FolderNames(out), (std::vector<std::string>{"a.txt", "a.txt.part", "b.txt"}));
}

TEST_F(UnzipTest, RootedNamesAreReadBelowTheFolderOnlyWhenAsked) {
  const fs::path archive = MakeArchive({{"/main.algorithms", "main"}, {"/languages/ru.lng", "ru"}});
  EXPECT_FALSE(UnzipArchive(archive, fRoot / "refused"));
  ASSERT_TRUE(UnzipArchive(archive, fRoot / "out", TRootedNames::BelowFolder));
  EXPECT_EQ(Read(fRoot / "out" / "main.algorithms"), "main");
  EXPECT_EQ(Read(fRoot / "out" / "languages" / "ru.lng"), "ru");
}

TEST_F(UnzipTest, ArchivesPastTheBoundsAreRefusedBeforeAnythingIsWritten) {
  const fs::path archive = MakeArchive({{"a.txt", "12345"}, {"b.txt", "67890"}, {"c/", ""}});
  struct Case {
    TUnzipLimits limits;
    bool accepted;
    const char* error;
  };
  const Case cases[] = {
      {{3, 10}, true, ""},
      {{2, 10}, false, ": too many entries"},
      {{3, 9}, false, ": archive unpacks too large"},
  };
  for (const auto& c : cases) {
    const fs::path out = fRoot / ("out" + std::to_string(c.limits.MaxEntries) + "_" +
                                  std::to_string(c.limits.MaxUnpackedSize));
    const TUnzipResult result = UnzipArchive(archive, out, TRootedNames::Refuse, c.limits);
    EXPECT_EQ(static_cast<bool>(result), c.accepted) << result.Error;
    EXPECT_EQ(result.Error, c.accepted ? "" : archive.string() + c.error);
    EXPECT_EQ(fs::exists(out), c.accepted);
  }
  EXPECT_EQ(TUnzipLimits{}.MaxEntries, 100000u);
  EXPECT_EQ(TUnzipLimits{}.MaxUnpackedSize, uint64_t{4} << 30);
}

TEST_F(UnzipTest, SpoiledDataLeavesNoFileUnderTheRealName) {
  const std::string content = "the content that will be spoiled";
  const fs::path archive = MakeArchive({{"first.txt", "kept"}, {"spoiled.txt", content}});
  std::string bytes = Read(archive);
  const size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20; // the stored checksum no longer matches
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  const TUnzipResult result = UnzipArchive(archive, fRoot / "out");
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.Error.empty());
  EXPECT_FALSE(fs::exists(fRoot / "out" / "spoiled.txt"));
  EXPECT_FALSE(fs::exists(fRoot / "out" / "spoiled.txt.part"));
}

TEST_F(UnzipTest, AnEntryThatUnpacksPastItsDeclaredSizeIsRefused) {
  // A megabyte of zeros deflates to a kilobyte; the archive then claims 100 bytes for it.
  const fs::path path = fRoot / "lying.zip";
  const std::string content(1 << 20, '\0');
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  ASSERT_GE(zip_file_add(archive, "zeros.bin", source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(archive), 0);
  std::string bytes = Read(path);
  const std::string declared("\x64\0\0\0", 4);
  // The uncompressed size sits at byte 22 of the local header and byte 24 of the central one.
  for (const auto& [signature, offset] :
       {std::pair{std::string("PK\3\4"), 22}, std::pair{std::string("PK\1\2"), 24}}) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + offset, 4, declared);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  const TUnzipResult result = UnzipArchive(path, fRoot / "out");
  EXPECT_FALSE(result);
  EXPECT_NE(result.Error.find("zeros.bin: entry unpacks larger than the archive declares"),
            std::string::npos)
      << result.Error;
  EXPECT_FALSE(fs::exists(fRoot / "out" / "zeros.bin"));
  EXPECT_FALSE(fs::exists(fRoot / "out" / "zeros.bin.part"));
}

TEST_F(UnzipTest, MissingOrForeignArchivesGiveAnError) {
  std::ofstream(fRoot / "notes.zip") << "not an archive at all";
  for (const fs::path& archive : {fRoot / "missing.zip", fRoot / "notes.zip"}) {
    const TUnzipResult result = UnzipArchive(archive, fRoot / "out");
    EXPECT_FALSE(result) << archive;
    EXPECT_EQ(result.Error.rfind(archive.string() + ": ", 0), 0u) << result.Error;
    EXPECT_FALSE(fs::exists(fRoot / "out"));
  }
}

} // namespace
} // namespace qev::common
