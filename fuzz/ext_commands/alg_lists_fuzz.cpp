// Feeds arbitrary texts to the reader of cyclic-switching and multi-press list files and checks
// the generated calls.
#include "extension/commands/reacommands.sources.h"
#include "fuzz/ext_commands/generated_text_check.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace alg_lists_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_alg_lists, const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TStringList entries = ReadListEntries(text);
  for (const std::string& entry : entries) {
    if (entry.empty() || entry.find('#') != std::string::npos) {
      std::abort();
    }
  }
  fuzzing::CheckGeneratedLine(NewCycleCall("sectionMain", text, entries));
  fuzzing::CheckGeneratedLine(NewMultipressCall("sectionMain", text, entries));
  return 0;
}

} // namespace alg_lists_fuzz
