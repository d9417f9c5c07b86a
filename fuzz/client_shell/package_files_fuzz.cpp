// Bytes from the disk or the network read as the package caches and as a content archive: a
// cache file reads as some text or none, and an archive whose record matches it (the download
// checks passed) installs or is refused without anything appearing outside the content folder.
#include "client/shell/Interf.gui.packages.h"
#include "common/digest.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace package_files_fuzz {

namespace fs = std::filesystem;
using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_shell_package_files, const uint8_t* data, size_t size) {
  static const fs::path sandbox =
      fs::temp_directory_path() / ("qev_fuzz_packages_" + std::to_string(getpid()));
  fs::remove_all(sandbox);
  fs::create_directories(sandbox / "content");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path file = sandbox / "input";
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

  (void)ReadCacheFile(file);

  THSH record;
  record.url = "https://h/a.zip";
  record.size = static_cast<int64_t>(size);
  record.crc32 = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
  record.md5 = qev::common::Md5Hex(bytes);
  const std::string error = InstallContentArchive(file, sandbox / "content", u"dlgs_x", record,
                                                  nullptr, TArchiveLimits{1 << 20, 1000, 1 << 20});
  for (const auto& entry : fs::directory_iterator(sandbox))
    if (entry.path() != sandbox / "content")
      __builtin_trap(); // the archive is gone and nothing else was written beside it
  for (const auto& entry : fs::directory_iterator(sandbox / "content"))
    if (entry.path().filename() != "dlgs_x")
      __builtin_trap();
  if (error.empty() != fs::exists(sandbox / "content" / "dlgs_x" / ".hsh"))
    __builtin_trap();
  return 0;
}

} // namespace package_files_fuzz
