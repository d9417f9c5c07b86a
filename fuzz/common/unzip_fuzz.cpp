// Unpacks arbitrary bytes as an archive into a sandbox: nothing may crash, and whatever the
// entry names say, nothing may appear in the sandbox outside the output folder.
#include "common/unzip.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <unistd.h>

namespace unzip_fuzz {

namespace fs = std::filesystem;

QEV_FUZZ_TARGET(fuzz_common_unzip, const std::uint8_t* data, std::size_t size) {
  static const fs::path sandbox =
      fs::temp_directory_path() / ("qev_fuzz_unzip_" + std::to_string(getpid()));
  const fs::path archive = sandbox / "input.zip";
  const fs::path out = sandbox / "out";
  fs::remove_all(sandbox);
  fs::create_directories(sandbox);
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (auto rooted : {qev::common::TRootedNames::Refuse, qev::common::TRootedNames::BelowFolder}) {
    (void)qev::common::UnzipArchive(archive, out, rooted, {1000, 1 << 20});
    for (const auto& entry : fs::directory_iterator(sandbox))
      if (entry.path() != archive && entry.path() != out)
        __builtin_trap();
    fs::remove_all(out);
  }
  return 0;
}

} // namespace unzip_fuzz
