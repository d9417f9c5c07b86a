// Feeds arbitrary texts to the definition-file reader over the simulated REAPER's action list,
// and as a command-script file name to the procedure namer, checking the generated call.
#include "extension/commands/reacommands.sources.h"
#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"
#include "fuzz/ext_commands/generated_text_check.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace alg_definitions_fuzz {

using namespace qev;
using namespace qev::ext;

namespace {

// One simulated REAPER is built at the first input and kept for the process, while each input is
// used as one text in three roles. As a definition file it yields ids for an AddCmdCall line, as a
// script file name it yields a procedure name for a NewCmdCall line, and as a directive it goes to
// ProcedureLines. CheckGeneratedLine judges the two calls; the procedure lines just have to be
// built without a crash.
struct TFuzzReaper {
  TFuzzReaper() {
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / "qev-fuzz-alg-definitions";
    std::filesystem::create_directories(logs);
    TDirs.Logs = logs.string();
    ImportReaperApi(Reaper.PluginInfo());
    for (const char* name : {"QEV_A", "QEV_C"}) {
      sim::RegisterNamedCommand(name);
    }
  }
  // Declared before Reaper, so the window system is built first and destroyed last; both exist
  // when the constructor body runs.
  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
};

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_alg_definitions, const std::uint8_t* data, std::size_t size) {
  static TFuzzReaper reaper;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TStringList ids = ReadDefinitionIds(text, nullptr);
  const std::string procedure = CommandScriptProcedureName("", text, "main");
  fuzzing::CheckGeneratedLine(AddCmdCall("sectionMain", ids, "p"));
  // A name that is no identifier skips this check but still reaches ProcedureLines below.
  if (IsScriptIdentifier(procedure)) {
    fuzzing::CheckGeneratedLine(NewCmdCall("sectionMain", {text}, procedure));
  }
  const TDirective directive = ReadDirective(text);
  (void)ProcedureLines(procedure, directive);
  return 0;
}

} // namespace alg_definitions_fuzz
