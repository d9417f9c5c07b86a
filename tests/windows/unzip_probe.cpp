// Unpacks each archive given with the project's unpacker, once in each way its callers read
// rooted names, into a folder of its own below the folder given, and prints one line each:
//   unzip_probe <folder> <archive>...
// "unpacked <archive> <mode>" or "refused <archive> <mode>: <error>"; the exit code is 0.
#include "common/fspath.h"
#include "common/unzip.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  using namespace qev::common;
  if (argc < 3) {
    std::fprintf(stderr, "usage: unzip_probe <folder> <archive>...\n");
    return 2;
  }
  const std::filesystem::path folder = PathFromUtf8(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path archive = PathFromUtf8(argv[i]);
    const std::string name = PathToUtf8(archive.stem());
    for (const auto& [rooted, mode] : {std::pair{TRootedNames::Refuse, "refuse-rooted"},
                                       std::pair{TRootedNames::BelowFolder, "rooted-below"}}) {
      const TUnzipResult result = UnzipArchive(archive, folder / (name + "-" + mode), rooted);
      if (result)
        std::printf("unpacked %s %s\n", argv[i], mode);
      else
        std::printf("refused %s %s: %s\n", argv[i], mode, result.Error.c_str());
    }
  }
  return 0;
}
