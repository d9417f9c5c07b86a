#include "common/unzip.h"
#include "tests/common/temp_folder.h"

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

TEST_F(UnzipTest, UnsafeNamesRefuseTheWholeArchiveBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    TRootedNames rooted;
  };
  const Case cases[] = {
      {"../escape.txt", TRootedNames::Refuse},
      {"a/../../escape.txt", TRootedNames::Refuse},
      {"..\\escape.txt", TRootedNames::Refuse},
      {"a/..", TRootedNames::Refuse},
      {"C:/escape.txt", TRootedNames::Refuse},
      {"c:escape.txt", TRootedNames::Refuse},
      {"//server/share/escape.txt", TRootedNames::Refuse},
      {"\\\\server\\share\\escape.txt", TRootedNames::Refuse},
      {"/abs.txt", TRootedNames::Refuse},
      {"\\abs.txt", TRootedNames::Refuse},
      {"../escape.txt", TRootedNames::BelowFolder},
      {"/../escape.txt", TRootedNames::BelowFolder},
      {"C:/escape.txt", TRootedNames::BelowFolder},
      {"//server/share/escape.txt", TRootedNames::BelowFolder},
      {"\\\\server\\share\\escape.txt", TRootedNames::BelowFolder},
  };
  for (const auto& c : cases) {
    const fs::path archive = MakeArchive({{"good.txt", "fine"}, {c.name, "bad"}});
    const TUnzipResult result = UnzipArchive(archive, fRoot / "out", c.rooted);
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(result.Error, c.name + ": entry outside the folder refused");
    EXPECT_FALSE(fs::exists(fRoot / "out")) << c.name << ": nothing is written";
    EXPECT_FALSE(fs::exists(fRoot / "escape.txt")) << c.name;
  }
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
