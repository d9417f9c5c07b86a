// Content archives as the service sends them: a ZIP of named entries, the update record that
// announces it, and a picture small enough to write inline.
#pragma once

#include "client/services/downloader.h"
#include "common/digest.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

namespace qev::client::testing {

using TArchiveEntries = std::vector<std::pair<std::string, std::string>>;

inline void WriteZip(const std::filesystem::path& path, const TArchiveEntries& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  EXPECT_EQ(zip_close(archive), 0);
}

// The record that announces the archive exactly.
inline THSH RecordOfArchive(const std::filesystem::path& archive) {
  const std::string bytes = common::testing::ReadWholeFile(archive);
  THSH record;
  record.url = "https://h/a.zip";
  record.size = static_cast<int64_t>(bytes.size());
  record.crc32 = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  record.md5 = common::Md5Hex(bytes);
  return record;
}

// A 1 x 1 picture, 24 bits, as Windows writes it.
inline std::string OnePixelBitmap() {
  auto le = [](uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  return "BM" + le(58, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(1, 4) + le(1, 4) + le(1, 2) +
         le(24, 2) + le(0, 4) + le(4, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) +
         std::string("\x10\x20\x30\x00", 4);
}

} // namespace qev::client::testing
