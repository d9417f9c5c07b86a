// Feeds arbitrary texts, as algorithm file names and key chains hold them, to the command
// reference and list readers over the simulated REAPER's action list: nothing may crash, no range
// may grow past its bound, and a folder name never breaks out of its string literal.
#include "extension/host/funcs.commands.h"
#include "extension/host/glob.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace command_refs_fuzz {

using namespace qev;
using namespace qev::ext;

namespace {

struct TFuzzSection final : TSectionView {
  std::string prefix() const override { return "me"; }
  KbdSectionInfo* keySection() const override { return sim::ActionSection(32060); }
  int Count() const override { return 0; }
  const TCommandView& Commands(int) const override { std::abort(); }
  int countKeyChains() const override { return 0; }
  TKeyChainView KeyChains(int) const override { return {}; }
};

struct TFuzzSet final : TSectionSetView {
  const TSectionView* Section = nullptr;
  const TSectionView* FindByReference(std::string_view) const override { return Section; }
};

struct TFuzzReaper {
  TFuzzReaper() {
    // Ranges past the bound are logged; the log goes beside the other temporary files.
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / "qev-fuzz-command-refs";
    std::filesystem::create_directories(logs);
    TDirs.Logs = logs.string();
    ImportReaperApi(Reaper.PluginInfo());
    for (const char* name : {"QEV_A", "QEV_ME_A", "QEV_ME_B", "QEV_C"}) {
      sim::RegisterNamedCommand(name);
    }
  }
  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
};

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_command_refs, const std::uint8_t* data, std::size_t size) {
  static TFuzzReaper reaper;
  static TFuzzSection midi;
  TFuzzSet set;
  set.Section = &midi;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const TStringList list = ParseCommandList(text, &midi);
  std::size_t parts = 1;
  for (const char c : text) {
    parts += c == '+' ? 1 : 0;
  }
  if (list.size() > parts * MaxCommandRangeLength) {
    std::abort();
  }

  std::string reference = text;
  std::string argument;
  const TSectionView* section = nullptr;
  (void)ParseCommandRef(reference, section, argument, &set);
  (void)AddSectionCommandPrefix(text, &midi);
  (void)StripSectionCommandPrefix(text, &midi);
  const std::string script = SectionFolderToScriptName(text);
  if (script.find('\n') != std::string::npos || script.find('\r') != std::string::npos) {
    std::abort();
  }
  return 0;
}

} // namespace command_refs_fuzz
