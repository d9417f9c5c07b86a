// Feeds arbitrary key files and synchronization details to the keymap merge: REAPER's
// reaper-kb.ini, the keymap's, the user's saved lines and the user's "<keymap>-keymap.ini", as
// four parts of the input separated by NUL bytes. Nothing may crash, a rewritten line must read
// back as the same tokens, and the indexed local-key test must answer as the plain one.
#include "extension/host/funcs.keymap.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace keymap_fuzz {

using namespace qev::ext;
namespace fs = std::filesystem;

namespace {

struct TFolders {
  fs::path Root, Resources, Conf, Keymap;
  TFolders() {
    Root = fs::temp_directory_path() / ("qev_fuzz_keymap_" + std::to_string(getpid()));
    Resources = Root / "resources";
    Conf = Root / "conf";
    Keymap = Root / "keymaps" / "km";
    for (const fs::path& folder : {Resources, Conf, Keymap}) {
      fs::create_directories(folder);
    }
    std::ofstream(Conf / "qev.ini", std::ios::binary)
        << "[keymaps]\r\nkm#synchronization=partial\r\n";
    std::ofstream(Keymap / "config.ini", std::ios::binary) << "[sections]\r\nmine=43000\r\n";
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folders().Root, ignored);
    });
  }
  static TFolders& Folders() {
    static TFolders folders;
    return folders;
  }
};

void Put(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_keymap, const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[4];
  std::string_view rest = input;
  for (int i = 0; i < 4; ++i) {
    const size_t cut = i < 3 ? rest.find('\0') : std::string_view::npos;
    parts[i] = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }

  for (const std::string& line : SplitKbFile(parts[1]).Lines) {
    const TKbLine parsed = ParseKbLine(line);
    const TKbLine again = ParseKbLine(RewriteKbLine(parsed));
    if (again.Tokens != parsed.Tokens || again.Comment != parsed.Comment) {
      std::abort();
    }
    if (parsed.Tokens.size() >= 5) {
      const TStringList list = Explode("\n", parts[3]);
      const TLocalKeyIndex index(list);
      if (index.Contains(parsed.Tokens[4], parsed.Tokens[1], parsed.Tokens[2]) !=
          IsLocalKey(list, parsed.Tokens[4], parsed.Tokens[1], parsed.Tokens[2])) {
        std::abort();
      }
    }
  }

  const TFolders& folders = TFolders::Folders();
  Put(folders.Resources / "reaper-kb.ini", parts[0]);
  Put(folders.Keymap / "reaper-kb.ini", parts[1]);
  Put(folders.Conf / "km-local.ReaperKeyMap", parts[2]);
  Put(folders.Conf / "km-keymap.ini", parts[3]);
  (void)LoadKeymapFiles(folders.Resources.string(), folders.Conf.string(), folders.Keymap.string(),
                        true);
  (void)GenerateReaperKbIni(folders.Resources.string(), folders.Conf.string(),
                            folders.Keymap.string(), {}, 0, false);
  return 0;
}

} // namespace keymap_fuzz
